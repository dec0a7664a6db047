#include "export/ExportMojiBunkatu.h"

#include "foundation/MojiBunkatu.h"
#include "foundation/StringList2.h"

namespace ComDataExp {

namespace {

// Delimited text of the classic string list with a non-strict delimiter. The
// text ends at a NUL like the character pointer it was read from.
QStringList delimitedText(const QString &text, QChar delimiter)
{
    TStringList2 list;
    list.Delimiter = delimiter;
    list.QuoteChar = QLatin1Char('"');
    list.BlankSeparates = true;
    list.setDelimitedText2(text);
    return list;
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
