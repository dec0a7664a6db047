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

double rssMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

struct Db {
    fb::Database db;
    std::unique_ptr<fb::Transaction> tr;
    explicit Db(const QString &path)
    {
        db.connect({path, QStringLiteral("SYSDBA"), QString()});
        tr = std::make_unique<fb::Transaction>(db);
    }
    ~Db()
    {
        tr.reset();
        db.disconnect();
    }
    void run(const char *sql)
    {
        tr->start();
        fb::Query q(*tr);
        q.setSql(QString::fromLatin1(sql));
        q.execute();
        q.close();
        tr->commit();
    }
    // No journal and the journal generators at 0, as after the merge's clear.
    void empty()
    {
        run("DELETE FROM SIWAKE2");
        run("DELETE FROM SIWAKE");
        run("SET GENERATOR SIWAKE_REC_GEN TO 0");
        run("SET GENERATOR SIWAKE00_GEN TO 0");
    }
    int count(const char *sql)
    {
        tr->start();
        fb::Query q(*tr);
        q.setSql(QString::fromLatin1(sql));
        q.open();
        const int n = q.field(0).asInt();
        q.close();
        tr->commit();
        return n;
    }
};

QString copyOf(const QString &from, const QString &toFolder)
{
    QDir().mkpath(toFolder);
    const QString to = QDir(toFolder).filePath(QStringLiteral("tvacc2.fdb"));
    QFile::remove(to);
    QFile::copy(from, to);
    QFile(to).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return to;
}

// The valid entries of a data set as the writer takes them.
QList<TSWKREC> readEntries(Db &src)
{
    QList<TSWKREC> out;
    src.tr->start();
    fb::Query q(*src.tr);
    q.setSql(QStringLiteral("SELECT * FROM SIWAKE_VIEW WHERE DELFLG=0 AND TAISHAKU=1 ORDER BY REC"));
    const auto side = [&](TSwkBalance &k, const QString &p) {
        const auto s = [&](const char *n) { return q.fieldByName(p + QString::fromLatin1(n)).asString(); };
        const auto i = [&](const char *n) { return q.fieldByName(p + QString::fromLatin1(n)).asInt(); };
        const auto c = [&](const char *n) { return q.fieldByName(p + QString::fromLatin1(n)).asCurrency(); };
        k.KGROUP = s("KGROUP");
        k.KCODE = s("KCODE");
        k.HCODE = s("HCODE");
        k.BCODE = s("BCODE");
        k.KNAME = s("KNAME");
        k.HNAME = s("HNAME");
        k.BNAME = s("BNAME");
        k.TAXCODE = i("TAXCODE");
        k.TAXUH = i("TAXUH");
        k.TAXDC = i("TAXDC");
        k.NUK = c("NUK");
        k.ZEI = c("ZEI");
        k.RIT = c("RIT");
        k.SIKIN = i("SIKIN");
    };
    for (q.open(); !q.eof(); q.next()) {
        TSWKREC r;
        const auto i = [&](const char *n) { return q.fieldByName(QString::fromLatin1(n)).asInt(); };
        const auto s = [&](const char *n) { return q.fieldByName(QString::fromLatin1(n)).asString(); };
        r.TAISHAKU = 1;
        r.HIZUKE = q.fieldByName(QStringLiteral("HIZUKE")).asDateTime();
        r.MNUM = i("MNUM");
        r.KESSAN = i("KESSAN");
        r.DNUM = i("DNUM");
        r.SNUM = i("SNUM");
        r.SCODE = s("SCODE");
        side(r.LK, QString());
        side(r.RK, QStringLiteral("R_"));
        r.KINGAKU = q.fieldByName(QStringLiteral("KINGAKU")).asCurrency();
        r.ZEIGAKU = q.fieldByName(QStringLiteral("ZEIGAKU")).asCurrency();
        r.AUTCALCU = i("AUTCALCU");
        r.TAXCALCU = i("TAXCALCU");
        r.OLDRATE = i("OLDRATE");
        r.TEKTEXT = s("TEKTEXT");
        r.TORTEXT = s("TORTEXT");
        r.FUSEN1 = i("FUSEN1");
        r.FUSEN2 = i("FUSEN2");
        r.COMMENT = s("COMMENT");
        r.AO_COMMENT = s("AO_COMMENT");
        r.LINKKUB = i("LINKKUB");
        r.LINKREC = i("LINKREC");
        out << r;
    }
    q.close();
    src.tr->commit();
    return out;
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
        b.empty();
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
    tvtest::TestDatabases::useEmbeddedEnvironment();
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
