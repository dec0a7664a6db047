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

void TMojiBunkatu::Execute(const QString &AText)
{
    Clear();
    setItems(delimitedText(AText, Delimiter()));
}

} // namespace ComDataExp
