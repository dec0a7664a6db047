// The small communication windows driven through their real widgets off
// screen: the progress windows as the core's progress interface, the
// comparison question and the area password window. PNG renders go to
// $TV_SHOT_DIR.
#include "controls/AnimeProgressDialog.h"
#include "TusinFormsTestValues.h"
#include "controls/GuiTestApp.h"
#include "foundation/MessageSink.h"
#include "tusinforms/HikakuMess2.h"
#include "tusinforms/TusinSettiPas.h"
#include "tusinforms/WaitMess.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs AAct on the modal window once exec() has started; the act must end it.
int execDriven(QDialog &ADialog, const std::function<void(QWidget *)> &AAct)
{
    // Set by the queued act and checked after exec(), so a dialog whose exec() returned before the
    // act ran cannot pass as a finished run.
    bool acted = false;
    // Queued before exec() blocks, so it fires from the modal loop's own event handling. The
    // dialog is the context object, which drops the call if the dialog is gone by then. The
    // reference captures stay valid because exec() keeps this frame alive.
    QTimer::singleShot(0, &ADialog, [&] {
        acted = true;
        QWidget *w = QApplication::activeModalWidget();
        EXPECT_EQ(w, &ADialog);
        // Without an active modal window the act still gets the dialog, so it can end it.
        // Otherwise exec() would wait on after the failed check.
        AAct(w ? w : &ADialog);
    });
    const int r = ADialog.exec();
    EXPECT_TRUE(acted);
    return r;
}

// Shared setup for the window tests: messages land in m_sink, where a test can count and read
// them. m_scoped takes the address of m_sink, so it has to be declared after it; members are
// destroyed in reverse order, so it is gone before the sink it points to.
class TusinWindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApp(); }
    // Objects released with deleteLater() wait for a DeferredDelete event, and no event loop runs
    // between tests. Sending those events here keeps leftover widgets out of the next test.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    RecordingMessageSink m_sink;
    ScopedMessageSink m_scoped{&m_sink};
};

// ------------------------------------------------------------ progress

TEST_F(TusinWindowsTest, WaitWindowsShowTheirStepLines)
{
    TfmWaitMess w;
    ASSERT_EQ(w.LineCount(), 5);
    const QStringList texts{q("送信用データ保存"), q("送信用データ圧縮"), q("送信用データ暗号化"),
                            q("中継サーバーへデータ送信"), q("モルリデクス（クラウド）へデータ送信")};
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(w.CheckBox(i)->text(), texts.at(i - 1)) << i;
    EXPECT_TRUE(w.CheckBox(1)->isChecked());
    EXPECT_FALSE(w.CheckBox(2)->isChecked());
    // Lines count from 1 to LineCount(); a number on either side of that range gives null instead
    // of a neighbouring box.
    EXPECT_EQ(w.CheckBox(0), nullptr);
    EXPECT_EQ(w.CheckBox(6), nullptr);
    w.show();
    // Visibility can only be judged after show(), since a child of a hidden window is never
    // visible. The fifth line exists and has its text but stays hidden by default, while the
    // fourth shows.
    EXPECT_FALSE(w.CheckBox5()->isVisible());
    EXPECT_TRUE(w.CheckBox(4)->isVisible());
    EXPECT_TRUE(w.Animate1()->isActive());

    TfmWaitMess2 w2;
    ASSERT_EQ(w2.LineCount(), 1);
    EXPECT_EQ(w2.CheckBox(1)->text(), q("クラウドシェア認証チェック"));
    EXPECT_TRUE(w2.CheckBox(1)->isChecked());
}

// The hooks the core calls drive the lines, the bar and the status line.
TEST_F(TusinWindowsTest, AttachedHooksDriveLinesAndBar)
{
    TfmWaitMess w;
    TDataTusinHooks hooks;
    w.Attach(hooks);
    w.show();
    // The calls below need all four to be set, so a missing one ends the test here.
    ASSERT_TRUE(hooks.StepLine && hooks.Progress && hooks.ProgressLine && hooks.HideProgress);

    hooks.StepLine(1, q("送信用データ保存　実行中"), TTusinStepState::Running);
    hooks.StepLine(2, q("送信用データ圧縮"), TTusinStepState::Waiting);
    // Fetched once and read again after later StepLine calls, so the window has to update these
    // boxes in place and not replace them.
    QCheckBox *l1 = w.CheckBox(1), *l2 = w.CheckBox(2);
    EXPECT_EQ(l1->text(), q("送信用データ保存　実行中"));
    EXPECT_TRUE(l1->isChecked());
    EXPECT_EQ(l1->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_FALSE(l2->isChecked());
    EXPECT_EQ(l2->palette().color(QPalette::WindowText), QColor(Qt::black));
    // A running step starts with a busy bar until sizes arrive.
    EXPECT_EQ(w.Bar()->maximum(), 0);

    // A maximum of 0 is Qt's busy display. The first call with sizes gives the bar a real range.
    EXPECT_TRUE(hooks.Progress(250, 1000));
    EXPECT_EQ(w.Bar()->maximum(), 1000);
    EXPECT_EQ(w.Bar()->value(), 250);
    // Sizes past the int range of the bar.
    const qint64 big = qint64(6) * 1024 * 1024 * 1024;
    // 6 GiB is 6442450944 bytes, above the 2147483647 an int can hold, so the bar has to work in
    // thousandths: 3221225472 of 6442450944 is half, hence 500. Twice the total would be 2000 and
    // is held at 1000.
    EXPECT_TRUE(hooks.Progress(big / 2, big));
    EXPECT_EQ(w.Bar()->value(), 500);
    EXPECT_TRUE(hooks.Progress(big * 2, big)); // beyond the total: full, not more
    EXPECT_EQ(w.Bar()->value(), 1000);

    hooks.StepLine(1, q("送信用データ保存　終了"), TTusinStepState::Done);
    hooks.StepLine(2, q("送信用データ圧縮　実行中"), TTusinStepState::Running);
    // The three states must stay distinguishable: waiting is unticked and black, running is ticked
    // and blue, done is ticked, gray and disabled.
    EXPECT_FALSE(l1->isEnabled());
    EXPECT_TRUE(l1->isChecked());
    EXPECT_EQ(l1->palette().color(QPalette::WindowText), QColor(Qt::gray));
    EXPECT_TRUE(l2->isChecked());
    EXPECT_EQ(w.Bar()->maximum(), 0); // the new step's bar starts again
    hooks.StepLine(9, q("なし"), TTusinStepState::Running); // outside the lines: ignored

    hooks.ProgressLine(q("復元中、しばらくお待ちください…"));
    EXPECT_TRUE(w.StatusLabel()->isVisible());
    EXPECT_EQ(w.StatusLabel()->text(), q("復元中、しばらくお待ちください…"));
    saveShot(&w, "fmWaitMess");

    hooks.HideProgress();
    EXPECT_FALSE(w.isVisible());
}

// Cancel, Escape and the window's close request all make the next progress
// call answer false; the window stays until its caller ends it.
TEST_F(TusinWindowsTest, CancelEndsTheRunningTransfer)
{
    const std::vector<std::pair<const char *, std::function<void(TWaitMessBase &)>>> ways{
        {"button", [](TWaitMessBase &w) { QTest::mouseClick(w.CancelButton(), Qt::LeftButton); }},
        {"escape", [](TWaitMessBase &w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](TWaitMessBase &w) { w.close(); }},
    };
    for (const auto &[name, act] : ways) {
        SCOPED_TRACE(name);
        // A new window for each way, because the first Progress call must still answer true before
        // the act cancels.
        TfmWaitMess2 w;
        TDataTusinHooks hooks;
        w.Attach(hooks);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_TRUE(hooks.Progress(1, 10));
        act(w);
        EXPECT_TRUE(w.Cancelled());
        EXPECT_TRUE(w.isVisible());
        // The disabled button also shows that a cancel was already taken. The transfer test relies
        // on this to click it only once, although its handler runs on every progress call.
        EXPECT_FALSE(w.CancelButton()->isEnabled());
        EXPECT_FALSE(hooks.Progress(2, 10));
    }
}

// -------------------------------------------------------- comparison

TEST_F(TusinWindowsTest, ComparisonAgreesOnlyWithYes)
{
    // The acts take a plain QWidget because that is what execDriven passes. The casts hold as long
    // as these acts are only run on a TfmHikakuMess2.
    const std::vector<std::pair<const char *, std::function<void(QWidget *)>>> ways{
        {"はい", [](QWidget *w) { QTest::mouseClick(static_cast<TfmHikakuMess2 *>(w)->Button1, Qt::LeftButton); }},
        {"いいえ", [](QWidget *w) { QTest::mouseClick(static_cast<TfmHikakuMess2 *>(w)->Button2, Qt::LeftButton); }},
        {"close box", [](QWidget *w) { w->close(); }},
        {"escape", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }},
    };
    for (const auto &[name, act] : ways) {
        SCOPED_TRACE(name);
        // HikakuYesNo lives outside the dialog and keeps the previous round's answer. Creation
        // puts it back to true, so the false expected after the close box or Escape has to be
        // written by the closing itself.
        TfmHikakuMess2 d;
        EXPECT_TRUE(HikakuYesNo); // set on creation, as the callers expect
        d.Label5->setText(q("株式会社デモ商事"));
        d.Label6->setText(q("株式会社デモ商会"));
        execDriven(d, act);
        const bool yes = QString::fromUtf8(name) == q("はい");
        EXPECT_EQ(HikakuYesNo, yes);
        EXPECT_EQ(d.Answer(), yes);
    }
    // Shown without exec() and never answered: this one is only for the title, the width and the
    // render.
    TfmHikakuMess2 d;
    EXPECT_EQ(d.windowTitle(), q("確認"));
    EXPECT_GE(d.width(), 456);
    d.Label5->setText(q("株式会社デモ商事"));
    d.Label6->setText(q("株式会社デモ商会"));
    d.Label8->setText(q("2024/04/01～2025/03/31"));
    d.Label9->setText(q("2023/04/01～2024/03/31"));
    d.Label3->hide();
    d.show();
    saveShot(&d, "fmHikakuMess2");
}

// ---------------------------------------------------------- password

TEST_F(TusinWindowsTest, PasswordWindowClosesOnlyOnTheTickedRightPassword)
{
    struct Case {
        const char *name;
        bool release; // "解除" captions instead of "削除"
        bool tick;
        const char *typed;
        const char *expected;
        const char *message; // empty: closes with OK
    };
    // The unticked rows type the right password, so their message can only come from the tick. The
    // rows with a wrong password are ticked, so theirs can only come from the comparison.
    const Case cases[] = {
        {"delete not ticked", false, false, "ab12cd", "ab12cd", "「削除処理を実行します」をチェックしてください。"},
        {"release not ticked", true, false, "ab12cd", "ab12cd", "「解除処理を実行します」をチェックしてください。"},
        {"wrong", false, true, "ab12ce", "ab12cd", "パスワードが違います。"},
        {"case differs", false, true, "AB12CD", "ab12cd", "パスワードが違います。"},
        {"empty against set", false, true, "", "ab12cd", "パスワードが違います。"},
        {"right", true, true, "ab12cd", "ab12cd", ""},
        {"empty against empty", false, true, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.clear();
        QPointer<TfmTusinSettiPas> d = new TfmTusinSettiPas;
        d->ManualFree = true;
        // Rows without release keep the window's own delete captions, which the first row's
        // message checks.
        if (c.release)
            d->SetAction(q("解除"), q("解除処理を実行します"),
                         q("「解除処理を実行します」をチェックして、パスワードを入力します。"));
        d->SetExpectedPassword(q(c.expected));
        const bool closes = !*c.message;
        const int r = execDriven(*d, [&](QWidget *) {
            d->CheckBox1->setChecked(c.tick);
            d->txtConPasswd->setFocus();
            // Typed key by key, so the text passes the edit's key filter and length limit, which
            // setText would not do for the filter.
            QTest::keyClicks(d->txtConPasswd, q(c.typed));
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
            // A refused OK leaves the modal loop running, so the act has to leave through ESC or
            // exec() would not return.
            if (!closes) {
                EXPECT_TRUE(d->isVisible());
                QTest::mouseClick(d->btnESC, Qt::LeftButton);
            }
        });
        EXPECT_EQ(r, closes ? int(QDialog::Accepted) : int(QDialog::Rejected));
        if (closes) {
            EXPECT_EQ(m_sink.count(), 0);
        } else {
            // Exactly one message also shows that leaving through ESC adds none of its own.
            ASSERT_EQ(m_sink.count(), 1);
            EXPECT_EQ(m_sink.last().text, q(c.message));
            EXPECT_EQ(m_sink.last().type, MsgType::Information);
            EXPECT_EQ(m_sink.last().buttons, MsgButtons::Yes);
        }
        delete d;
    }
}

// The expected password is nowhere on the window.
TEST_F(TusinWindowsTest, PasswordWindowNeverShowsTheAreaPassword)
{
    TfmTusinSettiPas d;
    d.ManualFree = true;
    d.SetExpectedPassword(QStringLiteral("Zq81xy"));
    d.show();
    // Searches all descendants, not just direct children. The hint text is neither a label nor a
    // line edit and is compared in full below.
    for (QWidget *w : d.findChildren<QWidget *>()) {
        if (auto *l = qobject_cast<QLabel *>(w)) {
            EXPECT_FALSE(l->text().contains(QLatin1String("Zq81xy")));
        }
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            // text() returns the real content even when the echo is masked, so a prefilled
            // password would be found here.
            EXPECT_TRUE(e->text().isEmpty());
        }
    }
    EXPECT_EQ(d.txtConPasswd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.windowTitle(), q("削除"));
    EXPECT_EQ(d.HintArea->toPlainText(), q("「削除処理を実行します」 にチェックをして、パスワードを入力します。"));
    saveShot(&d, "fmTusinSettiPas");
}

TEST_F(TusinWindowsTest, PasswordKeyFilter)
{
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        bool passes;
    };
    // The kana row pairs Key_A with U+3042, so the text has to be judged and not the key code
    // alone. U+FF11 counts as a digit in Unicode, so a general digit test would let it in. Copy,
    // paste and cut all carry control characters, yet cut is refused, so passing every control
    // character would be wrong too.
    const Case cases[] = {
        {"digit", Qt::Key_5, Qt::NoModifier, QStringLiteral("5"), true},
        {"small letter", Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true},
        {"capital", Qt::Key_Z, Qt::ShiftModifier, QStringLiteral("Z"), true},
        {"blank", Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), false},
        {"hyphen", Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"), false},
        {"kana", Qt::Key_A, Qt::NoModifier, QString(QChar(0x3042)), false},
        {"full-width digit", Qt::Key_1, Qt::NoModifier, QString(QChar(0xFF11)), false},
        {"backspace", Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"), true},
        {"enter", Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true},
        {"tab", Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"), true},
        {"left", Qt::Key_Left, Qt::NoModifier, QString(), true},
        {"copy", Qt::Key_C, Qt::ControlModifier, QString(QChar(3)), true},
        {"paste", Qt::Key_V, Qt::ControlModifier, QString(QChar(22)), true},
        {"cut", Qt::Key_X, Qt::ControlModifier, QString(QChar(24)), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TusinPasswordKeyPasses(c.key, c.mods, c.text), c.passes) << c.name;

    // Typed through the real edit: only letters and digits, at most six.
    TfmTusinSettiPas d;
    d.ManualFree = true;
    d.show();
    d.txtConPasswd->setFocus();
    // The blank, the hyphen and the kana are dropped and do not use up the limit: a, b, 1, 2, c
    // and 3 fill the six places, and d, 4 and e no longer fit.
    typeText(d.txtConPasswd, QStringLiteral("a b-1") + QChar(0x3042) + QStringLiteral("2c3d4e"));
    EXPECT_EQ(d.txtConPasswd->text(), QStringLiteral("ab12c3"));
    // An input method can commit text without ordinary key presses, which would go round the key
    // filter.
    EXPECT_FALSE(d.txtConPasswd->testAttribute(Qt::WA_InputMethodEnabled));
}

// A pasted blank is refused when the edit is left, and the focus comes back.
TEST_F(TusinWindowsTest, PasswordWithABlankKeepsTheFocus)
{
    // The second text holds U+3000, the full-width space, which must be refused like the ordinary
    // one. The third is the control that lets the focus go.
    const QString texts[] = {QStringLiteral("ab cd"), QStringLiteral("ab") + QChar(0x3000) + QStringLiteral("cd"),
                             QStringLiteral("abcd")};
    for (const QString &t : texts) {
        SCOPED_TRACE(t.toStdString());
        m_sink.clear();
        TfmTusinSettiPas d;
        d.ManualFree = true;
        d.show();
        // hasFocus() is only true inside the active window, so the focus checks below need the
        // activation first.
        QApplication::setActiveWindow(&d);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.txtConPasswd->setFocus();
        // setText skips the key filter as a paste can, which is how a blank gets in at all. Moving
        // the focus to the check box then sets off the check.
        d.txtConPasswd->setText(t);
        d.CheckBox1->setFocus();
        // Lets events posted during the focus change run before the focus is examined.
        QCoreApplication::processEvents();
        const bool blank = t != QLatin1String("abcd");
        if (blank) {
            ASSERT_EQ(m_sink.count(), 1);
            EXPECT_EQ(m_sink.last().text, q("パスワードはスペース（空白）なしの英数６桁以内で入力して下さい。"));
            EXPECT_TRUE(d.txtConPasswd->hasFocus());
        } else {
            EXPECT_EQ(m_sink.count(), 0);
            EXPECT_TRUE(d.CheckBox1->hasFocus());
        }
    }
}

} // namespace
