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
//                    bare SP_SIWAKE_INS calls: one prepared statement, the
//                    parameters bound, nothing checked or completed, one
//                    transaction                                (the floor)
//   import_ratio     import_ms / bare_ms                        (goal <= 1.4)
//   writer_ms        the same entries through the journal-entry writer
//                    (TestSiwake and PutSiwake each), one transaction
//   writer_ratio     writer_ms / bare_ms                        (goal <= 1.4)
//   *_cpu_s          CPU seconds of the process (the engine runs in it) of
//                    import, bare calls and writer; *_cpu_ratio over bare
//   load_1min        the machine's load average while the rounds ran
//   The three runs take turns (import, bare, writer) for `Rounds` rounds,
//   each into a fresh copy of one emptied data set; the figures are medians.
//   import_us_line   import time per written line; compare the sizes
//                    (goal: within 25 % of each other)
//   import_peak_MiB  growth of the peak resident size during the import
//                                                               (goal < 64)
//   written, refused the import's counts
//
//   build/bench/bench_siwaketext [--benchmark_filter=...]
#include "BenchData.h"
#include "BenchClock.h"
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

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using bench::dataSetFolder;
using bench::peakRssMiB;
using bench::resetPeakRss;
using bench::rssMiB;
using bench::readEntries;
using Db = bench::JournalDb;

QMap<int, double> g_usPerLine;

using bench::cpuSeconds;
using bench::loadAverage;
constexpr int Rounds = 3;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Wall milliseconds and CPU seconds of one timed run.
struct Timing {
    std::vector<double> ms, cpu;
    double medianMs() const { return median(ms); }
    double medianCpu() const { return median(cpu); }
};

class TimedRun {
public:
    explicit TimedRun(Timing &t) : m_t(t), m_cpu(cpuSeconds()) { m_wall.start(); }
    ~TimedRun()
    {
        m_t.ms.push_back(double(m_wall.nsecsElapsed()) / 1e6);
        m_t.cpu.push_back(cpuSeconds() - m_cpu);
    }

private:
    Timing &m_t;
    double m_cpu;
    QElapsedTimer m_wall;
};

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
    const QString file = work.filePath(QStringLiteral("GassanSwk01.txt"));

    const QString emptyPath = bench::copyDatabaseFile(srcPath, work.filePath(QStringLiteral("empty.fdb")));
    double exportMs = 0, fetchMs = 0, peakGrowth = 0, load = 0;
    int written = 0, refused = 0, writerRefused = 0;
    Timing importT, bareT, writerT;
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
        {
            // One emptied data set, its deleted rows collected; every run
            // writes into a fresh copy of it.
            Db empty(emptyPath);
            empty.emptyJournal();
            empty.count("SELECT COUNT(*) FROM SIWAKE");
            empty.count("SELECT COUNT(*) FROM SIWAKE2");
        }
        const QString runPath = work.filePath(QStringLiteral("run.fdb"));
        for (int round = 0; round < Rounds; ++round) {
            load += loadAverage();
            {
                Db imp(bench::copyDatabaseFile(emptyPath, runPath));
                TSiwakeTextIO io;
                io.SetIBTransaction(imp.tr.get());
                io.SetSeparator(QStringLiteral("\t"));
                io.SetSCODE(QStringLiteral(" "));
                io.WriteLock = false;
                io.LogFormatType = 1;
                io.GassanIO = true;
                const double before = rssMiB();
                resetPeakRss();
                {
                    TimedRun t(importT);
                    io.fnSiwakeInput(file, QStringLiteral("\t"));
                }
                peakGrowth = std::max(peakGrowth, peakRssMiB() - before);
                written = io.OKCount();
                refused = io.ErrCount();
                if (refused > 0)
                    std::fprintf(stderr, "first refusal: %s\n", qPrintable(io.LogList().value(0)));
            }
            {
                Db bare(bench::copyDatabaseFile(emptyPath, runPath));
                TimedRun t(bareT);
                bare.tr->start();
                fb::Query q(*bare.tr);
                q.setSql(TSiwakeWrite::PutSiwakeSql(true));
                for (const TSWKREC &s : entries) {
                    TSiwakeWrite::BindPutSiwakeParams(q, s);
                    q.open();
                    q.close();
                }
                bare.tr->commit();
            }
            {
                Db wdb(bench::copyDatabaseFile(emptyPath, runPath));
                TSiwakeWrite w;
                w.SetIBTransaction(wdb.tr.get());
                w.SetLookupRun(true); // one run of many entries, as an import writes them
                TimedRun t(writerT);
                wdb.tr->start();
                w.TransStart = false;
                w.ExecuteKobetuGenkaList();
                writerRefused = 0;
                for (TSWKREC s : entries) {
                    int no = 0;
                    QString msg;
                    w.TransStart = false;
                    if (!w.TestSiwake(s, no, msg)) {
                        if (writerRefused++ == 0)
                            std::fprintf(stderr, "writer's first refusal: %d %s\n", no, qPrintable(msg));
                        continue;
                    }
                    w.TransStart = false;
                    w.PutSiwake(s);
                }
                wdb.tr->commit();
                w.SetIBTransaction(nullptr);
            }
        }
    }
    const double importMs = importT.medianMs(), bareMs = bareT.medianMs(), writerMs = writerT.medianMs();
    state.counters["lines"] = lines;
    state.counters["export_ms"] = exportMs;
    state.counters["fetch_ms"] = fetchMs;
    state.counters["export_ratio"] = fetchMs > 0 ? exportMs / fetchMs : 0;
    state.counters["import_ms"] = importMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["import_ratio"] = bareMs > 0 ? importMs / bareMs : 0;
    state.counters["writer_ms"] = writerMs;
    state.counters["writer_ratio"] = bareMs > 0 ? writerMs / bareMs : 0;
    state.counters["writer_refused"] = writerRefused;
    state.counters["import_cpu_s"] = importT.medianCpu();
    state.counters["bare_cpu_s"] = bareT.medianCpu();
    state.counters["writer_cpu_s"] = writerT.medianCpu();
    state.counters["import_cpu_ratio"] = bareT.medianCpu() > 0 ? importT.medianCpu() / bareT.medianCpu() : 0;
    state.counters["writer_cpu_ratio"] = bareT.medianCpu() > 0 ? writerT.medianCpu() / bareT.medianCpu() : 0;
    state.counters["load_1min"] = load / Rounds;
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
    bench::useProgramEngine();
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
