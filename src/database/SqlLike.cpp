/*
 * Builds LIKE patterns by escaping the text character by character, then adding the wildcard:
 * prefix "5%" gives "5\%%".
 */
#include "database/SqlLike.h"

QString EscapeLikeText(const QString &AText)
{
    QString out;
    out.reserve(AText.size() + 4);
    for (const QChar c : AText) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out;
}

QString LikePrefixPattern(const QString &AText)
{
    return EscapeLikeText(AText) + QLatin1Char('%');
}
