// Enter on a focused button of the data dialogs presses that button and
// nothing else, whether the button is reached by Tab or given the focus.
#include "DialogTestFixture.h"
#include "database/FakeSafetyCopy.h"

#include "dialogs/DataPlaceBox.h"
#include "dialogs/DataSentakuBox.h"
#include "dialogs/DbUpdateBox.h"
#include "dialogs/ServerSentakuBox.h"
#include "foundation/AppInfo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <functional>
#include <map>
#include <memory>

namespace {

class ButtonEnterKeyTest : public DialogDbTest {
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        AppType = vqatSA;
        SystemDef.APPDATA = QStringLiteral("X:\\");
        SystemDef.KyoyuListKousin = 0;
        AppInfo.DataListCnt = 2;
        copyDb("tvacc2", "dat");
        SystemDef.IBPATHDAT = QStringLiteral("X:\\dat");
    }
    void TearDown() override
    {
        AppInfo = TAppInfoRec();
        DialogDbTest::TearDown();
    }
};

// The dialog under test, shown, and how its button is reached.
struct Opened {
    std::unique_ptr<TBSDI> dialog;
    QPushButton *button = nullptr;
    bool byTab = false; // Tab from the widget before it, else setFocus
};

TEST_F(ButtonEnterKeyTest, EnterPressesTheFocusedButtonAndNothingElse)
{
    struct Case {
        const char *name;
        std::function<Opened()> open;
        // What pressing the button does, seen from outside; empty: the click alone.
        std::function<void(TBSDI &)> pressed;
    };
    const Case cases[] = {
        {"selection dialog, 更新 over the list",
         [this] {
             auto box = std::make_unique<TDataSentakuBox>(*DM, nullptr);
             box->ManualFree = true;
             box->SetOptions({QStringLiteral("SyoriType=3"), QStringLiteral("DataVerMajor=17")});
             box->ShowDisplay(istShow);
             QPushButton *update = box->btnListUpdate();
             box->btnDataInfo()->setFocus(Qt::TabFocusReason);
             return Opened{std::move(box), update, true};
         },
         [this](TBSDI &box) {
             ASSERT_EQ(m_sink.count(), 1);
             EXPECT_EQ(m_sink.last().text, QStringLiteral("データリストの更新を行います。\rよろしいですか？"));
             EXPECT_TRUE(box.isVisible()) << "the list's choice was not made";
         }},
        {"shared-server areas, 更新 over the list",
         [this] {
             auto box = std::make_unique<TServerSentakuBox>(*DM);
             box->ManualFree = true;
             box->setDrive(QStringLiteral("S"));
             box->setPrepare(true);
             box->show();
             QPushButton *update = box->btnListUpdate();
             box->btnDataInfo()->setFocus(Qt::TabFocusReason);
             return Opened{std::move(box), update, true};
         },
         [this](TBSDI &box) {
             ASSERT_EQ(m_sink.count(), 1);
             EXPECT_TRUE(m_sink.last().text.endsWith(QStringLiteral("よろしいですか？")));
             EXPECT_TRUE(box.isVisible());
         }},
        {"data places, 下へ",
         [this] {
             auto box = std::make_unique<TDataPlaceBox>(*DM);
             box->ManualFree = true;
             box->setPrepar(true);
             box->show();
             QPushButton *down = box->F7();
             down->setFocus(Qt::TabFocusReason);
             return Opened{std::move(box), down, false};
         },
         {}},
        {"update box, キャンセル",
         [this] {
             auto box = std::make_unique<TDbUpdateBox>(*DM, std::make_unique<FakeSafetyCopy>());
             box->ManualFree = true;
             box->DbUpdateInit(1, QStringLiteral("17.0.0"));
             box->show();
             QPushButton *cancel = box->btnCancel();
             cancel->setFocus(Qt::TabFocusReason);
             return Opened{std::move(box), cancel, false};
         },
         [](TBSDI &box) {
             EXPECT_FALSE(box.isVisible());
             EXPECT_EQ(box.result(), mrCancel);
         }},
    };
    for (const Case &c : cases) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_Enter ? " / keypad Enter" : " / Return"));
            m_sink.clear();
            m_sink.queueAnswer(mrNo);
            Opened o = c.open();
            ASSERT_TRUE(o.dialog && o.button);
            QApplication::setActiveWindow(o.dialog.get());
            if (o.byTab)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), o.button);
            std::map<QAbstractButton *, std::unique_ptr<QSignalSpy>> clicks;
            for (QAbstractButton *b : o.dialog->findChildren<QAbstractButton *>())
                clicks[b] = std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked);

            QTest::keyClick(o.button, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

            for (const auto &[b, spy] : clicks)
                EXPECT_EQ(spy->count(), b == o.button ? 1 : 0) << b->text().toStdString();
            if (c.pressed)
                c.pressed(*o.dialog);
            else
                EXPECT_TRUE(o.dialog->isVisible());
            if (o.dialog->isVisible())
                o.dialog->done(mrCancel);
        }
    }
}

} // namespace
