/*
 * Checks a TTavrelExDateEdit through its real child fields, combos and focus moves. Reading
 * DateTime() or a part such as Month() runs the input check: a failure gives nullopt, sets
 * ErrorKinds(), sends a message unless DisplayError is off and may move the focus to the field to
 * correct. DateWindow routes those messages into a recording sink, so their text and number can be
 * compared. Some steps put the focus outside first, so that a focus found inside proves that the
 * check moved it.
 */
#include "controls/TavrelExDateEdit.h"
#include "support/TestValues.h"
#include "foundation/MessageSink.h"
#include "GuiTestApp.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using tvtest::D;

struct DateWindow {
    QApplication *app = guiTestApp();
    RecordingMessageSink sink;
    // scoped is given the address of sink, so sink is declared first and outlives it; window is
    // destroyed before both, while messages still have a receiver.
    ScopedMessageSink scoped{&sink};
    QWidget window;
    TTavrelExDateEdit *edit;
    QLineEdit *after;

    DateWindow()
    {
        guiTestApp();
        edit = new TTavrelExDateEdit(&window);
        edit->move(4, 4);
        after = new QLineEdit(&window);
        after->setGeometry(4, 80, 80, 24);
        window.resize(420, 120);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    QLineEdit *field(TExDatePart p) { return edit->edit(p); }
    void type(TExDatePart p, const QString &text)
    {
        // keyClicks adds to what is there, hence the clear; unlike setText() the keys go through
        // the field's own filter.
        field(p)->clear();
        QTest::keyClicks(field(p), text);
    }
};

} // namespace

TEST(TavrelExDateEditTest, TypedEraDateAndErrors)
{
    DateWindow w;
    TTavrelExDateEdit &e = *w.edit;
    EXPECT_TRUE(e.IsEmpty());
    // An empty control has a value, TDateTime(0); nullopt is kept for a failed check.
    EXPECT_EQ(e.DateTime(), TDateTime(0)); // empty and allowed

    e.GengoCombo()->setCurrentIndex(e.GengoCombo()->findText("令和"));
    w.type(TExDatePart::Year, "5");
    w.type(TExDatePart::Month, "4");
    w.type(TExDatePart::Day, "3");
    // Year 1 of 令和 is 2019, so year 5 is 2019 + 5 - 1 = 2023.
    ASSERT_EQ(e.DateTime(), D(2023, 4, 3));
    EXPECT_EQ(e.Year(), 2023);
    EXPECT_EQ(e.GengoYear(), 5);
    EXPECT_EQ(e.GengoStr(), QString("令和"));
    EXPECT_EQ(w.sink.count(), 0);

    // 30 February: the message, the year field gets the focus, the value stays.
    w.after->setFocus();
    w.type(TExDatePart::Month, "2");
    w.type(TExDatePart::Day, "30");
    w.after->setFocus();
    EXPECT_EQ(e.DateTime(), std::nullopt);
    ASSERT_EQ(w.sink.count(), 1);
    EXPECT_EQ(w.sink.last().text, "日付が正しくありません（変換できません）．　　");
    EXPECT_EQ(w.sink.last().caption, "日付時刻入力");
    EXPECT_EQ(w.sink.last().type, MsgType::Information);
    EXPECT_TRUE(e.ErrorKinds() == TTavrelExDateEditErrors({derDateError}));
    // A date that does not exist is charged to the year field, although the 30 was typed in the
    // day.
    EXPECT_TRUE(w.field(TExDatePart::Year)->hasFocus());

    // Without DisplayError the check fails silently.
    e.setDisplayError(false);
    // Month() checks the whole input too, so the 2 in the month field is not handed out while the
    // date is bad.
    EXPECT_EQ(e.Month(), std::nullopt);
    EXPECT_EQ(w.sink.count(), 1);

    // Fields take digits only.
    w.type(TExDatePart::Day, "a1b2");
    EXPECT_EQ(w.field(TExDatePart::Day)->text(), "12");
    w.type(TExDatePart::Month, "12");
    EXPECT_EQ(e.DateTime(), D(2023, 12, 12));
}

TEST(TavrelExDateEditTest, EmptyFieldsAndCanEmpty)
{
    DateWindow w;
    TTavrelExDateEdit &e = *w.edit;
    e.setCanEmpty(false);
    EXPECT_EQ(e.DateTime(), std::nullopt);
    EXPECT_EQ(w.sink.last().text, "入力欄が全て空白です．　　");
    EXPECT_TRUE(e.ErrorKinds() == TTavrelExDateEditErrors({derAllEmpty}));
    EXPECT_TRUE(e.IsEmpty());

    // The first empty part in order (era, year, month, ...) takes the focus.
    w.type(TExDatePart::Year, "5");
    EXPECT_EQ(e.DateTime(), std::nullopt);
    EXPECT_EQ(w.sink.last().text, "空白の入力欄があります．　　");
    EXPECT_TRUE(e.GengoCombo()->hasFocus());
    // With the era chosen and the year typed, the month is the next gap.
    e.GengoCombo()->setCurrentIndex(0);
    EXPECT_EQ(e.DateTime(), std::nullopt);
    EXPECT_TRUE(w.field(TExDatePart::Month)->hasFocus());
    EXPECT_FALSE(e.IsEmpty());
}

TEST(TavrelExDateEditTest, TimeLimitsFocusTheirField)
{
    struct Case {
        bool ampm;
        const char *hour;
        const char *minute;
        const char *message;
        TExDatePart focus;
    } cases[] = {
        {false, "24", "0", "時刻の入力可能な値は23時59分59秒までです．　　", TExDatePart::Hour},
        {true, "12", "0", "時刻の入力可能な値は11時59分59秒までです．　　", TExDatePart::Hour},
        {true, "3", "60", "時刻の入力可能な値は11時59分59秒までです．　　", TExDatePart::Minute},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hour);
        DateWindow w;
        TTavrelExDateEdit &e = *w.edit;
        e.setEditStyle(desYearMonthDayHM);
        e.setEditAmpm(c.ampm);
        ASSERT_TRUE(e.setDateTime(D(2023, 4, 3)));
        // Setting a midnight value leaves the time fields as they are, so AM/PM is chosen here by
        // hand.
        if (c.ampm)
            e.AmpmCombo()->setCurrentIndex(0);
        w.type(TExDatePart::Hour, c.hour);
        w.type(TExDatePart::Minute, c.minute);
        w.after->setFocus();
        EXPECT_EQ(e.DateTime(), std::nullopt);
        EXPECT_EQ(w.sink.last().text, QString::fromUtf8(c.message));
        EXPECT_TRUE(w.field(c.focus)->hasFocus());
    }
}

TEST(TavrelExDateEditTest, RangeErasAndValuesFromCode)
{
    DateWindow w;
    TTavrelExDateEdit &e = *w.edit;
    e.SetGengoRec(BuiltinGengoTable());
    EXPECT_EQ(e.GengoCombo()->count(), 5);
    e.setMinDate(D(2020, 1, 1));
    e.setMaxDate(D(2022, 12, 31));
    // Both limits lie in 令和, so the other four eras drop out.
    ASSERT_EQ(e.GengoCombo()->count(), 1);
    EXPECT_EQ(e.GengoCombo()->itemText(0), "令和");
    // Out of range is not an error: the value is pulled up to 2020-01-01, which is year 2 of 令和.
    ASSERT_TRUE(e.setDateTime(D(2019, 6, 1)));
    EXPECT_EQ(w.field(TExDatePart::Year)->text(), "2");
    EXPECT_EQ(w.field(TExDatePart::Month)->text(), "1");
    EXPECT_EQ(e.DateTime(), D(2020, 1, 1));

    // A value that is no date.
    EXPECT_FALSE(e.setDateTime(TDateTime(1e9)));
    EXPECT_TRUE(e.ErrorKinds() == TTavrelExDateEditErrors({derSetDateTimeError}));
    EXPECT_EQ(w.sink.last().text, "正しくない日付時刻型の値がセットされました．　　");
    EXPECT_EQ(e.DateTime(), D(2020, 1, 1));

    // Switching the era form re-reads and shows the value again.
    ASSERT_TRUE(e.setGengo(rsBoth));
    // The western entry is put in front, so 令和 moves to index 1 and must stay selected there.
    EXPECT_EQ(e.GengoCombo()->itemText(0), "西暦");
    EXPECT_EQ(e.GengoCombo()->currentText(), "令和");
    e.GengoCombo()->setCurrentIndex(0);
    w.type(TExDatePart::Year, "2021");
    EXPECT_EQ(e.DateTime(), D(2021, 1, 1));
    ASSERT_TRUE(e.setGengo(rsSeireki));
    EXPECT_EQ(w.field(TExDatePart::Year)->text(), "2021");
}

TEST(TavrelExDateEditTest, LayoutByStyle)
{
    guiTestApp();
    struct Case {
        TTavrelExDateEditStyle style;
        const char *parts; // gengo year month day ampm hour minute second
    } cases[] = {
        {desYearMonthDayHMS, "GYMDAHNS"}, {desYearMonth, "GYM-----"}, {desYear, "GY------"},
        {desHourMinute, "----AHN-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parts);
        QWidget host;
        auto *e = new TTavrelExDateEdit(&host);
        e->setEditAmpm(true);
        e->setEditStyle(c.style);
        // isVisible() is true only if the parent is shown as well, so the host has to be shown
        // before the parts are read.
        host.show();
        // Same order as the letters in parts; N is the minute, as M is taken by the month.
        const QWidget *parts[] = {e->GengoCombo(),          e->edit(TExDatePart::Year),
                                  e->edit(TExDatePart::Month), e->edit(TExDatePart::Day),
                                  e->AmpmCombo(),           e->edit(TExDatePart::Hour),
                                  e->edit(TExDatePart::Minute), e->edit(TExDatePart::Second)};
        QString got;
        for (int i = 0; i < 8; ++i)
            got += parts[i]->isVisible() ? QChar(u"GYMDAHNS"[i]) : QChar(u'-');
        EXPECT_EQ(got, QString::fromLatin1(c.parts));
        // QRect::right() is the last pixel inside, hence the + 1: the control must end exactly
        // where its rightmost visible child does.
        int right = 0;
        for (const QWidget *p : e->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (p->isVisible())
                right = std::max(right, p->geometry().right() + 1);
        EXPECT_EQ(e->width(), right);
    }

    QWidget host;
    auto *e = new TTavrelExDateEdit(&host);
    e->setEditStyle(desYearMonthDayHM);
    const int row = e->singleHeight();
    EXPECT_EQ(e->height(), row);
    // A negative space width moves the time to a second row, with 4 as the gap between the rows.
    e->setSpaceWidth(-4);
    EXPECT_EQ(e->height(), 2 * row + 4);
    EXPECT_EQ(e->edit(TExDatePart::Hour)->geometry().topLeft(), QPoint(0, row + 4));
    e->setEditAmpm(true);
    host.resize(400, 100);
    host.show();
    e->setDateTime(TDateTime(D(2023, 4, 3).value() + 15.5 / 24));
    e->grab().save("/tmp/exdate_two_rows.png");
    EXPECT_EQ(e->AmpmCombo()->currentText(), "午後");
}

TEST(TavrelExDateEditTest, KeysAndBadReadInASlot)
{
    DateWindow w;
    TTavrelExDateEdit &e = *w.edit;
    e.setDateTime(D(2023, 4, 3));
    w.field(TExDatePart::Year)->setFocus();
    QTest::keyClick(w.field(TExDatePart::Year), Qt::Key_Return);
    EXPECT_TRUE(w.field(TExDatePart::Month)->hasFocus());
    QTest::keyClick(w.field(TExDatePart::Month), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(w.field(TExDatePart::Year)->hasFocus());
    QTest::keyClick(w.field(TExDatePart::Year), Qt::Key_Tab);
    QTest::keyClick(w.field(TExDatePart::Month), Qt::Key_Tab);
    QTest::keyClick(w.field(TExDatePart::Day), Qt::Key_Return);
    EXPECT_TRUE(w.after->hasFocus());

    // A slot that reads a bad date returns normally and sees no value.
    w.type(TExDatePart::Day, "32");
    auto *button = new QPushButton("OK", &w.window);
    button->setGeometry(200, 80, 60, 24);
    // A child added to a window already on screen stays hidden until shown.
    button->show();
    bool returned = false;
    // Starts as a real date, so that the nullopt below can only come from the slot.
    std::optional<TDateTime> seen = D(1999, 1, 1);
    QObject::connect(button, &QPushButton::clicked, [&] {
        seen = e.DateTime();
        returned = true;
    });
    // mouseClick() delivers the events before it returns, so the slot has run by the next line.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(returned);
    EXPECT_EQ(seen, std::nullopt);
    EXPECT_TRUE(w.field(TExDatePart::Year)->hasFocus());

    // ExitCheck: leaving with a bad day reports and keeps the focus inside.
    e.setExitCheck(true);
    // Earlier reads have reported already, so the new message is counted from here. The day still
    // holds 32.
    const int before = w.sink.count();
    w.field(TExDatePart::Day)->setFocus();
    w.after->setFocus();
    EXPECT_EQ(w.sink.count(), before + 1);
    // Which field gets the focus is left open; it must just not have escaped to after.
    EXPECT_TRUE(e.isAncestorOf(QApplication::focusWidget()));
    w.window.grab().save("/tmp/exdate.png");
}
