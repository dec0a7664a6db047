#include "foundation/MojiBunkatu.h"

#include "foundation/StringList2.h"
#include "foundation/TextUtils.h"

namespace {

// The plain string list's delimited text with strict delimiters: the item runs
// to the delimiter (control characters and blanks included); a quoted field
// runs to its closing quote, any text after that up to the delimiter being a
// further item; the text ends at a NUL.
QStringList strictDelimitedText(const QString &text, QChar delimiter, QChar quote)
{
    QStringList items;
    const qsizetype nul = text.indexOf(QChar(0));
    const QString s = nul >= 0 ? text.left(nul) : text;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        QString item;
        if (s[i] == quote) {
            ++i;
            while (i < n) {
                if (s[i] == quote) {
                    if (i + 1 < n && s[i + 1] == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += s[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && s[i] != delimiter)
                ++i;
            item = s.mid(start, i - start);
        }
        items.append(item);
        if (i < n && s[i] == delimiter) {
            if (i == n - 1)
                items.append(QString());
            ++i;
        }
    }
    return items;
}

} // namespace

QString TMojiBunkatu::ItemGetter(int index) const
{
    if (index < 0 || index >= FItemCount)
        return QString();
    return FMojiArray.at(index);
}

void TMojiBunkatu::Clear()
{
    FMojiArray.clear();
    FItemCount = 0;
}

void TMojiBunkatu::setItems(const QStringList &items)
{
    FMojiArray = items;
    if (FMojiArray.isEmpty())
        FMojiArray.append(QString());
    FItemCount = int(FMojiArray.size());
}

void TMojiBunkatu::Execute(const QString &text)
{
    Clear();
    const QChar quote = QLatin1Char('"');
    if (FUseStringList2) {
        TStringList2 list;
        if (FDelimiter == QLatin1Char(',')) {
            list.setCommaText2(text);
        } else {
            list.Delimiter = FDelimiter;
            list.QuoteChar = quote;
            list.setDelimitedText2(text);
        }
        setItems(list);
    } else {
        // Comma text and delimited text read alike once the delimiters are strict.
        setItems(strictDelimitedText(text, FDelimiter, quote));
    }
}

void TMojiBunkatu::Execute(const QString &text, int length)
{
    Clear();
    QStringList pieces;
    if (length >= 1) {
        qsizetype start = 1; // 1-based, like the column positions of IsLeadCharPos
        while (start <= text.size()) {
            qsizetype pieceLength = length;
            const qsizetype last = start + length - 1;
            if (last <= text.size() && IsLeadCharPos(text, int(last)))
                pieceLength = length > 1 ? length - 1 : 2;
            pieces.append(text.mid(start - 1, pieceLength));
            start += pieceLength;
        }
    }
    setItems(pieces);
}
