/*
 * Builds a comparison trial balance by laying prior-year and budget rows over an already read
 * balance. The balance is read first and its cells before the opening month are emptied; the paper
 * and balance type then select stored procedures, or the runner's table route, to supply the
 * comparison rows. Totals come last: the period columns, then the openings, then the budgets, an
 * order that matters because the period passes reset the openings. Reading after the first step
 * happens in one transaction, which a guard object ends on every way out. Short overloads at the
 * end run the same work on the open data set.
 */
#include "trialbalance/HikakuSisanhyo.h"

#include "database/DataModule.h"
#include "database/MsdHoukoku.h"
#include "foundation/AccountingPeriod.h"
#include "foundation/GlobalRecords.h"
#include "trialbalance/BalanceIndex.h"
#include "trialbalance/GoukeiYosan.h"
#include "trialbalance/GoukeiZandaka.h"
#include "trialbalance/KGroupCodeTable.h"
#include "trialbalance/ZenkiYosanRows.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// A department is given unless the code is empty once characters up to
// U+0020 are trimmed off both ends.
bool departmentGiven(const QString &code)
{
    // One character above U+0020 is enough, so " 01 " counts as given and a blank-filled code does
    // not. An ideographic space lies above that limit and counts as given.
    for (const QChar c : code)
        if (c.unicode() > 0x20)
            return true;
    return false;
}

// The prior-year and budget statements of one combination; an empty text
// reads nothing.
struct THikakuStatements {
    QString zenki;
    QString yosan;
    // Set when the given code has to be expanded into a department list, with the statements run
    // once for each entry.
    bool perDepartment = false;
    bool emptyScode = false; // SCODE bound to the empty text
    // Set when the runner's zenkiByTable supplies the rows, in which case both texts stay empty.
    bool byTable = false;
};

// Chooses by paper first and type second; dept switches to the procedures that take a department
// code. A pair without an entry yields empty texts, and the caller then goes on to the totals
// without reading comparison rows.
THikakuStatements medicalStatements(int paper, int type, bool dept)
{
    // Leaving out the second text gives an empty yosan, which the caller takes as having no budget
    // to read.
    auto s = [](const char *z, const char *y = nullptr, bool perDept = false) {
        return THikakuStatements{QString::fromLatin1(z), y ? QString::fromLatin1(y) : QString(), perDept};
    };
    // Type 6 takes the table route on papers 0 to 4; on another paper it ends with empty texts.
    if (type == 6 && paper >= 0 && paper <= 4)
        return THikakuStatements{{}, {}, false, false, true};
    switch (paper) {
    case 0:
        switch (type) {
        case 0: return dept ? s("SELECT * FROM SP_KANENDO_BUMONGOKEI( :TAX, :BCODE, 0 ) ",
                                "SELECT * FROM SP_YOSAN_BUMONGOKEI( :TAX, :BCODE, 0 )")
                            : s("SELECT * From SP_KANENDO_ZANDAKA( '', :TAX , 0 ) ", "SELECT * FROM SP_YOSAN( :TAX, '' , 0 )");
        case 1: return dept ? s("SELECT * FROM SP_KANENDO_BUMONGOKEI( :TAX, :BCODE, :JIGYOU ) ",
                                "SELECT * FROM SP_YOSAN_BUMONGOKEI( :TAX, :BCODE, :JIGYOU )")
                            : s("SELECT * From SP_KANENDO_ZANDAKA( '', :TAX , :JIGYOU ) ",
                                "SELECT * FROM SP_YOSAN( :TAX ,'' ,:JIGYOU  )");
        case 2: return s("SELECT * From SP_KANENDO_ZANDAK_SISETU( :SCODE , :TAX ) ",
                         "SELECT * FROM SP_YOSAN_SISETU(:TAX, :SCODE )");
        case 3: return s("SELECT * From SP_KANENDO_BUMON_ZANDAKA( :SCODE, :BCODE, :TAX  ,:HAIBUN ) ",
                         "SELECT * FROM SP_YOSAN_BUMON( :TAX, :SCODE, :BCODE ,:HAIBUN )");
        case 4: return s("SELECT * From SP_KANENDO_BUMON_ZANDAKA( :SCODE, :BCODE,  :TAX ,:HAIBUN ) ",
                         "SELECT * FROM SP_YOSAN_BUMON( :TAX, :SCODE, :BCODE ,:HAIBUN )", true);
        // Runs the same procedures as type 3; the difference is the flag that repeats them per
        // department.
        case 5: return s("SELECT * FROM SP_KANENDO_ZANDAKA_GROUP( :GCODE , :TAX ) ",
                         "SELECT * FROM SP_YOSAN_GROUP( :TAX, :GCODE )");
        }
        break;
    case 1:
        // The budget statements of this paper name no :TAX, so the tax setting reaches the
        // prior-year statement alone.
        switch (type) {
        case 1: return dept ? s("SELECT * From SP_KANENDO_JIGYOBETUBUMON_A4(:TAX ,:BCODE, :JIGYOU ) ",
                                "SELECT * FROM SP_YOSAN_JIGYOBETUBUMON_A4( :BCODE, :JIGYOU )")
                            : s("SELECT * From SP_KANENDO_ZANDAKA_A4( '' ,:TAX ,:JIGYOU ) ",
                                "SELECT * FROM SP_YOSAN_A4( '' , :JIGYOU )");
        case 2: return s("SELECT * From SP_KANENDO_ZANDAKA_A4( :SCODE ,:TAX ,0 ) ", "SELECT * FROM SP_YOSAN_A4( :SCODE , 0 )");
        case 3: return s("SELECT * From SP_KANENDO_BUMON_ZANDAKA_A4(  :SCODE, :BCODE, :TAX ,:HAIBUN )",
                         "SELECT * FROM SP_YOSAN_BUMON_A4( :SCODE ,:BCODE ,:HAIBUN )");
        case 4: return s("SELECT * From SP_KANENDO_BUMON_ZANDAKA_A4( :SCODE, :BCODE ,:TAX ,:HAIBUN ) ",
                         "SELECT * FROM SP_YOSAN_BUMON_A4( :SCODE ,:BCODE ,:HAIBUN )", true);
        }
        break;
    // No type has a budget statement on this paper, so the budget step is skipped.
    case 2:
        switch (type) {
        case 0: {
            // Shares its text with type 2; the flag makes the caller bind an empty SCODE in place
            // of the code it was given.
            THikakuStatements st = s("SELECT * From SP_KANENDO_ZANDAKA_A3( :TAX, :SCODE ) ");
            st.emptyScode = true;
            return st;
        }
        case 1: return s("SELECT * From SP_KANENDO_JIGYOBETU_A3( :TAX, :JIGYOU ) ");
        case 2: return s("SELECT * From SP_KANENDO_ZANDAKA_A3( :TAX, :SCODE ) ");
        }
        break;
    // Both papers use one set of statements. Types 3 and 4 have no entry here and give empty
    // texts.
    case 3:
    case 4:
        switch (type) {
        case 0: return dept ? s("SELECT * FROM SP_KANENDO_BUMONGOKEI_KS( :TAX ,:BCODE, :JIGYOU )",
                                "SELECT * FROM SP_YOSAN_BUMONGOKEI_KS( :BCODE )")
                            : s("SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN( '','' , :TAX , 0)",
                                "SELECT * FROM SP_YOSAN_KESSAN( '','' , 0)");
        case 1: return s("SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN( '','' , :TAX, :JIGYOU) ",
                         "SELECT * FROM SP_YOSAN_KESSAN( '','' , :JIGYOU)");
        case 2: return s("SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN( :SCODE ,'', :TAX, 0) ",
                         "SELECT * FROM SP_YOSAN_KESSAN( :SCODE,'' , 0)");
        case 5: return s("SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN( '', :GCODE , :TAX , 0) ",
                         "SELECT * FROM SP_YOSAN_KESSAN( '',:GCODE ,0)");
        }
        break;
    }
    return {};
}

// The standard statements, the codes bound instead of formatted into the text.
THikakuStatements standardStatements(int paper, int type, bool dept)
{
    auto s = [](const char *z, const char *y = nullptr, bool perDept = false) {
        return THikakuStatements{QString::fromLatin1(z), y ? QString::fromLatin1(y) : QString(), perDept};
    };
    // Unlike the medical choice, the paper is not tested: type 6 takes the table route whatever it
    // is.
    if (type == 6)
        return THikakuStatements{{}, {}, false, false, true};
    switch (type) {
    case 0:
        // With a department, statements exist for papers 0 and 1; another paper gives empty texts.
        if (dept) {
            if (paper == 0)
                return s("SELECT * FROM SP_Kanendo_BumonGokei( :TAX,:BCODE)", "SELECT * FROM SP_Yosan_BumonGokei(:TAX,:BCODE)");
            if (paper == 1)
                return s("SELECT * FROM SP_Kanendo_BumonGokei_A4( :TAX,:BCODE)",
                         "SELECT * FROM SP_Yosan_BumonGokei_A4(:BCODE)");
            return {};
        }
        if (paper == 0)
            return s("SELECT * FROM SP_KANENDO_ZANDAKA( :TAX,'')", "SELECT * FROM SP_YOSAN( :TAX,'' )");
        if (paper == 1)
            return s("SELECT * FROM SP_KANENDO_ZANDAKA_A4( :TAX,'')", "SELECT * FROM SP_YOSAN_A4( '' )");
        if (paper == 2)
            return s("SELECT * FROM SP_KANENDO_ZANDAKA_A3( :TAX,'')");
        return {};
    case 1:
        if (paper == 0)
            return s("SELECT * FROM SP_KANENDO_GROUPZANDAKA( :TAX, :SCODE)", "SELECT * FROM SP_YOSAN_GROUP( :TAX,:SCODE )");
        // Serves every paper except 0, whereas types 0 and 2 give empty texts for papers they do
        // not list.
        return s("SELECT * FROM SP_KANENDO_GROUPZANDAKA_A4( :TAX, :SCODE)", "SELECT * FROM SP_YOSAN_GROUP_A4( :SCODE )");
    case 2:
        if (paper == 0)
            return s("SELECT * FROM SP_KANENDO_ZANDAKA( :TAX, :SCODE)", "SELECT * FROM SP_YOSAN( :TAX, :SCODE) ");
        if (paper == 1)
            return s("SELECT * FROM SP_KANENDO_ZANDAKA_A4( :TAX, :SCODE)", "SELECT * FROM SP_YOSAN_A4(:SCODE)");
        if (paper == 2)
            return s("SELECT * FROM SP_KANENDO_ZANDAKA_A3( :TAX, :SCODE)");
        return {};
    case 3:
    // Types 3 and 4 run the same procedures; type 4 alone asks for the department list.
    case 4:
        if (paper == 0)
            return s("SELECT * FROM SP_KANENDO_BUMON_ZANDAKA( :TAX, :SCODE,:BCODE,:HAIBUN)",
                     "SELECT * FROM SP_YOSAN_BUMON( :TAX,:SCODE,:BCODE,:HAIBUN ) ", type == 4);
        return s("SELECT * FROM SP_KANENDO_BUMON_ZANDAKA_A4( :TAX, :SCODE,:BCODE,:HAIBUN)",
                 "SELECT * FROM SP_YOSAN_BUMON_A4( :SCODE,:BCODE,:HAIBUN)", type == 4);
    }
    return {};
}

// The parameters a statement names, each bound once.
TSqlParams hikakuParams(const QString &sql, int tax, const QString &scode, const QString &bcode, int jigyou, int haifu)
{
    // The list is cut to the markers found in the text: "SP_YOSAN_A4( :SCODE , 0 )" gets SCODE and
    // nothing else, although the caller passes the full set of values.
    TSqlParams p;
    auto put = [&](const char *name, const QVariant &v) {
        const QString marker = u':' + QLatin1String(name);
        qsizetype at = 0;
        // ":SCODE" must not match inside a longer name.
        while ((at = sql.indexOf(marker, at)) >= 0) {
            const qsizetype end = at + marker.size();
            // The character after the marker decides. A letter, digit or underscore means a longer
            // name, and the search goes on behind it; a comma, blank, bracket or the end of the
            // text is a hit.
            if (end >= sql.size() || !(sql.at(end).isLetterOrNumber() || sql.at(end) == u'_')) {
                p.append({QString::fromLatin1(name), v});
                return;
            }
            at = end;
        }
    };
    put("TAX", tax);
    put("SCODE", scode);
    // GCODE and SCODE carry the same value, so the group statements receive their group code
    // through the caller's SCODE argument.
    put("GCODE", scode);
    put("BCODE", bcode);
    put("JIGYOU", jigyou);
    put("HAIBUN", haifu);
    return p;
}

void clearCells(TPeriodAmounts &e, TPeriodAmounts &t, int K)
{
    // Covers cells 0 to K - 1. Cell K and the negative indexes keep their amounts, and a K of 0
    // clears nothing.
    for (int p = 0; p <= K - 1; ++p) {
        e[p] = Currency();
        t[p] = Currency();
    }
}

// Expense kinds of the profit-and-loss accounts onto their lines.
void readKeihKubun(TSisanhyoRunner &runner, TBalanceRecs &B, int first)
{
    auto rows = runner.select(QStringLiteral("SELECT KCODE,KEIHKUBU FROM KAMOKUMST WHERE BPFLG='P' "), {});
    for (rows->open(); !rows->eof(); rows->next()) {
        const QString kcode = rows->asString(QStringLiteral("KCODE"));
        // The search starts behind the total lines and stops at the first line with the code. A
        // code without a line is ignored.
        for (int i = first; i < B.size(); ++i)
            if (B[i].KAMOKU.KCODE == kcode) {
                B[i].KAMOKU.KEIHKUBU = rows->asString(QStringLiteral("KEIHKUBU"));
                break;
            }
    }
    rows->close();
}

// KURIKOSI1 of the company settings; 0 without the row.
int readKurikosi1(TSisanhyoRunner &runner, const QString &sql)
{
    // Reads the first row at most. It needs a transaction already started on the runner, as both
    // callers arrange.
    auto rows = runner.select(sql, {});
    rows->open();
    const int v = rows->eof() ? 0 : rows->asInt(QStringLiteral("KURIKOSI1"));
    rows->close();
    return v;
}

// Packs the arguments into the record that zenkiByTable expects; no value is checked or changed on
// the way.
TCalcSisanhyoSettingRec zenkiSetting(const QString &bcode, int type, int tax, int haifu, int paper, int yousiki,
                                     int zenki)
{
    TCalcSisanhyoSettingRec s;
    s.BCODE = bcode;
    s.BalanceType = type;
    s.ZeiKbn = tax;
    s.BumonHaifu = haifu;
    s.LayoutKbn = paper;
    s.YousikiKbn = yousiki;
    s.ZenkiZeiAtukai = zenki;
    return s;
}

// Commits the snapshot transaction when the comparison leaves, also on an error.
class TCommitAtEnd {
public:
    // The guard keeps a reference, so the runner has to outlive it. Declared before startRead, it
    // also covers an error in the start itself.
    explicit TCommitAtEnd(TSisanhyoRunner &runner) : m_runner(runner) {}
    ~TCommitAtEnd()
    {
        if (m_done)
            return;
        // An exception leaving a destructor during unwinding would end the program, so a failed
        // commit is caught here and answered with a rollback.
        try {
            m_runner.commit();
        } catch (...) {
            m_runner.rollback();
        }
    }
    void commit()
    {
        // Set before the commit, so that a commit that throws reaches the caller and is not tried
        // a second time by the destructor.
        m_done = true;
        m_runner.commit();
    }

private:
    TSisanhyoRunner &m_runner;
    bool m_done = false;
};

using Terms = std::initializer_list<std::pair<int, int>>; // (sign, line)

// Field is a function giving a reference to one amount of a line, which lets one formula serve
// several opening fields. The sum is finished before dst is written, so dst may be among its own
// terms.
template <typename Field>
void openingAssign(TBalanceRecs &B, Field field, int dst, Terms terms)
{
    Currency v;
    for (const auto &[sign, line] : terms)
        v = sign > 0 ? v + field(lineAt(B, line)) : v - field(lineAt(B, line));
    field(lineAt(B, dst)) = v;
}

// Runs the body once for each of the four opening amounts. Every lambda has its own type, so the
// body must take its argument as auto.
template <typename Body>
void forEachOpening(Body &&body)
{
    body([](TBALANCE &l) -> Currency & { return l.TOUKI_KISHU; });
    body([](TBALANCE &l) -> Currency & { return l.KAISIZAN_A[0]; });
    body([](TBALANCE &l) -> Currency & { return l.KAISIZAN_A[1]; });
    body([](TBALANCE &l) -> Currency & { return l.KAISIZAN_A[2]; });
}

} // namespace

void CalcHikakuKisyu_Medical(TBalanceRecs &B)
{
    forEachOpening([&](auto field) {
        auto set = [&](int dst, Terms terms) { openingAssign(B, field, dst, terms); };
        set(2, {{1, 2}, {1, 1}});
        set(5, {{1, 2}, {1, 3}, {1, 4}});
        set(9, {{1, 6}, {1, 7}, {1, 8}});
        set(11, {{1, 5}, {1, 9}, {1, 10}});
        set(14, {{1, 12}, {1, 13}});
        set(19, {{1, 11}, {-1, 14}, {-1, 15}, {-1, 16}, {-1, 17}, {-1, 18}, {-1, 22}});
        set(21, {{1, 17}, {1, 18}, {1, 19}});
        set(23, {{1, 15}, {1, 16}, {1, 21}, {1, 22}});
        set(24, {{1, 14}, {1, 23}});
    });
}

// Repeats the balance-sheet formulas of the standard period totals on the openings. Both line
// numbers must come from a preceding CalcGoukeiZandaka_Standard pass, which also leaves the
// account sums that the formulas start from. A second run would add position 2 into 4 again.
void CalcHikakuKisyu_Standard(TBalanceRecs &B, int ALine3340, int ASagakuLine, const TACCINF &acc)
{
    auto R = [](int pos) { return int(KGroupRowTable[pos]); };
    forEachOpening([&](auto field) {
        auto set = [&](int dst, Terms terms) { openingAssign(B, field, dst, terms); };
        set(R(4), {{1, R(4)}, {1, R(2)}});
        set(R(10), {{1, R(4)}, {1, R(6)}, {1, R(8)}});
        set(R(18), {{1, R(12)}, {1, R(14)}, {1, R(16)}});
        set(R(22), {{1, R(10)}, {1, R(18)}, {1, R(20)}});
        set(R(30), {{1, R(24)}, {1, R(26)}, {1, R(28)}});
        set(R(38), {{1, R(34)}, {1, R(36)}});
        // With DATATYPE 1 the difference goes to ALine3340 and ASagakuLine is not used; otherwise
        // ASagakuLine takes it. Either way position 57 ends equal to position 22.
        if (acc.DATATYPE == 1) {
            set(ALine3340, {{1, R(22)}, {-1, R(30)}, {-1, R(32)}, {-1, R(38)}, {-1, R(40)}, {-1, R(42)},
                            {-1, R(49)}, {-1, R(51)}, {-1, R(53)}});
            set(R(42), {{1, R(42)}, {1, ALine3340}});
            set(R(44), {{1, R(40)}, {1, R(42)}});
            set(R(49), {{1, R(49)}, {1, R(32)}, {1, R(38)}, {1, R(44)}});
            set(R(55), {{1, R(49)}, {1, R(51)}, {1, R(53)}});
        } else {
            set(R(44), {{1, R(40)}, {1, R(42)}});
            set(ASagakuLine, {{1, R(22)}, {-1, R(30)}, {-1, R(32)}, {-1, R(38)}, {-1, R(44)}});
            set(R(55), {{1, R(32)}, {1, R(38)}, {1, R(44)}, {1, ASagakuLine}});
        }
        set(R(57), {{1, R(30)}, {1, R(55)}});
    });
}

bool GetHikakuSisanhyo_Medical(TBalanceRecs &B, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                               const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AHaifu,
                               int AJigyoKbn, int AYousikiKbn, int AZenkiZeiAtukai, TSisanhyoReadEnv &env)
{
    // A failed read returns before the transaction below is started, so there is nothing to end. B
    // may already have been changed by then.
    if (!GetSisanhyo_Medical(B, ASortRec, ASCODE, ABCODE, AZeiKbn, ABalanceType, APaperKbn, AYousikiKbn, AHaifu,
                             AJigyoKbn, env))
        return false;
    const TACCINF &acc = env.acc;
    // KAISINO counts from 1, hence the minus 1 for a zero-based month index. K is the cell of that
    // month, and the cells from 0 up to it are emptied in the loop.
    const int K = MonthIdxToKikanNo(acc.KAISINO - 1);
    for (TBALANCE &l : B) {
        // Must come before the clearing below, which may empty the balance it copies. With the
        // opening in month 1, this account's movement in cell 1 is set to its balance there.
        if (acc.KAISINO == 1 && l.KAMOKU.KCODE == QLatin1String("9301"))
            l.EZANDAKA[1] = l.TZANDAKA[1];
        clearCells(l.EZANDAKA, l.TZANDAKA, K);
        // The breakdown entries have their own amounts and are cleared over the same cells, so
        // that they stay in step with their line.
        for (THOJOUTIWAKE &e : l.HOJOUTIWAKE)
            clearCells(e.EZANDAKA, e.TZANDAKA, K);
    }

    TSisanhyoRunner &runner = env.runner;
    // Created ahead of startRead, so an exception in one of the later reads or totals still ends
    // the transaction.
    TCommitAtEnd end(runner);
    runner.startRead();
    // With AZenkiZeiAtukai 1 the prior year is read by the stored KURIKOSI1 setting, 0 if the row
    // is absent; otherwise it follows the tax setting of the current request.
    const int tax = AZenkiZeiAtukai == 1
                        ? readKurikosi1(runner, QStringLiteral("SELECT KURIKOSI1 FROM ACCDEF1 WHERE REC=1 "))
                        : AZeiKbn;
    readKeihKubun(runner, B, KGroupLineCount_Medical);

    const THikakuStatements st = medicalStatements(APaperKbn, ABalanceType, departmentGiven(ABCODE));
    TZenkiReadContext zctx{B, acc, APaperKbn, AJigyoKbn};
    if (st.byTable) {
        // Papers 3 and 4 pass format 1 and the caller's tax treatment; the other papers pass
        // format 2 and -1.
        const bool ks = APaperKbn >= 3;
        runner.zenkiByTable(B, ASortRec,
                            zenkiSetting(ABCODE, ABalanceType, tax, AHaifu, APaperKbn, ks ? 1 : 2,
                                         ks ? AZenkiZeiAtukai : -1));
    } else if (!st.zenki.isEmpty()) {
        // Holds just the given code, even an empty one, so the loop runs once for statements that
        // are not repeated per department.
        QStringList departments{ABCODE};
        if (st.perDepartment)
            GetGroupBumonList_Medical(departments, ASCODE, ABCODE, runner);
        const QString scode = st.emptyScode ? QString() : ASCODE;
        for (const QString &d : departments) {
            auto zrows = runner.select(st.zenki, hikakuParams(st.zenki, tax, scode, d, AJigyoKbn, AHaifu));
            ReadZenkiRows_Medical(zctx, *zrows);
            // Without a budget text the loop goes straight to the next department. Here prior-year
            // and budget rows alternate per department, while the standard layout reads the two in
            // separate loops.
            if (st.yosan.isEmpty())
                continue;
            auto yrows = runner.select(st.yosan, hikakuParams(st.yosan, tax, scode, d, AJigyoKbn, AHaifu));
            ReadYosanRows_Medical(zctx, *yrows);
        }
    }

    // Covers the negative columns as well as 0 to 16. The yearly openings are summed at p = 16,
    // and each pass resets TOUKI_KISHU, so the opening formulas can run only after this loop.
    for (int p = -32; p <= 16; ++p)
        CalcGoukeiZandaka_Medical(B, p, AJigyoKbn);
    CalcHikakuKisyu_Medical(B);
    // Budget totals are added onto what the lines hold, so each period is visited once. Cell 0
    // gets no budget total.
    for (int p = 1; p <= 15; ++p)
        CalcGoukeiYosan_Medical(B, p);
    // Committed explicitly so that a failure is thrown to the caller; the destructor would swallow
    // it.
    end.commit();
    return true;
}

bool GetHikakuSisanhyo_Standard(TBalanceRecs &B, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                                const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AHaifu,
                                int AHikakuYousiki, TSisanhyoReadEnv &env)
{
    TSisanhyoRunner &runner = env.runner;
    // AHikakuYousiki 1 has two effects: format 3 in place of 2 for the first read, and the stored
    // tax setting for the prior-year rows.
    const bool priorTax = AHikakuYousiki == 1;
    if (!GetSisanhyo_Standard(B, ASortRec, ASCODE, ABCODE, AZeiKbn, ABalanceType, APaperKbn, priorTax ? 3 : 2, AHaifu,
                              -1, env))
        return false;
    TCommitAtEnd end(runner);
    runner.startRead();
    int tax = AZeiKbn;
    if (priorTax) {
        tax = readKurikosi1(runner, QStringLiteral("SELECT KURIKOSI1 FROM ACCDEF1 WHERE REC=1"));
        // Any setting other than 1 is read as 0, so a stored 2 gives 0. The medical routine passes
        // the value on unchanged.
        if (tax != 1)
            tax = 0;
    }

    const TACCINF &acc = env.acc;
    const int K = MonthIdxToKikanNo(acc.KAISINO - 1);
    auto clearOpenings = [&](TYearOpenings &o) {
        // The first yearly opening survives when the opening month is 1. The other two are emptied
        // in every case.
        if (acc.KAISINO > 1)
            o[0] = Currency();
        o[1] = Currency();
        o[2] = Currency();
    };
    for (TBALANCE &l : B) {
        clearCells(l.EZANDAKA, l.TZANDAKA, K);
        clearOpenings(l.KAISIZAN_A);
        for (THOJOUTIWAKE &e : l.HOJOUTIWAKE) {
            clearCells(e.EZANDAKA, e.TZANDAKA, K);
            clearOpenings(e.KAISIZAN_A);
        }
    }
    // Starts at the first account line of the standard layout, since the lines before it are
    // totals.
    readKeihKubun(runner, B, KGroupLineCount);

    const THikakuStatements st = standardStatements(APaperKbn, ABalanceType, departmentGiven(ABCODE));
    TZenkiReadContext zctx{B, acc, APaperKbn, 0};
    if (st.byTable) {
        runner.zenkiByTable(B, ASortRec, zenkiSetting(ABCODE, ABalanceType, tax, AHaifu, APaperKbn, 2, -1));
    } else if (!st.zenki.isEmpty()) {
        QStringList departments{ABCODE};
        // Replaces the single-code case with the group's department list. Both loops below then
        // use the same list, so budget and prior-year rows cover the same departments.
        if (st.perDepartment)
            GetGroupBumonList_Standard(departments, ABCODE, runner);
        for (const QString &d : departments) {
            auto rows = runner.select(st.zenki, hikakuParams(st.zenki, tax, ASCODE, d, 0, AHaifu));
            ReadZenkiRows_Standard(zctx, *rows);
        }
        if (!st.yosan.isEmpty())
            for (const QString &d : departments) {
                auto rows = runner.select(st.yosan, hikakuParams(st.yosan, tax, ASCODE, d, 0, AHaifu));
                ReadYosanRows_Standard(zctx, *rows);
            }
    }

    // Each pass sets these again, and the values of the last one go to the opening formulas. With
    // DATATYPE 1 sagaku stays 0 and is not used.
    int line3340 = 0, sagaku = 0;
    // Each column is visited once, because the standard totals add onto the amounts already in the
    // lines.
    for (int p = -32; p <= 16; ++p)
        CalcGoukeiZandaka_Standard(B, p, acc, line3340, sagaku);
    CalcHikakuKisyu_Standard(B, line3340, sagaku, acc);
    for (int p = 1; p <= 15; ++p)
        CalcGoukeiYosan_Standard(B, p);
    end.commit();
    return true;
}

namespace {

// Throws when no data module exists, before DM is dereferenced. The runner works on the module's
// IBTransactionDATSS and the global AccInf.
TFbSisanhyoRunner openHikakuRunner()
{
    if (!DM)
        throw std::logic_error("no data module");
    return TFbSisanhyoRunner(DM->IBTransactionDATSS, AccInf);
}

} // namespace

bool GetHikakuSisanhyo_Medical(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                               const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AHaifu,
                               int AJigyoKbn, int AYousikiKbn, int AZenkiZeiAtukai)
{
    TFbSisanhyoRunner runner = openHikakuRunner();
    const bool zaidan = IsZaidanHojin();
    // IsKikinAri is asked only when the first flag is false, so the two flags are never both set.
    TSisanhyoReadEnv env{runner, AccInf, zaidan, !zaidan && IsKikinAri(), SystemDef.KessansyoTegataSosai};
    return GetHikakuSisanhyo_Medical(ABalanceRec, ASortRec, ASCODE, ABCODE, AZeiKbn, ABalanceType, APaperKbn, AHaifu,
                                     AJigyoKbn, AYousikiKbn, AZenkiZeiAtukai, env);
}

bool GetHikakuSisanhyo_Standard(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                                const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AHaifu,
                                int AHikakuYousiki)
{
    TFbSisanhyoRunner runner = openHikakuRunner();
    // The standard layout passes both of these flags as false, without asking IsZaidanHojin or
    // IsKikinAri.
    TSisanhyoReadEnv env{runner, AccInf, false, false, SystemDef.KessansyoTegataSosai};
    return GetHikakuSisanhyo_Standard(ABalanceRec, ASortRec, ASCODE, ABCODE, AZeiKbn, ABalanceType, APaperKbn, AHaifu,
                                      AHikakuYousiki, env);
}
