#pragma once
// The widget application the tests of this folder run in (created once, off
// screen, kept for the whole run), in the program's style.
#include "controls/FocusStyle.h"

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
    auto *app = new QApplication(argc, argv);
    InstallFocusStyle();
    return app;
}

#include <QTest>
#include <QWidget>

// Types text key by key; unlike QTest::keyClicks it also types characters
// outside Latin-1 (kanji, kana).
inline void typeText(QWidget *widget, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_A, QString(c), Qt::NoModifier);
}

// Renders a widget to <name>.png when a shot folder is set ($TV_SHOT_DIR).
inline void saveShot(QWidget *w, const char *name)
{
    const QByteArray dir = qgetenv("TV_SHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
}

inline QApplication *ensureGuiApp()
{
    return guiTestApp();
}
