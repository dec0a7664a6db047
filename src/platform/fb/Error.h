#pragma once
// The one exception type of the database layer. It carries what the error
// handler logs: the Firebird error code (the first ISC code of the status
// vector, e.g. 335544665 for a unique key violation), the SQL code (e.g. -803)
// and the full interpreted message text. Errors raised by the layer itself
// (unknown field, bad parameter name, ...) carry code 0 and SQL code 0, except
// value conversions, which use the Firebird codes for the same faults.
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>

namespace fb {

class Error : public std::exception {
public:
    // Codes the layer itself uses when it converts values on the client side.
    static constexpr int ArithmeticException = 335544321; // isc_arith_except
    static constexpr int ConversionError = 335544334;     // isc_convert_error

    Error(int code, int sqlCode, const QString &message, QList<int> codes = {});

    // An error of the layer itself (code 0, SQL code 0).
    static Error usage(const QString &message) { return Error(0, 0, message); }

    // First ISC code of the status vector, 0 for errors of the layer itself.
    int code() const { return m_code; }
    int sqlCode() const { return m_sqlCode; }
    // All lines of the interpreted status vector joined with "\n".
    QString message() const { return m_message; }
    QStringList messageLines() const { return m_message.split(u'\n'); }
    // Every ISC code of the status vector in order (the first equals code()).
    const QList<int> &codes() const { return m_codes; }
    bool hasCode(int code) const { return m_codes.contains(code); }

    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_code;
    int m_sqlCode;
    QString m_message;
    QList<int> m_codes;
    QByteArray m_what;
};

} // namespace fb
