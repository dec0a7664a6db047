#pragma once
// Drawing and editing of grid cells by the editor items of the data module's
// repository (foundation/GridStyles.h): amounts and ratios with their display
// formats and validation, code and name texts, date masks, fixed lists,
// check boxes, labels and image flags with the program's own pictures.
//
// TEditRepoDelegate serves one item for plain item views; the banded grid
// delegate (GridRoutines.h) uses the same routines per column.
#include "foundation/GridStyles.h"

#include <QPixmap>
#include <QStyledItemDelegate>

#include <optional>

class QPainter;

// The item of that name in cxEditRepository1; null for an empty or unknown name.
const TEditRepoItem *FindEditRepoItem(const QString &AName);
// Whether a cell of the item can be edited (a plain cell without item can).
bool EditItemIsEditable(const TEditRepoItem *AItem);

// An amount by a display format of the "#,##0;-#,##0" kind: grouping when the
// format has ",", decimals as many as after ".", a zero shown empty when the
// last integer place is "#".
QString FormatCurrencyDisplay(const QString &AFormat, Currency AValue);
// The text a cell shows.
QString EditItemDisplayText(const TEditRepoItem *AItem, const QVariant &AValue);
// The picture of an image combo for the value; -1 when there is none.
int EditItemImageIndex(const TEditRepoItem &AItem, const QVariant &AValue);

// The pictures of the image lists "ImageList3216" (32 x 16), "ImageList1616"
// (16 x 16) and "ImageListHyouka" (96 x 16), in their order.
const QList<QPixmap> &GridImageList(const QString &AName);

// Paints a value as the item shows it (text, check box or picture).
void PaintEditItemValue(QPainter *APainter, const QRect &ARect, const TEditRepoItem *AItem, const QVariant &AValue,
                        Qt::Alignment AAlignment, const QColor &ATextColor, const QFont &AFont);

// What the editor of the item validates: the display text typed, then the
// item's validation handler. The value to store, or nullopt when the input
// is refused (the cell keeps its value).
std::optional<QVariant> EditItemValidate(const TEditRepoItem &AItem, const QString &ADisplayText);

// Editors: a line edit (amounts, texts, masks) or a fixed list; none for
// check boxes, labels and pictures (check boxes toggle in place). "Input
// method off" items disable the input method of their editor.
QWidget *CreateEditItemEditor(const TEditRepoItem &AItem, QWidget *AParent);
void SetEditItemEditorData(const TEditRepoItem &AItem, QWidget *AEditor, const QVariant &AValue);
std::optional<QVariant> EditItemEditorValue(const TEditRepoItem &AItem, QWidget *AEditor);
// A click or Space on a check-box cell toggles it unless the item is read-only.
bool EditItemCheckBoxEvent(const TEditRepoItem &AItem, QEvent *AEvent, QAbstractItemModel *AModel,
                           const QModelIndex &AIndex);

class TEditRepoDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TEditRepoDelegate(const TEditRepoItem *AItem, QObject *AParent = nullptr);
    const TEditRepoItem *Item() const { return m_item; }

    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override;
    QString displayText(const QVariant &AValue, const QLocale &ALocale) const override;
    QWidget *createEditor(QWidget *AParent, const QStyleOptionViewItem &AOption,
                          const QModelIndex &AIndex) const override;
    void setEditorData(QWidget *AEditor, const QModelIndex &AIndex) const override;
    void setModelData(QWidget *AEditor, QAbstractItemModel *AModel, const QModelIndex &AIndex) const override;
    bool editorEvent(QEvent *AEvent, QAbstractItemModel *AModel, const QStyleOptionViewItem &AOption,
                     const QModelIndex &AIndex) override;

private:
    const TEditRepoItem *m_item;
};
