#pragma once
// The GUI application the tests of this folder run in (created once, off
// screen). The engine has no widgets, so a QGuiApplication is enough.
#include <QByteArray>
#include <QGuiApplication>

inline QGuiApplication *guiTestApp()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return app;
    if (QCoreApplication::instance())
        return nullptr; // a console application is already running
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_foundation";
    static char *argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
}
