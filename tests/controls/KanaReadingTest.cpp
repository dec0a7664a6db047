// The kana reading captured from typed keys and input-method events.
#include "controls/KanaReading.h"

#include "GuiTestApp.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Ime {
    QString preedit;
    QString commit;
};

TEST(KanaReadingTest, CompositionsAndTypedCharacters)
{
    // One scenario: the characters in typed go in first, then the events in order, and kana is the
    // half-width reading expected at the end. In "two words" だ replaces た within one composition,
    // and the kanji 田 that follows leaves だ as the reading, so the two commits together give ﾔﾏﾀﾞ.
    // In "cancelled composition" the empty event drops あ, so the later commit has no kana behind
    // it and 亜 stands for itself.
    struct Case {
        const char *what;
        std::vector<Ime> events; // input-method events, in order
        QString typed;           // typed before the events
        QString kana;
    } cases[] = {
        {"converted to kanji", {{QStringLiteral("やまだ"), {}}, {QStringLiteral("山田"), {}}, {{}, QStringLiteral("山田")}},
         {}, QStringLiteral("ﾔﾏﾀﾞ")},
        {"two words", {{QStringLiteral("やま"), {}}, {{}, QStringLiteral("山")}, {QStringLiteral("た"), {}},
                       {QStringLiteral("だ"), {}}, {QStringLiteral("田"), {}}, {{}, QStringLiteral("田")}},
         {}, QStringLiteral("ﾔﾏﾀﾞ")},
        {"committed as kana", {{QStringLiteral("さとう"), {}}, {{}, QStringLiteral("さとう")}}, {},
         QStringLiteral("ｻﾄｳ")},
        {"direct commit", {{{}, QStringLiteral("カナ")}}, {}, QStringLiteral("ｶﾅ")},
        {"cancelled composition", {{QStringLiteral("あ"), {}}, {{}, {}}, {{}, QStringLiteral("亜")}}, {},
         QStringLiteral("亜")},
        {"typed Latin then kana", {{QStringLiteral("ゆき"), {}}, {QStringLiteral("雪"), {}}, {{}, QStringLiteral("雪")}},
         QStringLiteral("A1 "), QStringLiteral("A1 ﾕｷ")},
        {"prolonged sound mark", {{QStringLiteral("こーひー"), {}}, {{}, QStringLiteral("珈琲")}}, {},
         QStringLiteral("ｺｰﾋｰ")},
    };
    for (const Case &c : cases) {
        // A reading accumulates over calls, so each case needs a new one.
        TKanaReading r;
        for (QChar ch : c.typed)
            r.typed(ch);
        for (const Ime &e : c.events)
            r.inputMethod(e.preedit, e.commit);
        EXPECT_EQ(r.kana(), c.kana) << c.what;
    }
    TKanaReading control;
    control.typed(QChar(8)); // backspace and other control characters are not text
    control.typed(QChar(13));
    EXPECT_TRUE(control.raw().isEmpty());
}

TEST(KanaReadingTest, LongReadingsKeepUpTo1024Characters)
{
    // 300 voiced kana become 600 half-width units: more than the 256 that one
    // mapping call gives, less than the limit.
    const QString ga300(300, QChar(0x304C)); // が
    // The voiced mark takes a unit of its own, so が becomes two units; checking both ends shows
    // that no pair is split or lost where mapped pieces join.
    const QString mapped = HalfWidthKanaReading(ga300);
    EXPECT_EQ(mapped.size(), 600);
    EXPECT_EQ(mapped.left(2), QStringLiteral("ｶﾞ"));
    EXPECT_EQ(mapped.right(2), QStringLiteral("ｶﾞ"));
    // あ maps to a single unit, so 2000 of them pass the limit and are cut to 1024.
    EXPECT_EQ(HalfWidthKanaReading(QString(2000, QChar(0x3042))).size(), 1024);
    EXPECT_EQ(HalfWidthKanaReading(QString(2000, QChar(0x3042))).back(), QChar(0xFF71)); // ｱ
}

TEST(KanaReadingTest, FilterOnALineEdit)
{
    ASSERT_NE(guiTestApp(), nullptr);
    QLineEdit edit;
    TKanaReading reading;
    TKanaReadingFilter filter(&reading);
    edit.installEventFilter(&filter);
    edit.show();
    edit.setFocus();

    QTest::keyClicks(&edit, QStringLiteral("ab"));
    EXPECT_TRUE(reading.raw().isEmpty()) << "off until enabled";
    filter.setEnabled(true);
    QTest::keyClicks(&edit, QStringLiteral("c"));
    // Backspace removes the c from the edit but not from the reading. That is why the edit ends as
    // "ab山田" while the reading still begins with c.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_End);
    // Sends the event straight to the edit, so it passes the installed filter first, as a real
    // input method's event would.
    auto send = [&](const QString &pre, const QString &commit) {
        QInputMethodEvent e(pre, {});
        e.setCommitString(commit);
        QCoreApplication::sendEvent(&edit, &e);
    };
    send(QStringLiteral("やまだ"), {});
    send(QStringLiteral("山田"), {});
    send({}, QStringLiteral("山田"));
    EXPECT_EQ(edit.text(), QStringLiteral("ab山田"));
    EXPECT_EQ(reading.kana(), QStringLiteral("cﾔﾏﾀﾞ"));
}

} // namespace
