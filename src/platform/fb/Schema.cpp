/*
 * Answers questions about the database schema and reads or sets generators, each call with one
 * short statement in the caller's transaction. The existence checks differ only in their SQL:
 * countAboveZero() binds the names, runs the COUNT(*) and turns it into a bool. The generator
 * calls must put the name into the SQL text itself, so requireIdentifier() comes before anything
 * is started or sent. In both paths OwnTransaction is set up first and committed last, after the
 * query is gone.
 */
#include "platform/fb/Schema.h"

#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/TransactionGuard.h"

#include <QRegularExpression>

namespace fb {

namespace {

// Binds values by index into paramNames(), so their order must match the names there: fieldExists
// passes the table as 0 and the field as 1.
bool countAboveZero(Transaction &tr, const QString &sql, const QStringList &values)
{
    OwnTransaction own(tr);
    qint64 count = 0;
    {
        // The inner block ends the query's life before own.commit() can end the transaction it
        // runs in.
        Query q(tr);
        q.setSql(sql);
        for (int i = 0; i < values.size(); ++i)
            q.param(i).setString(values[i]);
        q.open();
        count = q.eof() ? 0 : q.field(0).asInt64();
    }
    own.commit();
    return count > 0;
}

void requireIdentifier(const QString &name)
{
    if (!isPlainIdentifier(name))
        throw Error::usage(QStringLiteral("\"%1\" is not a plain generator name").arg(name));
}

} // namespace

bool tableExists(Transaction &tr, const QString &table)
{
    // A table counts as present when it has a column.
    return countAboveZero(tr, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=:TABLE_NAME"),
                          {table});
}

bool fieldExists(Transaction &tr, const QString &table, const QString &field)
{
    return countAboveZero(tr,
                          QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS "
                                         "WHERE (RDB$RELATION_NAME=:TABLE_NAME) AND (RDB$FIELD_NAME=:FIELD_NAME)"),
                          {table, field});
}

// Counts one row per relation the view draws on, so a view over two tables gives 2; hence the test
// above zero, not for exactly one.
bool viewExists(Transaction &tr, const QString &view)
{
    return countAboveZero(tr, QStringLiteral("SELECT COUNT(*) FROM RDB$VIEW_RELATIONS WHERE (RDB$VIEW_NAME=:VIEW_NAME)"),
                          {view});
}

bool procedureExists(Transaction &tr, const QString &procedure)
{
    return countAboveZero(
        tr, QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE (RDB$PROCEDURE_NAME=:PROCEDURE_NAME)"),
        {procedure});
}

bool triggerExists(Transaction &tr, const QString &trigger)
{
    return countAboveZero(tr, QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE (RDB$TRIGGER_NAME=:TRIGGER_NAME)"),
                          {trigger});
}

bool isPlainIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    return re.match(name).hasMatch();
}

qint64 generatorValue(Transaction &tr, const QString &name)
{
    requireIdentifier(name);
    OwnTransaction own(tr);
    qint64 value = 0;
    {
        // A step of 0 reads the generator without moving it, and RDB$DATABASE has a single row, so
        // eof() is not asked.
        Query q(tr);
        q.setSql(QStringLiteral("SELECT GEN_ID(%1, 0) AS GENID FROM RDB$DATABASE").arg(name));
        q.open();
        value = q.field(0).asInt64();
    }
    own.commit();
    return value;
}

void setGeneratorValue(Transaction &tr, const QString &name, qint64 value)
{
    // Must precede the text: a plain name holds no "%", so the second arg() can only fill %2.
    requireIdentifier(name);
    OwnTransaction own(tr);
    {
        Query q(tr);
        // Neither the name nor the value can be a parameter here; the name is
        // checked above and the value is a formatted integer.
        q.setSql(QStringLiteral("SET GENERATOR %1 TO %2").arg(name).arg(value));
        q.execute();
    }
    own.commit();
}

} // namespace fb
