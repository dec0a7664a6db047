/*
 * Picks a pair of SQL statements by layout, scope and kind of corporation, runs them and passes
 * the rows to the readers that fill the balance lines. ReadComparisonByProcedures drives this: it
 * takes the pair from the medical or the standard table, lists the departments if the pair asks
 * for it, and binds only the parameters each text names. FreeComparisonCells is not called by it;
 * a caller uses it after the current-year read and before this one, since a later call would wipe
 * the prior-year figures.
 */
#pragma once
// The prior-year and budget part of a comparison trial balance through the
// data set's procedures, for suites that check the stand-ins on fixture data:
// the statements of each layout and scope (with bound parameters), the
// freeing of the cells the prior year fills, and the read of one scope into
// lines the current-year read has filled.
#include "foundation/AccInfRec.h"
#include "foundation/AccountingPeriod.h"
#include "platform/fb/Transaction.h"
#include "trialbalance/SisanhyoRead.h"
#include "trialbalance/ZenkiYosanRows.h"

#include <QString>
#include <QStringList>

struct TComparisonStatements {
    // Empty means that nothing is read for this layout and scope; no pair has a budget statement
    // without this one.
    QString zenki;
    QString yosan; // empty: the layout reads no budget
    // Set for type 4 alone: the statements then run once for each department of a list instead of
    // once for the given code.
    bool perDepartment = false;
    bool isEmpty() const { return zenki.isEmpty(); }
};

// Paper selects the layout first, then type the scope. Combinations without a statement, such as
// paper 1 with type 0 or 5, give an empty pair. Whether the department is blank matters only for
// types 0 and 1.
inline TComparisonStatements ComparisonStatements_Medical(int paper, int type, bool blankB)
{
    switch (paper) {
    case 0:
        switch (type) {
        case 0:
            // The procedures take their arguments in different orders, here '' before :TAX in one
            // and after it in the other. Binding by name keeps the caller free of that order.
            return blankB ? TComparisonStatements{QStringLiteral("SELECT * From SP_KANENDO_ZANDAKA( '', :TAX , 0 ) "),
                                                  QStringLiteral("SELECT * FROM SP_YOSAN( :TAX, '' , 0 )")}
                          : TComparisonStatements{QStringLiteral("SELECT * FROM SP_KANENDO_BUMONGOKEI( :TAX, :BCODE, 0 ) "),
                                                  QStringLiteral("SELECT * FROM SP_YOSAN_BUMONGOKEI( :TAX, :BCODE, 0 )")};
        case 1:
            // The same procedures as type 0, with :JIGYOU where type 0 passes a fixed 0.
            return blankB
                       ? TComparisonStatements{QStringLiteral("SELECT * From SP_KANENDO_ZANDAKA( '', :TAX , :JIGYOU ) "),
                                               QStringLiteral("SELECT * FROM SP_YOSAN( :TAX ,'' ,:JIGYOU  )")}
                       : TComparisonStatements{
                             QStringLiteral("SELECT * FROM SP_KANENDO_BUMONGOKEI( :TAX, :BCODE, :JIGYOU ) "),
                             QStringLiteral("SELECT * FROM SP_YOSAN_BUMONGOKEI( :TAX, :BCODE, :JIGYOU )")};
        case 2:
            return {QStringLiteral("SELECT * From SP_KANENDO_ZANDAK_SISETU( :SCODE , :TAX ) "),
                    QStringLiteral("SELECT * FROM SP_YOSAN_SISETU(:TAX, :SCODE )")};
        case 3:
        case 4:
            // Types 3 and 4 share their texts; only the per-department flag tells them apart.
            return {QStringLiteral("SELECT * From SP_KANENDO_BUMON_ZANDAKA( :SCODE, :BCODE, :TAX  ,:HAIBUN ) "),
                    QStringLiteral("SELECT * FROM SP_YOSAN_BUMON( :TAX, :SCODE, :BCODE ,:HAIBUN )"), type == 4};
        case 5:
            return {QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA_GROUP( :GCODE , :TAX ) "),
                    QStringLiteral("SELECT * FROM SP_YOSAN_GROUP( :TAX, :GCODE )")};
        default:
            return {};
        }
    case 1:
        switch (type) {
        case 1:
            return blankB
                       ? TComparisonStatements{QStringLiteral("SELECT * From SP_KANENDO_ZANDAKA_A4( '' ,:TAX ,:JIGYOU ) "),
                                               QStringLiteral("SELECT * FROM SP_YOSAN_A4( '' , :JIGYOU )")}
                       : TComparisonStatements{
                             QStringLiteral("SELECT * From SP_KANENDO_JIGYOBETUBUMON_A4(:TAX ,:BCODE, :JIGYOU ) "),
                             QStringLiteral("SELECT * FROM SP_YOSAN_JIGYOBETUBUMON_A4( :BCODE, :JIGYOU )")};
        case 2:
            return {QStringLiteral("SELECT * From SP_KANENDO_ZANDAKA_A4( :SCODE ,:TAX ,0 ) "),
                    QStringLiteral("SELECT * FROM SP_YOSAN_A4( :SCODE , 0 )")};
        case 3:
        case 4:
            return {QStringLiteral("SELECT * From SP_KANENDO_BUMON_ZANDAKA_A4(  :SCODE, :BCODE, :TAX ,:HAIBUN)"),
                    QStringLiteral("SELECT * FROM SP_YOSAN_BUMON_A4( :SCODE ,:BCODE ,:HAIBUN )"), type == 4};
        default:
            return {};
        }
    case 2:
        switch (type) {
        case 0:
            // The statements of this layout have no budget counterpart, so the second text stays
            // empty and the read skips that step.
            return {QStringLiteral("SELECT * From SP_KANENDO_ZANDAKA_A3( :TAX, '' ) "), QString()};
        case 1:
            return {QStringLiteral("SELECT * From SP_KANENDO_JIGYOBETU_A3( :TAX, :JIGYOU ) "), QString()};
        case 2:
            return {QStringLiteral("SELECT * From SP_KANENDO_ZANDAKA_A3( :TAX, :SCODE ) "), QString()};
        default:
            return {};
        }
    default:
        return {};
    }
}

// The standard statements, the codes bound instead of formatted in.
inline TComparisonStatements ComparisonStatements_Standard(int paper, int type, bool blankB)
{
    // Here type is examined before paper, the reverse of the medical function. Types 1, 3 and 4
    // use the A4 statements for every paper other than 0.
    switch (type) {
    case 0:
        if (!blankB) {
            if (paper == 0)
                return {QStringLiteral("SELECT * FROM SP_Kanendo_BumonGokei( :TAX, :BCODE)"),
                        QStringLiteral("SELECT * FROM SP_Yosan_BumonGokei(:TAX, :BCODE)")};
            if (paper == 1)
                return {QStringLiteral("SELECT * FROM SP_Kanendo_BumonGokei_A4( :TAX, :BCODE)"),
                        QStringLiteral("SELECT * FROM SP_Yosan_BumonGokei_A4(:BCODE)")};
            return {};
        }
        // With a blank department, type 0 shares the statements of type 2 and differs only in the
        // code argument set below.
        [[fallthrough]];
    case 2: {
        // Only one of these two fixed texts is put into the SQL, never a code itself. For paper 1,
        // type 0 ends in ( :TAX, '') and type 2 in ( :TAX, :SCODE), which is bound later.
        const QString s = type == 0 ? QStringLiteral("''") : QStringLiteral(":SCODE");
        if (paper == 0)
            return {QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA( :TAX, %1)").arg(s),
                    QStringLiteral("SELECT * FROM SP_YOSAN( :TAX, %1)").arg(s)};
        if (paper == 1)
            return {QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA_A4( :TAX, %1)").arg(s),
                    QStringLiteral("SELECT * FROM SP_YOSAN_A4( %1 )").arg(s)};
        if (paper == 2)
            return {QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA_A3( :TAX, %1)").arg(s), QString()};
        return {};
    }
    case 1:
        if (paper == 0)
            return {QStringLiteral("SELECT * FROM SP_KANENDO_GROUPZANDAKA( :TAX, :GCODE)"),
                    QStringLiteral("SELECT * FROM SP_YOSAN_GROUP( :TAX, :GCODE )")};
        return {QStringLiteral("SELECT * FROM SP_KANENDO_GROUPZANDAKA_A4( :TAX, :GCODE)"),
                QStringLiteral("SELECT * FROM SP_YOSAN_GROUP_A4( :GCODE )")};
    case 3:
    case 4:
        if (paper == 0)
            return {QStringLiteral("SELECT * FROM SP_KANENDO_BUMON_ZANDAKA( :TAX, :SCODE, :BCODE, :HAIBUN)"),
                    QStringLiteral("SELECT * FROM SP_YOSAN_BUMON( :TAX, :SCODE, :BCODE, :HAIBUN ) "), type == 4};
        return {QStringLiteral("SELECT * FROM SP_KANENDO_BUMON_ZANDAKA_A4( :TAX, :SCODE, :BCODE, :HAIBUN)"),
                QStringLiteral("SELECT * FROM SP_YOSAN_BUMON_A4( :SCODE, :BCODE, :HAIBUN)"), type == 4};
    default:
        return {};
    }
}

// Empties the cells the prior-year statement fills: 0 up to the cell before
// the month the data set starts in, on lines and breakdown entries, and (as
// the standard comparison does) the two past openings.
inline void FreeComparisonCells(TBalanceRecs &lines, const TACCINF &acc)
{
    // KAISINO counts from 1 and the conversion from 0, hence the minus one. If k is 0, the loop
    // below does not run and only the two openings are emptied.
    const int k = MonthIdxToKikanNo(acc.KAISINO - 1);
    // Generic, because lines and breakdown entries are different types that share these field
    // names. KAISIZAN_A[0] is left as it is.
    auto clear = [k](auto &l) {
        for (int p = 0; p <= k - 1; ++p) {
            l.EZANDAKA[p] = Currency();
            l.TZANDAKA[p] = Currency();
        }
        l.KAISIZAN_A[1] = Currency();
        l.KAISIZAN_A[2] = Currency();
    };
    for (TBALANCE &l : lines) {
        clear(l);
        for (THOJOUTIWAKE &e : l.HOJOUTIWAKE)
            clear(e);
    }
}

// Reads the prior-year and budget statements of one scope into the lines;
// answers the number of departments read (0: the layout and scope read nothing).
inline int ReadComparisonByProcedures(fb::Transaction &tr, const TACCINF &acc, TBalanceRecs &lines,
                                      const QString &scode, const QString &bcode, int zei, int type, int paper,
                                      int jigyo)
{
    // Both values are needed: DATATYPE 3 with another CODETYPE takes the standard statements and
    // readers.
    const bool medical = acc.DATATYPE == 3 && acc.CODETYPE == 1;
    // A code of spaces counts as blank when the statement is chosen, but bcode itself is passed on
    // untrimmed.
    const bool blankB = bcode.trimmed().isEmpty();
    const TComparisonStatements st = medical ? ComparisonStatements_Medical(paper, type, blankB)
                                             : ComparisonStatements_Standard(paper, type, blankB);
    // Leaves before the runner is created, so the transaction is not touched when there is nothing
    // to read.
    if (st.isEmpty())
        return 0;
    TFbSisanhyoRunner runner(tr, acc);
    runner.startRead();
    // Without perDepartment the list stays at this one entry, blank or not, so the loop runs once
    // and the answer is 1.
    QStringList departments{bcode};
    if (st.perDepartment) {
        if (medical)
            GetGroupBumonList_Medical(departments, scode, bcode, runner);
        else
            GetGroupBumonList_Standard(departments, bcode, runner);
    }
    auto params = [&](const QString &sql, const QString &b) {
        TSqlParams p;
        auto put = [&](const char *name, const QVariant &v) {
            // Adds a parameter only if the text contains its name after a colon. The A4 budget
            // statements, for instance, have no :TAX, so zei is left out for them although every
            // value is offered to every statement.
            if (sql.contains(u':' + QLatin1String(name)))
                p.append({QString::fromLatin1(name), v});
        };
        put("TAX", zei);
        put("SCODE", scode);
        // The same argument serves as facility or group code; a statement names one of the two,
        // depending on the scope.
        put("GCODE", scode);
        put("BCODE", b);
        put("JIGYOU", jigyo);
        put("HAIBUN", 0);
        return p;
    };
    TZenkiReadContext ctx{lines, acc, paper, jigyo};
    for (const QString &b : departments) {
        // Each department's prior-year rows are read before its budget rows, and both go through
        // the same context, so the departments all end up in the same lines.
        auto rows = runner.select(st.zenki, params(st.zenki, b));
        medical ? ReadZenkiRows_Medical(ctx, *rows) : ReadZenkiRows_Standard(ctx, *rows);
        if (st.yosan.isEmpty())
            continue;
        auto budget = runner.select(st.yosan, params(st.yosan, b));
        medical ? ReadYosanRows_Medical(ctx, *budget) : ReadYosanRows_Standard(ctx, *budget);
    }
    // Comes after the loop, when the row sets of every department have been read and released.
    runner.commit();
    return int(departments.size());
}
