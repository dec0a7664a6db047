/*
 * Copies the total-line definitions of ACCTOTALNAME into the head of a work array; each row goes
 * to the index in its own ARRAYNUM, not to its place in the result. Both readers store group codes
 * and a name for each row, but write its sort record only when KESKUBUN fits the form kind. After
 * the loop, fixed lines are recoded, renamed or hidden with BalanceHiddenSortKey; these steps must
 * stay behind it, since a row read later would overwrite them. The arrays must have their size
 * before the call.
 */
#include "trialbalance/TotalLines.h"

#include "trialbalance/BalanceIndex.h"
#include "trialbalance/KGroupCodeTable.h"

namespace {

// ARRAYNUM comes from the data set: a value outside the arrays ends the read.
int arrayNum(TSisanhyoRowSource &rows, const TBalanceRecs &bal, const TBalanceSortRecs &sort)
{
    const int n = rows.asInt(QStringLiteral("ARRAYNUM"));
    // n indexes both arrays, so the shorter one sets the limit: 200 lines with 180 sort records
    // allow 0 to 179. An empty array gives -1 and refuses each row.
    const int high = int(qMin(bal.size(), sort.size())) - 1;
    if (n < 0 || n > high)
        throw ESisanhyoReadError(QStringLiteral("合計科目 %1 の行番号 %2 が試算表の行（0～%3）の外にあります")
                                     .arg(rows.asString(QStringLiteral("KGROUP")))
                                     .arg(n)
                                     .arg(high));
    return n;
}

// Compares as text, not as a number: "3900" gives B and "4180" gives P, but a three-digit "500"
// would sort behind "4000" and give P too.
QString bpflgOf(const QString &kgroup)
{
    return kgroup < QLatin1String("4000") ? QStringLiteral("B") : QStringLiteral("P");
}

} // namespace

void ReadTotalLines_Medical(TBalanceRecs &ABal, TBalanceSortRecs &ASort, TSisanhyoRunner &runner, int AJigyoKbn,
                            int AKessanKbn, bool AClearExtra, bool zaidanHojin, bool kikinAri)
{
    QString sql;
    // JK_JIGYOU is a bit mask, so one row can serve several categories: 5 passes the tests for 1
    // and for 4. Values without a case, such as 0 and 255, read the rows of bit 16.
    switch (AJigyoKbn) {
    case 1: sql = QStringLiteral("SELECT * FROM ACCTOTALNAME WHERE 1=BIN_AND( JK_JIGYOU, 1 ) ORDER BY KGROUP "); break;
    case 2: sql = QStringLiteral("SELECT * FROM ACCTOTALNAME WHERE 2=BIN_AND( JK_JIGYOU, 2 ) ORDER BY KGROUP "); break;
    case 4: sql = QStringLiteral("SELECT * FROM ACCTOTALNAME WHERE 4=BIN_AND( JK_JIGYOU, 4 ) ORDER BY KGROUP "); break;
    case 8: sql = QStringLiteral("SELECT * FROM ACCTOTALNAME WHERE 8=BIN_AND( JK_JIGYOU, 8 ) ORDER BY KGROUP "); break;
    default: sql = QStringLiteral("SELECT * FROM ACCTOTALNAME WHERE 16=BIN_AND( JK_JIGYOU,16 ) ORDER BY KGROUP "); break;
    }
    auto rows = runner.select(sql, {});
    rows->open();
    for (; !rows->eof(); rows->next()) {
        const int n = arrayNum(*rows, ABal, ASort);
        TBALANCE &l = ABal[n];
        const QString kgroup = rows->asString(QStringLiteral("KGROUP"));
        l.KAMOKU.GROUPM1 = l.KAMOKU.GROUPM2 = l.KAMOKU.GROUPR1 = l.KAMOKU.GROUPR2 = kgroup;
        l.KAMOKU.KCODE.clear();
        l.KAMOKU.KNAME = rows->asString(QStringLiteral("PLUSNAME"));
        const int kes = rows->asInt(QStringLiteral("KESKUBUN"));
        // 0 fits each form kind. With AKessanKbn 1, a row of KESKUBUN 2 still gets its codes and
        // name, but no BPFLG and no sort record.
        if (kes == 0 || kes == AKessanKbn) {
            l.KAMOKU.BPFLG = bpflgOf(kgroup);
            ASort[n].Rec = n;
            ASort[n].Key = l.KAMOKU.GROUPM1;
            if ((AJigyoKbn == 0 || AJigyoKbn == 255) && l.KAMOKU.GROUPM1 != QLatin1String("4180")) {
                l.KAMOKU.KNAME.replace(QStringLiteral("医業"), QStringLiteral("事業"));
                l.KAMOKU.KNAME.replace(QStringLiteral("臨時"), QStringLiteral("特別"));
                if (l.KAMOKU.GROUPM1 == QLatin1String("4480"))
                    l.KAMOKU.KNAME = QStringLiteral("その他事業収益合計");
            }
        }
        // These names replace PLUSNAME whether or not the row passed the KESKUBUN test above.
        const QString &g = l.KAMOKU.GROUPM1;
        if (g == QLatin1String("3180"))
            l.KAMOKU.KNAME = !zaidanHojin && kikinAri ? QStringLiteral("基金合計") : QStringLiteral("出資金合計");
        else if (g == QLatin1String("3800"))
            l.KAMOKU.KNAME = QStringLiteral("純資産の部合計");
        else if (g == QLatin1String("3900"))
            l.KAMOKU.KNAME = QStringLiteral("負債純資産の部合計");
        else if (g == QLatin1String("1108"))
            l.KAMOKU.KNAME = QStringLiteral("現金及び預金");
    }
    rows->close();
    if (AKessanKbn == 2)
        keyAt(ASort, 1).Key = BalanceHiddenSortKey;
    // Only first group codes change here. GROUPM2 and GROUPR2 keep the table's value, and ASort
    // keeps the key copied in the loop.
    lineAt(ABal, 18).KAMOKU.GROUPM1 = QStringLiteral("3460");
    ABal[18].KAMOKU.GROUPR1 = QStringLiteral("3460");
    lineAt(ABal, 32).KAMOKU.GROUPM1 = QStringLiteral("4800");
    ABal[32].KAMOKU.GROUPR1 = QStringLiteral("4800");
    lineAt(ABal, 39).KAMOKU.GROUPM1 = QStringLiteral("6780");
    if (AClearExtra)
        for (int i = 46; i <= 53; ++i) {
            keyAt(ASort, i).Key = BalanceHiddenSortKey;
            TKMKREC &k = lineAt(ABal, i).KAMOKU;
            k.GROUPM1.clear();
            k.GROUPM2.clear();
            k.KNAME.clear();
        }
}

void ReadTotalLines_Standard(TSisanhyoReadContext &ctx, bool ABumonCheck)
{
    TBalanceRecs &bal = ctx.lines;
    TBalanceSortRecs &sort = ctx.sort;
    {
        auto rows = ctx.runner.select(QStringLiteral("SELECT * FROM ACCTOTALNAME ORDER BY KGROUP "), {});
        rows->open();
        try {
            for (; !rows->eof(); rows->next()) {
                const int n = arrayNum(*rows, bal, sort);
                TBALANCE &l = bal[n];
                const QString kgroup = rows->asString(QStringLiteral("KGROUP"));
                l.KAMOKU.GROUPM1 = l.KAMOKU.GROUPM2 = kgroup;
                l.KAMOKU.KCODE.clear();
                l.KAMOKU.KNAME = rows->asString(QStringLiteral("PLUSNAME"));
                if ((ctx.balanceType == 10 || ctx.balanceType == 30) && rows->asInt(QStringLiteral("KESSAN_USE")) == 1) {
                    const QString t = rows->asString(QStringLiteral("KESSAN_TEXT"));
                    static const QList<int> bracket{5, 9, 10, 12, 13, 14, 23, 24, 25, 28,
                                                    30, 31, 32, 33, 37, 39, 40, 42, 43, 46};
                    if (bracket.contains(n))
                        l.KAMOKU.KNAME = QStringLiteral("【") + t + QStringLiteral("】");
                    else if (n >= 6 && n <= 8)
                        l.KAMOKU.KNAME = QStringLiteral("（") + t + QStringLiteral("）");
                    else if (n == 19 || n == 22)
                        l.KAMOKU.KNAME = t;
                }
                const int kes = rows->asInt(QStringLiteral("KESKUBUN"));
                if (kes == 0 || kes == ctx.yousikiKbn) {
                    l.KAMOKU.BPFLG = bpflgOf(kgroup);
                    sort[n].Rec = n;
                    sort[n].Key = l.KAMOKU.GROUPM1;
                }
            }
        } catch (...) {
            // arrayNum can throw in the middle of the rows, so the source is closed before the
            // error goes on to the caller.
            rows->close();
            throw;
        }
        rows->close();
    }
    // R takes a position in KGroupRowTable, while hide takes a line number; that is why the calls
    // below translate 6, 8 and 4 first but pass 47 as it is.
    auto R = [&](int pos) -> TBALANCE & { return lineAt(bal, KGroupRowTable[pos]); };
    auto hide = [&](int line) {
        keyAt(sort, line).Key = BalanceHiddenSortKey;
        lineAt(bal, line).KAMOKU.GROUPM1.clear();
        bal[line].KAMOKU.GROUPM2.clear();
    };
    R(68).KAMOKU.KNAME = R(80).KAMOKU.KNAME;
    if (ctx.yousikiKbn == 1) {
        for (int pos : {6, 8, 4})
            hide(KGroupRowTable[pos]);
    } else {
        hide(47);
    }
    if (ABumonCheck) {
        auto rows = ctx.runner.select(QStringLiteral("SELECT BUMON FROM ACCDEF1 WHERE REC=1"), {});
        rows->open();
        const bool departments = !rows->eof() && rows->asInt(QStringLiteral("BUMON")) == 1;
        rows->close();
        if (departments) {
            auto blank = [&](int from, int to) {
                // The table gives only the two end lines. What lies between them is blanked line
                // by line, so a line inside the range goes even if no table position names it.
                for (int i = KGroupRowTable[from]; i <= KGroupRowTable[to]; ++i) {
                    hide(i);
                    bal[i].KAMOKU.KNAME.clear();
                }
            };
            blank(1, 56);
            blank(102, 109);
        }
    }
}
