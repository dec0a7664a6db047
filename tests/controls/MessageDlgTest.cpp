// The older message box: kinds, OK gating, the memo.
#include "controls/MessageDlg.h"
#include "controls/xControls.h"
#include "controls/xPlButton.h"

#include "GuiTestApp.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs ExecuteMessageBox and lets act drive the open box. The zero-delay timer is queued before
// the modal call blocks, so its lambda runs inside the box's own event loop and finds the box as
// the active modal widget. Returns the box's result, or -99 when act left it open.
int run(const TMessageInfoRec &rec, const std::function<void(TMessageBox *)> &act)
{
    // Shows that the lambda really met a TMessageBox. Without it, a run in which none of act's
    // checks took place could still pass on its result alone.
    bool acted = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<TMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        acted = true;
        act(box);
        // A press that worked has already hidden the box, and done() here would overwrite its
        // result. A box still showing is ended with -99, so a press without effect becomes a
        // comparable value instead of a test that hangs.
        if (box->isVisible())
            box->done(-99);
    });
    const int result = ExecuteMessageBox(rec);
    EXPECT_TRUE(acted);
    return result;
}

TEST(MessageBoxTest, Kinds)
{
    ASSERT_NE(guiTestApp(), nullptr);
    enum Press { PressOk, PressCancel, PressF12, PressEscape, CheckThenOk };
    // The shown and enabled columns describe the box before the press, result what run returns
    // after it. For kind 1 the right-hand button is the OK, so PressCancel gives 1 there but 2 for
    // kind 0. Kind 9 expects the same as kind 0.
    struct Case {
        int kind;
        Press press;
        bool okShown;        // the left OK button
        QString rightCaption; // the right-hand button
        bool agreeShown;
        bool okEnabled;
        int result;
    } cases[] = {
        {0, PressOk, true, QStringLiteral("キャンセル"), false, true, 1},
        {0, PressCancel, true, QStringLiteral("キャンセル"), false, true, 2},
        {0, PressF12, true, QStringLiteral("キャンセル"), false, true, 1},
        {0, PressEscape, true, QStringLiteral("キャンセル"), false, true, 2},
        {1, PressCancel, false, QStringLiteral("OK"), false, true, 1},
        {1, PressF12, false, QStringLiteral("OK"), false, true, 1},
        {2, PressF12, true, QStringLiteral("キャンセル"), true, false, -99}, // OK may not be pressed yet
        {2, CheckThenOk, true, QStringLiteral("キャンセル"), true, false, 1},
        {3, PressOk, true, QStringLiteral("キャンセル"), true, true, 1},
        {9, PressOk, true, QStringLiteral("キャンセル"), false, true, 1},
    };
    for (const Case &c : cases) {
        TMessageInfoRec rec;
        // Called before the fields are set, on a fresh record for each case, so nothing carries
        // over from the case before.
        InitMessageInfoRec(rec);
        rec.MessageType = c.kind;
        rec.WindowTitle = QStringLiteral("データの更新");
        rec.MainCaption = QStringLiteral("次のオペレータがデータを使用しています。");
        rec.MessageCaption = QStringList{QStringLiteral("0001 山田"), QStringLiteral("0002 佐藤")};
        rec.AgreeCaption = QStringLiteral("上記を確認しました");
        const int result = run(rec, [&](TMessageBox *box) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("データの更新"));
            EXPECT_EQ(box->okButton()->isVisible(), c.okShown) << c.kind;
            EXPECT_EQ(box->cancelButton()->CaptionA().Caption(), c.rightCaption) << c.kind;
            EXPECT_EQ(box->agreeBox()->isVisible(), c.agreeShown) << c.kind;
            EXPECT_EQ(box->okButton()->isEnabled(), c.okEnabled) << c.kind;
            EXPECT_EQ(box->mainLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
            EXPECT_TRUE(box->messageArea()->isVisible());
            EXPECT_EQ(box->messageArea()->toPlainText(), QStringLiteral("0001 山田\n0002 佐藤"));
            if (c.kind == 2 && c.press == CheckThenOk)
                box->grab().save(QStringLiteral("/tmp/msgbox_agree.png"));
            switch (c.press) {
            case PressOk: QTest::mouseClick(box->okButton(), Qt::LeftButton); break;
            case PressCancel: QTest::mouseClick(box->cancelButton(), Qt::LeftButton); break;
            case PressF12: QTest::keyClick(box, Qt::Key_F12); break;
            case PressEscape: QTest::keyClick(box, Qt::Key_Escape); break;
            case CheckThenOk:
                // Aimed near the left edge, where a check box has its indicator; without a point,
                // mouseClick hits the centre of the widget, which may lie beyond the caption. The
                // three clicks go on, off, on, so OK is enabled again for the last press.
                QTest::mouseClick(box->agreeBox(), Qt::LeftButton, {}, QPoint(8, box->agreeBox()->height() / 2));
                EXPECT_TRUE(box->okButton()->isEnabled());
                QTest::mouseClick(box->agreeBox(), Qt::LeftButton, {}, QPoint(8, box->agreeBox()->height() / 2));
                EXPECT_FALSE(box->okButton()->isEnabled()) << "unchecking disables it again";
                QTest::mouseClick(box->agreeBox(), Qt::LeftButton, {}, QPoint(8, box->agreeBox()->height() / 2));
                QTest::mouseClick(box->okButton(), Qt::LeftButton);
                break;
            }
            // Handles events the press has posted before run looks at isVisible().
            QCoreApplication::processEvents();
        });
        EXPECT_EQ(result, c.result) << "kind " << c.kind << " press " << c.press;
    }
}

TEST(MessageBoxTest, NoLinesHideTheMemoAndAnEmptyAgreeCaptionStaysEmpty)
{
    ASSERT_NE(guiTestApp(), nullptr);
    TMessageInfoRec rec;
    InitMessageInfoRec(rec);
    // In Kinds this kind shows the agree box with OK already enabled. AgreeCaption and
    // MessageCaption are not assigned here, which is what the first run checks.
    rec.MessageType = 3;
    rec.MainCaption = QStringLiteral("バックアップを作成せずに続行しますか？");
    int withLines = 0;
    int without = 0;
    run(rec, [&](TMessageBox *box) {
        EXPECT_FALSE(box->messageArea()->isVisible());
        EXPECT_TRUE(box->agreeBox()->isVisible());
        EXPECT_TRUE(box->agreeBox()->text().isEmpty());
        EXPECT_GT(box->agreeBox()->geometry().bottom(), box->mainLabel()->geometry().bottom());
        // geometry() is relative to a widget's parent, so the button's top is mapped into the
        // box's coordinates before comparing.
        EXPECT_LT(box->agreeBox()->geometry().bottom(), box->okButton()->mapTo(box, QPoint(0, 0)).y());
        without = box->height();
        box->grab().save(QStringLiteral("/tmp/msgbox_nolines.png"));
        QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
    });
    // The same record goes in again with only the lines added, so the difference in height comes
    // from the memo alone.
    rec.MessageCaption = QStringList{QStringLiteral("一")};
    run(rec, [&](TMessageBox *box) {
        withLines = box->height();
        box->grab().save(QStringLiteral("/tmp/msgbox_lines.png"));
        QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(withLines, 293);
    // Pins the height without lines too: 293 - 156 = 137.
    EXPECT_EQ(withLines - without, 156);
}

} // namespace
