#pragma once
// The string splitter of the export unit, used by the wizard's version check
// ("17.0.0" at "."). Unlike the foundation's splitter of the same name, its
// delimiter is not strict: blanks and control characters outside quotes
// separate items too, as in the classic string list's delimited text.
#include <QChar>
#include <QString>
#include <QStringList>

namespace ComDataExp {

using TMojiArray = QStringList;

class TMojiBunkatu {
public:
    TMojiBunkatu() = default;

    void setDelimiter(QChar delimiter) { FDelimiter = delimiter; }

    int ItemCount() const { return FItemCount; }
    // The item at AIndex (from 0); empty outside 0 .. ItemCount - 1.
    QString ItemGetter(int AIndex) const;

    void Clear();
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
    void Execute(const QString &AText, int ALength);

private:
    void setItems(const QStringList &items);

    QChar FDelimiter = QLatin1Char(',');
    TMojiArray FMojiArray;
    int FItemCount = 0;
};

} // namespace ComDataExp
