#pragma once
// Splits one text into items: at a delimiter character with double-quoted
// fields (dotted versions, comma-separated records, option lists), or into
// pieces of a fixed number of units that never end in the first half of a
// two-unit character. After either Execute the object holds at least one item.
#include <QChar>
#include <QString>
#include <QStringList>

using TMojiArray = QStringList;

class TMojiBunkatu {
public:
    TMojiBunkatu() = default;

    QChar Delimiter() const { return FDelimiter; }
    void setDelimiter(QChar delimiter) { FDelimiter = delimiter; }
    // Split with the rules of TStringList2 instead of the plain strict list.
    bool UseStringList2() const { return FUseStringList2; }
    void setUseStringList2(bool use) { FUseStringList2 = use; }

    int ItemCount() const { return FItemCount; }
    // Item index; empty for an index below 0 or at or above ItemCount.
    QString ItemGetter(int index) const;
    QString Item(int index) const { return ItemGetter(index); }

    void Clear();
    // Splits at Delimiter: only the delimiter separates (blanks belong to the
    // items); a field that begins with '"' runs to its closing quote, with '""'
    // inside standing for one; a delimiter at the very end adds an empty item.
    void Execute(const QString &text);
    // Splits into pieces of length units; a piece is one unit shorter when it
    // would end on a lead unit (IsLeadCharPos). A length below 1 gives one empty
    // item; a piece never shrinks to nothing (a two-unit character is taken whole).
    void Execute(const QString &text, int length);

protected:
    // The items of a split (one empty item for none).
    void setItems(const QStringList &items);

private:
    QChar FDelimiter = QLatin1Char(',');
    TMojiArray FMojiArray;
    int FItemCount = 0;
    bool FUseStringList2 = false;
};
