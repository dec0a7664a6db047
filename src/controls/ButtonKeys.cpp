#include "controls/ButtonKeys.h"

#include "controls/xPlButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QPushButton>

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
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        auto *widget = qobject_cast<QWidget *>(AWatched);
        if (!widget)
            return false;
        auto *key = static_cast<QKeyEvent *>(AEvent);
        if (type == QEvent::KeyRelease)
            return releaseOfAnotherWindow(widget, key);
        notePress(widget, key);
        if (type == QEvent::KeyPress)
            return enterOnButton(widget, key) || letterOnButton(widget, key);
        return false;
    }

private:
    void notePress(QWidget *AWidget, const QKeyEvent *AKey)
    {
        if (AKey->key() == 0)
            return;
        // A held key's repeats keep the window its first press came to.
        const auto at = m_pressedIn.find(AKey->key());
        if (AKey->isAutoRepeat() && at != m_pressedIn.end())
            return;
        m_pressedIn[AKey->key()] = AWidget->window();
    }

    bool releaseOfAnotherWindow(QWidget *AWidget, const QKeyEvent *AKey)
    {
        const auto at = m_pressedIn.find(AKey->key());
        if (at == m_pressedIn.end())
            return false; // pressed before the program saw it: left as it comes
        const bool elsewhere = at->second != AWidget->window();
        if (!AKey->isAutoRepeat())
            m_pressedIn.erase(at);
        return elsewhere;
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
        // A held key presses once; its repeats must not reach the default button either.
        if (!AKey->isAutoRepeat())
            button->click();
        return true;
    }

    static bool letterOnButton(QWidget *AWidget, QKeyEvent *AKey)
    {
        auto *button = qobject_cast<QAbstractButton *>(AWidget);
        if (!button || button->window()->focusWidget() != button)
            return false;
        if (AKey->isAutoRepeat()) {
            // Pressed once, like Enter.
            if (mnemonicButtons(button->window(), AKey).isEmpty())
                return false;
            AKey->accept();
            return true;
        }
        if (!PressButtonMnemonic(button->window(), AKey))
            return false;
        AKey->accept();
        return true;
    }

    std::map<int, QPointer<QWidget>> m_pressedIn; // key -> the window its press came to
};

} // namespace

void InstallButtonKeys()
{
    static QPointer<TButtonKeysFilter> filter; // freed with the application
    if (!qApp)
        return;
    if (!filter)
        filter = new TButtonKeysFilter(qApp);
    // Filters installed later run first: installing again moves it ahead of them.
    qApp->installEventFilter(filter);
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
