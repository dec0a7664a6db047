/*
 * Consumes Escape for the whole application while a guard object lives. The first guard installs
 * itself as event filter and records itself in a shared pointer; guards created meanwhile stay
 * passive, and only the installing one clears the pointer.
 */
#include "communication/EscKeyHook.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {
TEscKeyHook *g_active = nullptr;
}

TEscKeyHook::TEscKeyHook()
{
    QCoreApplication *app = QCoreApplication::instance();
    // A passive guard keeps FOwn false, so its destructor cannot remove the filter of the guard
    // that is still working.
    if (g_active || !app)
        return;
    app->installEventFilter(this);
    g_active = this;
    FOwn = true;
}

TEscKeyHook::~TEscKeyHook()
{
    if (!FOwn)
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    g_active = nullptr;
}

bool TEscKeyHook::Installed()
{
    return g_active != nullptr;
}

bool TEscKeyHook::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    switch (AEvent->type()) {
    case QEvent::ShortcutOverride:
        // Accepted: claimed as typed text, so no Escape shortcut fires; the
        // key press that follows is swallowed below.
        if (static_cast<QKeyEvent *>(AEvent)->key() == Qt::Key_Escape) {
            AEvent->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent *>(AEvent)->key() == Qt::Key_Escape)
            return true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(AWatched, AEvent);
}
