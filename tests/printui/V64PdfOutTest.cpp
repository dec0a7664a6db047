// Real PDF files from the print-out driver, checked with poppler-utils
// (pdfinfo, pdftotext, pdffonts): page count, text, embedded fonts, page
// orientations, and files that cannot be written.
#include "V64PrintOutTestSupport.h"

#include "print/V64Output.h"
#include "printui/V64Preview.h"
#include "print/Vellum64.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

class PdfOutTest : public PrintOutTest {
protected:
    void SetUp() override
    {
        PrintOutTest::SetUp();
        // Set after the base SetUp, so that this choice is the one in force when the test prints.
        SetV64PrintDeviceFactory(nullptr); // the Qt device
        // A skip raised in SetUp keeps the test body from running.
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            GTEST_SKIP() << "poppler-utils are not installed";
    }
    static QString run(const QString &tool, const QStringList &args)
    {
        QProcess p;
        p.start(QStandardPaths::findExecutable(tool), args);
        // waitForFinished is false both when the tool did not start and when it ran past 60
        // seconds. The error comes back as text, so a caller's contains() check fails and prints
        // the reason.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QStringLiteral("<%1 failed: %2>").arg(tool, QString::fromUtf8(p.readAllStandardError()));
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    bool printPdf(TV64DEF rec, const QString &pdf)
    {
        rec.PdfFileName = pdf;
        // The name goes into the record and into the shared printer object. The latter is cleared
        // again whether or not the job succeeded, or the name would still be set for the next one.
        VdbPrint().SetPdfName(pdf);
        const bool ok = PrintOutJob(rec);
        VdbPrint().SetPdfName(QString());
        return ok;
    }
};

TEST_F(PdfOutTest, DataListJobIntoPdf)
{
    const QString data = path(QStringLiteral("list.TMP"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TV_PRINT_TEST_DIR "/golden/datalist_portrait.txt"), data));
    const QString pdf = path(QStringLiteral("list.pdf"));
    EXPECT_TRUE(printPdf(job(data), pdf));
    if (qEnvironmentVariableIsSet("TV_SAVE_PDF"))
        QFile::copy(pdf, QString::fromLocal8Bit(qgetenv("TV_SAVE_PDF")));
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("データリスト"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("~/Data/1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("会計年度")));
    // Every font of the file is embedded.
    const QStringList fonts = run(QStringLiteral("pdffonts"), {pdf}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString &line : fonts) {
        // Columns are counted from the right because a type such as "CID TrueType" splits in two.
        // The row ends with emb, sub, uni and an object ID of two numbers, so size - 5 is the emb
        // column: with 9 parts, index 4.
        const QStringList cols = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        ASSERT_GE(cols.size(), 5) << line.toStdString();
        EXPECT_EQ(cols.at(cols.size() - 5), QStringLiteral("yes")) << line.toStdString();
    }
    // The PDF name belonged to that print-out only.
    EXPECT_TRUE(V64Def.PdfFileName.isEmpty());
}

TEST_F(PdfOutTest, LandscapePageAndMessageStayInOneFile)
{
    InstallV64Screens();
    TVellum64 v;
    v.SetDataFile(path(QStringLiteral("job.TMP")));
    v.SetPrnDlg(false);
    v.BeginDoc(true);
    v.Text(200, 200, QStringLiteral("一頁"), QStringLiteral("ＭＳ 明朝"), 12, QString(), QStringLiteral("黒"),
           QStringLiteral("OFF"), QString(), 0, 0);
    v.Ejectpage();
    // Set between two pages, the message has to appear once during the print-out without splitting
    // the job into two files.
    v.SetMessage(QStringLiteral("横向きの用紙を入れてください"));
    v.Text(200, 200, QStringLiteral("二頁"), QStringLiteral("ＭＳ 明朝"), 12, QString(), QStringLiteral("黒"),
           QStringLiteral("OFF"), QString(), 0, 0);
    v.Ejectpage();
    // The turn is asked for after page 2 was ejected, so it takes effect on page 3; PrintPortrait
    // turns back before page 4.
    v.PrintLandscape();
    v.Text(200, 200, QStringLiteral("三頁"), QStringLiteral("ＭＳ 明朝"), 12, QString(), QStringLiteral("黒"),
           QStringLiteral("OFF"), QString(), 0, 0);
    v.Ejectpage();
    v.PrintPortrait();
    v.Text(200, 200, QStringLiteral("四頁"), QStringLiteral("ＭＳ 明朝"), 12, QString(), QStringLiteral("黒"),
           QStringLiteral("OFF"), QString(), 0, 0);
    v.EndDoc();
    const QString pdf = path(QStringLiteral("job.pdf"));
    v.SetPdfFileName(pdf);
    EXPECT_TRUE(v.PrintOut());
    // Reset ahead of the ASSERTs, which leave the test body at once on failure, so that no later
    // test inherits the output.
    SetV64Output(nullptr);
    EXPECT_EQ(v.PreviewCloseNum(), 1);
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text, QStringLiteral("横向きの用紙を入れてください"));
    // With a page range pdfinfo prints one size line for each page, such as "Page 3 size: 842 x
    // 595 pts", where the width exceeds the height and the page counts as landscape.
    const QString info =
        run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("4"), pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+4\\n")))) << info.toStdString();
    const QRegularExpression size(QStringLiteral("Page\\s+(\\d) size:\\s+([\\d.]+) x ([\\d.]+)"));
    QMap<int, bool> landscape;
    for (auto it = size.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        landscape[m.captured(1).toInt()] = m.captured(2).toDouble() > m.captured(3).toDouble();
    }
    EXPECT_EQ(landscape, (QMap<int, bool>{{1, false}, {2, false}, {3, true}, {4, false}})) << info.toStdString();
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    for (const char *t : {"一頁", "二頁", "三頁", "四頁"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t;
}

TEST_F(PdfOutTest, PdfThatCannotBeWrittenGivesFalse)
{
    const QString data = writeJob(QStringLiteral("d.TMP"), 2);
    QDir(dir.path()).mkdir(QStringLiteral("folder.pdf"));
    // One path lies in a folder that does not exist, the other names an existing folder. isFile()
    // is false for both unless a file was written after all.
    for (const QString &pdf : {path(QStringLiteral("missing/out.pdf")), path(QStringLiteral("folder.pdf"))}) {
        EXPECT_FALSE(printPdf(job(data), pdf)) << pdf.toStdString();
        EXPECT_FALSE(QFileInfo(pdf).isFile());
    }
    // Each failed print-out writes one log line, and the ASSERT guards the index below.
    ASSERT_EQ(logLines().size(), 2);
    EXPECT_TRUE(logLines()[0].startsWith(QStringLiteral("PRINT.メイン:the PDF file cannot be written")));
}

} // namespace
