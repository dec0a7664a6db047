// What the copy of a live data set's database costs (CopyLiveDataBase: the
// source locked for the engine's physical backup, its file copied, the copy's
// header set back and checked by an attachment) against a plain file copy
// written to the disk ("cp" and "sync" of the same file), the floor of any copy.
//
// One line per size reports:
//   ms          mean time of one copy into a new file (removed between runs)
//   cp_sync_ms  mean time of "cp" of the same file and "sync" of the copy
//   ratio       ms / cp_sync_ms (aimed at: at most 4)
//   MB          the database file's size
//
// A source another program writes gives the same copy (the engine keeps the
// changes in its delta file meanwhile); the runs here copy a quiet source.
#include "BenchData.h"

#include "database/BackupEngine.h"
#include "database/LiveCopy.h"
#include "foundation/GlobalRecords.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Rounds = 5;

QTemporaryDir *g_work = nullptr;

QString work(const QString &name)
{
    return QDir(g_work->path()).filePath(name);
}

// Drops the page cache's dirty pages of earlier runs before a timed one.
void settle()
{
    QProcess::execute(QStringLiteral("sync"), {});
}

double cpSyncMs(const QString &AFrom, const QString &ATo)
{
    double total = 0;
    for (int i = 0; i < Rounds; ++i) {
        QFile::remove(ATo);
        settle();
        QElapsedTimer t;
        t.start();
        const int cp = QProcess::execute(QStringLiteral("cp"), {AFrom, ATo});
        const int sync = QProcess::execute(QStringLiteral("sync"), {ATo});
        total += double(t.nsecsElapsed()) / 1e6;
        if (cp != 0 || sync != 0)
            std::fprintf(stderr, "cp or sync failed\n");
    }
    QFile::remove(ATo);
    return total / Rounds;
}

void BM_LiveCopy(benchmark::State &state)
{
    const QString from = work(QStringLiteral("data/tvacc2.fdb"));
    QDir().mkpath(work(QStringLiteral("data")));
    QDir().mkpath(work(QStringLiteral("out")));
    QFile::remove(from);
    if (!QFile::copy(QDir(bench::dataSetFolder(int(state.range(0)))).filePath(QStringLiteral("tvacc2.fdb")), from)) {
        state.SkipWithError("no data set");
        return;
    }
    const QString to = work(QStringLiteral("out/tvacc2.fdb"));
    const TEngineTarget engine{QString(), SystemDef.IBUSER, SystemDef.PASWORD};
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(to);
        settle();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        QString words;
        if (CopyLiveDataBase(engine, from, to, &words) != TLiveCopyResult::Copied)
            state.SkipWithError(words.toUtf8().constData());
        total += double(t.nsecsElapsed()) / 1e6;
    }
    const double ms = total / double(state.iterations());
    const double floor = cpSyncMs(from, work(QStringLiteral("out/cp.fdb")));
    state.counters["lines"] = double(state.range(0));
    state.counters["MB"] = double(QFileInfo(from).size()) / 1e6;
    state.counters["ms"] = ms;
    state.counters["cp_sync_ms"] = floor;
    state.counters["ratio"] = floor > 0 ? ms / floor : -1;
    QFile::remove(to);
}
BENCHMARK(BM_LiveCopy)->Arg(20000)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(Rounds);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::useProgramEngine();
    QTemporaryDir dir;
    g_work = &dir;
    qputenv("TV_REGISTRY", dir.filePath(QStringLiteral("registry.ini")).toUtf8());
    AppType = vqatSA;
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.PASWORD = QStringLiteral("masterkey");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
