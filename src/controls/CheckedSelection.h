#pragma once
// What a checked combo box holds apart from its widgets: the entries, which
// of them are checked, the result text (the checked texts joined by "," in
// the order they were checked), the checked count, and the texts derived
// from them (the display, the quoted list, the keys).
#include <QList>
#include <QString>
#include <QStringList>

enum TCHBQuoteStyle { qsNone, qsSingle, qsDouble };
enum TCHBDispStyle { dsKensu, dsItems };

class TCheckedSelection {
public:
    const QStringList &Items() const { return m_items; }
    // New entries: all cleared, result text empty, count 0.
    void SetItems(const QStringList &AItems);
    void Clear() { SetItems({}); }

    bool IsChecked(int AIndex) const;
    // False for an index at or beyond the entries.
    bool GetChecked(int AIndex) const { return IsChecked(AIndex); }
    // Checking (with MultiSelect off, the others are cleared first) appends
    // the text to the result, clearing removes it. True when the result text
    // changed; only then does the entry's state change.
    bool SetChecked(int AIndex, bool AChecked);
    // A check box toggled in the list: the entry's state is already
    // AChecked there; the result and the count follow it.
    void Toggled(int AIndex, bool AChecked);
    // Only with MultiSelect: every entry, in list order. True when done.
    bool SetCheckedAll();
    void SetUnCheckedAll();

    const QString &ResultText() const { return m_result; }
    int CheckedCount() const { return m_count; }

    // The closed control's text.
    QString DisplayText() const;
    // The result with each element quoted by QuoteStyle; a quote character
    // inside an element is doubled.
    QString GetText() const;
    // The checked entries in list order, cut to their keys with KeyUse.
    QStringList CheckedItems() const;

    bool MultiSelect = true;
    TCHBDispStyle DispStyle = dsKensu;
    TCHBQuoteStyle QuoteStyle = qsNone;
    bool SortDisplay = false;
    QString EmptyValue = QStringLiteral("未選択");
    QString KensuValueFormat = QStringLiteral("%d件選択");
    bool KeyUse = false;
    int KeyLength = 0;
    QString KeyDelimiter = QStringLiteral(":");

private:
    QStringList elements() const;
    bool appendElement(const QString &AText);
    bool removeElement(const QString &AText);
    void clearAll();

    QStringList m_items;
    QList<bool> m_checked;
    QString m_result;
    int m_count = 0;
};
