/*
 * Keeps a selection in three forms that have to agree: a flag per entry, a comma-joined result
 * text and a count. SetItems resets all three, and the checking methods change them through
 * appendElement and removeElement, which edit only the text and report whether it changed so that
 * the caller can adjust the count. DisplayText and GetText work from the result text, while
 * CheckedItems walks the flags.
 */
#include "controls/CheckedSelection.h"

namespace {
const QChar Sep = QLatin1Char(',');
}

void TCheckedSelection::SetItems(const QStringList &AItems)
{
    m_items = AItems;
    m_checked = QList<bool>(m_items.size(), false);
    m_result.clear();
    m_count = 0;
}

bool TCheckedSelection::IsChecked(int AIndex) const
{
    return AIndex >= 0 && AIndex < m_checked.size() && m_checked.at(AIndex);
}

QStringList TCheckedSelection::elements() const
{
    // Splitting an empty string would give one empty element, so an empty result needs its own
    // case.
    return m_result.isEmpty() ? QStringList() : m_result.split(Sep);
}

bool TCheckedSelection::appendElement(const QString &AText)
{
    // A text already in the result is refused, and the caller then leaves the count alone.
    if (elements().contains(AText))
        return false;
    m_result = m_result.isEmpty() ? AText : m_result + Sep + AText;
    return true;
}

bool TCheckedSelection::removeElement(const QString &AText)
{
    QStringList parts = elements();
    const int at = int(parts.indexOf(AText));
    if (at < 0)
        return false;
    parts.removeAt(at);
    m_result = parts.join(Sep);
    return true;
}

void TCheckedSelection::clearAll()
{
    m_count = 0;
    m_checked.fill(false);
    m_result.clear();
}

bool TCheckedSelection::SetChecked(int AIndex, bool AChecked)
{
    if (AIndex < 0 || AIndex >= m_items.size())
        return false;
    const QString before = m_result;
    const QString &text = m_items.at(AIndex);
    if (AChecked && !IsChecked(AIndex)) {
        // With single selection clearAll sets the count to 0 first, so the append below brings it
        // to 1.
        if (!MultiSelect)
            clearAll();
        if (appendElement(text))
            ++m_count;
    } else if (!AChecked && IsChecked(AIndex)) {
        if (removeElement(text))
            --m_count;
    }
    if (m_result == before)
        return false;
    m_checked[AIndex] = AChecked;
    return true;
}

void TCheckedSelection::Toggled(int AIndex, bool AChecked)
{
    if (AIndex < 0 || AIndex >= m_items.size())
        return;
    const QString &text = m_items.at(AIndex);
    if (AChecked) {
        if (!MultiSelect) {
            // AIndex is left out because its flag is stored by the last line, after the result has
            // been brought in step.
            for (int i = 0; i < m_checked.size(); ++i) {
                if (i != AIndex && m_checked.at(i)) {
                    m_checked[i] = false;
                    removeElement(m_items.at(i));
                }
            }
            m_count = 0;
        }
        if (appendElement(text))
            ++m_count;
    } else if (removeElement(text)) {
        --m_count;
    }
    m_checked[AIndex] = AChecked;
}

bool TCheckedSelection::SetCheckedAll()
{
    if (!MultiSelect)
        return false;
    m_checked.fill(true);
    // Joined directly, without appendElement's test for equal texts, so the count is simply the
    // number of entries.
    m_result = m_items.join(Sep);
    m_count = int(m_items.size());
    return true;
}

void TCheckedSelection::SetUnCheckedAll()
{
    clearAll();
}

QString TCheckedSelection::DisplayText() const
{
    if (DispStyle == dsItems) {
        if (m_result.isEmpty())
            return EmptyValue;
        if (!SortDisplay)
            return m_result;
        const QStringList parts = elements();
        QStringList ordered;
        for (const QString &item : m_items) {
            if (parts.contains(item) && !ordered.contains(item))
                ordered.append(item);
        }
        return ordered.join(Sep);
    }
    if (m_count <= 0)
        return EmptyValue;
    if (m_count == 1)
        return m_result;
    // replace() edits in place, hence the copy: 3 checked entries with the default format show
    // 3件選択.
    QString shown = KensuValueFormat;
    return shown.replace(QStringLiteral("%d"), QString::number(m_count));
}

QString TCheckedSelection::GetText() const
{
    if (m_result.isEmpty() || QuoteStyle == qsNone)
        return m_result;
    const QString q = QuoteStyle == qsSingle ? QStringLiteral("'") : QStringLiteral("\"");
    QStringList quoted;
    // Taken by value because replace() changes it. Inner quotes are doubled before the outer ones
    // go on: with qsSingle, it's becomes 'it''s'.
    for (QString part : elements())
        quoted.append(q + part.replace(q, q + q) + q);
    return quoted.join(Sep);
}

QStringList TCheckedSelection::CheckedItems() const
{
    QStringList out;
    if (m_count <= 0)
        return out;
    for (int i = 0; i < m_items.size(); ++i) {
        if (!m_checked.at(i))
            continue;
        QString key = m_items.at(i);
        if (KeyUse) {
            // The length cut precedes the delimiter cut: 001:Cash with KeyLength 5 gives 001:C and
            // then 001, while KeyLength 2 gives 00, which has no delimiter left.
            if (KeyLength > 0)
                key = key.left(KeyLength);
            if (!KeyDelimiter.isEmpty()) {
                const int at = int(key.indexOf(KeyDelimiter));
                if (at >= 0)
                    key = key.left(at);
            }
        }
        out.append(key);
    }
    return out;
}
