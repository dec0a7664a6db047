// What a backup and a restore of a data set cost through the program's
// services, against the backup tool doing the same on the same files.
//
// One line per size reports:
//   ms          mean time of one backup (BM_Backup: work file, trailer-free
//               backup, rename) or one restore (BM_Restore: restore into a
//               work copy, operators emptied, validation, swap)
//   gbak_ms     mean time of "gbak -b -g -ig -nt" (backup: the options of the
//               program's backup, no garbage collection, limbo ignored,
//               non-transportable) or "gbak -c" (restore) of the same
//               database and file, the tool's own floor
//   ratio       ms / gbak_ms (aimed at: backup 1.25, restore 2)
//   peak_rss_MiB  the process's peak resident size during the runs; the
//               engine works in process, so it holds the restore's page
//               cache (4096 pages of 16 KiB at most) besides the streamed data
#include "BenchData.h"
#include "TestDatabases.h"

#include "database/BackupEngine.h"
#include "database/DataModule.h"
#include "database/DatabaseServices.h"
#include "foundation/GlobalRecords.h"
#include "foundation/ShellFileOps.h"
#include "platform/os/PathMap.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Rounds = 3;

QTemporaryDir *g_work = nullptr;

QString work(const QString &name) { return QDir(g_work->path()).filePath(name); }

// Copies the generated data set into the work folder as "data/tvacc2.fdb".
void freshDataSet(int lines)
{
    QDir(work(QStringLiteral("data"))).removeRecursively();
    QDir().mkpath(work(QStringLiteral("data")));
    QFile::copy(QDir(bench::dataSetFolder(lines)).filePath(QStringLiteral("tvacc2.fdb")),
                work(QStringLiteral("data/tvacc2.fdb")));
}

QString gbakProgram()
{
    const QString tool = GbakToolPath();
    return tool.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("gbak")) : tool;
}

// Mean milliseconds of one gbak run with the arguments.
double gbakMs(const QStringList &args, const std::function<void()> &before)
{
    double total = 0;
    for (int i = 0; i < Rounds; ++i) {
        before();
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(gbakProgram(), args);
        p.waitForFinished(-1);
        total += double(t.nsecsElapsed()) / 1e6;
        if (p.exitCode() != 0)
            std::fprintf(stderr, "gbak failed: %s\n", p.readAllStandardError().constData());
    }
    return total / Rounds;
}

const QString Dat = QStringLiteral("X:\\data\\tvacc2.fdb");
const QString Bk = QStringLiteral("X:\\out\\tvacc2.fbk");

// Times AAction over the iterations, then the tool with AToolArgs writing
// AToolOut (removed before each run), and reports both.
void measure(benchmark::State &state, const char *AWhat, const std::function<bool()> &AAction,
             const QString &AToolOut, QStringList AToolArgs)
{
    bench::resetPeakRss();
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!AAction())
            state.SkipWithError(AWhat);
        total += double(t.nsecsElapsed()) / 1e6;
    }
    const double ms = total / double(state.iterations());
    const double peak = bench::peakRssMiB();
    AToolArgs << AToolOut;
    const double tool = gbakMs(AToolArgs, [&] { QFile::remove(AToolOut); });
    state.counters["lines"] = double(state.range(0));
    state.counters["ms"] = ms;
    state.counters["gbak_ms"] = tool;
    state.counters["ratio"] = tool > 0 ? ms / tool : -1;
    state.counters["peak_rss_MiB"] = peak;
}

void BM_Backup(benchmark::State &state)
{
    freshDataSet(int(state.range(0)));
    QDir().mkpath(work(QStringLiteral("out")));
    measure(state, "backup failed", [] { return BackupFDB(*DM, ProtoLocal, QString(), Dat, Bk, false); },
            work(QStringLiteral("out/ref.fbk")),
            // The program's backup skips garbage collection and limbo and
            // writes the non-transportable format: the tool does the same.
            {QStringLiteral("-b"), QStringLiteral("-g"), QStringLiteral("-ig"), QStringLiteral("-nt"),
             QStringLiteral("-user"), SystemDef.IBUSER, work(QStringLiteral("data/tvacc2.fdb"))});
}
BENCHMARK(BM_Backup)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(Rounds);

void BM_Restore(benchmark::State &state)
{
    freshDataSet(int(state.range(0)));
    QDir().mkpath(work(QStringLiteral("out")));
    if (!BackupFDB(*DM, ProtoLocal, QString(), Dat, Bk, false)) {
        state.SkipWithError("backup failed");
        return;
    }
    measure(state, "restore failed", [] { return RestoreFDB(*DM, ProtoLocal, QString(), Dat, Bk, true); },
            work(QStringLiteral("out/ref.fdb")),
            {QStringLiteral("-c"), QStringLiteral("-user"), SystemDef.IBUSER, work(QStringLiteral("out/tvacc2.fbk"))});
}
BENCHMARK(BM_Restore)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(Rounds);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::useProgramEngine();
    QTemporaryDir dir;
    g_work = &dir;
    qputenv("TV_REGISTRY", dir.filePath(QStringLiteral("registry.ini")).toUtf8());
    PathMap::setMapping(QStringLiteral("X:"), dir.path());
    AppType = vqatSA;
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.PASWORD = QStringLiteral("masterkey");
    SystemDef.IBPATHDAT = QStringLiteral("X:\\data");
    // The restore's work folder lies in the data folder: the program may delete there.
    SetDeletableRoots({QStringLiteral("X:\\")});
    CreateDataModule();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyDataModule();
    return 0;
}
