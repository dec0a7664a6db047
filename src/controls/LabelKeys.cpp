/*
 * The filter sits on the application object and so sees a shortcut before the label does. When the
 * label's buddy is a button, it moves the focus itself and ends the event, so QLabel's own click
 * on the buddy does not run.
 */
#include "controls/LabelKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QShortcutEvent>

namespace {

class TLabelKeysFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() != QEvent::Shortcut)
            return false;
        auto *label = qobject_cast<QLabel *>(AWatched);
        if (!label)
            return false;
        // Any other field only gets the focus from Qt already.
        auto *button = qobject_cast<QAbstractButton *>(label->buddy());
        if (!button)
            return false;
        const auto *shortcut = static_cast<QShortcutEvent *>(AEvent);
        if (shortcut->key() != QKeySequence::mnemonic(label->text()))
            return false;
        if (button->focusPolicy() != Qt::NoFocus)
            button->setFocus(Qt::ShortcutFocusReason);
        label->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        return true;
    }
};

} // namespace

void InstallLabelKeys()
{
    static QPointer<TLabelKeysFilter> filter; // freed with the application
    // A call before the application object exists installs nothing, so a later call still can.
    if (!qApp || filter)
        return;
    filter = new TLabelKeysFilter(qApp);
    qApp->installEventFilter(filter);
}
