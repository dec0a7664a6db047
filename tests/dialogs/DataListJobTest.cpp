// The data-list print through the print library: the list laid out into the
// print job's data file gives the golden files of the print library, and the
// preview and print go to the job component's output with the job's settings.
#include "controls/GuiTestApp.h"
#include "dialogs/PrDataListPrinter.h"
#include "print/V64Output.h"
#include "print/Vellum64.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The job's files end their lines with CRLF, so the text is split there and the empty piece after
// the last CRLF is dropped: "a\r\nb\r\n" gives two lines. A file that can't be opened and an empty
// one both give an empty list, so callers must check for that before they index.
QStringList readLines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// 56 entries: a free row (4), one without a fiscal year (5), three branch
// rows under entry 10, folders under the application-data folder in any case.
TPrDataList fiftySixEntries(int orientation)
{
    TPrDataList pr;
    pr.YousiHoukou = orientation;
    pr.AppData = QStringLiteral("/srv/appdata");
    for (int i = 1; i <= 56; ++i) {
        TDataSentakuRec e;
        e.Data.Rec = i;
        e.Data.DataCode = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        // The semicolon in the name is also the sign that parts the fields of the job's lines, as
        // in "TEXT;1410;150;", so the layout has to cope with it inside a text.
        e.Data.DataListName = QStringLiteral("株式会社見本%1;本社").arg(i);
        e.Data.Nendo = 20 + i % 3;
        e.Data.Kikan = QStringLiteral("2025/04/01 ～ 2026/03/31");
        // Odd entries lie under AppData written in another case, "/SRV/AppData" against
        // "/srv/appdata"; even ones lie outside it.
        e.Data.DataPath = i % 2 ? QStringLiteral("/SRV/AppData/Data/%1").arg(i) : QStringLiteral("/home/data/%1").arg(i);
        if (i == 4)
            e.Data.DataListName.clear();
        if (i == 5)
            e.Data.Nendo = 0;
        // Copied after entry 4 lost its name, so its display name is empty as well.
        e.Data.Display_DataListName = e.Data.DataListName;
        if (i == 10) {
            for (int b = 1; b <= 3; ++b) {
                TDataListRec c;
                c.Rec = b;
                c.DataCode = QStringLiteral("B%1").arg(b);
                c.DataListName = QStringLiteral("支店%1").arg(b);
                c.Display_DataListName = QStringLiteral("%1 %2").arg(b, 2, 10, QLatin1Char('0')).arg(c.DataListName);
                c.Nendo = 21;
                c.Kikan = QStringLiteral("2025/04/01 ～ 2026/03/31");
                c.DataPath = QStringLiteral("/srv/appdata/Branch/%1").arg(b);
                e.ChildData << c;
            }
            e.ChildDataCnt = 3;
        }
        pr.AllSentakuListRec << e;
        // The display row holds the zero-based place of the entry just added: entry 1 gives 0,
        // entry 56 gives 55.
        pr.SentakuListRec << TDataSentakuRecDisp{i - 1};
    }
    return pr;
}

class DataListJob : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApp(); }
};

TEST_F(DataListJob, LayoutWritesTheGoldenDataFiles)
{
    QTemporaryDir dir;
    const struct {
        int orientation;
        const char *golden;
    } cases[] = {{0, "datalist_portrait.txt"}, {1, "datalist_landscape.txt"}};
    for (const auto &t : cases) {
        SCOPED_TRACE(t.golden);
        TPrDataList pr = fiftySixEntries(t.orientation);
        TVellum64 job;
        PrepareDataListJob(job);
        EXPECT_TRUE(job.DataFile().endsWith(QStringLiteral("/データリスト.TMP")));
        // Must come before the write: the prepared job names its own data file, and this moves it
        // into the temporary folder, which is deleted with its contents when the test ends.
        job.SetDataFile(dir.filePath(QStringLiteral("データリスト.TMP")));
        WriteDataListJob(pr, job);
        EXPECT_FALSE(job.IsOpen());
        EXPECT_EQ(pr.PageCount(), 2);
        QStringList lines = readLines(job.DataFile());
        const QStringList golden = readLines(QStringLiteral(TV_PRINT_GOLDEN_DIR "/") + QString::fromUtf8(t.golden));
        ASSERT_GT(lines.size(), 26);
        // readLines gives an empty list for a golden file it can't open; the test stops here
        // instead of comparing nothing.
        ASSERT_FALSE(golden.isEmpty());
        // The folder and the day vary from run to run.
        lines[2] = QStringLiteral("*PATH=<folder>");
        lines[4] = QStringLiteral("*DATE=<date>");
        // Stops at the first line that differs, over the length both lists have; the size check
        // below then catches lines missing or added at the end.
        for (qsizetype i = 0; i < qMin(lines.size(), golden.size()); ++i)
            ASSERT_EQ(lines.at(i), golden.at(i)) << "line " << i + 1;
        EXPECT_EQ(lines.size(), golden.size());
    }
}

// Records what reaches the preview and the print-out driver.
class RecordingOutput : public IV64Output {
public:
    struct Run {
        bool preview;
        TV64DEF rec;
        QStringList lines;
    };
    int RunPreview(TV64DEF &rec) override
    {
        // The file is read during the call because the job removes it afterwards; the record is
        // kept as a copy.
        runs.append({true, rec, readLines(rec.DataFile)});
        return 0;
    }
    bool RunPrintOut(TV64DEF &rec) override
    {
        runs.append({false, rec, readLines(rec.DataFile)});
        return true;
    }
    QList<Run> runs;
};

TEST_F(DataListJob, PreviewAndPrintGoToTheJobOutput)
{
    RecordingOutput out;
    IV64Output *const kept = V64Output();
    SetV64Output(&out);
    TPrDataList preview = fiftySixEntries(1);
    // With 0 as second argument the job reaches RunPreview, with 1 below RunPrintOut.
    PrintDataListOut(preview, 0, nullptr);
    TPrDataList print = fiftySixEntries(0);
    print.DefaultPrintRec.ColorKbn = 1;
    PrintDataListOut(print, 1, nullptr);
    // Put back before the first ASSERT, which would leave the test early with the global output
    // still pointing at the local recorder.
    SetV64Output(kept);

    ASSERT_EQ(out.runs.size(), 2);
    const struct {
        bool preview;
        int orientation;
        const char *firstTitle;
    } expected[] = {{true, 1, "TEXT;1410;150;データリスト;"}, {false, 0, "TEXT;1000;150;データリスト;"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const RecordingOutput::Run &r = out.runs[i];
        EXPECT_EQ(r.preview, expected[i].preview);
        EXPECT_EQ(r.rec.Title, QStringLiteral("印刷プレビュー"));
        EXPECT_EQ(r.rec.Orientation, expected[i].orientation);
        EXPECT_EQ(r.rec.PaperSize, 9);
        EXPECT_EQ(r.rec.Zoom, 10);
        EXPECT_FALSE(r.rec.FORMPRINT);
        EXPECT_TRUE(r.rec.Permit);
        EXPECT_TRUE(r.rec.ShowDLG); // the print dialog as the job object has it
        EXPECT_TRUE(r.rec.FormFile.isEmpty());
        ASSERT_GT(r.lines.size(), 26);
        EXPECT_TRUE(r.lines[0].startsWith(QStringLiteral("*VELLUM64*")));
        EXPECT_TRUE(r.lines[26].startsWith(QString::fromUtf8(expected[i].firstTitle))) << r.lines[26].toStdString();
        // count compares whole lines, so exactly one line may read "E;" in the job's file.
        EXPECT_EQ(r.lines.count(QStringLiteral("E;")), 1);
        // The job's data file is removed once it has been shown or printed.
        EXPECT_FALSE(QFile::exists(r.rec.DataFile));
    }
}

} // namespace
