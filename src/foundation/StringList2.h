#pragma once
// A string list with its own delimited-text form: items are quoted only when
// they hold a control character, the quote character or the delimiter (blanks
// never cause quoting and never separate items), and a delimiter at the very
// end of a text read adds an empty last item.
#include <QChar>
#include <QString>
#include <QStringList>

class TStringList2 : public QStringList {
public:
    using QStringList::QStringList;
    TStringList2() = default;
    TStringList2(const QStringList &items) : QStringList(items) {}

    QChar Delimiter = QLatin1Char(',');
    QChar QuoteChar = QLatin1Char('"');
    // When set, each item read by setDelimitedText2 is trimmed.
    bool ItemTrim = false;
    // When set, setDelimitedText2 reads like the classic string list's
    // non-strict delimited text: blanks outside quotes separate items too.
    bool BlankSeparates = false;

    // The items joined by Delimiter, quoted with QuoteChar where needed.
    QString DelimitedText2() const;
    // Clears the list and reads the items of the text.
    void setDelimitedText2(const QString &text);

    // Set Delimiter "," and QuoteChar '"' (they stay set), then as DelimitedText2.
    QString CommaText2();
    void setCommaText2(const QString &text);
};
