#pragma once
// A combo box whose drop-down is a list of check boxes, for choosing several
// entries (or exactly one) from a list of texts. The closed control shows
// the count of checked entries or their texts; the drop-down's context menu
// checks or clears all. F4 or the arrow opens the drop-down; a click on the
// arrow while it is open only closes it.
#include "controls/CheckedSelection.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAction;
class QListWidget;
class QListWidgetItem;
class QMenu;
class TxCheckedComboBox;

// The drop-down window: a popup holding the check list.
class TxCheckedComboDropDown : public QFrame {
    Q_OBJECT
public:
    explicit TxCheckedComboDropDown(TxCheckedComboBox *combo);
    QListWidget *List() const { return m_list; }
    QMenu *Menu() const { return m_menu; }
    QAction *SelectAllAction() const { return m_selectAll; }
    QAction *DeSelectAllAction() const { return m_deSelectAll; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TxCheckedComboBox *m_combo;
    QListWidget *m_list;
    QMenu *m_menu;
    QAction *m_selectAll;
    QAction *m_deSelectAll;
};

class TxCheckedComboBox : public QWidget {
    Q_OBJECT
public:
    enum ArrowState { ArrowNormal, ArrowHot, ArrowPress, ArrowGray };

    explicit TxCheckedComboBox(QWidget *parent = nullptr);
    ~TxCheckedComboBox() override;

    QStringList Items() const { return m_sel.Items(); }
    // Copies the lines (sorted with Sorted); every check is cleared.
    void SetItems(const QStringList &AItems);
    void AddItem(const QString &AItem);
    void Clear();

    bool IsChecked(int AIndex) const { return m_sel.IsChecked(AIndex); }
    bool GetChecked(int AIndex) const { return m_sel.GetChecked(AIndex); }
    void SetChecked(int AIndex, bool AChecked);
    void SetCheckedAll();
    void SetUnCheckedAll();
    QString GetText() const { return m_sel.GetText(); }
    QStringList CheckedItems() const { return m_sel.CheckedItems(); }
    int CheckedCount() const { return m_sel.CheckedCount(); }
    QString DisplayText() const { return m_sel.DisplayText(); }

    QString CapSelectAll() const { return m_capSelectAll; }
    void SetCapSelectAll(const QString &AValue) { m_capSelectAll = AValue; }
    QString CapDeSelectAll() const { return m_capDeSelectAll; }
    void SetCapDeSelectAll(const QString &AValue) { m_capDeSelectAll = AValue; }
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool AValue);
    TCHBQuoteStyle QuoteStyle() const { return m_sel.QuoteStyle; }
    void SetQuoteStyle(TCHBQuoteStyle AValue) { m_sel.QuoteStyle = AValue; }
    int Columns() const { return m_columns; }
    void SetColumns(int AValue) { m_columns = qMax(0, AValue); }
    int DropDownLines() const { return m_dropDownLines; }
    // Only 1 to 20 are taken.
    void SetDropDownLines(int AValue);
    QString EmptyValue() const { return m_sel.EmptyValue; }
    void SetEmptyValue(const QString &AValue);
    bool SortDisplay() const { return m_sel.SortDisplay; }
    void SetSortDisplay(bool AValue);
    int DropDownWidth() const { return m_dropDownWidth; }
    void SetDropDownWidth(int AValue) { m_dropDownWidth = AValue; }
    TCHBDispStyle DispStyle() const { return m_sel.DispStyle; }
    void SetDispStyle(TCHBDispStyle AValue);
    QString KensuValueFormat() const { return m_sel.KensuValueFormat; }
    void SetKensuValueFormat(const QString &AValue);
    bool KeyUse() const { return m_sel.KeyUse; }
    void SetKeyUse(bool AValue) { m_sel.KeyUse = AValue; }
    int KeyLength() const { return m_sel.KeyLength; }
    void SetKeyLength(int AValue) { m_sel.KeyLength = AValue; }
    QString KeyDelimiter() const { return m_sel.KeyDelimiter; }
    void SetKeyDelimiter(const QString &AValue) { m_sel.KeyDelimiter = AValue; }
    static QString Version() { return QStringLiteral("1.0.3"); }
    bool MultiSelect() const { return m_sel.MultiSelect; }
    void SetMultiSelect(bool AValue);
    int TopItemIndex() const { return m_topItemIndex; }
    void SetTopItemIndex(int AValue);

    // The parts, in control coordinates, and the drop-down.
    QRect DisplayRect() const { return rect(); }
    QRect ArrowRect() const;
    ArrowState Arrow() const { return m_arrow; }
    TxCheckedComboDropDown *DropDown() const { return m_dropDown; }
    bool IsDroppedDown() const;

    // Opens the drop-down as a click on the arrow does.
    void DropDownClick();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changed();
    void clickCheck();
    void panelClick();
    void buttonClick();
    void closeUp(QWidget *dropDown);
    void entered();
    void exited();
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class TxCheckedComboDropDown;
    void refillList();
    void updateDisplay();
    void setArrow(ArrowState AState);
    void dropDownClosed();
    void listItemChanged(QListWidgetItem *item);
    void relayoutHeight();

    TCheckedSelection m_sel;
    TxCheckedComboDropDown *m_dropDown;
    QString m_capSelectAll = QStringLiteral("&全て選択");
    QString m_capDeSelectAll = QStringLiteral("&選択解除");
    bool m_sorted = false;
    int m_columns = 0;
    int m_dropDownLines = 15;
    int m_dropDownWidth = 120;
    int m_topItemIndex = 0;
    ArrowState m_arrow = ArrowNormal;
    // Set while the press on the arrow that closed the drop-down lasts, so
    // that press, passed on to the control, does not open it again.
    bool m_closedByArrow = false;
    bool m_filling = false;
};
