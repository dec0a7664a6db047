// The total lines from ACCTOTALNAME of both layouts, on rows held in memory.
#include "SisanhyoRecorder.h"

#include "trialbalance/KGroupCodeTable.h"
#include "trialbalance/TotalLines.h"

#include <gtest/gtest.h>

namespace {

// Builds one ACCTOTALNAME row, with numbers as text. ARRAYNUM is the index of the line the row
// fills, so total("1108", 1, ...) ends up in lines[1]. The names go through fromUtf8 because they
// hold Japanese text.
TMemoryRow total(const char *kgroup, int n, const char *name, int keskubun = 0, int kessanUse = 0,
                 const char *kessanText = "")
{
    return {{QStringLiteral("KGROUP"), QString::fromLatin1(kgroup)},
            {QStringLiteral("ARRAYNUM"), QString::number(n)},
            {QStringLiteral("PLUSNAME"), QString::fromUtf8(name)},
            {QStringLiteral("KESKUBUN"), QString::number(keskubun)},
            {QStringLiteral("KESSAN_USE"), QString::number(kessanUse)},
            {QStringLiteral("KESSAN_TEXT"), QString::fromUtf8(kessanText)},
            {QStringLiteral("BUMON"), QStringLiteral("0")}};
}

// Runs the readers without a database: answer() sets the rows the runner returns, fresh() supplies
// cleared arrays, and the test then calls a reader and checks lines and sort. The readers write
// into these arrays in place, so fresh() comes before each read to keep one case from showing in
// the next.
class TotalLinesTest : public ::testing::Test {
protected:
    void fresh(int size)
    {
        lines = TBalanceRecs(size);
        sort = TBalanceSortRecs(size);
        ClearBalanceRecs(lines, sort);
    }
    void answer(QList<TMemoryRow> rows, int bumon = 0)
    {
        // The rows are captured by value, since the runner calls this after answer() has returned.
        runner.answer = [rows, bumon](const QString &sql, const TSqlParams &) -> QList<TMemoryRow> {
            // The department query is recognised by its opening text and gets one row with the
            // flag. Other statements get all the rows, whatever their WHERE clause says, so
            // conditions in the SQL have to be checked on the statement text.
            if (sql.startsWith(QLatin1String("SELECT BUMON")))
                return {{{QStringLiteral("BUMON"), QString::number(bumon)}}};
            return rows;
        };
    }

    TBalanceRecs lines;
    TBalanceSortRecs sort;
    // Keeps the statements it receives in selects and replies through its answer function.
    TRecordingRunner runner;
    TACCINF acc;
};

TEST_F(TotalLinesTest, MedicalNamesByCategoryAndFormKind)
{
    const QList<TMemoryRow> rows = {
        total("1108", 1, "現金預金"),          total("3180", 9, "出資金計"),
        total("4110", 25, "医業収益臨時計"),   total("4180", 26, "医業収益計"),
        total("4480", 27, "付帯収益計"),       total("3800", 30, "純資産", 3),
        total("6780", 39, "費用計"),
    };
    struct Case {
        int jigyo;
        const char *sql;
        const char *n25, *n26, *n27;
    };
    const Case cases[] = {
        {0, "SELECT * FROM ACCTOTALNAME WHERE 16=BIN_AND( JK_JIGYOU,16 ) ORDER BY KGROUP ", "事業収益特別計", "医業収益計",
         "その他事業収益合計"},
        {255, "SELECT * FROM ACCTOTALNAME WHERE 16=BIN_AND( JK_JIGYOU,16 ) ORDER BY KGROUP ", "事業収益特別計",
         "医業収益計", "その他事業収益合計"},
        {1, "SELECT * FROM ACCTOTALNAME WHERE 1=BIN_AND( JK_JIGYOU, 1 ) ORDER BY KGROUP ", "医業収益臨時計",
         "医業収益計", "付帯収益計"},
        {4, "SELECT * FROM ACCTOTALNAME WHERE 4=BIN_AND( JK_JIGYOU, 4 ) ORDER BY KGROUP ", "医業収益臨時計",
         "医業収益計", "付帯収益計"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.jigyo);
        fresh(BalanceRecMaxMedical);
        answer(rows);
        // Statements pile up over the cases; without this the count of 1 would fail from the
        // second case on.
        runner.selects.clear();
        ReadTotalLines_Medical(lines, sort, runner, c.jigyo, 2, false, false, true);
        ASSERT_EQ(runner.selects.size(), 1);
        // The whole text is compared, so even a changed blank in the statement fails here.
        EXPECT_EQ(runner.selects[0].sql, QString::fromLatin1(c.sql));
        EXPECT_EQ(lines[25].KAMOKU.KNAME, QString::fromUtf8(c.n25));
        EXPECT_EQ(lines[26].KAMOKU.KNAME, QString::fromUtf8(c.n26));
        EXPECT_EQ(lines[27].KAMOKU.KNAME, QString::fromUtf8(c.n27));
        // The side follows the group code: 4110 gives "P", 3180 gives "B".
        EXPECT_EQ(lines[25].KAMOKU.BPFLG, QStringLiteral("P"));
        EXPECT_EQ(lines[9].KAMOKU.BPFLG, QStringLiteral("B"));
        EXPECT_EQ(sort[25].Key, QStringLiteral("4110"));
        EXPECT_EQ(lines[25].KAMOKU.GROUPR2, QStringLiteral("4110"));
        // Fixed names, also for a row whose form kind does not apply.
        EXPECT_EQ(lines[1].KAMOKU.KNAME, QStringLiteral("現金及び預金"));
        EXPECT_EQ(lines[9].KAMOKU.KNAME, QStringLiteral("基金合計"));
        EXPECT_EQ(lines[30].KAMOKU.KNAME, QStringLiteral("純資産の部合計"));
        // This row has KESKUBUN 3 and the read uses form kind 2, so the line gets its fixed name
        // but no side, and its key is hidden.
        EXPECT_EQ(lines[30].KAMOKU.BPFLG, QString());
        EXPECT_EQ(sort[30].Key, BalanceHiddenSortKey);
        // Form kind 2 hides line 1; fixed codes of lines 18, 32 and 39.
        EXPECT_EQ(sort[1].Key, BalanceHiddenSortKey);
        EXPECT_EQ(lines[18].KAMOKU.GROUPM1, QStringLiteral("3460"));
        EXPECT_EQ(lines[32].KAMOKU.GROUPR1, QStringLiteral("4800"));
        EXPECT_EQ(lines[39].KAMOKU.GROUPM1, QStringLiteral("6780"));
    }
    // A foundation is "出資金合計" even with a fund; the extra lines emptied.
    fresh(BalanceRecMaxMedical);
    answer(rows + QList<TMemoryRow>{total("4700", 47, "特別計")});
    ReadTotalLines_Medical(lines, sort, runner, 1, 3, true, true, true);
    EXPECT_EQ(lines[9].KAMOKU.KNAME, QStringLiteral("出資金合計"));
    EXPECT_EQ(sort[30].Key, QStringLiteral("3800"));
    EXPECT_EQ(sort[1].Key, QStringLiteral("1108"));
    EXPECT_EQ(lines[47].KAMOKU.GROUPM1, QString());
    // Emptying stops short of GROUPR1, which still holds the code of the row, while GROUPM1 is
    // blank and the key hidden.
    EXPECT_EQ(lines[47].KAMOKU.GROUPR1, QStringLiteral("4700"));
    EXPECT_EQ(sort[47].Key, BalanceHiddenSortKey);
}

TEST_F(TotalLinesTest, StandardSettlementTextsFormKindsAndDepartments)
{
    SetKGroupCodeTable(false);
    const QList<TMemoryRow> rows = {
        total("3999", 6, "純資産", 0, 1, "株主資本"), total("4000", 11, "売上", 0, 1, "売上高"),
        total("1100", 5, "現金", 0, 1, "現金預金"),   total("3700", 19, "剰余金", 0, 1, "利益"),
        total("5100", 29, "原価", 2),                  total("5200", 35, "製造原価"),
    };
    struct Case {
        int type;
        const char *n6, *n11, *n5, *n19;
    };
    // Types 10 and 30 use KESSAN_TEXT where type 20 keeps PLUSNAME. The form depends on the row:
    // 3999 gets round brackets, 1100 gets 【】, 3700 gets none, and 4000 keeps "売上" although its
    // KESSAN_USE is 1.
    const Case cases[] = {{10, "（株主資本）", "売上", "【現金預金】", "利益"},
                          {30, "（株主資本）", "売上", "【現金預金】", "利益"},
                          {20, "純資産", "売上", "現金", "剰余金"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        fresh(BalanceRecMaxStandard);
        answer(rows);
        TSisanhyoReadContext ctx{lines, sort, runner, acc, 4, c.type, 0};
        ReadTotalLines_Standard(ctx, false);
        EXPECT_EQ(lines[6].KAMOKU.KNAME, QString::fromUtf8(c.n6));
        EXPECT_EQ(lines[11].KAMOKU.KNAME, QString::fromUtf8(c.n11));
        EXPECT_EQ(lines[5].KAMOKU.KNAME, QString::fromUtf8(c.n5));
        EXPECT_EQ(lines[19].KAMOKU.KNAME, QString::fromUtf8(c.n19));
        // Codes 3999 and 4000 sit on either side of the boundary between "B" and "P".
        EXPECT_EQ(lines[6].KAMOKU.BPFLG, QStringLiteral("B"));
        EXPECT_EQ(lines[11].KAMOKU.BPFLG, QStringLiteral("P"));
        // Form kind 0: the row of kind 2 fills its line but stays hidden.
        EXPECT_EQ(lines[29].KAMOKU.GROUPM1, QStringLiteral("5100"));
        EXPECT_EQ(sort[29].Key, BalanceHiddenSortKey);
        // The line at position 68 takes the name at position 80; line 47 hidden.
        EXPECT_EQ(lines[KGroupRowTable[68]].KAMOKU.KNAME, QStringLiteral("製造原価"));
        EXPECT_EQ(sort[47].Key, BalanceHiddenSortKey);
    }

    // Form kind 1 hides the lines at positions 6, 8 and 4.
    fresh(BalanceRecMaxStandard);
    answer({total("1180", 3, "a"), total("1280", 4, "b"), total("1120", 2, "c"), total("1190", 47, "d")});
    TSisanhyoReadContext ctx1{lines, sort, runner, acc, 0, 0, 1};
    ReadTotalLines_Standard(ctx1, false);
    // Each of these lines has a row in the answer, so a hidden key and a blank GROUPM1 show that
    // the form kind overrides the row.
    for (int line : {2, 3, 4}) {
        EXPECT_EQ(sort[line].Key, BalanceHiddenSortKey) << line;
        EXPECT_EQ(lines[line].KAMOKU.GROUPM1, QString()) << line;
    }
    EXPECT_EQ(sort[47].Key, QStringLiteral("1190"));

    // Departments kept: the balance-sheet totals are hidden and emptied.
    for (int bumon : {0, 1}) {
        // The same four rows are read under both flags, so the flag alone makes the difference
        // between the two rounds.
        fresh(BalanceRecMaxStandard);
        answer({total("1100", 1, "a"), total("3800", 27, "b"), total("4100", 28, "c"), total("8100", 42, "d")}, bumon);
        TSisanhyoReadContext ctx2{lines, sort, runner, acc, 0, 3, 0};
        ReadTotalLines_Standard(ctx2, true);
        for (int line : {1, 27, 42}) {
            EXPECT_EQ(sort[line].Key == BalanceHiddenSortKey, bumon == 1) << line;
            EXPECT_EQ(lines[line].KAMOKU.KNAME.isEmpty(), bumon == 1) << line;
        }
        EXPECT_EQ(sort[28].Key, QStringLiteral("4100"));
    }
}

TEST_F(TotalLinesTest, ArrayNumOutsideTheArraysFailsNamingTheRow)
{
    struct Case {
        bool medical;
        int n;
    };
    // One number below zero and one past the end for each layout, as the two have different
    // capacities.
    for (const Case c : {Case{false, -1}, Case{false, 500}, Case{true, 700}, Case{true, -3}}) {
        SCOPED_TRACE(c.n);
        fresh(c.medical ? BalanceRecMaxMedical : BalanceRecMaxStandard);
        answer({total("1100", 1, "a"), total("2100", c.n, "b")});
        try {
            if (c.medical) {
                ReadTotalLines_Medical(lines, sort, runner, 0, 0, false, false, false);
            } else {
                TSisanhyoReadContext ctx{lines, sort, runner, acc};
                ReadTotalLines_Standard(ctx, false);
            }
            // FAIL() returns from the test, so the first case without an exception also ends the
            // remaining ones.
            FAIL() << "no failure";
        } catch (const ESisanhyoReadError &e) {
            // The message has to carry both the group code and the number, so that the bad row can
            // be found in the table.
            EXPECT_TRUE(e.text().contains(QStringLiteral("2100"))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString::number(c.n))) << e.text().toStdString();
        }
        // The valid row comes first and is already stored when the second one fails: after the
        // exception the arrays hold a partial result.
        EXPECT_EQ(lines[1].KAMOKU.GROUPM1, QStringLiteral("1100"));
    }
}

} // namespace
