#pragma once
// The data-set fixture of the data-set tests with a widget application, for
// the dialogs of the data-set selection; PNG renders go to $TV_SHOT_DIR.
#include "controls/GuiTestApp.h"
#include "datasets/DataListFixture.h"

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
