// What a migration from the older database generation costs: the converter
// stand-in's export of a generated data set is migrated into a new folder
// (template restore, switches, load of one INSERT at a time, repairs,
// constraints added again, placing), against the backup tool's backup and
// restore of the migrated database on the same machine.
//
//   ms            mean time of one migration
//   gbak_ms       mean time of "gbak -b" plus "gbak -c" of the migrated database
//   ratio         ms / gbak_ms (aimed at: at most 4)
//   statements    INSERT statements loaded
//   sql_MiB       size of the exported SQL files
//   peak_rss_MiB  the process's peak resident size during the migrations: the
//                 files are read a line at a time, so the program's share does
//                 not grow with them; the engine works in process and its page
//                 cache of the migrated data set (4096 pages of 16 KiB, 64 MiB
//                 at most) fills with the database, so the figure grows with
//                 the size until the database outgrows the cache
#include "BenchData.h"
#include "ConvertStandIn.h"
#include "TestDatabases.h"

#include "database/DataConvertFb30.h"
#include "database/DataModule.h"
#include "database/DatabaseServices.h"
#include "foundation/GlobalRecords.h"
#include "foundation/ShellFileOps.h"
#include "platform/os/PathMap.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Rounds = 2;

QTemporaryDir *g_work = nullptr;

QString work(const QString &name) { return QDir(g_work->path()).filePath(name); }

QString gbakProgram()
{
    const QString tool = GbakToolPath();
    return tool.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("gbak")) : tool;
}

double runGbak(const QStringList &args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(gbakProgram(), args);
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "gbak failed: %s\n", p.readAllStandardError().constData());
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_Convert(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const QString source = QDir(bench::dataSetFolder(lines)).filePath(QStringLiteral("tvacc2.fdb"));
    QDir(work(QStringLiteral("cv"))).removeRecursively();
    tvtest::ConvertInfoFile info;
    info.sqlcount = tvtest::ConvertStandIn::exportDataSet(source, QDir(work(QStringLiteral("cv"))));
    tvtest::ConvertStandIn::writeInfo(QDir(work(QStringLiteral("cv"))), info);
    tvtest::ConvertStandIn::installTemplates(g_work->path());
    qint64 sqlBytes = 0;
    for (QDirIterator it(work(QStringLiteral("cv")), {QStringLiteral("*.sql")}, QDir::Files); it.hasNext();)
        sqlBytes += QFileInfo(it.next()).size();

    TConvertFb30Rec rec;
    rec.SelDataPath = QStringLiteral("X:\\new");
    rec.Fb15Folder = QStringLiteral("X:\\cv");
    rec.Fb15InfoFile = QStringLiteral("X:\\cv\\convert_info.txt");
    bench::resetPeakRss();
    double total = 0;
    for (auto _ : state) {
        QDir(work(QStringLiteral("new"))).removeRecursively();
        QDir().mkpath(work(QStringLiteral("new")));
        QElapsedTimer t;
        t.start();
        if (!DataConvertFb30(*DM, rec, nullptr))
            state.SkipWithError("migration failed");
        total += double(t.nsecsElapsed()) / 1e6;
    }
    const double ms = total / double(state.iterations());
    const double peak = bench::peakRssMiB();

    double tool = 0;
    const QString migrated = work(QStringLiteral("new/tvacc2.fdb"));
    const QString fbk = work(QStringLiteral("ref.fbk"));
    const QString restored = work(QStringLiteral("ref.fdb"));
    for (int i = 0; i < Rounds; ++i) {
        QFile::remove(fbk);
        QFile::remove(restored);
        tool += runGbak({QStringLiteral("-b"), QStringLiteral("-user"), SystemDef.IBUSER, migrated, fbk});
        tool += runGbak({QStringLiteral("-c"), QStringLiteral("-user"), SystemDef.IBUSER, fbk, restored});
    }
    tool /= Rounds;
    state.counters["lines"] = double(lines);
    state.counters["statements"] = double(info.sqlcount);
    state.counters["sql_MiB"] = double(sqlBytes) / (1024.0 * 1024.0);
    state.counters["ms"] = ms;
    state.counters["gbak_ms"] = tool;
    state.counters["ratio"] = tool > 0 ? ms / tool : -1;
    state.counters["peak_rss_MiB"] = peak;
}
BENCHMARK(BM_Convert)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(Rounds);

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
    SystemDef.ROOT = QStringLiteral("X:");
    // The migration's work folder lies in the new data folder: the program may delete there.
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
