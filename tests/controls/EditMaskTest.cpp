// The one converter from the forms' mask syntax to Qt's inputMask.
#include "controls/EditMask.h"

#include "GuiTestApp.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(EditMaskTest, ConvertsToQtInputMask)
{
    // A form mask has up to three parts: the mask, a 0 or 1 for keeping literals, and the blank
    // character. Without the last two, literals are kept and the blank is '_'. The digit codes
    // swap meaning: a required digit is 0 in the form mask but 9 in Qt, so "!99/99/00" becomes
    // "00/00/99" and the leading '!' is dropped. Letters that only Qt treats as codes, such as H,
    // must come out escaped.
    struct Case {
        QString mask;
        QString inputMask;
        bool keepLiterals;
        QChar blank;
    } cases[] = {
        {QStringLiteral("!99/99/00;1; "), QStringLiteral("00/00/99; "), true, QLatin1Char(' ')},
        {QStringLiteral("0000/99/99;1; "), QStringLiteral("9999/00/00; "), true, QLatin1Char(' ')},
        {QStringLiteral("!0000;1; "), QStringLiteral("9999; "), true, QLatin1Char(' ')},
        {QStringLiteral("99;1; "), QStringLiteral("00; "), true, QLatin1Char(' ')},
        {QStringLiteral("000-0000;0;_"), QStringLiteral("999-9999;_"), false, QLatin1Char('_')},
        // Letters, case switches, escapes of Qt's own meta characters, the blank literal.
        {QStringLiteral(">LL<ll<>Aa;1;*"), QStringLiteral(">AA<aa!Nn;*"), true, QLatin1Char('*')},
        {QStringLiteral("Cc#\\0\\A_H"), QStringLiteral("Xx#\\0\\A \\H;_"), true, QLatin1Char('_')},
        {QStringLiteral("00:00"), QStringLiteral("99:99;_"), true, QLatin1Char('_')},
        {QString(), QString(), true, QLatin1Char('_')},
    };
    for (const Case &c : cases) {
        const TQtEditMask m = ConvertEditMask(c.mask);
        EXPECT_EQ(m.inputMask, c.inputMask) << c.mask.toStdString();
        EXPECT_EQ(m.keepLiterals, c.keepLiterals) << c.mask.toStdString();
        EXPECT_EQ(m.blank, c.blank) << c.mask.toStdString();
    }
}

TEST(EditMaskTest, TypedIntoAQtEdit)
{
    // A QLineEdit needs a running QApplication, so the test stops here if there is none.
    ASSERT_NE(guiTestApp(), nullptr);
    // QLineEdit::text() drops blanks but keeps separators, so typing "20" into the date mask gives
    // "20//". A lone "7" is acceptable in "99" because both digits are optional.
    struct Case {
        QString mask;
        QString typed;
        QString text;     // QLineEdit::text()
        QString stored;   // what the form keeps
        bool acceptable;  // all required positions filled
    } cases[] = {
        {QStringLiteral("0000/99/99;1; "), QStringLiteral("20240131"), QStringLiteral("2024/01/31"),
         QStringLiteral("2024/01/31"), true},
        {QStringLiteral("0000/99/99;1; "), QStringLiteral("20"), QStringLiteral("20//"), QStringLiteral("20//"), false},
        {QStringLiteral("99;1; "), QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("7"), true},
        {QStringLiteral("!0000;1; "), QStringLiteral("12a34"), QStringLiteral("1234"), QStringLiteral("1234"), true},
        {QStringLiteral("000-0000;0;_"), QStringLiteral("1234567"), QStringLiteral("123-4567"),
         QStringLiteral("1234567"), true},
    };
    for (const Case &c : cases) {
        QLineEdit edit;
        edit.setInputMask(ConvertEditMask(c.mask).inputMask);
        edit.show();
        edit.setFocus();
        // Typing fills the mask from the cursor onwards, so start at the first position.
        edit.home(false);
        QTest::keyClicks(&edit, c.typed);
        EXPECT_EQ(edit.text(), c.text) << c.mask.toStdString();
        // Takes the form mask, not the converted one, since only the former carries the
        // keep-literals part: with 0, "123-4567" is stored as "1234567".
        EXPECT_EQ(EditMaskStoredText(c.mask, edit.text()), c.stored) << c.mask.toStdString();
        EXPECT_EQ(edit.hasAcceptableInput(), c.acceptable) << c.mask.toStdString();
    }
}

} // namespace
