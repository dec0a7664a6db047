#include "export/ExportMojiBunkatu.h"

#include "foundation/MojiBunkatu.h"

namespace ComDataExp {

namespace {

constexpr QChar Quote = QLatin1Char('"');

bool isBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 0x20;
}

// Delimited text of the classic string list with a non-strict delimiter. The
// text ends at a NUL like the character pointer it was read from.
QStringList delimitedText(const QString &text, QChar delimiter)
{
    QStringList items;
    const qsizetype nul = text.indexOf(QChar(0));
    const qsizetype n = nul >= 0 ? nul : text.size();
    qsizetype i = 0;
    while (i < n && isBlank(text[i]))
        ++i;
    while (i < n) {
        QString item;
        if (text[i] == Quote) {
            ++i;
            while (i < n) {
                if (text[i] == Quote) {
                    ++i;
                    if (i >= n || text[i] != Quote)
                        break;
                }
                item += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && text[i].unicode() > 0x20 && text[i] != delimiter)
                ++i;
            item = text.mid(start, i - start);
        }
        items.append(item);
        while (i < n && isBlank(text[i]))
            ++i;
        if (i < n && text[i] == delimiter) {
            if (i + 1 >= n)
                items.append(QString());
            do
                ++i;
            while (i < n && isBlank(text[i]));
        }
    }
    return items;
}

} // namespace

QString TMojiBunkatu::ItemGetter(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FItemCount)
        return QString();
    return FMojiArray.at(AIndex);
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

void TMojiBunkatu::Execute(const QString &AText)
{
    Clear();
    setItems(delimitedText(AText, FDelimiter));
}

void TMojiBunkatu::Execute(const QString &AText, int ALength)
{
    Clear();
    // The cutting by length is the same in both splitters.
    ::TMojiBunkatu pieces;
    pieces.Execute(AText, ALength);
    QStringList items;
    for (int i = 0; i < pieces.ItemCount(); ++i)
        items.append(pieces.ItemGetter(i));
    setItems(items);
}

} // namespace ComDataExp
