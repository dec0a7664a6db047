#pragma once
// Reading the converter's SQL file of one table: CP932 text, one INSERT per
// row, a statement possibly spread over several lines, line breaks inside
// values written as "%CL%" (CR LF), "%CR%" and "%LF%".
//
// A statement ends on a line whose last two characters are ");" while no
// quoted literal is open (the quote state is carried from line to line), so a
// ");" inside a value neither ends nor glues statements. The lines of a
// statement are joined with CR LF. Lines are read one at a time: the memory
// used does not grow with the file.
//
// The files come from outside; each statement must be exactly one INSERT INTO
// the file's own table with literal values (see CheckConvertInsert). Anything
// else, and a file that ends inside a statement, raises EConvertSqlError
// naming the file and the line.
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>

class QIODevice;

class EConvertSqlError : public std::runtime_error {
public:
    explicit EConvertSqlError(const QString &AMessage)
        : std::runtime_error(AMessage.toStdString()), m_message(AMessage) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Replaces the escapes of one line, all occurrences, "%CL%" first, then
// "%CR%", then "%LF%".
QString ReplaceConvertEscapes(const QString &ALine);

// Empty when AStatement is one INSERT INTO ATable (quoted or not, any case)
// with an optional column list and a VALUES list of literals (texts, numbers,
// NULL, TRUE, FALSE, DATE/TIME/TIMESTAMP texts, X'hex', signed numbers), ended by one
// ";"; otherwise why not.
QString CheckConvertInsert(const QString &AStatement, const QString &ATable);

// One value of a recognised INSERT, typed as the engine types the literal.
struct TConvertValue {
    enum class TKind { Null, Text, Number, Date, Time, Stamp, Binary };
    TKind Kind = TKind::Null;
    QString Text;      // Text; the quoted text of Date, Time and Stamp
    qint64 Number = 0; // Number: Number * 10^Scale
    int Scale = 0;
    QByteArray Bytes; // Binary
};

struct TConvertInsert {
    QString Table; // as the engine reads it: a plain name upper-cased
    bool TableQuoted = false;
    // "INSERT INTO <table> (<columns>)" with each name as it must stand in
    // SQL: a plain name upper-cased, a quoted one quoted.
    QString Head;
    QList<TConvertValue> Values;
};

// True when AStatement is an INSERT the loader can run as a prepared
// statement with the values bound: INSERT INTO a plain or quoted name, an
// optional list of such names, VALUES of texts, NULL, X'hex', numbers of at
// most 18 digits without exponent (signed or not), and DATE/TIME/TIMESTAMP
// texts starting with a digit, then ";". Anything else (TRUE/FALSE,
// exponents, bigger numbers, names with other characters, expressions, other
// statements) answers false: the statement then runs as it stands, so the
// engine alone decides what it means.
bool ParseConvertInsert(const QString &AStatement, TConvertInsert &AInsert);

class TConvertSqlReader {
public:
    // ADevice must be open for reading; AFileName and ATable name the file in
    // errors and in the INSERT check.
    TConvertSqlReader(QIODevice &ADevice, QString AFileName, QString ATable);

    // The next statement; false at the end of the file. Throws EConvertSqlError.
    bool next(QString &AStatement);
    // The same, also recognising the statement into AInsert
    // (ParseConvertInsert); recognised() tells whether it was.
    bool next(QString &AStatement, TConvertInsert *AInsert);
    bool recognised() const { return m_recognised; }
    // The line the last statement began on (1-based).
    qint64 statementLine() const { return m_startLine; }

private:
    QIODevice &m_device;
    QString m_fileName;
    QString m_table;
    qint64 m_line = 0;
    qint64 m_startLine = 0;
    bool m_recognised = false;
};
