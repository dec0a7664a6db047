// What the merge back of a branch data set costs, against the database's own
// floor in the same run:
//
//   merge_ms        DataGassan (full merge) of a generated branch into a copy
//                   of the same data set emptied by DataGassanClear: checks, masters,
//                   balances, the journal export from a copy of the branch and
//                   the import, one transaction committed at the end
//   bare_ms         the same entries written into another emptied copy by
//                   bare SP_SIWAKE_INS calls, one transaction  (the floor)
//   ratio           merge_ms / bare_ms                        (goal <= 6)
//   peak_MiB        growth of the peak resident size during the merge
//                                                             (goal < 64)
//   lines_merged    journal lines in the merged copy afterwards
//
//   build/bench/bench_gassanmerge [--benchmark_filter=...]
#include "BenchData.h"
#include "BenchJournal.h"
#include "LinkExportDriver.h"
#include "TestDatabases.h"

#include "database/DataModule.h"
#include "datasets/GassanDataCtl.h"
#include "datasets/SiwakeWrite.h"
#include "foundation/GlobalRecords.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/PathMap.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

using bench::dataSetFolder;
using bench::peakRssMiB;
using bench::resetPeakRss;
using bench::rssMiB;
using Db = bench::JournalDb;
using bench::readEntries;

// No journal and the journal generators at 0, as after the merge's clear.
void emptyAsCleared(Db &d)
{
    d.emptyJournal();
    d.run("SET GENERATOR SIWAKE_REC_GEN TO 0");
    d.run("SET GENERATOR SIWAKE00_GEN TO 0");
}

QString copyOf(const QString &from, const QString &toFolder)
{
    QDir().mkpath(toFolder);
    const QString to = QDir(toFolder).filePath(QStringLiteral("tvacc2.fdb"));
    return bench::copyDatabaseFile(from, to);
}


void BM_GassanMerge(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const QString dir = dataSetFolder(lines);
    QTemporaryDir work;
    PathMap::setMapping(QStringLiteral("W:"), work.path());
    const QString source = QDir(dir).filePath(QStringLiteral("tvacc2.fdb"));
    copyOf(source, work.filePath(QStringLiteral("branch")));
    const QString merged = copyOf(source, work.filePath(QStringLiteral("merged")));
    const QString bare = copyOf(source, work.filePath(QStringLiteral("bare")));
    QDir().mkpath(work.filePath(QStringLiteral("temp")));

    double mergeMs = 0, bareMs = 0, peakGrowth = 0;
    int merged_lines = 0;
    int status = 0;
    for (auto _ : state) {
        linkexport::TLinkExportSession session; // the data module, company information and tax masters
        QString error;
        if (!session.Open(work.filePath(QStringLiteral("merged")), &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        SystemDef.OPSCODE = QStringLiteral(" ");
        SystemDef.DataSeigenNasi = 1;
        SystemDef.AppVerMajor = 17;
        SystemDef.TEMP = QStringLiteral("W:\\temp");
        {
            TGassanDataCtl ctl;
            // Emptied by the merge's own clear, as a whole merge begins.
            ctl.DataGassanClear(QString(), vqgkDataGassan);
            const double before = rssMiB();
            resetPeakRss();
            QElapsedTimer t;
            t.start();
            const bool ok = ctl.DataGassan(QStringLiteral(" "), QStringLiteral("bench"), QStringLiteral("W:\\branch"),
                                           vqgkDataGassan);
            mergeMs = double(t.nsecsElapsed()) / 1e6;
            peakGrowth = peakRssMiB() - before;
            status = ctl.GassanStatus();
            if (!ok) {
                for (const TCorvaneSyoriInfo &e : ctl.GassanLog())
                    std::fprintf(stderr, "%d %s\n", e.StatusCode, qPrintable(e.Text));
                state.SkipWithError("merge failed");
                return;
            }
        }
        session.Close();
        {
            Db m(merged);
            merged_lines = m.count("SELECT COUNT(*) FROM SIWAKE WHERE DELFLG=0");
        }

        Db src(QDir(work.filePath(QStringLiteral("branch"))).filePath(QStringLiteral("tvacc2.fdb")));
        const QList<TSWKREC> entries = readEntries(src);
        Db b(bare);
        emptyAsCleared(b);
        fb::Query q(*b.tr);
        q.setSql(TSiwakeWrite::PutSiwakeSql(true));
        QElapsedTimer t;
        t.start();
        b.tr->start();
        for (const TSWKREC &s : entries) {
            TSiwakeWrite::BindPutSiwakeParams(q, s);
            q.open();
            q.close();
        }
        b.tr->commit();
        bareMs = double(t.nsecsElapsed()) / 1e6;
    }
    state.counters["lines"] = lines;
    state.counters["merge_ms"] = mergeMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["ratio"] = bareMs > 0 ? mergeMs / bareMs : 0;
    state.counters["peak_MiB"] = peakGrowth;
    state.counters["lines_merged"] = merged_lines;
    state.counters["status"] = status;
}

BENCHMARK(BM_GassanMerge)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    bench::useProgramEngine();
    QTemporaryDir env;
    qputenv("TV_REGISTRY", env.filePath(QStringLiteral("registry.ini")).toUtf8());
    qputenv("TV_COMMON_APPDATA", env.filePath(QStringLiteral("common")).toUtf8());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
