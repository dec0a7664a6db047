/*
 * Prepares an SQL statement, binds its parameters, runs it and decodes the rows it gives back.
 * setSql splits the text into markers and values, ensurePrepared asks the server for the layout of
 * both messages, run fills the input message and fetches the first row, and next overwrites the
 * same row buffer with the following one. Param and Field are handles made of a query and an
 * index: one writes the value list, the other reads the row buffer at the moment of the call. The
 * query enters itself in lists of its database and transaction, and either pointer may become null
 * later.
 */
#include "platform/fb/Query.h"

#include "platform/fb/Database.h"
#include "platform/fb/FbApi.h"
#include "platform/fb/NamedParams.h"
#include "platform/fb/Transaction.h"

#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace fb {

using detail::Status;

namespace {

constexpr int CharSetNone = 0;
constexpr int CharSetOctets = 1;
constexpr int CharSetUnicodeFss = 3;
constexpr int CharSetUtf8 = 4;
// Together with the two-byte length stored in front, a varying value of this size takes 32767
// bytes.
constexpr qsizetype MaxVaryingBytes = 32765;
// Piece size for writing and reading blobs; streaming one through a device holds a single piece in
// memory at a time.
constexpr unsigned BlobChunk = 32768;
// ISC dates count days from 1858-11-17 (Julian day 2400001).
constexpr qint64 IscDateJulianOffset = 2400001;

// Entry n is 10^n. The table ends at 10^18, the largest power of ten a signed 64-bit number can
// hold; pow10 guards the index.
const qint64 Pow10[] = {1LL,
                        10LL,
                        100LL,
                        1000LL,
                        10000LL,
                        100000LL,
                        1000000LL,
                        10000000LL,
                        100000000LL,
                        1000000000LL,
                        10000000000LL,
                        100000000000LL,
                        1000000000000LL,
                        10000000000000LL,
                        100000000000000LL,
                        1000000000000000LL,
                        10000000000000000LL,
                        100000000000000000LL,
                        1000000000000000000LL};

// Faults found on this side carry a Firebird code and SQL code, so a caller that tests codes need
// not know where a conversion failed.
Error arithmetic(const QString &what)
{
    return Error(Error::ArithmeticException, -802,
                 QStringLiteral("arithmetic exception, numeric overflow, or string truncation\n%1").arg(what));
}

Error conversion(const QString &text)
{
    return Error(Error::ConversionError, -413, QStringLiteral("conversion error from string \"%1\"").arg(text));
}

qint64 pow10(int n)
{
    // A scale from the server or a sum such as 4 + scale ends up here as an index, so it is
    // checked before the table is read.
    if (n < 0 || n > 18)
        throw arithmetic(QStringLiteral("scale out of range"));
    return Pow10[n];
}

ISC_DATE encodeDate(const QDate &d)
{
    return ISC_DATE(d.toJulianDay() - IscDateJulianOffset);
}

QDate decodeDate(ISC_DATE d)
{
    return QDate::fromJulianDay(qint64(d) + IscDateJulianOffset);
}

ISC_TIME encodeTime(const QTime &t)
{
    // Firebird counts a time in ten-thousandths of a second, Qt in thousandths: 12:00:00.500 is
    // 43200500 ms and becomes 432005000.
    return ISC_TIME(t.msecsSinceStartOfDay()) * 10;
}

QTime decodeTime(ISC_TIME t)
{
    // The division drops the fourth decimal of the second, which QTime cannot hold.
    return QTime::fromMSecsSinceStartOfDay(int(t / 10));
}

// Exact decimal text of value * 10^scale, without trailing zeros.
QString decimalText(qint64 value, int scale)
{
    // Here the zeros are appended as text, so a large scale cannot overflow: 12 with scale 3 gives
    // "12000". Zero stays "0" instead of becoming a row of zeros.
    if (scale >= 0) {
        QString s = QString::number(value);
        if (value != 0)
            s += QString(scale, u'0');
        return s;
    }
    const int digits = -scale;
    // The sign is taken off in unsigned arithmetic, because the lowest 64-bit value has no
    // positive counterpart in qint64.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    const quint64 div = quint64(pow10(digits));
    QString s = QString::number(magnitude / div);
    quint64 frac = magnitude % div;
    if (frac != 0) {
        // The fraction is padded on the left before its trailing zeros go: 1005 with scale -2
        // leaves a remainder of 5, which must read "05" to give "10.05", while 1250 gives "12.5".
        QString f = QString::number(frac).rightJustified(digits, u'0');
        while (f.endsWith(u'0'))
            f.chop(1);
        s += u'.' + f;
    }
    if (value < 0)
        s.prepend(u'-');
    return s;
}

// value * 10^scale as ten-thousandths; more than four decimals round half to even.
Currency scaledToCurrency(qint64 value, int scale)
{
    // Up to four decimals the value is only multiplied and stays exact: 1234 with scale -2 is
    // 12.34, times 10^2 gives 123400 ten-thousandths.
    if (scale >= -4) {
        qint64 raw = 0;
        if (__builtin_mul_overflow(value, pow10(4 + scale), &raw))
            throw arithmetic(QStringLiteral("value does not fit a currency"));
        return Currency::fromRaw(raw);
    }
    const qint64 div = pow10(-4 - scale);
    qint64 q = value / div;
    const qint64 r = value % div;
    // Comparing twice the remainder with the divisor finds the half without fractions. With scale
    // -5 the divisor is 10: 12345 leaves 5 on an even 1234 and stays there, 12355 leaves 5 on an
    // odd 1235 and goes to 1236.
    const quint64 twice = (r < 0 ? quint64(-r) : quint64(r)) * 2;
    if (twice > quint64(div) || (twice == quint64(div) && (q % 2) != 0))
        q += value < 0 ? -1 : 1;
    return Currency::fromRaw(q);
}

qint64 scaledToInt64(qint64 value, int scale)
{
    if (scale >= 0) {
        qint64 out = 0;
        if (__builtin_mul_overflow(value, pow10(scale), &out))
            throw arithmetic(QStringLiteral("value does not fit a 64-bit integer"));
        return out;
    }
    // 199 with scale -2 gives 1 and -199 gives -1. Currency conversion rounds instead, so the two
    // can differ by more than the type suggests.
    return value / pow10(-scale); // the fraction is cut toward zero
}

double scaledToDouble(qint64 value, int scale)
{
    // Dividing by a positive power is closer than multiplying by 0.01 and the like, which a double
    // cannot hold exactly: 1234 with scale -2 is computed as 1234 / 100.
    return scale >= 0 ? double(value) * double(pow10(scale)) : double(value) / double(pow10(-scale));
}

// Text values are cut to their declared number of characters: the server pads
// CHAR columns of multi-byte character sets to the full byte length.
QString fixedText(const QByteArray &bytes, unsigned byteLength, unsigned charSet)
{
    // A CHAR(3) column in UTF-8 has 12 bytes; "ab" arrives with ten blanks behind it and must come
    // out as "ab" and one blank, since 12 / 4 is 3 characters.
    QString s = QString::fromUtf8(bytes);
    int bytesPerChar = 1;
    if (charSet == CharSetUtf8)
        bytesPerChar = 4;
    else if (charSet == CharSetUnicodeFss)
        bytesPerChar = 3;
    // With one byte per character the byte length is the character count, so nothing is cut.
    if (bytesPerChar == 1)
        return s;
    const qsizetype chars = qsizetype(byteLength / unsigned(bytesPerChar));
    qsizetype units = 0;
    qsizetype codePoints = 0;
    while (units < s.size() && codePoints < chars) {
        // The declared length counts code points while QString counts UTF-16 units, so a surrogate
        // pair moves two units but counts once. Cutting by units would shorten such text too far
        // or split a pair.
        units += (s[units].isHighSurrogate() && units + 1 < s.size()) ? 2 : 1;
        ++codePoints;
    }
    s.truncate(units);
    return s;
}

// The slash form is tried first, as it is the one Cell::toText writes; ISO form comes second. The
// error quotes the text as given, blanks included.
QDate parseDate(const QString &text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("yyyy/MM/dd"));
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid())
        throw conversion(text);
    return d;
}

QTime parseTime(const QString &text)
{
    const QString t = text.trimmed();
    // QTime::fromString wants the whole text to match its format, so the forms are tried one after
    // the other until one fits.
    for (const QString &f : {QStringLiteral("hh:mm:ss.zzz"), QStringLiteral("hh:mm:ss"), QStringLiteral("hh:mm")}) {
        const QTime v = QTime::fromString(t, f);
        if (v.isValid())
            return v;
    }
    throw conversion(text);
}

QDateTime parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    const qsizetype blank = t.indexOf(u' ');
    if (blank < 0) {
        // Without a blank the text may still hold both parts in ISO form, joined by a T. If that
        // fails it is read as a date alone, at midnight.
        const QDateTime iso = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (iso.isValid())
            return iso;
        return QDateTime(parseDate(t), QTime(0, 0));
    }
    // The split is at the first blank; further blanks between the parts are trimmed by parseTime.
    // "2024/03/05 14:30" gives "2024/03/05" and "14:30".
    return QDateTime(parseDate(t.left(blank)), parseTime(t.mid(blank + 1)));
}

// Copies the bytes instead of casting the buffer pointer, which keeps clear of alignment and
// aliasing rules. The size written is that of T, so callers name the type explicitly to match the
// slot in the message.
template <typename T>
void put(unsigned char *buffer, unsigned offset, T value)
{
    std::memcpy(buffer + offset, &value, sizeof value);
}

// The counterpart of put: T must have the size of the column's wire type, since neither the type
// nor the end of the buffer is checked here.
template <typename T>
T get(const unsigned char *buffer, unsigned offset)
{
    T value;
    std::memcpy(&value, buffer + offset, sizeof value);
    return value;
}

} // namespace

// One decoded column value of the current row.
struct Query::Cell {
    // The kind tells which members hold the value: Scaled uses number and scale, Stamp both date
    // and time, Octets and Blob the bytes. The others keep their defaults, so switch on kind
    // before reading them.
    enum Kind { Null, Text, Octets, Scaled, Real, Date, Time, Stamp, Boolean, Blob } kind = Null;
    QString text;
    QByteArray bytes;
    qint64 number = 0;
    int scale = 0;
    double real = 0;
    QDate date;
    QTime time;
    bool boolean = false;
    bool textBlob = false;

    // The value as Field::asString gives it.
    QString toText() const;
};

QString Query::Cell::toText() const
{
    switch (kind) {
    case Null:
        return {};
    case Text:
        return text;
    case Octets:
        // Latin-1 maps each byte to the character of the same number, so binary data passes
        // through without loss; UTF-8 decoding would replace invalid sequences.
        return QString::fromLatin1(bytes);
    case Scaled:
        return decimalText(number, scale);
    case Real:
        // Fifteen significant digits hide the noise of binary fractions: 0.1 reads "0.1" and not
        // "0.10000000000000001".
        return QString::number(real, 'g', 15);
    case Date:
        return date.toString(QStringLiteral("yyyy/MM/dd"));
    case Time:
        return time.toString(QStringLiteral("hh:mm:ss"));
    case Stamp:
        // A midnight time stamp reads as its date alone.
        if (time == QTime(0, 0))
            return date.toString(QStringLiteral("yyyy/MM/dd"));
        // Fractions of a second are left out of the text; asTime and asQDateTime still deliver the
        // milliseconds.
        return QDateTime(date, time).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    case Boolean:
        return boolean ? QStringLiteral("True") : QStringLiteral("False");
    case Blob:
        return textBlob ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    }
    return {};
}

// ---------------------------------------------------------------- Query

namespace {
// Turns a null database into an error before the delegated constructor takes a reference to it.
Database &databaseOf(Transaction &tr)
{
    if (!tr.database())
        throw Error::usage(QStringLiteral("the transaction's database no longer exists"));
    return *tr.database();
}
} // namespace

Query::Query(Transaction &tr) : Query(databaseOf(tr), tr) {}

// Takes the database separately because a transaction can cover several. Whether it covers this
// one is tested in requireUsable, not here.
Query::Query(Database &db, Transaction &tr) : m_db(&db), m_tr(&tr)
{
    // The lists hold this object's address, so it must not move, and the destructor has to take it
    // out again.
    m_db->m_queries.append(this);
    m_tr->m_queries.append(this);
}

Query::~Query()
{
    // Comes first, while the database and transaction pointers are as the rest of the code expects
    // them. Both may be null by now if either object went before the query.
    unprepare();
    if (m_db)
        m_db->m_queries.removeAll(this);
    if (m_tr)
        m_tr->m_queries.removeAll(this);
}

// Replaces the statement and everything derived from the old text. The values are reset to NULL
// even when a name appears in both texts, so parameters must be set after this call.
void Query::setSql(const QString &sql)
{
    unprepare();
    m_sql = sql;
    if (m_paramCheck) {
        const NamedParamSql parsed = parseNamedParams(sql);
        m_params = {parsed.sql, parsed.names, parsed.distinct, {}};
        m_params.slot.reserve(size_t(parsed.names.size()));
        // The slot list leads from a marker to its value. For "A = :X or B = :Y or C = :x" the
        // names are X, Y, X, the distinct ones X, Y, and the slots 0, 1, 0, so one value serves
        // the first and third marker.
        for (const QString &name : parsed.names)
            m_params.slot.push_back(int(parsed.distinct.indexOf(name)));
    } else {
        // The text goes to the server untouched. If it has question marks, setMarkerNames must
        // name them before it is prepared, or the counts will not agree.
        m_params = {sql, {}, {}, {}};
    }
    m_values.assign(size_t(m_params.distinct.size()), Value{});
}

// Names the question marks of a text set with the parameter check off, in order of position; a
// repeated name shares one value. Call it after setSql, which clears the names. Their number is
// compared with the statement's markers at prepare time, not here.
void Query::setMarkerNames(const QStringList &names)
{
    if (m_paramCheck)
        throw Error::usage(QStringLiteral("marker names need the parameter check off"));
    unprepare();
    m_params.names.clear();
    for (const QString &name : names)
        m_params.names << name.toUpper();
    m_params.distinct.clear();
    m_params.slot.clear();
    for (const QString &name : std::as_const(m_params.names)) {
        if (!m_params.distinct.contains(name))
            m_params.distinct << name;
        m_params.slot.push_back(int(m_params.distinct.indexOf(name)));
    }
    // The value indexes follow the new names, so earlier values are dropped instead of landing on
    // another parameter.
    m_values.assign(size_t(m_params.distinct.size()), Value{});
}

void Query::setParamCheck(bool on)
{
    if (on == m_paramCheck)
        return;
    m_paramCheck = on;
    // The same text means something else under the other setting, so it is taken in afresh; the
    // values already set are lost.
    setSql(m_sql);
}

bool Query::hasParam(const QString &name) const
{
    return m_params.distinct.contains(name.toUpper());
}

// Names are stored in upper case, hence the conversion before the search. The result refers to a
// position in the value list and should not be kept across setSql or setMarkerNames, which rebuild
// that list.
Param Query::paramByName(const QString &name)
{
    const qsizetype i = m_params.distinct.indexOf(name.toUpper());
    if (i < 0)
        throw Error::usage(QStringLiteral("parameter \"%1\" not found").arg(name));
    return Param(this, int(i));
}

Param Query::param(int index)
{
    if (index < 0 || index >= paramCount())
        throw Error::usage(QStringLiteral("parameter index %1 out of range").arg(index));
    return Param(this, index);
}

// Answers from the server's description, so it prepares the statement if needed and requires an
// active transaction. The two outputs are optional and stay as they were when the answer is false.
bool Query::paramIsBlob(int index, int *subType, unsigned *charSet)
{
    if (index < 0 || index >= paramCount())
        throw Error::usage(QStringLiteral("parameter index %1 out of range").arg(index));
    ensurePrepared();
    // The index counts distinct names but the description counts markers, so the first marker that
    // uses the value stands for it.
    const qsizetype marker = std::find(m_params.slot.begin(), m_params.slot.end(), index) - m_params.slot.begin();
    Status st;
    // The lowest bit of a Firebird type code says whether the value may be NULL; it is masked off
    // so that the code compares equal to the SQL_ constants.
    const unsigned type = m_inMeta->getType(&st, unsigned(marker)) & ~1u;
    st.check();
    if (type != SQL_BLOB)
        return false;
    if (subType) {
        *subType = m_inMeta->getSubType(&st, unsigned(marker));
        st.check();
    }
    if (charSet) {
        *charSet = m_inMeta->getCharSet(&st, unsigned(marker));
        st.check();
    }
    return true;
}

// Sets the values back to NULL and leaves the prepared statement and its input layout alone, so
// the next run need not prepare again.
void Query::clearParams()
{
    for (Value &v : m_values)
        v = Value{};
}

// The index is not checked here; param and paramByName did that when they made the handle.
void Query::setValue(int index, Value value)
{
    m_values[size_t(index)] = std::move(value);
}

// The conditions are tested from the outside in, since the later ones use the pointers checked
// before. Called again at each run and blob read, because the transaction may have ended since the
// statement was prepared.
void Query::requireUsable() const
{
    if (!m_db || !m_db->isConnected())
        throw Error::usage(QStringLiteral("database is not connected"));
    if (!m_tr || !m_tr->inTransaction())
        throw Error::usage(QStringLiteral("transaction is not active"));
    // A handle of a transaction that does not include this attachment would be no use to the
    // engine, so the mix is refused with a clear text.
    if (!m_tr->databases().contains(m_db))
        throw Error::usage(QStringLiteral("the transaction does not cover the query's database"));
}

void Query::prepare()
{
    ensurePrepared();
}

// Does its work once: a statement already there is kept until unprepare. Afterwards the types of
// the markers, the columns and a row buffer of the right size are in place.
void Query::ensurePrepared()
{
    if (m_statement)
        return;
    requireUsable();
    if (m_sql.trimmed().isEmpty())
        throw Error::usage(QStringLiteral("no SQL text"));
    // The length handed over is in bytes of UTF-8, not in characters, so it has to come from the
    // converted text.
    const QByteArray text = m_params.sql.toUtf8();
    Status st;
    m_statement = m_db->attachment()->prepare(&st, m_tr->handle(), unsigned(text.size()), text.constData(),
                                              unsigned(m_db->dialect()),
                                              Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    try {
        m_statementType = m_statement->getType(&st);
        st.check();
        m_inMeta = m_statement->getInputMetadata(&st);
        st.check();
        m_outMeta = m_statement->getOutputMetadata(&st);
        st.check();
        const unsigned inCount = m_inMeta->getCount(&st);
        st.check();
        // The counts differ when the text has a literal question mark besides named parameters, or
        // when setMarkerNames gave too few or too many names. Going on would index the slot list
        // past its end.
        if (qsizetype(inCount) != m_params.names.size())
            throw Error::usage(QStringLiteral("the statement has %1 parameter markers but %2 named parameters")
                                   .arg(inCount)
                                   .arg(m_params.names.size()));
        m_described.assign(inCount, InSlot{});
        unsigned textBytes = 0;
        for (unsigned i = 0; i < inCount; ++i) {
            InSlot &d = m_described[i];
            d.type = m_inMeta->getType(&st, i) & ~1u;
            d.length = m_inMeta->getLength(&st, i);
            d.scale = m_inMeta->getScale(&st, i);
            d.charSet = m_inMeta->getCharSet(&st, i);
            st.check();
            textBytes += d.length + 8;
        }
        // Decides whether run may send texts at the full length of their columns. Two VARCHAR(100)
        // columns in UTF-8 count 2 * (400 + 8) = 816 bytes and qualify; a single one of 8191
        // characters counts 32764 + 8 = 32772 and does not.
        m_describedLengths = textBytes <= 32768;
        const unsigned outCount = m_outMeta->getCount(&st);
        st.check();
        m_columns.clear();
        for (unsigned i = 0; i < outCount; ++i) {
            Column c;
            const char *alias = m_outMeta->getAlias(&st, i);
            st.check();
            // An expression may have no field name and a column no alias; the alias wins because
            // it is the name the statement itself chose.
            c.name = QString::fromUtf8(alias && *alias ? alias : m_outMeta->getField(&st, i));
            c.type = m_outMeta->getType(&st, i) & ~1u;
            c.subType = m_outMeta->getSubType(&st, i);
            c.scale = m_outMeta->getScale(&st, i);
            c.length = m_outMeta->getLength(&st, i);
            c.charSet = m_outMeta->getCharSet(&st, i);
            // Offsets are those of the server's own layout, which the fetch uses too. The row
            // buffer must therefore be filled and read with this same metadata.
            c.offset = m_outMeta->getOffset(&st, i);
            c.nullOffset = m_outMeta->getNullOffset(&st, i);
            st.check();
            m_columns.push_back(c);
        }
        const unsigned rowLength = m_outMeta->getMessageLength(&st);
        st.check();
        // Counted in units of eight bytes to keep the row aligned. A row of 20 bytes takes 27 / 8
        // = 3 units plus a spare one, so the buffer is not empty even for a statement without
        // output.
        m_row.assign((rowLength + 7) / 8 + 1, 0);
    } catch (...) {
        // A statement without its full description must not remain, because ensurePrepared takes a
        // non-null statement as finished.
        unprepare();
        throw;
    }
}

// Returns to the state before prepare, from the cursor inward to the statement it belongs to. SQL
// text, names and values stay, so a later call can prepare again. Server failures are not
// reported, as this runs in the destructor and while another error is under way.
void Query::unprepare()
{
    close();
    if (m_inBuilt) {
        m_inBuilt->release();
        m_inBuilt = nullptr;
    }
    m_built.clear();
    m_described.clear();
    m_inLength = 0;
    if (m_inMeta) {
        m_inMeta->release();
        m_inMeta = nullptr;
    }
    if (m_outMeta) {
        m_outMeta->release();
        m_outMeta = nullptr;
    }
    if (m_statement) {
        Status st;
        // A successful free also gives up the reference; only after a failure does the object
        // still have to be released.
        m_statement->free(&st);
        if (st.failed())
            m_statement->release();
        m_statement = nullptr;
    }
    m_columns.clear();
    m_statementType = 0;
}

// Runs the statement and stands on the first row at once, so a loop reads before it calls next.
// Statements with output columns that are no selects, such as INSERT with RETURNING, are accepted
// too.
void Query::open()
{
    ensurePrepared();
    const bool select = m_statementType == isc_info_sql_stmt_select
        || m_statementType == isc_info_sql_stmt_select_for_upd;
    if (!select && m_columns.empty())
        throw Error::usage(QStringLiteral("the statement returns no rows; use execute()"));
    run();
}

// Returns the affected rows as the server counts them. A select also passes through here: it opens
// its cursor and the count is 0.
quint64 Query::execute()
{
    ensurePrepared();
    run();
    return m_lastAffected;
}

// Hands the text over in one step without keeping a statement, which suits one-time commands such
// as DDL. It has no way to bind values or return rows, and the affected count of an earlier run is
// left as it was.
void Query::executeImmediate()
{
    if (!m_params.names.isEmpty())
        throw Error::usage(QStringLiteral("executeImmediate takes no parameters"));
    unprepare();
    requireUsable();
    if (m_sql.trimmed().isEmpty())
        throw Error::usage(QStringLiteral("no SQL text"));
    const QByteArray text = m_params.sql.toUtf8();
    Status st;
    m_db->attachment()->execute(&st, m_tr->handle(), unsigned(text.size()), text.constData(),
                                unsigned(m_db->dialect()), nullptr, nullptr, nullptr, nullptr);
    st.check();
}

// Works in four steps: choose a wire type for each value, build or reuse the input layout, write
// the values into the message, then open a cursor or execute. The types come first because the
// offsets of the message depend on them. An error on the way leaves the query without an open
// cursor.
void Query::run()
{
    requireUsable();
    // The previous result has to go before the statement is run again; its cursor would otherwise
    // still occupy the statement.
    close();
    Status st;
    Firebird::IAttachment *att = m_db->attachment();
    Firebird::ITransaction *tra = m_tr->handle();

    // Input message: each parameter is sent in the type of its value and the
    // server converts it to the column's type; blobs are written first. The
    // layout of the last run is kept while the values fit it.
    Firebird::IMessageMetadata *inMeta = nullptr;
    std::vector<std::uint64_t> inBuffer;
    const unsigned inCount = unsigned(m_params.names.size());

    if (inCount > 0) {
        std::vector<const Value *> values(inCount);
        // Texts are converted once and kept: the byte count is needed for the layout, the bytes
        // later for the message.
        std::vector<QByteArray> utf8(inCount);
        // An entry left at type 0 stands for NULL and places no demand on the layout.
        std::vector<InSlot> want(inCount);
        for (unsigned i = 0; i < inCount; ++i) {
            const Value &v = m_values[size_t(m_params.slot[i])];
            values[i] = &v;
            const InSlot &d = m_described[i];
            InSlot &w = want[i];
            if (std::holds_alternative<std::monostate>(v))
                continue; // a NULL fits any type
            if (d.type == SQL_BLOB) {
                // Blobs travel as an eight-byte id, so neither the kind nor the size of the value
                // affects the layout.
                w = d; // keep the described type
                continue;
            }
            auto setType = [&](unsigned type, unsigned length, int scale = 0, unsigned charSet = 0) {
                w.type = type;
                w.length = length;
                w.scale = scale;
                w.charSet = charSet;
            };
            // A text goes in the column's own length when it fits.
            auto varying = [&](qsizetype n, unsigned charSet) {
                // An empty text still gets a slot of one byte; its true length of 0 is written in
                // the message.
                unsigned length = unsigned(qMax<qsizetype>(n, 1));
                // With a VARCHAR(10) column in UTF-8, described as 40 bytes, texts of 3 and of 12
                // bytes both get a slot of 40 and share one layout. A text of 50 bytes gets 50, so
                // that the server sees all of it and decides.
                if (m_describedLengths && (d.type == SQL_VARYING || d.type == SQL_TEXT) && length <= d.length)
                    length = d.length;
                setType(SQL_VARYING, length, 0, charSet);
            };
            if (const auto *s = std::get_if<QString>(&v)) {
                utf8[i] = s->toUtf8();
                if (utf8[i].size() > MaxVaryingBytes)
                    throw arithmetic(QStringLiteral("text too long for parameter %1").arg(m_params.names[qsizetype(i)]));
                varying(utf8[i].size(), CharSetUtf8);
            } else if (const auto *b = std::get_if<QByteArray>(&v)) {
                if (b->size() > MaxVaryingBytes)
                    throw arithmetic(QStringLiteral("value too long for parameter %1").arg(m_params.names[qsizetype(i)]));
                varying(b->size(), CharSetOctets);
            } else if (std::holds_alternative<qint32>(v)) {
                setType(SQL_LONG, sizeof(ISC_LONG));
            } else if (std::holds_alternative<qint64>(v)) {
                setType(SQL_INT64, sizeof(ISC_INT64));
            } else if (std::holds_alternative<Currency>(v)) {
                // Currency keeps ten-thousandths in a 64-bit integer, so scale -4 sends it without
                // any rounding.
                setType(SQL_INT64, sizeof(ISC_INT64), -4);
            } else if (const auto *sc = std::get_if<Scaled>(&v)) {
                // A whole number that fits 32 bits goes as the smaller type: 5 with scale 0
                // becomes SQL_LONG, while 500 with scale -2 remains a 64-bit value. The writing
                // step below follows the type chosen here.
                if (sc->scale == 0 && sc->value >= std::numeric_limits<qint32>::min()
                    && sc->value <= std::numeric_limits<qint32>::max())
                    setType(SQL_LONG, sizeof(ISC_LONG));
                else
                    setType(SQL_INT64, sizeof(ISC_INT64), sc->scale);
            } else if (std::holds_alternative<double>(v)) {
                setType(SQL_DOUBLE, sizeof(double));
            } else if (std::holds_alternative<QDate>(v)) {
                setType(SQL_TYPE_DATE, sizeof(ISC_DATE));
            } else if (std::holds_alternative<QTime>(v)) {
                setType(SQL_TYPE_TIME, sizeof(ISC_TIME));
            } else if (std::holds_alternative<QDateTime>(v)) {
                setType(SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP));
            } else if (std::holds_alternative<bool>(v)) {
                // Columns that are not BOOLEAN, such as a SMALLINT flag, receive the number 1 or
                // 0.
                if (d.type == SQL_BOOLEAN)
                    setType(SQL_BOOLEAN, 1);
                else
                    setType(SQL_LONG, sizeof(ISC_LONG));
            } else {
                w = d; // a device for a column that is no blob: refused below
            }
        }

        // The layout of an earlier run serves again if the demands agree slot by slot. A NULL fits
        // whatever is there. If the first run sent NULL to a text column and the next sends a
        // number, the slot still has the described type and the layout is built anew.
        bool fits = m_inBuilt && m_built.size() == inCount;
        for (unsigned i = 0; fits && i < inCount; ++i) {
            const InSlot &w = want[i];
            const InSlot &b = m_built[i];
            fits = w.type == 0
                   || (w.type == b.type && w.length == b.length && w.scale == b.scale && w.charSet == b.charSet);
        }
        if (!fits) {
            // Starts from the server's description, so parameters skipped in the loop keep the
            // type it gave them.
            Firebird::IMetadataBuilder *builder = m_inMeta->getBuilder(&st);
            st.check();
            // Releases the builder on the way out, also when one of the checks below throws.
            struct BuilderReleaser {
                Firebird::IMetadataBuilder *b;
                ~BuilderReleaser() { b->release(); }
            } releaseBuilder{builder};
            for (unsigned i = 0; i < inCount; ++i) {
                const InSlot &w = want[i];
                if (w.type == 0 || m_described[i].type == SQL_BLOB)
                    continue; // keep the described type
                builder->setType(&st, i, w.type);
                // The described subtype belongs to the column's type, for instance NUMERIC, and
                // would not suit the type put in its place.
                builder->setSubType(&st, i, 0);
                builder->setLength(&st, i, w.length);
                builder->setScale(&st, i, w.scale);
                builder->setCharSet(&st, i, w.charSet);
                st.check();
            }
            // The builder works out the offsets when it produces the metadata; until then the
            // position of a value in the message is unknown.
            Firebird::IMessageMetadata *built = builder->getMetadata(&st);
            st.check();
            // Filled apart and moved in at the end, so that the metadata and the offsets kept from
            // it change together.
            std::vector<InSlot> layout(inCount);
            try {
                for (unsigned i = 0; i < inCount; ++i) {
                    InSlot &b = layout[i];
                    b.type = built->getType(&st, i) & ~1u;
                    b.length = built->getLength(&st, i);
                    b.scale = built->getScale(&st, i);
                    b.charSet = built->getCharSet(&st, i);
                    b.offset = built->getOffset(&st, i);
                    b.nullOffset = built->getNullOffset(&st, i);
                    st.check();
                }
                m_inLength = built->getMessageLength(&st);
                st.check();
            } catch (...) {
                built->release();
                throw;
            }
            if (m_inBuilt)
                m_inBuilt->release();
            m_inBuilt = built;
            m_built = std::move(layout);
        }
        inMeta = m_inBuilt;
        // Zeroed at each run, so the data part of a NULL does not carry bytes of an earlier value.
        // The size is rounded up as for the row buffer.
        inBuffer.assign((m_inLength + 7) / 8 + 1, 0);
        auto *buf = reinterpret_cast<unsigned char *>(inBuffer.data());

        for (unsigned i = 0; i < inCount; ++i) {
            const Value &v = *values[i];
            const unsigned offset = m_built[i].offset;
            const unsigned nullOffset = m_built[i].nullOffset;
            const unsigned type = m_built[i].type;
            const bool isNull = std::holds_alternative<std::monostate>(v);
            // The server looks at this flag first: -1 is NULL, 0 means that a value follows at the
            // data offset.
            put<short>(buf, nullOffset, isNull ? short(-1) : short(0));
            if (isNull)
                continue;
            // Known only now, after the server has named the column's type; a device has no length
            // to announce, so it cannot go into a varying slot.
            if (type != SQL_BLOB && std::holds_alternative<BlobSource>(v))
                throw Error::usage(QStringLiteral("parameter %1 is not a blob: a device cannot fill it")
                                       .arg(m_params.names[qsizetype(i)]));
            if (type == SQL_BLOB && std::holds_alternative<BlobSource>(v)) {
                QIODevice *source = std::get<BlobSource>(v).get();
                ISC_QUAD id{};
                // The id is filled in by this call and is what the message carries; the contents
                // go to the server separately, within the same transaction.
                Firebird::IBlob *blob = att->createBlob(&st, tra, &id, 0, nullptr);
                st.check();
                std::vector<char> chunk(BlobChunk);
                for (;;) {
                    // The device is read from where it stands to its end and is not rewound, so a
                    // second run needs it positioned again. A null device gives an empty blob,
                    // which is not the same as NULL.
                    const qint64 n = source ? source->read(chunk.data(), BlobChunk) : 0;
                    if (n < 0) {
                        // Cancelling discards the part already written. It has a status of its
                        // own, and the reference is released by hand if the cancel fails.
                        Status cancel;
                        blob->cancel(&cancel);
                        if (cancel.failed())
                            blob->release();
                        throw Error::usage(QStringLiteral("parameter %1: %2")
                                               .arg(m_params.names[qsizetype(i)], source->errorString()));
                    }
                    if (n == 0)
                        break;
                    blob->putSegment(&st, unsigned(n), chunk.data());
                    if (st.failed()) {
                        // The error is taken out before the cancel, so what the caller gets is the
                        // failed write and not the outcome of the cleaning up.
                        Error e = detail::errorFromStatus(st.get());
                        Status cancel;
                        blob->cancel(&cancel);
                        if (cancel.failed())
                            blob->release();
                        throw e;
                    }
                }
                // The blob must be closed before the statement that stores its id is executed. A
                // successful close gives up the reference, a failed one leaves it to be released.
                blob->close(&st);
                if (st.failed()) {
                    blob->release();
                    st.check();
                }
                put<ISC_QUAD>(buf, offset, id);
            } else if (type == SQL_BLOB) {
                // Text is stored as UTF-8 and bytes as they are. Numbers and dates are refused,
                // since no text form for them is agreed on here.
                QByteArray bytes;
                if (const auto *b = std::get_if<QByteArray>(&v))
                    bytes = *b;
                else if (const auto *s = std::get_if<QString>(&v))
                    bytes = s->toUtf8();
                else
                    throw Error::usage(QStringLiteral("parameter %1 is a blob: set it with text or bytes")
                                           .arg(m_params.names[qsizetype(i)]));
                ISC_QUAD id{};
                Firebird::IBlob *blob = att->createBlob(&st, tra, &id, 0, nullptr);
                st.check();
                // 70000 bytes go out as segments of 32768, 32768 and 4464. An empty value writes
                // no segment and still yields a blob, so the column is empty and not NULL.
                for (qsizetype pos = 0; pos < bytes.size(); pos += BlobChunk) {
                    const unsigned n = unsigned(qMin<qsizetype>(BlobChunk, bytes.size() - pos));
                    blob->putSegment(&st, n, bytes.constData() + pos);
                    if (st.failed()) {
                        Error e = detail::errorFromStatus(st.get());
                        Status cancel;
                        blob->cancel(&cancel);
                        if (cancel.failed())
                            blob->release();
                        throw e;
                    }
                }
                blob->close(&st);
                if (st.failed()) {
                    blob->release();
                    st.check();
                }
                put<ISC_QUAD>(buf, offset, id);
            } else if (std::holds_alternative<QString>(v)) {
                const QByteArray &bytes = utf8[i];
                // A varying value is its byte count in two bytes followed by the data. The count
                // fits, as longer values were refused when the types were chosen.
                put<ISC_USHORT>(buf, offset, ISC_USHORT(bytes.size()));
                std::memcpy(buf + offset + sizeof(ISC_USHORT), bytes.constData(), size_t(bytes.size()));
            } else if (const auto *b = std::get_if<QByteArray>(&v)) {
                put<ISC_USHORT>(buf, offset, ISC_USHORT(b->size()));
                std::memcpy(buf + offset + sizeof(ISC_USHORT), b->constData(), size_t(b->size()));
            } else if (const auto *n32 = std::get_if<qint32>(&v)) {
                put<ISC_LONG>(buf, offset, *n32);
            } else if (const auto *n64 = std::get_if<qint64>(&v)) {
                put<ISC_INT64>(buf, offset, *n64);
            } else if (const auto *c = std::get_if<Currency>(&v)) {
                put<ISC_INT64>(buf, offset, c->raw());
            } else if (const auto *sc = std::get_if<Scaled>(&v)) {
                // Must match the width in the layout: writing eight bytes into a four-byte slot
                // would run over what lies behind it.
                if (type == SQL_LONG)
                    put<ISC_LONG>(buf, offset, ISC_LONG(sc->value));
                else
                    put<ISC_INT64>(buf, offset, sc->value);
            } else if (const auto *dbl = std::get_if<double>(&v)) {
                put<double>(buf, offset, *dbl);
            } else if (const auto *date = std::get_if<QDate>(&v)) {
                put<ISC_DATE>(buf, offset, encodeDate(*date));
            } else if (const auto *time = std::get_if<QTime>(&v)) {
                put<ISC_TIME>(buf, offset, encodeTime(*time));
            } else if (const auto *stamp = std::get_if<QDateTime>(&v)) {
                ISC_TIMESTAMP ts;
                // Date and time are taken as the QDateTime shows them; its time zone is not
                // converted or sent.
                ts.timestamp_date = encodeDate(stamp->date());
                ts.timestamp_time = encodeTime(stamp->time());
                put<ISC_TIMESTAMP>(buf, offset, ts);
            } else if (const auto *flag = std::get_if<bool>(&v)) {
                if (type == SQL_BOOLEAN)
                    put<FB_BOOLEAN>(buf, offset, *flag ? FB_TRUE : FB_FALSE);
                else
                    put<ISC_LONG>(buf, offset, *flag ? 1 : 0);
            }
        }
    }

    // A statement without parameters gets null for both the layout and the data.
    const void *inData = inBuffer.empty() ? nullptr : inBuffer.data();
    const bool select = m_statementType == isc_info_sql_stmt_select
        || m_statementType == isc_info_sql_stmt_select_for_upd;
    m_lastAffected = 0;
    if (select) {
        // The cursor delivers rows in the layout of m_outMeta, the one the column offsets were
        // read from.
        m_cursor = m_statement->openCursor(&st, tra, inMeta, const_cast<void *>(inData), m_outMeta, 0);
        st.check();
        m_open = true;
        // The first row is fetched at once, so the row and end flags already tell whether the
        // result is empty.
        fetch();
        return;
    }
    const bool hasOutput = !m_columns.empty();
    // Without a cursor the output arrives with the call itself, as the single row of a RETURNING
    // clause or of a procedure. It goes into the same buffer, so fields read it like a fetched
    // row.
    m_statement->execute(&st, tra, inMeta, const_cast<void *>(inData), hasOutput ? m_outMeta : nullptr,
                         hasOutput ? m_row.data() : nullptr);
    st.check();
    if (hasOutput) {
        m_open = true;
        m_hasRow = true;
        m_eof = false;
    }
    m_lastAffected = m_statement->getAffectedRecords(&st);
    // The statement has done its work by now; failing to learn the count is no reason to report it
    // as failed, so the count reads 0.
    if (st.failed()) {
        st.clear();
        m_lastAffected = 0;
    }
}

// Overwrites the row buffer, which ends the validity of views into it, such as those from
// varcharBytes.
void Query::fetch()
{
    // One status object serves the fetches of this query; making and disposing of one per row
    // would add up over a long result. It is cleared first, so an old error is not read as new.
    if (!m_fetchStatus)
        m_fetchStatus = std::make_unique<Status>();
    Status &st = *m_fetchStatus;
    st.clear();
    const int r = m_cursor->fetchNext(&st, m_row.data());
    st.check();
    // Reaching the end is a result code and not an error, so it is told apart here after the
    // check.
    m_hasRow = r == Firebird::IStatus::RESULT_OK;
    m_eof = !m_hasRow;
}

// Moves on and says whether there is a row. Without a cursor the one row that came with execute
// has been used, so the result ends. After the end further calls return false and do not touch the
// server.
bool Query::next()
{
    if (!m_open || m_eof)
        return false;
    if (m_cursor) {
        fetch();
    } else {
        m_hasRow = false;
        m_eof = true;
    }
    return !m_eof;
}

// Ends the result but keeps the statement prepared, so the next run is cheap. It may be called
// with nothing open. A failure to close is not reported; the cursor is then released directly.
void Query::close()
{
    if (m_cursor) {
        Status st;
        m_cursor->close(&st);
        if (st.failed())
            m_cursor->release();
        m_cursor = nullptr;
    }
    m_open = false;
    m_hasRow = false;
    m_eof = true;
}

QStringList Query::fieldNames() const
{
    QStringList names;
    for (const Column &c : m_columns)
        names.append(c.name);
    return names;
}

// Compares without regard to case and returns the first match, so of two columns with the same
// name the second is reached by index alone. The search runs through the columns, so a loop over
// many rows does better to keep the Field.
int Query::fieldIndex(const QString &name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

bool Query::hasField(const QString &name) const
{
    return fieldIndex(name) >= 0;
}

// The handle has no value in it: it can be taken once before a loop and gives the value of
// whichever row is current when it is read.
Field Query::fieldByName(const QString &name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error::usage(QStringLiteral("field \"%1\" not found").arg(name));
    return Field(this, i);
}

Field Query::field(int index)
{
    if (index < 0 || index >= fieldCount())
        throw Error::usage(QStringLiteral("field index %1 out of range").arg(index));
    return Field(this, index);
}

const Query::Column &Query::column(int index) const
{
    return m_columns[size_t(index)];
}

// The gate for reading values: it throws before the first row, after the last and after close,
// when the buffer may still hold old bytes. The address stays the same from row to row while the
// statement is prepared.
const unsigned char *Query::rowData() const
{
    if (!m_hasRow)
        throw Error::usage(QStringLiteral("no current row"));
    return reinterpret_cast<const unsigned char *>(m_row.data());
}

// A short way for integer and NUMERIC columns that makes no Cell with its strings and dates. False
// means that the column has another type and must go through cell; NULL counts as answered, with
// 0.
bool Query::exactNumber(int index, qint64 &number, int &scale) const
{
    const Column &c = column(index);
    const unsigned char *row = rowData();
    if (c.type == SQL_NULL || get<short>(row, c.nullOffset) != 0) {
        number = 0;
        scale = 0;
        return true;
    }
    switch (c.type) {
    case SQL_SHORT:
        number = get<ISC_SHORT>(row, c.offset);
        break;
    case SQL_LONG:
        number = get<ISC_LONG>(row, c.offset);
        break;
    case SQL_INT64:
        number = get<ISC_INT64>(row, c.offset);
        break;
    default:
        return false;
    }
    scale = c.scale;
    return true;
}

// Gives a view into the row buffer without copying, valid until the next fetch. False covers NULL,
// CHAR and binary columns as well as other types, so the caller then takes the slower way through
// asString.
bool Query::varcharBytes(int index, QByteArrayView &bytes) const
{
    const Column &c = column(index);
    const unsigned char *row = rowData();
    if (c.type != SQL_VARYING || c.charSet == CharSetOctets || get<short>(row, c.nullOffset) != 0)
        return false;
    const ISC_USHORT n = get<ISC_USHORT>(row, c.offset);
    bytes = QByteArrayView(reinterpret_cast<const char *>(row + c.offset + sizeof(ISC_USHORT)), qsizetype(n));
    return true;
}

// Decodes one column by its wire type into the neutral form that the Field conversions share.
// Nothing is remembered between calls: each one decodes again, and for a blob reads the contents
// from the server again.
Query::Cell Query::cell(int index) const
{
    const Column &c = column(index);
    const unsigned char *row = rowData();
    Cell cell;
    if (get<short>(row, c.nullOffset) != 0 || c.type == SQL_NULL)
        return cell;
    switch (c.type) {
    case SQL_TEXT: {
        // CHAR has no length in front; the full declared size is there, padding included.
        const QByteArray bytes(reinterpret_cast<const char *>(row + c.offset), qsizetype(c.length));
        if (c.charSet == CharSetOctets) {
            cell.kind = Cell::Octets;
            cell.bytes = bytes;
        } else {
            cell.kind = Cell::Text;
            cell.text = fixedText(bytes, c.length, c.charSet);
        }
        break;
    }
    case SQL_VARYING: {
        const ISC_USHORT n = get<ISC_USHORT>(row, c.offset);
        const QByteArray bytes(reinterpret_cast<const char *>(row + c.offset + sizeof(ISC_USHORT)), qsizetype(n));
        if (c.charSet == CharSetOctets) {
            cell.kind = Cell::Octets;
            cell.bytes = bytes;
        } else {
            cell.kind = Cell::Text;
            cell.text = QString::fromUtf8(bytes);
        }
        break;
    }
    case SQL_SHORT:
        cell.kind = Cell::Scaled;
        cell.number = get<ISC_SHORT>(row, c.offset);
        cell.scale = c.scale;
        break;
    case SQL_LONG:
        cell.kind = Cell::Scaled;
        cell.number = get<ISC_LONG>(row, c.offset);
        cell.scale = c.scale;
        break;
    case SQL_INT64:
        cell.kind = Cell::Scaled;
        cell.number = get<ISC_INT64>(row, c.offset);
        cell.scale = c.scale;
        break;
    case SQL_FLOAT:
        cell.kind = Cell::Real;
        cell.real = get<float>(row, c.offset);
        break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        cell.kind = Cell::Real;
        cell.real = get<double>(row, c.offset);
        break;
    case SQL_TYPE_DATE:
        cell.kind = Cell::Date;
        cell.date = decodeDate(get<ISC_DATE>(row, c.offset));
        break;
    case SQL_TYPE_TIME:
        cell.kind = Cell::Time;
        cell.time = decodeTime(get<ISC_TIME>(row, c.offset));
        break;
    case SQL_TIMESTAMP: {
        const auto ts = get<ISC_TIMESTAMP>(row, c.offset);
        cell.kind = Cell::Stamp;
        cell.date = decodeDate(ts.timestamp_date);
        cell.time = decodeTime(ts.timestamp_time);
        break;
    }
    case SQL_BOOLEAN:
        cell.kind = Cell::Boolean;
        cell.boolean = get<FB_BOOLEAN>(row, c.offset) != FB_FALSE;
        break;
    case SQL_BLOB:
        cell.kind = Cell::Blob;
        // The subtype decides whether the bytes are later shown as UTF-8 text or one character per
        // byte.
        cell.textBlob = c.subType == isc_blob_text;
        cell.bytes = readBlob(c);
        break;
    default:
        // Refusing a type not handled above is better than handing out its raw bytes as something
        // else.
        throw Error::usage(QStringLiteral("field \"%1\" has a type this layer does not read (%2)")
                               .arg(c.name)
                               .arg(c.type));
    }
    return cell;
}

// The row holds just the blob's id, so reading needs the transaction to be still active, even
// though the row itself is already here.
QByteArray Query::readBlob(const Column &c) const
{
    requireUsable();
    ISC_QUAD id = get<ISC_QUAD>(rowData(), c.offset);
    Status st;
    Firebird::IBlob *blob = m_db->attachment()->openBlob(&st, m_tr->handle(), &id, 0, nullptr);
    st.check();
    QByteArray out;
    std::vector<char> chunk(BlobChunk);
    for (;;) {
        unsigned got = 0;
        const int r = blob->getSegment(&st, BlobChunk, chunk.data(), &got);
        if (st.failed()) {
            Error e = detail::errorFromStatus(st.get());
            blob->release();
            throw e;
        }
        // A segment longer than the buffer arrives in parts with a result code of its own. The
        // loop therefore stops at the end of the data alone and appends whatever came.
        if (r == Firebird::IStatus::RESULT_NO_DATA)
            break;
        out.append(chunk.data(), qsizetype(got));
    }
    blob->close(&st);
    // The contents are complete at this point, so a failed close costs no data and is not
    // reported.
    if (st.failed())
        blob->release();
    return out;
}

// Passes the contents on piece by piece, for blobs too big to hold in memory, and returns the
// number of bytes written. After an error the device may already contain the first part.
qint64 Query::streamBlob(const Column &c, QIODevice &out) const
{
    requireUsable();
    ISC_QUAD id = get<ISC_QUAD>(rowData(), c.offset);
    Status st;
    Firebird::IBlob *blob = m_db->attachment()->openBlob(&st, m_tr->handle(), &id, 0, nullptr);
    st.check();
    qint64 total = 0;
    std::vector<char> chunk(BlobChunk);
    for (;;) {
        unsigned got = 0;
        const int r = blob->getSegment(&st, BlobChunk, chunk.data(), &got);
        if (st.failed()) {
            Error e = detail::errorFromStatus(st.get());
            blob->release();
            throw e;
        }
        if (r == Firebird::IStatus::RESULT_NO_DATA)
            break;
        // A short write counts as a failure, since the loop has no way to send the rest later. The
        // blob is closed with a separate status before the error is thrown.
        if (out.write(chunk.data(), got) != qint64(got)) {
            Status close;
            blob->close(&close);
            if (close.failed())
                blob->release();
            throw Error::usage(QStringLiteral("field \"%1\": %2").arg(c.name, out.errorString()));
        }
        total += got;
    }
    blob->close(&st);
    if (st.failed())
        blob->release();
    return total;
}

// Lets go of the server objects while the attachment still exists. The database pointer stays, so
// the query can prepare again after a new connection.
void Query::databaseClosing()
{
    unprepare();
}

// Clears the pointer if it is this database; from then on requireUsable refuses to run and the
// destructor skips the list.
void Query::forgetDatabase(Database *db)
{
    if (m_db == db)
        m_db = nullptr;
}

void Query::forgetTransaction(Transaction *tr)
{
    if (m_tr == tr) {
        // A cursor lives within its transaction and has to end with it; the prepared statement
        // belongs to the attachment and may stay.
        close();
        m_tr = nullptr;
    }
}

// ---------------------------------------------------------------- Param

QString Param::name() const
{
    return m_query->m_params.distinct[m_index];
}

void Param::setNull()
{
    m_query->setValue(m_index, {});
}

// An empty text stays an empty text; use setNull for NULL.
void Param::setString(const QString &value)
{
    m_query->setValue(m_index, value);
}

void Param::setInt(int value)
{
    // The cast picks the 32-bit alternative of the value, which run sends as SQL_LONG.
    m_query->setValue(m_index, qint32(value));
}

void Param::setInt64(qint64 value)
{
    m_query->setValue(m_index, value);
}

void Param::setCurrency(Currency value)
{
    m_query->setValue(m_index, value);
}

// Sends an exact decimal: 1234 with scale -2 is 12.34. Positive scales are refused, as are those
// beyond 18 decimals, the limit of the power table.
void Param::setScaled(qint64 value, int scale)
{
    if (scale > 0 || scale < -18)
        throw Error::usage(QStringLiteral("scale %1 out of range").arg(scale));
    m_query->setValue(m_index, Query::Scaled{value, scale});
}

void Param::setDouble(double value)
{
    m_query->setValue(m_index, value);
}

// An invalid date becomes NULL, as it has no day number to send; setTime and the QDateTime form do
// the same.
void Param::setDate(const QDate &value)
{
    if (value.isValid())
        m_query->setValue(m_index, value);
    else
        setNull();
}

void Param::setTime(const QTime &value)
{
    if (value.isValid())
        m_query->setValue(m_index, value);
    else
        setNull();
}

void Param::setDateTime(TDateTime value)
{
    m_query->setValue(m_index, QDateTime(value.toDate(), value.toTime()));
}

void Param::setDateTime(const QDateTime &value)
{
    if (value.isValid())
        m_query->setValue(m_index, value);
    else
        setNull();
}

void Param::setBool(bool value)
{
    m_query->setValue(m_index, value);
}

void Param::setBytes(const QByteArray &value)
{
    m_query->setValue(m_index, value);
}

// The device is read when the statement runs, not here. The shared pointer keeps it alive until
// the value is replaced or cleared.
void Param::setBlobFrom(std::shared_ptr<QIODevice> source)
{
    m_query->setValue(m_index, Query::BlobSource(std::move(source)));
}

// True as well for a parameter that was not set since setSql.
bool Param::isNull() const
{
    return std::holds_alternative<std::monostate>(m_query->m_values[size_t(m_index)]);
}

// ---------------------------------------------------------------- Field

QString Field::name() const
{
    return m_query->column(m_index).name;
}

// Throws without a current row, like the other reading methods; a NULL is not confused with a
// missing row.
bool Field::isNull() const
{
    const Query::Column &c = m_query->column(m_index);
    const unsigned char *row = m_query->rowData();
    return c.type == SQL_NULL || get<short>(row, c.nullOffset) != 0;
}

bool Field::textBytes(QByteArrayView &bytes) const
{
    return m_query->varcharBytes(m_index, bytes);
}

QString Field::asString() const
{
    return m_query->cell(m_index).toText();
}

// NUMERIC values are cut toward zero while floating ones are rounded: 2.5 gives 2 from a NUMERIC
// column and 3 from a DOUBLE PRECISION one. NULL gives 0, so test isNull where the difference
// matters.
qint64 Field::asInt64() const
{
    qint64 number = 0;
    int scale = 0;
    if (m_query->exactNumber(m_index, number, scale))
        return scaledToInt64(number, scale);
    const Query::Cell c = m_query->cell(m_index);
    switch (c.kind) {
    case Query::Cell::Null:
        return 0;
    case Query::Cell::Scaled:
        return scaledToInt64(c.number, c.scale);
    case Query::Cell::Real: {
        // The bound lies a little below 2^63, about 9.22e18, because the outcome of llround is
        // unspecified beyond the range. NaN and infinity are caught as well.
        if (!std::isfinite(c.real) || std::fabs(c.real) >= 9.2e18)
            throw arithmetic(QStringLiteral("value does not fit a 64-bit integer"));
        return std::llround(c.real);
    }
    case Query::Cell::Boolean:
        return c.boolean ? 1 : 0;
    case Query::Cell::Date:
    case Query::Cell::Stamp:
        // Gives the day number of TDateTime; the time of a time stamp is dropped.
        return TDateTime::fromDate(c.date).days();
    default: {
        // The whole text must be an integer apart from outer blanks: "12.5" and an empty text
        // raise a conversion error.
        const QString text = c.toText().trimmed();
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        if (!ok)
            throw conversion(text);
        return v;
    }
    }
}

int Field::asInt() const
{
    const qint64 v = asInt64();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw arithmetic(QStringLiteral("value %1 does not fit a 32-bit integer").arg(v));
    return int(v);
}

Currency Field::asCurrency() const
{
    qint64 number = 0;
    int scale = 0;
    if (m_query->exactNumber(m_index, number, scale))
        return scaledToCurrency(number, scale);
    const Query::Cell c = m_query->cell(m_index);
    switch (c.kind) {
    case Query::Cell::Null:
        return Currency();
    case Query::Cell::Scaled:
        return scaledToCurrency(c.number, c.scale);
    case Query::Cell::Real:
        // A currency counts ten-thousandths, so 9.2e14 units are 9.2e18 in its 64-bit number, just
        // inside the range.
        if (!std::isfinite(c.real) || std::fabs(c.real) >= 9.2e14)
            throw arithmetic(QStringLiteral("value does not fit a currency"));
        return Currency::fromDouble(c.real);
    case Query::Cell::Boolean:
        return Currency::fromUnits(c.boolean ? 1 : 0);
    default: {
        const QString text = c.toText();
        const std::optional<Currency> v = Currency::parse(text);
        if (!v)
            throw conversion(text);
        return *v;
    }
    }
}

double Field::asDouble() const
{
    const Query::Cell c = m_query->cell(m_index);
    switch (c.kind) {
    case Query::Cell::Null:
        return 0.0;
    case Query::Cell::Scaled:
        return scaledToDouble(c.number, c.scale);
    case Query::Cell::Real:
        return c.real;
    case Query::Cell::Boolean:
        return c.boolean ? 1.0 : 0.0;
    case Query::Cell::Date:
    case Query::Cell::Time:
    case Query::Cell::Stamp:
        // Dates become the day count with the time as its fraction. asDateTime comes back to
        // asDouble for plain numbers alone, so the two do not call each other in a circle.
        return asDateTime().value();
    default: {
        const QString text = c.toText().trimmed();
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok)
            throw conversion(text);
        return v;
    }
    }
}

QDate Field::asDate() const
{
    const Query::Cell c = m_query->cell(m_index);
    switch (c.kind) {
    case Query::Cell::Null:
        return {};
    case Query::Cell::Date:
    case Query::Cell::Stamp:
        return c.date;
    case Query::Cell::Time:
        // A time alone has no date; it gets day zero of TDateTime, as in the other conversions.
        return TDateTime::epoch();
    case Query::Cell::Text:
    case Query::Cell::Blob:
        return parseDateTime(c.toText()).date();
    default:
        // A number is taken as a TDateTime value, that is, days since its epoch.
        return TDateTime(asDouble()).toDate();
    }
}

QTime Field::asTime() const
{
    const Query::Cell c = m_query->cell(m_index);
    switch (c.kind) {
    case Query::Cell::Null:
        return {};
    case Query::Cell::Time:
    case Query::Cell::Stamp:
        return c.time;
    case Query::Cell::Date:
        return QTime(0, 0);
    case Query::Cell::Text:
    case Query::Cell::Blob: {
        const QString text = c.toText().trimmed();
        // A blank, slash or hyphen shows that a date is present: "2024/03/05 14:30" goes to
        // parseDateTime, "14:30" to parseTime, which would refuse the longer form.
        return text.contains(u' ') || text.contains(u'/') || text.contains(u'-') ? parseDateTime(text).time()
                                                                                 : parseTime(text);
    }
    default:
        return TDateTime(asDouble()).toTime();
    }
}

TDateTime Field::asDateTime() const
{
    {
        // Dates straight from the buffer: readers of many rows call this per row.
        const Query::Column &col = m_query->column(m_index);
        const unsigned char *row = m_query->rowData();
        // A NULL date drops through to the general way below, which answers with an empty
        // TDateTime.
        if (col.type == SQL_TYPE_DATE && get<short>(row, col.nullOffset) == 0)
            return TDateTime::fromDate(decodeDate(get<ISC_DATE>(row, col.offset)));
    }
    const Query::Cell c = m_query->cell(m_index);
    switch (c.kind) {
    case Query::Cell::Null:
        return TDateTime();
    case Query::Cell::Date:
        return TDateTime::fromDate(c.date);
    case Query::Cell::Time:
        return TDateTime::fromDateTime(TDateTime::epoch(), c.time);
    case Query::Cell::Stamp:
        return TDateTime::fromDateTime(c.date, c.time);
    case Query::Cell::Text:
    case Query::Cell::Blob:
        return TDateTime::fromDateTime(parseDateTime(c.toText()));
    default:
        return TDateTime(asDouble());
    }
}

// Unlike asDateTime, a NULL comes out as an invalid value, which the caller can tell from a real
// date.
QDateTime Field::asQDateTime() const
{
    const Query::Cell c = m_query->cell(m_index);
    switch (c.kind) {
    case Query::Cell::Null:
        return {};
    case Query::Cell::Date:
        return QDateTime(c.date, QTime(0, 0));
    case Query::Cell::Time:
        return QDateTime(TDateTime::epoch(), c.time);
    case Query::Cell::Stamp:
        return QDateTime(c.date, c.time);
    case Query::Cell::Text:
    case Query::Cell::Blob:
        return parseDateTime(c.toText());
    default:
        return asDateTime().toDateTime();
    }
}

bool Field::asBool() const
{
    const Query::Cell c = m_query->cell(m_index);
    switch (c.kind) {
    case Query::Cell::Null:
        return false;
    case Query::Cell::Boolean:
        return c.boolean;
    case Query::Cell::Scaled:
        return c.number != 0;
    case Query::Cell::Real:
        return c.real != 0.0;
    default: {
        // Covers flags kept as text. T, Y, TRUE and YES are true, their opposites and an empty
        // text false; otherwise an integer is expected, so "2" is true and "maybe" raises a
        // conversion error.
        const QString text = c.toText().trimmed().toUpper();
        if (text == u"TRUE" || text == u"T" || text == u"Y" || text == u"YES")
            return true;
        if (text == u"FALSE" || text == u"F" || text == u"N" || text == u"NO" || text.isEmpty())
            return false;
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        if (!ok)
            throw conversion(text);
        return v != 0;
    }
    }
}

qint64 Field::readBlobTo(QIODevice &out) const
{
    const Query::Column &c = m_query->column(m_index);
    // Tested before the type, so a NULL writes nothing and returns 0 in a column of another type
    // too.
    if (isNull())
        return 0;
    if (c.type != SQL_BLOB)
        throw Error::usage(QStringLiteral("field \"%1\" is not a blob").arg(c.name));
    return m_query->streamBlob(c, out);
}

QByteArray Field::asBytes() const
{
    const Query::Cell c = m_query->cell(m_index);
    switch (c.kind) {
    case Query::Cell::Null:
        return {};
    case Query::Cell::Octets:
    case Query::Cell::Blob:
        return c.bytes;
    default:
        // Other types give their text form in UTF-8, so a number 12.50 comes out as the four bytes
        // of "12.5".
        return c.toText().toUtf8();
    }
}

} // namespace fb
