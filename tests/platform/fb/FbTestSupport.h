#pragma once
// Shared fixture of the database-layer tests: a private lock folder for the
// embedded engine per process and a fresh temporary folder per test.
#include "platform/fb/Database.h"
#include "platform/fb/EmbeddedEnv.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// Readable QString values in assertion messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace fbtest {

// Sets FIREBIRD_LOCK / FIREBIRD_TMP once, before the first Firebird call.
inline void ensureEmbeddedEnvironment()
{
    static QTemporaryDir processDir;
    static const bool ok = processDir.isValid() && fb::useEmbeddedTempEnvironment(processDir.path());
    ASSERT_TRUE(ok) << "cannot prepare the embedded engine's lock folder";
}

inline fb::ConnectParams embedded(const QString &path)
{
    // The embedded engine trusts the process; it still wants a user name.
    return fb::ConnectParams(path, QStringLiteral("SYSDBA"), QString());
}

// Runs one statement in its own transaction.
inline quint64 exec(fb::Database &db, const QString &sql)
{
    fb::Transaction tr(db);
    tr.start();
    quint64 n = 0;
    {
        fb::Query q(tr);
        q.setParamCheck(false);
        q.setSql(sql);
        n = q.execute();
    }
    tr.commit();
    return n;
}

// SELECT COUNT(*) in a fresh read-committed transaction.
inline qint64 count(fb::Database &db, const QString &table)
{
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(tr);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    q.open();
    const qint64 n = q.field(0).asInt64();
    tr.commit();
    return n;
}

class FbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureEmbeddedEnvironment();
        ASSERT_TRUE(m_dir.isValid());
    }

    QString path(const QString &file) const { return m_dir.filePath(file); }

    // Creates a database file in the test folder and connects db to it.
    void createDb(fb::Database &db, const QString &file = QStringLiteral("test.fdb"))
    {
        db.create(embedded(path(file)));
    }

    QTemporaryDir m_dir;
};

} // namespace fbtest
