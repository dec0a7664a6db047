/*
 * Shows small dialogs derived from TBSDI and checks what the base does to them: placing and
 * sizing, refusal of an unfinished dialog, keys and mouse, hints, grid scaling, and the set-up of
 * period panels and era edits. The first fixture works without a database; the second runs over a
 * test store and checks the rows for window sizes and job history. Global records such as
 * SystemDef and AccInf are read while a dialog is built or shown, so tests fill them first. A
 * closed dialog frees itself by a deferred delete unless ManualFree is set, so tests send those
 * events by hand.
 */
#include "controls/DialogBase.h"
#include "controls/KikanPanel12.h"
#include "controls/KikanPanel16.h"
#include "foundation/AccountingPeriod.h"
#include "controls/KikanPanelTarget.h"
#include "controls/TavrelExDateEdit.h"
#include "controls/xPlButton.h"
#include "foundation/GridStyles.h"

#include "GuiTestApp.h"
#include "database/DataModule.h"
#include "database/DataModuleTimers.h"
#include "database/StoreTestFixture.h"
#include "foundation/EraCalendar.h"
#include "foundation/FormDataStore.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace {

// A small derived dialog: an edit, an OK button wired as the base's OK.
class TSampleBox : public TBSDI, public IProcShow {
public:
    // With init false the box stands for a creation that failed part-way. Without an OK button, ok
    // stays null and the base's Child_OKButton is not set.
    TSampleBox(TBSDIBorder border, bool init, bool withOk = true) : TBSDI(nullptr, border)
    {
        setObjectName(QStringLiteral("TSampleBox"));
        setWindowTitle(QStringLiteral("サンプル"));
        auto *lay = new QVBoxLayout(this);
        label = new QLabel(QStringLiteral("本・支店コード"), this);
        edit = new QLineEdit(this);
        lay->addWidget(label);
        lay->addWidget(edit);
        if (withOk) {
            ok = new QPushButton(QStringLiteral("OK"), this);
            lay->addWidget(ok);
            Child_OKButton = ok;
            connect(ok, &QPushButton::clicked, this, [this] { ++okClicks; });
        }
        // The derived creation ends by saying it succeeded.
        InitFlg = init;
    }
    // Leaves the show to the base and hands it a preparation step. The counter stays 0 when the
    // base refuses the show.
    int ShowDisplay(TIShowType AShowType) override
    {
        return RunShowDisplay(AShowType, [this] { ++prepared; });
    }
    void SetOptions(const QStringList &) override {}

    QLabel *label = nullptr;
    QLineEdit *edit = nullptr;
    QPushButton *ok = nullptr;
    int okClicks = 0;
    int prepared = 0;
    int firstShows = 0;

    QSize firstShowSize; // the size the first show gives the dialog (zoom, remembered size)

protected:
    // A default QSize is invalid, so the dialog is resized here only when a test has set
    // firstShowSize.
    void onFirstShow() override
    {
        ++firstShows;
        if (firstShowSize.isValid())
            resize(firstShowSize);
    }
};

// For tests without a store. The global records are reset before and after each test, since many
// tests write to them, and the sink is a member: the earlier one must be back before the fixture
// dies.
class DialogBaseWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        guiTestApp();
        resetGlobals();
        m_previous = setMessageSink(&m_sink);
    }
    void TearDown() override
    {
        setMessageSink(m_previous);
        // Dialogs freed at close are still queued for deletion; sending the events here keeps them
        // from living on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        resetGlobals();
    }
    RecordingMessageSink m_sink;
    IMessageSink *m_previous = nullptr;
};

TEST_F(DialogBaseWidgetTest, ADialogThatGrowsOnItsFirstShowIsCentredAtItsShownSize)
{
    QPointer<TSampleBox> box = new TSampleBox(TBSDIBorder::Dialog, true);
    box->ManualFree = true;
    const QRect work = box->screen()->availableGeometry();
    // Nine tenths of the work area makes a stale placement visible. With 800 pixels of width, a
    // 720 wide dialog has 40 on either side; placed for an earlier width of 200 it would start at
    // 300 and end at 1020, off the screen.
    box->firstShowSize = QSize(work.width() * 9 / 10, work.height() * 9 / 10);
    QRect shown;
    // ShowDisplay blocks in the modal loop, so the measuring and closing are queued to run inside
    // it.
    QTimer::singleShot(0, box, [&] {
        shown = box->frameGeometry();
        box->reject();
    });
    box->ShowDisplay(istShowModal);
    ASSERT_EQ(box->firstShows, 1);
    EXPECT_EQ(shown.size(), box->frameGeometry().size());
    EXPECT_TRUE(work.contains(shown)) << "shown at " << shown.x() << "," << shown.y() << " size " << shown.width()
                                      << "x" << shown.height();
    // Two pixels are allowed for the rounding when odd sizes are halved.
    EXPECT_LE(std::abs(shown.center().x() - work.center().x()), 2)
        << "work " << work.x() << "," << work.y() << " " << work.width() << "x" << work.height() << " shown at " << shown.x()
        << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    delete box;
}

TEST_F(DialogBaseWidgetTest, DialogThatDidNotFinishCreationIsRefusedAndClosedByTheTimer)
{
    // The data module (never connected) installs the store whose timer closes.
    CreateDataModule();
    // Destroys the data module on each way out, including an ASSERT that returns early.
    struct DropModule {
        ~DropModule() { DestroyDataModule(); }
    } dropModule;
    ASSERT_NE(formDataStore(), nullptr);
    QPointer<TSampleBox> box = new TSampleBox(TBSDIBorder::Dialog, false);
    // A dialog whose InitFlg is false is not shown at all: -1 comes back, the operator gets one
    // error and the preparation step does not run.
    EXPECT_EQ(box->ShowDisplay(istShowModal), -1);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_EQ(m_sink.last().text, QStringLiteral("サンプル画面の初期化に失敗しました。\r処理を終了します。"));
    EXPECT_EQ(m_sink.last().type, MsgType::Error);
    EXPECT_EQ(box->prepared, 0);
    EXPECT_FALSE(box->isVisible());

    // The deferred close is armed; when it fires the dialog goes.
    ASSERT_TRUE(DataModuleTimers().TimerFormClose.isActive());
    EXPECT_EQ(DataModuleTimers().TimerFormClose.interval(), 100);
    EXPECT_EQ(DataModuleTimers().FormCloseTag.data(), box.data());
    ASSERT_FALSE(box.isNull());
    // The slot is called directly instead of waiting 100 ms. The first call below delivers what it
    // posted, and the second sends the deferred delete by its type, as no event loop runs here to
    // do it.
    DataModuleTimers().TimerFormCloseTimer();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());

    // A cancelled creation is refused without a message.
    m_sink.clear();
    QPointer<TSampleBox> cancelled = new TSampleBox(TBSDIBorder::Dialog, true);
    // InitFlg is true here, so the cancel flag alone causes the refusal.
    cancelled->CreateCancelFlg = true;
    EXPECT_EQ(cancelled->ShowDisplay(istShowModal), -1);
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_EQ(DataModuleTimers().FormCloseTag.data(), cancelled.data());
    DataModuleTimers().TimerFormCloseTimer();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cancelled.isNull());
}

TEST_F(DialogBaseWidgetTest, WithoutADataModuleARefusedDialogStillClosesItself)
{
    // Without a store there is no shared timer to hand the dialog to; it has to arrange its own
    // close.
    ASSERT_EQ(formDataStore(), nullptr);
    QPointer<TSampleBox> box = new TSampleBox(TBSDIBorder::Dialog, false);
    EXPECT_EQ(box->ShowDisplay(istShowModal), -1);
    EXPECT_EQ(m_sink.count(), 1);
    // Not at once: the start that refused it returns first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(box.isNull());
    EXPECT_FALSE(DataModuleTimers().TimerFormClose.isActive());
    // Gives the close up to 40 x 50 ms, or two seconds, and stops as soon as the dialog is gone.
    for (int i = 0; i < 40 && !box.isNull(); ++i)
        QTest::qWait(50);
    EXPECT_TRUE(box.isNull());
}

TEST_F(DialogBaseWidgetTest, ModalShowPreparesPlacesAndAnswersTheResult)
{
    QPointer<TSampleBox> box = new TSampleBox(TBSDIBorder::Dialog, true);
    box->resize(300, 200);
    box->move(40, 50);
    int shownAt = -1;
    // Runs in the modal loop. Looking the dialog up as the active modal widget proves that it was
    // shown modally, and the code given to done() is what ShowDisplay answers.
    QTimer::singleShot(0, [&] {
        auto *active = dynamic_cast<TSampleBox *>(QApplication::activeModalWidget());
        ASSERT_NE(active, nullptr);
        shownAt = active->x();
        EXPECT_FALSE(active->FirstTimeFlg);
        EXPECT_EQ(active->firstShows, 1);
        active->done(QDialog::Accepted);
    });
    EXPECT_EQ(box->ShowDisplay(istShowModal), QDialog::Accepted);
    EXPECT_EQ(shownAt, 40); // inside the work area: kept
    EXPECT_EQ(box->prepared, 1);
    // The dialog has closed but is not yet deleted, so it can still be asked; it goes with the
    // deferred delete on the next line.
    EXPECT_TRUE(box->CloseWorkDone());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull()); // freed at close (ManualFree off)
}

// Each case builds a dialog, sends one key to its edit and looks at four results: closed or not,
// clicks on OK, where the focus is, and the key kept in FLastKey. F12 on a dialog border presses
// OK and leaves 0 there; with OK disabled it does nothing and F12 stays; on a sizeable form it
// closes, and F12 stays too.
TEST_F(DialogBaseWidgetTest, EscapeAndF12ActOnTheRealWidgets)
{
    enum class Ok { Enabled, Disabled, Missing };
    struct Case {
        const char *name;
        TBSDIBorder border;
        Ok ok;
        bool focusMove;
        int key;
        Qt::KeyboardModifiers mods;
        bool closes;
        int clicks;
        bool focusOnOk;
    };
    const auto D = TBSDIBorder::Dialog;
    const auto Z = TBSDIBorder::Sizeable;
    const Case cases[] = {
        {"Esc closes a dialog border", D, Ok::Enabled, true, Qt::Key_Escape, Qt::NoModifier, true, 0, false},
        {"Esc leaves a sizeable form", Z, Ok::Enabled, true, Qt::Key_Escape, Qt::NoModifier, false, 0, false},
        {"Ctrl+Esc inert", D, Ok::Enabled, true, Qt::Key_Escape, Qt::ControlModifier, false, 0, false},
        {"F12 presses OK after moving the focus", D, Ok::Enabled, true, Qt::Key_F12, Qt::NoModifier, false, 1, true},
        {"F12 presses OK, focus stays", D, Ok::Enabled, false, Qt::Key_F12, Qt::NoModifier, false, 1, false},
        {"F12 with OK disabled does nothing", D, Ok::Disabled, true, Qt::Key_F12, Qt::NoModifier, false, 0, false},
        {"F12 without OK does nothing", D, Ok::Missing, true, Qt::Key_F12, Qt::NoModifier, false, 0, false},
        {"Shift+F12 inert", D, Ok::Enabled, true, Qt::Key_F12, Qt::ShiftModifier, false, 0, false},
        {"F12 closes a sizeable form", Z, Ok::Enabled, true, Qt::Key_F12, Qt::NoModifier, true, 0, false},
    };
    for (const Case &c : cases) {
        auto *box = new TSampleBox(c.border, true, c.ok != Ok::Missing);
        box->ManualFree = true;
        // No store is open in this fixture, so the size row and the job history are switched off.
        box->FormSize = box->HistAdd = false;
        box->Child_OKButton_FocusMove = c.focusMove;
        if (c.ok == Ok::Disabled)
            box->ok->setEnabled(false);
        QSignalSpy finished(box, &QDialog::finished);
        box->show();
        box->edit->setFocus();
        QTest::keyClick(box->edit, Qt::Key(c.key), c.mods);
        EXPECT_EQ(finished.count(), c.closes ? 1 : 0) << c.name;
        EXPECT_EQ(box->isVisible(), !c.closes) << c.name;
        EXPECT_EQ(box->okClicks, c.clicks) << c.name;
        if (box->ok) {
            // The dialog's own focus widget is asked, which does not depend on the window being
            // active.
            EXPECT_EQ(box->focusWidget() == box->ok, c.focusOnOk) << c.name;
        }
        // The last plain key is kept, 0 when it was consumed.
        if (c.mods != Qt::NoModifier)
            EXPECT_NE(box->FLastKey, c.key) << c.name; // a modified key is not kept
        else
            EXPECT_EQ(box->FLastKey, c.clicks > 0 ? 0 : c.key) << c.name;
        delete box;
    }
}

// Enter presses the focused push button, whatever its auto-default setting,
// once however long it is held; with the focus on an edit or a check box it
// still presses the default button, which keeps its default mark throughout.
TEST_F(DialogBaseWidgetTest, EnterPressesTheFocusedButtonElseTheDefault)
{
    // The order must match the targets array below, which is indexed by these values.
    enum Target { Edit, Check, Info, Panel };
    struct Case {
        const char *name;
        Target focus;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool autoRepeat;
        int ok, info, panel; // clicks expected
    };
    // The held key is sent as a single press flagged as a repeat, so its count is 0: the press
    // that came before it would have made the one click.
    const Case cases[] = {
        {"Return on a button", Info, Qt::Key_Return, Qt::NoModifier, false, 0, 1, 0},
        {"keypad Enter on a button", Info, Qt::Key_Enter, Qt::KeypadModifier, false, 0, 1, 0},
        {"a held Return presses once", Info, Qt::Key_Return, Qt::NoModifier, true, 0, 0, 0},
        {"Shift+Return on a button", Info, Qt::Key_Return, Qt::ShiftModifier, false, 0, 0, 0},
        {"Return on a panel button", Panel, Qt::Key_Return, Qt::NoModifier, false, 0, 0, 1},
        {"Return in an edit", Edit, Qt::Key_Return, Qt::NoModifier, false, 1, 0, 0},
        {"keypad Enter in an edit", Edit, Qt::Key_Enter, Qt::KeypadModifier, false, 1, 0, 0},
        {"Return on a check box", Check, Qt::Key_Return, Qt::NoModifier, false, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *box = new TSampleBox(TBSDIBorder::Dialog, true);
        box->ManualFree = true;
        box->FormSize = box->HistAdd = false;
        // Auto-default is off on both buttons, so Qt does not pass the default mark to whichever
        // has the focus; OK holds it by setDefault alone.
        box->ok->setAutoDefault(false);
        box->ok->setDefault(true);
        auto *check = new QCheckBox(QStringLiteral("確認"), box);
        auto *info = new QPushButton(QStringLiteral("情報"), box);
        info->setAutoDefault(false);
        auto *panel = new TxPlButton(box);
        panel->setFocusPolicy(Qt::StrongFocus);
        for (QWidget *w : std::initializer_list<QWidget *>{check, info, panel})
            box->layout()->addWidget(w);
        QSignalSpy infoClicks(info, &QAbstractButton::clicked);
        QSignalSpy panelClicks(panel, &QAbstractButton::clicked);
        box->show();
        QApplication::setActiveWindow(box);
        QWidget *const targets[] = {box->edit, check, info, panel};
        QWidget *target = targets[c.focus];
        target->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), target);

        if (c.autoRepeat) {
            // keyClick cannot mark a press as a repeat, so the event is built by hand; the last
            // argument is the repeat flag.
            QKeyEvent held(QEvent::KeyPress, c.key, c.mods, QStringLiteral("\r"), true);
            QApplication::sendEvent(target, &held);
        } else {
            QTest::keyClick(target, c.key, c.mods);
        }
        EXPECT_EQ(box->okClicks, c.ok);
        EXPECT_EQ(infoClicks.count(), c.info);
        EXPECT_EQ(panelClicks.count(), c.panel);
        EXPECT_TRUE(box->ok->isDefault());
        EXPECT_FALSE(info->isDefault());
        delete box;
    }
}

// A caption's letter moves the focus to the button it names and changes
// nothing there, whatever the button is; the button's own letter still
// presses it, as the mouse would.
TEST_F(DialogBaseWidgetTest, CaptionLetterOnlyMovesTheFocusToItsButton)
{
    // Three kinds of button with the letter K of their own, while the label that names them has
    // the letter U.
    const struct Case {
        const char *name;
        std::function<QAbstractButton *(QWidget *)> make;
    } cases[] = {
        {"check box", [](QWidget *p) { return new QCheckBox(QStringLiteral("禁止する(&K)"), p); }},
        {"radio button", [](QWidget *p) { return new QRadioButton(QStringLiteral("縦(&K)"), p); }},
        {"push button", [](QWidget *p) { return new QPushButton(QStringLiteral("変更(&K)"), p); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *box = new TSampleBox(TBSDIBorder::Dialog, true);
        box->ManualFree = true;
        QAbstractButton *button = c.make(box);
        auto *caption = new QLabel(QStringLiteral("データの更新(&U):"), box);
        // Plain Qt also clicks a button that is the buddy of a label when the label's shortcut is
        // typed. A check box would flip by it, and that is what must not happen here.
        caption->setBuddy(button);
        box->layout()->addWidget(caption);
        box->layout()->addWidget(button);
        box->show();
        QApplication::setActiveWindow(box);
        // Alt shortcuts are matched in the active window, so the test waits for it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        box->edit->setFocus();
        const bool checked = button->isChecked();
        QSignalSpy pressed(button, &QAbstractButton::pressed);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(box->edit, Qt::Key_U, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), button);
        EXPECT_EQ(pressed.count(), 0);
        EXPECT_FALSE(button->isDown());
        EXPECT_EQ(button->isChecked(), checked);

        QTest::keyClick(button, Qt::Key_K, Qt::AltModifier);
        EXPECT_EQ(pressed.count(), 1);
        // A shortcut press animates: pressed comes at once, clicked only after a short delay,
        // hence the wait of up to two seconds.
        EXPECT_TRUE(clicked.count() == 1 || clicked.wait(2000));
        // Only a checkable button changes: the check box and the radio button go from off to on,
        // the push button stays unchecked.
        EXPECT_EQ(button->isChecked(), button->isCheckable() && !checked);
        EXPECT_EQ(box->okClicks, 0);
        delete box;
    }
}

TEST_F(DialogBaseWidgetTest, RightClicksOnOwnWidgetsAreDropped)
{
    auto *box = new TSampleBox(TBSDIBorder::Dialog, true);
    box->ManualFree = true;
    box->show();
    struct Probe : QObject {
        int presses = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                ++presses;
            return false;
        }
    } probe;
    // The probe sits on the edit itself, so it sees only what the
    // application-wide filter lets through.
    box->edit->installEventFilter(&probe);
    QTest::mouseClick(box->edit, Qt::RightButton);
    EXPECT_EQ(probe.presses, 0);
    QTest::mouseClick(box->edit, Qt::LeftButton);
    EXPECT_EQ(probe.presses, 1);
    // With the flag on, the same right click gets through: the count goes from 1 after the left
    // click to 2.
    box->MouseRButtonEnable = true;
    QTest::mouseClick(box->edit, Qt::RightButton);
    EXPECT_EQ(probe.presses, 2);

    // Hints follow the operator's setting (off here).
    EXPECT_FALSE(box->ShowHint);
    struct TipProbe : QObject {
        int tips = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            tips += e->type() == QEvent::ToolTip ? 1 : 0;
            return false;
        }
    } tipProbe;
    box->edit->installEventFilter(&tipProbe);
    // One tool tip event is sent twice, first with hints off and then on, so only the flag can
    // make the difference.
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), box->edit->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(box->edit, &tip);
    EXPECT_EQ(tipProbe.tips, 0);
    box->ShowHint = true;
    QApplication::sendEvent(box->edit, &tip);
    EXPECT_EQ(tipProbe.tips, 1);
    delete box;
}

TEST_F(DialogBaseWidgetTest, HintShowsTheLongPartOfTheFocusedControl)
{
    auto *box = new TSampleBox(TBSDIBorder::Dialog, true);
    box->ManualFree = true;
    auto *hint = new QLabel(box);
    // The part after the bar is the long hint; a tool tip without a bar is shown whole.
    box->edit->setToolTip(QStringLiteral("短い|長い説明です"));
    box->ok->setToolTip(QStringLiteral("全体"));
    box->SetHint(box->edit, hint);
    EXPECT_EQ(hint->text(), QStringLiteral("長い説明です"));
    box->SetHint(box->ok, hint);
    EXPECT_EQ(hint->text(), QStringLiteral("全体"));
    box->SetHint(box->label, hint); // no hint: unchanged
    EXPECT_EQ(hint->text(), QStringLiteral("全体"));
    delete box;
}

// A hint that wraps to more lines than the shown window has room for makes
// the window taller; the edit above it keeps its height. A window of fixed
// size keeps its size; one that would need more than its screen's free height
// grows to that height and no more.
TEST_F(DialogBaseWidgetTest, LongerHintGrowsTheWindowNotSqueezesTheFields)
{
    // At 0 the hint has its short paragraphs only; 150 repeats of one sentence make it taller than
    // the screen.
    const struct {
        const char *name;
        bool fixed;
        int sentences; // more of the hint's text, in its last paragraph
    } cases[] = {{"free size", false, 0}, {"fixed size", true, 0}, {"taller than the screen", false, 150}};
    for (const auto &c : cases) {
        const bool fixed = c.fixed;
        SCOPED_TRACE(c.name);
        auto *box = new TSampleBox(TBSDIBorder::Dialog, true);
        box->ManualFree = true;
        auto *hint = new QLabel(box);
        hint->setWordWrap(true);
        box->layout()->addWidget(hint);
        // The base writes the focused control's long hint into this label, so focus on the edit is
        // enough to trigger the growth.
        box->HintObject = hint;
        box->edit->setToolTip(QStringLiteral("場所|データの場所です。\r\n\r\n[財務のデータ]は、\"X:\\Data\"です。")
                              + QStringLiteral("データの場所です。").repeated(c.sentences));
        hint->setText(QStringLiteral("一行のヒント"));
        box->show();
        // Laid out for a one-line hint, no room to spare.
        box->resize(box->width(), box->layout()->totalMinimumHeightForWidth(box->width()));
        // Taken after the window was cut to the least height its layout needs, so a longer hint
        // can fit only if the window grows.
        const int before = box->height();
        if (fixed)
            box->setFixedSize(box->size());
        // The edit takes the focus as the window becomes active.
        QApplication::setActiveWindow(box);
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        ASSERT_TRUE(box->edit->hasFocus());
        // The one-line text has no line break and the long part has two, so this shows that the
        // hint was exchanged.
        ASSERT_EQ(hint->text().count(QLatin1Char('\n')), 2);
        // The new layout is only posted; it is sent now so that the heights below are final.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int screenFree = box->screen()->availableGeometry().height();
        if (fixed) {
            EXPECT_EQ(box->height(), before);
        } else if (c.sentences > 0) {
            // Checks the case itself: the hint must really need more than the free height, or the
            // limit would not be tested.
            ASSERT_GT(box->layout()->totalMinimumHeightForWidth(box->width()), screenFree);
            // The limit holds for the frame, title bar included, not for the inside of the window.
            EXPECT_EQ(box->frameGeometry().height(), screenFree);
        } else {
            EXPECT_GT(box->height(), before);
            // The edit still has its preferred height, so the extra room came from the window.
            EXPECT_EQ(box->edit->height(), box->edit->sizeHint().height());
            EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
        }
        delete box;
    }
}

TEST_F(DialogBaseWidgetTest, RebuiltGridIsRescaledByTheFontRatio)
{
    QFont def(QStringLiteral("Sans"));
    def.setPixelSize(13);
    QFont now(QStringLiteral("Sans"));
    now.setPixelSize(16);
    // The global records hold plain pointers to these local fonts, so they are set back to null
    // before the fonts go out of scope.
    SystemDef.DefaultFont = &def;
    SystemDef.NowFont = &now;
    auto *box = new TSampleBox(TBSDIBorder::Dialog, true);
    box->ManualFree = true;
    auto *grid = new QTableView(box);
    QStandardItemModel model(2, 2);
    grid->setModel(&model);
    grid->setColumnWidth(0, 100);
    grid->setColumnWidth(1, 50);
    grid->verticalHeader()->setDefaultSectionSize(20);
    // Before the first show the ratio is cut to two decimals: 16 / 13 = 1.23.
    box->ResetSizeGridUIControl(grid, 1);
    // Products are cut, not rounded: 100 x 1.23 is 123, 50 x 1.23 = 61.5 gives 61, and 20 x 1.23 =
    // 24.6 gives 24.
    EXPECT_DOUBLE_EQ(box->ZoomRaito, 1.23);
    EXPECT_EQ(grid->columnWidth(0), 123);
    EXPECT_EQ(grid->columnWidth(1), 61);
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 24);
    // Without 1 the row height stays.
    box->ResetSizeGridUIControl(grid, 0);
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 24);
    // The widths are scaled from where they stand, so a second call adds up: 123 x 1.23 = 151.29
    // gives 151. One call is right for one rebuild of a grid.
    EXPECT_EQ(grid->columnWidth(0), 151);
    delete box;
    SystemDef.DefaultFont = nullptr;
    SystemDef.NowFont = nullptr;
}

// A period panel and an era edit as the base sees them.
class FakePanel : public QWidget, public IKikanPanelTarget {
public:
    // Answers to the interface through which the base sees panels, and writes down what it is
    // given. The move argument decides whether the panel reports itself as movable.
    FakePanel(QWidget *parent, const char *name, bool move) : QWidget(parent), move(move)
    {
        setObjectName(QString::fromLatin1(name));
    }
    void SetKikan(int ASime, TDateTime AKishu, TDateTime, TDateTime) override
    {
        sime = ASime;
        kishu = AKishu;
    }
    bool KikanMove() const override { return move; }
    int Stno() const override { return st; }
    void setStno(int v) override { st = v; }
    void setEdno(int v) override { ed = v; }
    void setKessan(bool v) override { kessan = v; }
    bool move;
    // The base does not set -1 in these cases, so it marks a setter that was not called.
    int sime = -1, st = -1, ed = -1;
    TDateTime kishu;
    bool kessan = true;
};

// Keeps the arguments of SetEraSetup for the checks; of the era table only its size is noted.
class FakeEraEdit : public QWidget, public IEraDateEditTarget {
public:
    using QWidget::QWidget;
    void SetEraSetup(bool AEraInput, bool AEraDisplay, const TGengoArray &ATable, const QColor &ADisableColor,
                     const QColor &ADisableFontColor) override
    {
        eraInput = AEraInput;
        eraDisplay = AEraDisplay;
        eras = int(ATable.size());
        disableColor = ADisableColor;
        disableFont = ADisableFontColor;
    }
    bool eraInput = false, eraDisplay = false;
    int eras = -1;
    QColor disableColor, disableFont;
};

class TPanelBox : public TBSDI {
public:
    explicit TPanelBox(bool move) : TBSDI(nullptr, TBSDIBorder::Dialog)
    {
        // The base picks the panels by object name, so one more with a different name shows that
        // others are left alone. The children must exist before InitKikanControls looks for them.
        p16 = new FakePanel(this, "KikanPanel16", move);
        p12 = new FakePanel(this, "KikanPanel12", move);
        p4 = new FakePanel(this, "KikanPanel4", move);
        p2 = new FakePanel(this, "KikanPanel2", move);
        other = new FakePanel(this, "OtherPanel", move);
        era = new FakeEraEdit(this);
        InitKikanControls();
        InitFlg = true;
    }
    FakePanel *p16, *p12, *p4, *p2, *other;
    FakeEraEdit *era;
};

TEST_F(DialogBaseWidgetTest, PeriodPanelsAndEraEditsAreSetUpFromTheDataSet)
{
    InitGengoTable();
    AccInf.SIME = 31;
    AccInf.KISHU = TDateTime::fromDate(QDate(2024, 4, 1));
    AccInf.KAISINO = 7;
    struct Case {
        int acctime;
        bool move;
        int st16, ed16, st12, ed12, st4, ed4;
        bool kessan, p4enabled;
        int stno;
    };
    // KAISINO 7 starts the sixteen-cell panel at 8 and the twelve-cell one at 6. A movable panel
    // then runs to its last cell, 15 or 11; a fixed one ends where it starts. With ACCTIME 1 the
    // start is 0 and a movable panel ends at 2. KikanPanel4 and KikanPanel2 are disabled and set
    // to 0 there, while with ACCTIME 0 their start and end are not touched.
    const Case cases[] = {
        {0, true, 8, 15, 6, 11, -1, -1, true, true, 8},
        {0, false, 8, 8, 6, 6, -1, -1, true, true, 8},
        {1, true, 0, 2, 0, 2, 0, 0, false, false, 0},
        {1, false, 0, 0, 0, 0, 0, 0, false, false, 0},
    };
    for (const Case &c : cases) {
        SystemDef.ACCTIME = c.acctime;
        SystemDef.NengoSwitch = c.acctime; // era display on in the second half
        // The constructor runs InitKikanControls, so the records above must be filled before the
        // box is made.
        TPanelBox box(c.move);
        const std::string name = "ACCTIME " + std::to_string(c.acctime) + (c.move ? " moving" : " fixed");
        EXPECT_EQ(box.p16->sime, 31) << name;
        EXPECT_EQ(box.p16->kishu, AccInf.KISHU) << name;
        EXPECT_EQ(box.p16->st, c.st16) << name;
        EXPECT_EQ(box.p16->ed, c.ed16) << name;
        EXPECT_EQ(box.p16->kessan, c.kessan) << name;
        EXPECT_EQ(box.p12->st, c.st12) << name;
        EXPECT_EQ(box.p12->ed, c.ed12) << name;
        EXPECT_EQ(box.p4->st, c.st4) << name;
        EXPECT_EQ(box.p4->ed, c.ed4) << name;
        EXPECT_EQ(box.p2->st, c.st4) << name;
        EXPECT_EQ(box.p4->isEnabled(), c.p4enabled) << name;
        EXPECT_EQ(box.p2->isEnabled(), c.p4enabled) << name;
        EXPECT_EQ(box.p4->sime, 31) << name;
        EXPECT_EQ(box.other->sime, -1) << name; // only the named panels
        // The base keeps the start cell it gave the sixteen-cell panel.
        EXPECT_EQ(box.KikanPanelStno, c.stno) << name;
        EXPECT_EQ(box.era->eraInput, c.acctime != 0) << name;
        EXPECT_EQ(box.era->eraDisplay, c.acctime != 0) << name;
        EXPECT_EQ(box.era->eras, int(GengoTable.size())) << name;
        EXPECT_EQ(box.era->disableFont, QColor(Qt::white)) << name;
    }
}

// The real panels answer the dialog base too: a sixteen-cell panel named
// "KikanPanel16" gets the data set's year and the start cell of KAISINO.
class TRealPanelBox : public TBSDI {
public:
    TRealPanelBox() : TBSDI(nullptr, TBSDIBorder::Dialog)
    {
        p16 = new TxKikanPanel16(this);
        p16->setObjectName(QStringLiteral("KikanPanel16"));
        p12 = new TxKikanPanel12(this);
        p12->setObjectName(QStringLiteral("KikanPanel12"));
        InitKikanControls();
        InitFlg = true;
    }
    TxKikanPanel16 *p16;
    TxKikanPanel12 *p12;
};

TEST_F(DialogBaseWidgetTest, RealPeriodPanelsAreSetUpFromTheDataSet)
{
    AccInf.SIME = 99;
    AccInf.KISHU = TDateTime::fromDate(QDate(2024, 4, 1));
    AccInf.KIMATU = TDateTime::fromDate(QDate(2025, 3, 31));
    AccInf.KAISI = AccInf.KISHU;
    AccInf.KAISINO = 7;
    SystemDef.ACCTIME = 0;
    TRealPanelBox box;
    // The year starts in April, so cell 0 shows 4; the last of the sixteen cells shows 決.
    EXPECT_EQ(box.p16->cellCaption(0), QStringLiteral("4"));
    EXPECT_EQ(box.p16->cellCaption(15), QStringLiteral("決"));
    EXPECT_EQ(box.p16->Stno(), MonthNoToKikanIdx(7));
    EXPECT_EQ(box.KikanPanelStno, MonthNoToKikanIdx(7));
    // Cells count from 0, so month number 7 is cell 6 here.
    EXPECT_EQ(box.p12->Stno(), 6);
}

// The real era date edit answers the dialog base too: the operator's era
// switch, the data set's era table and the disabled colours reach it.
class TRealEraBox : public TBSDI {
public:
    // The edit is given no object name: unlike the period panels, the base finds it without one.
    TRealEraBox() : TBSDI(nullptr, TBSDIBorder::Dialog)
    {
        edit = new TTavrelExDateEdit(this);
        InitKikanControls();
        InitFlg = true;
    }
    TTavrelExDateEdit *edit;
};

TEST_F(DialogBaseWidgetTest, RealEraDateEditIsSetUpFromTheDataSet)
{
    // An era table of the data set that differs from the built-in one: a
    // new era from 2024-01-01 must show where the built-in table says 令和6.
    GengoTable = BuiltinGengoTable();
    // Put in front, the new era is the first entry of the combo box, and 2024-04-01 becomes year 1
    // of it.
    GengoTable.prepend({QStringLiteral("新元"), QStringLiteral("N"), TDateTime::fromDate(QDate(2024, 1, 1)), 2024});
    struct Case {
        int nengoSwitch;
        bool editGengo;
        TTavrelExRekiSet gengo;
        QString year; // shown for 2024-04-01
        bool comboShown;
    };
    const Case cases[] = {
        {1, true, rsWareki, QStringLiteral("1"), true},
        {0, false, rsSeireki, QStringLiteral("2024"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nengoSwitch);
        SystemDef.NengoSwitch = c.nengoSwitch;
        TRealEraBox box;
        // The combo box can only count as visible when its window is shown.
        box.show();
        TTavrelExDateEdit *e = box.edit;
        EXPECT_EQ(e->EditGengo(), c.editGengo);
        EXPECT_EQ(e->Gengo(), c.gengo);
        EXPECT_TRUE(e->UseWarekiTable());
        EXPECT_EQ(e->offeredEras().size(), GengoTable.size());
        EXPECT_EQ(e->GengoCombo()->isVisible(), c.comboShown);
        EXPECT_EQ(e->DisableColor(), WinColorToQColor(wincolor::GrayText));
        EXPECT_EQ(e->DisableFontColor(), QColor(Qt::white));
        ASSERT_TRUE(e->setDateTime(TDateTime::fromDate(QDate(2024, 4, 1))));
        EXPECT_EQ(e->edit(TExDatePart::Year)->text(), c.year);
        if (c.comboShown) {
            EXPECT_EQ(e->GengoCombo()->itemText(0), QStringLiteral("新元"));
            EXPECT_EQ(e->GengoCombo()->currentText(), QStringLiteral("新元"));
        }
        // A typed era year reads back through the same table.
        e->edit(TExDatePart::Year)->setText(c.editGengo ? QStringLiteral("2") : QStringLiteral("2025"));
        // Month and day stay, so year 2 of the new era and a Western 2025 both give 2025-04-01.
        const std::optional<TDateTime> d = e->DateTime();
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->toDate(), QDate(2025, 4, 1));
    }
    // The table is global; later tests must find the usual one again.
    InitGengoTable();
}

// ---------------------------------------------------------------- database

class DialogBaseDbTest : public SettingsStoreTest {
protected:
    void SetUp() override
    {
        guiTestApp();
        SettingsStoreTest::SetUp();
        if (HasFatalFailure())
            return;
        SystemDef.PCNAME = QStringLiteral("PC-01");
    }
    void TearDown() override
    {
        // A test may have registered a local widget as main form, so the pointer is dropped. The
        // queued dialogs are deleted next, while the store is still there.
        SetApplicationMainForm(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SettingsStoreTest::TearDown();
    }
    // One string for each remembered dialog. Top comes before left and height before width, the
    // reverse of Qt's move and resize.
    QStringList sizeRows()
    {
        return defRows(QStringLiteral(
            "SELECT OPCODE,FMNAME,FMTOP,FMLEFT,FMHEIGHT,FMWIDTH,DEFHEIGHT,DEFWIDTH FROM FORMRSIZE ORDER BY FMNAME"));
    }
    // In order of end time, so the row made at the opening of a job comes before the one made at
    // its close.
    QStringList logRows()
    {
        return datRows(QStringLiteral("SELECT OPCODE,JOBNAME,STATE FROM OPINF_LOG ORDER BY ENDTIME"));
    }
    QStringList opinfRows()
    {
        return datRows(QStringLiteral("SELECT OPCODE,JOBNAME,PCNAME FROM OPINF"));
    }
};

TEST_F(DialogBaseDbTest, RememberedSizeIsMadeRestoredAndKeptOnErrors)
{
    {
        auto *box = new TSampleBox(TBSDIBorder::Sizeable, true);
        box->HistAdd = false;
        box->show();
        // The first show writes the row at once, with the size as both current and default and a
        // place of 0|0.
        EXPECT_EQ(sizeRows(), QStringList{QStringLiteral("10012|TSampleBox|0|0|642|1002|642|1002")});
        // No place remembered yet: the screen centre, as far as the free area
        // allows (the test screen is narrower than the dialog).
        const QRect work = box->screen()->availableGeometry();
        const QRect frame = box->frameGeometry();
        // The dialog is 1002 wide and does not fit across the free area, so it starts at the left
        // edge; only the height is centred.
        EXPECT_EQ(frame.topLeft(), QPoint(work.left(), work.top() + (work.height() - frame.height()) / 2));
        EXPECT_EQ(box->size(), QSize(1002, 642));
        // The operator clicks in it, then moves and resizes it.
        QTest::mouseClick(box->edit, Qt::LeftButton);
        box->move(50, 60);
        box->resize(700, 500);
        box->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The call move(50, 60) is stored as top 60, left 50, and resize(700, 500) as height 500,
    // width 700. The default size 642|1002 is not changed by the operator.
    EXPECT_EQ(sizeRows(), QStringList{QStringLiteral("10012|TSampleBox|60|50|500|700|642|1002")});
    {
        auto *again = new TSampleBox(TBSDIBorder::Sizeable, true);
        again->HistAdd = false;
        again->show();
        EXPECT_EQ(again->pos(), QPoint(50, 60));
        EXPECT_EQ(again->size(), QSize(700, 500));
        // The 60 % minimum of the designed size.
        EXPECT_GT(again->minimumWidth(), 0);
        EXPECT_EQ(again->SizePar().MinWidth, again->minimumWidth());

        // Maximised: the main window's client area less the bars, at 0,0.
        QWidget mainForm;
        mainForm.resize(1200, 900);
        SetApplicationMainForm(&mainForm);
        SystemDef.ControlBarHeight = 30;
        SystemDef.FlameHeight = 4;
        again->showMaximized();
        ASSERT_TRUE(again->isMaximized());
        again->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Height 900 - 30 - 4 = 866 and width 1200 - 4 = 1196, from the main form, the control bar and
    // the frame.
    EXPECT_EQ(sizeRows(), QStringList{QStringLiteral("10012|TSampleBox|0|0|866|1196|642|1002")});

    // A dialog border remembers nothing.
    auto *fixed = new TSampleBox(TBSDIBorder::Dialog, true);
    // A different name, so that a row written for this dialog would be a second one.
    fixed->setObjectName(QStringLiteral("TFixedBox"));
    fixed->show();
    fixed->close();
    EXPECT_EQ(sizeRows().size(), 1);
}

// At every opening a dialog that remembers its place has its frame where it
// was when closed (not its inside, which would creep up by the title bar each
// time), moved onto the screen's free area when it would stick out; with no
// place remembered yet it opens at the screen centre.
TEST_F(DialogBaseDbTest, ADialogOpensWithItsFrameWhereItWasAndOnTheScreen)
{
    // At 60 % of the default font the dialog's default size fits the test screen.
    QFont def(QStringLiteral("Sans"), 10);
    QFont now(QStringLiteral("Sans"), 6);
    SystemDef.DefaultFont = &def;
    SystemDef.NowFont = &now;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect work = screen->availableGeometry();
    // Without a remembered place no row is inserted. The expected function works from the real
    // frame, as its size is known only once the dialog is shown.
    struct Case {
        const char *name;
        std::optional<QRect> remembered; // the row's place and size
        std::function<QPoint(const QRect &AFrame)> expected;
    };
    // QRect's right() and bottom() are the last pixel inside, hence the + 1 below: with a free
    // area from 0 to 799, right() is 799 and a 410 wide frame starts at 800 - 410 = 390.
    const Case cases[] = {
        {"nothing remembered: the screen centre", std::nullopt,
         [&](const QRect &f) {
             return screen->geometry().topLeft()
                    + QPoint((screen->geometry().width() - f.width()) / 2,
                             (screen->geometry().height() - f.height()) / 2);
         }},
        {"remembered inside the screen", QRect(100, 80, 400, 300), [](const QRect &) { return QPoint(100, 80); }},
        {"remembered at the top-left corner", QRect(0, 0, 400, 300), [](const QRect &) { return QPoint(0, 0); }},
        {"remembered past the right and bottom edges", QRect(work.right() - 100, work.bottom() - 50, 400, 300),
         [&](const QRect &f) { return QPoint(work.right() + 1 - f.width(), work.bottom() + 1 - f.height()); }},
        {"remembered above the screen", QRect(50, -40, 400, 300),
         [&](const QRect &) { return QPoint(50, work.top()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        defExec(QStringLiteral("DELETE FROM FORMRSIZE"));
        if (c.remembered) {
            const QRect r = *c.remembered;
            defExec(QStringLiteral("INSERT INTO FORMRSIZE VALUES(10012, 'TSampleBox', %1, %2, %3, %4, 642, 1002)")
                        .arg(r.top())
                        .arg(r.left())
                        .arg(r.height())
                        .arg(r.width()));
        }
        // The second opening reads the row that the first close wrote, so a shift between saving
        // and restoring would show up there.
        for (int opening = 1; opening <= 2; ++opening) {
            SCOPED_TRACE(opening == 1 ? "first opening" : "next opening");
            auto *box = new TSampleBox(TBSDIBorder::Sizeable, true);
            box->HistAdd = false;
            box->show();
            const QRect frame = box->frameGeometry();
            // If frame and inside had the same size, the test could not tell which of the two is
            // being restored.
            EXPECT_NE(frame.size(), box->size()) << "the offscreen windows have a frame";
            EXPECT_EQ(frame.topLeft(), c.expected(frame));
            EXPECT_TRUE(work.contains(frame));
            box->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    SystemDef.DefaultFont = nullptr;
    SystemDef.NowFont = nullptr;
}

TEST_F(DialogBaseDbTest, SizeTableErrorKeepsTheDialogsOwnSize)
{
    // Without FORMRSIZE the dialog keeps its own size and still closes.
    defExec(QStringLiteral("DROP TABLE FORMRSIZE"));
    // With the table gone the size can be neither read nor saved. The dialog must still open at
    // 640 x 480, close normally and leave no transaction open.
    QPointer<TSampleBox> broken = new TSampleBox(TBSDIBorder::Sizeable, true);
    broken->HistAdd = false;
    broken->resize(640, 480);
    broken->show();
    EXPECT_EQ(broken->size(), QSize(640, 480));
    EXPECT_EQ(m_sink.count(), 0); // logged only
    QSignalSpy finished(broken.data(), &QDialog::finished);
    broken->close();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
}

TEST_F(DialogBaseDbTest, DialogNeverShownWritesNoSize)
{
    // Refused before it is shown, so closing it must save neither a size nor a job.
    QPointer<TSampleBox> box = new TSampleBox(TBSDIBorder::Sizeable, false);
    EXPECT_EQ(box->ShowDisplay(istShowModal), -1);
    DataModuleTimers().TimerFormCloseTimer();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
    EXPECT_TRUE(sizeRows().isEmpty());
    EXPECT_TRUE(logRows().isEmpty());
}

TEST_F(DialogBaseDbTest, JobHistoryOpensAndClosesTheJob)
{
    auto *box = new TSampleBox(TBSDIBorder::Sizeable, true);
    box->setWindowTitle(QStringLiteral("テスト処理"));
    box->FormSize = false;
    box->show();
    // The log row is written as an error end at the opening already. If the program stopped before
    // the close, that row would stand alone; a normal close adds a second one, and the OPINF row,
    // which is there while the dialog is open, goes.
    EXPECT_EQ(logRows(), QStringList{QStringLiteral("10012|テスト処理|エラー終了")});
    EXPECT_EQ(opinfRows(), QStringList{QStringLiteral("10012|テスト処理|PC-01")});
    box->close();
    EXPECT_EQ(logRows(), (QStringList{QStringLiteral("10012|テスト処理|エラー終了"),
                                      QStringLiteral("10012|テスト処理|正常終了")}));
    EXPECT_TRUE(opinfRows().isEmpty());

    // HistAdd off (a dialog border) writes nothing.
    auto *quiet = new TSampleBox(TBSDIBorder::Dialog, true);
    quiet->setWindowTitle(QStringLiteral("別処理"));
    quiet->show();
    quiet->close();
    EXPECT_EQ(logRows().size(), 2);
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DialogBaseDbTest, JobHistoryErrorLeavesTheDialogUsable)
{
    // Without this procedure the history fails. No OPINF row is left at the end, so nothing of a
    // half-done opening stays behind, and the first show and typing go on as usual.
    datExec(QStringLiteral("DROP PROCEDURE OPINF_DELETE"));
    auto *box = new TSampleBox(TBSDIBorder::Sizeable, true);
    box->FormSize = false;
    box->ManualFree = true;
    box->show();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->firstShows, 1);
    EXPECT_FALSE(box->IBTransactionDAT()->inTransaction());
    QTest::keyClicks(box->edit, QStringLiteral("abc"));
    EXPECT_EQ(box->edit->text(), QStringLiteral("abc"));
    QSignalSpy finished(box, &QDialog::finished);
    box->close();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(opinfRows().isEmpty());
    delete box;
}

TEST_F(DialogBaseDbTest, MedicalDataSetLabelsReadFacility)
{
    auto *box = new TSampleBox(TBSDIBorder::Dialog, true);
    box->AccDefRead = false;
    // The label is built with the text 本・支店コード; showing the dialog under this data type changes it
    // to 施設コード, and under vqztBasic it stays.
    AccInf.ZaimuDataType = vqztJorvaKesh;
    box->show();
    EXPECT_EQ(box->label->text(), QStringLiteral("施設コード"));
    box->close();
    auto *plain = new TSampleBox(TBSDIBorder::Dialog, true);
    plain->AccDefRead = false;
    AccInf.ZaimuDataType = vqztBasic;
    plain->show();
    EXPECT_EQ(plain->label->text(), QStringLiteral("本・支店コード"));
    plain->close();
}

TEST_F(DialogBaseDbTest, ZoomFollowsTheOperatorFont)
{
    QFont def(QStringLiteral("Sans"), 10);
    QFont now(QStringLiteral("Sans"), 12);
    SystemDef.DefaultFont = &def;
    SystemDef.NowFont = &now;
    SystemDef.ActiveColor = 0x123456;
    auto *box = new TSampleBox(TBSDIBorder::Dialog, true);
    box->ManualFree = true;
    auto *grid = new QTableView(box);
    QStandardItemModel model(3, 2);
    grid->setModel(&model);
    grid->setColumnWidth(0, 96);
    grid->setColumnWidth(1, 192);
    grid->verticalHeader()->setDefaultSectionSize(24);
    box->layout()->addWidget(grid);
    box->show();
    // The point sizes 12 / 10 give a scale of 120, and 96 x 1.2 = 115.2 is cut to 115. The grid
    // follows: columns 96 to 115 and 192 to 230, rows 24 to 28.
    EXPECT_EQ(box->SizePar().Scale, 120);
    EXPECT_EQ(box->ZoomDpi, 115);
    EXPECT_DOUBLE_EQ(box->ZoomRaito, 1.2);
    EXPECT_EQ(grid->columnWidth(0), 115);
    EXPECT_EQ(grid->columnWidth(1), 230);
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 28);
    EXPECT_EQ(box->font().pointSize(), 12);
    // The operator's colour and font size reach the dialog's grid styles too.
    EXPECT_EQ(box->Styles.cxStyleSelect.Color, 0x123456);
    EXPECT_EQ(box->Styles.cxStyleMeisaiZenki.Color, 0xFFF0E1);
    EXPECT_EQ(box->Styles.cxStyleTitle.Font.Size, 12);
    delete box;
    SystemDef.DefaultFont = nullptr;
    SystemDef.NowFont = nullptr;
}

} // namespace
