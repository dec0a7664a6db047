#include "FocusMarks.h"
#include "GuiTestApp.h"
#include "controls/ButtonKeys.h"
#include "controls/FocusStyle.h"
#include "controls/KikanPanel16.h"
#include "controls/ReadOnlyMemo.h"
#include "controls/xPlButton.h"
#include "support/TestValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using tvtest::D;

// A window (or a dialog) whose controls the keyboard walks through with Tab.
struct FocusWindow {
    QApplication *app = guiTestApp();
    std::unique_ptr<QWidget> owned;
    QWidget *window;
    QHBoxLayout *layout;

    explicit FocusWindow(bool ADialog = false)
        : owned(ADialog ? new QDialog : new QWidget), window(owned.get()), layout(new QHBoxLayout(window))
    {
        InstallButtonKeys();
    }

    template <class W>
    W *add(W *AWidget)
    {
        layout->addWidget(AWidget);
        return AWidget;
    }
    void show()
    {
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Moves the focus with the Tab key until AWidget has it.
    void tabTo(QWidget *AWidget)
    {
        for (int i = 0; i < 8 && !AWidget->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
        ASSERT_TRUE(AWidget->hasFocus());
    }
};

} // namespace

// Each kind of control shows the dotted rectangle inside it while it has the
// focus (also when a key moved the focus there), and none without it.
TEST(FocusMarkTest, ControlsShowTheDottedRectangleOnlyWithTheFocus)
{
    const struct Case {
        const char *name;
        std::function<QWidget *()> make;
    } cases[] = {
        {"push button", [] { return new QPushButton(QStringLiteral("ｷｬﾝｾﾙ")); }},
        {"check box", [] { return new QCheckBox(QStringLiteral("共有データの取得と保管を自動化する")); }},
        {"radio button", [] { return new QRadioButton(QStringLiteral("税込み")); }},
        {"combo box",
         [] {
             auto *c = new QComboBox;
             c->addItem(QStringLiteral("ローカルディスク"));
             return c;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FocusWindow w;
        QWidget *control = w.add(c.make());
        QPushButton *other = w.add(new QPushButton(QStringLiteral("他")));
        w.show();
        w.tabTo(control);
        const QImage focused = control->grab().toImage();
        saveShot(control, QByteArray(c.name).replace(' ', '_').prepend("focus_").constData());
        w.tabTo(other);
        const QImage plain = control->grab().toImage();
        EXPECT_GE(dottedRun(focused, qRgb(0, 0, 0)), 15);
        EXPECT_GE(dottedRun(focused, qRgb(0, 0, 0), true), 5);
        EXPECT_LT(dottedRun(plain, qRgb(0, 0, 0)), 8);
        EXPECT_LT(dottedRun(plain, qRgb(0, 0, 0), true), 5);
    }
}

// The default mark (the blue frame) is on the push button with the focus and
// on no other; with the focus in the edit it is back on the window's default
// button. The dotted rectangle stays with the focus alone. Over the wizard's
// plain buttons in a window, the program's own buttons in a dialog, and a
// dialog's buttons where Qt moves the default itself (auto-default) beside
// one that is not.
TEST(FocusMarkTest, OnlyTheFocusedButtonCarriesTheDefaultMark)
{
    struct Window {
        const char *name;
        std::function<QAbstractButton *(FocusWindow &, QList<QAbstractButton *> &)> make; // answers the default
    };
    const auto push = [](FocusWindow &w, const char *caption) {
        return w.add(new QPushButton(QString::fromUtf8(caption)));
    };
    const Window windows[] = {
        {"wizard buttons in a window",
         [&](FocusWindow &w, QList<QAbstractButton *> &buttons) {
             auto *next = push(w, "次へ(&N)＞");
             buttons = {push(w, "＜戻る(&B)"), next, push(w, "ｷｬﾝｾﾙ")};
             next->setDefault(true);
             return next;
         }},
        {"the program's buttons",
         [](FocusWindow &w, QList<QAbstractButton *> &buttons) {
             auto *ok = w.add(new TxPlButton);
             ok->CaptionA().setCaption(QStringLiteral("OK"));
             ok->setDefault(true);
             auto *cancel = w.add(new TxPlButton);
             cancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
             buttons = {ok, cancel};
             return ok;
         }},
        {"a dialog's auto-default buttons",
         [&](FocusWindow &w, QList<QAbstractButton *> &buttons) {
             auto *f5 = push(w, "F5:削除");
             f5->setAutoDefault(false);
             auto *ok = push(w, "OK");
             buttons = {f5, ok, push(w, "キャンセル")};
             ok->setDefault(true);
             return ok;
         }},
    };
    for (const Window &win : windows) {
        FocusWindow w(std::string_view(win.name).starts_with("a dialog"));
        auto *edit = w.add(new QLineEdit);
        QList<QAbstractButton *> buttons;
        QAbstractButton *defaultButton = win.make(w, buttons);
        w.show();
        SCOPED_TRACE(win.name);
        ExpectDefaultMarkFollowsFocus(
            edit, buttons, defaultButton, [&](QWidget *AStop) { w.tabTo(AStop); },
            [](QAbstractButton *AButton, const QImage &AImage, QWidget *AFocus) {
                if (qobject_cast<QPushButton *>(AButton)) { // the program's buttons draw their own dots
                    EXPECT_EQ(dottedRun(AImage, qRgb(0, 0, 0)) >= 15, AButton == AFocus);
                }
            });
        saveShot(w.window, QByteArray(win.name).prepend("default_mark_").replace(' ', '_').constData());
    }
}

// The period panel with its focus: a dotted rectangle inside the chosen cells,
// white over their navy, from the first chosen cell to the last; the whole
// year chosen leaves no grey to show the focus by.
TEST(FocusMarkTest, PeriodPanelMarksTheChosenCells)
{
    const struct Case {
        const char *name;
        int st, ed;
    } cases[] = {{"whole year", 0, 14}, {"three months", 4, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FocusWindow w;
        auto *panel = w.add(new TxKikanPanel16);
        panel->setFixedSize(248, 22);
        QPushButton *other = w.add(new QPushButton(QStringLiteral("次へ")));
        panel->SetKikan(D(2023, 4, 1), D(2024, 3, 31), D(2023, 4, 1), 99);
        panel->setStno(c.st);
        panel->setEdno(c.ed);
        w.show();
        w.tabTo(panel);
        const QImage focused = panel->grab().toImage();
        saveShot(panel, QByteArray(c.name).replace(' ', '_').prepend("focus_panel_").constData());
        w.tabTo(other);
        const QImage plain = panel->grab().toImage();

        const QRect chosen = (panel->cellRect(c.st) | panel->cellRect(c.ed)).adjusted(1, 1, -1, -1);
        const QRgb white = qRgb(255, 255, 255);
        const QRect top(chosen.left(), chosen.top(), chosen.width(), 1);
        EXPECT_GE(dottedRun(focused, white, false, top), chosen.width() - 1);
        EXPECT_GE(dottedRun(focused, white, true, QRect(chosen.left(), 0, 1, panel->height())), chosen.height() - 1);
        EXPECT_GE(dottedRun(focused, white, true, QRect(chosen.right(), 0, 1, panel->height())), chosen.height() - 1);
        EXPECT_LT(dottedRun(plain, white), 4);
    }
}

// The read-only summary has no caret: the dotted rectangle inside its text
// area shows the focus.
TEST(FocusMarkTest, ReadOnlySummaryShowsTheFocus)
{
    FocusWindow w;
    auto *memo = w.add(new TxReadOnlyMemo);
    memo->setPlainText(QStringLiteral("【対象データ】\n 0001 デモ商事\n【対象期間】\n 令和5年4月～令和6年3月"));
    memo->setFixedSize(300, 120);
    QPushButton *other = w.add(new QPushButton(QStringLiteral("完了")));
    w.show();
    w.tabTo(memo);
    const QImage focused = memo->grab().toImage();
    saveShot(memo, "focus_memo");
    w.tabTo(other);
    const QImage plain = memo->grab().toImage();
    const QRect area = memo->viewport()->geometry();
    EXPECT_GE(dottedRun(focused, qRgb(0, 0, 0), false, area), area.width() - 4);
    EXPECT_GE(dottedRun(focused, qRgb(0, 0, 0), true, area), area.height() - 4);
    EXPECT_LT(dottedRun(plain, qRgb(0, 0, 0)), 8);
}

// Paging through a long summary with the focus keeps one rectangle at the
// edge of the text area: no copy of its lines is scrolled into the text.
TEST(FocusMarkTest, ReadOnlySummaryKeepsItsMarkAtTheEdgeWhenPaging)
{
    FocusWindow w;
    auto *memo = w.add(new TxReadOnlyMemo);
    QStringList lines;
    for (int i = 1; i <= 80; ++i)
        lines << QStringLiteral("%1 行目").arg(i);
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    memo->setFixedSize(300, 200);
    w.show();
    w.tabTo(memo);
    for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Down, Qt::Key_PageUp}) {
        SCOPED_TRACE(int(key));
        QTest::keyClick(memo, key);
        const QRect area(memo->viewport()->mapTo(w.window, QPoint(0, 0)), memo->viewport()->size());
        const QList<int> edges{1, area.height() - 2};
        QList<int> dottedRows;
        // What the window shows (a grab would draw the memo afresh), once the
        // paints the scroll queued are done.
        const bool settled = QTest::qWaitFor(
            [&] {
                const QImage shown = w.window->screen()->grabWindow(w.window->winId()).toImage();
                dottedRows.clear();
                for (int y = area.top(); y <= area.bottom(); ++y)
                    if (dottedRun(shown, qRgb(0, 0, 0), false, QRect(area.left(), y, area.width(), 1))
                        >= area.width() - 4)
                        dottedRows << y - area.top();
                return dottedRows == edges;
            },
            3000);
        EXPECT_TRUE(settled);
        EXPECT_EQ(dottedRows, edges);
    }
}
