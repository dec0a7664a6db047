// What the trial balance computed from the balance tables costs on generated
// data sets, against one GROUP BY over the live journal lines.
//
// The demo generator's journal (fiscal year 2024) is spread deterministically
// over 4 facilities with departments (an entry stays in one facility, by its
// entry number), 5 departments plus the common "00" (by line) and 50
// sub-accounts of receivables and payables (by line); the balance tables are
// then derived from those lines: KAMOKU_MS with all sixteen cells,
// KAMOKU_SZ with a ratio row (20 % each) per facility, department and
// account, and the prior year in KAKOZAN (the same movements). The demo and
// the link-export data sets stay as they are; this one is cached apart.
//
// One line per size reports:
//   whole_ms        current year then prior year, whole data set, account
//                   layout (GetSisanhyoByTable, GetZenkiByTable)
//   apportioned_ms  the same with the common department apportioned over the
//                   department group (one pass per facility and department)
//   apportioned_past_ms  the prior-year part of apportioned_ms
//   whole_current_ms  the current-year part of whole_ms (GetSisanhyoByTable)
//   groupby_ms      the same rows from the live journal: per account,
//                   sub-account and cell the debit and credit sums of net
//                   amount and tax over every facility and department,
//                   SELECT KCODE,HCODE,MNUM,SUM(IIF(TAISHAKU=1,NUK,0)),...
//                   FROM SIWAKE WHERE DELFLG=0 GROUP BY KCODE,HCODE,MNUM,
//                   every row fetched
//   current_ratio   whole_current_ms / groupby_ms (the like-for-like figure)
//   whole_ratio, apportioned_ratio   the times over groupby_ms (bound: 2;
//                   they also read the prior year, which the journal lacks)
//   rss_growth_MiB  peak resident size growth while the computations ran
#include "BenchData.h"
#include "TestDatabases.h"

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/DateTime.h"
#include "trialbalance/BalanceCommon.h"
#include "trialbalance/TableBalance.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>

#include <cstdio>

namespace {

constexpr int FiscalYear = 2024;
constexpr int Seed = 5;
constexpr int Rounds = 3;

double rssMiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void resetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void run(fb::Transaction &tr, const QString &sql)
{
    fb::Query q(tr);
    q.setSql(sql);
    q.execute();
}

QString cellColumns(const char *fmt)
{
    QStringList out;
    for (int n = 1; n <= 16; ++n)
        out << QString::asprintf(fmt, n, n);
    return out.join(u',');
}

// Spreads the journal and derives the balance tables from it.
void spreadAndDerive(const QString &path)
{
    fb::Database db;
    db.connect({path, QStringLiteral("SYSDBA"), QString()});
    fb::Transaction tr(db);
    tr.start();
    run(tr, QStringLiteral("DELETE FROM SISETUMST"));
    for (int f = 1; f <= 4; ++f)
        run(tr, QStringLiteral("INSERT INTO SISETUMST (SCODE,SNAME,BUMEX) VALUES ('F%1','F%1',1)").arg(f));
    run(tr, QStringLiteral("INSERT INTO BUMONMST (BCODE,BNAME) VALUES ('00','00')"));
    run(tr, QStringLiteral("INSERT INTO GROUPMST (GCODE,GNAME) VALUES ('BG','BG')"));
    for (int d = 1; d <= 5; ++d) {
        run(tr, QStringLiteral("INSERT INTO BUMONMST (BCODE,BNAME) VALUES ('D%1','D%1')").arg(d));
        run(tr, QStringLiteral("INSERT INTO GROUPLIST (GCODE,BCODE) VALUES ('BG','D%1')").arg(d));
    }
    for (const char *k : {"1210", "2110"})
        for (int h = 1; h <= 50; ++h)
            run(tr, QStringLiteral("INSERT INTO HOJOMST (KCODE,HCODE,HNAME) VALUES ('%1','H%2','H%2')")
                        .arg(QLatin1String(k))
                        .arg(h, 2, 10, QLatin1Char('0')));
    // The balance tables are derived below in one pass: the journal
    // triggers' work line by line is switched off for this transaction.
    run(tr, QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                           "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'TV_BALANCE_OFF', '1'); END"));
    run(tr, QStringLiteral(
                "UPDATE SIWAKE SET SCODE='F'||(MOD(SWKREC,4)+1),"
                "BCODE=IIF(MOD(REC,6)=0,'00','D'||MOD(REC,6)),"
                "HCODE=IIF(KCODE IN ('1210','2110'),'H'||LPAD(MOD(REC,50)+1,2,'0'),HCODE)"));
    run(tr, QStringLiteral("DELETE FROM KAMOKU_SZ"));
    run(tr, QStringLiteral("DELETE FROM KAMOKU_MS"));
    tr.commit();
    tr.start();
    run(tr, QStringLiteral("CREATE TABLE TVB_CELLS (N INTEGER)"));
    tr.commit();
    tr.start();
    for (int n = 1; n <= 16; ++n)
        run(tr, QStringLiteral("INSERT INTO TVB_CELLS VALUES (%1)").arg(n));
    run(tr, QStringLiteral(
                "INSERT INTO KAMOKU_MS (SCODE,KCODE,HCODE,BCODE,MNUM,KAR_NUK,KAR_TAX,KAS_NUK,KAS_TAX) "
                "SELECT SCODE,KCODE,HCODE,BCODE,MNUM,SUM(IIF(TAISHAKU=1,NUK,0)),SUM(IIF(TAISHAKU=1,ZEI,0)),"
                "SUM(IIF(TAISHAKU=2,NUK,0)),SUM(IIF(TAISHAKU=2,ZEI,0)) FROM SIWAKE WHERE DELFLG=0 "
                "GROUP BY SCODE,KCODE,HCODE,BCODE,MNUM"));
    run(tr, QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) "
                           "SELECT DISTINCT SCODE,KCODE,HCODE,BCODE FROM KAMOKU_MS"));
    // A ratio row per facility, department and account.
    run(tr, QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE,") + cellColumns("HAIBUN%02d")
                + QStringLiteral(") SELECT S.SCODE,K.KCODE,' ',B.BCODE,") + cellColumns("IIF(B.BCODE='00',0,20)")
                + QStringLiteral(" FROM SISETUMST S CROSS JOIN BUMONMST B CROSS JOIN KAMOKUMST K "
                                 "WHERE B.BCODE<>' ' AND NOT EXISTS (SELECT 1 FROM KAMOKU_SZ Z WHERE "
                                 "Z.SCODE=S.SCODE AND Z.KCODE=K.KCODE AND Z.HCODE=' ' AND Z.BCODE=B.BCODE)"));
    run(tr, QStringLiteral("UPDATE KAMOKU_SZ SET ") + cellColumns("HAIBUN%02d=IIF(BCODE='00',0,20)")
                + QStringLiteral(" WHERE HCODE=' '"));
    run(tr, QStringLiteral("INSERT INTO KAMOKU_MS (SCODE,KCODE,HCODE,BCODE,MNUM) "
                           "SELECT Z.SCODE,Z.KCODE,Z.HCODE,Z.BCODE,C.N FROM KAMOKU_SZ Z CROSS JOIN TVB_CELLS C "
                           "WHERE NOT EXISTS (SELECT 1 FROM KAMOKU_MS M WHERE M.SCODE=Z.SCODE AND "
                           "M.KCODE=Z.KCODE AND M.HCODE=Z.HCODE AND M.BCODE=Z.BCODE AND M.MNUM=C.N)"));
    // The prior year: the same movements on the account's side.
    const QString side = QStringLiteral(
        "SUM(IIF(M.MNUM=%1,IIF(K.DAC IN (1,4),M.KAR_NUK+M.KAR_TAX-M.KAS_NUK-M.KAS_TAX,"
        "M.KAS_NUK+M.KAS_TAX-M.KAR_NUK-M.KAR_TAX),0))");
    QStringList komi, cols;
    for (int n = 1; n <= 16; ++n) {
        komi << side.arg(n) << side.arg(n);
        cols << QStringLiteral("KOMIZAN_%1,NUKIZAN_%1").arg(n);
    }
    run(tr, QStringLiteral("INSERT INTO KAKOZAN (NENDO,SCODE,KCODE,HCODE,BCODE,KISHU,") + cols.join(u',')
                + QStringLiteral(") SELECT 1,M.SCODE,M.KCODE,M.HCODE,M.BCODE,0,") + komi.join(u',')
                + QStringLiteral(" FROM KAMOKU_MS M INNER JOIN KAMOKUMST K ON (M.KCODE=K.KCODE) "
                                 "GROUP BY M.SCODE,M.KCODE,M.HCODE,M.BCODE"));
    tr.commit();
    tr.start();
    run(tr, QStringLiteral("DROP TABLE TVB_CELLS"));
    tr.commit();
    db.disconnect();
}

QString dataSet(int lines)
{
    static QMap<int, QString> ready;
    if (ready.contains(lines))
        return ready.value(lines);
    const QString dir = QDir(QStringLiteral(TV_BENCH_CACHE_DIR)).filePath(QStringLiteral("tablebalance-%1").arg(lines));
    const QString marker = QDir(dir).filePath(QStringLiteral("made-%1-%2-%3").arg(lines).arg(FiscalYear).arg(Seed));
    const QString path = QDir(dir).filePath(QStringLiteral("tvacc2.fdb"));
    if (!tvtest::TestDatabases::madeAfterSchema(marker) || !QFile::exists(path)) {
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        std::fprintf(stderr, "generating %d journal lines into %s ...\n", lines, qPrintable(dir));
        tvtest::TestDatabases::createDemoDataSet(QDir(dir), lines, FiscalYear, Seed);
        spreadAndDerive(path);
        QFile m(marker);
        m.open(QIODevice::WriteOnly);
    }
    ready.insert(lines, path);
    return path;
}

TACCINF accInf()
{
    TACCINF a;
    a.DATATYPE = 1;
    a.CODETYPE = 1;
    a.KAISINO = 1;
    a.SIME = 99;
    a.BUMON_KANRI = 1;
    a.KARIUKEZ = QStringLiteral("2190");
    a.KARIHARAIZ = QStringLiteral("1390");
    a.KISHU_A = {TDateTime::encode(FiscalYear, 4, 1), TDateTime::encode(FiscalYear - 1, 4, 1),
                 TDateTime::encode(FiscalYear - 2, 4, 1)};
    a.KISHU = a.KISHU_A[0];
    return a;
}

double groupByMs(fb::Database &db)
{
    auto once = [&] {
        fb::Transaction tr(db);
        tr.start();
        fb::Query q(tr);
        // The whole trial balance's rows: facilities and departments summed,
        // debit and credit apart, as the balance tables keep them.
        q.setSql(QStringLiteral("SELECT KCODE,HCODE,MNUM,SUM(IIF(TAISHAKU=1,NUK,0)),SUM(IIF(TAISHAKU=1,ZEI,0)),"
                                "SUM(IIF(TAISHAKU=2,NUK,0)),SUM(IIF(TAISHAKU=2,ZEI,0)) FROM SIWAKE "
                                "WHERE DELFLG=0 GROUP BY KCODE,HCODE,MNUM"));
        qint64 n = 0;
        for (q.open(); !q.eof(); q.next()) {
            n += q.field(2).asInt();
            for (int c = 3; c <= 6; ++c)
                benchmark::DoNotOptimize(q.field(c).asCurrency());
        }
        q.close();
        tr.commit();
        return n;
    };
    benchmark::DoNotOptimize(once());
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < Rounds; ++i)
        benchmark::DoNotOptimize(once());
    return double(t.nsecsElapsed()) / 1e6 / Rounds;
}

void BM_TableBalance(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const QString path = dataSet(lines);
    fb::Database db;
    db.connect({path, QStringLiteral("SYSDBA"), QString()});
    fb::Transaction snapshot(db, fb::TransactionKind::Snapshot);
    const TACCINF acc = accInf();
    const TTableCalcContext ctx{snapshot, acc};

    TCalcSisanhyoSettingRec whole;
    whole.SGROUP = 1;
    whole.BGROUP = 1;
    TCalcSisanhyoSettingRec apportioned = whole;
    apportioned.BCODE = QStringLiteral("BG");
    apportioned.BGROUP = 0;
    apportioned.BumonHaifu = 1;
    apportioned.BalanceType = 6;

    double pastNs = 0;    // of the apportioned runs: the prior-year part
    double currentNs = 0; // of the whole runs: the current-year part
    auto compute = [&](const TCalcSisanhyoSettingRec &s) {
        TBalanceRecs lines(BalanceRecMaxStandard);
        TBalanceSortRecs sort(BalanceRecMaxStandard);
        ClearBalanceRecs(lines, sort);
        QElapsedTimer p;
        p.start();
        const int last = GetSisanhyoByTable(lines, sort, s, ctx);
        if (s.BumonHaifu != 1)
            currentNs += double(p.nsecsElapsed());
        p.start();
        GetZenkiByTable(lines, sort, s, ctx);
        if (s.BumonHaifu == 1)
            pastNs += double(p.nsecsElapsed());
        benchmark::DoNotOptimize(lines.at(last).TZANDAKA[16]);
    };
    compute(whole); // pages cached
    currentNs = 0;
    const double rssBefore = rssMiB("VmRSS:");
    resetPeakRss();
    double wholeNs = 0, apportionedNs = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        compute(whole);
        wholeNs += double(t.nsecsElapsed());
        t.start();
        compute(apportioned);
        apportionedNs += double(t.nsecsElapsed());
    }
    const double growth = rssMiB("VmHWM:") - rssBefore;
    const double n = double(state.iterations());
    const double groupBy = groupByMs(db);
    state.counters["lines"] = lines;
    state.counters["whole_ms"] = wholeNs / 1e6 / n;
    state.counters["apportioned_ms"] = apportionedNs / 1e6 / n;
    state.counters["groupby_ms"] = groupBy;
    state.counters["apportioned_past_ms"] = pastNs / 1e6 / n;
    state.counters["whole_current_ms"] = currentNs / 1e6 / n;
    state.counters["current_ratio"] = groupBy > 0 ? currentNs / 1e6 / n / groupBy : 0;
    state.counters["whole_ratio"] = groupBy > 0 ? wholeNs / 1e6 / n / groupBy : 0;
    state.counters["apportioned_ratio"] = groupBy > 0 ? apportionedNs / 1e6 / n / groupBy : 0;
    state.counters["rss_growth_MiB"] = growth;
}

BENCHMARK(BM_TableBalance)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(Rounds);

} // namespace

int main(int argc, char **argv)
{
    bench::useProgramEngine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
