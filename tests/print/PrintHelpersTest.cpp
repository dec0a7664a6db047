// Display width and fitting, the amount formatter, splitting, number reading,
// special folders, the chart hooks and the print parameters' defaults.
#include "PrintTestSupport.h"

#include "foundation/TextUtils.h"
#include "print/V64Def.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <stdexcept>

namespace {

TEST(PrintHelpers, DisplayWidthCountsHalfWidthAsOneAndEverythingElseAsTwo)
{
    // Stored as two QChar units, but it must count as one wide character: width 2, not 4.
    const QString pair = QString::fromUtf16(u"\U00020B9F"); // a kanji outside the BMP
    struct Case {
        QString text;
        int width;
    } cases[] = {
        {QStringLiteral("ｱA"), 2}, {QStringLiteral("あA"), 3}, {pair, 2}, {QString(), 0}, {QStringLiteral("１"), 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextDispWidth(c.text), c.width) << c.text.toStdString();
    EXPECT_EQ(CharDispWidth(u'~'), 1);
    // U+FF9F is the last of the half-width katakana and still counts as one, whereas the
    // ideographic space U+3000 below counts as two.
    EXPECT_EQ(CharDispWidth(QChar(0xFF9F)), 1);
    EXPECT_EQ(CharDispWidth(QChar(0x3000)), 2);
}

TEST(PrintHelpers, FittingFillsTheWidthAndNeverLetsAWideCharacterCrossIt)
{
    const QString pair = QString::fromUtf16(u"\U00020B9F");
    // FitLeft keeps the beginning and pads at the end; FitRight keeps the end and pads in front.
    // In "あいう" at width 5 two characters take 4 and a third would need 6, so one blank fills the
    // gap. FitRight of "aあ" at width 1 gives a blank: it stops at the wide character and does not
    // reach past it for the "a".
    struct Case {
        QString text;
        int width;
        QString left;
        QString right;
    } cases[] = {
        {"AB", 5, "AB   ", "   AB"},
        {"ABCDEFG", 5, "ABCDE", "CDEFG"},
        {"あいう", 5, "あい ", " いう"},
        {"aあ", 2, "a ", "あ"},
        {"aあ", 1, "a", " "},
        {pair + "x", 2, pair, " x"},
        {"x" + pair, 2, "x ", pair},
        {"AB", 0, "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FitLeft(c.text, c.width), c.left) << c.text.toStdString() << " " << c.width;
        EXPECT_EQ(FitRight(c.text, c.width), c.right) << c.text.toStdString() << " " << c.width;
    }
    // The count is in QChar units, not in display width: two characters of width 4 fit into 5.
    EXPECT_EQ(FitCountLeft(QStringLiteral("あいう"), 5), 2);
    EXPECT_EQ(FitCountRight(QStringLiteral("aあい"), 5), 3);
    // A surrogate pair is taken whole or not at all, so width 1 gives 0 and not half a character.
    // At width 3 the pair and the "x" make three units.
    EXPECT_EQ(FitCountLeft(pair + "x", 1), 0);
    EXPECT_EQ(FitCountLeft(pair + "x", 3), 3);
}

TEST(PrintHelpers, BlankString)
{
    EXPECT_EQ(BlankString(3), QStringLiteral("   "));
    EXPECT_EQ(BlankString(510).size(), 510);
    // Beyond 510 the result is empty, not cut to 510.
    EXPECT_TRUE(BlankString(511).isEmpty());
    EXPECT_TRUE(BlankString(0).isEmpty());
    EXPECT_TRUE(BlankString(-1).isEmpty());
}

TEST(PrintHelpers, AmountFormatter)
{
    // uw limits the decimals, and zeroFormat decides whether they are filled up: "1234.5" gives
    // "1,234.50" or "1,234.5". A zero loses its decimals either way, and becomes empty when maxLen
    // is 0 and zeroFormat is off. Text that is not a number counts as zero.
    struct Case {
        QString text;
        int maxLen;
        int uw;
        bool zeroFormat;
        QString expected;
    } cases[] = {
        {"1234.5", 1, 2, true, "1,234.50"},
        {"1234.5", 1, 2, false, "1,234.5"},
        {"1234", 1, 2, false, "1,234"},
        {"-1234.567", 1, 2, true, "-1,234.57"},
        {"0", 1, 2, true, "0"},
        {"0", 1, 2, false, "0"},
        {"0", 0, 2, true, "0"},
        {"0", 0, 2, false, ""},
        {"abc", 0, 0, true, "0"},
        {"abc", 1, 2, false, "0"},
        {"1234567", 0, 0, false, "1,234,567"},
        {"-9000000000000000000", 0, 0, false, "-9,000,000,000,000,000,000"},
        {"1.123456789", 1, 12, true, "1.12345679"}, // at most 8 decimals
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatKingaku(c.text, c.maxLen, c.uw, c.zeroFormat), c.expected)
            << c.text.toStdString() << " " << c.maxLen << " " << c.uw << " " << c.zeroFormat;
}

TEST(PrintHelpers, NumberReadingAndFormatting)
{
    EXPECT_EQ(StrToFloatZero(QStringLiteral(" 12.5 ")), 12.5);
    // Text that cannot be read as a whole gives 0, so "1,000" becomes neither 1 nor 1000. "inf" is
    // refused as well, although Qt's own conversion accepts it.
    EXPECT_EQ(StrToFloatZero(QStringLiteral("1,000")), 0.0);
    EXPECT_EQ(StrToFloatZero(QStringLiteral("x")), 0.0);
    EXPECT_EQ(StrToFloatZero(QStringLiteral("inf")), 0.0);
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0"), 1234567.0), QStringLiteral("1,234,567"));
    // 2.005 is stored slightly below its decimal value, so rounding the binary number would give
    // 2.00; the expected result follows the decimal digits.
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), 2.005), QStringLiteral("2.01"));
    // A negative number that rounds to zero loses its sign, and text after the digits is kept.
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0円"), -0.4), QStringLiteral("0円"));
    // Without a 0 before the point, no leading zero is printed.
    EXPECT_EQ(FormatFloat(QStringLiteral("#,.##"), 0.5), QStringLiteral(".5"));
}

TEST(PrintHelpers, SplittingAndFields)
{
    QStringList parts;
    // The result is the index of the last part, one less than their number: "A;B;" has three
    // parts, the last one empty, and returns 2.
    EXPECT_EQ(SplitText(QStringLiteral("A;B;"), QStringLiteral(";"), parts, 101), 2);
    EXPECT_EQ(parts, QStringList({"A", "B", ""}));
    // "//" ends the text, so "C;D" is dropped and just one separator counts.
    EXPECT_EQ(SplitText(QStringLiteral("A;B//C;D"), QStringLiteral(";"), parts, 101), 1);
    EXPECT_EQ(parts, QStringList({"A", "B"}));
    // Fields are counted from 0 and trimmed; an index past the last one gives an empty string.
    EXPECT_EQ(GetTextField(QStringLiteral("A; B ;C"), QStringLiteral(";"), 1), QStringLiteral("B"));
    EXPECT_EQ(GetTextField(QStringLiteral("A; B ;C"), QStringLiteral(";"), 3), QString());
}

TEST(PrintHelpers, DocumentsFolderAndErrorLog)
{
    QTemporaryDir dir;
    // The slash is added on purpose: the folder must be reported without it.
    SetV64DocumentsFolder(dir.path() + u'/');
    EXPECT_EQ(SpecialFolderPath(CSIDL_PERSONAL), dir.path());
    EXPECT_TRUE(SpecialFolderPath(9999).isEmpty());
    WriteErrorLog(QStringLiteral("PREVIEW.FormResize:失敗"));
    // A second entry shows that the log is appended to, not overwritten.
    WriteErrorLog(QStringLiteral("second"));
    QFile f(dir.filePath(QStringLiteral("Vellum64_Error.log")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The last entry ends in CR LF as well, which would otherwise leave an empty third part.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d  PREVIEW.FormResize:失敗$"))
                    .match(lines.at(0))
                    .hasMatch())
        << lines.at(0).toStdString();
    // The setting outlives this test while dir is deleted at its end, so it is cleared to keep
    // later calls from using a folder that is gone.
    SetV64DocumentsFolder(QString());
}

TEST(PrintHelpers, ChartHooksWithoutAChartPackage)
{
    printTestApp();
    QTemporaryDir dir;
    // Sends the error log into the temporary folder, where its presence is checked below.
    SetV64DocumentsFolder(dir.path());
    QImage img(10, 10, QImage::Format_RGB32);
    QPainter p(&img);
    EXPECT_THROW(ChartPartialPaint(p, QRect(0, 0, 5, 5), 10), std::out_of_range);
    EXPECT_NO_THROW(ChartPartialPaint(p, QRect(0, 0, 5, 5), 9)); // no holder: nothing painted
    p.end();
    const QString wmf = dir.filePath(QStringLiteral("c.wmf"));
    // With no chart to save, the call reports failure and leaves no file behind, not even an empty
    // one.
    EXPECT_FALSE(SaveChartMetafile(wmf));
    EXPECT_FALSE(QFileInfo::exists(wmf));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Vellum64_Error.log"))));
    SetV64DocumentsFolder(QString());
}

TEST(PrintParameters, DefaultsBeforeAnyJob)
{
    const TV64DEF d = V64DefaultRecord();
    EXPECT_EQ(d.PaperSize, 9);
    EXPECT_EQ(d.PaperName, QStringLiteral("A4"));
    // Paper sizes are in tenths of a millimetre, so A4 is 2970 by 2100.
    EXPECT_EQ(d.PaperLength, 2970);
    EXPECT_EQ(d.PaperWidth, 2100);
    EXPECT_EQ(d.Copies, 1);
    EXPECT_EQ(d.Zoom, 10);
    EXPECT_EQ(d.PRINTERNUM, -1);
    EXPECT_EQ(d.PrintQuality, -4);
    EXPECT_EQ(d.Duplex, 1);
    EXPECT_EQ(d.BINNUM, 7);
    EXPECT_EQ(d.NETCOLOR1, 0xC0C0C0);
    EXPECT_EQ(d.OcrPurple, 0x741A82);
    EXPECT_TRUE(d.FORMPRINT && d.ShowDLG && d.ModeSw && d.Permit && d.CurrentPage);
    EXPECT_FALSE(d.SizeChange || d.ImageOut || d.GrayScale || d.PrevPaperButton || d.NextPaperButton);
    EXPECT_EQ(d.V_RATIO, 1000);
    EXPECT_FALSE(d.PageBango.Switch);
    EXPECT_EQ(d.PageBango.Alignment, 2);
    EXPECT_EQ(d.PageBango.Format, QStringLiteral("(%d/%d)"));
    EXPECT_EQ(d.PageBango.FontName, QStringLiteral("ＭＳ 明朝"));
    EXPECT_EQ(d.PageBango.FontSize, 10);
    EXPECT_EQ(V64Version, QStringLiteral("VCL.2.5"));
}

TEST(PrintParameters, StartUpMakesTheLibraryReady)
{
    printTestApp();
    EXPECT_TRUE(V64StartUp());
    EXPECT_TRUE(V64Ready());
}

} // namespace

#include "foundation/GlobalRecords.h"
#include "print/DefaultPrintRec.h"

namespace {

TEST(PrintParameters, ReportPrintSettingsStartFromTheEnvironmentColours)
{
    // SystemDef is shared by the whole program, so it is copied here and put back right after the
    // call, before any check.
    const TSystemDef saved = SystemDef;
    // Four different values, so that two swapped colours would be noticed.
    SystemDef.LineColor1 = 0x111111;
    SystemDef.LineColor2 = 0x222222;
    SystemDef.NetColor1 = 0x333333;
    SystemDef.NetColor2 = 0x444444;
    TDefaultPrintRec rec;
    // The record is filled with leftovers first, to show that InitDefRecord clears a used record
    // and does not rely on a new one.
    rec.PrintName = QStringLiteral("old");
    rec.ColorKbn = 1;
    rec.Sonota = QStringLiteral("C010=1");
    InitDefRecord(rec);
    SystemDef = saved;
    EXPECT_TRUE(rec.PrintName.isEmpty());
    EXPECT_EQ(rec.ColorKbn, 0);
    EXPECT_EQ(rec.StartPage, 1);
    EXPECT_FALSE(rec.Both);
    EXPECT_EQ(rec.TitleFontSize, 16);
    EXPECT_EQ(rec.HeaderFontSize, 9);
    EXPECT_EQ(rec.DetailFontSize, 10);
    EXPECT_EQ(rec.LineColor1, 0x111111);
    EXPECT_EQ(rec.LineColor2, 0x222222);
    EXPECT_EQ(rec.NetColor1, 0x333333);
    EXPECT_EQ(rec.NetColor2, 0x444444);
    EXPECT_TRUE(rec.Sonota.isEmpty());
}

} // namespace
