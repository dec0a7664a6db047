/*
 * Sends synthetic key, focus and input-method events to a TTavrelEdit standing between two plain
 * line edits, then checks its text, cursor, reported auto-next result and where the focus went.
 * Settings are applied before the keys, because the edit reacts to them while typing. Focus is
 * input as well: leaving the field formats the number and entering it brings the plain digits
 * back. A new window per case keeps text and results from carrying over.
 */
#include "controls/TavrelEdit.h"
#include "GuiTestApp.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The edit sits second in creation order, which is Qt's default tab order, so moving on lands in
// after. app is declared before window because members are initialised in that order and a QWidget
// needs an existing QApplication. The three fields belong to window and are deleted with it.
struct EditWindow {
    QApplication *app = guiTestApp();
    QWidget window;
    QLineEdit *before;
    TTavrelEdit *edit;
    QLineEdit *after;

    EditWindow()
    {
        before = new QLineEdit(&window);
        before->setGeometry(0, 0, 100, 24);
        edit = new TTavrelEdit(&window);
        edit->setGeometry(0, 30, 160, 24);
        after = new QLineEdit(&window);
        after->setGeometry(0, 60, 100, 24);
        window.resize(200, 100);
        window.show();
        // Focus goes to a widget of the active window; without this step setFocus() would just be
        // remembered and hasFocus() would stay false.
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }
};

// Types a text key by key; characters outside ASCII come as key events with text only.
void typeKeys(QWidget *w, const QString &keys)
{
    for (const QChar ch : keys) {
        if (ch.unicode() < 0x80) {
            // The char form maps control characters to keys too, so a \b in a case's keys arrives
            // as Backspace.
            QTest::keyClick(w, char(ch.unicode()));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// The input dialog's amount field.
void amountField(TTavrelEdit &e)
{
    e.setEditStyle(esNumericMinus);
    e.setOutputFormat("#,##0");
    e.setComma(true);
    e.setZero3Key(zkDot);
    e.setMaxLength(11);
    e.clear();
}

} // namespace

TEST(TavrelEditTest, KeySequences)
{
    struct Case {
        const char *name;
        std::function<void(TTavrelEdit &)> setup;
        const char *keys;
        bool leave; // Tab away afterwards
        const char *text;
        int cursor; // -1: not checked
        TAutoNextCtls result;
        bool focusMovedOn;
    };
    auto floatField = [](TTavrelEdit &e) { e.setEditStyle(esFloat); };
    // A trailing minus flips the sign without regrouping: 1234 becomes -1234, and the separator
    // returns on leaving. Typed again it flips back, so 12-3- runs 12, -12, -123, 123. In the last
    // row three kana need six bytes of five, so the third is refused whole and four bytes stay.
    const Case cases[] = {
        {"amount with separators while typing", amountField, "1234567", false, "1,234,567", 9, {}, false},
        {"eleven digits, separators not counted", amountField, "123456789012", false, "12,345,678,901", 14, {}, false},
        {"minus negates", amountField, "1234-", false, "-1234", 5, {}, false},
        {"minus negates, formatted on leaving", amountField, "1234-", true, "-1,234", -1, {}, true},
        {"minus in an empty field", amountField, "-", false, "-", 1, {}, false},
        {"minus twice gives the value back", amountField, "12-3-", false, "123", -1, {}, false},
        {"dot types 000", amountField, "12.", false, "12,000", 6, {}, false},
        {"letters are refused", amountField, "1a2", false, "12", 2, {}, false},
        {"float: dot in an empty field refused", floatField, ".", false, "", 0, {}, false},
        {"float: second dot jumps after the first", floatField, "1.5.", false, "1.5", 2, {}, false},
        {"float: backspace jumps over the dot", floatField, "1.\b", false, "1.", 1, {}, false},
        {"float: zero keys off with a decimal zero2 key",
         [](TTavrelEdit &e) {
             e.setEditStyle(esFloat);
             // The dot is needed as the decimal point here, so both zero keys are switched off: in
             // 1/.5 the slash types nothing and the dot gives 1.5.
             e.setZero2Key(zkDot);
             e.setZero3Key(zkSlash);
         },
         "1/.5", false, "1.5", -1, {}, false},
        {"one decimal rounds down on leaving",
         [](TTavrelEdit &e) {
             e.setEditStyle(esFloat);
             e.setOutputFormat("0.0");
         },
         "12.39", true, "12.3", -1, {}, true},
        {"upper bound",
         [](TTavrelEdit &e) {
             e.setEditStyle(esNumeric);
             // 1 and 15 pass; the third key makes 150, which is replaced by 100 at once, without
             // waiting for the field to be left.
             e.setNumericMax(100);
         },
         "150", false, "100", 3, {}, false},
        {"lower bound with max 0",
         [](TTavrelEdit &e) {
             e.setEditStyle(esNumericMinus);
             // With just the lower bound set, the range is -50 to 0, so 5 is pulled down to 0.
             e.setNumericMin(-50);
         },
         "5", false, "0", 1, {}, false},
        {"byte limit moves on",
         [](TTavrelEdit &e) {
             // The sixth letter fills the limit. typeKeys still sends the g to this edit, where it
             // must not get in.
             e.setMaxLengthB(6);
             e.setAutoNextCtls(acMaxLength);
         },
         "abcdefg", false, "abcdef", -1, {}, true}, // leaving clears the result
        {"byte limit counts kanji twice",
         [](TTavrelEdit &e) {
             e.setMaxLengthB(6);
             e.setAutoNextCtls(acMaxLength);
         },
         "あいう", false, "あいう", -1, {}, true},
        {"byte limit only reported",
         [](TTavrelEdit &e) {
             e.setMaxLengthB(6);
             // Adding acSendEnter turns moving on into a report: the focus stays and both flags
             // wait in the result.
             e.setAutoNextCtls(TAutoNextCtls(acMaxLength | acSendEnter));
         },
         "abcdefg", false, "abcdef", -1, TAutoNextCtls(acMaxLength | acSendEnter), false},
        {"byte limit without moving on",
         [](TTavrelEdit &e) { e.setMaxLengthB(5); }, "あいう", false, "あい", -1, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditWindow w;
        c.setup(*w.edit);
        typeKeys(w.edit, QString::fromUtf8(c.keys));
        if (c.leave)
            QTest::keyClick(w.edit, Qt::Key_Tab);
        EXPECT_EQ(w.edit->text(), QString::fromUtf8(c.text));
        if (c.cursor >= 0) {
            EXPECT_EQ(w.edit->cursorPosition(), c.cursor);
        }
        if (!c.leave) {
            EXPECT_EQ(w.edit->AutoNextCtls_Result(), c.result);
        }
        EXPECT_EQ(w.after->hasFocus(), c.focusMovedOn);
        if (QString::fromUtf8(c.name) == "eleven digits, separators not counted")
            w.window.grab().save("/tmp/tavreledit.png");
    }
}

TEST(TavrelEditTest, DownTabAndKeyStyles)
{
    {
        EditWindow w;
        w.edit->setAutoNextCtls(acDownKey);
        // Down is named by both settings and acDownKey wins: the key is reported with acSendEnter
        // added instead of moving the focus.
        w.edit->setKeyStyles(TKeyStyles(ksEnter | ksDown));
        QTest::keyClick(w.edit, Qt::Key_Down);
        EXPECT_EQ(w.edit->AutoNextCtls_Result(), TAutoNextCtls(acDownKey | acSendEnter));
        EXPECT_TRUE(w.edit->hasFocus());
        w.edit->ClearAutoNextCtls_Result();
        EXPECT_EQ(w.edit->AutoNextCtls_Result(), TAutoNextCtls());
    }
    {
        EditWindow w;
        w.edit->setAutoNextCtls(acTabKey);
        QTest::keyClick(w.edit, Qt::Key_Tab);
        EXPECT_EQ(w.edit->AutoNextCtls_Result(), TAutoNextCtls(acTabKey | acSendEnter));
        EXPECT_TRUE(w.edit->hasFocus());
    }
    {
        // Left and Right move on only from the ends of the text.
        EditWindow w;
        w.edit->setKeyStyles(TKeyStyles(ksLeft | ksRight));
        QTest::keyClicks(w.edit, "ab");
        // The cursor goes from 2 to 1 here. The first Right brings it back to 2, the end, and the
        // second one leaves the field.
        QTest::keyClick(w.edit, Qt::Key_Left);
        EXPECT_TRUE(w.edit->hasFocus());
        QTest::keyClick(w.edit, Qt::Key_Right);
        QTest::keyClick(w.edit, Qt::Key_Right);
        EXPECT_TRUE(w.after->hasFocus());
    }
    {
        EditWindow w;
        QTest::keyClick(w.edit, Qt::Key_Return);
        EXPECT_TRUE(w.after->hasFocus());
    }
}

TEST(TavrelEditTest, EnteringAFormattedFieldShowsThePlainNumber)
{
    EditWindow w;
    w.edit->setEditStyle(esNumeric);
    w.edit->setOutputFormat("#,##0");
    w.after->setFocus();
    w.edit->setText("1234567");
    w.edit->setFocus();
    QTest::keyClick(w.edit, Qt::Key_Tab);
    EXPECT_EQ(w.edit->text(), "1,234,567");
    w.edit->setFocus();
    EXPECT_EQ(w.edit->text(), "1234567");
    // The remembered text is the plain one made on entering, not the 1,234,567 that stood there
    // before.
    EXPECT_EQ(w.edit->OldText(), "1234567");
    EXPECT_DOUBLE_EQ(w.edit->NumericValue(), 1234567);
}

// The separators added on leaving do not count against the limit: all
// eleven digits stay (the line edit's own limit used to cut them).
TEST(TavrelEditTest, LeavingAFullFieldKeepsEveryDigit)
{
    EditWindow w;
    w.edit->setEditStyle(esNumericMinus);
    w.edit->setOutputFormat("#,##0");
    w.edit->setMaxLength(11);
    typeKeys(w.edit, "123456789012");
    EXPECT_EQ(w.edit->text(), "12345678901");
    QTest::keyClick(w.edit, Qt::Key_Tab);
    EXPECT_EQ(w.edit->text(), "12,345,678,901");
    w.edit->setFocus();
    EXPECT_EQ(w.edit->text(), "12345678901");
}

TEST(TavrelEditTest, KanaReadingAppendsUntilCleared)
{
    EditWindow w;
    w.edit->setKanaMode(kmHankaku);
    int imeChanges = 0;
    QObject::connect(w.edit, &TTavrelEdit::OnImeStatusChange, [&] { ++imeChanges; });
    // One conversion is a preedit event with the reading, then a commit event with the result.
    // ImeOnFlg is true between the two, so one conversion counts as two status changes.
    auto compose = [&](const QString &reading, const QString &result) {
        QInputMethodEvent pre(reading, {});
        QApplication::sendEvent(w.edit, &pre);
        EXPECT_TRUE(w.edit->ImeOnFlg());
        QInputMethodEvent commit;
        commit.setCommitString(result);
        QApplication::sendEvent(w.edit, &commit);
        EXPECT_FALSE(w.edit->ImeOnFlg());
    };
    compose(QStringLiteral("かな"), QStringLiteral("仮名"));
    EXPECT_EQ(w.edit->text(), "仮名");
    // Kana comes from the reading, not from the committed 仮名, and kmHankaku makes it half-width.
    EXPECT_EQ(w.edit->Kana(), "ｶﾅ");
    EXPECT_EQ(imeChanges, 2);
    w.after->setFocus();
    w.edit->setFocus();
    compose(QStringLiteral("よみ"), QStringLiteral("読み"));
    EXPECT_EQ(w.edit->Kana(), "ｶﾅﾖﾐ");
    // Without this reset the full-width reading below would be appended to ｶﾅﾖﾐ.
    w.edit->setKana(QString());
    EXPECT_EQ(w.edit->Kana(), "");

    w.edit->setKanaMode(kmZenkaku);
    compose(QStringLiteral("かな"), QStringLiteral("仮名"));
    EXPECT_EQ(w.edit->Kana(), "カナ");
}
