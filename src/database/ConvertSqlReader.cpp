#include "database/ConvertSqlReader.h"

#include "platform/os/Cp932.h"

#include <QIODevice>
#include <QStringList>

QString ReplaceConvertEscapes(const QString &ALine)
{
    QString s = ALine;
    s.replace(QLatin1String("%CL%"), QLatin1String("\r\n"));
    s.replace(QLatin1String("%CR%"), QLatin1String("\r"));
    s.replace(QLatin1String("%LF%"), QLatin1String("\n"));
    return s;
}

namespace {

enum class Tok { End, Word, QuotedName, Text, Number, Punct, Bad };

struct Token {
    Tok kind = Tok::End;
    QString text; // words upper-cased, names without their quotes
};

// A minimal tokenizer of one statement: enough to recognise the INSERT form.
class Lexer {
public:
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
            for (;;) {
                if (m_i >= m_s.size()) {
                    t.kind = Tok::Bad;
                    return t;
                }
                if (m_s[m_i] == QLatin1Char('\'')) {
                    if (m_i + 1 < m_s.size() && m_s[m_i + 1] == QLatin1Char('\'')) {
                        t.text += QLatin1Char('\'');
                        m_i += 2;
                        continue;
                    }
                    ++m_i;
                    break;
                }
                t.text += m_s[m_i++];
            }
            t.kind = Tok::Text;
            return t;
        }
        if (c == QLatin1Char('"')) {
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
    t = lx.next();
    if (t.kind != Tok::End)
        return QStringLiteral("文の後に余分な記述があります");
    return {};
}

TConvertSqlReader::TConvertSqlReader(QIODevice &ADevice, QString AFileName, QString ATable)
    : m_device(ADevice), m_fileName(std::move(AFileName)), m_table(std::move(ATable))
{
}

bool TConvertSqlReader::next(QString &AStatement)
{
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
        const QString line = ReplaceConvertEscapes(cp932::decode(raw));
        if (lines.isEmpty()) {
            if (line.trimmed().isEmpty())
                continue; // blank lines between statements
            m_startLine = m_line;
        }
        lines << line;
        open = scanQuotes(line, open);
        if (open.isNull() && line.endsWith(QLatin1String(");")))
            break;
    }
    AStatement = lines.join(QLatin1String("\r\n"));
    const QString why = CheckConvertInsert(AStatement, m_table);
    if (!why.isEmpty())
        throw EConvertSqlError(QStringLiteral("%1 の %2 行目: %3").arg(m_fileName).arg(m_startLine).arg(why));
    return true;
}
