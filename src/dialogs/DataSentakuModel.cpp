/*
 * Serves the data list to a table view from a flat list in which an entry's branch rows follow it
 * directly. Reloads swap the whole list, while a change to one entry exchanges only its block of
 * rows, found through its parent index. Column texts come from shared helper functions; this code
 * adds the symbols, the alignment, the row-state roles and the sort arrow.
 */
#include "dialogs/DataSentakuModel.h"

TDataSentakuModel::TDataSentakuModel(QObject *AParent) : QAbstractTableModel(AParent) {}

void TDataSentakuModel::setRows(QList<TDataSentakuRow> ARows)
{
    // A reset makes views drop their selection and current row, so a caller that wants to keep
    // them must set them again.
    beginResetModel();
    m_rows = std::move(ARows);
    endResetModel();
}

// Branch rows carry the same ParentIndex, so they are passed over to find the entry itself.
int TDataSentakuModel::entryRow(int AParentIndex) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (!m_rows[i].Branch && m_rows[i].ParentIndex == AParentIndex)
            return i;
    return -1;
}

// Relies on the branches standing right behind their entry. With the entry at row 3 and two
// branches, rows 3 to 5 go; two new rows then come in as 3 and 4. An entry that is not shown is
// not added.
void TDataSentakuModel::replaceEntryRows(int AParentIndex, const QList<TDataSentakuRow> &ARows)
{
    const int first = entryRow(AParentIndex);
    if (first < 0)
        return;
    int last = first;
    while (last + 1 < m_rows.size() && m_rows[last + 1].Branch && m_rows[last + 1].ParentIndex == AParentIndex)
        ++last;
    beginRemoveRows({}, first, last);
    m_rows.remove(first, last - first + 1);
    endRemoveRows();
    // An empty list just removes the entry. Qt does not accept an insert range whose end lies
    // before its start.
    if (ARows.isEmpty())
        return;
    beginInsertRows({}, first, first + int(ARows.size()) - 1);
    for (int i = 0; i < ARows.size(); ++i)
        m_rows.insert(first + i, ARows[i]);
    endInsertRows();
}

void TDataSentakuModel::setDamaged(int ARow, int AValue)
{
    if (ARow < 0 || ARow >= m_rows.size())
        return;
    m_rows[ARow].Damaged = AValue;
    // The whole row is announced, since the damaged state changes the look of every cell.
    emit dataChanged(index(ARow, 0), index(ARow, dscol::Count - 1));
}

void TDataSentakuModel::setSortMark(int ACol, int ASortType)
{
    // Column 0 is a hidden work column, so its arrow is shown on the No column instead.
    m_sortCol = ACol == 0 ? dscol::No : ACol;
    m_sortType = ASortType;
    emit headerDataChanged(Qt::Horizontal, 0, dscol::Count - 1);
}

int TDataSentakuModel::rowCount(const QModelIndex &AParent) const { return AParent.isValid() ? 0 : int(m_rows.size()); }

int TDataSentakuModel::columnCount(const QModelIndex &AParent) const { return AParent.isValid() ? 0 : dscol::Count; }

QVariant TDataSentakuModel::data(const QModelIndex &AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= m_rows.size())
        return {};
    const TDataSentakuRow &r = m_rows[AIndex.row()];
    switch (ARole) {
    case Qt::DisplayRole: {
        const int col = AIndex.column();
        // Only the display is blank for a branch; EditRole still returns the value.
        if (col == dscol::No && r.Branch)
            return QString();
        if (col == dscol::Cloud)
            return r.Data.CloudShare == vqcsUse ? QStringLiteral("☁") : QString();
        if (col == dscol::Kyoyu)
            return DataSentakuKyoyuState(r.Data) == 1 ? QStringLiteral("共") : QString();
        if (col == dscol::Key)
            return r.Data.DataLock != 0 ? QStringLiteral("🔒") : QString();
        return DataSentakuColumnValue(r, col, m_appData);
    }
    // Gives the plain value, also for the columns that display a symbol.
    case Qt::EditRole:
        return DataSentakuColumnValue(r, AIndex.column(), m_appData);
    case Qt::TextAlignmentRole:
        if (AIndex.column() == dscol::No || AIndex.column() == dscol::Nendo)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (AIndex.column() >= dscol::Cloud && AIndex.column() != dscol::Name && AIndex.column() >= dscol::Kyoyu)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case DamagedRole:
        // Only the value 1 counts as damaged.
        return r.Damaged == 1;
    case BlockedRole:
        return r.UpdateBlocked == 1;
    case BranchRole:
        return r.Branch;
    default:
        return {};
    }
}

QVariant TDataSentakuModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole)
        return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
    QString caption = DataSentakuColumnCaption(ASection);
    if (ASection == m_sortCol)
        caption += m_sortType == 0 ? QStringLiteral("▲") : QStringLiteral("▼");
    return caption;
}
