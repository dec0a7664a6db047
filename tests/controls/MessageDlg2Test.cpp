// The composed message box driven as a user would, through the sink.
#include "controls/MessageDlg2.h"
#include "controls/StandardMessageBox.h"
#include "controls/xControls.h"

#include "GuiTestApp.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Act = std::function<void(TMessageBox2 *)>;

// Shows the record through the program's sink; act runs on the shown box.
int run(TMessage2InfoRec &rec, const Act &act)
{
    // The scope puts the sink in place for the rest of this function. It is declared after the
    // sink and so ends first, which means the installed sink outlives its use.
    TMessageBox2Sink sink;
    ScopedMessageSink scope(&sink);
    bool acted = false;
    // ExecuteMessageBox2 blocks until the box closes, so the action is queued beforehand and runs
    // inside the box's own event loop. Capturing by reference works because this function is still
    // waiting there.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<TMessageBox2 *>(QApplication::activeModalWidget());
        // With no box of this type, acted stays false and the check after the call reports it.
        if (!box)
            return;
        acted = true;
        act(box);
        // Without this a case that fails to close its box would hang the whole run. -99 is no
        // button's result, so it also shows up in the comparison of results.
        if (box->isVisible())
            box->done(-99); // the case did not close the box
    });
    const int result = ExecuteMessageBox2(rec);
    EXPECT_TRUE(acted);
    return result;
}

// Works just while the box is on screen, since isVisible() is false for a button of a hidden
// window.
QStringList shownButtons(TMessageBox2 *box)
{
    QStringList captions;
    for (int i = 0; i < 3; ++i) {
        if (box->button(i)->isVisible())
            captions << box->button(i)->text();
    }
    return captions;
}

TEST(MessageBox2Test, EdgeCasesThroughTheRealDialog)
{
    ASSERT_NE(guiTestApp(), nullptr);
    // The caption is too wide for a standard button, the line of 40 characters is wider than the
    // base box, and the line of 200 is meant to exceed the screen.
    const QString longCaption = QStringLiteral("保存してから終了する");
    const QString longLine = QString(40, QChar(0x5009));
    const QString tooLong = QString(200, QChar(0x5009));
    const QString h(27, QLatin1Char('-'));

    // fill prepares the record, act checks the shown box and closes it, and result is the value
    // the call must return. after looks at what the box wrote back into the record and may be left
    // empty.
    struct Case {
        const char *what;
        std::function<void(TMessage2InfoRec &)> fill;
        Act act; // checks the shown box and closes it
        int result;
        std::function<void(const TMessage2InfoRec &)> after;
    };
    // Shared by the cases that need nothing but a plain kind 0 box with one line.
    const auto warningLine = [](TMessage2InfoRec &r) {
        InitMessage2InfoRec(0, r);
        r.Caption[0].Text = QStringLiteral("データが見つかりません。");
    };
    const std::vector<Case> cases = {
        {"kind 0 with one line: Yes", warningLine,
         [](TMessageBox2 *box) {
             EXPECT_EQ(box->windowTitle(), QStringLiteral("警告"));
             EXPECT_FALSE(box->iconLabel()->pixmap().isNull());
             EXPECT_EQ(box->lineLabel(0)->text(), QStringLiteral("データが見つかりません。"));
             EXPECT_FALSE(box->lineLabel(1)->isVisible());
             EXPECT_EQ(shownButtons(box), QStringList{QStringLiteral("はい(&Y)")});
             EXPECT_EQ(box->focusWidget(), box->button(0));
             box->grab().save(QStringLiteral("/tmp/msgbox2_warning.png"));
             QTest::mouseClick(box->button(0), Qt::LeftButton);
         },
         6, {}},
        {"kind 0 with one line: Escape", warningLine, [](TMessageBox2 *box) { QTest::keyClick(box, Qt::Key_Escape); }, 2,
         {}},
        {"four kinds show the first three",
         [](TMessage2InfoRec &r) {
             InitMessage2InfoRec(3, r);
             // The box has three buttons, so Cancel, the fourth kind, is left out. The third
             // button is OK and answers 1.
             r.DlgButtons = MsgBtns(mbYes, mbNo, mbOK, mbCancel);
             r.Caption[0].Text = QStringLiteral("三つまで");
         },
         [](TMessageBox2 *box) {
             EXPECT_EQ(shownButtons(box), (QStringList{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)"),
                                                       QStringLiteral("OK(&O)")}));
             QTest::mouseClick(box->button(2), Qt::LeftButton);
         },
         1, {}},
        {"a long caller caption widens only its button",
         [&](TMessage2InfoRec &r) {
             InitMessage2InfoRec(3, r);
             r.DlgButtons = MsgBtns(mbYes, mbNo, mbCancel);
             // Replaces the text of the second button alone; it stays the No button and still
             // answers 7.
             r.DlgButtonCaption[1] = longCaption;
             r.Caption[0].Text = QStringLiteral("終了しますか？");
         },
         [&](TMessageBox2 *box) {
             const int wide = box->button(1)->width();
             EXPECT_EQ(box->button(0)->width(), 75);
             EXPECT_EQ(box->button(2)->width(), 75);
             EXPECT_EQ(box->button(1)->text(), longCaption);
             // The width is the text's advance times 1.3, cut to a whole number, while the other
             // buttons keep 75.
             EXPECT_EQ(wide, int(box->fontMetrics().horizontalAdvance(longCaption) * 1.3));
             // The helper that computes the positions gets the real widths, so the buttons next to
             // the wide one must have shifted to make room for it.
             const QList<int> lefts = Message2ButtonLefts(box->width(), {75, wide, 75}, 10);
             EXPECT_EQ((QList<int>{box->button(0)->x(), box->button(1)->x(), box->button(2)->x()}), lefts);
             box->grab().save(QStringLiteral("/tmp/msgbox2_buttons.png"));
             QTest::mouseClick(box->button(1), Qt::LeftButton);
         },
         7, {}},
        {"short lines keep the base width", warningLine,
         [](TMessageBox2 *box) {
             EXPECT_EQ(box->width(), 530);
             box->done(6);
         },
         6, {}},
        {"a long line widens the box",
         [&](TMessage2InfoRec &r) {
             InitMessage2InfoRec(2, r);
             r.Caption[0].Text = longLine;
             r.Caption[1].Text = QStringLiteral("リンク");
             // A line that has a link address is drawn underlined.
             r.Caption[1].LinkURL = QStringLiteral("https://example.invalid/help");
         },
         [&](TMessageBox2 *box) {
             // Measured with the label's own font, which need not be the font of the box.
             const int lineWidth = box->lineLabel(0)->fontMetrics().horizontalAdvance(longLine);
             EXPECT_GT(box->width(), 530);
             // The box has to hold the whole line plus 110 pixels beside it.
             EXPECT_GE(box->width(), 80 + lineWidth + 30);
             EXPECT_GE(box->lineLabel(0)->width(), lineWidth);
             EXPECT_TRUE(box->lineLabel(1)->font().underline());
             box->grab().save(QStringLiteral("/tmp/msgbox2_long.png"));
             box->done(6);
         },
         6, {}},
        {"a line longer than the screen wraps",
         [&](TMessage2InfoRec &r) {
             InitMessage2InfoRec(2, r);
             r.Caption[0].Text = tooLong;
             r.Caption[1].Text = QStringLiteral("次の行");
         },
         [&](TMessageBox2 *box) {
             const int screenWidth = box->screen()->availableGeometry().width();
             // The screen sets the upper limit for the width; beyond it the text wraps instead of
             // widening the box further.
             EXPECT_LE(box->width(), screenWidth);
             EXPECT_TRUE(box->lineLabel(0)->wordWrap());
             // More than two text rows high, so the line really wrapped and did not just receive
             // the flag.
             EXPECT_GT(box->lineLabel(0)->height(), 2 * box->fontMetrics().height());
             EXPECT_GE(box->lineLabel(1)->y(), box->lineLabel(0)->geometry().bottom()) << "the next line moves down";
             // The buttons sit in a widget of their own below the text, so its top is the limit
             // for the last line.
             EXPECT_LE(box->lineLabel(1)->geometry().bottom(), box->button(0)->parentWidget()->y());
             box->grab().save(QStringLiteral("/tmp/msgbox2_wrap.png"));
             box->done(6);
         },
         6, {}},
        {"agree 1 gates the first button and takes the focus",
         [](TMessage2InfoRec &r) {
             InitMessage2InfoRec(3, r);
             r.Caption[0].Text = QStringLiteral("データを削除します。");
             // Agreement needs both this value and a caption that is not blank.
             r.Agree = 1;
             r.AgreeCaption = QStringLiteral("内容を確認しました");
         },
         [](TMessageBox2 *box) {
             EXPECT_TRUE(box->agreePanel()->isVisible());
             // The first button is disabled until the user agrees, so the focus starts on the
             // check box.
             EXPECT_EQ(box->focusWidget(), box->agreeBox());
             EXPECT_FALSE(box->button(0)->isEnabled());
             box->grab().save(QStringLiteral("/tmp/msgbox2_agree.png"));
             // Three presses tick, clear and tick the box again. The button follows each change,
             // and the last one leaves it enabled for the click that closes the box.
             QTest::keyClick(box->agreeBox(), Qt::Key_Space);
             EXPECT_TRUE(box->button(0)->isEnabled());
             QTest::keyClick(box->agreeBox(), Qt::Key_Space);
             EXPECT_FALSE(box->button(0)->isEnabled());
             QTest::keyClick(box->agreeBox(), Qt::Key_Space);
             QTest::mouseClick(box->button(0), Qt::LeftButton);
         },
         1, [](const TMessage2InfoRec &r) { EXPECT_TRUE(r.AgreeCheck); }},
        {"agree 1 with a blank caption shows no box",
         [](TMessage2InfoRec &r) {
             InitMessage2InfoRec(3, r);
             r.Caption[0].Text = QStringLiteral("続行しますか？");
             r.Agree = 1;
             // Spaces alone count as blank, so no check box appears and the first button is not
             // held back.
             r.AgreeCaption = QStringLiteral("  ");
         },
         [](TMessageBox2 *box) {
             EXPECT_FALSE(box->agreePanel()->isVisible());
             EXPECT_TRUE(box->button(0)->isEnabled());
             EXPECT_EQ(box->focusWidget(), box->button(0));
             QTest::mouseClick(box->button(0), Qt::LeftButton);
         },
         1, {}},
        {"a preset ignores the caller's lines and agreement",
         [](TMessage2InfoRec &r) {
             InitMessage2InfoRec(0, r);
             // A preset brings its own title, lines and buttons. The title is no longer the one
             // kind 0 gives, and neither the caller's line nor the agreement is shown.
             r.MessageType = 0x1011;
             r.Caption[0].Text = QStringLiteral("呼び出し側");
             r.Agree = 1;
             r.AgreeCaption = QStringLiteral("同意する");
         },
         [](TMessageBox2 *box) {
             EXPECT_EQ(box->windowTitle(), QStringLiteral("情報"));
             EXPECT_EQ(box->lineLabel(0)->text(),
                       QStringLiteral("このデータは「データの更新」処理を行うことが禁止されています。"));
             EXPECT_TRUE(box->lineLabel(3)->isVisible());
             EXPECT_FALSE(box->agreePanel()->isVisible());
             EXPECT_EQ(shownButtons(box), QStringList{QStringLiteral("OK(&O)")});
             box->grab().save(QStringLiteral("/tmp/msgbox2_preset.png"));
             // Escape answers 2 although this box has no Cancel button.
             QTest::keyClick(box, Qt::Key_Escape);
         },
         2, {}},
        {"an unknown preset gives the empty information box",
         [](TMessage2InfoRec &r) {
             InitMessage2InfoRec(3, r);
             // A value without a preset still discards the caller's content: the line is gone, and
             // a single Yes button stands in place of the two buttons of kind 3.
             r.MessageType = 0x4242;
             r.Caption[0].Text = QStringLiteral("消える");
         },
         [](TMessageBox2 *box) {
             EXPECT_EQ(box->windowTitle(), QStringLiteral("情報"));
             EXPECT_FALSE(box->lineLabel(0)->isVisible());
             EXPECT_FALSE(box->iconLabel()->pixmap().isNull());
             EXPECT_EQ(shownButtons(box), QStringList{QStringLiteral("はい(&Y)")});
             QTest::mouseClick(box->button(0), Qt::LeftButton);
         },
         6, {}},
        {"a focus index outside 0..2 takes the first button",
         [](TMessage2InfoRec &r) {
             InitMessage2InfoRec(3, r);
             r.Caption[0].Text = QStringLiteral("確認");
             // There is no button 5, so the focus falls back to button 0.
             r.DlgButtonFocusIdx = 5;
         },
         [](TMessageBox2 *box) {
             EXPECT_EQ(box->focusWidget(), box->button(0));
             QTest::keyClick(box->button(0), Qt::Key_Space);
         },
         1, {}},
        {"a focus index picks its button",
         [](TMessage2InfoRec &r) {
             InitMessage2InfoRec(3, r);
             r.Caption[0].Text = QStringLiteral("確認");
             // Kind 3 has OK and Cancel, so index 1 is Cancel and pressing it answers 2.
             r.DlgButtonFocusIdx = 1;
         },
         [](TMessageBox2 *box) {
             EXPECT_EQ(box->focusWidget(), box->button(1));
             QTest::keyClick(box->button(1), Qt::Key_Space);
         },
         2, {}},
        {"Ctrl+C copies the exact text",
         [](TMessage2InfoRec &r) {
             InitMessage2InfoRec(1, r);
             r.Caption[0].Text = QStringLiteral("一行目");
             r.Caption[1].Text = QStringLiteral("二行目");
         },
         [&](TMessageBox2 *box) {
             // Emptied first, so that text left over from before cannot satisfy the comparison.
             QGuiApplication::clipboard()->clear();
             QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
             QString expected = h + QStringLiteral("\r\nエラー\r\n") + h + QStringLiteral("\r\n一行目\r\n二行目\r\n");
             // The copied text has a line for each of the fifteen caption slots: two are filled
             // here and the other 13 are bare line ends.
             for (int i = 0; i < 13; ++i)
                 expected += QStringLiteral("\r\n");
             EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
             EXPECT_TRUE(box->isVisible()) << "copying does not close the box";
             QTest::mouseClick(box->button(0), Qt::LeftButton);
         },
         6, {}},
        {"an all-empty message shows title, icon and buttons",
         [](TMessage2InfoRec &r) { InitMessage2InfoRec(0, r); },
         [](TMessageBox2 *box) {
             EXPECT_FALSE(box->iconLabel()->pixmap().isNull());
             EXPECT_TRUE(box->button(0)->isVisible());
             // The button lives in an inner widget, so its position is mapped to the box before it
             // is compared with the icon. Even without any text the buttons must stay below the
             // icon.
             EXPECT_GE(box->button(0)->mapTo(box, QPoint(0, 0)).y(), box->iconLabel()->geometry().bottom());
             box->grab().save(QStringLiteral("/tmp/msgbox2_empty.png"));
             QTest::mouseClick(box->button(0), Qt::LeftButton);
         },
         6, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a new record, because the box writes to it and a preset or
        // agreement must not carry over.
        TMessage2InfoRec rec;
        c.fill(rec);
        EXPECT_EQ(run(rec, c.act), c.result);
        // Calling an empty std::function throws, so cases without a follow-up are skipped.
        if (c.after)
            c.after(rec);
    }
}

TEST(MessageBox2Test, SimpleMessagesThroughTheSink)
{
    ASSERT_NE(guiTestApp(), nullptr);
    TMessageBox2Sink sink;
    ScopedMessageSink scope(&sink);

    // Queued before the blocking call below, so it runs once the box is up.
    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<TMessageBox2 *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("確認"));
        // The line break in the message splits it over two line labels.
        EXPECT_EQ(box->lineLabel(0)->text(), QStringLiteral("上書きしますか？"));
        EXPECT_EQ(box->lineLabel(1)->text(), QStringLiteral("元のファイルは残りません。"));
        EXPECT_EQ(shownButtons(box), (QStringList{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")}));
        QTest::mouseClick(box->button(1), Qt::LeftButton);
    });
    EXPECT_EQ(ShowMessageBox(QStringLiteral("上書きしますか？\r\n元のファイルは残りません。"), MsgType::Confirmation,
                             MsgButtons::YesNo, QStringLiteral("確認")),
              mrNo);

    // Twenty lines: the fifteenth line shows the rest.
    QStringList twenty;
    // Five lines more than the box has labels for.
    for (int i = 1; i <= 20; ++i)
        twenty << QStringLiteral("%1行目").arg(i);
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<TMessageBox2 *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QStringList shown;
        for (int i = 0; i < 15; ++i)
            shown << box->lineLabel(i)->text();
        EXPECT_EQ(shown.join(QLatin1Char('\n')), twenty.join(QLatin1Char('\n')));
        const QRect last = box->lineLabel(14)->geometry();
        // The last label has grown to six rows and must still end above the buttons.
        EXPECT_LE(last.bottom(), box->button(0)->parentWidget()->y()) << "nothing cut off";
        box->grab().save(QStringLiteral("/tmp/msgbox2_twenty.png"));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    // Here a lone carriage return separates the lines, and it must split them as the pair of
    // characters did in the first message.
    EXPECT_EQ(ShowMessageBox(twenty.join(QLatin1Char('\r')), MsgType::Error), mrCancel);
}

// Enter answers the default button (the named one, else the first), Escape
// closes with 2, for every kind of box the program shows; the key goes where
// a user's key goes: to the focused control.
TEST(MessageBox2Test, EnterAndEscapeOnEveryKindOfBox)
{
    ASSERT_NE(guiTestApp(), nullptr);
    // enter and escape are the answers expected for each key. A focusIdx of 0 or more builds a
    // record and names that button as the default; index 2 on a box with one button falls back to
    // the first.
    struct Case {
        const char *what;
        MsgType type;
        MsgButtons buttons;
        int focusIdx; // -1: a simple message through the sink
        int enter;
        int escape;
    };
    const Case cases[] = {
        {"warning", MsgType::Warning, MsgButtons::Ok, -1, mrOk, mrCancel},
        {"information", MsgType::Information, MsgButtons::Ok, -1, mrOk, mrCancel},
        {"error", MsgType::Error, MsgButtons::Ok, -1, mrOk, mrCancel},
        {"confirmation Yes/No", MsgType::Confirmation, MsgButtons::YesNo, -1, mrYes, mrCancel},
        {"confirmation Yes/No/Cancel", MsgType::Confirmation, MsgButtons::YesNoCancel, -1, mrYes, mrCancel},
        {"confirmation OK/Cancel", MsgType::Confirmation, MsgButtons::OkCancel, -1, mrOk, mrCancel},
        {"composed, No named as default", MsgType::Confirmation, MsgButtons::YesNo, 1, mrNo, mrCancel},
        {"composed, Cancel named as default", MsgType::Confirmation, MsgButtons::YesNoCancel, 2, mrCancel, mrCancel},
        {"composed, a default index past the buttons", MsgType::Warning, MsgButtons::Ok, 2, mrOk, mrCancel},
    };
    TMessageBox2Sink sink;
    ScopedMessageSink scope(&sink);
    for (const Case &c : cases) {
        // Both Enter keys are tried because Qt reports the main one and the keypad one as
        // different keys.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            SCOPED_TRACE(std::string(c.what) + (key == Qt::Key_Escape ? " / Escape" : " / Enter"));
            bool acted = false;
            QTimer::singleShot(0, [&] {
                auto *box = qobject_cast<TMessageBox2 *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                acted = true;
                // A box without a focused control would get the key itself.
                QWidget *target = box->focusWidget() ? box->focusWidget() : box;
                // A real keypad Enter carries the keypad modifier, so the simulated one does too.
                QTest::keyClick(target, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
                // Ends the modal loop when the key had no effect; the result then matches neither
                // expected answer.
                if (box->isVisible())
                    box->done(-99); // the key did nothing
            });
            int result = 0;
            if (c.focusIdx < 0) {
                result = ShowMessageBox(QStringLiteral("よろしいですか？"), c.type, c.buttons);
            } else {
                // Builds the same kind of record by hand, since ShowMessageBox has no parameter
                // for the default button.
                TMessage2InfoRec rec = SimpleMessageRecord(QStringLiteral("よろしいですか？"), QString(), c.type, c.buttons);
                rec.DlgButtonFocusIdx = c.focusIdx;
                result = ExecuteMessageBox2(rec);
            }
            EXPECT_TRUE(acted);
            // Escape gives mrCancel for all these boxes, including those that show no Cancel
            // button.
            EXPECT_EQ(result, key == Qt::Key_Escape ? c.escape : c.enter);
        }
    }
}

// Enter follows the focus: a user who tabs to another button presses that one.
TEST(MessageBox2Test, EnterPressesTheFocusedButton)
{
    ASSERT_NE(guiTestApp(), nullptr);
    TMessage2InfoRec rec =
        SimpleMessageRecord(QStringLiteral("保存しますか？"), QString(), MsgType::Confirmation, MsgButtons::YesNoCancel);
    const int result = run(rec, [](TMessageBox2 *box) {
        // The first button is the default when the box opens, so Enter without the Tab below would
        // answer Yes.
        EXPECT_TRUE(box->button(0)->isDefault());
        QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
        // A failed ASSERT leaves just this lambda; the helper then closes the box with -99 and the
        // test ends normally.
        ASSERT_EQ(box->focusWidget(), box->button(1));
        QTest::keyClick(box->focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(result, mrNo);
}

// A box without an edit field answers its buttons' letters without Alt, as
// the platform's boxes do: Y for はい(&Y), N for いいえ(&N), either case; Alt
// with the letter still answers, and a letter no shown button has does nothing.
TEST(MessageBox2Test, LettersPressTheirButtons)
{
    ASSERT_NE(guiTestApp(), nullptr);
    // The letter goes in with its modifiers as a key press on the focused widget. Ctrl with a
    // letter is not an answer and leaves the box open, as does a letter that belongs to no button
    // shown.
    struct Case {
        const char *what;
        MsgButtons buttons;
        char letter;
        Qt::KeyboardModifiers mods;
        int result; // -99: the box stayed open
    };
    const Case cases[] = {
        {"Y on Yes/No", MsgButtons::YesNo, 'y', Qt::NoModifier, mrYes},
        {"N on Yes/No", MsgButtons::YesNo, 'n', Qt::NoModifier, mrNo},
        {"Shift+N on Yes/No", MsgButtons::YesNo, 'N', Qt::ShiftModifier, mrNo},
        {"N on Yes/No/Cancel", MsgButtons::YesNoCancel, 'n', Qt::NoModifier, mrNo},
        {"C on Yes/No/Cancel", MsgButtons::YesNoCancel, 'c', Qt::NoModifier, mrCancel},
        {"O on OK/Cancel", MsgButtons::OkCancel, 'o', Qt::NoModifier, mrOk},
        {"C on OK/Cancel", MsgButtons::OkCancel, 'c', Qt::NoModifier, mrCancel},
        {"Alt+N on Yes/No", MsgButtons::YesNo, 'n', Qt::AltModifier, mrNo},
        {"Ctrl+N on Yes/No", MsgButtons::YesNo, 'n', Qt::ControlModifier, -99},
        {"X on Yes/No", MsgButtons::YesNo, 'x', Qt::NoModifier, -99},
        {"Y on OK/Cancel", MsgButtons::OkCancel, 'y', Qt::NoModifier, -99},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TMessage2InfoRec rec = SimpleMessageRecord(QStringLiteral("上書きしますか？"), QString(), MsgType::Confirmation, c.buttons);
        const int result = run(rec, [&c](TMessageBox2 *box) {
            // Shortcuts such as Alt with a mnemonic work in the active window, so the box is
            // activated before the key is sent.
            QApplication::setActiveWindow(box);
            // Created before the key press, so a box that closes at once is still recorded and the
            // wait below is skipped.
            QSignalSpy finished(box, &QDialog::finished);
            QTest::keyClick(box->focusWidget(), c.letter, c.mods);
            // A mnemonic with Alt clicks as the mouse would, after a short press.
            if (c.mods == Qt::AltModifier && finished.isEmpty())
                finished.wait(2000);
        });
        EXPECT_EQ(result, c.result);
    }
}

// The platform's standard box as a sink: the same keys, the same answers
// (Escape on a box without Cancel answers No, or the only button).
TEST(StandardMessageBoxTest, EnterAndEscape)
{
    ASSERT_NE(guiTestApp(), nullptr);
    // The answers belong to the platform's box and differ from those of the composed one: Escape
    // gives No on Yes/No and Yes on a box that has just that button, where the composed box gives
    // Cancel.
    struct Case {
        MsgButtons buttons;
        int enter;
        int escape;
    };
    const Case cases[] = {
        {MsgButtons::Ok, mrOk, mrOk},
        {MsgButtons::OkCancel, mrOk, mrCancel},
        {MsgButtons::YesNo, mrYes, mrNo},
        {MsgButtons::YesNoCancel, mrYes, mrCancel},
        {MsgButtons::Yes, mrYes, mrYes},
    };
    TStandardMessageSink sink;
    ScopedMessageSink scope(&sink);
    for (const Case &c : cases) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            // The trace is a number: the button set times ten, plus one for the Escape run.
            SCOPED_TRACE(int(c.buttons) * 10 + (key == Qt::Key_Escape));
            bool acted = false;
            bool stillOpen = false;
            QTimer::singleShot(0, [&] {
                QWidget *box = QApplication::activeModalWidget();
                if (!box)
                    return;
                acted = true;
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, key);
                // Noted before the box is closed by force, because afterwards it would be hidden
                // in either case and the check below could not tell the difference.
                stillOpen = box->isVisible();
                // Lets the blocking call return even if the key did nothing.
                if (stillOpen)
                    box->close();
            });
            const int result = ShowMessageBox(QStringLiteral("よろしいですか？"), MsgType::Confirmation, c.buttons);
            EXPECT_TRUE(acted);
            EXPECT_FALSE(stillOpen) << "the key closes the box";
            EXPECT_EQ(result, key == Qt::Key_Escape ? c.escape : c.enter);
        }
    }
}

} // namespace
