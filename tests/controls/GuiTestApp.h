#pragma once
// The widget application the tests of this folder run in (created once, off
// screen).
#include <QApplication>
#include <QByteArray>

inline QApplication *guiTestApp()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return app;
    if (QCoreApplication::instance())
        return nullptr; // a console application is already running
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_controls";
    static char *argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}
