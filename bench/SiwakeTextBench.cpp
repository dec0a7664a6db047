// What the journal-entry text transfer costs on generated data sets, against
// the database's own floor in the same run:
//
//   export_ms        merge-mode export of every valid entry into the text file
//   fetch_ms         the same statement with every row fetched and each
//                    column read as text, nothing written
//   export_ratio     export_ms / fetch_ms                       (goal <= 3)
//   import_ms        the file imported into an emptied copy of the data set
//                    (checks, completion, numbering, writes, one transaction)
//   bare_ms          the same entries written into another emptied copy by
//                    bare SP_SIWAKE_INS calls (the writer's insert, nothing
//                    checked), one transaction                  (the floor)
//   import_ratio     import_ms / bare_ms                        (goal <= 5)
//   import_us_line   import time per written line; compare the sizes
//                    (goal: within 25 % of each other)
//   import_peak_MiB  growth of the peak resident size during the import
//                                                               (goal < 64)
//   written, refused the import's counts
//
//   build/bench/bench_siwaketext [--benchmark_filter=...]
#include "BenchData.h"
#include "BenchJournal.h"
#include "LinkExportDriver.h"
#include "TestDatabases.h"

#include "datasets/SiwakeTextIO.h"
#include "datasets/SiwakeWrite.h"
#include "foundation/GlobalRecords.h"

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using bench::dataSetFolder;
using bench::peakRssMiB;
using bench::resetPeakRss;
using bench::rssMiB;
using bench::readEntries;
using Db = bench::JournalDb;

QMap<int, double> g_usPerLine;

void bindBlank(fb::Query &q)
{
    q.paramByName(QStringLiteral("SCODE")).setString(QStringLiteral(" "));
}

void BM_SiwakeTextTransfer(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const QString dir = dataSetFolder(lines);
    QTemporaryDir work;
    linkexport::TLinkExportSession session; // the company information and tax masters
    QString error;
    if (!session.Open(dir, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    SystemDef.OPSCODE = QStringLiteral(" ");
    SystemDef.DataSeigenNasi = 1;
    const QString srcPath = bench::copyDatabaseFile(QDir(dir).filePath(QStringLiteral("tvacc2.fdb")),
                                   work.filePath(QStringLiteral("src.fdb")));
    const QString impPath = bench::copyDatabaseFile(srcPath, work.filePath(QStringLiteral("imp.fdb")));
    const QString barePath = bench::copyDatabaseFile(srcPath, work.filePath(QStringLiteral("bare.fdb")));
    const QString file = work.filePath(QStringLiteral("GassanSwk01.txt"));

    double exportMs = 0, fetchMs = 0, importMs = 0, bareMs = 0, peakGrowth = 0;
    int written = 0, refused = 0;
    for (auto _ : state) {
        Db src(srcPath);
        // The bare fetch first: it also brings the pages into the cache.
        for (int round = 0; round < 2; ++round) {
            QElapsedTimer t;
            t.start();
            src.tr->start();
            fb::Query q(*src.tr);
            q.setSql(TSiwakeTextIO::MergeExportSql());
            bindBlank(q);
            qint64 chars = 0;
            for (q.open(); !q.eof(); q.next())
                for (int c = 0; c < q.fieldCount(); ++c)
                    chars += q.field(c).asString().size();
            q.close();
            src.tr->commit();
            benchmark::DoNotOptimize(chars);
            fetchMs = double(t.nsecsElapsed()) / 1e6;
        }
        {
            TSiwakeTextIO io;
            io.SetIBTransaction(src.tr.get());
            io.GassanIO = true;
            QElapsedTimer t;
            t.start();
            if (!io.fnSiwakeOutput(file, QStringLiteral("\t"), TSiwakeTextIO::MergeExportSql(), bindBlank)) {
                state.SkipWithError("export failed");
                return;
            }
            exportMs = double(t.nsecsElapsed()) / 1e6;
        }
        const QList<TSWKREC> entries = readEntries(src);

        Db imp(impPath);
        imp.emptyJournal();
        {
            TSiwakeTextIO io;
            io.SetIBTransaction(imp.tr.get());
            io.SetSeparator(QStringLiteral("\t"));
            io.SetSCODE(QStringLiteral(" "));
            io.WriteLock = false;
            io.LogFormatType = 1;
            io.GassanIO = true;
            const double before = rssMiB();
            resetPeakRss();
            QElapsedTimer t;
            t.start();
            io.fnSiwakeInput(file, QStringLiteral("\t"));
            importMs = double(t.nsecsElapsed()) / 1e6;
            peakGrowth = peakRssMiB() - before;
            written = io.OKCount();
            refused = io.ErrCount();
            if (refused > 0)
                std::fprintf(stderr, "first refusal: %s\n", qPrintable(io.LogList().value(0)));
        }

        Db bare(barePath);
        bare.emptyJournal();
        {
            TSiwakeWrite w;
            w.SetIBTransaction(bare.tr.get());
            QElapsedTimer t;
            t.start();
            bare.tr->start();
            for (TSWKREC s : entries) {
                w.TransStart = false;
                w.PutSiwake(s);
            }
            bare.tr->commit();
            bareMs = double(t.nsecsElapsed()) / 1e6;
        }
    }
    state.counters["lines"] = lines;
    state.counters["export_ms"] = exportMs;
    state.counters["fetch_ms"] = fetchMs;
    state.counters["export_ratio"] = fetchMs > 0 ? exportMs / fetchMs : 0;
    state.counters["import_ms"] = importMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["import_ratio"] = bareMs > 0 ? importMs / bareMs : 0;
    state.counters["import_us_line"] = written > 0 ? importMs * 1000.0 / written : 0;
    state.counters["import_peak_MiB"] = peakGrowth;
    state.counters["written"] = written;
    state.counters["refused"] = refused;
    if (written > 0)
        g_usPerLine.insert(lines, importMs * 1000.0 / written);
}

BENCHMARK(BM_SiwakeTextTransfer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    tvtest::TestDatabases::useEmbeddedEnvironment();
    QTemporaryDir env;
    qputenv("TV_REGISTRY", env.filePath(QStringLiteral("registry.ini")).toUtf8());
    qputenv("TV_COMMON_APPDATA", env.filePath(QStringLiteral("common")).toUtf8());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_usPerLine.contains(10000) && g_usPerLine.contains(100000)) {
        const double a = g_usPerLine.value(10000), b = g_usPerLine.value(100000);
        std::printf("import time per line: %.1f us at 10,000, %.1f us at 100,000 (%.0f %% apart)\n", a, b,
                    100.0 * std::abs(b - a) / std::min(a, b));
    }
    return 0;
}
