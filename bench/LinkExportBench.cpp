// What the link export costs on generated data sets (fiscal year 2024, the
// whole year exported), against what the database itself needs to read the
// same journal once. BM_LinkExportWithProgress runs the same export on a
// worker behind the progress window (off screen), as the wizard runs it.
//
// The export and the reference query run in turns (one export, one query,
// and so on), so a busy machine weighs on both alike. One line per size
// reports:
//   export_ms      mean time of one export (company information, both
//                  calculation passes, "DATA", the file)
//   groupby_ms     mean time of the plain reference query
//                    SELECT TAXCODE, RIT, COUNT(*), SUM(NUK), SUM(ZEI)
//                    FROM SIWAKE GROUP BY TAXCODE, RIT
//                  every row fetched: one sequential scan and a sort of a
//                  narrow row, the physical floor of reading the journal
//   ratio          export_ms / groupby_ms
//   export_cpu_s, groupby_cpu_s, cpu_ratio
//                  CPU seconds of the whole process (every thread, the
//                  engine's included) for one export, one reference query,
//                  and their ratio
//   load           the one-minute load average of the machine meanwhile
//   join_ms        the same grouping over the lines the aggregation reads
//                  (live lines of the period, joined with the account master
//                  and SIWAKE2), a second reference
//   floor_cpu_ratio
//                  CPU seconds of what the engine alone spends on the read
//                  of one reader (the live lines' columns the grouping
//                  needs, every row fetched, and the SIWAKE2 check), against
//                  the plain query's, in turns: the least an export can cost
//                  before the program adds up a single line
//   peak_rss_MiB   the process's peak resident size while the first exports
//                  ran (the peak is reset before, /proc/self/clear_refs)
//   readers        attachments that read the journal at once (1: in one
//                  part, the reason on standard error; see
//                  TSiwakeReadParallelism)
//   identical      1 when the link file equals bench/reference/SY35_<lines>.xml
//                  (written by an earlier version), 0 when it differs, -1
//                  when there is no reference for the size
//
// TV_BENCH_READERS=n sets the attachments that read the journal at once.
// TV_BENCH_KEEP_DIR=folder copies each link file written there (to make
// references).
#include "BenchData.h"
#include "BenchClock.h"
#include "LinkExportDriver.h"
#include "TestDatabases.h"

#include "app/LinkExportRun.h"
#include "controls/AnimeProgressDialog.h"
#include "controls/WorkRunner.h"
#include "database/DataModule.h"
#include "export/SyohizeiDataExport.h"
#include "tax/SiwakeSyuukei.h"

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/RegistryStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QMap>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <sys/resource.h>

namespace {

using bench::dataSetFolder;
using bench::FiscalYear;
using bench::peakRssMiB;
using bench::resetPeakRss;
using bench::cpuSeconds;
using bench::loadAverage;
constexpr int Rounds = 3;

// A grouping query on its own connection, every row fetched.
class GroupingQuery {
public:
    GroupingQuery(const QString &dir, QString sql, std::function<void(fb::Query &)> bind = {})
        : m_sql(std::move(sql)), m_bind(std::move(bind))
    {
        m_db.connect({QDir(dir).filePath(QStringLiteral("tvacc2.fdb")), QStringLiteral("SYSDBA"), QString()});
    }
    ~GroupingQuery() { m_db.disconnect(); }

    std::int64_t run()
    {
        fb::Transaction tr(m_db);
        tr.start();
        fb::Query q(tr);
        q.setSql(m_sql);
        if (m_bind)
            m_bind(q);
        std::int64_t counted = 0;
        for (q.open(); !q.eof(); q.next())
            counted += m_rowsOnly ? 1 : q.field(2).asInt64();
        q.close();
        tr.commit();
        return counted;
    }
    // Counts the rows instead of reading the third column.
    void countRowsOnly() { m_rowsOnly = true; }

private:
    fb::Database m_db;
    QString m_sql;
    std::function<void(fb::Query &)> m_bind;
    bool m_rowsOnly = false;
};

// The mean milliseconds of Rounds runs after one that fills the page cache.
double queryMs(const QString &dir, const QString &sql, const std::function<void(fb::Query &)> &bind = {})
{
    GroupingQuery query(dir, sql, bind);
    benchmark::DoNotOptimize(query.run());
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < Rounds; ++i)
        benchmark::DoNotOptimize(query.run());
    return double(t.nsecsElapsed()) / 1e6 / Rounds;
}

const QString kPlainGroupBy = QStringLiteral("SELECT TAXCODE, RIT, COUNT(*), SUM(NUK), SUM(ZEI) FROM SIWAKE "
                                             "GROUP BY TAXCODE, RIT");

double joinGroupByMs(const QString &dir)
{
    return queryMs(dir,
                   QStringLiteral("SELECT S.TAXCODE, S.RIT, COUNT(*), SUM(S.NUK), SUM(S.ZEI) "
                                  "FROM SIWAKE S JOIN KAMOKUMST K ON K.KCODE = S.KCODE "
                                  "JOIN SIWAKE2 S2 ON S2.REC = S.REC "
                                  "WHERE S.DELFLG = 0 AND S.HIZUKE BETWEEN :D1 AND :D2 "
                                  "GROUP BY S.TAXCODE, S.RIT"),
                   [](fb::Query &q) {
                       q.paramByName(QStringLiteral("D1")).setDate(QDate(FiscalYear, 4, 1));
                       q.paramByName(QStringLiteral("D2")).setDate(QDate(FiscalYear + 1, 3, 31));
                   });
}

// The engine's floor of the export's read (one reader, whole journal),
// as a CPU ratio to the plain query; the two run in turns.
double floorCpuRatio(const QString &dir)
{
    GroupingQuery lines(dir, SiwakeJournalLinesSql(false));
    lines.countRowsOnly();
    GroupingQuery siwake2(dir, Siwake2RunCheckSql());
    siwake2.countRowsOnly();
    GroupingQuery plain(dir, kPlainGroupBy);
    benchmark::DoNotOptimize(lines.run());
    benchmark::DoNotOptimize(plain.run());
    double floorCpu = 0;
    double plainCpu = 0;
    for (int i = 0; i < Rounds; ++i) {
        double cpu = cpuSeconds();
        benchmark::DoNotOptimize(lines.run());
        benchmark::DoNotOptimize(siwake2.run());
        floorCpu += cpuSeconds() - cpu;
        cpu = cpuSeconds();
        benchmark::DoNotOptimize(plain.run());
        plainCpu += cpuSeconds() - cpu;
    }
    return plainCpu > 0 ? floorCpu / plainCpu : 0;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The whole export, with the references of the same data set.
void BM_LinkExport(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const QString dir = dataSetFolder(lines);
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("SY35_bench.xml"));

    // The export and the plain query take turns, so a busy machine weighs
    // on both alike.
    double exportNs = 0;
    double exportCpu = 0;
    double groupByNs = 0;
    double groupByCpu = 0;
    int exports = 0;
    double peak = 0;
    const double loadBefore = loadAverage();
    {
        linkexport::TLinkExportSession session;
        QString error;
        if (!session.Open(dir, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        GroupingQuery plain(dir, kPlainGroupBy);
        benchmark::DoNotOptimize(plain.run());
        resetPeakRss();
        // One run before timing, so the export and the queries start with
        // the pages cached.
        linkexport::TLinkExportOutcome r = session.Export(file, 0, 15);
        if (!r.written) {
            state.SkipWithError(qPrintable(r.message));
            return;
        }
        QElapsedTimer t;
        for (auto _ : state) {
            double cpu = cpuSeconds();
            t.start();
            r = session.Export(file, 0, 15);
            exportNs += double(t.nsecsElapsed());
            exportCpu += cpuSeconds() - cpu;
            ++exports;
            if (!r.written) {
                state.SkipWithError(qPrintable(r.message));
                return;
            }
            if (exports == 1)
                peak = peakRssMiB();
            cpu = cpuSeconds();
            t.start();
            benchmark::DoNotOptimize(plain.run());
            groupByNs += double(t.nsecsElapsed());
            groupByCpu += cpuSeconds() - cpu;
        }
    }
    const int readers = LastSiwakeJournalReaders();

    const QByteArray written = readAll(file);
    const QString reference = QStringLiteral(TV_BENCH_REFERENCE_DIR "/SY35_%1.xml").arg(lines);
    int identical = -1;
    if (QFile::exists(reference))
        identical = readAll(reference) == written ? 1 : 0;
    if (qEnvironmentVariableIsSet("TV_BENCH_KEEP_DIR")) {
        const QString keep = QDir(qEnvironmentVariable("TV_BENCH_KEEP_DIR")).filePath(
            QStringLiteral("SY35_%1.xml").arg(lines));
        QFile::remove(keep);
        QFile::copy(file, keep);
    }

    const double exportMs = exports ? exportNs / 1e6 / exports : 0;
    const double groupBy = exports ? groupByNs / 1e6 / exports : 0;
    state.counters["lines"] = lines;
    state.counters["export_ms"] = exportMs;
    state.counters["groupby_ms"] = groupBy;
    state.counters["ratio"] = groupBy > 0 ? exportMs / groupBy : 0;
    state.counters["export_cpu_s"] = exports ? exportCpu / exports : 0;
    state.counters["groupby_cpu_s"] = exports ? groupByCpu / exports : 0;
    state.counters["cpu_ratio"] = groupByCpu > 0 ? exportCpu / groupByCpu : 0;
    state.counters["load"] = (loadBefore + loadAverage()) / 2;
    state.counters["join_ms"] = joinGroupByMs(dir);
    state.counters["floor_cpu_ratio"] = floorCpuRatio(dir);
    state.counters["peak_rss_MiB"] = peak;
    state.counters["readers"] = readers;
    state.counters["identical"] = identical;
    if (identical == 0)
        state.SkipWithError("the link file differs from its reference");
}

BENCHMARK(BM_LinkExport)
    ->Arg(100)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(3000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Rounds);


// The same export behind the progress window: the journal is aggregated on a
// worker with its own attachment, progress goes to the window by queued
// signals and every progress call reads the Cancel flag.
void BM_LinkExportWithProgress(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const QString dir = dataSetFolder(lines);
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("SY35_bench.xml"));

    linkexport::TLinkExportSession session;
    QString error;
    if (!session.Open(dir, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    resetPeakRss();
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
            TLinkExportRun linkRun(*DM);
            RunWithProgress(dlg, &caller,
                            [&](IWorkProgress &AProgress) { linkRun.WriteLinkFile(AProgress, exporter, file); });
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
    state.counters["lines"] = lines;
    state.counters["peak_rss_MiB"] = peakRssMiB();
}
BENCHMARK(BM_LinkExportWithProgress)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Rounds);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    bench::useProgramEngine();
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
    // Why a read stays in one part; the aggregation keeps it quiet otherwise.
    QLoggingCategory::setFilterRules(QStringLiteral("tv.tax.syuukei.info=true"));
    // TV_BENCH_READERS=n reads the journal with n attachments at once.
    if (const int readers = qEnvironmentVariableIntValue("TV_BENCH_READERS"); readers > 0)
        SetSiwakeReadParallelism({readers, 50000});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
