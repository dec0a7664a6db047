// What the journal-entry writer costs per entry: every entry checked and
// completed (TestSiwake) and written (PutSiwake), against the same completed
// entries written by bare SP_SIWAKE_INS calls on the same data set, both in
// one transaction committed at the end.
//
// One line per size reports:
//   writer_us   microseconds per entry through the writer (the benchmark's time)
//   bare_us     microseconds per entry of the bare procedure calls
//   ratio       writer_us / bare_us (aimed at: at most 4)
//   peak_growth_MiB  growth of the peak resident size during the writer's run
//               over the resident size before it (aimed at: under 64)
// Compare writer_us of the two sizes for the per-entry cost staying flat.
#include "BenchData.h"
#include "TestDatabases.h"

#include "datasets/SiwakeWrite.h"
#include "foundation/GlobalRecords.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "tax/TaxKbn.h"
#include "tax/ZeiRitu.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Facility "01": cash 1110, sales 4110 and expenses 5110 by department, with
// the combinations the entries need.
const char *MasterSql = R"(
INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('01', '第一施設');
INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('10', '営業部');
INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('20', '製造部');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '1110', ' ', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '4110', ' ', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '5110', ' ', '10');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '5110', ' ', '20');
COMMIT;
)";

QTemporaryDir *g_work = nullptr;
QString g_master;

QString work(const QString &name) { return QDir(g_work->path()).filePath(name); }

void setUpOnce()
{
    if (g_work)
        return;
    bench::useProgramEngine();
    g_work = new QTemporaryDir;
    const QDir dir(work(QStringLiteral("master")));
    QDir().mkpath(dir.path());
    g_master = tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), dir);
    const auto r = tvtest::TestDatabases::runIsql(g_master, QString::fromUtf8(MasterSql));
    if (!r.ok)
        std::fprintf(stderr, "master data failed: %s\n", qPrintable(r.errors));

    AccInf.DataVerMajor = 17;
    AccInf.DataVerMinor = 0;
    AccInf.DataVerRev = 0;
    AccInf.SIME = 99;
    AccInf.KISHU = TDateTime::encode(2024, 4, 1);
    AccInf.KAISI = AccInf.KISHU;
    AccInf.KIMATU = TDateTime::encode(2025, 3, 31);
    AccInf.KANSA_LOCK = 0;
    AccInf.SITEN_KANRI = 0;
    SystemDef.OPLevel = 0;
    SystemDef.OPAccount = false;
    SystemDef.ACCTIME = 0;
    const auto code = [](int c, int uh, int dac) {
        TTaxKbnRec r;
        r.TCODE = c;
        r.KariukeKaribaraiKbn = uh;
        r.TaishakuKbn = dac;
        r.ClassKbn = TaxCodeClassKbn(c);
        return r;
    };
    SetTaxKbnListLoader({});
    TaxKbnList = {code(110, 1, 2), code(511, 2, 1), code(810, 0, 0), code(910, 0, 0)};
    InitZeiRituList(AccInf);
}

// A fresh copy of the master data set.
QString freshDataSet(const QString &name)
{
    const QString path = work(name + QStringLiteral(".fdb"));
    QFile::remove(path);
    QFile::copy(g_master, path);
    return path;
}

// Entry i: cash against sales, expenses by department against cash, in turn,
// spread over the year with changing amounts and texts.
TSWKREC entry(int i)
{
    TSWKREC s;
    TSiwakeWrite::InitSiwakeRec(s, 0, AccInf.KISHU.addDays(i % 365));
    s.SCODE = QStringLiteral("01");
    if (i % 2 == 0) {
        s.LK.KCODE = QStringLiteral("1110");
        s.RK.KCODE = QStringLiteral("4110");
    } else {
        s.LK.KCODE = QStringLiteral("5110");
        s.LK.BCODE = (i % 4 == 1) ? QStringLiteral("10") : QStringLiteral("20");
        s.RK.KCODE = QStringLiteral("1110");
    }
    s.KINGAKU = Currency::fromUnits(1000 + (i % 9973) * 7);
    s.TEKTEXT = QStringLiteral("摘要%1").arg(i % 1000);
    return s;
}

long statusKiB(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k(key);
    while (std::getline(in, line))
        if (line.compare(0, k.size(), k) == 0)
            return std::stol(line.substr(k.size() + 1));
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The same entries, completed by the writer's checks beforehand (not timed),
// written by bare procedure calls; seconds.
double bareRun(int count)
{
    fb::Database db;
    db.connect(fb::ConnectParams(freshDataSet(QStringLiteral("bare")), QStringLiteral("SYSDBA"), QString()));
    fb::Transaction tr(db);
    tr.start();
    QList<TSWKREC> entries;
    entries.reserve(count);
    {
        TSiwakeWrite w;
        w.SetIBTransaction(&tr);
        w.ExecuteKobetuGenkaList();
        for (int i = 0; i < count; ++i) {
            TSWKREC s = entry(i);
            int no = 0;
            QString msg;
            w.TestSiwake(s, no, msg);
            entries.append(s);
        }
        w.SetIBTransaction(nullptr);
    }
    fb::Query q(tr);
    q.setSql(TSiwakeWrite::PutSiwakeSql(true));
    QElapsedTimer t;
    t.start();
    for (const TSWKREC &s : entries) {
        TSiwakeWrite::BindPutSiwakeParams(q, s);
        q.open();
        q.close();
    }
    tr.commit();
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    db.disconnect();
    return seconds;
}

void BM_SiwakeWrite(benchmark::State &state)
{
    setUpOnce();
    const int count = int(state.range(0));
    double writerTotal = 0, bareTotal = 0, growthMiB = 0;
    for (auto _ : state) {
        fb::Database db;
        db.connect(fb::ConnectParams(freshDataSet(QStringLiteral("writer")), QStringLiteral("SYSDBA"), QString()));
        fb::Transaction tr(db);
        tr.start();
        const long before = statusKiB("VmRSS:");
        resetPeak();
        QElapsedTimer t;
        t.start();
        {
            TSiwakeWrite w;
            w.SetIBTransaction(&tr);
            w.ExecuteKobetuGenkaList();
            for (int i = 0; i < count; ++i) {
                TSWKREC s = entry(i);
                int no = 0;
                QString msg;
                if (!w.TestSiwake(s, no, msg)) {
                    state.SkipWithError(qPrintable(QStringLiteral("entry %1 refused: %2").arg(i).arg(msg)));
                    return;
                }
                if (w.PutSiwake(s) <= 0) {
                    state.SkipWithError("entry not written");
                    return;
                }
            }
            w.SetIBTransaction(nullptr);
        }
        tr.commit();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        growthMiB = std::max(growthMiB, double(statusKiB("VmHWM:") - before) / 1024.0);
        db.disconnect();
        state.SetIterationTime(seconds);
        writerTotal += seconds;
        bareTotal += bareRun(count);
    }
    const double n = double(state.iterations()) * count;
    state.counters["writer_us"] = writerTotal / n * 1e6;
    state.counters["bare_us"] = bareTotal / n * 1e6;
    state.counters["ratio"] = bareTotal > 0 ? writerTotal / bareTotal : 0;
    state.counters["peak_growth_MiB"] = growthMiB;
}

} // namespace

BENCHMARK(BM_SiwakeWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
