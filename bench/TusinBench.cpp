// What a package costs: packing and unpacking a backup-sized file with the
// AES package, and its FTP round trip through the in-process member server.
//
// One line per stage reports:
//   MBps          megabytes (10^6) of the source file per second
//   pack_ms       of the pack-and-unpack line, the time of the packing
//   rss_grow_MiB  growth of the process's peak resident size over the run
//                 (aimed at: below 64 MiB: every stage streams)
// The file is 1 GiB unless TV_BENCH_TUSIN_MIB names another size; its
// content mixes runs of repeated records and random bytes, as database
// backups do.
#include "FakeMemberServer.h"

#include "communication/TusinFtp.h"
#include "communication/TusinZip.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

QTemporaryDir *g_work = nullptr;
const QString Password = QStringLiteral("Bn4Ch7bench");

QString work(const QString &name)
{
    return QDir(g_work->path()).filePath(name);
}

qint64 peakRssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

qint64 sourceBytes()
{
    const qint64 mib = qEnvironmentVariableIntValue("TV_BENCH_TUSIN_MIB");
    return (mib > 0 ? mib : 1024) * 1024 * 1024;
}

const QString &source()
{
    static const QString path = [] {
        const QString p = work(QStringLiteral("cpacc.fbk3"));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        QRandomGenerator gen(11);
        QByteArray block(1 << 20, '\0');
        for (qint64 done = 0; done < sourceBytes(); done += block.size()) {
            for (int i = 0; i < block.size(); i += 4096) {
                // Half of the pages repeat a record, half are noise.
                if ((i / 4096) % 2 == 0) {
                    for (int j = 0; j < 4096; ++j)
                        block[i + j] = char("ACCOUNT-RECORD-0123456789 "[j % 26]);
                } else {
                    gen.fillRange(reinterpret_cast<quint32 *>(block.data() + i), 1024);
                }
            }
            f.write(block);
        }
        return p;
    }();
    return path;
}

void report(benchmark::State &state, qint64 bytes, qint64 ms, qint64 rssBefore)
{
    state.counters["MBps"] = ms > 0 ? double(bytes) / 1e6 / (double(ms) / 1000.0) : 0;
    state.counters["rss_grow_MiB"] = double(peakRssKiB() - rssBefore) / 1024.0;
}

void BM_PackUnpack(benchmark::State &state)
{
    const QString src = source();
    for (auto _ : state) {
        QFile::remove(work(QStringLiteral("cpacc.lzh")));
        QDir().mkpath(work(QStringLiteral("out")));
        const qint64 rss = peakRssKiB();
        QElapsedTimer t;
        t.start();
        const bool packed = TusinZipCreate(src, work(QStringLiteral("cpacc.lzh")), Password);
        state.counters["pack_ms"] = double(t.elapsed());
        if (!packed ||
            !TusinZipExtract(work(QStringLiteral("cpacc.lzh")), work(QStringLiteral("out")), Password,
                             QStringLiteral("cpacc.fbk3"))) {
            state.SkipWithError("package failed");
            return;
        }
        report(state, QFileInfo(src).size(), t.elapsed(), rss);
    }
}

void BM_FtpRoundTrip(benchmark::State &state)
{
    const QString src = source();
    tvtest::FakeMemberServer server;
    server.start();
    TTusinSettings s;
    s.CaFile = server.caFile();
    s.FtpPort = server.ftpPort();
    for (auto _ : state) {
        const qint64 rss = peakRssKiB();
        QElapsedTimer t;
        t.start();
        TTusinFtp ftp(s, server.host(), QStringLiteral("ID9"), server.ftpPassword());
        const bool ok = ftp.Connect() && ftp.ChangeDir(QStringLiteral("/01")) &&
                        ftp.Store(src, QStringLiteral("cpacc.wen3")) &&
                        ftp.Retrieve(QStringLiteral("cpacc.wen3"), work(QStringLiteral("back.wen3")),
                                     QFileInfo(src).size());
        if (!ok) {
            state.SkipWithError("transfer failed");
            return;
        }
        report(state, 2 * QFileInfo(src).size(), t.elapsed(), rss);
    }
    server.stop();
}

BENCHMARK(BM_PackUnpack)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtpRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    g_work = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
