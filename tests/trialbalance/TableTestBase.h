/*
 * Gives each table-computation test a database of its own: set-up copies the template into a
 * temporary directory, connects and creates the snapshot transaction, and tear-down releases them
 * in reverse. A test calls load() before computing, because it writes the rows and sets the
 * company information that ctx() hands over together with the snapshot. sisanhyo() and entry()
 * then run a computation on cleared arrays and return these with the last line number in a Result,
 * which is searched by account code or sort key.
 */
#pragma once
// A copy of the company template holding a BalanceFixture data set, its
// snapshot transaction and the helpers the table-computation suites share.
#include "BalanceFixture.h"
#include "TestDatabases.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "trialbalance/BalanceCommon.h"
#include "trialbalance/TableBalance.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class TableTestBase : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tvtest::TestDatabases::useEmbeddedEnvironment(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(m_dir.path()));
        m_db.connect(fb::ConnectParams{m_path, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        m_snapshot = std::make_unique<fb::Transaction>(m_db, fb::TransactionKind::Snapshot);
    }

    void TearDown() override
    {
        // The transaction was built on m_db, so it has to go before the connection closes.
        m_snapshot.reset();
        m_db.disconnect();
    }

    // Writes the data set and takes its company information.
    void load(const tvtest::BalanceFixture &fixture)
    {
        fixture.write(m_db);
        m_acc = fixture.accInf();
    }

    // Built anew on each call, so changes a test makes to m_acc after load() reach the next
    // computation.
    TTableCalcContext ctx() { return TTableCalcContext{*m_snapshot, m_acc}; }

    // Cleared work arrays of the standard capacity.
    void fresh(TBalanceRecs &lines, TBalanceSortRecs &sort) const
    {
        lines = TBalanceRecs(BalanceRecMaxStandard);
        sort = TBalanceSortRecs(BalanceRecMaxStandard);
        ClearBalanceRecs(lines, sort);
    }

    struct Result {
        TBalanceRecs lines;
        TBalanceSortRecs sort;
        int last = 0;
        // The line of an account code (or layout key), or null.
        const TBALANCE *byCode(const QString &kcode) const
        {
            // last is inclusive; the size check ends the search if last lies beyond the array.
            for (int i = firstLine; i <= last && i < lines.size(); ++i)
                if (lines.at(i).KAMOKU.KCODE == kcode)
                    return &lines.at(i);
            return nullptr;
        }
        const TBALANCE *byKey(const QString &key) const
        {
            // Sort position and line number can differ: a match at i leads through Rec to the line
            // itself.
            for (int i = firstLine; i <= last && i < sort.size(); ++i)
                if (sort.at(i).Key == key)
                    return &lines.at(sort.at(i).Rec);
            return nullptr;
        }
        // Both searches start here, so lines below 51 have to be read by index.
        int firstLine = 51;
    };

    Result sisanhyo(const TCalcSisanhyoSettingRec &s)
    {
        Result r;
        fresh(r.lines, r.sort);
        r.last = CalcSisanhyoByTable(r.lines, r.sort, s, true, ctx());
        return r;
    }

    Result entry(const TCalcSisanhyoSettingRec &s)
    {
        Result r;
        fresh(r.lines, r.sort);
        r.last = GetSisanhyoByTable(r.lines, r.sort, s, ctx());
        return r;
    }

    static TCalcSisanhyoSettingRec scope(const QString &scode, const QString &bcode, int zei = 0,
                                         int layout = 0, int sgroup = 1, int bgroup = 1)
    {
        TCalcSisanhyoSettingRec s;
        s.SCODE = scode;
        s.SGROUP = sgroup;
        s.BCODE = bcode;
        s.BGROUP = bgroup;
        s.ZeiKbn = zei;
        s.LayoutKbn = layout;
        return s;
    }

    void execSql(const QString &sql)
    {
        // Call this before the snapshot starts: under Firebird's snapshot isolation a running
        // transaction does not see rows committed later.
        fb::Transaction tr(m_db);
        tr.start();
        fb::Query q(tr);
        q.setSql(sql);
        q.execute();
        tr.commit();
    }

    // Declared first and so destroyed last: the directory holding the database file outlives m_db
    // and m_snapshot.
    QTemporaryDir m_dir;
    QString m_path;
    fb::Database m_db;
    std::unique_ptr<fb::Transaction> m_snapshot;
    TACCINF m_acc;
};
