#pragma once
// Fixed test statements run through the client layer in a transaction of
// their own, for checking and preparing what a test's database holds.
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QLatin1Char>
#include <QString>
#include <QStringList>

namespace tvtest {

// Every row of a SELECT, columns joined by '|', values trimmed.
inline QStringList selectRows(fb::Database &db, const QString &sql)
{
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(tr);
    q.setSql(sql);
    QStringList out;
    for (q.open(); !q.eof(); q.next()) {
        QStringList cols;
        for (int i = 0; i < q.fieldCount(); ++i)
            cols << q.field(i).asString().trimmed();
        out << cols.join(QLatin1Char('|'));
    }
    q.close();
    tr.commit();
    return out;
}

// Runs a statement, its values bound by bind(query), and commits it.
template <typename Bind>
void execSql(fb::Database &db, const QString &sql, Bind bind)
{
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(tr);
    q.setSql(sql);
    bind(q);
    q.execute();
    tr.commit();
}

inline void execSql(fb::Database &db, const QString &sql)
{
    execSql(db, sql, [](fb::Query &) {});
}

} // namespace tvtest

namespace tvtest {

// A dump of a folder's files as "path hash" lines (ALines, a test's own) with
// each database told by its rows instead of its bytes: the engine's read of a
// data set (the backup a copy takes of its source) moves the counters of its
// header, never its rows.
inline QStringList DatabasesByRows(const QString &AFolder, QStringList ALines)
{
    for (QString &line : ALines) {
        const QString path = line.section(QLatin1Char(' '), 0, 0);
        if (!path.endsWith(QLatin1String(".fdb")))
            continue;
        fb::Database db;
        db.connect({AFolder + QLatin1Char('/') + path, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        line = path + QLatin1Char(' ') + selectRows(db, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 ORDER BY REC")).join(QLatin1Char(','))
               + QLatin1Char(' ')
               + selectRows(db, QStringLiteral("SELECT AGROUP, ACODE, ATEXT FROM ACCREG ORDER BY AGROUP, ACODE")).join(QLatin1Char(','));
        db.disconnect();
    }
    return ALines;
}

} // namespace tvtest
