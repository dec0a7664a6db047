/*
 * Backs the list grids with a flat Qt table in which one record takes as many consecutive view
 * rows as it has band rows. The model turns view cells into record and column numbers and back,
 * and painting, editing, framing and focus moves all go through that mapping. The set-up code
 * installs the delegate and header and copies the style colours into palettes and delegate fields,
 * which the paint code reads later. Painting first lets a callback fill a fresh TcxDrawCellInfo,
 * then takes the normal or the custom path. Columns must be set before records are useful, and the
 * model must be on the view before set-up, so that widths and spans can be applied.
 */
#include "controls/GridRoutines.h"

#include "controls/EditRepoDelegates.h"
#include "foundation/GridStyles.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QScrollBar>

namespace {

// Exact, case-sensitive names; an untyped column is not numeric and so is never tested for red
// text.
bool isNumericType(const QString &t)
{
    return t == QLatin1String("Currency") || t == QLatin1String("Float") || t == QLatin1String("Integer");
}

// A type not tested here keeps the current value. For a freshly appended record that value is an
// invalid QVariant, so an untyped column stays null.
QVariant emptyValueOf(const QString &t, const QVariant &current)
{
    if (t == QLatin1String("Integer"))
        return QVariant::fromValue<qlonglong>(0);
    if (t == QLatin1String("Currency"))
        return QVariant::fromValue(Currency());
    if (t == QLatin1String("DateTime") || t == QLatin1String("Date"))
        return QVariant::fromValue(TDateTime());
    if (t == QLatin1String("String") || t == QLatin1String("WideString"))
        return QString();
    if (t == QLatin1String("Boolean"))
        return false;
    return current;
}

// Reads a cell as a number whether it holds a Currency or text: "1,234" loses its comma and gives
// 1234. Null, empty or unreadable values give no number, which GridCellTextColor treats like a
// negative one.
std::optional<double> numberOf(const QVariant &v)
{
    // The exact type test matters because canConvert is also true for other types that merely have
    // a conversion.
    if (v.canConvert<Currency>() && v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toDouble();
    bool ok = false;
    const double d = v.toString().remove(QLatin1Char(',')).toDouble(&ok);
    if (ok)
        return d;
    return std::nullopt;
}

// Null for a null view and for a view over another kind of model, a proxy included, so callers
// need just one test.
TBandedGridModel *bandedModel(const QTableView *v)
{
    return v ? qobject_cast<TBandedGridModel *>(v->model()) : nullptr;
}

} // namespace

void InitDrawCellInfo(TcxDrawCellInfo &AInfo, QWidget *ASenderForm)
{
    // Assigning a fresh record drops whatever an earlier cell left in it; the form has to be set
    // after this.
    AInfo = TcxDrawCellInfo{};
    AInfo.SenderForm = ASenderForm;
}

// ------------------------------------------------------------------- model

TBandedGridModel::TBandedGridModel(QObject *AParent) : QAbstractTableModel(AParent) {}

// Replaces the layout but keeps the records: values stay at their column index, extra ones are cut
// off and new ones start null. A full reset is used because both the row and the column count can
// change, and it also makes the view rebuild its spans.
void TBandedGridModel::SetColumns(const QList<TGridColumn> &AColumns)
{
    beginResetModel();
    m_columns = AColumns;
    m_bandRows = 1;
    m_viewColumns = 0;
    for (const TGridColumn &c : m_columns) {
        // The record must be tall enough for its lowest column: BandRow 1 with RowSpan 2 needs 3
        // band rows. A span of 0 or less counts as 1.
        m_bandRows = std::max(m_bandRows, c.BandRow + std::max(1, c.RowSpan));
        m_viewColumns = std::max(m_viewColumns, c.Position + std::max(1, c.ColSpan));
    }
    // The edge arrays of TcxDrawCellInfo have places for band rows 1 to 3.
    m_bandRows = std::min(m_bandRows, 3);
    for (auto &r : m_records)
        r.resize(m_columns.size());
    endResetModel();
}

// An index out of range answers an invalid QVariant instead of failing.
QVariant TBandedGridModel::Value(int ARecord, int AColumn) const
{
    if (ARecord < 0 || ARecord >= m_records.size() || AColumn < 0 || AColumn >= m_columns.size())
        return {};
    return m_records[ARecord][AColumn];
}

// Ignores an index out of range. The change is signalled for the cell where the column starts,
// which is the cell the view paints for a span, and it is signalled even when the value is the
// same.
void TBandedGridModel::SetValue(int ARecord, int AColumn, const QVariant &AValue)
{
    if (ARecord < 0 || ARecord >= m_records.size() || AColumn < 0 || AColumn >= m_columns.size())
        return;
    m_records[ARecord][AColumn] = AValue;
    const QModelIndex i = IndexOf(ARecord, AColumn);
    emit dataChanged(i, i);
}

int TBandedGridModel::AppendRecord()
{
    const int r = int(m_records.size());
    // A record is inserted as a block of view rows: with 2 band rows, record 2 takes rows 4 to 5.
    // The range must be announced before the list grows.
    beginInsertRows({}, r * m_bandRows, r * m_bandRows + m_bandRows - 1);
    m_records.append(QList<QVariant>(m_columns.size()));
    endInsertRows();
    return r;
}

// Removes all band rows of the record as one block; the records behind it move down by one index,
// so indexes held by callers go stale.
void TBandedGridModel::DeleteRecord(int ARecord)
{
    if (ARecord < 0 || ARecord >= m_records.size())
        return;
    beginRemoveRows({}, ARecord * m_bandRows, ARecord * m_bandRows + m_bandRows - 1);
    m_records.removeAt(ARecord);
    endRemoveRows();
}

// Finds the column by its rectangle of band rows and positions, so every cell under a span answers
// the same column. With 2 band rows, view row 5 is band row 1 of record 2. Hidden columns and gaps
// give -1, and where columns overlap the first in the list wins.
int TBandedGridModel::ColumnAt(int AViewRow, int AViewColumn) const
{
    const int band = m_bandRows > 0 ? AViewRow % m_bandRows : 0;
    for (int i = 0; i < m_columns.size(); ++i) {
        const TGridColumn &c = m_columns[i];
        if (!c.Visible)
            continue;
        if (band >= c.BandRow && band < c.BandRow + std::max(1, c.RowSpan) && AViewColumn >= c.Position
            && AViewColumn < c.Position + std::max(1, c.ColSpan))
            return i;
    }
    return -1;
}

QModelIndex TBandedGridModel::IndexOf(int ARecord, int AColumn) const
{
    if (AColumn < 0 || AColumn >= m_columns.size())
        return {};
    // The record needs no check here, since index() answers an invalid index for a row that does
    // not exist.
    return index(ARecord * m_bandRows + m_columns[AColumn].BandRow, m_columns[AColumn].Position);
}

int TBandedGridModel::rowCount(const QModelIndex &AParent) const
{
    // A table has no children, so a valid parent must answer 0.
    return AParent.isValid() ? 0 : int(m_records.size()) * m_bandRows;
}

int TBandedGridModel::columnCount(const QModelIndex &AParent) const
{
    return AParent.isValid() ? 0 : m_viewColumns;
}

// Display and edit role both give the raw value; turning it into text or a picture is left to the
// delegate. ColumnRole answers -1 over a gap, and code that reads it must expect that.
QVariant TBandedGridModel::data(const QModelIndex &AIndex, int ARole) const
{
    if (!AIndex.isValid())
        return {};
    const int col = ColumnAt(AIndex.row(), AIndex.column());
    const int rec = RecordOfRow(AIndex.row());
    switch (ARole) {
    case ColumnRole: return col;
    case RecordRole: return rec;
    case Qt::DisplayRole:
    case Qt::EditRole: return col >= 0 ? Value(rec, col) : QVariant();
    case Qt::TextAlignmentRole:
        if (col < 0)
            return {};
        return m_columns[col].HasProperties ? QVariant(m_columns[col].Alignment) : QVariant(Qt::AlignCenter);
    default: return {};
    }
}

// The way back from the cell editors: any cell of a span writes to the one column value behind it.
// Other roles and gaps are refused.
bool TBandedGridModel::setData(const QModelIndex &AIndex, const QVariant &AValue, int ARole)
{
    if (!AIndex.isValid() || ARole != Qt::EditRole)
        return false;
    const int col = ColumnAt(AIndex.row(), AIndex.column());
    if (col < 0)
        return false;
    SetValue(RecordOfRow(AIndex.row()), col, AValue);
    return true;
}

Qt::ItemFlags TBandedGridModel::flags(const QModelIndex &AIndex) const
{
    if (!AIndex.isValid())
        return Qt::NoItemFlags;
    const int col = ColumnAt(AIndex.row(), AIndex.column());
    // A gap stays enabled but cannot be selected or edited.
    if (col < 0)
        return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TEditRepoItem *item = FindEditRepoItem(m_columns[col].EditItem);
    if (EditItemIsEditable(item))
        f |= Qt::ItemIsEditable;
    return f;
}

// There is one header row for all band rows, so captions come from the columns covering band row
// 0; a column that sits only in a lower band row shows none.
QVariant TBandedGridModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
    const int col = ColumnAt(0, ASection);
    if (col < 0)
        return {};
    if (ARole == Qt::DisplayRole)
        return m_columns[col].Caption;
    if (ARole == Qt::TextAlignmentRole)
        return QVariant(m_columns[col].HeaderAlignment);
    return {};
}

void ApplyBandSpans(QTableView *AView)
{
    TBandedGridModel *m = bandedModel(AView);
    if (!m)
        return;
    // Old spans go first, because their row numbers no longer fit once records or columns have
    // changed.
    AView->clearSpans();
    for (int r = 0; r < m->RecordCount(); ++r) {
        for (const TGridColumn &c : m->Columns()) {
            const int rows = std::max(1, c.RowSpan);
            const int cols = std::max(1, c.ColSpan);
            if (c.Visible && (rows > 1 || cols > 1))
                AView->setSpan(r * m->MeisaiCnt() + c.BandRow, c.Position, rows, cols);
        }
    }
}

// ---------------------------------------------------------------- look

bool GridRecordUsesOddStyle(int ARecordIndex, int ARowCount)
{
    // With a count of 3 the records 0, 1, 2 are odd, even, odd; with 4 they run even, odd, even,
    // odd. The last record therefore has the odd style in both cases. A count of 0 alternates
    // plainly from even.
    const bool odd = ARecordIndex % 2 == 1;
    // With an odd count the first record takes the other colour.
    return (ARowCount > 0 && ARowCount % 2 == 1) ? !odd : odd;
}

void SetGridSelection(QTableView *AView, bool ACellSelect)
{
    AView->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection behaviour is also where the grid's mode is remembered: SetGridViewStyle and
    // the focus frame read it back to tell a cell grid from a row list.
    AView->setSelectionBehavior(ACellSelect ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    AView->setTabKeyNavigation(ACellSelect);
}

namespace {

// May run more than once on the same view. The header and the delegate are replaced only when they
// are of another class, so callbacks already set on them survive a change of style.
void applyLook(QTableView *v, bool cellSelect, bool oddEven, int rowCount, const TGridStyle &meisai,
               const TGridStyle &odd, const TGridStyle &even, const TGridStyle &select, const TGridStyle &title)
{
    v->setSortingEnabled(false);
    v->setShowGrid(true);
    v->setWordWrap(false);
    v->setTextElideMode(Qt::ElideRight);
    // The scroll bar value must count view rows, not pixels; GridTopRecord and GridSetFocusRecord
    // convert it to and from records.
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    v->verticalHeader()->hide();
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->verticalHeader()->setDefaultSectionSize(24);
    v->verticalHeader()->setMinimumSectionSize(1);
    // Has to come before the header settings below, which would otherwise go to the header being
    // replaced.
    if (!qobject_cast<TGridHeaderView *>(v->horizontalHeader()))
        v->setHorizontalHeader(new TGridHeaderView(v));
    v->horizontalHeader()->setFixedHeight(24);
    v->horizontalHeader()->setSectionsMovable(false);
    v->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->horizontalHeader()->setSectionsClickable(false);
    SetGridSelection(v, cellSelect);
    // Cells edit at once; a list of whole rows opens an editor only when asked.
    v->setEditTriggers(cellSelect ? QAbstractItemView::AllEditTriggers
                                  : QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                                        | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);

    // The delegate does not see the styles themselves; it takes the base, text and selection
    // colours from this palette through the paint option.
    QPalette pal = v->palette();
    pal.setColor(QPalette::Base, WinColorToQColor(meisai.Color));
    pal.setColor(QPalette::Text, WinColorToQColor(meisai.TextColor));
    pal.setColor(QPalette::Highlight, WinColorToQColor(select.Color));
    pal.setColor(QPalette::HighlightedText, WinColorToQColor(select.TextColor));
    // Selection stays visible when the grid loses the focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, WinColorToQColor(select.Color));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, WinColorToQColor(select.TextColor));
    v->setPalette(pal);
    QPalette hp = v->horizontalHeader()->palette();
    hp.setColor(QPalette::Button, WinColorToQColor(title.Color));
    hp.setColor(QPalette::Window, WinColorToQColor(title.Color));
    v->horizontalHeader()->setPalette(hp);

    auto *d = qobject_cast<TGridCellDelegate *>(v->itemDelegate());
    if (!d) {
        // A view does not own its item delegate, so the delegate is made a child of the view to be
        // deleted with it.
        d = new TGridCellDelegate(v);
        v->setItemDelegate(d);
    }
    d->OddEven = oddEven;
    d->RowCount = rowCount;
    d->OddColor = WinColorToQColor(odd.Color);
    d->EvenColor = WinColorToQColor(even.Color);

    if (auto *m = bandedModel(v)) {
        for (int i = 0; i < m->Columns().size(); ++i) {
            const TGridColumn &c = m->Columns()[i];
            // A spanning column has no single view column to give its width to. Where several
            // columns share a position, the last one in the list sets the width.
            if (c.ColSpan <= 1)
                v->setColumnWidth(c.Position, c.Width);
        }
        ApplyBandSpans(v);
        // Spans follow the records.
        if (!v->property("tvBandSpans").toBool()) {
            // The mark on the view keeps a second call from connecting the same handlers again,
            // which would rebuild the spans several times per change.
            v->setProperty("tvBandSpans", true);
            QPointer<QTableView> view(v);
            auto reapply = [view] {
                if (view)
                    ApplyBandSpans(view);
            };
            // These signals come after the model has changed, so RecordCount already fits the new
            // rows.
            QObject::connect(m, &QAbstractItemModel::rowsInserted, v, reapply);
            QObject::connect(m, &QAbstractItemModel::rowsRemoved, v, reapply);
            QObject::connect(m, &QAbstractItemModel::modelReset, v, reapply);
        }
    }
}

} // namespace

// The shared styles are read at the time of the call; a later change to them shows only after the
// look is applied again.
void InitGridBandedView(QTableView *AView, bool ACellSelect, bool AOddEven, int ARowCount)
{
    TGridStyleRepository &s = cxStyleRepository1;
    applyLook(AView, ACellSelect, AOddEven, ARowCount, s.cxStyleMeisai, s.cxStyleMeisaiOdd, s.cxStyleMeisaiEven,
              s.cxStyleSelect, s.cxStyleTitle);
}

// Takes the cell or row mode and the odd/even switch from the view as it stands, so the grid
// should have been through InitGridBandedView first. Without a TGridCellDelegate, odd/even
// colouring is off.
void SetGridViewStyle(QTableView *AView, TBSDIStyles &AStyles, int ARowCount)
{
    auto *d = qobject_cast<TGridCellDelegate *>(AView->itemDelegate());
    const bool oddEven = d && d->OddEven;
    const bool cellSelect = AView->selectionBehavior() == QAbstractItemView::SelectItems;
    applyLook(AView, cellSelect, oddEven, ARowCount, AStyles.cxStyleMeisai, AStyles.cxStyleMeisaiOdd,
              AStyles.cxStyleMeisaiEven, AStyles.cxStyleSelect, AStyles.cxStyleTitle);
}

// Gives each cell its part of one frame around the whole record. Take 2 band rows with columns 0
// to 2 on top, 3 and 4 below, and column 0 covering both: left edges 0 and 0, right edges 2 and 4.
// Column 0 gets left, top and bottom (11), column 1 top (2), column 2 top and right (6), column 3
// bottom (8) and column 4 right and bottom (12).
int FocusFrameSides(const TFrameCell &ACell, const TcxDrawCellInfo &AInfo)
{
    if (ACell.CellSelect)
        return ACell.FocusedCell ? fsAll : fsNone;
    // A row list needs both edges of band row 1; leaving either at its preset of -1 turns the
    // frame off.
    if (!ACell.FocusedRecord || AInfo.ColIndexLeft[1] < 0 || AInfo.ColIndexRight[1] < 0)
        return fsNone;
    const int col = ACell.Column;
    const int n = std::clamp(AInfo.MeisaiCnt, 1, 3);
    if (n == 1) {
        const int l = AInfo.ColIndexLeft[1];
        const int r = AInfo.ColIndexRight[1];
        if (l == r)
            return fsAll;
        if (col == l)
            return fsLeft | fsTop | fsBottom;
        if (col == r)
            return fsTop | fsRight | fsBottom;
        return fsTop | fsBottom;
    }
    int sides = fsNone;
    if (ACell.BandRow <= 1) {
        const bool left = col == AInfo.ColIndexLeft[1];
        const bool right = col == AInfo.ColIndexRight[1];
        if (left) {
            sides |= fsLeft | fsTop;
            // The same column at the left edge of the last band row means it reaches down the
            // whole record, so it closes the bottom too.
            if (AInfo.ColIndexLeft[n] == col)
                sides |= fsBottom;
        }
        if (right) {
            sides |= fsTop | fsRight;
            if (AInfo.ColIndexRight[n] == col)
                sides |= fsBottom;
        }
        if (!left && !right) {
            sides |= fsTop;
            // In a record of two band rows, an inner column covering both also touches the bottom
            // edge.
            if (ACell.SpansTwoRows)
                sides |= fsBottom;
        }
    } else if (ACell.BandRow >= n) {
        const bool left = col == AInfo.ColIndexLeft[n];
        const bool right = col == AInfo.ColIndexRight[n];
        if (left)
            sides |= fsLeft | fsBottom;
        if (right)
            sides |= fsRight | fsBottom;
        if (!left && !right)
            sides |= fsBottom;
    } else {
        // The middle band row of three touches neither top nor bottom, so only its outermost
        // columns get a side.
        if (col == AInfo.ColIndexLeft[2])
            sides |= fsLeft;
        if (col == AInfo.ColIndexRight[2])
            sides |= fsRight;
    }
    return sides;
}

// The disabled state is tested first, so a negative number in a disabled row is grey, not red.
// Zero keeps the given colour, while an empty numeric cell turns red.
QColor GridCellTextColor(const QString &AValueType, const QVariant &AValue, bool AIsEnabled, const QColor &ATextColor)
{
    if (!AIsEnabled)
        return WinColorToQColor(wincolor::GrayText);
    if (isNumericType(AValueType)) {
        const auto n = numberOf(AValue);
        if (!n || *n < 0)
            return QColor(Qt::red);
    }
    return ATextColor;
}

// ------------------------------------------------------------- delegate

TGridCellDelegate::TGridCellDelegate(QTableView *AView) : QStyledItemDelegate(AView), m_view(AView) {}

// The pointer leads into the model's column list and is good only until the next SetColumns, so
// use it at once and do not store it. Null means a gap or another kind of model.
const TGridColumn *TGridCellDelegate::columnOf(const QModelIndex &AIndex) const
{
    auto *m = qobject_cast<const TBandedGridModel *>(AIndex.model());
    if (!m)
        return nullptr;
    const int col = AIndex.data(TBandedGridModel::ColumnRole).toInt();
    return col >= 0 && col < m->Columns().size() ? &m->Columns()[col] : nullptr;
}

// Without a callback the cell is painted normally. With one, IsCallBaseEvent starts as true and
// selects the custom path, whose colours are preset to black, so the callback has to set them or
// switch the flag to false. The focus frame belongs to the custom path alone.
void TGridCellDelegate::paint(QPainter *APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const
{
    const TGridColumn *column = columnOf(AIndex);
    const TEditRepoItem *item = column ? FindEditRepoItem(column->EditItem) : nullptr;
    const int record = AIndex.data(TBandedGridModel::RecordRole).toInt();
    const QVariant value = AIndex.data(Qt::EditRole);

    TcxDrawCellInfo info;
    InitDrawCellInfo(info, m_view ? m_view->window() : nullptr);
    if (OnCustomDrawCell)
        OnCustomDrawCell(AIndex, info);
    else
        info.IsCallBaseEvent = false;

    const bool selected = AOption.state & QStyle::State_Selected;
    if (!info.IsCallBaseEvent) {
        // Normal painting: odd/even colours, selection, the item's text.
        QColor back = AOption.palette.color(QPalette::Base);
        if (OddEven)
            back = GridRecordUsesOddStyle(record, RowCount) ? OddColor : EvenColor;
        QColor text = AOption.palette.color(QPalette::Text);
        // Selection overrides the odd/even colours, but a negative number stays red, as the text
        // colour still passes through GridCellTextColor.
        if (selected) {
            back = AOption.palette.color(QPalette::Highlight);
            text = AOption.palette.color(QPalette::HighlightedText);
        }
        APainter->fillRect(AOption.rect, back);
        PaintEditItemValue(APainter, AOption.rect, item, value, column ? column->Alignment : Qt::AlignCenter,
                           GridCellTextColor(column ? column->ValueType : QString(), value, true, text),
                           AOption.font);
        return;
    }

    const QColor text =
        GridCellTextColor(column ? column->ValueType : QString(), value, info.IsEnabled, info.TextColor);
    APainter->save();
    // Neither selection nor odd/even is applied here; the callback's colours are final.
    APainter->fillRect(AOption.rect, info.BackColor);
    // Image and check box cells show their value even when the callback supplies text.
    const bool picture = item && (item->Kind == TEditItemKind::ImageCombo || item->Kind == TEditItemKind::CheckBox);
    if (!picture && (info.IsDwawText || !info.Text.isEmpty())) {
        const QRect r = AOption.rect.adjusted(4, 0, -4, 0);
        APainter->setPen(text);
        APainter->setFont(AOption.font);
        const Qt::Alignment align =
            column && column->HasProperties ? column->Alignment : Qt::Alignment(Qt::AlignCenter);
        APainter->drawText(r, int(align), QFontMetrics(AOption.font).elidedText(info.Text, Qt::ElideRight, r.width()));
    } else {
        PaintEditItemValue(APainter, AOption.rect, item, value, column ? column->Alignment : Qt::AlignCenter, text,
                           AOption.font);
    }

    // The focus frame.
    if (m_view && column) {
        const QModelIndex current = m_view->currentIndex();
        auto *m = qobject_cast<const TBandedGridModel *>(AIndex.model());
        TFrameCell cell;
        cell.CellSelect = m_view->selectionBehavior() == QAbstractItemView::SelectItems;
        // Compares records, not view rows, so the cells in the other band rows of the focused
        // record are framed as well.
        cell.FocusedRecord = current.isValid() && m->RecordOfRow(current.row()) == record;
        // Comparing columns instead of indexes lets the current index lie anywhere within a span.
        cell.FocusedCell = cell.FocusedRecord
                           && current.data(TBandedGridModel::ColumnRole).toInt()
                                  == AIndex.data(TBandedGridModel::ColumnRole).toInt();
        // The column counts band rows from 0, the frame arrays from 1.
        cell.BandRow = column->BandRow + 1;
        cell.Column = AIndex.data(TBandedGridModel::ColumnRole).toInt();
        cell.SpansTwoRows = column->RowSpan >= 2;
        const int sides = FocusFrameSides(cell, info);
        if (sides != fsNone) {
            const QRect r = AOption.rect;
            const QColor c = info.FrameColor;
            if (sides & fsLeft)
                APainter->fillRect(QRect(r.left(), r.top(), 3, r.height()), c);
            if (sides & fsTop)
                APainter->fillRect(QRect(r.left(), r.top(), r.width(), 3), c);
            // QRect::right() is the last pixel inside, so a cell from 0 with width 80 has right()
            // 79 and the bar covers pixels 77 to 79.
            if (sides & fsRight)
                APainter->fillRect(QRect(r.right() - 2, r.top(), 3, r.height()), c);
            if (sides & fsBottom)
                APainter->fillRect(QRect(r.left(), r.bottom() - 2, r.width(), 3), c);
        }
    }
    APainter->restore();
}

// Creating, filling and reading an editor must choose by the same test, repository item or Qt
// default, because each side expects the editor widget it made itself.
QWidget *TGridCellDelegate::createEditor(QWidget *AParent, const QStyleOptionViewItem &AOption,
                                         const QModelIndex &AIndex) const
{
    const TGridColumn *column = columnOf(AIndex);
    const TEditRepoItem *item = column ? FindEditRepoItem(column->EditItem) : nullptr;
    if (item)
        return CreateEditItemEditor(*item, AParent);
    return QStyledItemDelegate::createEditor(AParent, AOption, AIndex);
}

void TGridCellDelegate::setEditorData(QWidget *AEditor, const QModelIndex &AIndex) const
{
    const TGridColumn *column = columnOf(AIndex);
    const TEditRepoItem *item = column ? FindEditRepoItem(column->EditItem) : nullptr;
    if (item)
        SetEditItemEditorData(*item, AEditor, AIndex.data(Qt::EditRole));
    else
        QStyledItemDelegate::setEditorData(AEditor, AIndex);
}

void TGridCellDelegate::setModelData(QWidget *AEditor, QAbstractItemModel *AModel, const QModelIndex &AIndex) const
{
    const TGridColumn *column = columnOf(AIndex);
    const TEditRepoItem *item = column ? FindEditRepoItem(column->EditItem) : nullptr;
    if (!item) {
        QStyledItemDelegate::setModelData(AEditor, AModel, AIndex);
        return;
    }
    // When the editor yields no value the model keeps the old one.
    if (const auto v = EditItemEditorValue(*item, AEditor))
        AModel->setData(AIndex, *v, Qt::EditRole);
}

bool TGridCellDelegate::editorEvent(QEvent *AEvent, QAbstractItemModel *AModel, const QStyleOptionViewItem &AOption,
                                    const QModelIndex &AIndex)
{
    const TGridColumn *column = columnOf(AIndex);
    const TEditRepoItem *item = column ? FindEditRepoItem(column->EditItem) : nullptr;
    // A check box reacts to the event directly in the cell and writes to the model without opening
    // an editor.
    if (item && item->Kind == TEditItemKind::CheckBox)
        return EditItemCheckBoxEvent(*item, AEvent, AModel, AIndex);
    return QStyledItemDelegate::editorEvent(AEvent, AModel, AOption, AIndex);
}

// ----------------------------------------------------------------- header

TGridHeaderView::TGridHeaderView(QWidget *AParent) : QHeaderView(Qt::Horizontal, AParent) {}

// Follows the same scheme as the cells: no callback, or the flag set to false, leaves the section
// to Qt. The caption and its alignment still come from the model; the callback's colours are what
// this path uses.
void TGridHeaderView::paintSection(QPainter *APainter, const QRect &ARect, int ALogicalIndex) const
{
    TcxDrawCellInfo info;
    InitDrawCellInfo(info, window());
    if (OnCustomDrawColumnHeader)
        OnCustomDrawColumnHeader(ALogicalIndex, info);
    else
        info.IsCallBaseEvent = false;
    if (!info.IsCallBaseEvent) {
        QHeaderView::paintSection(APainter, ARect, ALogicalIndex);
        return;
    }
    APainter->save();
    APainter->fillRect(ARect, info.BackColor);
    APainter->setPen(palette().color(QPalette::Mid));
    // drawRect with a thin pen reaches one pixel past the width and height, so the rectangle is
    // reduced to keep the line within the section.
    APainter->drawRect(ARect.adjusted(0, 0, -1, -1));
    APainter->setPen(info.TextColor);
    const QRect r = ARect.adjusted(4, 0, -4, 0);
    const QString text = model() ? model()->headerData(ALogicalIndex, Qt::Horizontal).toString() : QString();
    const QVariant a = model() ? model()->headerData(ALogicalIndex, Qt::Horizontal, Qt::TextAlignmentRole) : QVariant();
    const int align = a.isValid() ? a.toInt() : int(Qt::AlignCenter);
    APainter->drawText(r, align, fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
    APainter->restore();
}

// ---------------------------------------------------------------- records

void GridClearRecord(QTableView *AView, bool AUpdate)
{
    TBandedGridModel *m = bandedModel(AView);
    if (!m)
        return;
    if (AUpdate)
        AView->setUpdatesEnabled(false);
    // Each removal signals the view, which rebuilds the spans every time; AUpdate holds back
    // repainting meanwhile. The columns stay.
    while (m->RecordCount() > 0)
        m->DeleteRecord(0);
    AView->setCurrentIndex(QModelIndex());
    if (AUpdate)
        AView->setUpdatesEnabled(true);
}

// Both creates and resets: -1 appends first, any other index has its values overwritten. Answers
// -1 when the view has no banded model. The last argument has no effect.
int GridInitRecord(QTableView *AView, int ARecordIndex, bool)
{
    TBandedGridModel *m = bandedModel(AView);
    if (!m)
        return -1;
    AView->setUpdatesEnabled(false);
    const int r = ARecordIndex == -1 ? m->AppendRecord() : ARecordIndex;
    // The present value is passed along because types without an empty value of their own keep it.
    for (int c = 0; c < m->Columns().size(); ++c)
        m->SetValue(r, c, emptyValueOf(m->Columns()[c].ValueType, m->Value(r, c)));
    AView->setUpdatesEnabled(true);
    return r;
}

int GridAppendRecord(QTableView *AView, bool APost)
{
    return GridInitRecord(AView, -1, APost);
}

// Walks up from the focused widget, since a cell editor is a descendant of its grid; the nearest
// table view wins.
QTableView *GetActiveGrid()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto *v = qobject_cast<QTableView *>(w))
            return v;
    return nullptr;
}

int GridFocusedRecord(const QTableView *AView)
{
    const TBandedGridModel *m = bandedModel(AView);
    if (!m || !AView->currentIndex().isValid())
        return -1;
    return m->RecordOfRow(AView->currentIndex().row());
}

int GridTopRecord(const QTableView *AView)
{
    const TBandedGridModel *m = bandedModel(AView);
    if (!m || m->RecordCount() == 0)
        return -1;
    // The scroll bar may stop in the middle of a record: with 2 band rows, value 5 is still record
    // 2.
    return m->RecordOfRow(AView->verticalScrollBar()->value());
}

// Sets the current cell first and scrolls afterwards. A negative record index leaves the focus
// where it is, and an empty grid is left untouched.
void GridSetFocusRecord(QTableView *AView, int ARecordIndex, int AColumnTag, int ATopOffset)
{
    TBandedGridModel *m = bandedModel(AView);
    if (!m || m->RecordCount() == 0)
        return;
    // The present column is the fallback, kept when no tag is asked for or found, or when the
    // first column with that tag is hidden.
    int column = AView->currentIndex().isValid() ? AView->currentIndex().data(TBandedGridModel::ColumnRole).toInt() : 0;
    if (AColumnTag >= 0) {
        for (int i = 0; i < m->Columns().size(); ++i) {
            if (m->Columns()[i].Tag == AColumnTag) {
                if (m->Columns()[i].Visible)
                    column = i;
                break;
            }
        }
    }
    // A current cell on a gap answers -1, which becomes the first column.
    column = std::max(column, 0);
    const int count = m->RecordCount();
    if (ARecordIndex > count - 1)
        ARecordIndex = count - 1;
    if (ATopOffset < -1)
        ATopOffset = -1;
    if (ARecordIndex >= 0)
        AView->setCurrentIndex(m->IndexOf(ARecordIndex, column));
    const int focused = GridFocusedRecord(AView);
    if (ATopOffset == -1) {
        if (focused >= 0)
            AView->scrollTo(AView->currentIndex());
        return;
    }
    int offset = ATopOffset;
    // An offset that reaches the size of the list is dropped, and the record goes to the top.
    if (offset >= count - 1)
        offset = 0;
    // Record 10 with offset 3 puts record 7 on top, which with 2 band rows is scroll value 14.
    // Near the start, the top stops at record 0.
    const int top = std::max(0, ARecordIndex - offset);
    AView->verticalScrollBar()->setValue(top * m->MeisaiCnt());
}
