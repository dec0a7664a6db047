#include "controls/ButtonKeys.h"

#include "controls/xPlButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcutEvent>
#include <QTextEdit>

#include <map>

namespace {

bool isPushButton(const QWidget *AWidget)
{
    return qobject_cast<const QPushButton *>(AWidget) || qobject_cast<const TxPlButton *>(AWidget);
}

bool isDefaultButton(const QWidget *AWidget)
{
    if (const auto *button = qobject_cast<const QPushButton *>(AWidget))
        return button->isDefault();
    const auto *plain = qobject_cast<const TxPlButton *>(AWidget);
    return plain && plain->Default();
}

// The shown, enabled buttons of ABox whose mnemonic is the plain letter or
// digit of AKey.
QList<QAbstractButton *> mnemonicButtons(QWidget *ABox, const QKeyEvent *AKey)
{
    QList<QAbstractButton *> matches;
    if (AKey->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
        return matches;
    const int key = AKey->key();
    if (!((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)))
        return matches;
    for (QAbstractButton *b : ABox->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || !b->isEnabled())
            continue;
        const QKeySequence mnemonic = QKeySequence::mnemonic(b->text());
        if (!mnemonic.isEmpty() && mnemonic[0].key() == key)
            matches << b;
    }
    return matches;
}

// Whether a repeat of AKey is typed text in AWidget: Escape never is; Enter
// and Tab only in a multi-line text field that takes them as text.
bool typesRepeat(const QWidget *AWidget, const QKeyEvent *AKey)
{
    switch (AKey->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Backtab:
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab: {
        if (AKey->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const bool tab = AKey->key() == Qt::Key_Tab;
        if (const auto *plain = qobject_cast<const QPlainTextEdit *>(AWidget))
            return !plain->isReadOnly() && !(tab && plain->tabChangesFocus());
        if (const auto *rich = qobject_cast<const QTextEdit *>(AWidget))
            return !rich->isReadOnly() && !(tab && rich->tabChangesFocus());
        return false;
    }
    default:
        return true;
    }
}

class TButtonKeysFilter final : public QObject {
public:
    explicit TButtonKeysFilter(QObject *AParent) : QObject(AParent)
    {
        // The mark leaves one button and lands on another: both windows
        // repaint theirs, once the change is over (a window being destroyed
        // gives its focus up on the way).
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *AOld, QWidget *ANew) {
            const QPointer<QWidget> windows[] = {AOld ? AOld->window() : nullptr, ANew ? ANew->window() : nullptr};
            QMetaObject::invokeMethod(
                this,
                [windows] {
                    for (const QPointer<QWidget> &w : windows) {
                        if (!w)
                            continue;
                        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
                            if (isPushButton(b))
                                b->update();
                    }
                },
                Qt::QueuedConnection);
        });
    }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        const QEvent::Type type = AEvent->type();
        if (type == QEvent::Shortcut)
            return labelLetter(AWatched, static_cast<QShortcutEvent *>(AEvent));
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        auto *widget = qobject_cast<QWidget *>(AWatched);
        if (!widget)
            return false;
        auto *key = static_cast<QKeyEvent *>(AEvent);
        if (key->isAutoRepeat() || unmarkedRepeat(key))
            return repeatHeld(widget, key);
        if (type == QEvent::KeyRelease)
            return releaseHeldBack(widget, key);
        notePress(widget, key);
        if (type == QEvent::KeyPress)
            return enterOnButton(widget, key) || letterOnButton(widget, key);
        return false;
    }

private:
    // A label's letter only moves the focus to its field: Qt's label also
    // clicks a button it is the buddy of (a check box would tick).
    static bool labelLetter(QObject *AWatched, const QShortcutEvent *AShortcut)
    {
        auto *label = qobject_cast<QLabel *>(AWatched);
        auto *button = label ? qobject_cast<QAbstractButton *>(label->buddy()) : nullptr;
        if (!button || AShortcut->key() != QKeySequence::mnemonic(label->text()))
            return false;
        if (button->focusPolicy() != Qt::NoFocus)
            button->setFocus(Qt::ShortcutFocusReason);
        label->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        return true;
    }

public:
    // The press of AKey acted where it came to (PressActed in ButtonKeys.h).
    void pressActed(const QKeyEvent *AKey)
    {
        const auto at = m_pressedIn.find(AKey->key());
        if (at != m_pressedIn.end())
            at->second.acted = true;
    }

private:
    // Where a key's first press came to: the widget (the focus) and its
    // window; acted: the press did what the key does there.
    struct TPressed {
        QPointer<QWidget> window;
        QPointer<QWidget> widget;
        bool acted = false;
    };

    void notePress(QWidget *AWidget, const QKeyEvent *AKey)
    {
        if (AKey->key() == 0)
            return;
        // The press climbing from the widget it came to through its parents
        // (and its shortcut check before it) keeps that widget.
        const auto at = m_pressedIn.find(AKey->key());
        if (at != m_pressedIn.end() && at->second.widget
            && (at->second.widget == AWidget || AWidget->isAncestorOf(at->second.widget)))
            return;
        m_pressedIn[AKey->key()] = {AWidget->window(), AWidget};
    }

    // A release acts only where its press acted: not in another window than
    // the one the press came to, and nowhere once the press did what the key
    // does (the release comes however late, after a timer closed what the
    // press was for).
    bool releaseHeldBack(QWidget *AWidget, QKeyEvent *AKey)
    {
        const auto at = m_pressedIn.find(AKey->key());
        if (at == m_pressedIn.end())
            return lostRepeatRelease(AKey);
        const bool heldBack = at->second.acted || at->second.window != AWidget->window();
        m_released[AKey->key()] = {AKey->timestamp(), at->second};
        m_pressedIn.erase(at);
        if (heldBack)
            AKey->accept(); // it climbs no further
        return heldBack;
    }

    // A release later than the key's last release, with no press of it seen
    // between: the key is still held, and the presses of its repeats went to
    // a window that was going away meanwhile (the platform gives them to no
    // window then). The hold goes on from its first press, which is gone or
    // elsewhere: the release is held back, and the press of its time that
    // follows counts as a repeat.
    bool lostRepeatRelease(QKeyEvent *AKey)
    {
        const auto last = m_released.find(AKey->key());
        if (last == m_released.end() || AKey->timestamp() == 0 || last->second.timestamp == 0
            || AKey->timestamp() <= last->second.timestamp)
            return false; // pressed before the program saw it: left as it comes
        last->second.timestamp = AKey->timestamp();
        AKey->accept();
        return true;
    }

    // A press at the very time of the key's last release is a repeat the
    // platform did not mark: X tells a repeat by a release and a press of one
    // time, and the window system misses it when the press is read late. The
    // hold goes on from where its first press came to.
    bool unmarkedRepeat(const QKeyEvent *AKey)
    {
        if (AKey->type() == QEvent::KeyRelease || AKey->timestamp() == 0)
            return false;
        const auto last = m_released.find(AKey->key());
        if (last == m_released.end() || AKey->timestamp() != last->second.timestamp)
            return false;
        m_pressedIn[AKey->key()] = last->second.pressed;
        return true;
    }

    // A held key's repeats type, and do nothing else: they reach only the
    // widget the first press came to (or a cell editor opened inside it),
    // never its window's keys, a shortcut, a button, a box or a field that
    // took the focus since; Escape, Enter and Tab repeat only as text. The
    // platform's release between two repeats is no key-up: only the last
    // release is.
    bool repeatHeld(QWidget *AWidget, QKeyEvent *AKey)
    {
        if (AKey->key() == 0)
            return false;
        AKey->accept(); // whatever is held back counts as taken: it climbs no further
        if (AKey->type() != QEvent::KeyPress)
            return true;
        const auto at = m_pressedIn.find(AKey->key());
        if (at == m_pressedIn.end() || !at->second.widget)
            return true;
        QWidget *first = at->second.widget;
        if (AWidget != first && !first->isAncestorOf(AWidget))
            return true;
        if (qobject_cast<QAbstractButton *>(AWidget) || !typesRepeat(AWidget, AKey))
            return true;
        return false;
    }

    static bool enterOnButton(QWidget *AWidget, QKeyEvent *AKey)
    {
        auto *button = qobject_cast<QPushButton *>(AWidget);
        if (!button || button->isDefault() || button->autoDefault() || !button->isEnabled() || !button->isVisible())
            return false;
        if (AKey->key() != Qt::Key_Return && AKey->key() != Qt::Key_Enter)
            return false;
        if ((AKey->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        AKey->accept();
        button->click();
        return true;
    }

    static bool letterOnButton(QWidget *AWidget, QKeyEvent *AKey)
    {
        auto *button = qobject_cast<QAbstractButton *>(AWidget);
        if (!button || button->window()->focusWidget() != button)
            return false;
        if (!PressButtonMnemonic(button->window(), AKey))
            return false;
        AKey->accept();
        return true;
    }

    std::map<int, TPressed> m_pressedIn; // key -> where its first press came to
    struct TReleased {
        quint64 timestamp = 0;
        TPressed pressed;
    };
    std::map<int, TReleased> m_released; // key -> its last release and where its press came to
};

QPointer<TButtonKeysFilter> filter; // freed with the application

} // namespace

void InstallButtonKeys()
{
    if (!qApp)
        return;
    if (!filter)
        filter = new TButtonKeysFilter(qApp);
    // Filters installed later run first: installing again moves it ahead of them.
    qApp->installEventFilter(filter);
}

void PressActed(const QKeyEvent *APress)
{
    if (filter && APress->type() == QEvent::KeyPress && !APress->isAutoRepeat())
        filter->pressActed(APress);
}

bool PressButtonMnemonic(QWidget *ABox, const QKeyEvent *AKey)
{
    const QList<QAbstractButton *> matches = mnemonicButtons(ABox, AKey);
    if (matches.isEmpty())
        return false;
    if (matches.size() == 1) {
        matches.front()->click();
        return true;
    }
    const qsizetype at = matches.indexOf(qobject_cast<QAbstractButton *>(ABox->focusWidget()));
    matches[(at + 1) % matches.size()]->setFocus(Qt::ShortcutFocusReason);
    return true;
}

bool ShowsDefaultMark(const QWidget *AButton)
{
    if (!isPushButton(AButton))
        return false;
    const QWidget *focus = AButton->window()->focusWidget();
    if (focus == AButton)
        return true;
    return isDefaultButton(AButton) && !(focus && isPushButton(focus) && focus->isVisible());
}
