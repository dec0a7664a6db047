// The print-out driver on a fake printer device: ranges, form pages, copies,
// document splits, cancel, refusals and the faults it builds soundly.
#include "V64PrintOutTestSupport.h"

#include "foundation/TextEncoding.h"

#include <QPushButton>
#include <QTest>

namespace {

const QStringList kNone;

TEST_F(PrintOutTest, RangeThreeToFiveOfTenWithTheCycledFormPage)
{
    // job() leaves ShowDLG false, so it must be switched on here or the scripted range would not
    // be used.
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 10), writeForm(QStringLiteral("f.TMP"), 2));
    rec.ShowDLG = true;
    TV64PrintRange r;
    r.Min = 1;
    r.Max = 10;
    r.From = 3;
    r.To = 5;
    r.PageNums = true;
    dialog.choose = r;
    EXPECT_TRUE(PrintOutJob(rec));
    EXPECT_EQ(dialog.calls, 1);
    // The dialog copies the range it is handed before it writes the operator's choice into it, so
    // these four values are the driver's offer: the whole job, 1 to 10, not the chosen 3 to 5.
    EXPECT_EQ(dialog.seen.Min, 1);
    EXPECT_EQ(dialog.seen.Max, 10);
    EXPECT_EQ(dialog.seen.From, 1);
    EXPECT_EQ(dialog.seen.To, 10);
    ASSERT_EQ(log.docs.size(), 1u);
    EXPECT_TRUE(log.docs[0].ended);
    EXPECT_EQ(log.docs[0].title, QStringLiteral("テスト"));
    // Page 3 carries form page 1 of the two-page cycle; no trailing form page.
    EXPECT_EQ(log.sheetTexts(), (QList<QStringList>{{QStringLiteral("F1"), QStringLiteral("P3")},
                                                    {QStringLiteral("F2"), QStringLiteral("P4")},
                                                    {QStringLiteral("F1"), QStringLiteral("P5")}}));
}

TEST_F(PrintOutTest, FormPagesBeyondTheDataPrintAlone)
{
    // With no page range chosen, the print run goes on until the form is used up. Two data pages
    // under a three-page form give three sheets, the last without data.
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 2), writeForm(QStringLiteral("f.TMP"), 3));
    EXPECT_TRUE(PrintOutJob(rec));
    EXPECT_EQ(log.sheetTexts(), (QList<QStringList>{{QStringLiteral("F1"), QStringLiteral("P1")},
                                                    {QStringLiteral("F2"), QStringLiteral("P2")},
                                                    {QStringLiteral("F3")}}));
    // Without form printing the form is left out.
    log = FakePrintLog();
    // The record still names the form file; clearing the flag alone drops F1 to F3, and with them
    // the third sheet.
    rec.FORMPRINT = false;
    EXPECT_TRUE(PrintOutJob(rec));
    EXPECT_EQ(log.sheetTexts(), (QList<QStringList>{{QStringLiteral("P1")}, {QStringLiteral("P2")}}));
}

TEST_F(PrintOutTest, SixPageFormPrintsEveryPage)
{
    // The loader keeps five form pages' fields; the cycle stays within them.
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 7), writeForm(QStringLiteral("f.TMP"), 6));
    EXPECT_TRUE(PrintOutJob(rec));
    const QList<QStringList> sheets = log.sheetTexts();
    // Seven data pages are rounded up to whole cycles of the six-page form: two cycles, 12 sheets.
    // Sheet 7 starts the second cycle with F1, and sheets 8 to 12 carry form pages alone.
    ASSERT_EQ(sheets.size(), 12);
    for (int p = 1; p <= 6; ++p)
        EXPECT_EQ(sheets[p - 1], (QStringList{QStringLiteral("F%1").arg(p), QStringLiteral("P%1").arg(p)}));
    EXPECT_EQ(sheets[6], (QStringList{QStringLiteral("F1"), QStringLiteral("P7")}));
    EXPECT_EQ(sheets[11], (QStringList{QStringLiteral("F6")}));
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(u'\n').toStdString();
}

TEST_F(PrintOutTest, SelfCollatedCopiesArePassesOfTheirOwn)
{
    // The record names no form, so the sheet count comes from the data pages alone.
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 2));
    rec.Collate = 1;
    rec.Copies = 3;
    EXPECT_TRUE(PrintOutJob(rec));
    // The driver repeats the job itself, so the printer must be told one copy per document.
    // Passing the 3 on as well would give nine sets instead of three.
    ASSERT_EQ(log.docs.size(), 3u);
    for (const FakeDoc &d : log.docs) {
        EXPECT_EQ(d.copies, 1);
        EXPECT_TRUE(d.ended);
        ASSERT_EQ(d.sheets.size(), 2u);
        EXPECT_EQ(d.sheets[1].texts(), QStringList{QStringLiteral("P2")});
    }
    // Into a PDF the three passes stay in one document.
    log = FakePrintLog();
    log.pdf = true;
    // Both fields are set again so that the second run starts from the same request, whatever the
    // first one left in the record.
    rec.Collate = 1;
    rec.Copies = 3;
    EXPECT_TRUE(PrintOutJob(rec));
    ASSERT_EQ(log.docs.size(), 1u);
    // Three passes of two pages each make 6 sheets.
    EXPECT_EQ(log.docs[0].sheets.size(), 6u);
}

TEST_F(PrintOutTest, MessagesAndOrientationChangesSplitTheJob)
{
    // The keys are page numbers. The message on page 1 takes effect after that page, and the
    // orientation on page 3 before it, so the documents hold P1, then P2, then P3 and P4. Page 4
    // repeats the orientation already in force and causes no further split.
    const QMap<int, QStringList> extra = {{1, {QStringLiteral("MESSAGE;用紙を替えてください;")}},
                                          {3, {QStringLiteral("ORIENTATION;1;")}},
                                          {4, {QStringLiteral("ORIENTATION;1;")}}};
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 4, extra), writeForm(QStringLiteral("f.TMP"), 2));
    EXPECT_TRUE(PrintOutJob(rec));
    ASSERT_EQ(log.docs.size(), 3u);
    EXPECT_EQ(log.docs[0].sheets.size(), 1u);
    EXPECT_EQ(log.docs[1].sheets.size(), 1u);
    ASSERT_EQ(log.docs[2].sheets.size(), 2u);
    EXPECT_EQ(log.docs[1].sheets[0].orientation, 0);
    EXPECT_EQ(log.docs[2].sheets[0].orientation, 1);
    EXPECT_EQ(log.docs[2].sheets[1].orientation, 1);
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text, QStringLiteral("用紙を替えてください"));
    // The form file goes on page after page across the documents.
    EXPECT_EQ(log.sheetTexts()[1], (QStringList{QStringLiteral("F2"), QStringLiteral("P2")}));
    // sheetTexts() runs through the documents in order, so index 3 is the second sheet of the
    // third document. A cycle restarted at page 3 gives the same pairing here, because page 3
    // begins a new cycle of two anyway.
    EXPECT_EQ(log.sheetTexts()[3], (QStringList{QStringLiteral("F2"), QStringLiteral("P4")}));

    // A PDF is one document: every page in it, the orientation per sheet,
    // the message still shown, the cycle restarting the same way.
    log = FakePrintLog();
    log.pdf = true;
    // Without clearing the sink, the message of the first run would be counted together with that
    // of the PDF run.
    sink.clear();
    EXPECT_TRUE(PrintOutJob(rec));
    ASSERT_EQ(log.docs.size(), 1u);
    ASSERT_EQ(log.docs[0].sheets.size(), 4u);
    EXPECT_EQ(log.docs[0].sheets[1].orientation, 0);
    EXPECT_EQ(log.docs[0].sheets[2].orientation, 1);
    EXPECT_EQ(sink.count(), 1);
    EXPECT_EQ(log.sheetTexts()[1], (QStringList{QStringLiteral("F2"), QStringLiteral("P2")}));
}

TEST_F(PrintOutTest, CopiesAndZoomOutsideTheirRanges)
{
    // Copy counts 0 and 100 must both fall back to 1, which is what the document check below
    // expects in every case. The last pair is an ordinary request and serves as the baseline.
    const struct {
        int copies;
        int zoom;
    } cases[] = {{0, 4}, {100, 12}, {1, 16}, {1, 10}};
    const QString data = writeJob(QStringLiteral("d.TMP"), 2);
    for (const auto &tc : cases) {
        // The log gathers documents over runs, so each case needs an empty one for the count of 1
        // to hold.
        log = FakePrintLog();
        TV64DEF rec = job(data);
        rec.Copies = tc.copies;
        rec.Zoom = tc.zoom;
        EXPECT_TRUE(PrintOutJob(rec)) << tc.copies << "/" << tc.zoom;
        ASSERT_EQ(log.docs.size(), 1u);
        EXPECT_EQ(log.docs[0].copies, 1);
        EXPECT_EQ(log.docs[0].sheets.size(), 2u);
        // Printed at full size whatever the preview zoom says.
        for (const FakeSheet &s : log.docs[0].sheets)
            for (const TV64CanvasCall &c : s.canvas->Calls)
                EXPECT_EQ(c.viewExtent, 10) << tc.zoom;
    }
}

TEST_F(PrintOutTest, DataWithoutTheBannerIsRefusedBeforeAnyPrinterSetting)
{
    TVDBPrint &vdb = VdbPrint();
    // These values differ from the job's on purpose of comparison: paper 13 against 9, orientation
    // 1 against 0, copies 4 against 2. A setting applied before the banner check would show up
    // below.
    vdb.SetPaperSize(13);
    vdb.SetOrientation(1);
    vdb.SetCopies(4);
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 2, {}, false));
    rec.Copies = 2;
    rec.Orientation = 0;
    EXPECT_FALSE(PrintOutJob(rec));
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text, QStringLiteral("<VELLUM64>印刷データではありません。"));
    EXPECT_TRUE(log.docs.empty());
    EXPECT_EQ(vdb.GetPaperSize(), 13);
    EXPECT_EQ(vdb.Orientation(), 1);
    EXPECT_EQ(vdb.Copies(), 4);

    // Missing files are refused the same way.
    sink.clear();
    // The data file and the form file are tried separately, since either one missing has to stop
    // the job, with its own path in the message.
    TV64DEF gone = job(path(QStringLiteral("none.TMP")));
    EXPECT_FALSE(PrintOutJob(gone));
    EXPECT_EQ(sink.last().text, QStringLiteral("<%1> が見つかりません。").arg(path(QStringLiteral("none.TMP"))));
    TV64DEF noForm = job(writeJob(QStringLiteral("d2.TMP"), 1), path(QStringLiteral("noform.TMP")));
    EXPECT_FALSE(PrintOutJob(noForm));
    EXPECT_EQ(sink.last().text, QStringLiteral("<%1> が見つかりません。").arg(path(QStringLiteral("noform.TMP"))));
    EXPECT_TRUE(log.docs.empty());
}

TEST_F(PrintOutTest, CurrentPagePrintsThatPageOnce)
{
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 10, {{7, {QStringLiteral("ORIENTATION;1;")}}}));
    rec.Copies = 5;
    // Page 7 switches to orientation 1 while the call asks for 0, so the sheet and the printer
    // layer end up with different values.
    EXPECT_TRUE(PrintCurrentPage(rec, 7, 0));
    ASSERT_EQ(log.docs.size(), 1u);
    EXPECT_EQ(log.docs[0].copies, 1);
    EXPECT_EQ(log.sheetTexts(), (QList<QStringList>{{QStringLiteral("P7")}}));
    // The page's own orientation; afterwards the one asked for.
    EXPECT_EQ(log.docs[0].sheets[0].orientation, 1);
    EXPECT_EQ(VdbPrint().Orientation(), 0);
    // The count is changed in the caller's record, not just for the print: a caller that needs the
    // 5 again has to keep it.
    EXPECT_EQ(rec.Copies, 1);
    EXPECT_EQ(dialog.calls, 0);
}

TEST_F(PrintOutTest, CancelAfterPageTwoAbortsTheDocument)
{
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 10));
    // The answer is queued before the run because the question comes up inside PrintOutJob, which
    // does not return until the job is over.
    sink.queueAnswer(mrYes);
    QString pageShown;
    // The device calls this while the driver is in the middle of starting a sheet. The click is
    // therefore posted with a zero timer and happens when the driver next lets events through.
    log.onSheet = [&](int sheet) {
        if (sheet != 3)
            return;
        // The operator presses the cancel button while the pages go out.
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<TNowPrintingdlg *>(QApplication::activeModalWidget());
            // A failed ASSERT leaves this lambda and not the test, so the run goes on and the
            // checks after it still execute.
            ASSERT_NE(dlg, nullptr);
            pageShown = dlg->PageMessage();
            QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
        });
    };
    EXPECT_FALSE(PrintOutJob(rec));
    ASSERT_EQ(log.docs.size(), 1u);
    EXPECT_TRUE(log.docs[0].aborted);
    EXPECT_FALSE(log.docs[0].ended);
    EXPECT_EQ(pageShown, QStringLiteral("(Page=3)"));
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text, QStringLiteral("印刷を中止しますか？"));
    // Sheet 3 had already begun when the click was posted, so its contents are left open: just the
    // first two sheets are compared, and the count may be 2 or 3 but not more.
    EXPECT_EQ(log.sheetTexts().mid(0, 2), (QList<QStringList>{{QStringLiteral("P1")}, {QStringLiteral("P2")}}));
    EXPECT_LE(log.sheetCount(), 3);

    // Answering No goes on to the end.
    log = FakePrintLog();
    // The fresh log has also dropped the onSheet callback, which is why it is assigned again for
    // this run.
    sink.clear();
    sink.queueAnswer(mrNo);
    log.onSheet = [&](int sheet) {
        if (sheet == 2)
            QTimer::singleShot(0, [] {
                auto *dlg = qobject_cast<TNowPrintingdlg *>(QApplication::activeModalWidget());
                if (dlg)
                    QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
            });
    };
    EXPECT_TRUE(PrintOutJob(rec));
    // The question at sheet 2 costs no page and repeats none: all ten are there, in a document
    // that was ended normally.
    EXPECT_EQ(log.sheetCount(), 10);
    EXPECT_TRUE(log.docs[0].ended);
}

TEST_F(PrintOutTest, DialogCancelledPrintsNothing)
{
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 3));
    rec.ShowDLG = true;
    rec.Orientation = 1;
    dialog.answer = false;
    EXPECT_FALSE(PrintOutJob(rec));
    EXPECT_TRUE(log.docs.empty());
    // The record's orientation is on the printer layer even though the operator cancelled, unlike
    // a job refused for its banner, which leaves the layer untouched.
    EXPECT_EQ(VdbPrint().Orientation(), 1);
}

// Faults of the driver built soundly.
TEST_F(PrintOutTest, StopAtAFileGoneBeforeTheFirstPageReportsFalse)
{
    const QString data = writeJob(QStringLiteral("d.TMP"), 3);
    TV64DEF rec = job(data);
    rec.ShowDLG = true;
    // The file is there when the job starts and vanishes while the dialog is open, so the job
    // fails after the operator has accepted and before a document begins.
    dialog.onExec = [&] { QFile::remove(data); };
    EXPECT_FALSE(PrintOutJob(rec));
    EXPECT_TRUE(log.docs.empty());
    EXPECT_EQ(sink.last().text, QStringLiteral("<%1> が見つかりません。").arg(data));
    // The printing dialog closed by itself.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(PrintOutTest, DeviceFailuresReportFalse)
{
    const QString data = writeJob(QStringLiteral("d.TMP"), 4);
    // A document that cannot begin (a PDF file that cannot be written).
    log.failBegin = true;
    TV64DEF rec = job(data);
    EXPECT_FALSE(PrintOutJob(rec));
    EXPECT_TRUE(log.docs.empty());
    // BeginDoc returns false here without throwing, and the driver still has to leave exactly one
    // line in the error log.
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines()[0].startsWith(QStringLiteral("PRINT.メイン:")));
    // A sheet that fails halfway: the document is dropped, the result False.
    QFile::remove(V64ErrorLogPath());
    log = FakePrintLog();
    // The count includes the sheet that BeginDoc starts, so 3 means the second NewPage: two sheets
    // go through, then the device throws. The text of the exception ends up behind the log prefix.
    log.failNewPageAt = 3;
    EXPECT_FALSE(PrintOutJob(rec));
    ASSERT_EQ(log.docs.size(), 1u);
    EXPECT_TRUE(log.docs[0].aborted);
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("PRINT.メイン:paper jam")});
}

TEST_F(PrintOutTest, EarlierSpacingCorrectionsDoNotScaleTheNextJob)
{
    // Job paper 16 on printer paper 9: a pair without fixed ratios.
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 1));
    rec.PaperSize = 16;
    rec.OutPutPaper = 9;
    // These stand for corrections left over from an earlier job. The driver has to reset them,
    // since this paper pair supplies no ratio that would overwrite them.
    V64Render().WorkHRatio = 1200;
    V64Render().WorkVRatio = 1200;
    EXPECT_TRUE(PrintOutJob(rec));
    EXPECT_EQ(V64Render().WorkHRatio, 0);
    // At 254 dpi a millimetre is 10 dots, so half of the 10 mm margin is 50 dots, and the text
    // written at x 1000 lands at 950. A ratio still in use would give another x.
    const auto texts = log.docs[0].sheets[0].canvas->Of(QStringLiteral("text"));
    ASSERT_EQ(texts.size(), 1);
    // 1000 less half the unprintable width (10 mm): 950 at 254 dpi.
    EXPECT_EQ(texts[0].p1.x(), 950);
}

TEST_F(PrintOutTest, ShiftJisFormPrintsAsItsUtf8Copy)
{
    const QStringList form = {QStringLiteral("TEXT;100;200;帳票見出し;ＭＳ 明朝;10;")};
    // The encoded bytes are handed over ready made, with the line ends already joined in, so the
    // list of lines stays empty.
    writeFile(QStringLiteral("sjis.TMP"), {},
              SjisEncoding().getBytes(form.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 1), path(QStringLiteral("sjis.TMP")));
    EXPECT_TRUE(PrintOutJob(rec));
    EXPECT_EQ(log.sheetTexts(), (QList<QStringList>{{QStringLiteral("帳票見出し"), QStringLiteral("P1")}}));
}

TEST_F(PrintOutTest, NotPermittedJobIsPreviewedNotPrinted)
{
    TV64DEF rec = job(path(QStringLiteral("none.TMP")));
    // job() grants the permission by default, so it has to be taken back here.
    rec.Permit = false;
    EXPECT_FALSE(PrintOutJob(rec));
    EXPECT_TRUE(log.docs.empty());
    // The preview said what it could not show.
    EXPECT_EQ(sink.last().text, QStringLiteral("<%1> が見つかりません。").arg(path(QStringLiteral("none.TMP"))));
}

} // namespace

namespace {

TEST_F(PrintOutTest, CancelBeforeTheFirstPageAsksAndWaits)
{
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 3));
    // The press is posted before PrintOutJob is called, because that call blocks; the zero timer
    // then fires in the event loop of the open dialog.
    const auto pressCancel = [] {
        QTimer::singleShot(0, [] {
            auto *dlg = qobject_cast<TNowPrintingdlg *>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("印刷"));
            QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
        });
    };
    // Yes before the first tick: nothing printed, False.
    SetV64PrintStartDelay(60000);
    // The long start delay keeps the first tick far behind the click, so the cancel is certain to
    // come before any page. In the second run 200 still leaves the click ahead of the tick, yet
    // lets the job finish soon.
    sink.queueAnswer(mrYes);
    pressCancel();
    EXPECT_FALSE(PrintOutJob(rec));
    EXPECT_TRUE(log.docs.empty());
    // No: the dialog stays and the pages go out at its tick.
    SetV64PrintStartDelay(200);
    sink.clear();
    sink.queueAnswer(mrNo);
    pressCancel();
    EXPECT_TRUE(PrintOutJob(rec));
    EXPECT_EQ(log.sheetCount(), 3);
    // One question for one click: the start of printing after No does not ask again.
    EXPECT_EQ(sink.count(), 1);
}

} // namespace
