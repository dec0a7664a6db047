/*
 * Limits a line edit by display width or by character count and can refuse pastes. With a width
 * limit the line edit's own limit is switched off, and typed keys, input method commits and pastes
 * by key, menu or middle button are measured here before the base class inserts them. Between
 * focus entry and exit a filter gathers the kana reading into m_reading. Focus changes caused by a
 * window switch or a popup leave caret and reading alone.
 */
#include "controls/xEdit.h"

#include "foundation/DisplayWidth.h"
#include "foundation/NumberText.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>

namespace {

// The line edit's own "no limit".
constexpr int NoCharLimit = 32767;

// A focus change that only comes from another window or a popup: the control
// is not entered or left as a control of its form.
bool windowOnlyReason(Qt::FocusReason reason)
{
    // Both ends of the focus handling ask this, so that a reading begun before a popup opened goes
    // on after it closes.
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

// The text up to its first line break: what a single line takes of a paste.
QString firstLine(const QString &text)
{
    // "ab\r\ncd" gives "ab"; a text that begins with a break gives nothing.
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return end < 0 ? text : text.left(end);
}

} // namespace

TxEdit::TxEdit(QWidget *parent) : QLineEdit(parent), m_readingFilter(new TKanaReadingFilter(&m_reading, this))
{
    installEventFilter(m_readingFilter);
    TKeyStyleFilter::attach(this);
    // A plain edit control takes no drops; a drop would pass the limit and the guard.
    setAcceptDrops(false);
}

Currency TxEdit::Curr() const
{
    return TextToCurr(text());
}

void TxEdit::setCurr(Currency value)
{
    // Zero is written as an empty field.
    setText(value.isZero() ? QString() : value.toString());
}

int TxEdit::Long() const
{
    bool ok = false;
    // Text that is no number, or one too large for int such as 3000000000, counts as 0.
    const int value = text().trimmed().toInt(&ok);
    return ok ? value : 0;
}

void TxEdit::setLong(int value)
{
    setText(value == 0 ? QString() : QString::number(value));
}

void TxEdit::setKana(const QString &value)
{
    // An empty value is ignored, so this call cannot clear the reading; focus entry does that.
    if (!value.isEmpty())
        m_reading.setRaw(value);
}

void TxEdit::setKanaSw(bool on)
{
    m_kanaSw = on;
    // Without the focus the switch is just stored, and focusInEvent applies it on the next entry.
    if (hasFocus())
        m_readingFilter->setEnabled(on);
}

void TxEdit::setImeMode(TImeMode mode)
{
    m_imeMode = mode;
    // Besides switching the input method, the mode is one half of the paste guard: pasteRefused
    // needs imDisable.
    setAttribute(Qt::WA_InputMethodEnabled, mode != imDisable);
}

void TxEdit::setMaxLengthB(int value)
{
    m_maxLengthB = value;
    applyMaxLength();
}

void TxEdit::setMaxLength(int value)
{
    m_maxLength = value;
    applyMaxLength();
}

void TxEdit::applyMaxLength()
{
    // The width limit wins over the character limit: with 20 and 10 set, the line edit gets
    // NoCharLimit and the width checks do the work. Zero or less means no limit for either.
    QLineEdit::setMaxLength(m_maxLengthB > 0 || m_maxLength <= 0 ? NoCharLimit : m_maxLength);
}

bool TxEdit::keyStyleMayMove(TKeyStyle style) const
{
    // With part of the text selected neither arrow leaves. Left also leaves from a bare caret at
    // position 0, while Right needs an empty or wholly selected text; a caret at the end is not
    // enough.
    const bool allSelected = !text().isEmpty() && selectedText().size() == text().size();
    switch (style) {
    case ksLeft: {
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        return start == 0 && (!hasSelectedText() || allSelected);
    }
    case ksRight: return text().isEmpty() || allSelected;
    default: return true;
    }
}

void TxEdit::keyStyleMove(bool next)
{
    focusNextPrevChild(next);
}

void TxEdit::keyStyleMoved(TKeyStyle style)
{
    // Slots on returnPressed are served here for an Enter that was handled as a key style.
    if (style == ksEnter)
        emit returnPressed();
}

void TxEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (windowOnlyReason(event->reason()))
        return;
    // The base class may select the text itself on entry, so the wanted caret position is set
    // after it.
    switch (m_cursorPos) {
    case cpAllSel: selectAll(); break;
    case cpLeft: home(false); break;
    case cpRight: end(false); break;
    }
    m_reading.clear();
    m_readingFilter->setEnabled(m_kanaSw);
}

void TxEdit::focusOutEvent(QFocusEvent *event)
{
    if (!windowOnlyReason(event->reason()))
        m_readingFilter->setEnabled(false);
    QLineEdit::focusOutEvent(event);
}

bool TxEdit::pasteRefused() const
{
    // Both conditions are needed: with an input method allowed, pasting stays possible even with
    // m_killPaste set.
    return m_killPaste && m_imeMode == imDisable;
}

void TxEdit::insertLimited(const QString &text, bool stopAtFirstMisfit)
{
    // The selection goes first, so that its width is free for the new text; it is gone even if
    // nothing fits afterwards. Needs m_maxLengthB above 0, or no character with a width would be
    // taken.
    if (hasSelectedText())
        del();
    int width = GetDispWidth(this->text());
    QString accepted;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString one(text.at(i));
        // A surrogate pair is measured and inserted as one character, never split at the limit.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            one += text.at(++i);
        const int w = GetDispWidth(one);
        if (width + w > m_maxLengthB) {
            // With a limit of 5, 4 used and characters of width 2 and 1 to come, stopping takes
            // neither, while skipping takes the second. Pastes stop, so they keep an unbroken
            // beginning of the text.
            if (stopAtFirstMisfit)
                break;
            continue;
        }
        accepted += one;
        width += w;
    }
    if (!accepted.isEmpty())
        insert(accepted);
}

void TxEdit::pasteLimited(const QString &text)
{
    // insert() and del() change a read-only edit too, so the check has to be made here.
    if (isReadOnly())
        return;
    insertLimited(firstLine(text), true);
}

void TxEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        if (pasteRefused()) {
            event->accept();
            return;
        }
        // Without a width limit the base class pastes and applies the character limit itself.
        if (m_maxLengthB > 0) {
            pasteLimited(QGuiApplication::clipboard()->text());
            event->accept();
            return;
        }
    }
    const QString typed = event->text();
    // Control characters such as Backspace, and the blank, have codes up to 32 and pass
    // unmeasured. Ctrl and Alt combinations are left to the base class as commands.
    if (m_maxLengthB > 0 && !typed.isEmpty() && typed.at(0).unicode() > 32 && !isReadOnly()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // (The character limit is already off: applyMaxLength. Setting it here
        // would reset the text and lose the caret.)
        if (hasSelectedText())
            del();
        if (GetDispWidth(text() + typed) > m_maxLengthB) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TxEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // Events that just update the composition carry no commit text and need no measuring.
    if (m_maxLengthB <= 0 || event->commitString().isEmpty() || isReadOnly()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Committed text counts like typed characters, one by one.
    if (hasSelectedText())
        del();
    int width = GetDispWidth(text());
    QString accepted;
    const QString commit = event->commitString();
    for (qsizetype i = 0; i < commit.size(); ++i) {
        QString one(commit.at(i));
        if (commit.at(i).isHighSurrogate() && i + 1 < commit.size())
            one += commit.at(++i);
        const int w = GetDispWidth(one);
        // Unlike a paste, a commit skips what does not fit and goes on: with 4 of 5 used, a
        // character of width 2 is dropped and a following one of width 1 is taken.
        if (one.at(0).unicode() > 32 && width + w > m_maxLengthB)
            continue;
        accepted += one;
        width += w;
    }
    // The base class gets a new event with the shortened commit. It is sent even when nothing was
    // accepted, so that the composition display is still updated.
    QInputMethodEvent limited(event->preeditString(), event->attributes());
    limited.setCommitString(accepted, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&limited);
}

void TxEdit::contextMenuEvent(QContextMenuEvent *event)
{
    if (pasteRefused()) {
        event->accept();
        return;
    }
    QMenu *menu = createStandardContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (m_maxLengthB > 0) {
        // The standard paste action would insert without measuring, so its connections are
        // replaced by pasteLimited. A menu without that action is shown as it is.
        if (QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"))) {
            disconnect(paste, &QAction::triggered, nullptr, nullptr);
            connect(paste, &QAction::triggered, this,
                    [this] { pasteLimited(QGuiApplication::clipboard()->text()); });
        }
    }
    menu->popup(event->globalPos());
}

void TxEdit::mousePressEvent(QMouseEvent *event)
{
    // With the guard the right button does nothing at all (no menu, no caret move).
    if (event->button() == Qt::RightButton && pasteRefused()) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void TxEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        if (pasteRefused()) {
            event->accept();
            return;
        }
        QClipboard *clipboard = QGuiApplication::clipboard();
        // The middle button pastes the selection clipboard where the platform has one. A release
        // outside the edit is no paste and goes to the base class.
        if (m_maxLengthB > 0 && clipboard->supportsSelection() && rect().contains(event->position().toPoint())) {
            pasteLimited(clipboard->text(QClipboard::Selection));
            event->accept();
            return;
        }
    }
    QLineEdit::mouseReleaseEvent(event);
}
