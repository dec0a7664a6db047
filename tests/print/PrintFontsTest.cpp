// The font table shared by measuring and drawing, the font options, and the
// left edge of a text measured on the printer device.
#include "PrintTestSupport.h"

#include "print/PrintFonts.h"
#include "print/Vellum64.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace {

TEST(PrintFonts, FaceNamesMapToInstalledFamiliesOfTheSameWidths)
{
    // Comes first because the font database needs a running Qt application.
    printTestApp();
    struct Case {
        QString face;
        QString family;
        QString fallback;
    } cases[] = {
        {"ＭＳ 明朝", "IPAMincho", "Noto Serif CJK JP"},
        {"", "IPAMincho", "Noto Serif CJK JP"},
        {"ＭＳ ゴシック", "IPAGothic", "Noto Sans CJK JP"},
        {"ＭＳ Ｐ明朝", "IPAPMincho", "Noto Serif CJK JP"},
        {"ＭＳ Ｐゴシック", "IPAPGothic", "Noto Sans CJK JP"},
    };
    const QStringList installed = QFontDatabase::families();
    for (const Case &c : cases) {
        // The expected family depends on the machine: the fallback counts only where the preferred
        // font is not installed. An empty face name is treated like ＭＳ 明朝.
        const QString expected = installed.contains(c.family) ? c.family : c.fallback;
        EXPECT_EQ(V64FontFamily(c.face), expected) << c.face.toStdString();
    }
    // A name outside the table is handed back unchanged.
    EXPECT_EQ(V64FontFamily(QStringLiteral("Arial")), QStringLiteral("Arial"));
    // The data-list print's faces resolve to a face that is really there.
    EXPECT_TRUE(V64FontInstalled(QStringLiteral("ＭＳ 明朝")));
    EXPECT_TRUE(V64FontInstalled(QStringLiteral("ＭＳ ゴシック")));
    EXPECT_FALSE(V64FontInstalled(QStringLiteral("No Such Face 12345")));
}

TEST(PrintFonts, FontOptionsAndAlignments)
{
    printTestApp();
    struct Case {
        QString option;
        int bits;
        bool condensed;
    } cases[] = {
        {"", 0, false}, {"B", 1, false},  {"I", 2, false},  {"U", 4, false},   {"S", 8, false},
        {"BI", 3, false}, {"BIU", 7, false}, {"BIS", 11, false}, {"CB", 1, true}, {"DU", 4, false},
        {"C", 0, true},  {"X", 0, false},
    };
    for (const Case &c : cases) {
        // Preset to the opposite of the expected value, so the test fails if the function leaves
        // the flag unwritten.
        bool condensed = !c.condensed;
        EXPECT_EQ(V64FontStyleOf(c.option, &condensed), c.bits) << c.option.toStdString();
        EXPECT_EQ(condensed, c.condensed) << c.option.toStdString();
    }
    EXPECT_EQ(V64AlignOf(QStringLiteral("RIGHT")), 2);
    EXPECT_EQ(V64AlignOf(QStringLiteral("BOTTOM")), 2);
    EXPECT_EQ(V64AlignOf(QStringLiteral("1")), 1);
    // Names are matched with case, so lower-case "right" falls back to 0, while a digit such as
    // "1" is taken as the code itself.
    EXPECT_EQ(V64AlignOf(QStringLiteral("right")), 0);
    // At 600 dpi, 10 points are 10 * 600 / 72 = 83.3 pixels, kept as 83.
    const QFont f = V64MakeFont(QStringLiteral("ＭＳ ゴシック"), 10, QStringLiteral("BU"), 600);
    EXPECT_EQ(f.pixelSize(), 83); // MulDiv(10, 600, 72)
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.underline());
    EXPECT_FALSE(f.italic());
}

class GetLeftPosTest : public PrintTest {};

// "ＭＳ 明朝" is fixed pitch: three full-width characters at 10 points are
// 30 points (10.6 mm) wide on the 600 dpi device.
TEST_F(GetLeftPosTest, LeftEdgeByAlignmentMeasuredOnThePrinter)
{
    // The expected positions rest on this font's character widths; a fallback font could measure
    // differently.
    if (!QFontDatabase::families().contains(QStringLiteral("IPAMincho")))
        GTEST_SKIP() << "IPAMincho is not installed";
    TVellum64 v;
    const QString m = QStringLiteral("ＭＳ 明朝");
    EXPECT_EQ(v.GetLeftPos(1000, QStringLiteral("あいう"), m, 10, QString(), QStringLiteral("LEFT")), 1000);
    // Positions are in tenths of a millimetre: the text is 106 wide, so its left edge is 1000 -
    // 106 = 894, and centring takes off half, giving 947. At 20 points the width doubles to 212,
    // giving 788.
    EXPECT_NEAR(v.GetLeftPos(1000, QStringLiteral("あいう"), m, 10, QString(), QStringLiteral("RIGHT")), 894, 1);
    EXPECT_NEAR(v.GetLeftPos(1000, QStringLiteral("あいう"), m, 10, QString(), QStringLiteral("CENTER")), 947, 1);
    EXPECT_NEAR(v.GetLeftPos(1000, QStringLiteral("あいう"), m, 20, QString(), QStringLiteral("2")), 788, 1);
    // Empty text has no width, so even right alignment leaves the position where it was.
    EXPECT_EQ(v.GetLeftPos(1000, QString(), m, 10, QString(), QStringLiteral("RIGHT")), 1000);
}

} // namespace
