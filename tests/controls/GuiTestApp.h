#pragma once
// One QApplication for the widget tests of this folder (offscreen), made on
// first use and kept for the whole run.
#include <QApplication>

inline QApplication *ensureGuiApp()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return app;
    static int argc = 1;
    static char name[] = "test_controls";
    static char *argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}
