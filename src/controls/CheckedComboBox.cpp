/*
 * Shows a one-line control with a painted arrow, and a popup list of check boxes under or above
 * it. The selection object m_sel holds the entries and their checks; the list only mirrors it, row
 * for index. A tick by the user goes from the list to listItemChanged(), into m_sel, and back
 * through updateDisplay() to the list and the painted text. m_filling marks the writes made by the
 * code itself so that they do not come round again as ticks. When the popup hides, it reports to
 * dropDownClosed(), which takes the focus back.
 */
#include "controls/CheckedComboBox.h"

#include <QAction>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace {

// Limits both the lines a caller may set and the lines worked out from the columns.
constexpr int MaxLines = 20;
// Space kept between a drop-down and the bottom of the screen.
constexpr int ScreenBottomMargin = 20;

} // namespace

// ------------------------------------------------------------ drop-down

TxCheckedComboDropDown::TxCheckedComboDropDown(TxCheckedComboBox *combo)
    : QFrame(combo, Qt::Popup), m_combo(combo), m_list(new QListWidget(this)), m_menu(new QMenu(this)),
      m_selectAll(m_menu->addAction(QString())), m_deSelectAll(m_menu->addAction(QString()))
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is sized by its lines, not by the list's size hints.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // Lets the list shrink to whatever height DropDownClick() works out, even a single line.
    m_list->setMinimumSize(1, 1);
    layout->addWidget(m_list);
    m_list->setObjectName(QStringLiteral("CheckList"));
    m_list->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list has the focus while the popup is open, so the closing keys arrive there and must be
    // caught before the list handles them.
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_menu->popup(m_list->viewport()->mapToGlobal(pos)); });
    connect(m_selectAll, &QAction::triggered, combo, &TxCheckedComboBox::SetCheckedAll);
    connect(m_deSelectAll, &QAction::triggered, combo, &TxCheckedComboBox::SetUnCheckedAll);
    connect(m_list, &QListWidget::itemChanged, combo, &TxCheckedComboBox::listItemChanged);
}

void TxCheckedComboDropDown::mousePressEvent(QMouseEvent *event)
{
    // A press outside closes the popup and is then passed on to the widget
    // under it; on the arrow that would open the list again at once.
    const QRect arrow(m_combo->mapToGlobal(m_combo->ArrowRect().topLeft()), m_combo->ArrowRect().size());
    const bool onArrow = arrow.contains(event->globalPosition().toPoint(), true);
    setAttribute(Qt::WA_NoMouseReplay, onArrow);
    if (onArrow)
        m_combo->m_closedByArrow = true;
    // The base class does the closing when the press lies outside the popup, so the replay
    // attribute has to be set before this call.
    QFrame::mousePressEvent(event);
}

void TxCheckedComboDropDown::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    m_combo->dropDownClosed();
}

bool TxCheckedComboDropDown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The Enter key of the numeric pad carries the keypad modifier; without the mask it would
        // not count as unmodified.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        switch (key->key()) {
        case Qt::Key_Escape:
            hide();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (mods == Qt::NoModifier) {
                // Hiding comes first: it returns the focus to the combo, and the next line moves
                // on from there.
                hide();
                m_combo->focusNextPrevChild(true);
                return true;
            }
            break;
        // No check of modifiers here, since Shift is normally held for this key.
        case Qt::Key_Backtab:
            hide();
            m_combo->focusNextPrevChild(false);
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------- combo

TxCheckedComboBox::TxCheckedComboBox(QWidget *parent) : QWidget(parent), m_dropDown(new TxCheckedComboDropDown(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    resize(120, 20);
    m_dropDownWidth = 120;
    relayoutHeight();
}

TxCheckedComboBox::~TxCheckedComboBox() = default;

QSize TxCheckedComboBox::sizeHint() const
{
    return QSize(120, fontMetrics().height() + 6);
}

QSize TxCheckedComboBox::minimumSizeHint() const
{
    return QSize(fontMetrics().height() * 2, fontMetrics().height() + 6);
}

void TxCheckedComboBox::relayoutHeight()
{
    // The font's character height and three border widths above and below.
    setFixedHeight(fontMetrics().height() + 6);
    update();
}

QRect TxCheckedComboBox::ArrowRect() const
{
    // At 120 x 22 the arrow is a 20 pixel square starting at x 98, y 1, inside the border.
    const int side = height() - 2;
    return QRect(width() - height(), 1, side, side);
}

bool TxCheckedComboBox::IsDroppedDown() const
{
    return m_dropDown->isVisible();
}

void TxCheckedComboBox::setArrow(ArrowState AState)
{
    // A disabled control stays gray whatever state the caller asks for.
    if (!isEnabled())
        AState = ArrowGray;
    if (m_arrow != AState) {
        m_arrow = AState;
        update();
    }
}

void TxCheckedComboBox::refillList()
{
    // Setting flags and check states emits itemChanged for each new row; the flag keeps
    // listItemChanged() from taking these for ticks.
    m_filling = true;
    QListWidget *list = m_dropDown->List();
    list->clear();
    for (int i = 0; i < m_sel.Items().size(); ++i) {
        auto *item = new QListWidgetItem(m_sel.Items().at(i), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(m_sel.IsChecked(i) ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
}

void TxCheckedComboBox::updateDisplay()
{
    // The list mirrors the selection (with MultiSelect off one check may
    // have cleared others).
    m_filling = true;
    QListWidget *list = m_dropDown->List();
    for (int i = 0; i < list->count(); ++i) {
        const Qt::CheckState want = m_sel.IsChecked(i) ? Qt::Checked : Qt::Unchecked;
        if (list->item(i)->checkState() != want)
            list->item(i)->setCheckState(want);
    }
    m_filling = false;
    setToolTip(m_sel.DispStyle == dsKensu ? m_sel.ResultText() : QString());
    update();
}

void TxCheckedComboBox::SetItems(const QStringList &AItems)
{
    QStringList items = AItems;
    // Sorting happens before the selection gets the entries, so that indexes in the selection and
    // rows in the list stay the same.
    if (m_sorted)
        items.sort();
    m_sel.SetItems(items);
    refillList();
    updateDisplay();
}

void TxCheckedComboBox::AddItem(const QString &AItem)
{
    // Goes through SetItems(), so adding an entry also clears the existing checks. Set the checks
    // after the last entry is added.
    QStringList items = m_sel.Items();
    items.append(AItem);
    SetItems(items);
}

void TxCheckedComboBox::Clear()
{
    m_topItemIndex = 0;
    SetItems({});
}

void TxCheckedComboBox::SetSorted(bool AValue)
{
    m_sorted = AValue;
    // Turning sorting on reloads the entries and so clears the checks; turning it off leaves the
    // present order alone.
    if (AValue)
        SetItems(m_sel.Items());
}

void TxCheckedComboBox::SetDropDownLines(int AValue)
{
    // A value out of range, such as 0 or 21, is ignored and the former one stays.
    if (AValue >= 1 && AValue <= MaxLines)
        m_dropDownLines = AValue;
}

void TxCheckedComboBox::SetEmptyValue(const QString &AValue)
{
    m_sel.EmptyValue = AValue;
    updateDisplay();
}

void TxCheckedComboBox::SetSortDisplay(bool AValue)
{
    m_sel.SortDisplay = AValue;
    updateDisplay();
}

void TxCheckedComboBox::SetDispStyle(TCHBDispStyle AValue)
{
    m_sel.DispStyle = AValue;
    updateDisplay();
}

void TxCheckedComboBox::SetKensuValueFormat(const QString &AValue)
{
    m_sel.KensuValueFormat = AValue;
    updateDisplay();
}

void TxCheckedComboBox::SetMultiSelect(bool AValue)
{
    m_sel.MultiSelect = AValue;
    // With a single choice "select all" makes no sense, while clearing stays available.
    m_dropDown->SelectAllAction()->setEnabled(AValue);
}

void TxCheckedComboBox::SetTopItemIndex(int AValue)
{
    QListWidget *list = m_dropDown->List();
    if (AValue == -1 || list->count() == 0)
        return;
    // Moves the list's current row. With 5 entries, a value of 7 selects row 0, not the last.
    list->setCurrentRow(AValue >= list->count() ? 0 : AValue);
}

void TxCheckedComboBox::SetChecked(int AIndex, bool AChecked)
{
    // When the selection refuses or has nothing to change, neither a redraw nor changed() follows.
    if (!m_sel.SetChecked(AIndex, AChecked))
        return;
    updateDisplay();
    emit changed();
}

void TxCheckedComboBox::SetCheckedAll()
{
    if (!m_sel.SetCheckedAll())
        return;
    updateDisplay();
    repaint();
    emit changed();
}

void TxCheckedComboBox::SetUnCheckedAll()
{
    // Unlike SetCheckedAll(), this emits changed() on each call, whether or not an entry was
    // checked.
    m_sel.SetUnCheckedAll();
    updateDisplay();
    emit changed();
}

void TxCheckedComboBox::listItemChanged(QListWidgetItem *item)
{
    if (m_filling)
        return;
    const int row = m_dropDown->List()->row(item);
    m_sel.Toggled(row, item->checkState() == Qt::Checked);
    // This may clear other rows when only one choice is allowed. m_filling is set during that, so
    // one click gives one changed() and one clickCheck().
    updateDisplay();
    emit changed();
    emit clickCheck();
}

void TxCheckedComboBox::DropDownClick()
{
    setArrow(ArrowPress);
    setFocus(Qt::MouseFocusReason);
    // An empty list takes the focus and presses the arrow, but opens nothing and does not emit
    // clicked().
    if (m_sel.Items().isEmpty())
        return;
    // This press has just closed the list; the flag is used up here so that the next press opens
    // it again.
    if (m_closedByArrow) {
        m_closedByArrow = false;
        setArrow(ArrowNormal);
        return;
    }
    emit clicked();

    const int count = int(m_sel.Items().size());
    int lines = m_dropDownLines;
    // One column shows at most the set number of lines: 4 entries with a limit of 15 give 4. With
    // 3 columns, 10 entries give 10 / 3 + 1 = 4 lines, and the set number is not used.
    if (m_columns < 2)
        lines = qMin(lines, count);
    else
        lines = count / m_columns + 1;
    lines = qBound(1, lines, MaxLines);

    QListWidget *list = m_dropDown->List();
    // A popup is a window and does not take over the combo's font by itself. It must be set before
    // the row height is measured below.
    m_dropDown->setFont(font());
    m_dropDown->SelectAllAction()->setText(m_capSelectAll);
    m_dropDown->DeSelectAllAction()->setText(m_capDeSelectAll);
    m_dropDown->SelectAllAction()->setEnabled(m_sel.MultiSelect);
    if (m_columns >= 2) {
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(true);
        list->setResizeMode(QListView::Adjust);
    } else {
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(false);
    }
    const int itemHeight = qMax(list->sizeHintForRow(0), fontMetrics().height());
    // Rows of 18 pixels, 4 lines and a frame of 1 give 72 + 4 + 2 = 78.
    const int h = itemHeight * lines + 4 + 2 * list->frameWidth();
    const int w = qMax(width(), m_dropDownWidth);
    QPoint at = mapToGlobal(QPoint(0, height()));
    const QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect screenRect = scr ? scr->geometry() : QRect(0, 0, 800, 600);
    // On a screen 1080 high, a list of 78 starting at 1000 would end at 1078, past 1060. It then
    // goes above the control, its lower edge at the control's top.
    if (at.y() + h > screenRect.bottom() + 1 - ScreenBottomMargin)
        at.setY(mapToGlobal(QPoint(0, 0)).y() - h);
    m_dropDown->setGeometry(QRect(at, QSize(w, h)));
    m_dropDown->show();
    // Comes after show(), so that focusOutEvent() finds the list open and does not emit exited().
    list->setFocus();
    if (list->currentRow() < 0)
        list->setCurrentRow(0);
    update();
}

void TxCheckedComboBox::dropDownClosed()
{
    // Runs for every way the popup hides: a key, a press outside or a call of hide(). The focus is
    // back on the combo before closeUp() is emitted.
    setArrow(ArrowNormal);
    setFocus(Qt::PopupFocusReason);
    emit closeUp(m_dropDown);
}

void TxCheckedComboBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    QColor bg, fg;
    if (!isEnabled()) {
        bg = pal.color(QPalette::Button);
        fg = pal.color(QPalette::Disabled, QPalette::Text);
    } else if (hasFocus()) {
        bg = pal.color(QPalette::Highlight);
        fg = Qt::white;
    } else {
        bg = pal.color(QPalette::Base);
        fg = pal.color(QPalette::Text);
    }
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), bg);
    p.setPen(pal.color(QPalette::Dark));
    p.drawRect(frame);

    const QRect arrow = ArrowRect();
    // For the 120 x 22 control the text gets 93 pixels from x 3, ending just short of the arrow;
    // longer text is cut with an ellipsis.
    const QRect textRect(3, 0, arrow.left() - 5, height());
    p.setPen(fg);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(m_sel.DisplayText(), Qt::ElideRight, textRect.width()));

    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = arrow;
    // The arrow is painted with the control's own state, so its focus would otherwise show as a
    // focus mark on the button.
    button.state &= ~QStyle::State_HasFocus;
    if (m_arrow == ArrowPress)
        button.state |= QStyle::State_Sunken;
    else
        button.state |= QStyle::State_Raised;
    if (m_arrow == ArrowHot)
        button.state |= QStyle::State_MouseOver;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &p, this);
    QStyleOption arrowOpt = button;
    // A quarter is taken off each side: a 20 pixel button gets a 10 pixel arrow in its middle.
    arrowOpt.rect = arrow.adjusted(arrow.width() / 4, arrow.height() / 4, -arrow.width() / 4, -arrow.height() / 4);
    arrowOpt.palette.setColor(QPalette::ButtonText, isEnabled() ? pal.color(QPalette::ButtonText)
                                                                 : pal.color(QPalette::Disabled, QPalette::ButtonText));
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrowOpt, &p, this);
}

void TxCheckedComboBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (ArrowRect().contains(event->position().toPoint())) {
        DropDownClick();
        // Emitted after DropDownClick(), so a receiver normally finds the list already open. F4
        // opens the list without this signal.
        emit buttonClick();
    } else {
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        emit panelClick();
    }
    repaint();
}

void TxCheckedComboBox::mouseReleaseEvent(QMouseEvent *event)
{
    // The press that closed the list is over, whether or not it was passed on.
    m_closedByArrow = false;
    // While the list is open the arrow stays pressed; dropDownClosed() resets it.
    if (!IsDroppedDown())
        setArrow(ArrowRect().contains(event->position().toPoint()) ? ArrowHot : ArrowNormal);
    repaint();
}

void TxCheckedComboBox::mouseMoveEvent(QMouseEvent *event)
{
    // With the left button held the arrow keeps its state, so dragging off it does not change its
    // look.
    if (!IsDroppedDown() && !(event->buttons() & Qt::LeftButton))
        setArrow(ArrowRect().contains(event->position().toPoint()) ? ArrowHot : ArrowNormal);
    QWidget::mouseMoveEvent(event);
}

void TxCheckedComboBox::leaveEvent(QEvent *event)
{
    if (!IsDroppedDown())
        setArrow(ArrowNormal);
    QWidget::leaveEvent(event);
}

void TxCheckedComboBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F4:
        DropDownClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter moves on like Tab and is consumed here, so it does not travel up to the parent.
        focusNextPrevChild(true);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TxCheckedComboBox::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    emit entered();
    update();
}

void TxCheckedComboBox::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Focus that passes to the control's own list does not count as leaving it.
    if (!IsDroppedDown())
        emit exited();
    update();
}

void TxCheckedComboBox::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        // Written directly, because the state has to leave gray again when the control is enabled.
        m_arrow = isEnabled() ? ArrowNormal : ArrowGray;
        update();
        break;
    case QEvent::FontChange:
        // The fixed height comes from the font, and the arrow's size from that height, so both
        // follow a new font.
        relayoutHeight();
        break;
    default:
        break;
    }
}
