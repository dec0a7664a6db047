#pragma once
// The list grids of the data dialogs: one look for every list (24-pixel rows,
// no sorting or filtering, odd/even colours, the operator's colours), cells
// and headers painted from a small record the dialog fills, a thick frame
// around the focused record across its band rows, records filled with typed
// empty values, and moving the focus to a record and column.
//
// A grid is a QTableView over a TBandedGridModel. A record of MeisaiCnt band
// rows is that many view rows; a column sits in one band row at a position
// and may span columns and band rows (view spans). The delegate asks the
// dialog to fill TcxDrawCellInfo for each cell through OnCustomDrawCell.
#include "controls/DialogSizeTable.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>
#include <functional>

class TBSDI;
struct TEditRepoItem;

// The settings of the custom painting of one cell or header.
struct TcxDrawCellInfo {
    QPointer<QWidget> SenderForm;
    bool IsCallBaseEvent = true; // false: the grid paints normally
    int MeisaiCnt = 1;           // band rows of one record, 1..3
    bool IsRowSelect = false;
    bool IsEnabled = true;       // false paints the text grey
    bool IsInactive = true;
    QColor BackColor = Qt::black;
    QColor TextColor = Qt::black;
    QColor FrameColor = Qt::black;
    bool IsDwawText = false;     // paint Text even when it is empty
    QString Text;
    // Per band row 1..3 (index 0 unused): leftmost and rightmost column of
    // the focus frame; -1 none.
    std::array<int, 4> ColIndexLeft{-1, -1, -1, -1};
    std::array<int, 4> ColIndexRight{-1, -1, -1, -1};
};

// The preset of the record (the dialog base's InitDrawCellInfo).
void InitDrawCellInfo(TcxDrawCellInfo &AInfo, QWidget *ASenderForm);

// ------------------------------------------------------------- the model

struct TGridColumn {
    QString Caption;
    // "Integer", "Currency", "Float", "String", "WideString", "Boolean",
    // "Date", "DateTime" or empty (untyped).
    QString ValueType;
    int BandRow = 0;  // 0-based band row of the record
    int Position = 0; // first view column
    int ColSpan = 1;
    int RowSpan = 1;  // band rows covered
    int Tag = 0;
    bool Visible = true;
    int Width = 80;
    // The editor item of the data module's repository (by name); empty: plain.
    QString EditItem;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment HeaderAlignment = Qt::AlignCenter;
    bool HasProperties = true; // false: text centred both ways
};

class TBandedGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TBandedGridModel(QObject *AParent = nullptr);

    void SetColumns(const QList<TGridColumn> &AColumns);
    const QList<TGridColumn> &Columns() const { return m_columns; }
    int MeisaiCnt() const { return m_bandRows; }
    int RecordCount() const { return int(m_records.size()); }

    QVariant Value(int ARecord, int AColumn) const;
    void SetValue(int ARecord, int AColumn, const QVariant &AValue);
    // A record of null values at the end; its index.
    int AppendRecord();
    void DeleteRecord(int ARecord);

    // Which column sits at a view cell (-1 none), and its record.
    int ColumnAt(int AViewRow, int AViewColumn) const;
    int RecordOfRow(int AViewRow) const { return m_bandRows > 0 ? AViewRow / m_bandRows : 0; }
    // The view cell where a column of a record starts.
    QModelIndex IndexOf(int ARecord, int AColumn) const;

    int rowCount(const QModelIndex &AParent = {}) const override;
    int columnCount(const QModelIndex &AParent = {}) const override;
    QVariant data(const QModelIndex &AIndex, int ARole = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &AIndex, const QVariant &AValue, int ARole = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &AIndex) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;

    // The column index a view cell shows (Qt::UserRole + 1) and its record
    // (Qt::UserRole + 2).
    static constexpr int ColumnRole = Qt::UserRole + 1;
    static constexpr int RecordRole = Qt::UserRole + 2;

private:
    QList<TGridColumn> m_columns;
    QList<QList<QVariant>> m_records;
    int m_bandRows = 1;
    int m_viewColumns = 0;
};

// Puts the band spans of every record onto the view (also kept up to date
// when records come and go).
void ApplyBandSpans(QTableView *AView);

// ------------------------------------------------------------ set-up, look

// Single selection of cells (ACellSelect) or of whole rows. Tab moves between
// the cells of a cell grid; a list of rows is one stop of the Tab chain, as a
// desktop list is: Tab and Shift+Tab leave it for the next or the previous
// control, the arrow keys move within it.
void SetGridSelection(QTableView *AView, bool ACellSelect);

// The common look and behaviour: 24-pixel rows and header, whole-row or cell
// selection, no sorting, odd/even colours (swapped for an odd ARowCount > 0,
// so a record of several band rows keeps one colour), the data module's
// styles.
void InitGridBandedView(QTableView *AView, bool ACellSelect, bool AOddEven, int ARowCount);
// The same look from a dialog's own styles.
void SetGridViewStyle(QTableView *AView, TBSDIStyles &AStyles, int ARowCount);

// Whether a record paints with the odd style.
bool GridRecordUsesOddStyle(int ARecordIndex, int ARowCount);

// The sides of the focus frame a cell gets.
enum TFrameSide { fsNone = 0, fsLeft = 1, fsTop = 2, fsRight = 4, fsBottom = 8, fsAll = 15 };
struct TFrameCell {
    bool CellSelect = false;     // cell selection (else row selection)
    bool FocusedRecord = false;  // the cell belongs to the focused record
    bool FocusedCell = false;    // it is the focused cell
    int BandRow = 1;             // 1-based band row of the cell's column
    int Column = 0;              // the column index
    bool SpansTwoRows = false;   // the column covers two band rows
};
int FocusFrameSides(const TFrameCell &ACell, const TcxDrawCellInfo &AInfo);

// The text colour of a cell: red for a negative (or unreadable) number in a
// numeric column, grey when the row is disabled, else ATextColor.
QColor GridCellTextColor(const QString &AValueType, const QVariant &AValue, bool AIsEnabled,
                         const QColor &ATextColor);

// Paints the cells: asks OnCustomDrawCell for the record, then fills, writes
// the value or the replacement text and draws the focus frame.
class TGridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using TCustomDraw = std::function<void(const QModelIndex &AIndex, TcxDrawCellInfo &AInfo)>;
    explicit TGridCellDelegate(QTableView *AView);

    TCustomDraw OnCustomDrawCell;
    // The odd/even colours of the normal painting.
    QColor OddColor = Qt::white;
    QColor EvenColor = Qt::white;
    bool OddEven = false;
    int RowCount = 0;

    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override;
    QWidget *createEditor(QWidget *AParent, const QStyleOptionViewItem &AOption,
                          const QModelIndex &AIndex) const override;
    void setEditorData(QWidget *AEditor, const QModelIndex &AIndex) const override;
    void setModelData(QWidget *AEditor, QAbstractItemModel *AModel, const QModelIndex &AIndex) const override;
    bool editorEvent(QEvent *AEvent, QAbstractItemModel *AModel, const QStyleOptionViewItem &AOption,
                     const QModelIndex &AIndex) override;

private:
    const TGridColumn *columnOf(const QModelIndex &AIndex) const;
    QPointer<QTableView> m_view;
};

// Paints the column headers from the record the dialog fills.
class TGridHeaderView : public QHeaderView {
    Q_OBJECT
public:
    using TCustomDraw = std::function<void(int ASection, TcxDrawCellInfo &AInfo)>;
    explicit TGridHeaderView(QWidget *AParent = nullptr);
    TCustomDraw OnCustomDrawColumnHeader;

protected:
    void paintSection(QPainter *APainter, const QRect &ARect, int ALogicalIndex) const override;
};

// -------------------------------------------------------------- records

// Deletes every record; nothing is focused afterwards.
void GridClearRecord(QTableView *AView, bool AUpdate);
// Every column of the record gets the empty value of its type (0, empty
// text, false); -1 appends a record. Answers the record index.
int GridInitRecord(QTableView *AView, int ARecordIndex, bool APost);
int GridAppendRecord(QTableView *AView, bool APost);

// The grid holding the focus (also through one of its cell editors), or null.
QTableView *GetActiveGrid();

// Focuses a record (beyond the last: the last) and the first column whose
// tag is AColumnTag (>= 0, when visible); ATopOffset -1 makes the record
// visible, 0 puts it on top, n puts it n records below the top.
void GridSetFocusRecord(QTableView *AView, int ARecordIndex, int AColumnTag, int ATopOffset);
// The focused record (-1 none) and the top record of the view.
int GridFocusedRecord(const QTableView *AView);
int GridTopRecord(const QTableView *AView);
