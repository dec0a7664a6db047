#include "foundation/ScreenCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

// Without a GUI application (console runs) the value is only remembered.
Qt::CursorShape g_shapeWithoutGui = Qt::ArrowCursor;

bool haveGui()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

namespace ScreenCursor {

Qt::CursorShape shape()
{
    if (!haveGui())
        return g_shapeWithoutGui;
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

void setShape(Qt::CursorShape newShape)
{
    if (!haveGui()) {
        g_shapeWithoutGui = newShape;
        return;
    }
    if (newShape == Qt::ArrowCursor) {
        // Others may have stacked overrides; the arrow means none at all.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        return;
    }
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(QCursor(newShape));
    else
        QGuiApplication::setOverrideCursor(QCursor(newShape));
}

bool isBusy()
{
    return shape() == Qt::WaitCursor;
}

} // namespace ScreenCursor
