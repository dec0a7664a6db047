#pragma once
// An SQL statement with named parameters, run in a transaction: a SELECT with
// a forward cursor, or any other statement (DML, DDL, EXECUTE PROCEDURE) run
// once. ":NAME" markers are bound by name (see NamedParams.h); values are never
// pasted into the text. Fields are read by name (without regard to case) or by
// index, with conversions in the manner of the accounting product's data
// access: NULL reads as an empty text, 0, an invalid date or false.
//
//   fb::Query q(tr);
//   q.setSql("SELECT NAME FROM T WHERE ID=:ID");
//   q.paramByName("ID").setInt(7);
//   for (q.open(); !q.eof(); q.next()) use(q.fieldByName("NAME").asString());
#include "platform/fb/Error.h"

#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <memory>
#include <variant>
#include <vector>

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
} // namespace Firebird

namespace fb {

namespace detail {
class Status;
}

class Database;
class Transaction;
class Query;

// A value bound to one named parameter (every place the name appears).
class Param {
public:
    QString name() const;
    void setNull();
    void setString(const QString &value);  // also fills text blobs (UTF-8)
    void setInt(int value);
    void setInt64(qint64 value);
    void setCurrency(Currency value);      // exact, as ten-thousandths
    // value * 10^scale (scale 0 or below), typed as the engine types a numeric
    // literal of that text: a 32-bit integer when the scale is 0 and it fits,
    // else a 64-bit integer with the scale. The engine converts it to the
    // column exactly as it would convert the literal.
    void setScaled(qint64 value, int scale);
    void setDouble(double value);
    void setDate(const QDate &value);      // an invalid date binds NULL
    void setTime(const QTime &value);      // an invalid time binds NULL
    void setDateTime(TDateTime value);
    void setDateTime(const QDateTime &value); // an invalid value binds NULL
    void setBool(bool value);              // 1/0 unless the column is BOOLEAN
    void setBytes(const QByteArray &value); // binary blobs and OCTETS text
    // A blob parameter filled from the device (from its current position to
    // its end) in pieces while the statement runs, so that a large file
    // never has to be held in memory.
    void setBlobFrom(std::shared_ptr<QIODevice> source);
    bool isNull() const;

private:
    friend class Query;
    Param(Query *q, int index) : m_query(q), m_index(index) {}
    Query *m_query;
    int m_index;
};

// One column of the current row.
class Field {
public:
    QString name() const;
    bool isNull() const;
    QString asString() const;
    int asInt() const;
    qint64 asInt64() const;
    Currency asCurrency() const;
    double asDouble() const;
    QDate asDate() const;
    QTime asTime() const;
    TDateTime asDateTime() const;
    QDateTime asQDateTime() const;
    bool asBool() const;
    QByteArray asBytes() const; // blob contents or the raw bytes of a text
    // The UTF-8 bytes of a VARCHAR text without a copy (what asString decodes),
    // valid until the query moves on; false for NULL and any other column,
    // which asString reads.
    bool textBytes(QByteArrayView &bytes) const;
    // Writes the blob of the current row into out piece by piece; answers the
    // bytes written (0 for NULL). Throws fb::Error, also when out fails.
    qint64 readBlobTo(QIODevice &out) const;

private:
    friend class Query;
    Field(Query *q, int index) : m_query(q), m_index(index) {}
    Query *m_query;
    int m_index;
};

class Query {
public:
    // Runs on the transaction's database (the first one of a multi-database transaction).
    explicit Query(Transaction &tr);
    Query(Database &db, Transaction &tr);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    // Setting new text closes the query, drops the prepared statement and the
    // parameter values.
    void setSql(const QString &sql);
    const QString &sql() const { return m_sql; }
    // With the check off the text goes to the server unchanged (for DDL of
    // procedures and triggers whose bodies use ":variable").
    void setParamCheck(bool on);
    // With the check off, names for the "?" markers of the text, in order of
    // position, to bind them by name (say the inputs of an EXECUTE BLOCK
    // whose body reads its variables with ":"). Cleared by setSql.
    void setMarkerNames(const QStringList &names);
    bool paramCheck() const { return m_paramCheck; }

    // Prepares in the query's transaction, which must be active.
    void prepare();
    void unprepare();
    bool isPrepared() const { return m_statement != nullptr; }

    int paramCount() const { return int(m_params.distinct.size()); }
    QStringList paramNames() const { return m_params.distinct; }
    bool hasParam(const QString &name) const;
    Param paramByName(const QString &name); // throws for an unknown name
    Param param(int index);                 // index into paramNames()
    // Of the prepared statement: whether the parameter's first marker takes
    // a blob, and then its sub-type and character set.
    bool paramIsBlob(int index, int *subType = nullptr, unsigned *charSet = nullptr);
    void clearParams();                     // every parameter back to NULL

    // A SELECT opens a cursor on its first row (eof() when there is none); an
    // EXECUTE PROCEDURE or a statement with RETURNING gives its one row.
    void open();
    // Moves to the next row; false (and eof()) after the last one.
    bool next();
    bool eof() const { return m_eof; }
    bool isOpen() const { return m_open; }
    void close();
    // Runs any statement; returns the rows inserted, updated or deleted. A
    // SELECT is opened as by open() and gives 0.
    quint64 execute();
    // Runs a statement without parameters or result rows in one call to the
    // engine, without keeping a prepared statement: for long runs of distinct
    // statements, each run once.
    void executeImmediate();

    int fieldCount() const { return int(m_columns.size()); }
    QStringList fieldNames() const;
    bool hasField(const QString &name) const;
    int fieldIndex(const QString &name) const; // -1 when absent
    Field fieldByName(const QString &name);   // throws for an unknown name
    Field field(int index);

    Database *database() const { return m_db; }
    Transaction *transaction() const { return m_tr; }

private:
    friend class Param;
    friend class Field;
    friend class Database;
    friend class Transaction;

    using BlobSource = std::shared_ptr<QIODevice>;
    struct Scaled {
        qint64 value = 0;
        int scale = 0;
    };
    using Value = std::variant<std::monostate, QString, qint32, qint64, Currency, double, QDate,
                               QTime, QDateTime, bool, QByteArray, BlobSource, Scaled>;

    struct Column {
        QString name;
        unsigned type = 0;
        int subType = 0;
        int scale = 0;
        unsigned length = 0;
        unsigned charSet = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };

    struct Cell;
    Cell cell(int index) const;
    // Integer and fixed-point columns read straight from the buffer (NULL
    // gives 0); false for any other type.
    bool exactNumber(int index, qint64 &number, int &scale) const;
    bool varcharBytes(int index, QByteArrayView &bytes) const;
    void requireUsable() const;
    void ensurePrepared();
    void run();
    void fetch();
    const unsigned char *rowData() const;
    const Column &column(int index) const;
    void setValue(int index, Value value);
    QByteArray readBlob(const Column &c) const;
    qint64 streamBlob(const Column &c, QIODevice &out) const;

    void databaseClosing();
    void forgetDatabase(Database *db);
    void forgetTransaction(Transaction *tr);

    Database *m_db = nullptr;
    Transaction *m_tr = nullptr;
    QString m_sql;
    bool m_paramCheck = true;
    struct Parsed {
        QString sql;
        QStringList names;
        QStringList distinct;
        std::vector<int> slot; // per marker: its index in distinct
    } m_params;
    std::vector<Value> m_values; // one per distinct name

    // One parameter marker of an input message.
    struct InSlot {
        unsigned type = 0; // 0 in a wanted slot: any type (a NULL)
        unsigned length = 0;
        int scale = 0;
        unsigned charSet = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };

    Firebird::IStatement *m_statement = nullptr;
    Firebird::IMessageMetadata *m_inMeta = nullptr;
    std::vector<InSlot> m_described; // the statement's own parameter types
    // Texts go in their column's length when the message stays small, so that
    // rows of a statement run many times share one message layout.
    bool m_describedLengths = false;
    Firebird::IMessageMetadata *m_inBuilt = nullptr; // the last input message layout
    std::vector<InSlot> m_built;
    unsigned m_inLength = 0;
    Firebird::IMessageMetadata *m_outMeta = nullptr;
    unsigned m_statementType = 0;
    std::vector<Column> m_columns;

    Firebird::IResultSet *m_cursor = nullptr;
    // Reused by every fetch: a status object per row costs an allocation.
    std::unique_ptr<detail::Status> m_fetchStatus;
    std::vector<std::uint64_t> m_row; // aligned buffer of the output message
    bool m_open = false;
    bool m_hasRow = false;
    bool m_eof = true;
    quint64 m_lastAffected = 0;
};

} // namespace fb
