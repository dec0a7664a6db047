/*
 * Copies SQL text from left to right in one pass, putting a question mark for each named parameter
 * and recording its name. Literals, quoted identifiers and comments are measured first and copied
 * whole, so a colon inside them is passed over. One that is not closed runs to the end of the
 * text; the scan itself reports no error.
 */
#include "platform/fb/NamedParams.h"

namespace fb {

namespace {

bool isNameStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isNamePart(QChar c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

// Index just past a literal or quoted identifier that starts at i with quote q;
// a doubled quote inside stands for one quote.
qsizetype skipQuoted(const QString &s, qsizetype i, QChar q)
{
    ++i;
    while (i < s.size()) {
        if (s[i] == q) {
            if (i + 1 < s.size() && s[i + 1] == q) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return s.size();
}

// Alternative string literal q'<open>...<close>' with a chosen delimiter.
qsizetype skipQString(const QString &s, qsizetype i)
{
    // s[i] is 'q' or 'Q', s[i+1] is the quote, s[i+2] the opening delimiter.
    const QChar open = s[i + 2];
    QChar close = open;
    if (open == u'(') close = u')';
    else if (open == u'[') close = u']';
    else if (open == u'{') close = u'}';
    else if (open == u'<') close = u'>';
    // In q'[it's]' the quote after "it" is passed over, because the literal ends at a closing
    // delimiter directly followed by a quote.
    for (qsizetype j = i + 3; j + 1 < s.size(); ++j) {
        if (s[j] == close && s[j + 1] == u'\'')
            return j + 2;
    }
    return s.size();
}

} // namespace

NamedParamSql parseNamedParams(const QString &sql)
{
    NamedParamSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        qsizetype end = i;
        // A q that ends a longer word must not open such a literal, hence the look at the
        // character before it.
        if ((c == u'q' || c == u'Q') && i + 2 < n && sql[i + 1] == u'\''
            && (i == 0 || !isNamePart(sql[i - 1]))) {
            end = skipQString(sql, i);
        } else if (c == u'\'' || c == u'"') {
            end = skipQuoted(sql, i, c);
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            end = sql.indexOf(u'\n', i);
            end = end < 0 ? n : end;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            end = sql.indexOf(QStringLiteral("*/"), i + 2);
            end = end < 0 ? n : end + 2;
        } else if (c == u':' && i + 1 < n && isNameStart(sql[i + 1])) {
            // A colon without a letter or underscore after it is copied as it stands, as in the
            // array slice [1:2].
            qsizetype j = i + 1;
            while (j < n && isNamePart(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1).toUpper();
            // Repeats stay in this list, since the server sees a separate marker at each place.
            out.names.append(name);
            if (!out.distinct.contains(name))
                out.distinct.append(name);
            out.sql += u'?';
            i = j;
            continue;
        }
        if (end > i) {
            out.sql += QStringView(sql).mid(i, end - i);
            i = end;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

} // namespace fb
