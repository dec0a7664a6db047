/*
 * Attaches the shared key styles to four input controls in their constructors and gives the combo
 * box its search by a typed code. Typing fires editTextChanged, searchCode looks the code up and
 * notes the hit in m_foundItem, and the combo takes that item over later, when the list closes or
 * the focus leaves. m_searching is set while the combo rewrites its own text, so that those writes
 * do not start another search.
 */
#include "controls/xControls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

TxCheckBox::TxCheckBox(QWidget *parent) : QCheckBox(parent)
{
    TKeyStyleFilter::attach(this);
}

TxCheckBox::TxCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    TKeyStyleFilter::attach(this);
}

TxRadioButton::TxRadioButton(QWidget *parent) : QRadioButton(parent)
{
    TKeyStyleFilter::attach(this);
}

TxRadioButton::TxRadioButton(const QString &text, QWidget *parent) : QRadioButton(text, parent)
{
    TKeyStyleFilter::attach(this);
}

namespace {

// Whether w is another button of the exclusive group of b.
bool sameGroup(const QAbstractButton *b, const QWidget *w)
{
    const auto *other = qobject_cast<const QAbstractButton *>(w);
    if (!other || other == b)
        return false;
    // An explicit button group decides alone. Without one Qt's auto-exclusion counts, which ties
    // together radio buttons under the same parent widget.
    if (b->group())
        return other->group() == b->group();
    return b->autoExclusive() && other->autoExclusive() && other->parentWidget() == b->parentWidget()
           && qobject_cast<const QRadioButton *>(other);
}

} // namespace

void TxRadioButton::keyStyleMove(bool next)
{
    // Like Tab, but past the other buttons of the own group.
    QWidget *top = window();
    QWidget *w = this;
    // The focus chain is a ring, so arriving back at this button ends the walk with the focus
    // unmoved. The counter ends it should the chain never lead back here.
    for (int guard = 0; guard < 10000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == this)
            return;
        // A widget with a focus proxy would hand the focus on to another one, so it is passed
        // over, like the window itself and widgets outside it.
        if (w == top || !top->isAncestorOf(w) || w->focusProxy())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisibleTo(top) && w->isEnabled()
            && !sameGroup(this, w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

TxMaskEdit::TxMaskEdit(QWidget *parent) : QLineEdit(parent)
{
    TKeyStyleFilter::attach(this);
}

void TxMaskEdit::setEditMask(const QString &mask)
{
    m_editMask = mask;
    setInputMask(ConvertEditMask(mask).inputMask);
}

QString ComboSearchCode(const QString &text, int keyLen, const QString &keyTerm)
{
    // With keyLen 4 and the term ":", "12:abc" has the term at 2 and gives "12"; "12345:abc" has
    // it at 5, past the code, and gives "1234".
    const qsizetype term = keyTerm.isEmpty() ? -1 : text.indexOf(keyTerm);
    const QString code = term >= 0 && term < keyLen ? text.left(term) : text.left(keyLen);
    return code.trimmed();
}

int ComboFindCode(const QStringList &items, const QString &code, int start)
{
    if (code.isEmpty() || items.isEmpty())
        return -1;
    const int n = int(items.size());
    // A start outside the list, such as -1 for no selection, begins at 0. With 5 items and start 3
    // the order is 3, 4, 0, 1, 2, so among items sharing a code the selected one wins.
    const int from = start >= 0 && start < n ? start : 0;
    for (int k = 0; k < n; ++k) {
        const int i = (from + k) % n;
        if (items.at(i).startsWith(code, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

TxComboBox::TxComboBox(QWidget *parent) : QComboBox(parent)
{
    TKeyStyleFilter::attach(this);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::editTextChanged, this, &TxComboBox::searchCode);
    view()->installEventFilter(this);
}

void TxComboBox::setEditable(bool on)
{
    // Becoming editable creates a line edit with a completer, so the completer is removed
    // afterwards. QComboBox::setEditable is not virtual: a call through a QComboBox pointer leaves
    // the completer in.
    QComboBox::setEditable(on);
    if (on)
        setCompleter(nullptr);
}

bool TxComboBox::keyStyleMayMove(TKeyStyle style) const
{
    Q_UNUSED(style);
    return !view()->isVisible();
}

void TxComboBox::setItemIndex(int index)
{
    // Selecting can change the edit text and so run searchCode; m_foundItem is set after it so
    // that the index asked for wins.
    setCurrentIndex(index);
    if (index >= 0)
        m_foundItem = index;
}

void TxComboBox::searchCode(const QString &text)
{
    if (m_keyLen <= 0 || m_searching)
        return;
    const ushort first = text.isEmpty() ? 0 : text.at(0).unicode();
    if ((first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC)) {
        m_foundItem = currentIndex();
        return;
    }
    const QString code = ComboSearchCode(text, m_keyLen, m_keyTerm);
    // An empty code keeps the item found last, so emptying the text and leaving the combo brings
    // that item back.
    if (code.isEmpty())
        return;
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    const int found = ComboFindCode(items, code, currentIndex());
    // A hit is just noted. The index and the typed text stay as they are, so that typing can go
    // on.
    if (found >= 0) {
        m_foundItem = found;
        return;
    }
    // Without a hit the text is cut to the code: with keyLen 2, "999" becomes "99". Deselecting
    // empties the line edit, so the code is written back after it, with the caret behind.
    m_foundItem = -1;
    m_searching = true;
    setCurrentIndex(-1);
    if (QLineEdit *edit = lineEdit()) {
        edit->setText(code);
        edit->setCursorPosition(int(code.size()));
    }
    m_searching = false;
}

// Makes the remembered item the selection; -1 leaves nothing selected. The flag stops the text
// changes from searching again and replacing m_foundItem.
void TxComboBox::applyFound()
{
    m_searching = true;
    setCurrentIndex(m_foundItem);
    if (m_foundItem >= 0)
        setEditText(itemText(m_foundItem));
    m_searching = false;
}

void TxComboBox::showPopup()
{
    if (m_dropDownWidth > 0)
        view()->setMinimumWidth(m_dropDownWidth);
    QComboBox::showPopup();
}

void TxComboBox::hidePopup()
{
    if (m_keyLen > 0) {
        // With nothing selected the found item becomes the selection. Otherwise the text alone is
        // rewritten here, and the index follows in focusOutEvent.
        if (currentIndex() < 0 && m_foundItem >= 0) {
            applyFound();
        } else if (m_foundItem >= 0) {
            m_searching = true;
            setEditText(itemText(m_foundItem));
            m_searching = false;
        }
    }
    QComboBox::hidePopup();
}

void TxComboBox::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    // A closing list or a returning window also sends a focus event; resetting m_foundItem then
    // would lose a code found but not yet applied.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    m_itemIndexOnEntry = currentIndex();
    m_foundItem = currentIndex();
}

void TxComboBox::focusOutEvent(QFocusEvent *event)
{
    // Opening the list or switching windows does not count as leaving, so the typed code stays
    // pending.
    if (m_keyLen > 0 && event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        applyFound();
    QComboBox::focusOutEvent(event);
}

void TxComboBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        const QLineEdit *edit = lineEdit();
        // Delete keeps its editing meaning while the caret or selection starts further inside the
        // text. At the start, or without a line edit, it picks the first item, and the key is
        // consumed even when the list is empty.
        const bool atStart = !edit || edit->text().isEmpty()
                             || (edit->cursorPosition() == 0 && !edit->hasSelectedText())
                             || (edit->hasSelectedText() && edit->selectionStart() == 0);
        if (atStart) {
            if (count() > 0) {
                m_foundItem = 0;
                applyFound();
            }
            event->accept();
            return;
        }
    }
    QComboBox::keyPressEvent(event);
}

bool TxComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // Delete in the open list picks the first item too.
    if (watched == view() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        if (count() > 0) {
            m_foundItem = 0;
            applyFound();
        }
        hidePopup();
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}
