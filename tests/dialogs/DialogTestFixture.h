#pragma once
// The data-set fixture of the data-set tests with a widget application, for
// the dialogs of the data-set selection; PNG renders go to $TV_SHOT_DIR.
#include "controls/GuiTestApp.h"
#include "datasets/DataListFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

class DialogDbTest : public DataListTest {
protected:
    static void SetUpTestSuite()
    {
        ensureGuiApp();
        DataListTest::SetUpTestSuite();
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DataListTest::TearDown();
    }
    // Renders a widget when a shot folder is set.
    static void shot(QWidget *w, const char *name) { saveShot(w, name); }
};

// A key event as the platform sends it, with its own time.
inline void sendKey(QWidget *ATo, QEvent::Type AType, Qt::Key AKey, const QString &AText, ulong ATime,
                    bool ARepeat = false)
{
    QKeyEvent e(AType, AKey, Qt::NoModifier, AText, ARepeat);
    e.setTimestamp(ATime);
    QApplication::sendEvent(ATo, &e);
}

// What the platform sends while a key is held: a release and a press marked
// as repeats, ACount times.
inline void sendKeyRepeats(QWidget *ATo, Qt::Key AKey, const QString &AText, int ACount = 2)
{
    ulong time = 5000;
    for (int i = 0; i < ACount; ++i)
        for (const QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
            QKeyEvent repeat(type, AKey, Qt::NoModifier, AText, true);
            repeat.setTimestamp(time += 40);
            QApplication::sendEvent(ATo, &repeat);
        }
}
