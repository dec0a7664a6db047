#pragma once
// The rows of the data-selection grid: one row per list entry followed by
// the rows of its branch data sets, in the 21 columns of the list (0 to 10
// hidden work columns). Damaged and update-blocked rows are roles the
// delegate paints from.
#include "datasets/DataSentakuLogic.h"

#include <QAbstractTableModel>

class TDataSentakuModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int DamagedRole = Qt::UserRole + 10;
    static constexpr int BlockedRole = Qt::UserRole + 11;
    static constexpr int BranchRole = Qt::UserRole + 12;

    explicit TDataSentakuModel(QObject *AParent = nullptr);

    // APPDATA of the folder column's "~".
    void setAppData(const QString &AValue) { m_appData = AValue; }
    // One reset for a whole reload.
    void setRows(QList<TDataSentakuRow> ARows);
    const QList<TDataSentakuRow> &rows() const { return m_rows; }
    const TDataSentakuRow &row(int ARow) const { return m_rows.at(ARow); }
    // Replaces the rows of one entry (the entry row and its branches).
    void replaceEntryRows(int AParentIndex, const QList<TDataSentakuRow> &ARows);
    void setDamaged(int ARow, int AValue);
    void setSortMark(int ACol, int ASortType);
    // The first row of an entry; -1 when not shown.
    int entryRow(int AParentIndex) const;

    int rowCount(const QModelIndex &AParent = {}) const override;
    int columnCount(const QModelIndex &AParent = {}) const override;
    QVariant data(const QModelIndex &AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;

private:
    QList<TDataSentakuRow> m_rows;
    QString m_appData;
    int m_sortCol = dscol::No;
    int m_sortType = 0;
};
