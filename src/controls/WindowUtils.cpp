/*
 * Small helpers over Qt's application, widget, screen and font objects, holding no state between
 * calls. The window search and the DPI lookup check which kind of application is running before
 * they touch widgets or screens. ScaleDpi falls back on that DPI lookup when it is given no base.
 */
#include "controls/WindowUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <cmath>

void ForceForegroundWindow(QWidget *AWidget)
{
    if (!AWidget)
        return;
    QWidget *window = AWidget->window();
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

void FlushInputMessages(QObject *AObject)
{
    // removePostedEvents takes a null receiver to mean every object, so without this test a null
    // would drop the whole program's queued input.
    if (!AObject)
        return;
    static const QEvent::Type inputEvents[] = {
        QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
        QEvent::MouseMove,        QEvent::KeyPress,           QEvent::KeyRelease,
    };
    for (QEvent::Type type : inputEvents)
        QCoreApplication::removePostedEvents(AObject, type);
}

bool WaitProcessMessages(int AMilliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // The time is tested last, so one round of events runs even for zero or a negative time.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    } while (timer.elapsed() < AMilliseconds);
    return true;
}

int MainFormPixelsPerInch()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        if (QWidget *active = QApplication::activeWindow())
            return active->logicalDpiY();
    }
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            return qRound(screen->logicalDotsPerInchY());
    }
    return 96;
}

int ScaleDpi(int AValue, int APPI, int ABasePPI)
{
    const int base = ABasePPI == 0 ? MainFormPixelsPerInch() : ABasePPI;
    // A zero base never reaches the division. Scaling 7 from 96 to 120 gives 8.75 and answers 8;
    // -7 answers -8, as truncation goes toward zero.
    if (APPI == base || base == 0)
        return AValue;
    return int(std::trunc(AValue * (double(APPI) / double(base))));
}

int SystemSizingFrameHeight()
{
    return 4;
}

int AdjustFrameSize(int ASize, int AMode, int AFrameHeight)
{
    const int twice = 2 * AFrameHeight;
    if (twice == 8 || twice < 7)
        return ASize;
    // Only heights of 5 or more get here, so d is at least 2. Height 6 makes d 4: a size of 100
    // becomes 96 in mode 0 and 92 in mode 1.
    const int d = twice - 8;
    switch (AMode) {
    case 0: return ASize - d;
    case 1: return ASize - 2 * d;
    default: return ASize;
    }
}

int AdjustFrameSize(int ASize, int AMode)
{
    return AdjustFrameSize(ASize, AMode, SystemSizingFrameHeight());
}

QWidget *FindWindowByName(const QString &AClassName, const QString &ATitle)
{
    if (AClassName.isEmpty() && ATitle.isEmpty())
        return nullptr;
    if (AClassName.compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
        return nullptr;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        // Hidden windows are listed too, so a match need not be on screen.
        if (!AClassName.isEmpty() &&
            QString::fromLatin1(w->metaObject()->className()).compare(AClassName, Qt::CaseInsensitive) != 0)
            continue;
        if (!ATitle.isEmpty() && w->windowTitle().compare(ATitle, Qt::CaseInsensitive) != 0)
            continue;
        return w;
    }
    return nullptr;
}

int GetTextPixelWidth(const QString &AText, const QFont &AFont, double AFactor)
{
    const QFontMetrics metrics(AFont);
    return int(std::trunc(metrics.horizontalAdvance(AText) * AFactor));
}
