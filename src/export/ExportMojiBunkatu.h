#pragma once
// The string splitter of the export unit, used by the wizard's version check
// ("17.0.0" at "."). Unlike the foundation's splitter of the same name, its
// delimiter is not strict: blanks and control characters outside quotes
// separate items too, as in the classic string list's delimited text.
#include "foundation/MojiBunkatu.h"

#include <QChar>
#include <QString>
#include <QStringList>

namespace ComDataExp {

class TMojiBunkatu : private ::TMojiBunkatu {
public:
    TMojiBunkatu() = default;
    using ::TMojiBunkatu::Clear;
    using ::TMojiBunkatu::ItemCount;
    // The item at AIndex (from 0); empty outside 0 .. ItemCount - 1.
    using ::TMojiBunkatu::ItemGetter;
    using ::TMojiBunkatu::setDelimiter;

    // Splits at the delimiter with '"' as quote character: leading blanks and
    // control characters are skipped, an unquoted item ends at the delimiter
    // or at a blank or control character, a quoted item runs to its closing
    // quote ('""' inside stands for one) and may hold the delimiter, and a
    // delimiter at the very end adds an empty item. An empty text gives one
    // empty item.
    void Execute(const QString &AText);
    // Cuts the text into pieces of ALength units; a piece that would end on
    // the first unit of a two-unit character is one unit shorter. At least
    // one (empty) item. ALength must be at least 2.
    void Execute(const QString &AText, int ALength) { ::TMojiBunkatu::Execute(AText, ALength); }
};

} // namespace ComDataExp
