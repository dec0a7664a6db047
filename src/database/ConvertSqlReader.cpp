/*
 * Reads a conversion file line by line and hands out one complete INSERT statement at a time,
 * accepting only plain inserts of literal values into the one table named for the file. The reader
 * joins physical lines until a line ends in ");" with no quote open, then tries the strict parse,
 * which breaks the statement into typed values. Where that parse declines or names another table,
 * the looser check decides whether the statement may still go on as text, and its message becomes
 * the exception. Both walk the same lexer token by token, and the strict one turns down forms the
 * check lets through, such as TRUE or 1E5. A statement that passes only the check is still
 * returned as valid, but without usable parsed values.
 */
#include "database/ConvertSqlReader.h"

#include "platform/os/Cp932.h"

#include <QIODevice>
#include <QStringList>

#include <cctype>
#include <limits>

// Expands the line-break markers a file uses inside its lines: "a%CL%b" becomes a, CR, LF, b.
// Matching is case-sensitive, and a per cent sign outside the three markers stays as it is.
QString ReplaceConvertEscapes(const QString &ALine)
{
    if (!ALine.contains(QLatin1Char('%')))
        return ALine;
    QString s = ALine;
    s.replace(QLatin1String("%CL%"), QLatin1String("\r\n"));
    s.replace(QLatin1String("%CR%"), QLatin1String("\r"));
    s.replace(QLatin1String("%LF%"), QLatin1String("\n"));
    return s;
}

namespace {

// End is the default kind, so a lexer at the end of its text keeps returning End. Bad stands for
// an unclosed quote or a character outside the small grammar; no parsing step accepts it, so it
// ends the parse wherever it turns up. Text and Word stay apart so that 'NULL' in quotes is never
// taken for the keyword NULL.
enum class Tok { End, Word, QuotedName, Text, Number, Punct, Bad };

struct Token {
    Tok kind = Tok::End;
    QString text; // words upper-cased, names without their quotes
};

// A minimal tokenizer of one statement: enough to recognise the INSERT form.
class Lexer {
public:
    // Keeps a reference to the text, not a copy: the string must outlive the lexer, so never pass
    // a temporary.
    explicit Lexer(const QString &s) : m_s(s) {}

    Token next()
    {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
        Token t;
        if (m_i >= m_s.size())
            return t;
        const QChar c = m_s[m_i];
        if (c == QLatin1Char('\'')) {
            ++m_i;
            // Collects the literal piece by piece between quotes. For 'it''s' it appends "it",
            // sees a second quote right after the first, appends one quote and goes on to "s",
            // giving it's. An empty literal gives a Text token with empty text.
            for (;;) {
                const qsizetype quote = m_s.indexOf(QLatin1Char('\''), m_i);
                if (quote < 0) {
                    t.kind = Tok::Bad;
                    return t;
                }
                t.text += QStringView(m_s).mid(m_i, quote - m_i);
                m_i = quote + 1;
                if (m_i < m_s.size() && m_s[m_i] == QLatin1Char('\'')) { // a doubled quote
                    t.text += QLatin1Char('\'');
                    ++m_i;
                    continue;
                }
                break;
            }
            t.kind = Tok::Text;
            return t;
        }
        if (c == QLatin1Char('"')) {
            // Doubled quotes are not joined here: "a""b" comes out as two name tokens in a row,
            // which the callers then refuse because a name must be followed by punctuation or
            // VALUES.
            const qsizetype end = m_s.indexOf(QLatin1Char('"'), m_i + 1);
            if (end < 0) {
                t.kind = Tok::Bad;
                return t;
            }
            t.kind = Tok::QuotedName;
            t.text = m_s.mid(m_i + 1, end - m_i - 1);
            m_i = end + 1;
            return t;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = m_i;
            while (m_i < m_s.size() && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == QLatin1Char('_')
                                        || m_s[m_i] == QLatin1Char('$')))
                ++m_i;
            t.kind = Tok::Word;
            t.text = m_s.mid(start, m_i - start).toUpper();
            return t;
        }
        // A sign is not part of the number; it comes as a Punct token of its own and the callers
        // pair the two. The scan is loose: it takes exponents and repeated points, and exactNumber
        // is the one that sorts those out.
        if (c.isDigit() || (c == QLatin1Char('.') && m_i + 1 < m_s.size() && m_s[m_i + 1].isDigit())) {
            const qsizetype start = m_i;
            while (m_i < m_s.size() && (m_s[m_i].isDigit() || m_s[m_i] == QLatin1Char('.')))
                ++m_i;
            if (m_i < m_s.size() && (m_s[m_i] == QLatin1Char('E') || m_s[m_i] == QLatin1Char('e'))) {
                ++m_i;
                if (m_i < m_s.size() && (m_s[m_i] == QLatin1Char('+') || m_s[m_i] == QLatin1Char('-')))
                    ++m_i;
                while (m_i < m_s.size() && m_s[m_i].isDigit())
                    ++m_i;
            }
            t.kind = Tok::Number;
            t.text = m_s.mid(start, m_i - start);
            return t;
        }
        if (QStringLiteral("(),;+-").contains(c)) {
            t.kind = Tok::Punct;
            t.text = QString(c);
            ++m_i;
            return t;
        }
        t.kind = Tok::Bad;
        t.text = QString(c);
        ++m_i;
        return t;
    }

private:
    const QString &m_s;
    qsizetype m_i = 0;
};

bool isPunct(const Token &t, char c)
{
    return t.kind == Tok::Punct && t.text == QLatin1Char(c);
}

// One value of the VALUES list; t is its first token, the token after it is
// left in t.
bool readValue(Lexer &lx, Token &t)
{
    if (isPunct(t, '+') || isPunct(t, '-')) {
        t = lx.next();
        if (t.kind != Tok::Number)
            return false;
        t = lx.next();
        return true;
    }
    if (t.kind == Tok::Text || t.kind == Tok::Number) {
        t = lx.next();
        return true;
    }
    if (t.kind == Tok::Word) {
        if (t.text == QLatin1String("NULL") || t.text == QLatin1String("TRUE") || t.text == QLatin1String("FALSE")) {
            t = lx.next();
            return true;
        }
        if (t.text == QLatin1String("X")) { // a binary string: hex digits only
            t = lx.next();
            if (t.kind != Tok::Text || t.text.size() % 2 != 0)
                return false;
            for (const QChar c : t.text)
                if (!QStringLiteral("0123456789abcdefABCDEF").contains(c))
                    return false;
            t = lx.next();
            return true;
        }
        if (t.text == QLatin1String("DATE") || t.text == QLatin1String("TIME")
            || t.text == QLatin1String("TIMESTAMP")) {
            t = lx.next();
            if (t.kind != Tok::Text)
                return false;
            t = lx.next();
            return true;
        }
    }
    return false;
}

// Quote state after a line: which quote (if any) is still open.
QChar scanQuotes(const QString &ALine, QChar AOpen)
{
    QChar open = AOpen;
    for (const QChar c : ALine) {
        if (open.isNull()) {
            if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
                open = c;
        } else if (c == open) {
            open = QChar(); // a doubled quote closes and reopens: the state comes out right
        }
    }
    return open;
}

} // namespace

// Returns an empty string when the statement is acceptable, else the reason at the first token
// that does not fit. It judges form only and changes nothing in the statement.
QString CheckConvertInsert(const QString &AStatement, const QString &ATable)
{
    Lexer lx(AStatement);
    Token t = lx.next();
    if (t.kind != Tok::Word || t.text != QLatin1String("INSERT"))
        return QStringLiteral("INSERT文ではありません");
    t = lx.next();
    if (t.kind != Tok::Word || t.text != QLatin1String("INTO"))
        return QStringLiteral("INSERT INTO ではありません");
    t = lx.next();
    // An unquoted name is matched without regard to case, as the lexer has upper-cased it; a
    // quoted one must match exactly. With ATable "Abc", both abc and "Abc" pass, while "ABC" in
    // quotes does not.
    const bool sameTable = (t.kind == Tok::Word && t.text == ATable.toUpper())
                           || (t.kind == Tok::QuotedName && t.text == ATable);
    if (!sameTable)
        return QStringLiteral("テーブル %1 以外への登録です").arg(ATable);
    t = lx.next();
    if (isPunct(t, '(')) {
        for (;;) {
            t = lx.next();
            if (t.kind != Tok::Word && t.kind != Tok::QuotedName)
                return QStringLiteral("列名が正しくありません");
            t = lx.next();
            if (isPunct(t, ')'))
                break;
            if (!isPunct(t, ','))
                return QStringLiteral("列名が正しくありません");
        }
        t = lx.next();
    }
    if (t.kind != Tok::Word || t.text != QLatin1String("VALUES"))
        return QStringLiteral("VALUES がありません");
    t = lx.next();
    if (!isPunct(t, '('))
        return QStringLiteral("VALUES がありません");
    t = lx.next();
    for (;;) {
        if (!readValue(lx, t))
            return QStringLiteral("値が正しくありません");
        if (isPunct(t, ')'))
            break;
        if (!isPunct(t, ','))
            return QStringLiteral("値が正しくありません");
        t = lx.next();
    }
    t = lx.next();
    if (!isPunct(t, ';'))
        return QStringLiteral("文の終わりが正しくありません");
    // Nothing but white space may follow the semicolon, so a second statement on the same text is
    // refused.
    t = lx.next();
    if (t.kind != Tok::End)
        return QStringLiteral("文の後に余分な記述があります");
    return {};
}

namespace {

// An unquoted name as the engine reads it: ASCII letter, then letters,
// digits, "_" and "$" (the lexer has upper-cased it).
bool isPlainName(const QString &AName)
{
    if (AName.isEmpty() || AName.size() > 63)
        return false;
    // The first character must be a letter; digits, "_" and "$" count only from the second on. A
    // name such as _A is a Word to the lexer but is turned down here.
    for (qsizetype i = 0; i < AName.size(); ++i) {
        const char16_t c = AName[i].unicode();
        const bool letter = c >= u'A' && c <= u'Z';
        const bool more = c == u'_' || c == u'$' || (c >= u'0' && c <= u'9');
        if (!letter && (i == 0 || !more))
            return false;
    }
    return true;
}

// A name token as SQL text, or empty when it is not one the fast path takes.
QString nameSql(const Token &t)
{
    if (t.kind == Tok::Word)
        return isPlainName(t.text) ? t.text : QString();
    // The name keeps its case and gets its quotes back, and characters beyond ASCII are allowed,
    // unlike in an unquoted name.
    if (t.kind == Tok::QuotedName) {
        if (t.text.isEmpty() || t.text.size() > 63)
            return {};
        for (const QChar c : t.text)
            if (c.unicode() < 0x20 || c == QLatin1Char('"'))
                return {};
        return QLatin1Char('"') + t.text + QLatin1Char('"');
    }
    return {};
}

// Digits with an optional fraction ("12", "12.50", ".5") as value * 10^scale;
// false for anything else or more than a 64-bit integer holds.
bool exactNumber(const QString &AText, bool ANegative, qint64 &AValue, int &AScale)
{
    quint64 n = 0;
    // -1 means no point seen yet; from the point on it counts the digits after it. This is how a
    // second point is noticed, and how "5." (count 0) is told from "5".
    int fraction = -1;
    bool digits = false;
    for (const QChar c : AText) {
        if (c == QLatin1Char('.')) {
            if (fraction >= 0)
                return false;
            fraction = 0;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        const quint64 digit = quint64(c.unicode() - u'0');
        constexpr quint64 max = quint64(std::numeric_limits<qint64>::max());
        // Tests before multiplying, so n never passes the largest qint64. 9223372036854775807 just
        // fits; with a last digit of 8 it is refused, also when negative, and the statement then
        // takes the text path. The negation below therefore cannot overflow.
        if (n > (max - digit) / 10)
            return false;
        n = n * 10 + digit;
        digits = true;
        if (fraction >= 0)
            ++fraction;
    }
    if (!digits || fraction == 0 || fraction > 18)
        return false;
    AValue = ANegative ? -qint64(n) : qint64(n);
    AScale = fraction < 0 ? 0 : -fraction;
    return true;
}

// Outside quotes the engine's lexer knows ASCII only, with blanks, tabs and
// line breaks as white space: anything else there is left to the engine.
bool plainOutsideQuotes(const QString &AStatement)
{
    // An unclosed quote is not reported here; the lexer turns it into a Bad token later.
    QChar open;
    for (const QChar c : AStatement) {
        if (!open.isNull()) {
            if (c == open)
                open = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            open = c;
            continue;
        }
        const char16_t u = c.unicode();
        if (u >= 0x7F || (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n'))
            return false;
    }
    return true;
}

} // namespace

// On false AInsert may be partly filled and must not be used. False does not mean the statement is
// wrong, only that it is not in the exact form handled here.
bool ParseConvertInsert(const QString &AStatement, TConvertInsert &AInsert)
{
    AInsert = {};
    // Must look at the raw text before the lexer does: the lexer skips any Unicode space, and
    // upper-casing can turn a letter such as ß into plain "SS", which isPlainName would then
    // accept.
    if (!plainOutsideQuotes(AStatement))
        return false;
    Lexer lx(AStatement);
    Token t = lx.next();
    if (t.kind != Tok::Word || t.text != QLatin1String("INSERT"))
        return false;
    t = lx.next();
    if (t.kind != Tok::Word || t.text != QLatin1String("INTO"))
        return false;
    t = lx.next();
    const QString table = nameSql(t);
    if (table.isEmpty())
        return false;
    AInsert.Table = t.text;
    AInsert.TableQuoted = t.kind == Tok::QuotedName;
    // Head is rebuilt from the tokens, not copied, so spacing and the case of unquoted names no
    // longer matter: "insert into abc ( x, y )" gives "INSERT INTO ABC (X,Y)".
    AInsert.Head = QStringLiteral("INSERT INTO ") + table;
    t = lx.next();
    if (isPunct(t, '(')) {
        QStringList columns;
        for (;;) {
            t = lx.next();
            const QString column = nameSql(t);
            if (column.isEmpty())
                return false;
            columns << column;
            t = lx.next();
            if (isPunct(t, ')'))
                break;
            if (!isPunct(t, ','))
                return false;
        }
        AInsert.Head += QStringLiteral(" (") + columns.join(QLatin1Char(',')) + QLatin1Char(')');
        t = lx.next();
    }
    if (t.kind != Tok::Word || t.text != QLatin1String("VALUES"))
        return false;
    t = lx.next();
    if (!isPunct(t, '('))
        return false;
    for (;;) {
        t = lx.next();
        TConvertValue v;
        if (t.kind == Tok::Text) {
            v.Kind = TConvertValue::TKind::Text;
            v.Text = t.text;
        } else if (t.kind == Tok::Number || isPunct(t, '-') || isPunct(t, '+')) {
            // The sign has to be noted before the next token overwrites t.
            const bool negative = isPunct(t, '-');
            if (t.kind == Tok::Punct)
                t = lx.next();
            if (t.kind != Tok::Number || !exactNumber(t.text, negative, v.Number, v.Scale))
                return false;
            v.Kind = TConvertValue::TKind::Number;
        } else if (t.kind == Tok::Word && t.text == QLatin1String("NULL")) {
            v.Kind = TConvertValue::TKind::Null;
        } else if (t.kind == Tok::Word && t.text == QLatin1String("X")) {
            t = lx.next();
            if (t.kind != Tok::Text || t.text.size() % 2 != 0)
                return false;
            // fromHex silently skips characters that are not hex digits, so they must be refused
            // first. Code units above 0x7F are passed as 0 because isxdigit is undefined for
            // values outside unsigned char.
            for (const QChar c : t.text)
                if (!isxdigit(c.unicode() < 0x80 ? c.unicode() : 0))
                    return false;
            v.Kind = TConvertValue::TKind::Binary;
            v.Bytes = QByteArray::fromHex(t.text.toLatin1());
        } else if (t.kind == Tok::Word
                   && (t.text == QLatin1String("DATE") || t.text == QLatin1String("TIME")
                       || t.text == QLatin1String("TIMESTAMP"))) {
            // The kind is taken from the keyword before t moves on to the literal.
            v.Kind = t.text == QLatin1String("DATE")   ? TConvertValue::TKind::Date
                     : t.text == QLatin1String("TIME") ? TConvertValue::TKind::Time
                                                        : TConvertValue::TKind::Stamp;
            t = lx.next();
            // Only written dates and times: words such as 'NOW' stay with the engine.
            if (t.kind != Tok::Text || t.text.isEmpty() || !t.text[0].isDigit() || t.text[0].unicode() > 0x7F)
                return false;
            // Only the first character has been looked at, and it must be an ASCII digit; the rest
            // is kept as written, not checked as a date or time.
            v.Text = t.text;
        } else {
            return false;
        }
        AInsert.Values.append(std::move(v));
        t = lx.next();
        if (isPunct(t, ')'))
            break;
        if (!isPunct(t, ','))
            return false;
    }
    t = lx.next();
    if (!isPunct(t, ';'))
        return false;
    return lx.next().kind == Tok::End;
}

// The device is held by reference: it must outlive the reader and be open for reading before the
// first call.
TConvertSqlReader::TConvertSqlReader(QIODevice &ADevice, QString AFileName, QString ATable)
    : m_device(ADevice), m_fileName(std::move(AFileName)), m_table(std::move(ATable))
{
}

bool TConvertSqlReader::next(QString &AStatement)
{
    return next(AStatement, nullptr);
}

// Gives false only when the data ends between statements; an unfinished or refused statement
// throws EConvertSqlError with the line on which it began. AInsert may be null, and its content
// counts only when m_recognised is true after the call.
bool TConvertSqlReader::next(QString &AStatement, TConvertInsert *AInsert)
{
    // Cleared first, so that an end of data, an exception or a text-only statement does not leave
    // the result of the previous call standing.
    m_recognised = false;
    QStringList lines;
    QChar open;
    for (;;) {
        QByteArray raw = m_device.readLine();
        if (raw.isEmpty() && m_device.atEnd()) {
            if (lines.isEmpty())
                return false;
            throw EConvertSqlError(QStringLiteral("%1 の %2 行目から始まる文が終わっていません")
                                       .arg(m_fileName)
                                       .arg(m_startLine));
        }
        ++m_line;
        if (raw.endsWith('\n'))
            raw.chop(1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        // Markers are expanded after the line has been cut off, so a break they produce neither
        // splits the line nor disturbs the line count used in messages.
        const QString line = ReplaceConvertEscapes(cp932::decode(raw));
        // Blank lines are dropped only before a statement begins; inside one they may belong to a
        // text value that spans lines and are kept.
        if (lines.isEmpty()) {
            if (line.trimmed().isEmpty())
                continue; // blank lines between statements
            m_startLine = m_line;
        }
        lines << line;
        open = scanQuotes(line, open);
        // Both conditions are needed: a text value may itself hold a line ending in ");", and that
        // must not end the statement while its quote is open.
        if (open.isNull() && line.endsWith(QLatin1String(");")))
            break;
    }
    // Lines are rejoined with CR LF whatever line ending the file used, so a break inside a text
    // value reaches the data in that form.
    AStatement = lines.size() == 1 ? lines.first() : lines.join(QLatin1String("\r\n"));
    // A recognised INSERT into the file's own table passes the check too.
    if (AInsert && ParseConvertInsert(AStatement, *AInsert)
        && AInsert->Table == (AInsert->TableQuoted ? m_table : m_table.toUpper())) {
        m_recognised = true;
        return true;
    }
    const QString why = CheckConvertInsert(AStatement, m_table);
    if (!why.isEmpty())
        throw EConvertSqlError(QStringLiteral("%1 の %2 行目: %3").arg(m_fileName).arg(m_startLine).arg(why));
    return true;
}
