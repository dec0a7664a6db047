// The keys and marks of the buttons in the program's windows: Enter on a
// focused button of the data dialogs presses that button and nothing else,
// whether the button is reached by Tab or given the focus; a key released on
// a window acts only when its press came there, not when the press closed a
// box over it; the default mark follows the focus among the buttons of the
// log-on, the detail window and the wizard; a button's letter presses it
// without Alt while a button has the focus.
#include "DialogTestFixture.h"
#include "database/FakeSafetyCopy.h"

#include "app/LogonBox.h"
#include "app/MainForm.h"
#include "controls/ButtonKeys.h"
#include "controls/FocusMarks.h"
#include "controls/KikanPanel16.h"
#include "controls/MessageDlg2.h"
#include "controls/Wizard.h"
#include "dialogs/DataPlaceBox.h"
#include "dialogs/DataSentakuBox.h"
#include "dialogs/DataSyosaiInfoBox.h"
#include "dialogs/DbUpdateBox.h"
#include "dialogs/ServerSentakuBox.h"
#include "export/SyohizeiDataExport.h"
#include "foundation/AppInfo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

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

// A dialog of the base with an edit and two buttons with letters; OK is the
// F12 button and closes it.
class TLetterBox : public TBSDI {
public:
    TLetterBox() : TBSDI(nullptr, TBSDIBorder::Dialog)
    {
        ManualFree = true;
        auto *row = new QHBoxLayout(this);
        edit = new QLineEdit(this);
        ok = new QPushButton(QStringLiteral("OK(&O)"), this);
        cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), this);
        for (QWidget *w : std::initializer_list<QWidget *>{edit, ok, cancel})
            row->addWidget(w);
        ok->setAutoDefault(false);
        cancel->setAutoDefault(false);
        Child_OKButton = ok;
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        InitFlg = true;
    }
    QLineEdit *edit;
    QPushButton *ok;
    QPushButton *cancel;
};

// A box over AWindow that the press of AKey closes (any other key leaves it to
// be closed afterwards), as the wrong log-on code's box.
void pressOnABoxOver(QWidget *AWindow, Qt::Key AKey)
{
    TMessageBox2 box(AWindow);
    TMessage2InfoRec rec = SimpleMessageRecord(QStringLiteral("コードまたはパスワードが違います。"), QString(),
                                               MsgType::Error, MsgButtons::Ok);
    box.setMessageRec(rec);
    box.setPrepare(true);
    QTimer::singleShot(0, &box, [&box, AKey] {
        QTest::keyPress(box.focusWidget() ? box.focusWidget() : &box, AKey);
        if (box.isVisible())
            box.done(mrOk);
    });
    box.exec();
}

// A held key: the repeats come as pairs of release and press, both marked.
void holdKey(QWidget *AWidget, Qt::Key AKey)
{
    for (int i = 0; i < 2; ++i) {
        for (const QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
            QKeyEvent repeat(type, AKey, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(AWidget, &repeat);
        }
    }
}

// Where the keys of AWindow go: its focus, else the window.
QWidget *keyTarget(QWidget *AWindow)
{
    return AWindow->focusWidget() ? AWindow->focusWidget() : AWindow;
}

TEST_F(ButtonEnterKeyTest, AReleasedKeyActsOnlyOnTheWindowItWasPressedOn)
{
    struct Case {
        const char *name;
        Qt::Key key;
        std::function<std::unique_ptr<TBSDI>()> open;
    };
    const Case cases[] = {
        {"log-on", Qt::Key_Escape, [this] { return std::make_unique<TLogonBox>(*DM); }},
        {"dialog base", Qt::Key_Escape, [] { return std::make_unique<TLetterBox>(); }},
        {"dialog base, F12 presses OK", Qt::Key_F12, [] { return std::make_unique<TLetterBox>(); }},
        {"selection dialog", Qt::Key_Escape,
         [this] {
             auto box = std::make_unique<TDataSentakuBox>(*DM, nullptr);
             box->ManualFree = true;
             box->SetOptions({QStringLiteral("SyoriType=3"), QStringLiteral("DataVerMajor=17")});
             return box;
         }},
        {"server dialog", Qt::Key_Escape,
         [this] {
             auto box = std::make_unique<TServerSentakuBox>(*DM);
             box->ManualFree = true;
             box->setDrive(QStringLiteral("S"));
             box->setPrepare(true);
             return box;
         }},
        {"detail window", Qt::Key_Escape,
         [this] {
             auto box = std::make_unique<TDataSyosaiInfoBox>(*DM);
             box->ManualFree = true;
             return box;
         }},
        {"data places", Qt::Key_Escape,
         [this] {
             auto box = std::make_unique<TDataPlaceBox>(*DM);
             box->ManualFree = true;
             box->setPrepar(true);
             return box;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.clear();
        std::unique_ptr<TBSDI> window = c.open();
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

        pressOnABoxOver(window.get(), c.key);
        holdKey(keyTarget(window.get()), c.key);
        QTest::keyRelease(keyTarget(window.get()), c.key);
        EXPECT_TRUE(window->isVisible()) << "the release of a key pressed on the box";

        QTest::keyPress(keyTarget(window.get()), c.key);
        holdKey(keyTarget(window.get()), c.key);
        EXPECT_TRUE(window->isVisible()) << "held on the window";
        QTest::keyRelease(keyTarget(window.get()), c.key);
        EXPECT_FALSE(window->isVisible()) << "the key pressed and released on the window";
        EXPECT_EQ(m_sink.count(), 0) << m_sink.last().text.toStdString();
    }
}

// Escape held on the selection dialog over the wizard, as X sends it: the
// press, repeats (a release and a press of one time each), and the release of
// a repeat whose press the platform read too late to mark it, which closes the
// dialog. The dialog is gone before the rest of the hold comes to the wizard:
// the repeats reach nothing there, however many were lost on the way and
// whether marked or not, and neither does the key's last release.
TEST_F(ButtonEnterKeyTest, AHeldEscapeClosesOnlyTheDialogItWasPressedOn)
{
    struct Key {
        QEvent::Type type;
        ulong time;
        bool repeat;
    };
    using E = QEvent;
    struct Case {
        const char *name;
        std::vector<Key> onTheWizard;
    };
    const Case cases[] = {
        {"marked repeats", {{E::KeyRelease, 1780, true}, {E::KeyPress, 1780, true}, {E::KeyRelease, 1800, false}}},
        {"the press of that repeat, unmarked",
         {{E::KeyPress, 1740, false},
          {E::KeyRelease, 1780, true},
          {E::KeyPress, 1780, true},
          {E::KeyRelease, 1800, false}}},
        {"repeats lost while the dialog went away, the next ones unmarked",
         {{E::KeyRelease, 2060, false},
          {E::KeyPress, 2060, false},
          {E::KeyRelease, 2100, true},
          {E::KeyPress, 2100, true},
          {E::KeyRelease, 2140, false},
          {E::KeyPress, 2140, false},
          {E::KeyRelease, 2150, false}}},
    };
    auto send = [](QWidget *ATo, const Key &AKey) {
        sendKey(ATo, AKey.type, Qt::Key_Escape, QStringLiteral("\x1b"), AKey.time, AKey.repeat);
    };
    TSyohizeiDataExport exp{QString(), QString(), 0};
    TSeisyouForm form(exp, false);
    form.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.clear();
        m_sink.queueAnswer(mrNo);
        auto box = std::make_unique<TDataSentakuBox>(*DM, &form);
        box->ManualFree = true;
        box->SetOptions({QStringLiteral("SyoriType=3"), QStringLiteral("DataVerMajor=17")});
        box->show();
        QApplication::setActiveWindow(box.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));

        for (const Key &k : std::initializer_list<Key>{{E::KeyPress, 1000, false},
                                                       {E::KeyRelease, 1660, true},
                                                       {E::KeyPress, 1660, true},
                                                       {E::KeyRelease, 1700, true},
                                                       {E::KeyPress, 1700, true}})
            send(keyTarget(box.get()), k);
        EXPECT_TRUE(box->isVisible()) << "held on the dialog";
        send(keyTarget(box.get()), {E::KeyRelease, 1740, false});
        EXPECT_FALSE(box->isVisible()) << "the release of a repeat read as the key's last";
        box.reset();
        QApplication::setActiveWindow(&form);

        for (const Key &k : c.onTheWizard)
            send(keyTarget(&form), k);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(m_sink.count(), 0) << m_sink.last().text.toStdString();
    }
}

// Only the push button with the focus carries the default mark; with the focus
// in an edit it is back on the window's default button (the state the style
// and the program's buttons draw from, and the blue frame they draw).
TEST_F(ButtonEnterKeyTest, TheDefaultMarkFollowsTheFocusedButton)
{
    struct Window {
        std::unique_ptr<QWidget> window;
        QWidget *edit;
        QAbstractButton *defaultButton;
        QList<QAbstractButton *> buttons;
    };
    TSyohizeiDataExport exp{QString(), QString(), 0};
    struct Case {
        const char *name;
        std::function<Window()> open;
    };
    const Case cases[] = {
        {"log-on",
         [this] {
             auto box = std::make_unique<TLogonBox>(*DM);
             box->btnCS->setChecked(true); // サーバー設定 takes the focus then
             Window w{nullptr, box->txtOpCode, box->OKBtn, {box->btnServerSettei, box->OKBtn, box->CancelBtn}};
             w.window = std::move(box);
             return w;
         }},
        {"detail window",
         [this] {
             auto box = std::make_unique<TDataSyosaiInfoBox>(*DM);
             box->ManualFree = true;
             QLineEdit *name = box->findChild<QLineEdit *>();
             Window w{nullptr, name, box->btnOK(), {box->btnOK(), box->btnCancel()}};
             w.window = std::move(box);
             return w;
         }},
        {"wizard, output file page",
         [&exp] {
             auto form = std::make_unique<TSeisyouForm>(exp, false);
             form->Wizard()->setCurrentWidget(form->Page(QStringLiteral("page4")));
             form->btnBack->show();
             Window w{nullptr,
                      form->txtExpFilePath,
                      form->btnNext,
                      {form->BitBtn4a, form->btnBack, form->btnNext, form->btnCancel}};
             w.window = std::move(form);
             return w;
         }},
    };
    for (const Case &c : cases) {
        Window w = c.open();
        w.window->show();
        QApplication::setActiveWindow(w.window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
        SCOPED_TRACE(c.name);
        ExpectDefaultMarkFollowsFocus(w.edit, w.buttons, w.defaultButton, [](QWidget *AStop) {
            AStop->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(AStop->hasFocus());
        });
        w.edit->setFocus();
        shot(w.window.get(),
             QByteArray(c.name).replace(' ', '_').replace(',', "").prepend("default_mark_").constData());
    }
}

// With the focus on a button, a button's letter without Alt presses it; a
// letter nobody has, a hidden button's letter and a letter typed in the edit
// or the period panel press nothing (the edit keeps the letter).
TEST_F(ButtonEnterKeyTest, ALetterPressesItsButtonWhileAButtonHasTheFocus)
{
    TSyohizeiDataExport exp{QString(), QString(), 0};
    TSeisyouForm form(exp, false);
    TLetterBox box;
    struct Case {
        const char *name;
        QWidget *window;
        const char *page; // of the wizard
        QWidget *focus;
        char letter;
        QAbstractButton *pressed; // nullptr: none
    };
    const Case cases[] = {
        {"wizard, on ｷｬﾝｾﾙ: B", &form, "page4", form.btnCancel, 'b', form.btnBack},
        {"wizard, on ＜戻る: N", &form, "page4", form.btnBack, 'n', form.btnNext},
        {"wizard, on 参照: N", &form, "page4", form.BitBtn4a, 'N', form.btnNext},
        {"wizard, on 次へ: X", &form, "page4", form.btnNext, 'x', nullptr},
        {"wizard, in the file name: B", &form, "page4", form.txtExpFilePath, 'b', nullptr},
        {"wizard, in the period panel: N", &form, "page3", form.xKikanPanel3a, 'n', nullptr},
        {"wizard, first page: B of the hidden ＜戻る", &form, "page1", form.btnNext, 'b', nullptr},
        {"dialog, on ｷｬﾝｾﾙ: O", &box, nullptr, box.cancel, 'o', box.ok},
        {"dialog, on OK: C", &box, nullptr, box.ok, 'c', box.cancel},
        {"dialog, in the edit: O", &box, nullptr, box.edit, 'o', nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.page) {
            form.Wizard()->setCurrentWidget(form.Page(QString::fromLatin1(c.page)));
            form.btnBack->setVisible(QLatin1String(c.page) != QLatin1String("page1"));
            form.txtExpFilePath->clear();
        }
        box.edit->clear();
        c.window->show();
        QApplication::setActiveWindow(c.window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.window));
        c.focus->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.focus->hasFocus());
        std::map<QAbstractButton *, std::unique_ptr<QSignalSpy>> clicks;
        for (QAbstractButton *b : c.window->findChildren<QAbstractButton *>())
            clicks[b] = std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked);

        QTest::keyClick(c.focus, c.letter);

        for (const auto &[b, spy] : clicks)
            EXPECT_EQ(spy->count(), b == c.pressed ? 1 : 0) << b->text().toStdString();
        if (auto *edit = qobject_cast<QLineEdit *>(c.focus)) {
            EXPECT_EQ(edit->text(), QString(QLatin1Char(c.letter)));
        }
        c.window->hide();
    }
}

} // namespace
