/*
 * Lets the trial-balance readers run without a database: TRecordingRunner takes the place of the
 * real runner, notes each call in events and keeps its statement or setting in a list for that
 * kind of call. What a test puts into answer, table and failOn before the read decides what comes
 * back, and the lists are checked afterwards. Rows come from accountRow, and subRow derives a
 * breakdown row from an account's row. Nothing here empties the lists, so several reads through
 * one runner add up in them.
 */
#pragma once
// A runner that records the statements of a trial-balance read and answers
// them from memory, and builders of procedure rows.
#include "trialbalance/SisanhyoRows.h"

#include "platform/fb/Error.h"

#include <QStringList>

#include <functional>
#include <optional>

class TRecordingRunner : public TSisanhyoRunner {
public:
    struct Call {
        QString sql;
        TSqlParams params;
        // Takes the first parameter of exactly this name; a name the statement did not have gives
        // an invalid QVariant, which toString() turns into an empty string.
        QVariant param(const QString &name) const
        {
            for (const auto &p : params)
                if (p.first == name)
                    return p.second;
            return QVariant();
        }
    };

    // Rows answered to a statement; none by default.
    std::function<QList<TMemoryRow>(const QString &sql, const TSqlParams &params)> answer;
    // The computation from tables; none by default.
    std::function<int(TBalanceRecs &, TBalanceSortRecs &, const TCalcSisanhyoSettingRec &)> table;
    // A statement containing this text raises a database error.
    QString failOn;

    QList<Call> selects;
    QList<Call> executes;
    QList<TCalcSisanhyoSettingRec> tableCalls;
    QList<TCalcSisanhyoSettingRec> zenkiTableCalls;
    // Keeps the order between different kinds of call, which the separate lists cannot show.
    QStringList events; // start, commit, rollback, select, execute, table, zenkiTable

    void startRead() override { events << QStringLiteral("start"); }
    void commit() override { events << QStringLiteral("commit"); }
    void rollback() override { events << QStringLiteral("rollback"); }
    std::unique_ptr<TSisanhyoRowSource> select(const QString &sql, const TSqlParams &params) override
    {
        // Logged before failOn is tested, so a statement that raises the error still appears in
        // events and selects.
        events << QStringLiteral("select");
        selects.append({sql, params});
        if (!failOn.isEmpty() && sql.contains(failOn))
            throw fb::Error(335544569, -204, QStringLiteral("Dynamic SQL Error\nprocedure unknown"));
        // Calling an empty std::function throws, so answer is tested first; without it the source
        // holds no rows.
        return std::make_unique<TMemoryRowSource>(answer ? answer(sql, params) : QList<TMemoryRow>());
    }
    void execute(const QString &sql, const TSqlParams &params) override
    {
        events << QStringLiteral("execute");
        executes.append({sql, params});
    }
    int byTable(TBalanceRecs &lines, TBalanceSortRecs &sort, const TCalcSisanhyoSettingRec &setting) override
    {
        events << QStringLiteral("table");
        tableCalls.append(setting);
        // Without a table function the lines and sort keys stay untouched and the result is 0.
        return table ? table(lines, sort, setting) : 0;
    }
    void zenkiByTable(TBalanceRecs &, TBalanceSortRecs &, const TCalcSisanhyoSettingRec &setting) override
    {
        events << QStringLiteral("zenkiTable");
        zenkiTableCalls.append(setting);
    }

    // The statements that read a procedure.
    QList<Call> procedureReads() const
    {
        QList<Call> out;
        // The space before SP_ limits the match to names that begin with it, so "FROM XSP_A" is
        // not counted.
        for (const Call &c : selects)
            if (c.sql.contains(QLatin1String(" SP_"), Qt::CaseInsensitive))
                out << c;
        return out;
    }
};

// One procedure row: an account with its opening and cell-1 sums.
inline TMemoryRow accountRow(const QString &kcode, const QString &user, const QString &g1, const QString &g2,
                             int dac, const QString &open = QStringLiteral("0"), const QString &kar1 = QStringLiteral("0"),
                             const QString &kas1 = QStringLiteral("0"), int hojcnt = 0)
{
    // The R groups are the M groups with the first character replaced, "3110" giving "R110", so a
    // test can tell which set a reader took.
    TMemoryRow r{{QStringLiteral("GROUPM1"), g1},         {QStringLiteral("GROUPM2"), g2},
                 {QStringLiteral("GROUPM3"), g1},         {QStringLiteral("GROUPR1"), QStringLiteral("R") + g1.mid(1)},
                 {QStringLiteral("GROUPR2"), QStringLiteral("R") + g2.mid(1)},
                 {QStringLiteral("USERCODE"), user},      {QStringLiteral("KCODE"), kcode},
                 {QStringLiteral("KNAME"), QStringLiteral("科目") + kcode},
                 {QStringLiteral("BSPL"), QStringLiteral("B")}, {QStringLiteral("TAISHAKU"), QString::number(dac)},
                 {QStringLiteral("HOJCNT"), QString::number(hojcnt)}, {QStringLiteral("MSTREC"), QStringLiteral("0")},
                 {QStringLiteral("SUBREC"), QStringLiteral("0")}, {QStringLiteral("KAISIZAN"), open},
                 {QStringLiteral("HCODE"), QString()},    {QStringLiteral("HNAME"), QString()}};
    // All sixteen cells get a value under two-digit names, KAR01 to KAR16; only cell 1 can differ
    // from zero.
    for (int c = 1; c <= 16; ++c) {
        r.insert(QString::asprintf("KAR%02d", c), c == 1 ? kar1 : QStringLiteral("0"));
        r.insert(QString::asprintf("KAS%02d", c), c == 1 ? kas1 : QStringLiteral("0"));
    }
    return r;
}

// A sub-account row of an account.
inline TMemoryRow subRow(const TMemoryRow &account, const QString &hcode, const QString &open,
                         const QString &kar1 = QStringLiteral("0"))
{
    // Starts from the whole account row, so group codes, TAISHAKU and HOJCNT stay equal to the
    // account's; the inserts below replace single fields.
    TMemoryRow r = account;
    r.insert(QStringLiteral("HCODE"), hcode);
    r.insert(QStringLiteral("HNAME"), QStringLiteral("補助") + hcode);
    r.insert(QStringLiteral("KAISIZAN"), open);
    r.insert(QStringLiteral("KAR01"), kar1);
    // Reset because the copy would otherwise bring the account's own cell-1 credit sum into the
    // sub-account.
    r.insert(QStringLiteral("KAS01"), QStringLiteral("0"));
    return r;
}
