// What the link export costs on generated data sets of 100,000 and 1,000,000
// journal lines (fiscal year 2024, the whole year exported), against the
// time the database itself needs for one GROUP BY over the same lines, and
// the same export run on a worker behind the progress window (off screen),
// as the wizard runs it.
//
// Counters: "lines" (journal lines of the data set), "per_line" (time per
// line; equal values for both sizes mean linear cost), "peak_rss_MiB" (the
// process's peak resident size after the benchmark, getrusage ru_maxrss) and
// "rss_growth_MiB" (how far this benchmark raised that peak).
#include "LinkExportDriver.h"
#include "TestDatabases.h"

#include "controls/AnimeProgressDialog.h"
#include "controls/ExportProgressRun.h"
#include "database/DataModule.h"
#include "export/SyohizeiDataExport.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/RegistryStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr int FiscalYear = 2024;
constexpr int Seed = 3;

double peakRssMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// The data set of a size, generated on first use into the cache folder and
// reused while its marker says it was made with the same arguments.
QString dataSetFolder(int lines)
{
    static QMap<int, QString> ready;
    if (ready.contains(lines))
        return ready.value(lines);
    const QString dir = QDir(QStringLiteral(TV_BENCH_CACHE_DIR)).filePath(QStringLiteral("lines-%1").arg(lines));
    const QString marker = QDir(dir).filePath(QStringLiteral("made-%1-%2-%3").arg(lines).arg(FiscalYear).arg(Seed));
    if (!QFile::exists(marker) || !QFile::exists(QDir(dir).filePath(QStringLiteral("tvacc2.fdb")))) {
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        std::fprintf(stderr, "generating %d journal lines into %s ...\n", lines, qPrintable(dir));
        tvtest::TestDatabases::createDemoDataSet(QDir(dir), lines, FiscalYear, Seed);
        QFile m(marker);
        m.open(QIODevice::WriteOnly);
    }
    ready.insert(lines, dir);
    return dir;
}

void reportCounters(benchmark::State &state, int lines, double rssBefore)
{
    state.counters["lines"] = lines;
    state.counters["per_line"] =
        benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const double peak = peakRssMiB();
    state.counters["peak_rss_MiB"] = peak;
    state.counters["rss_growth_MiB"] = peak - rssBefore;
    state.SetComplexityN(lines);
}

// The whole export: company information, both calculation passes, "DATA",
// the file.
void BM_LinkExport(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const QString dir = dataSetFolder(lines);
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("SY35_bench.xml"));
    const double rssBefore = peakRssMiB();

    linkexport::TLinkExportSession session;
    QString error;
    if (!session.Open(dir, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    // One run before timing, so both benchmarks start with the pages cached.
    linkexport::TLinkExportOutcome r = session.Export(file, 0, 15);
    if (!r.written) {
        state.SkipWithError(qPrintable(r.message));
        return;
    }
    for (auto _ : state) {
        r = session.Export(file, 0, 15);
        if (!r.written) {
            state.SkipWithError(qPrintable(r.message));
            break;
        }
    }
    reportCounters(state, lines, rssBefore);
}

// The same export behind the progress window: the journal is aggregated on a
// worker with its own attachment, progress goes to the window by queued
// signals and every progress call reads the Cancel flag.
void BM_LinkExportWithProgress(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const QString dir = dataSetFolder(lines);
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("SY35_bench.xml"));
    const double rssBefore = peakRssMiB();

    linkexport::TLinkExportSession session;
    QString error;
    if (!session.Open(dir, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QWidget caller;
    caller.show();
    auto run = [&] {
        TxAnimeProgressDialog dlg;
        dlg.SetCaption(QStringLiteral("連動データの作成中"));
        dlg.SetInfoLabel(QStringLiteral("連動データの作成中です…"));
        dlg.SetCancelBtnShow(false);
        TSyohizeiDataExport exporter(QString(), file, 1);
        session.Prepare(exporter, 0, 15);
        try {
            WriteLinkFileWithProgress(dlg, &caller, *DM, exporter, file);
            exporter.Close();
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            return false;
        }
        return true;
    };
    if (!run())
        return;
    for (auto _ : state) {
        if (!run())
            break;
    }
    reportCounters(state, lines, rssBefore);
}

// The database alone: one GROUP BY by tax code and rate kind over the same
// lines the aggregation reads (live lines of the fiscal year, joined as it
// joins them), every result row fetched.
void BM_SelectGroupBy(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const QString dir = dataSetFolder(lines);
    const double rssBefore = peakRssMiB();

    fb::Database db;
    db.connect({QDir(dir).filePath(QStringLiteral("tvacc2.fdb")), QStringLiteral("SYSDBA"), QString()});
    auto query = [&] {
        fb::Transaction tr(db);
        tr.start();
        fb::Query q(tr);
        q.setSql(QStringLiteral(
            "SELECT S.TAXCODE, S.OLDRATE, S.TAISHAKU, SUM(S.NUK), SUM(S.ZEI), COUNT(*) "
            "FROM SIWAKE S JOIN KAMOKUMST K ON K.KCODE = S.KCODE JOIN SIWAKE2 S2 ON S2.REC = S.REC "
            "WHERE S.DELFLG = 0 AND S.HIZUKE BETWEEN :D1 AND :D2 "
            "GROUP BY S.TAXCODE, S.OLDRATE, S.TAISHAKU"));
        q.paramByName(QStringLiteral("D1")).setDate(QDate(FiscalYear, 4, 1));
        q.paramByName(QStringLiteral("D2")).setDate(QDate(FiscalYear + 1, 3, 31));
        std::int64_t counted = 0;
        for (q.open(); !q.eof(); q.next())
            counted += q.field(5).asInt64();
        q.close();
        tr.commit();
        return counted;
    };
    query(); // pages cached, as for the export
    for (auto _ : state)
        benchmark::DoNotOptimize(query());
    db.disconnect();
    reportCounters(state, lines, rssBefore);
}

BENCHMARK(BM_LinkExport)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_LinkExportWithProgress)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_SelectGroupBy)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    tvtest::TestDatabases::useEmbeddedEnvironment();
    // The installed product and the link settings file of a private folder.
    QTemporaryDir env;
    qputenv("TV_REGISTRY", env.filePath(QStringLiteral("registry.ini")).toUtf8());
    qputenv("TV_COMMON_APPDATA", env.filePath(QStringLiteral("common")).toUtf8());
    QDir().mkpath(env.filePath(QStringLiteral("common/zembra/zovizavidiv2/ini")));
    {
        RegistryStore reg(RegistryStore::Root::LocalMachine, env.filePath(QStringLiteral("registry.ini")));
        if (reg.openKey(QStringLiteral("\\SOFTWARE\\ZEMBRA\\TAVRELZAIMU17"), true)) {
            reg.writeString(QStringLiteral("Product"), QStringLiteral("タヴレル財務"));
            reg.writeString(QStringLiteral("Version"), QStringLiteral("17.0.0"));
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
