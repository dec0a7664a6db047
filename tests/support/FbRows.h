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
