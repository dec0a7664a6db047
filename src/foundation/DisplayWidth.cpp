#include "foundation/DisplayWidth.h"

#include "foundation/TextUtils.h"

int GetCharDispWidth(QChar c)
{
    const char16_t u = c.unicode();
    if (c.isHighSurrogate())
        return 2;
    if (c.isLowSurrogate())
        return 0;
    if (u >= 0x20 && u <= 0x7E)
        return 1;
    if (u >= 0xFF61 && u <= 0xFF9F)
        return 1;
    return 2;
}

int GetDispWidth(const QString &text)
{
    int w = 0;
    for (QChar c : text)
        w += GetCharDispWidth(c);
    return w;
}

QString LeftJustifyWidth(const QString &text, int width, int trimFlag)
{
    // Padding: the blanks behind the text are taken like any other character.
    const QString s = text + QString(qMax(width, 0), QLatin1Char(' '));
    QString result;
    int w = 0;
    qsizetype i = 0;
    while (w < width && i < s.size()) {
        const QChar c = s[i];
        if (c.isHighSurrogate()) {
            w += 2;
            if (w > width)
                break;
            result += c;
            if (i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                result += s[i + 1];
                ++i;
            }
        } else if (!c.isLowSurrogate()) {
            w += GetCharDispWidth(c);
            if (w > width)
                break;
            result += c;
        }
        // A lone low surrogate has no width and is dropped.
        ++i;
    }
    return trimFlag == 1 ? TrimText(result) : result;
}

QString RightJustifyWidth(const QString &text, int width, int trimFlag)
{
    QString result;
    int w = 0;
    qsizetype i = text.size() - 1;
    while (w < width && i >= 0) {
        const QChar c = text[i];
        if (c.isLowSurrogate()) {
            if (i >= 1 && text[i - 1].isHighSurrogate()) {
                w += 2;
                if (w > width)
                    break;
                result.prepend(c);
                result.prepend(text[i - 1]);
                --i;
            }
            // A lone low surrogate has no width and is dropped.
        } else if (c.isHighSurrogate()) {
            // A high surrogate without its partner still counts as a wide character.
            w += 2;
            if (w > width)
                break;
            result.prepend(c);
        } else {
            w += GetCharDispWidth(c);
            if (w > width)
                break;
            result.prepend(c);
        }
        --i;
    }
    return trimFlag == 1 ? TrimText(result) : result;
}
