#include "controls/ButtonKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QPushButton>

namespace {

class TButtonEnterFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() != QEvent::KeyPress)
            return false;
        auto *button = qobject_cast<QPushButton *>(AWatched);
        if (!button || button->isDefault() || button->autoDefault() || !button->isEnabled() || !button->isVisible())
            return false;
        auto *key = static_cast<QKeyEvent *>(AEvent);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        key->accept();
        // A held key presses once; its repeats must not reach the default button either.
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

} // namespace

void InstallButtonEnterKey()
{
    static QPointer<TButtonEnterFilter> filter; // freed with the application
    if (filter || !qApp)
        return;
    filter = new TButtonEnterFilter(qApp);
    qApp->installEventFilter(filter);
}

bool PressButtonMnemonic(QWidget *ABox, const QKeyEvent *AKey)
{
    if (AKey->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
        return false;
    const int key = AKey->key();
    if (!((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)))
        return false;
    QList<QAbstractButton *> matches;
    for (QAbstractButton *b : ABox->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || !b->isEnabled())
            continue;
        const QKeySequence mnemonic = QKeySequence::mnemonic(b->text());
        if (!mnemonic.isEmpty() && mnemonic[0].key() == key)
            matches << b;
    }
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
