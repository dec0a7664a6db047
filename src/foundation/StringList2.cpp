/*
 * Writes a string list as one delimited text and reads such a text back. Both directions use the
 * list's current Delimiter and QuoteChar; the comma forms set these two first, so later delimited
 * calls use them as well.
 */
#include "foundation/StringList2.h"

#include "foundation/TextUtils.h"

namespace {

bool isControl(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 31;
}

} // namespace

QString TStringList2::DelimitedText2() const
{
    // A lone empty item is written as two quote characters, since an empty text reads back as an
    // empty list.
    if (size() == 1 && first().isEmpty())
        return QString(2, QuoteChar);
    QString out;
    for (const QString &item : *this) {
        bool quote = false;
        for (QChar c : item) {
            // Only the one-byte range can call for quoting.
            if (c.unicode() <= 255 && (isControl(c) || c == QuoteChar || c == Delimiter)) {
                quote = true;
                break;
            }
        }
        if (quote) {
            QString q = item;
            q.replace(QuoteChar, QString(2, QuoteChar));
            out += QuoteChar + q + QuoteChar;
        } else {
            out += item;
        }
        out += Delimiter;
    }
    // Removes the delimiter after the last item; on an empty list there is nothing to chop.
    out.chop(1);
    return out;
}

void TStringList2::setDelimitedText2(const QString &text)
{
    clear();
    // The text ends at a NUL, as a C string would.
    const qsizetype nul = text.indexOf(QChar(0));
    // The scan below relies on this cut: a NUL is neither skipped as a separator nor taken into an
    // unquoted item, so the loop would not advance.
    const QString s = nul >= 0 ? text.left(nul) : text;
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Characters up to this code end an unquoted item and are skipped
    // between items.
    const ushort lastSeparator = BlankSeparates ? 0x20 : 31;
    auto isSeparator = [&](QChar c) { return c.unicode() >= 1 && c.unicode() <= lastSeparator; };
    auto skipControls = [&] {
        while (i < n && isSeparator(s[i]))
            ++i;
    };

    skipControls();
    while (i < n) {
        QString item;
        if (s[i] == QuoteChar) {
            ++i;
            // Without a closing quote the item runs to the end of the text.
            while (i < n) {
                if (s[i] == QuoteChar) {
                    if (i + 1 < n && s[i + 1] == QuoteChar) {
                        item += QuoteChar;
                        i += 2;
                        continue;
                    }
                    ++i; // closing quote
                    break;
                }
                item += s[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && s[i].unicode() > lastSeparator && s[i] != Delimiter)
                ++i;
            item = s.mid(start, i - start);
        }
        append(ItemTrim ? TrimText(item) : item);

        skipControls();
        // A final delimiter adds its empty item here, so "a," gives two items; in "a,,b" the empty
        // one comes from the next pass.
        if (i < n && s[i] == Delimiter) {
            if (i == n - 1)
                append(QString());
            ++i;
            skipControls();
        }
    }
}

QString TStringList2::CommaText2()
{
    Delimiter = QLatin1Char(',');
    QuoteChar = QLatin1Char('"');
    return DelimitedText2();
}

void TStringList2::setCommaText2(const QString &text)
{
    Delimiter = QLatin1Char(',');
    QuoteChar = QLatin1Char('"');
    setDelimitedText2(text);
}
