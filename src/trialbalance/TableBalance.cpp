/*
 * Computes a trial balance straight from the balance tables: first the current year, then, in a
 * second computation, past years, budgets and results, all into the same work array. The first run
 * over the asked scope makes the account lines; later steps find those lines and add to them, so
 * the current year must be computed before the past years. When amounts of department "00" are
 * shared out over a department group, the figures of the first run are cleared and rebuilt by one
 * run for each facility and department, because each has its own ratios per period cell.
 */
#include "trialbalance/TableBalance.h"

#include "database/DataModule.h"
#include "foundation/AccountingPeriod.h"
#include "foundation/GlobalRecords.h"
#include "foundation/Rounding.h"
#include "foundation/TextUtils.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"
#include "trialbalance/BalanceIndex.h"
#include "trialbalance/KGroupCodeTable.h"
#include "trialbalance/TableScope.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

using TCells = TRangeArray<Currency, 1, 16>;
using TRatios = TRangeArray<Currency, 1, 16>; // percent, exact

// The department whose amounts are shared out over the others by ratio.
const QString CommonDept = QStringLiteral("00");
// The code of an account's row that stands for no particular sub-account; the ratios are read from
// that row.
const QString BlankHcode = QStringLiteral(" ");

// Turns an index outside the list into an exception that names the index and the valid range,
// where plain access would be undefined. For an empty list the range reads 0..-1.
template <typename T>
T &at(QList<T> &list, int index)
{
    if (index < 0 || index >= list.size())
        throw std::out_of_range("work array index " + std::to_string(index) + " outside 0.."
                                + std::to_string(list.size() - 1));
    return list[index];
}

// Statement kinds of one computation: each text is prepared once on first
// use and then only rebound.
class TStatements {
public:
    explicit TStatements(fb::Transaction &tr) : m_tr(tr) {}

    // Returns the same query object each time the same text is asked for, closing it first if it
    // is still open. A caller must therefore have finished its rows before the text is requested
    // again, or its reading ends. The queries are held by pointer in a map, so references to other
    // statements stay valid when one is added.
    fb::Query &get(const QString &sql)
    {
        auto it = m_queries.find(sql);
        if (it == m_queries.end()) {
            auto q = std::make_unique<fb::Query>(m_tr);
            q->setSql(sql);
            q->prepare();
            it = m_queries.emplace(sql, std::move(q)).first;
        }
        fb::Query &q = *it->second;
        if (q.isOpen())
            q.close();
        return q;
    }

private:
    fb::Transaction &m_tr;
    std::map<QString, std::unique_ptr<fb::Query>> m_queries;
};

int lineCountOf(const TACCINF &acc)
{
    return acc.DATATYPE == 3 ? KGroupLineCount_Medical : KGroupLineCount;
}

// An empty condition yields an empty string, so a statement can append each limit without testing
// it first. Otherwise the condition gets a line of its own behind the lead, which is WHERE for the
// first limit of a statement and AND for a further one.
QString andIf(const QString &cond, const QString &lead = QStringLiteral(" AND "))
{
    return cond.isEmpty() ? QString() : QStringLiteral("\n") + lead + cond;
}

QString twoDigits(int n)
{
    return QString::asprintf("%2.2d", n);
}

const QString MonthSumColumns = QStringLiteral(
    "SELECT MNUM,SUM(KAR_NUK) AS SUM_KARI_NUKI,SUM(KAR_TAX) AS SUM_KARI_TAX,SUM(KAS_NUK) AS "
    "SUM_KASI_NUKI,SUM(KAS_TAX) AS SUM_KASI_TAX,\n"
    "SUM(KAR_IKKATSU) AS SUM_KARI_IKKATSU,SUM(KAS_IKKATSU) AS SUM_KASI_IKKATSU\n"
    "FROM KAMOKU_MS\n");

const QString OpeningColumns = QStringLiteral(
    "SELECT SUM(KISHU_KOMI) AS SUM_KOMI,SUM(KISHU_NUKI) AS SUM_NUKI\nFROM KAMOKU_SZ\n");

// The period balances of cells 0..16 from the sums, by the line's side.
template <typename L>
void recomputeBalances(L &l, int dac)
{
    // Derived anew from the opening and the sums each time, so several accounts or passes can add
    // to one line and the balances still fit the totals. A cell without postings has a movement of
    // 0 and repeats the balance before it.
    l.EZANDAKA[0] = l.KAISIZAN;
    l.TZANDAKA[0] = l.KAISIZAN;
    for (int m = 1; m <= 16; ++m) {
        l.EZANDAKA[m] = debitSide(dac) ? l.KARSUM[m] - l.KASSUM[m] : l.KASSUM[m] - l.KARSUM[m];
        l.TZANDAKA[m] = l.TZANDAKA[m - 1] + l.EZANDAKA[m];
    }
}

// ------------------------------------------------------------------ current year

// Sums of one group of monthly rows.
struct TMonthSums {
    Currency karNuk, karTax, kasNuk, kasTax, karIkk, kasIkk;

    // The three parts of each side are kept apart, because the tax treatment is applied only when
    // an amount is taken out.
    void add(const TMonthSums &o)
    {
        karNuk += o.karNuk;
        karTax += o.karTax;
        kasNuk += o.kasNuk;
        kasTax += o.kasTax;
        karIkk += o.karIkk;
        kasIkk += o.kasIkk;
    }
};

// Codes compare as the database compares them: without trailing blanks.
QString rtrimmed(const QString &code)
{
    QString k = code;
    while (k.endsWith(u' '))
        k.chop(1);
    return k;
}

QString passKey(const QString &facility, const QString &department, const QString &account)
{
    // The zero character between the parts keeps facility "1" with department "23" apart from "12"
    // with "3". load() also relies on it to cut the account back out of the key.
    return rtrimmed(facility) + QChar(0) + rtrimmed(department) + QChar(0) + rtrimmed(account);
}

// The balance-table figures of every facility, department, account and
// sub-account, read once for an apportioned computation (the first pass over
// the asked scope and one pass per facility and department). The tables are
// indexed by account only, so per-account statements in every pass would
// read each account's rows of all facilities and departments again.
struct TPassFigures {
    struct TSub {
        QString hcode; // as the database returns it
        int rows = 0;
        Currency komi, nuki;
    };
    struct TSubMonth {
        QString hcode, hname;
        int mnum = 0;
        TMonthSums sums;
    };
    struct TAccount {
        QString facility, department; // without trailing blanks
        int ratioSeq = -1;            // of the ratio row in the table's natural order
        bool hasRatio = false;
        TRatios ratio;                                 // the first blank sub-account row
        QList<TSub> subs;                              // KAMOKU_SZ by sub-account
        std::map<int, TMonthSums> months;              // KAMOKU_MS by cell
        QList<TSubMonth> subMonths;                    // KAMOKU_MS by sub-account and cell
        QList<TSubMonth> namedSubMonths;               // joined with HOJOMST, by sub-account and cell
    };
    QHash<QString, TAccount> accounts;             // passKey
    // The pointers lead into accounts, so accounts must not change once load() has filled this: an
    // insertion could move the values.
    QHash<QString, QList<const TAccount *>> byCode; // account -> its facilities and departments

    // Null means that the account has no row for that facility and department; the callers treat
    // it as zero amounts.
    const TAccount *find(const QString &facility, const QString &department, const QString &account) const
    {
        const auto it = accounts.constFind(passKey(facility, department, account));
        return it == accounts.constEnd() ? nullptr : &*it;
    }

    // Plain reads grouped here: the tables' keys make every row its own
    // group, and sorting them in the engine costs more than the passes.
    void load(fb::Transaction &tr)
    {
        // Finds or creates the entry for the row's first three columns, which is why both table
        // statements begin with SCODE, BCODE and KCODE. A row of either table creates an entry, so
        // an account with monthly rows alone is present too, with an empty subs list.
        auto account = [&](fb::Query &q) -> TAccount & {
            TAccount &a = accounts[passKey(q.field(0).asString(), q.field(1).asString(), q.field(2).asString())];
            if (a.facility.isNull()) {
                a.facility = rtrimmed(q.field(0).asString());
                a.department = rtrimmed(q.field(1).asString());
            }
            return a;
        };
        int seq = 0;
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT SCODE,BCODE,KCODE,HCODE,KISHU_KOMI,KISHU_NUKI,HAIBUN01,HAIBUN02,HAIBUN03,"
                                "HAIBUN04,HAIBUN05,HAIBUN06,HAIBUN07,HAIBUN08,\n       HAIBUN09,HAIBUN10,HAIBUN11,"
                                "HAIBUN12,HAIBUN13,HAIBUN14,HAIBUN15,HAIBUN16\nFROM KAMOKU_SZ"));
        for (q.open(); !q.eof(); q.next()) {
            TAccount &a = account(q);
            const QString hcode = q.field(3).asString();
            a.subs.append({hcode, 1, q.field(4).asCurrency(), q.field(5).asCurrency()});
            // Numbers the rows in the order they are read, so that merged() can later tell which
            // of several ratio rows came first.
            ++seq;
            // The ratios come from the first row with a blank sub-account; later blank rows of the
            // same entry are passed over. Six columns stand before the ratios, so ratio 1 is field
            // 6 and ratio 16 is field 21.
            if (rtrimmed(hcode).isEmpty() && !a.hasRatio) {
                a.hasRatio = true;
                a.ratioSeq = seq;
                for (int n = 1; n <= 16; ++n)
                    a.ratio[n] = q.field(n + 5).asCurrency();
            }
        }
        q.close();
        // The names are fetched before the monthly rows because the join is made by hand below. A
        // monthly row whose sub-account has no name entry stays out of namedSubMonths, as an inner
        // join would drop it, but still counts in months and subMonths.
        QHash<QString, QString> names; // account and sub-account -> name
        q.setSql(QStringLiteral("SELECT KCODE,HCODE,HNAME FROM HOJOMST"));
        for (q.open(); !q.eof(); q.next())
            names.insert(rtrimmed(q.field(0).asString()) + QChar(0) + rtrimmed(q.field(1).asString()),
                         q.field(2).asString());
        q.close();
        q.setSql(QStringLiteral("SELECT SCODE,BCODE,KCODE,HCODE,MNUM,KAR_NUK,KAR_TAX,KAS_NUK,KAS_TAX,"
                                "KAR_IKKATSU,KAS_IKKATSU\nFROM KAMOKU_MS"));
        for (q.open(); !q.eof(); q.next()) {
            TAccount &a = account(q);
            TMonthSums s;
            s.karNuk = q.field(5).asCurrency();
            s.karTax = q.field(6).asCurrency();
            s.kasNuk = q.field(7).asCurrency();
            s.kasTax = q.field(8).asCurrency();
            s.karIkk = q.field(9).asCurrency();
            s.kasIkk = q.field(10).asCurrency();
            const QString hcode = q.field(3).asString();
            const int m = q.field(4).asInt();
            a.months[m].add(s);
            a.subMonths.append({hcode, QString(), m, s});
            const auto name = names.constFind(rtrimmed(q.field(2).asString()) + QChar(0) + rtrimmed(hcode));
            if (name != names.constEnd())
                a.namedSubMonths.append({hcode, *name, m, s});
        }
        q.close();
        // Each sub-account's rows together, as the per-account statement orders them.
        for (auto it = accounts.begin(); it != accounts.end(); ++it) {
            TAccount &a = it.value();
            byCode[it.key().section(QChar(0), 2)].append(&a);
            // Without this order breakdown() would see the code change in the middle of a
            // sub-account and complete the same one twice.
            std::sort(a.namedSubMonths.begin(), a.namedSubMonths.end(),
                      [](const TSubMonth &x, const TSubMonth &y) {
                          const QString kx = rtrimmed(x.hcode), ky = rtrimmed(y.hcode);
                          return kx != ky ? kx < ky : x.mnum < y.mnum;
                      });
        }
    }

    // The figures of an account over every facility and department the
    // limits admit, summed as one statement over the limits sums them.
    TAccount merged(const QString &account, const TScopeCondition &facility,
                    const TScopeCondition &department) const
    {
        auto admits = [](const TScopeCondition &c, const QString &code) {
            if (c.isEmpty())
                return true;
            for (const QString &member : c.codes())
                if (rtrimmed(member) == code)
                    return true;
            return false;
        };
        TAccount out;
        std::map<std::pair<QString, int>, TSubMonth> named;
        for (const TAccount *a : byCode.value(rtrimmed(account))) {
            if (!admits(facility, a->facility) || !admits(department, a->department))
                continue;
            // Ratios are percentages and are not summed over departments: the set whose row load()
            // met first stands for the whole scope.
            if (a->hasRatio && (!out.hasRatio || a->ratioSeq < out.ratioSeq)) {
                out.hasRatio = true;
                out.ratioSeq = a->ratioSeq;
                out.ratio = a->ratio;
            }
            out.subs += a->subs;
            out.subMonths += a->subMonths;
            for (const auto &[m, sums] : a->months)
                out.months[m].add(sums);
            for (const TSubMonth &r : a->namedSubMonths) {
                // Rows of the same sub-account and cell from different facilities or departments
                // become one. The map keeps them in order of code and cell, which is the order
                // breakdown() needs, and the name is that of the first row met.
                auto [it, inserted] = named.try_emplace({rtrimmed(r.hcode), r.mnum}, r);
                if (!inserted)
                    it->second.sums.add(r.sums);
            }
        }
        for (const auto &[key, r] : named)
            out.namedSubMonths.append(r);
        return out;
    }
};


class TSisanhyoByTable {
public:
    // Keeps references to the arrays, the setting and the account settings, so they must outlive
    // the object. A true first makes the lines, false only adds to lines made earlier. With pass
    // set, the settlement and monthly figures come from memory; the main rows and the tax table
    // are still read by statement.
    TSisanhyoByTable(TBalanceRecs &balance, TBalanceSortRecs &sort,
                     const TCalcSisanhyoSettingRec &setting, bool first,
                     const TTableCalcContext &ctx, const TPassFigures *pass = nullptr)
        : B(balance), S(sort), St(setting), First(first), Acc(ctx.accInf), Tr(ctx.transaction), Pass(pass)
    {
    }

    int run()
    {
        // Declared before the statements, so these are destroyed first when an exception leaves
        // the function.
        fb::OwnTransaction own(Tr);
        TStatements stmts(Tr);
        // Q points at a local object and is valid only while run() is active; the methods that use
        // it are reached from here.
        Q = &stmts;
        fb::Query lookup(Tr);
        LineCount = lineCountOf(Acc);
        // One below the first account line, so a first run without rows returns that value. In a
        // later run findLine moves Cur, and its final value is just the line touched last.
        Cur = LineCount - 1;
        Scope.facility = MakeScopeCondition(QStringLiteral("SCODE"), St, Acc, lookup);
        Scope.department = MakeScopeCondition(QStringLiteral("BCODE"), St, Acc, lookup);

        fb::Query &main = stmts.get(mainSql());
        Scope.bind(main);
        for (main.open(); !main.eof(); main.next())
            processRow(main);
        main.close();
        own.commit();
        return Cur;
    }

    void AddKamokuTaxSum(int kind, const QString &deptCode, bool applyRatios);
    void AddHojoUtiwake(int index);

private:
    struct TRow {
        QString KCODE, USERCODE, KNAME, BPFLG, GROUPM1, GROUPM2, GROUPR1, GROUPR2, KGROUP, KNAME1;
        int DAC = 0, BLDAC = 0, REC = 0, SUBREC = 0;
    };

    bool accountLayout() const { return St.LayoutKbn == 0; }
    bool ksLayout() const { return St.LayoutKbn == 3 || St.LayoutKbn == 4; }

    QString mainSql() const;
    void processRow(fb::Query &main);
    bool makeLine(const TRow &row);
    bool findLine(const TRow &row);
    void readFigures(const TRow &row);
    void sortEntry();
    void breakdown(const TRow &row);
    void completeSubAccount();
    void readMonths(fb::Query &q, bool addShares);
    Currency opening(fb::Query &q) const;
    // The opening is shared with the ratio of the cell in which the data set's own books begin,
    // which need not be cell 1.
    Currency openingRatio() const { return Ratio[MonthIdxToKikanNo(Acc.KAISINO - 1)]; }
    Currency amountKar(fb::Query &q) const;
    Currency amountKas(fb::Query &q) const;
    Currency amountKar(const TMonthSums &s) const;
    Currency amountKas(const TMonthSums &s) const;
    // One side's amount by the tax treatment: tax-included, tax-excluded, none.
    Currency sideAmount(Currency nuk, Currency tax, Currency ikk) const;
    Currency openingOf(Currency komi, Currency nuki) const;
    // The kept figures of the account in this pass's facility and department
    // (or department "00"); null when none are kept or the account has no rows.
    const TPassFigures::TAccount *passFigures(bool common)
    {
        const TScopeCondition department =
            common ? TScopeCondition::one(QStringLiteral("BCODE"), CommonDept) : Scope.department;
        // With one facility and one department the entry is looked up directly. A wider scope is
        // merged once per account and kept, because several steps ask for the same figures. The
        // pointer returned from the map stays valid, since map entries do not move when others are
        // added.
        if (Scope.facility.kind() == TScopeCondition::Kind::One && department.kind() == TScopeCondition::Kind::One)
            return Pass->find(Scope.facility.codes().value(0), department.codes().value(0), Account);
        const auto key = std::make_pair(Account, common);
        auto it = Merged.find(key);
        if (it == Merged.end())
            it = Merged.emplace(key, Pass->merged(Account, Scope.facility, department)).first;
        return &it->second;
    }
    std::map<std::pair<QString, bool>, TPassFigures::TAccount> Merged;
    void readMonths(const TPassFigures::TAccount *f, bool addShares);
    void clearSums()
    {
        Debit.clear();
        Credit.clear();
    }

    TBalanceRecs &B;
    TBalanceSortRecs &S;
    const TCalcSisanhyoSettingRec &St;
    const bool First;
    const TACCINF &Acc;
    fb::Transaction &Tr;
    const TPassFigures *Pass; // read instead of the per-account statements when set
    TStatements *Q = nullptr;
    TTableScope Scope;

    int LineCount = 0;
    int Cur = 0;
    QString Account;
    // Amounts of the account being handled, or of the sub-account being collected in breakdown();
    // they are added to the work array only when complete.
    TCells Debit, Credit;
    TRatios Ratio;
    Currency Opening;
    // Is -1 when an account's opening has to be turned before it joins a line of the opposite
    // side, otherwise 1.
    int Sign = 1;
    // How many accounts the current layout line has taken so far; from the second on its codes
    // become "-".
    int AccountsInLine = 0;
    int HojoCount = 0;
    int ElementIndex = 0;
    QString Hcode, Hname;

    // Per-sub-account figures of the current account, read with one grouped
    // statement each instead of three statements per sub-account.
    struct TSubFigures {
        Currency ownOpening;
        Currency commonOpening;
        TCells commonKar, commonKas;
    };
    QHash<QString, TSubFigures> Subs;
    void readSubFigures();
    Currency openingOf(fb::Query &q) const;
};

// Sub-account codes compare as the database compares them: without trailing
// blanks, the empty code being the blank sub-account " ".
QString subKey(const QString &code)
{
    QString k = code;
    while (k.endsWith(u' '))
        k.chop(1);
    return k.isEmpty() ? BlankHcode : k;
}

QString TSisanhyoByTable::mainSql() const
{
    const bool medical = Acc.DATATYPE == 3;
    if (accountLayout()) {
        // The settlement table has rows per facility, department and sub-account, and DISTINCT
        // reduces them to one per account. The inner joins also leave out rows whose facility,
        // department or sub-account is not in its master table.
        QString sql = QStringLiteral("SELECT DISTINCT KM.GROUPM1,KM.GROUPM2\n");
        sql += medical ? QStringLiteral(",KM.GROUPR1,KM.GROUPR2,KM.GROUPM3\n")
                       : QStringLiteral(",GROUPM1 AS GROUPR1,GROUPM2 AS GROUPR2,GROUPM1 AS GROUPM3\n");
        sql += QStringLiteral(",KM.KCODE,KM.USERCODE,KM.KNAME,KM.BPFLG,KM.DAC,KM.BLDAC\n"
                              "FROM  KAMOKU_SZ MAIN\n"
                              "INNER JOIN SISETUMST SM ON(MAIN.SCODE=SM.SCODE)\n"
                              "INNER JOIN BUMONMST  BM ON(MAIN.BCODE=BM.BCODE)\n"
                              "INNER JOIN KAMOKUMST KM ON(MAIN.KCODE=KM.KCODE)\n"
                              "INNER JOIN HOJOMST   HM ON(MAIN.KCODE=HM.KCODE AND MAIN.HCODE=HM.HCODE)");
        // The department limit does not narrow the account list.
        sql += andIf(Scope.facility.sql(QStringLiteral("MAIN.")), QStringLiteral("WHERE "));
        sql += QStringLiteral("\nORDER BY KM.GROUPM1,KM.USERCODE");
        return sql;
    }
    QString a, table, ext;
    switch (St.LayoutKbn) {
    case 1: a = QStringLiteral("A4"); table = QStringLiteral("EXTERA4"); ext = QStringLiteral("EXT1_A4"); break;
    case 2: a = QStringLiteral("A3"); table = QStringLiteral("EXTERA3"); ext = QStringLiteral("EXT1_A3"); break;
    case 3:
    case 4: a = QStringLiteral("KS"); table = QStringLiteral("EXTERKS"); ext = QStringLiteral("EXT1_KS"); break;
    default:
        return QString(); // fails when it is run, as an unknown layout must
    }
    QString sql = QStringLiteral("SELECT %1.REC,%1.KGROUP,%1.SUBREC,%1.KNAME1,KM.GROUPM1,KM.GROUPM2\n").arg(a);
    sql += medical ? QStringLiteral(",KM.GROUPR1,KM.GROUPR2,KM.GROUPM3\n")
                   : QStringLiteral(",KM.GROUPM1 AS GROUPR1,KM.GROUPM2 AS GROUPR2,KM.GROUPM1 AS GROUPM3\n");
    sql += QStringLiteral(",KM.KCODE,KM.USERCODE,KM.KNAME,KM.BPFLG,KM.DAC,KM.BLDAC\n");
    sql += QStringLiteral("FROM %1 %2\nINNER JOIN KAMOKUMST KM ON (%2.REC=KM.%3)\n").arg(table, a, ext);
    if (ksLayout())
        sql += QStringLiteral("WHERE (KM.USE>0)\n");
    // Accounts of one layout line have to come one after another, because makeLine counts them in
    // AccountsInLine, which starts again at 1 with a new line.
    sql += QStringLiteral("ORDER BY %1.KGROUP,%1.SUBREC,KM.USERCODE").arg(a);
    return sql;
}

void TSisanhyoByTable::processRow(fb::Query &main)
{
    TRow row;
    row.KCODE = main.fieldByName(QStringLiteral("KCODE")).asString();
    row.USERCODE = main.fieldByName(QStringLiteral("USERCODE")).asString();
    row.KNAME = main.fieldByName(QStringLiteral("KNAME")).asString();
    row.BPFLG = main.fieldByName(QStringLiteral("BPFLG")).asString();
    row.GROUPM1 = main.fieldByName(QStringLiteral("GROUPM1")).asString();
    row.GROUPM2 = main.fieldByName(QStringLiteral("GROUPM2")).asString();
    row.GROUPR1 = main.fieldByName(QStringLiteral("GROUPR1")).asString();
    row.GROUPR2 = main.fieldByName(QStringLiteral("GROUPR2")).asString();
    row.DAC = main.fieldByName(QStringLiteral("DAC")).asInt();
    row.BLDAC = main.fieldByName(QStringLiteral("BLDAC")).asInt();
    if (!accountLayout()) {
        row.REC = main.fieldByName(QStringLiteral("REC")).asInt();
        row.KGROUP = main.fieldByName(QStringLiteral("KGROUP")).asString();
        row.SUBREC = main.fieldByName(QStringLiteral("SUBREC")).asInt();
        row.KNAME1 = main.fieldByName(QStringLiteral("KNAME1")).asString();
    }

    Account = row.KCODE;
    if (row.GROUPM1 == QLatin1String("9900"))
        return;
    // A layout lists the accounts assigned to it whether they are used or not, so those without
    // settlement rows in the scope are dropped here. Otherwise an unused account would still turn
    // the codes of a shared line into "-". The account layout needs no such test, because its main
    // statement starts from the settlement table.
    if (!accountLayout() && Pass) {
        int count = 0;
        if (const TPassFigures::TAccount *f = passFigures(false))
            for (const TPassFigures::TSub &sub : f->subs)
                count += sub.rows;
        if (count == 0)
            return;
    } else if (!accountLayout()) {
        fb::Query &q = Q->get(QStringLiteral("SELECT COUNT(*) AS RECCNT FROM KAMOKU_SZ\nWHERE (KCODE=:KCODE)")
                              + andIf(Scope.sql(), QStringLiteral("AND ")));
        q.paramByName(QStringLiteral("KCODE")).setString(Account);
        Scope.bind(q);
        q.open();
        const int count = q.eof() ? 0 : q.fieldByName(QStringLiteral("RECCNT")).asInt();
        q.close();
        if (count == 0)
            return;
    }
    // Lines are made in the first run only. In a later run an account whose line is missing is
    // passed over, so line numbers and the returned last line stay as the first run left them.
    if (First ? !makeLine(row) : !findLine(row))
        return;
    readFigures(row);
    sortEntry();
    if (accountLayout())
        breakdown(row);
}

bool TSisanhyoByTable::makeLine(const TRow &row)
{
    if (accountLayout()) {
        ++Cur;
        TKMKREC &k = at(B, Cur).KAMOKU;
        if (Acc.DATATYPE == 3 && (St.JigyoKbn == 2 || St.JigyoKbn == 4)) {
            k.GROUPM1 = row.GROUPR1;
            k.GROUPM2 = row.GROUPR2;
        } else {
            k.GROUPM1 = row.GROUPM1;
            k.GROUPM2 = row.GROUPM2;
        }
        k.GROUPR1 = Acc.DATATYPE == 3 && (St.JigyoKbn == 2 || St.JigyoKbn == 4) ? row.GROUPR1 : row.GROUPM1;
        k.GROUPR2 = Acc.DATATYPE == 3 && (St.JigyoKbn == 2 || St.JigyoKbn == 4) ? row.GROUPR2 : row.GROUPM2;
        k.USERCODE = row.USERCODE;
        k.KCODE = row.KCODE;
        k.KNAME = row.KNAME;
        k.BPFLG = row.BPFLG;
        k.DAC = row.DAC;
        return true;
    }
    // Only the lines this call made can hold the layout line already.
    int found = -1;
    for (int i = LineCount; i <= Cur; ++i) {
        const TBALANCE &l = at(B, i);
        // GROUPM2 is compared, not GROUPM1, because sortEntry may have moved GROUPM1 to another
        // group since the line was made.
        if (l.KAMOKU.GROUPM2 == row.KGROUP && l.WSUBREC == row.SUBREC) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        Cur = found;
        ++AccountsInLine;
    } else {
        ++Cur;
        AccountsInLine = 1;
    }
    TBALANCE &l = at(B, Cur);
    l.WMSTREC = row.REC;
    l.WSUBREC = row.SUBREC;
    l.KAMOKU.GROUPM1 = row.KGROUP;
    l.KAMOKU.GROUPM2 = row.KGROUP;
    // The first account gives the line its codes, and also its name unless the layout has one. A
    // further account finds KCODE filled and leaves them as they are.
    if (l.KAMOKU.KCODE.isEmpty()) {
        l.KAMOKU.USERCODE = row.USERCODE;
        l.KAMOKU.KCODE = row.KCODE;
        l.KAMOKU.KNAME = TrimZenHan(row.KNAME1).isEmpty() ? row.KNAME : row.KNAME1;
    }
    // A line that bears a layout name of its own or holds several accounts is no single account,
    // so its codes become "-". KCODE is then still not empty, which keeps the next account from
    // replacing the name.
    if ((!row.KNAME1.isEmpty() && row.KNAME1 != row.KNAME) || AccountsInLine > 1) {
        l.KAMOKU.USERCODE = QStringLiteral("-");
        l.KAMOKU.KCODE = QStringLiteral("-");
    }
    l.KAMOKU.BPFLG = row.BPFLG;
    l.KAMOKU.DAC = row.DAC;
    return true;
}

bool TSisanhyoByTable::findLine(const TRow &row)
{
    // Searches to the end of the array, unlike makeLine, because the lines come from an earlier
    // run and Cur says nothing here about how many there are.
    for (int i = LineCount; i < B.size(); ++i) {
        const TBALANCE &l = at(B, i);
        const bool match = accountLayout()
                               ? l.KAMOKU.KCODE == Account
                               : (l.KAMOKU.GROUPM2 == row.KGROUP && l.WSUBREC == row.SUBREC);
        if (match) {
            Cur = i;
            return true;
        }
    }
    return false;
}

Currency TSisanhyoByTable::amountKar(fb::Query &q) const
{
    return sideAmount(q.fieldByName(QStringLiteral("SUM_KARI_NUKI")).asCurrency(),
                      q.fieldByName(QStringLiteral("SUM_KARI_TAX")).asCurrency(),
                      q.fieldByName(QStringLiteral("SUM_KARI_IKKATSU")).asCurrency());
}

Currency TSisanhyoByTable::amountKas(fb::Query &q) const
{
    return sideAmount(q.fieldByName(QStringLiteral("SUM_KASI_NUKI")).asCurrency(),
                      q.fieldByName(QStringLiteral("SUM_KASI_TAX")).asCurrency(),
                      q.fieldByName(QStringLiteral("SUM_KASI_IKKATSU")).asCurrency());
}

Currency TSisanhyoByTable::openingOf(fb::Query &q) const
{
    if (St.ZeiKbn == 0)
        return q.fieldByName(QStringLiteral("SUM_KOMI")).asCurrency();
    if (St.ZeiKbn == 1)
        return q.fieldByName(QStringLiteral("SUM_NUKI")).asCurrency();
    return Currency();
}

// With nuk 1000, tax 100 and ikk 40, ZeiKbn 0 gives 1100 and ZeiKbn 1 gives 960; for a different
// ZeiKbn the amount is 0.
Currency TSisanhyoByTable::sideAmount(Currency nuk, Currency tax, Currency ikk) const
{
    if (St.ZeiKbn == 0)
        return nuk + tax;
    if (St.ZeiKbn == 1)
        return nuk - ikk;
    return Currency();
}

Currency TSisanhyoByTable::amountKar(const TMonthSums &s) const
{
    return sideAmount(s.karNuk, s.karTax, s.karIkk);
}

Currency TSisanhyoByTable::amountKas(const TMonthSums &s) const
{
    return sideAmount(s.kasNuk, s.kasTax, s.kasIkk);
}

Currency TSisanhyoByTable::openingOf(Currency komi, Currency nuki) const
{
    if (St.ZeiKbn == 0)
        return komi;
    if (St.ZeiKbn == 1)
        return nuki;
    return Currency();
}

// Gathers the current account's figures by sub-account: the opening in the scope and, when amounts
// are shared out, the opening and monthly sums of department "00". completeSubAccount looks them
// up by subKey, so rows whose codes differ only in trailing blanks are added together here.
void TSisanhyoByTable::readSubFigures()
{
    Subs.clear();
    if (Pass) {
        if (const TPassFigures::TAccount *f = passFigures(false))
            for (const TPassFigures::TSub &sub : f->subs)
                Subs[subKey(sub.hcode)].ownOpening += openingOf(sub.komi, sub.nuki);
        // Department "00" gets no further share: its own figures are the ones to be shared out,
        // and completeSubAccount applies the ratios to them.
        if (St.BumonHaifu != 1 || St.BCODE == CommonDept)
            return;
        if (const TPassFigures::TAccount *f = passFigures(true)) {
            for (const TPassFigures::TSub &sub : f->subs)
                Subs[subKey(sub.hcode)].commonOpening += openingOf(sub.komi, sub.nuki);
            for (const TPassFigures::TSubMonth &r : f->subMonths) {
                TSubFigures &sf = Subs[subKey(r.hcode)];
                sf.commonKar[r.mnum] += amountKar(r.sums);
                sf.commonKas[r.mnum] += amountKas(r.sums);
            }
        }
        return;
    }
    {
        fb::Query &q = Q->get(QStringLiteral("SELECT HCODE,SUM(KISHU_KOMI) AS SUM_KOMI,SUM(KISHU_NUKI) AS SUM_NUKI\n"
                                             "FROM KAMOKU_SZ\nWHERE (KCODE=:KCODE)")
                              + andIf(Scope.sql()) + QStringLiteral("\nGROUP BY HCODE"));
        q.paramByName(QStringLiteral("KCODE")).setString(Account);
        Scope.bind(q);
        for (q.open(); !q.eof(); q.next())
            Subs[subKey(q.fieldByName(QStringLiteral("HCODE")).asString())].ownOpening += openingOf(q);
        q.close();
    }
    if (St.BumonHaifu != 1 || St.BCODE == CommonDept)
        return;
    // The department limit gives way to "00" while the facility limit stays, so only common
    // amounts of the asked facilities are shared out.
    const QString facility = andIf(Scope.facility.sql(), QStringLiteral("AND "));
    {
        fb::Query &q = Q->get(QStringLiteral("SELECT HCODE,SUM(KISHU_KOMI) AS SUM_KOMI,SUM(KISHU_NUKI) AS SUM_NUKI\n"
                                             "FROM KAMOKU_SZ\nWHERE (BCODE=:BCODE) AND (KCODE=:KCODE)")
                              + facility + QStringLiteral("\nGROUP BY HCODE"));
        q.paramByName(QStringLiteral("BCODE")).setString(CommonDept);
        q.paramByName(QStringLiteral("KCODE")).setString(Account);
        Scope.facility.bind(q);
        for (q.open(); !q.eof(); q.next())
            Subs[subKey(q.fieldByName(QStringLiteral("HCODE")).asString())].commonOpening += openingOf(q);
        q.close();
    }
    fb::Query &q = Q->get(QStringLiteral(
                              "SELECT HCODE,MNUM,SUM(KAR_NUK) AS SUM_KARI_NUKI,SUM(KAR_TAX) AS SUM_KARI_TAX,"
                              "SUM(KAS_NUK) AS SUM_KASI_NUKI,SUM(KAS_TAX) AS SUM_KASI_TAX,\n"
                              "SUM(KAR_IKKATSU) AS SUM_KARI_IKKATSU,SUM(KAS_IKKATSU) AS SUM_KASI_IKKATSU\n"
                              "FROM KAMOKU_MS\nWHERE (BCODE=:BCODE) AND (KCODE=:KCODE)")
                          + facility + QStringLiteral("\nGROUP BY HCODE,MNUM"));
    q.paramByName(QStringLiteral("BCODE")).setString(CommonDept);
    q.paramByName(QStringLiteral("KCODE")).setString(Account);
    Scope.facility.bind(q);
    for (q.open(); !q.eof(); q.next()) {
        TSubFigures &f = Subs[subKey(q.fieldByName(QStringLiteral("HCODE")).asString())];
        const int m = q.fieldByName(QStringLiteral("MNUM")).asInt();
        f.commonKar[m] += amountKar(q);
        f.commonKas[m] += amountKas(q);
    }
    q.close();
}

Currency TSisanhyoByTable::opening(fb::Query &q) const
{
    q.open();
    Currency v;
    if (!q.eof()) {
        if (St.ZeiKbn == 0)
            v = q.fieldByName(QStringLiteral("SUM_KOMI")).asCurrency();
        else if (St.ZeiKbn == 1)
            v = q.fieldByName(QStringLiteral("SUM_NUKI")).asCurrency();
    }
    q.close();
    return v;
}

// Rows of a monthly-sum statement: assigned, or their shares added.
void TSisanhyoByTable::readMonths(fb::Query &q, bool addShares)
{
    // Assigning suits the account's own amounts, since the statement gives one row per cell and
    // the sums were cleared before. Shares come on top: 1000 in a cell with ratio 30 adds 300. Own
    // amounts must therefore be read first, or they would overwrite the shares.
    for (q.open(); !q.eof(); q.next()) {
        const int m = q.fieldByName(QStringLiteral("MNUM")).asInt();
        const Currency kar = amountKar(q);
        const Currency kas = amountKas(q);
        if (addShares) {
            Debit[m] += TableShare(kar, Ratio[m]);
            Credit[m] += TableShare(kas, Ratio[m]);
        } else {
            Debit[m] = kar;
            Credit[m] = kas;
        }
    }
    q.close();
}

void TSisanhyoByTable::readMonths(const TPassFigures::TAccount *f, bool addShares)
{
    // Without kept figures there are no monthly rows to take, and the sums stay as they are.
    if (!f)
        return;
    for (const auto &[m, sums] : f->months) {
        const Currency kar = amountKar(sums);
        const Currency kas = amountKas(sums);
        if (addShares) {
            Debit[m] += TableShare(kar, Ratio[m]);
            Credit[m] += TableShare(kas, Ratio[m]);
        } else {
            Debit[m] = kar;
            Credit[m] = kas;
        }
    }
}

// Builds the account's opening and monthly sums in members and adds them to the line at the end.
// The steps depend on each other: ratios first, because the shares use them; own amounts before
// shares; tax amounts only after the ratios were applied to department "00".
void TSisanhyoByTable::readFigures(const TRow &row)
{
    Currency own, common;
    clearSums();
    Ratio.clear();
    const QString scope = Scope.sql();
    const QString facility = Scope.facility.sql();

    // The ratios are those of the blank sub-account row within the asked scope. When there is no
    // such row they stay zero, so nothing of department "00" is added.
    if (St.BumonHaifu == 1 && Pass) {
        if (const TPassFigures::TAccount *f = passFigures(false); f && f->hasRatio)
            Ratio = f->ratio;
    } else if (St.BumonHaifu == 1) {
        fb::Query &q = Q->get(QStringLiteral(
            "SELECT HAIBUN01,HAIBUN02,HAIBUN03,HAIBUN04,HAIBUN05,HAIBUN06,HAIBUN07,HAIBUN08,\n"
            "       HAIBUN09,HAIBUN10,HAIBUN11,HAIBUN12,HAIBUN13,HAIBUN14,HAIBUN15,HAIBUN16\n"
            "FROM KAMOKU_SZ\nWHERE (KCODE=:KCODE) AND (HCODE=:HCODE)") + andIf(scope));
        q.paramByName(QStringLiteral("KCODE")).setString(Account);
        q.paramByName(QStringLiteral("HCODE")).setString(BlankHcode);
        Scope.bind(q);
        q.open();
        if (!q.eof())
            for (int n = 1; n <= 16; ++n)
                Ratio[n] = q.field(n - 1).asCurrency();
        q.close();
    }

    Sign = 1;
    // Counts the accounts in use on this report line that have DAC 1 or 3. If there are some and
    // this account has DAC 2 or 4, the line takes BLDAC as its side and the opening is turned: 200
    // joins as -200. Only the opening needs the sign, since movements are recomputed from debit
    // and credit by the line's DAC.
    if (ksLayout()) {
        fb::Query &q = Q->get(QStringLiteral("SELECT COUNT(KCODE) AS RECCNT FROM KAMOKUMST\n"
                                             "WHERE (EXT1_KS=:MSTREC) AND (USE>0) AND (DAC=1 OR DAC=3)"));
        q.paramByName(QStringLiteral("MSTREC")).setInt(at(B, Cur).WMSTREC);
        q.open();
        const int count = q.eof() ? 0 : q.fieldByName(QStringLiteral("RECCNT")).asInt();
        q.close();
        if ((row.DAC == 2 || row.DAC == 4) && count > 0) {
            at(B, Cur).KAMOKU.DAC = row.BLDAC;
            Sign = -1;
        }
    }

    if (Pass) {
        if (const TPassFigures::TAccount *f = passFigures(false))
            for (const TPassFigures::TSub &sub : f->subs)
                own += openingOf(sub.komi, sub.nuki);
    } else {
        fb::Query &q = Q->get(OpeningColumns + QStringLiteral("WHERE (KCODE=:KCODE)") + andIf(scope));
        q.paramByName(QStringLiteral("KCODE")).setString(Account);
        Scope.bind(q);
        own = opening(q);
    }
    // The opening is shared when the books start after month 1, or in month 1 with BUMON_KANRI 2.
    // Department "00" then hands over its whole opening as the amount to be shared. Another
    // department keeps its own and adds a part: own 1000 and common 500 at 20 percent give 1100.
    if (St.BumonHaifu == 1 && (Acc.KAISINO > 1 || (Acc.KAISINO == 1 && Acc.BUMON_KANRI == 2))) {
        if (St.BCODE == CommonDept) {
            common = own;
            own = Currency();
        } else if (Pass) {
            if (const TPassFigures::TAccount *f = passFigures(true))
                for (const TPassFigures::TSub &sub : f->subs)
                    common += openingOf(sub.komi, sub.nuki);
        } else {
            fb::Query &q = Q->get(OpeningColumns + QStringLiteral("WHERE (BCODE=:BCODE) AND (KCODE=:KCODE)")
                                  + andIf(facility, QStringLiteral("AND ")));
            q.paramByName(QStringLiteral("BCODE")).setString(CommonDept);
            q.paramByName(QStringLiteral("KCODE")).setString(Account);
            Scope.facility.bind(q);
            common = opening(q);
        }
    }
    Opening = common.isZero() ? own : own + TableShare(common, openingRatio());

    if (Pass) {
        readMonths(passFigures(false), false);
    } else {
        fb::Query &q = Q->get(MonthSumColumns + QStringLiteral("WHERE (KCODE=:KCODE)") + andIf(scope)
                              + QStringLiteral("\nGROUP BY MNUM\nORDER BY MNUM"));
        q.paramByName(QStringLiteral("KCODE")).setString(Account);
        Scope.bind(q);
        readMonths(q, false);
    }

    // These two accounts get further amounts from KAMOKU_TAX when ZeiKbn is 1; for other accounts
    // and treatments that table is not read.
    const bool uke = Account == Acc.KARIUKEZ;
    const bool hara = Account == Acc.KARIHARAIZ;
    if (St.BumonHaifu == 1) {
        if (St.BCODE == CommonDept) {
            // The sums so far are the whole amounts of "00" and are replaced by their shares. The
            // tax is added after this loop because AddKamokuTaxSum applies the ratios itself;
            // added before, it would be reduced twice, 1000 at 30 percent to 300 and then to 90.
            for (int m = 1; m <= 16; ++m) {
                Debit[m] = TableShare(Debit[m], Ratio[m]);
                Credit[m] = TableShare(Credit[m], Ratio[m]);
            }
            if (St.ZeiKbn == 1 && (uke || hara))
                AddKamokuTaxSum(uke ? 1 : 2, St.BCODE, true);
        } else {
            if (Pass) {
                readMonths(passFigures(true), true);
            } else {
                fb::Query &q = Q->get(MonthSumColumns + QStringLiteral("WHERE (BCODE=:BCODE) AND (KCODE=:KCODE)")
                                      + andIf(facility, QStringLiteral("AND "))
                                      + QStringLiteral("\nGROUP BY MNUM\nORDER BY MNUM"));
                q.paramByName(QStringLiteral("BCODE")).setString(CommonDept);
                q.paramByName(QStringLiteral("KCODE")).setString(Account);
                Scope.facility.bind(q);
                readMonths(q, true);
            }
            if (St.ZeiKbn == 1 && (uke || hara)) {
                // Two calls, because the tax of department "00" counts by ratio and the tax of the
                // asked scope in full.
                AddKamokuTaxSum(uke ? 1 : 2, CommonDept, true);
                AddKamokuTaxSum(uke ? 1 : 2, St.BCODE, false);
            }
        }
    } else if (St.ZeiKbn == 1 && (uke || hara)) {
        AddKamokuTaxSum(uke ? 1 : 2, St.BCODE, false);
    }

    TBALANCE &l = at(B, Cur);
    // Added, because a layout line collects several accounts and an apportioned line several
    // departments. The copies of the opening and the balances are then derived from the new
    // totals, so they fit after each addition.
    l.KAISIZAN += Opening * Sign;
    l.TOUKI_KISHU = l.KAISIZAN;
    l.KAISIZAN_A[0] = l.KAISIZAN;
    for (int m = 1; m <= 16; ++m) {
        l.KARSUM[m] += Debit[m];
        l.KASSUM[m] += Credit[m];
    }
    recomputeBalances(l, l.KAMOKU.DAC);
}

// Adds the tax table's sums of one kind to Debit and Credit. For "00" the department limit is
// replaced by that code; for another code deptCode only selects the branch, and the scope's own
// limits apply. Without ratios the share is 100 percent, so the amount still passes through
// TableShare and its rounding.
void TSisanhyoByTable::AddKamokuTaxSum(int kind, const QString &deptCode, bool applyRatios)
{
    QString sql = QStringLiteral("SELECT MNUM,SUM(KAR) AS SUM_KARI_TAX,SUM(KAS) AS SUM_KASI_TAX\n"
                                 "FROM KAMOKU_TAX\nWHERE (KKUBUN=:KKUBUN)");
    const bool common = deptCode == CommonDept;
    if (common)
        sql += QStringLiteral(" AND (BCODE=:BCODE)") + andIf(Scope.facility.sql(), QStringLiteral("AND "));
    else
        sql += andIf(Scope.sql(), QStringLiteral("AND "));
    sql += QStringLiteral("\nGROUP BY MNUM\nORDER BY MNUM");
    fb::Query &q = Q->get(sql);
    q.paramByName(QStringLiteral("KKUBUN")).setInt(kind);
    if (common) {
        q.paramByName(QStringLiteral("BCODE")).setString(CommonDept);
        Scope.facility.bind(q);
    } else {
        Scope.bind(q);
    }
    for (q.open(); !q.eof(); q.next()) {
        const int m = q.fieldByName(QStringLiteral("MNUM")).asInt();
        const Currency r = applyRatios ? Ratio[m] : Currency::fromUnits(100);
        Debit[m] += TableShare(q.fieldByName(QStringLiteral("SUM_KARI_TAX")).asCurrency(), r);
        Credit[m] += TableShare(q.fieldByName(QStringLiteral("SUM_KASI_TAX")).asCurrency(), r);
    }
    q.close();
}

void TSisanhyoByTable::sortEntry()
{
    // A repeated call for the same line gives the same key, so later passes may run through here
    // again. The group moves come before the key, which in the KS layouts is built from the moved
    // GROUPM1.
    TBALANCE &l = at(B, Cur);
    TQSORT &s = at(S, Cur);
    s.Rec = Cur;
    TKMKREC &k = l.KAMOKU;
    if (accountLayout()) {
        const QString user = LeftJustify(k.USERCODE, 4, 0);
        if (k.GROUPM1 == QLatin1String("5300"))
            s.Key = QStringLiteral("5881") + user;
        else
            s.Key = (Acc.DATATYPE == 3 ? k.GROUPM1 : k.GROUPM2) + user;
        return;
    }
    if (ksLayout()) {
        if (Acc.DATATYPE == 2) {
            // Each pair of limits meets without overlap: with CODETYPE 2, record 63 stays in 6100
            // and 64 goes to 7200, while a 7200 line goes back only below 64. So no line is moved
            // twice, whatever the order of the tests.
            int up41 = 0, up61 = 0, down71 = 0, down72 = 0; // 0: no move
            switch (Acc.CODETYPE) {
            case 1:
            case 3: up41 = 97; up61 = 97; down71 = 98; down72 = 98; break;
            case 2: up61 = 63; down72 = 64; break;
            case 4: up41 = 78; up61 = 78; down71 = 79; down72 = 79; break;
            default: break;
            }
            const int rec = l.WMSTREC;
            if (up41 && k.GROUPM1 == QLatin1String("4100") && rec > up41)
                k.GROUPM1 = QStringLiteral("7100");
            if (up61 && k.GROUPM1 == QLatin1String("6100") && rec > up61)
                k.GROUPM1 = QStringLiteral("7200");
            if (down71 && k.GROUPM1 == QLatin1String("7100") && rec < down71)
                k.GROUPM1 = QStringLiteral("4100");
            if (down72 && k.GROUPM1 == QLatin1String("7200") && rec < down72)
                k.GROUPM1 = QStringLiteral("6100");
        }
        s.Key = k.GROUPM1 + twoDigits(l.WSUBREC);
        return;
    }
    s.Key = k.GROUPM2 + twoDigits(l.WSUBREC);
}

// Allocates the entries from the settlement rows in the first run, then walks the monthly rows
// ordered by sub-account and completes one entry each time the code changes.
void TSisanhyoByTable::breakdown(const TRow &)
{
    const QString scope = Scope.sql();
    const TPassFigures::TAccount *figures = Pass ? passFigures(false) : nullptr;
    if (Pass) {
        // Merged figures can hold a sub-account once per facility and department, so distinct
        // codes are counted. The blank one is left out; completeSubAccount makes room for it if it
        // has amounts.
        HojoCount = 0;
        QSet<QString> codes;
        if (figures)
            for (const TPassFigures::TSub &sub : figures->subs)
                if (!rtrimmed(sub.hcode).isEmpty())
                    codes.insert(rtrimmed(sub.hcode));
        HojoCount = int(codes.size());
    } else {
        fb::Query &q = Q->get(QStringLiteral("SELECT DISTINCT HCODE FROM KAMOKU_SZ\n"
                                             "WHERE (KCODE=:KCODE) AND (HCODE<>:HCODE)") + andIf(scope));
        q.paramByName(QStringLiteral("KCODE")).setString(Account);
        q.paramByName(QStringLiteral("HCODE")).setString(BlankHcode);
        Scope.bind(q);
        HojoCount = 0;
        for (q.open(); !q.eof(); q.next())
            ++HojoCount;
        q.close();
    }
    TBALANCE &l = at(B, Cur);
    // Only the first run sets up the entries; clearing them in a later run would lose the sums of
    // the passes before it.
    if (First) {
        l.HOJONUM = HojoCount;
        l.HOJOUTIWAKE.clear();
        l.HOJOUTIWAKE.resize(HojoCount);
    }
    // Without a named sub-account there is nothing to break down, and the blank one alone would
    // just repeat the line.
    if (HojoCount == 0)
        return;
    ElementIndex = 0;
    Opening = Currency();
    clearSums();
    // Comes before the rows are walked, since completeSubAccount takes openings and common amounts
    // from Subs.
    readSubFigures();

    // A sub-account closes when the code changes or the rows end, whether or
    // not its settlement row is there; the next one starts from zero.
    bool open = false;
    // Takes one monthly row. The change of code is tested before anything is stored, because Debit
    // and Credit still belong to the previous sub-account at that point. The last sub-account has
    // no following row to close it, so both branches below complete it after their loop.
    auto take = [&](QString code, const QString &name, int m, Currency kar, Currency kas) {
        if (TrimText(code).isEmpty())
            code = BlankHcode;
        if (open && code != Hcode) {
            completeSubAccount();
            clearSums();
        }
        open = true;
        Hcode = code;
        Hname = name;
        Debit[m] = kar;
        Credit[m] = kas;
    };
    if (Pass) {
        if (figures)
            for (const TPassFigures::TSubMonth &r : figures->namedSubMonths)
                take(r.hcode, r.hname, r.mnum, amountKar(r.sums), amountKas(r.sums));
        if (open)
            completeSubAccount();
        return;
    }
    fb::Query &q = Q->get(
        QStringLiteral("SELECT MAIN.HCODE,MAIN.MNUM,SUM(MAIN.KAR_NUK) AS SUM_KARI_NUKI,SUM(MAIN.KAR_TAX) AS "
                       "SUM_KARI_TAX,SUM(MAIN.KAS_NUK) AS SUM_KASI_NUKI,SUM(MAIN.KAS_TAX) AS SUM_KASI_TAX,\n"
                       "SUM(MAIN.KAR_IKKATSU) AS SUM_KARI_IKKATSU,SUM(MAIN.KAS_IKKATSU) AS SUM_KASI_IKKATSU\n"
                       ",HM.HNAME\nFROM KAMOKU_MS MAIN\n"
                       "INNER JOIN HOJOMST HM ON (MAIN.KCODE=HM.KCODE AND MAIN.HCODE=HM.HCODE)\n"
                       "WHERE (HM.KCODE=:KCODE)")
        + andIf(Scope.sql(QStringLiteral("MAIN.")))
        + QStringLiteral("\nGROUP BY MAIN.HCODE,MAIN.MNUM,HM.HNAME\nORDER BY MAIN.HCODE,MAIN.MNUM"));
    q.paramByName(QStringLiteral("KCODE")).setString(Account);
    Scope.bind(q);
    for (q.open(); !q.eof(); q.next())
        take(q.fieldByName(QStringLiteral("HCODE")).asString(), q.fieldByName(QStringLiteral("HNAME")).asString(),
             q.fieldByName(QStringLiteral("MNUM")).asInt(), amountKar(q), amountKas(q));
    q.close();
    if (open)
        completeSubAccount();
}

void TSisanhyoByTable::completeSubAccount()
{
    const TSubFigures f = Subs.value(subKey(Hcode));
    // Department "00" keeps only its share, another department adds a share of "00" to its own
    // amounts, and without apportionment the amounts stand as read. In the second case an own
    // debit of 400 and a common one of 1000 at 30 percent give 700.
    if (St.BumonHaifu == 1 && St.BCODE == CommonDept) {
        Opening = TableShare(f.ownOpening, openingRatio());
        for (int n = 1; n <= 16; ++n) {
            Debit[n] = TableShare(Debit[n], Ratio[n]);
            Credit[n] = TableShare(Credit[n], Ratio[n]);
        }
    } else if (St.BumonHaifu == 1) {
        Opening = f.ownOpening + TableShare(f.commonOpening, openingRatio());
        for (int n = 1; n <= 16; ++n) {
            Debit[n] += TableShare(f.commonKar[n], Ratio[n]);
            Credit[n] += TableShare(f.commonKas[n], Ratio[n]);
        }
    } else {
        Opening = f.ownOpening;
    }

    TBALANCE &l = at(B, Cur);
    // In a later run one department may lack some sub-accounts, so the position is found by code
    // instead of counted. A code without an entry from the first run is dropped.
    if (!First) {
        ElementIndex = -1;
        for (int i = 0; i < l.HOJOUTIWAKE.size(); ++i)
            if (l.HOJOUTIWAKE.at(i).HCODE == Hcode) {
                ElementIndex = i;
                break;
            }
        if (ElementIndex < 0)
            return;
    }
    if (Hcode != BlankHcode) {
        AddHojoUtiwake(ElementIndex);
        ++ElementIndex;
        return;
    }
    // The blank sub-account is shown only when it holds amounts. Both sides are added rather than
    // offset, so 100 debit and 100 credit give 200 and keep it.
    Currency total = Opening;
    for (int m = 1; m <= 16; ++m)
        total = total + Debit[m] + Credit[m];
    if (total.isZero())
        return;
    // Adds one entry, since the count taken in breakdown() left the blank code out. That code
    // sorts first, so it takes index 0 and the named ones follow.
    if (First) {
        ++HojoCount;
        l.HOJONUM = HojoCount;
        l.HOJOUTIWAKE.resize(HojoCount);
    }
    Hname = l.KAMOKU.KNAME;
    AddHojoUtiwake(ElementIndex);
    ++ElementIndex;
}

void TSisanhyoByTable::AddHojoUtiwake(int index)
{
    TBALANCE &l = at(B, Cur);
    THOJOUTIWAKE &e = at(l.HOJOUTIWAKE, index);
    e.HCODE = Hcode;
    e.HNAME = Hname;
    e.KAISIZAN += Opening * Sign;
    e.TOUKI_KISHU = e.KAISIZAN;
    e.KAISIZAN_A[0] = e.KAISIZAN;
    for (int m = 1; m <= 16; ++m) {
        e.KARSUM[m] += Debit[m];
        e.KASSUM[m] += Credit[m];
    }
    recomputeBalances(e, l.KAMOKU.DAC);
}

// ------------------------------------------------------------------ past years

class TZenkiYosanByTable {
public:
    TZenkiYosanByTable(TBalanceRecs &balance, const TCalcSisanhyoSettingRec &setting,
                       const TTableCalcContext &ctx)
        : B(balance), St(setting), Acc(ctx.accInf), Tr(ctx.transaction)
    {
    }

    void run()
    {
        // The statements live in an inner block so that they are gone before the commit.
        // shortYears() comes last because it works on the finished balances of all accounts.
        fb::OwnTransaction own(Tr);
        {
            TStatements stmts(Tr);
            Q = &stmts;
            fb::Query lookup(Tr);
            LineCount = lineCountOf(Acc);
            // T takes the place of ZeiKbn in this class; layouts 3 and 4 with ZenkiZeiAtukai 0 use
            // TAXDEFUH_A[1] instead of the asked treatment.
            T = St.ZeiKbn;
            if ((St.LayoutKbn == 3 || St.LayoutKbn == 4) && St.ZenkiZeiAtukai == 0)
                T = Acc.TAXDEFUH_A[1];
            Scope.facility = MakeScopeCondition(QStringLiteral("SCODE"), St, Acc, lookup);
            Scope.department = MakeScopeCondition(QStringLiteral("BCODE"), St, Acc, lookup);

            fb::Query &main = stmts.get(mainSql());
            Scope.facility.bind(main);
            for (main.open(); !main.eof(); main.next())
                processRow(main);
            main.close();
            Q = nullptr;
        }
        own.commit();
        shortYears();
    }

private:
    bool accountLayout() const { return St.LayoutKbn == 0; }
    QString mainSql() const;
    QString zanColumns() const;
    void processRow(fb::Query &main);
    void pastBalances();
    void budgets();
    void loadAccount();
    void loadBudgets();

    struct TYearFigures {
        Currency k;
        TCells z;
    };
    struct TBudgetFigures {
        TCells b1, b2, b3, j;
        TRangeArray<int, 1, 16> f;
    };
    // Holds one account at a time. In the account layout the text key is the sub-account; in the
    // other layouts it is empty, and all figures of the account fall under it.
    struct TAccountCache {
        bool loaded = false;
        bool budgetsLoaded = false;
        QString account;
        std::map<QString, std::map<int, TYearFigures>> own;    // sub-account, year
        std::map<QString, std::map<int, TYearFigures>> common; // the same of "00"
        std::map<int, TRatios> ratios;                         // year
        std::map<QString, TBudgetFigures> budgets;             // sub-account
    } Cache;
    template <typename L>
    void addYear(L &l, int y, Currency k, const TCells &z, int firstCell, int count) const;
    void shortYears();

    TBalanceRecs &B;
    const TCalcSisanhyoSettingRec &St;
    const TACCINF &Acc;
    fb::Transaction &Tr;
    TStatements *Q = nullptr;
    TTableScope Scope;
    int LineCount = 0;
    int T = 0;

    QString Account, Hcode, Bpflg;
    int Line = -1;
    int Element = -1;
    int Sign = 1;
};

QString TZenkiYosanByTable::mainSql() const
{
    // The account layout lists sub-accounts, not only accounts, and orders them by account so that
    // the cache is filled once for each account.
    if (accountLayout())
        return QStringLiteral("SELECT KCODE,HCODE,BPFLG\nFROM KAMOKU_VIEW")
               + andIf(Scope.facility.sql(), QStringLiteral("WHERE "))
               + QStringLiteral("\nGROUP BY KCODE,HCODE,BPFLG\nORDER BY KCODE,HCODE");
    QString a, table, ext;
    switch (St.LayoutKbn) {
    case 1: a = QStringLiteral("A4"); table = QStringLiteral("EXTERA4"); ext = QStringLiteral("EXT1_A4"); break;
    case 2: a = QStringLiteral("A3"); table = QStringLiteral("EXTERA3"); ext = QStringLiteral("EXT1_A3"); break;
    case 3:
    case 4: a = QStringLiteral("KS"); table = QStringLiteral("EXTERKS"); ext = QStringLiteral("EXT1_KS"); break;
    default:
        return QString();
    }
    return QStringLiteral("SELECT %1.REC,%1.KGROUP,%1.SUBREC,%1.KNAME1,KM.GROUPM1,KM.GROUPM2,KM.KCODE,"
                          "KM.USERCODE,KM.KNAME,KM.BPFLG,KM.DAC,KM.BLDAC\n"
                          "FROM %2 %1\nINNER JOIN KAMOKUMST KM ON (%1.REC=KM.%3)\n"
                          "ORDER BY %1.KGROUP,%1.SUBREC,KM.USERCODE")
        .arg(a, table, ext);
}

QString TZenkiYosanByTable::zanColumns() const
{
    // The stored columns are numbered without padding and the aliases with it: T 0 and cell 3 give
    // SUM(KOMIZAN_3) AS ZAN03, the name loadAccount reads.
    QString prefix;
    if (T == 0)
        prefix = QStringLiteral("KOMIZAN_");
    else if (T == 1)
        prefix = QStringLiteral("NUKIZAN_");
    else
        return QString(); // no amount columns: the statement fails
    QStringList cols;
    for (int n = 1; n <= 16; ++n)
        cols << QStringLiteral("SUM(%1%2) AS ZAN%3").arg(prefix).arg(n).arg(twoDigits(n));
    return cols.join(u',') + u'\n';
}

void TZenkiYosanByTable::processRow(fb::Query &main)
{
    Account = main.fieldByName(QStringLiteral("KCODE")).asString();
    Bpflg = main.fieldByName(QStringLiteral("BPFLG")).asString();
    int dac = 0, bldac = 0, subrec = 0, mstrec = 0;
    QString kgroup;
    if (accountLayout()) {
        Hcode = main.fieldByName(QStringLiteral("HCODE")).asString();
    } else {
        Hcode.clear();
        dac = main.fieldByName(QStringLiteral("DAC")).asInt();
        bldac = main.fieldByName(QStringLiteral("BLDAC")).asInt();
        kgroup = main.fieldByName(QStringLiteral("KGROUP")).asString();
        subrec = main.fieldByName(QStringLiteral("SUBREC")).asInt();
        fb::Query &q = Q->get(QStringLiteral("SELECT COUNT(*) AS RECCNT FROM KAMOKU_SZ\nWHERE (KCODE=:KCODE)")
                              + andIf(Scope.sql(), QStringLiteral("AND ")));
        q.paramByName(QStringLiteral("KCODE")).setString(Account);
        Scope.bind(q);
        q.open();
        const int count = q.eof() ? 0 : q.fieldByName(QStringLiteral("RECCNT")).asInt();
        q.close();
        if (count == 0)
            return;
    }

    // Here -1 means no target; values left from the row before would send these amounts to the
    // wrong line.
    Line = -1;
    Element = -1;
    for (int i = LineCount; i < B.size() && Line < 0; ++i) {
        const TBALANCE &l = at(B, i);
        if (accountLayout() ? l.KAMOKU.KCODE == Account
                            : (l.KAMOKU.GROUPM2 == kgroup && l.WSUBREC == subrec))
            Line = i;
    }
    if (Line < 0)
        return;
    TBALANCE &l = at(B, Line);
    // With a breakdown the row's sub-account must have an entry, and the amounts go to the line
    // and to that entry. Without one, each sub-account row adds to the line alone.
    if (accountLayout() && l.HOJONUM > 0) {
        for (int i = 0; i < l.HOJOUTIWAKE.size(); ++i)
            if (l.HOJOUTIWAKE.at(i).HCODE == Hcode) {
                Element = i;
                break;
            }
        if (Element < 0)
            return;
    }
    mstrec = l.WMSTREC;

    Sign = 1;
    // The same side rule as in the current year, so that past and current cells of a line have the
    // same sign. It needs WMSTREC, which was stored when the line was made.
    if (St.LayoutKbn == 3 || St.LayoutKbn == 4) {
        fb::Query &q = Q->get(QStringLiteral("SELECT COUNT(KCODE) AS RECCNT FROM KAMOKUMST\n"
                                             "WHERE (EXT1_KS=:MSTREC) AND (USE>0) AND (DAC=1 OR DAC=3)"));
        q.paramByName(QStringLiteral("MSTREC")).setInt(mstrec);
        q.open();
        const int count = q.eof() ? 0 : q.fieldByName(QStringLiteral("RECCNT")).asInt();
        q.close();
        if ((dac == 2 || dac == 4) && count > 0) {
            l.KAMOKU.DAC = bldac;
            Sign = -1;
        }
    }
    pastBalances();
    if (Bpflg == QLatin1String("P"))
        budgets();
}

// Adds one year's opening and movements to a line or entry. With k 100 and movements 20 and 30 the
// balances are 120 and 150; a second account with 10, 5 and 5 raises them to 135 and 170. The
// first cell adds to itself, because the cell before it belongs to another year; the later ones
// follow from the cell before and the summed movements.
template <typename L>
void TZenkiYosanByTable::addYear(L &l, int y, Currency k, const TCells &z, int firstCell, int count) const
{
    l.KAISIZAN_A[y] += k * Sign;
    if (y == 0)
        l.TOUKI_KISHU += k * Sign;
    // Cell -32 lies before the first cell of year 2 and holds that year's opening, which
    // shortYears() can need as the balance before cell -31.
    if (y == 2)
        l.TZANDAKA[-32] += k * Sign;
    for (int i = 1; i <= count; ++i) {
        const int c = firstCell + i - 1;
        l.EZANDAKA[c] += z[i] * Sign;
        if (i == 1)
            l.TZANDAKA[c] = l.TZANDAKA[c] + k * Sign + z[1] * Sign;
        else
            l.TZANDAKA[c] = l.TZANDAKA[c - 1] + l.EZANDAKA[c];
    }
}

// The past years, ratios and budgets of the current account, each read with
// one grouped statement when the account changes (the main rows come by
// account), instead of several statements per sub-account row.
void TZenkiYosanByTable::loadAccount()
{
    if (Cache.loaded && Cache.account == Account)
        return;
    // Replacing the whole cache also drops the budgets and their flag, so loadBudgets() reads
    // again for the new account.
    Cache = TAccountCache();
    Cache.loaded = true;
    Cache.account = Account;
    const bool acct = accountLayout();
    const QString hcodeCol = acct ? QStringLiteral("HCODE,") : QString();
    // Adds rather than assigns, since codes that differ only in trailing blanks share a key. It
    // fills both own and common, so both statements must carry the same aliases.
    auto readYears = [&](fb::Query &q, std::map<QString, std::map<int, TYearFigures>> &into) {
        for (q.open(); !q.eof(); q.next()) {
            const QString key = acct ? subKey(q.fieldByName(QStringLiteral("HCODE")).asString()) : QString();
            TYearFigures &f = into[key][q.fieldByName(QStringLiteral("NENDO")).asInt()];
            f.k += q.fieldByName(QStringLiteral("KAISIZAN")).asCurrency();
            for (int n = 1; n <= 16; ++n)
                f.z[n] += q.fieldByName(QStringLiteral("ZAN") + twoDigits(n)).asCurrency();
        }
        q.close();
    };
    {
        fb::Query &q = Q->get(QStringLiteral("SELECT ") + hcodeCol + QStringLiteral("NENDO,SUM(KISHU) AS KAISIZAN,\n")
                              + zanColumns() + QStringLiteral("FROM KAKOZAN\nWHERE (KCODE=:KCODE)")
                              + andIf(Scope.sql()) + QStringLiteral("\nGROUP BY ") + hcodeCol
                              + QStringLiteral("NENDO"));
        q.paramByName(QStringLiteral("KCODE")).setString(Account);
        Scope.bind(q);
        readYears(q, Cache.own);
    }
    if (St.BumonHaifu != 1)
        return;
    {
        QStringList cols;
        for (int n = 1; n <= 16; ++n)
            cols << QStringLiteral("HAIBUN_%1 AS HAIBUN%2").arg(n).arg(twoDigits(n));
        fb::Query &q = Q->get(QStringLiteral("SELECT NENDO,\n") + cols.join(u',')
                              + QStringLiteral("\nFROM KAKOZAN\nWHERE (KCODE=:KCODE) AND (HCODE=:HCODE)")
                              + andIf(Scope.sql()) + QStringLiteral("\nORDER BY NENDO"));
        q.paramByName(QStringLiteral("KCODE")).setString(Account);
        q.paramByName(QStringLiteral("HCODE")).setString(BlankHcode);
        Scope.bind(q);
        for (q.open(); !q.eof(); q.next()) {
            // NENDO is field 0, so field n is the ratio of cell n.
            TRatios &r = Cache.ratios[q.fieldByName(QStringLiteral("NENDO")).asInt()];
            for (int n = 1; n <= 16; ++n)
                r[n] = q.field(n).asCurrency(); // the last row of a year stands
        }
        q.close();
    }
    if (St.BCODE == CommonDept)
        return;
    fb::Query &q = Q->get(QStringLiteral("SELECT ") + hcodeCol + QStringLiteral("NENDO,SUM(KISHU) AS KAISIZAN,\n")
                          + zanColumns() + QStringLiteral("FROM KAKOZAN\nWHERE (KCODE=:KCODE)")
                          + andIf(Scope.facility.sql()) + QStringLiteral("\nAND (BCODE=:BCODE)\nGROUP BY ")
                          + hcodeCol + QStringLiteral("NENDO"));
    q.paramByName(QStringLiteral("KCODE")).setString(Account);
    q.paramByName(QStringLiteral("BCODE")).setString(CommonDept);
    Scope.facility.bind(q);
    readYears(q, Cache.common);
}

void TZenkiYosanByTable::pastBalances()
{
    loadAccount();
    const QString key = accountLayout() ? subKey(Hcode) : QString();
    const auto own = Cache.own.find(key);
    if (own == Cache.own.end())
        return;
    for (const auto &[y, figures] : own->second) {
        Currency k = figures.k;
        TCells z = figures.z;
        if (St.BumonHaifu == 1) {
            // A year without a ratio row gets ratios of zero, so nothing of "00" is taken. The
            // opening uses the ratio of cell 1: 500 at 20 percent gives 100.
            const TRatios r = Cache.ratios.count(y) ? Cache.ratios.at(y) : TRatios();
            if (St.BCODE == CommonDept) {
                k = TableShare(k, r[1]);
                for (int n = 1; n <= 16; ++n)
                    z[n] = TableShare(z[n], r[n]);
            } else if (auto c = Cache.common.find(key); c != Cache.common.end()) {
                if (auto cy = c->second.find(y); cy != c->second.end()) {
                    k += TableShare(cy->second.k, r[1]);
                    for (int n = 1; n <= 16; ++n)
                        z[n] += TableShare(cy->second.z[n], r[n]);
                }
            }
        }
        int firstCell = 0, count = 0;
        // Year 1 fills cells -15 to 0 and year 2 cells -31 to -16, both in full. Year 0 is the
        // current year before the data set's own books begin, so it stops one cell before the
        // first own month and leaves the rest to the current-year computation. Another year has no
        // cells and is an error.
        switch (y) {
        case 0: firstCell = 1; count = MonthIdxToKikanNo(Acc.KAISINO - 1) - 1; break;
        case 1: firstCell = -15; count = 16; break;
        case 2: firstCell = -31; count = 16; break;
        default:
            throw std::out_of_range("KAKOZAN year " + std::to_string(y) + " outside 0..2");
        }
        addYear(at(B, Line), y, k, z, firstCell, count);
        if (Element >= 0)
            addYear(at(at(B, Line).HOJOUTIWAKE, Element), y, k, z, firstCell, count);
    }
}

void TZenkiYosanByTable::loadBudgets()
{
    if (Cache.budgetsLoaded)
        return;
    // Set before reading, so an account without budget rows is not asked for again with each of
    // its sub-accounts.
    Cache.budgetsLoaded = true;
    QString amount;
    // Where RW_JISSEKI_KBN is 0 the result comes from the postings, signed by DAC: 1 and 4 count
    // debit less credit, 2 and 3 credit less debit. With DAC 2, debit 100 and credit 1100 give
    // 1000. Where the flag is 1 the stored RW_JISSEKI counts instead, and a different flag counts
    // as 0.
    if (T == 0)
        amount = QStringLiteral(
            "      (CASE KM.DAC\n"
            "       WHEN 1 THEN (MS.KAR_NUK+MS.KAR_TAX)-(MS.KAS_NUK+MS.KAS_TAX)\n"
            "       WHEN 2 THEN (MS.KAS_NUK+MS.KAS_TAX)-(MS.KAR_NUK+MS.KAR_TAX)\n"
            "       WHEN 3 THEN (MS.KAS_NUK+MS.KAS_TAX)-(MS.KAR_NUK+MS.KAR_TAX)\n"
            "       WHEN 4 THEN (MS.KAR_NUK+MS.KAR_TAX)-(MS.KAS_NUK+MS.KAS_TAX)\n"
            "       ELSE 0\n      END)\n");
    else if (T == 1)
        amount = QStringLiteral(
            "      (CASE KM.DAC\n"
            "       WHEN 1 THEN (MS.KAR_NUK-MS.KAR_IKKATSU)-(MS.KAS_NUK-MS.KAS_IKKATSU)\n"
            "       WHEN 2 THEN (MS.KAS_NUK-MS.KAS_IKKATSU)-(MS.KAR_NUK-MS.KAR_IKKATSU)\n"
            "       WHEN 3 THEN (MS.KAS_NUK-MS.KAS_IKKATSU)-(MS.KAR_NUK-MS.KAR_IKKATSU)\n"
            "       WHEN 4 THEN (MS.KAR_NUK-MS.KAR_IKKATSU)-(MS.KAS_NUK-MS.KAS_IKKATSU)\n"
            "       ELSE 0\n      END)\n");
    const bool acct = accountLayout();
    QString sql = QStringLiteral("SELECT ") + (acct ? QStringLiteral("MS.HCODE,") : QString())
                  + QStringLiteral("MS.MNUM,SUM(MS.BYOSAN) AS YOSAN1,SUM(MS.BYOSAN2) AS YOSAN2,"
                                   "SUM(MS.BYOSAN3) AS YOSAN3,\n"
                                   "SUM(CASE MS.RW_JISSEKI_KBN\n    WHEN 0 THEN\n")
                  + amount
                  + QStringLiteral("    WHEN 1 THEN MS.RW_JISSEKI\n    ELSE 0\n   END) AS JISSEKI,\n"
                                   "SUM(MS.RW_JISSEKI_KBN) AS JISSEKI_KBN\nFROM KAMOKU_MS MS\n"
                                   "INNER JOIN KAMOKUMST KM ON (MS.KCODE=KM.KCODE)\nWHERE (MS.KCODE=:KCODE)");
    // Budgets and results are taken from the asked scope alone; unlike the balances, they get no
    // share of department "00".
    sql += andIf(Scope.facility.sql(QStringLiteral("MS.")));
    sql += andIf(Scope.department.sql(QStringLiteral("MS.")));
    sql += acct ? QStringLiteral("\nGROUP BY MS.HCODE,MS.MNUM") : QStringLiteral("\nGROUP BY MS.MNUM");
    fb::Query &q = Q->get(sql);
    q.paramByName(QStringLiteral("KCODE")).setString(Account);
    Scope.bind(q);
    for (q.open(); !q.eof(); q.next()) {
        const QString key = acct ? subKey(q.fieldByName(QStringLiteral("HCODE")).asString()) : QString();
        TBudgetFigures &b = Cache.budgets[key];
        const int m = q.fieldByName(QStringLiteral("MNUM")).asInt();
        b.b1[m] += q.fieldByName(QStringLiteral("YOSAN1")).asCurrency();
        b.b2[m] += q.fieldByName(QStringLiteral("YOSAN2")).asCurrency();
        b.b3[m] += q.fieldByName(QStringLiteral("YOSAN3")).asCurrency();
        b.j[m] += q.fieldByName(QStringLiteral("JISSEKI")).asCurrency();
        b.f[m] += q.fieldByName(QStringLiteral("JISSEKI_KBN")).asInt();
    }
    q.close();
}

void TZenkiYosanByTable::budgets()
{
    loadBudgets();
    const auto it = Cache.budgets.find(accountLayout() ? subKey(Hcode) : QString());
    const TBudgetFigures b = it == Cache.budgets.end() ? TBudgetFigures() : it->second;
    auto apply = [&](auto &l) {
        for (int m = 1; m <= 16; ++m)
            l.YOSAN[m] += b.b1[m];
        if (!accountLayout())
            return;
        for (int m = 1; m <= 15; ++m) {
            l.PROYOSAN[0][m] += b.b1[m];
            l.PROYOSAN[1][m] += b.b2[m];
            l.PROYOSAN[2][m] += b.b3[m];
        }
        for (int m = 1; m <= 16; ++m) {
            // Cell 4 goes to 3, cell 8 to 7 and cell 16 to 15, so cell 3 ends with its own result
            // plus that of cell 4.
            const int t = m % 4 == 0 ? m - 1 : m; // quarter and settlement cells go to the month before
            l.PROJISSEKI[t] += b.j[m];
            l.PROJISSEKIKBN[t] += b.f[m];
        }
    };
    apply(at(B, Line));
    if (Element >= 0)
        apply(at(at(B, Line).HOJOUTIWAKE, Element));
}

void TZenkiYosanByTable::shortYears()
{
    const int p = GetSimeKikanNo(Acc.SIME, Acc.KISHU_A[2], Acc.KISHU_A[1]);
    const int q = GetSimeKikanNo(Acc.SIME, Acc.KISHU_A[1], Acc.KISHU_A[0]);
    auto fold = [&](auto &l) {
        // A value from 1 to 15 folds the cells of year 2 from that number on into the year's last
        // cell; anything else leaves the year as it is. With p 12 the cells -20 to -17 are
        // emptied.
        if (p >= 1 && p <= 15) {
            for (int c = p - 32; c <= -17; ++c) {
                l.EZANDAKA[c] = Currency();
                l.TZANDAKA[c] = Currency();
            }
            // The balance in cell -16 already includes the emptied cells, so it stays and only the
            // movement is recomputed against the last balance kept. With p 1 that balance is the
            // opening in cell -32.
            l.EZANDAKA[-16] = l.TZANDAKA[-16] - l.TZANDAKA[p - 33];
        }
        // The same for year 1. With q 12 the cells -4 to -1 are emptied and cell 0 takes the whole
        // movement since cell -5: balances of 500 there and 620 in cell 0 give 120.
        if (q >= 1 && q <= 15) {
            for (int c = q - 16; c <= -1; ++c) {
                l.EZANDAKA[c] = Currency();
                l.TZANDAKA[c] = Currency();
            }
            l.EZANDAKA[0] = l.TZANDAKA[0] - l.TZANDAKA[q - 17];
        }
    };
    for (int i = 0; i < B.size(); ++i) {
        TBALANCE &l = B[i];
        fold(l);
        for (int e = 0; e < l.HOJONUM; ++e)
            fold(at(l.HOJOUTIWAKE, e));
    }
}

// ------------------------------------------------------------------ entries

template <typename L>
void clearCurrentYear(L &l)
{
    // Empties the current year's amounts but keeps codes, names, sides and the list of entries,
    // because the later passes find their line and entry by them.
    l.KAISIZAN = Currency();
    l.TOUKI_KISHU = Currency();
    l.KAISIZAN_A[0] = Currency();
    l.KARSUM.clear();
    l.KASSUM.clear();
    for (int c = 0; c <= 16; ++c) {
        l.EZANDAKA[c] = Currency();
        l.TZANDAKA[c] = Currency();
    }
}

template <typename L>
void clearPastYears(L &l, bool lateStart, int firstOwnCell)
{
    l.KAISIZAN_A[1] = Currency();
    l.KAISIZAN_A[2] = Currency();
    l.YOSAN.clear();
    l.PROYOSAN.clear();
    l.PROJISSEKI.clear();
    l.PROJISSEKIKBN.clear();
    // With a late start the past-year table supplies the current year's opening and the passes add
    // it again. Otherwise it belongs to the current-year computation, which is not repeated here,
    // and must stay.
    if (lateStart) {
        l.TOUKI_KISHU = Currency();
        l.KAISIZAN_A[0] = Currency();
    }
    // The passes add the past cells again: without this they would hold the
    // whole scope plus every pass.
    for (int c = -32; c <= 0; ++c) {
        l.EZANDAKA[c] = Currency();
        l.TZANDAKA[c] = Currency();
    }
    // Stops before the first own cell, whose amounts the past-year passes do not rebuild. A
    // firstOwnCell of 5 clears cells 1 to 4, and 1 clears none.
    for (int c = 1; c < firstOwnCell; ++c) {
        l.EZANDAKA[c] = Currency();
        l.TZANDAKA[c] = Currency();
    }
}

// One pass per facility with departments and department of the caller's
// group, facility-major, each with single codes.
template <typename Pass>
void runPasses(const TCalcSisanhyoSettingRec &setting, const TTableCalcContext &ctx, Pass &&pass)
{
    // When either list comes back empty no pass runs, and the amounts the caller cleared
    // beforehand stay zero.
    QStringList facilities, departments;
    {
        fb::Query q(ctx.transaction);
        q.setSql(QStringLiteral("SELECT SCODE FROM SISETUMST\nWHERE (SCODE<>'') AND (BUMEX=1)\nORDER BY SCODE"));
        for (q.open(); !q.eof(); q.next())
            facilities << q.fieldByName(QStringLiteral("SCODE")).asString();
        q.close();
        q.setSql(QStringLiteral("SELECT BCODE FROM GROUPLIST\nWHERE (GCODE=:GCODE) AND (BCODE<>'')\nORDER BY BCODE"));
        // BCODE holds the code of a department group here; in the copy below it becomes a single
        // department.
        q.paramByName(QStringLiteral("GCODE")).setString(setting.BCODE);
        for (q.open(); !q.eof(); q.next())
            departments << q.fieldByName(QStringLiteral("BCODE")).asString();
        q.close();
    }
    // One copy is changed and reused for all passes, so pass must not keep a reference to it
    // beyond its call.
    TCalcSisanhyoSettingRec copy = setting;
    for (const QString &facility : facilities)
        for (const QString &department : departments) {
            copy.SCODE = facility;
            copy.SGROUP = 1;
            copy.BCODE = department;
            copy.BGROUP = 1;
            pass(copy);
        }
}

} // namespace

TTableCalcContext OpenDataSetTableContext()
{
    if (!DM)
        throw std::logic_error("no data module");
    return TTableCalcContext{DM->IBTransactionDATSS, AccInf};
}

Currency TableShare(Currency amount, Currency percent)
{
    // amount (1/10^4 yen) x percent (1/10^4 %) / 100 gives 1/10^10 yen: scale
    // back by 10^6 to ten-thousandths, rounding half to even.
    constexpr __int128 den = 1000000;
    // The product of two 64-bit values can exceed 64 bits, so it is formed and divided in 128
    // bits. 1001 yen at 33.3333 percent is 10010000 x 333333 = 3336663330000, and division by 10^6
    // leaves 3336663 with remainder 330000.
    const __int128 p = static_cast<__int128>(amount.raw()) * percent.raw();
    __int128 q = p / den;
    const __int128 r = p % den;
    const __int128 twice = (r < 0 ? -r : r) * 2;
    // The division cuts toward zero, so one step away from zero is due when the remainder is over
    // half, or exactly half with q odd: 2500000 gives 2, 3500000 gives 4 and -3500000 gives -4.
    if (twice > den || (twice == den && (q & 1) != 0))
        q += p < 0 ? -1 : 1;
    // Tested before narrowing, because the cast would give a wrong amount without any error.
    if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min())
        throw ECurrencyOverflow("apportioned share out of range");
    // The result still goes through HasuuSyori, so the shares of several departments need not add
    // up to the whole amount.
    return HasuuSyori(HasuuKirisute, Currency::fromRaw(static_cast<std::int64_t>(q)));
}

int CalcSisanhyoByTable(TBalanceRecs &balance, TBalanceSortRecs &sort, TCalcSisanhyoSettingRec setting,
                        bool first, const TTableCalcContext &ctx)
{
    return TSisanhyoByTable(balance, sort, setting, first, ctx).run();
}

int CalcSisanhyoByTable(TBalanceRecs &balance, TBalanceSortRecs &sort, TCalcSisanhyoSettingRec setting,
                        bool first)
{
    return CalcSisanhyoByTable(balance, sort, std::move(setting), first, OpenDataSetTableContext());
}

// The sort array is not used: past years are added to existing lines and make no new ones.
void CalcZenkiYosanByTable(TBalanceRecs &balance, TBalanceSortRecs &, TCalcSisanhyoSettingRec setting,
                           const TTableCalcContext &ctx)
{
    TZenkiYosanByTable(balance, setting, ctx).run();
}

void CalcZenkiYosanByTable(TBalanceRecs &balance, TBalanceSortRecs &sort, TCalcSisanhyoSettingRec setting)
{
    CalcZenkiYosanByTable(balance, sort, std::move(setting), OpenDataSetTableContext());
}

int GetSisanhyoByTable(TBalanceRecs &balance, TBalanceSortRecs &sort, TCalcSisanhyoSettingRec setting,
                       const TTableCalcContext &ctx)
{
    // One snapshot for the first pass and every apportionment pass.
    fb::OwnTransaction own(ctx.transaction);
    // Passes are needed when amounts are shared out with balance type 6, where BCODE names a
    // group. Each department has its own ratios, so one set cannot serve the sum: a common 1000 at
    // 30 percent for one department and 20 for another gives 300 and 200, which only separate
    // passes can work out.
    const bool passes = setting.BumonHaifu == 1 && setting.BalanceType == 6;
    TPassFigures figures;
    if (passes)
        figures.load(ctx.transaction);
    // Runs over the whole scope even when passes follow, because it makes the lines, entries and
    // sort keys. Its result is the one returned, since later runs do not report the last line
    // made.
    const int result = TSisanhyoByTable(balance, sort, setting, true, ctx, passes ? &figures : nullptr).run();
    if (passes) {
        // The first run's amounts cover the whole group, and the passes would be counted on top of
        // them if they stayed.
        for (TBALANCE &l : balance) {
            clearCurrentYear(l);
            for (THOJOUTIWAKE &e : l.HOJOUTIWAKE)
                clearCurrentYear(e);
        }
        runPasses(setting, ctx, [&](const TCalcSisanhyoSettingRec &pass) {
            TSisanhyoByTable(balance, sort, pass, false, ctx, &figures).run();
        });
    }
    own.commit();
    return result;
}

int GetSisanhyoByTable(TBalanceRecs &balance, TBalanceSortRecs &sort, TCalcSisanhyoSettingRec setting)
{
    return GetSisanhyoByTable(balance, sort, std::move(setting), OpenDataSetTableContext());
}

void GetZenkiByTable(TBalanceRecs &balance, TBalanceSortRecs &sort, TCalcSisanhyoSettingRec setting,
                     const TTableCalcContext &ctx)
{
    fb::OwnTransaction own(ctx.transaction);
    const bool lateStart = ctx.accInf.KAISINO > 1;
    // With a late start the past-year table supplies this opening and addYear adds to it, so the
    // value from the current-year run is removed first.
    if (setting.LayoutKbn == 0 && lateStart)
        for (TBALANCE &l : balance) {
            l.TOUKI_KISHU = Currency();
            for (int e = 0; e < l.HOJONUM; ++e)
                at(l.HOJOUTIWAKE, e).TOUKI_KISHU = Currency();
        }
    CalcZenkiYosanByTable(balance, sort, setting, ctx);
    if (setting.BumonHaifu == 1 && setting.BalanceType == 6) {
        // The first cell that belongs to the data set's own books; only cells before it are
        // cleared among the current ones, since the passes rebuild just those.
        const int firstOwnCell = lateStart ? MonthIdxToKikanNo(ctx.accInf.KAISINO - 1) : 1;
        for (TBALANCE &l : balance) {
            clearPastYears(l, lateStart, firstOwnCell);
            for (THOJOUTIWAKE &e : l.HOJOUTIWAKE)
                clearPastYears(e, lateStart, firstOwnCell);
        }
        runPasses(setting, ctx, [&](const TCalcSisanhyoSettingRec &pass) {
            CalcZenkiYosanByTable(balance, sort, pass, ctx);
        });
    }
    own.commit();
}

void GetZenkiByTable(TBalanceRecs &balance, TBalanceSortRecs &sort, TCalcSisanhyoSettingRec setting)
{
    GetZenkiByTable(balance, sort, std::move(setting), OpenDataSetTableContext());
}
