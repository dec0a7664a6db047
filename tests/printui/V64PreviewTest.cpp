// The preview window built without its modal loop: refusals, zoom, paging,
// page jump, close codes, printing from it, its page on screen, the paint's
// failure handling and its margin button.
#include "V64PrintOutTestSupport.h"

#include "printui/V64Margin.h"
#include "printui/V64Preview.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace {

// Answers the preview's questions without opening a modal box, which would block the test. Each
// page jump uses up one entry of jumps; an empty entry, like an empty list, is a cancelled prompt.
// margin gets the real margin dialog to work on and returns its result; without one the dialog
// counts as rejected.
class ScriptedPreviewDialogs : public IV64PreviewDialogs {
public:
    QList<std::optional<QString>> jumps;
    std::function<int(Tfmyohaku &)> margin;
    int setups = 0;
    std::optional<QString> PageJump(QWidget *, const QString &caption, const QString &prompt,
                                    const QString &defaultText) override
    {
        EXPECT_EQ(caption, QStringLiteral("ページ指定"));
        EXPECT_EQ(prompt, QStringLiteral("表示したいページ番号を入力してください"));
        EXPECT_EQ(defaultText, QStringLiteral("1"));
        return jumps.isEmpty() ? std::nullopt : jumps.takeFirst();
    }
    void PrinterSetup(QWidget *) override { ++setups; }
    int ExecMargin(Tfmyohaku &d) override { return margin ? margin(d) : QDialog::Rejected; }
};

class PreviewTest : public PrintOutTest {
protected:
    void SetUp() override
    {
        PrintOutTest::SetUp();
        SetV64PreviewDialogs(&dialogs);
    }
    void TearDown() override
    {
        // The window goes first, while the dialogs object it may call is still registered; the
        // base fixture is taken down last.
        form.reset();
        SetV64PreviewDialogs(nullptr);
        PrintOutTest::TearDown();
    }
    // The preview of rec, shown (set-up run) at a fixed size.
    TImageDispForm &open(TV64DEF rec)
    {
        // The preview works on the global V64Def, so the record is copied there and the tests read
        // changed settings back from it. A second open() replaces form, which destroys the earlier
        // window and ends references to it.
        V64Def = rec;
        form = CreatePreview(V64Def);
        EXPECT_NE(form, nullptr);
        form->resize(1000, 800);
        form->show();
        return *form;
    }
    // grab() paints the box at once, without waiting for the event loop, so a test decides when
    // the paint code runs by calling this.
    QImage page() { return form->ImagePaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    static int darkPixels(const QImage &img, const QRect &area)
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += qGray(img.pixel(x, y)) < 128;
        return n;
    }

    ScriptedPreviewDialogs dialogs;
    std::unique_ptr<TImageDispForm> form;
};

TEST_F(PreviewTest, NothingShownWhenNotReadyOrAFileIsMissing)
{
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 2));
    // Without start-up the preview refuses silently; once started, a missing file gives one error
    // box. Both refusals return 0.
    V64ShutDown();
    EXPECT_EQ(ShowPreview(rec), 0);
    EXPECT_EQ(sink.count(), 0);
    V64StartUp();
    const struct {
        QString data, form, missing;
    } cases[] = {
        {path(QStringLiteral("none.TMP")), QString(), path(QStringLiteral("none.TMP"))},
        {rec.DataFile, path(QStringLiteral("noform.TMP")), path(QStringLiteral("noform.TMP"))},
    };
    for (const auto &tc : cases) {
        sink.clear();
        TV64DEF r = rec;
        r.DataFile = tc.data;
        r.FormFile = tc.form;
        EXPECT_EQ(ShowPreview(r), 0);
        ASSERT_EQ(sink.count(), 1);
        EXPECT_EQ(sink.last().text, QStringLiteral("<%1> が見つかりません。").arg(tc.missing));
        EXPECT_EQ(sink.last().type, MsgType::Error);
    }
}

TEST_F(PreviewTest, ZoomLimitsAndItsDisplay)
{
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 2));
    rec.Zoom = 25; // out of range: 100 %
    TImageDispForm &f = open(rec);
    // The window fits a smaller zoom than 100 %.
    EXPECT_LT(V64Render().ZoomStep, 10);
    f.SpeedButton3Click();
    EXPECT_EQ(f.DispZoom->text(), QStringLiteral("100%"));
    // ZoomStep counts in tenths: 10 is 100 % and 5 is 50 %.
    EXPECT_EQ(V64Render().ZoomStep, 10);
    const int w100 = f.PaperPanel->width();
    f.ZoomInButtonClick();
    EXPECT_EQ(f.DispZoom->text(), QStringLiteral("110%"));
    EXPECT_GT(f.PaperPanel->width(), w100);
    // From 110 % nine clicks reach the limit of 200 %, and from there fifteen reach 50 %, so both
    // loops run past the end and show that further clicks change nothing.
    for (int i = 0; i < 20; ++i)
        f.ZoomInButtonClick();
    EXPECT_EQ(f.DispZoom->text(), QStringLiteral("200%"));
    for (int i = 0; i < 30; ++i)
        f.ZoomOutButtonClick();
    EXPECT_EQ(f.DispZoom->text(), QStringLiteral("50%"));
    EXPECT_EQ(V64Render().ZoomStep, 5);
    f.ZoomJustButtonClick();
    EXPECT_GT(V64Render().ZoomStep, 5);
    EXPECT_LE(f.PaperPanel->height() + 10, f.ScrollBox->viewport()->height());
}

TEST_F(PreviewTest, PagingAndPageJump)
{
    TImageDispForm &f = open(job(writeJob(QStringLiteral("d.TMP"), 3)));
    EXPECT_EQ(f.WherePage->text(), QStringLiteral("1/3"));
    f.DispPrev();
    EXPECT_EQ(V64Render().ShownPage, 1);
    f.DispNext();
    f.DispNext();
    f.DispNext();
    EXPECT_EQ(V64Render().ShownPage, 3);
    EXPECT_EQ(f.WherePage->text(), QStringLiteral("3/3"));
    f.Top_PageClick();
    EXPECT_EQ(f.WherePage->text(), QStringLiteral("1/3"));
    f.Bottom_PageClick();
    EXPECT_EQ(V64Render().RenderPageIndex, 3);

    // The rows form a chain: each starts on the page where the one before ended, beginning with 3.
    // Numbers outside 1 to 3 leave the page alone, while text that is no number and a cancelled
    // prompt both go to page 1.
    const struct {
        std::optional<QString> answer;
        int from;
        int to;
    } jumps[] = {
        {QStringLiteral("2"), 3, 2},  {QStringLiteral("0"), 2, 2},   {QStringLiteral("-1"), 2, 2},
        {QStringLiteral("4"), 2, 2},  {QStringLiteral("abc"), 2, 1}, {QStringLiteral("3"), 1, 3},
        {std::nullopt, 3, 1},
    };
    for (const auto &j : jumps) {
        ASSERT_EQ(V64Render().ShownPage, j.from);
        dialogs.jumps = {j.answer};
        f.PgJumpClick();
        EXPECT_EQ(V64Render().ShownPage, j.to) << j.answer.value_or(QStringLiteral("<cancel>")).toStdString();
        EXPECT_EQ(f.WherePage->text(), QStringLiteral("%1/3").arg(j.to));
    }
}

TEST_F(PreviewTest, LandscapePagesTurnTheSheet)
{
    // The orientation command is attached to page 2 alone. Page 3 has none and still has to come
    // back upright, so the turn must not carry over from the page before.
    TImageDispForm &f = open(job(writeJob(QStringLiteral("d.TMP"), 3, {{2, {QStringLiteral("ORIENTATION;1;")}}})));
    f.SpeedButton3Click();
    EXPECT_GT(f.PaperPanel->height(), f.PaperPanel->width());
    f.DispNext();
    EXPECT_EQ(VdbPrint().Orientation(), 1);
    EXPECT_GT(f.PaperPanel->width(), f.PaperPanel->height());
    f.DispNext();
    EXPECT_EQ(VdbPrint().Orientation(), 0);
    EXPECT_GT(f.PaperPanel->height(), f.PaperPanel->width());
}

TEST_F(PreviewTest, DraggingScrollsThePageAndPrinterSetUpRelays)
{
    TImageDispForm &f = open(job(writeJob(QStringLiteral("d.TMP"), 1)));
    // The page has to be larger than the view in both directions, or the scroll bars would have no
    // range to move in.
    for (int i = 0; i < 10; ++i)
        f.ZoomInButtonClick();
    QWidget *box = f.ImagePaintBox;
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(box->cursor().shape(), Qt::SizeAllCursor);
    // The event is built by hand so that it carries the left button as held. Moving from (300,
    // 300) to (250, 240) pulls the page 50 left and 60 up, which are the scroll values expected.
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 240), box->mapToGlobal(QPointF(250, 240)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    EXPECT_EQ(f.ScrollBox->horizontalScrollBar()->value(), 50);
    EXPECT_EQ(f.ScrollBox->verticalScrollBar()->value(), 60);
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(250, 240));
    EXPECT_EQ(box->cursor().shape(), Qt::ArrowCursor);
    f.PrintSetupButtonClick();
    EXPECT_EQ(dialogs.setups, 1);
    EXPECT_EQ(f.ScrollBox->horizontalScrollBar()->value(), 0);
}

TEST_F(PreviewTest, PageKeysPageFromAnywhereInTheWindow)
{
    TImageDispForm &f = open(job(writeJob(QStringLiteral("d.TMP"), 3)));
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // A scroll area handles the page keys itself when it has the focus, so this is where paging
    // could get lost.
    f.ScrollBox->setFocus();
    const struct {
        Qt::Key key;
        int page;
    } steps[] = {
        {Qt::Key_PageUp, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 3}, {Qt::Key_PageDown, 3},
        {Qt::Key_Home, 1},   {Qt::Key_End, 3},      {Qt::Key_PageUp, 2},
    };
    for (const auto &s : steps) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &f, s.key);
        QApplication::processEvents();
        EXPECT_EQ(V64Render().ShownPage, s.page) << QKeySequence(s.key).toString().toStdString();
        EXPECT_EQ(f.WherePage->text(), QStringLiteral("%1/3").arg(s.page));
    }
}

TEST_F(PreviewTest, OnePageJobPagesNowhere)
{
    TImageDispForm &f = open(job(writeJob(QStringLiteral("d.TMP"), 1)));
    f.DispNext();
    f.DispPrev();
    EXPECT_EQ(V64Render().ShownPage, 1);
    EXPECT_EQ(f.WherePage->text(), QStringLiteral("1/1"));
}

TEST_F(PreviewTest, CloseCodesByTheReportButtons)
{
    const QString data = writeJob(QStringLiteral("d.TMP"), 1);
    // Without the report buttons the close box gives 1 and the close button 0. With them the close
    // box gives 0 and the two report buttons give -1 and 1, so a caller can tell them apart.
    const struct {
        bool reports;
        void (TImageDispForm::*click)();
        int code;
    } cases[] = {
        {false, nullptr, 1},  {true, nullptr, 0}, {true, &TImageDispForm::PrevPaperClick, -1},
        {true, &TImageDispForm::NextPaperClick, 1}, {false, &TImageDispForm::CloseButtonClick, 0},
    };
    for (const auto &tc : cases) {
        TV64DEF rec = job(data);
        rec.PrevPaperButton = tc.reports;
        rec.NextPaperButton = false;
        TImageDispForm &f = open(rec);
        EXPECT_EQ(f.PrevPaper->isVisible(), tc.reports);
        EXPECT_EQ(f.NextPaper->isVisible(), tc.reports);
        if (tc.reports) {
            // Asking for one of the two buttons shows both, and the one not asked for is disabled.
            // Its handler is called directly below, which bypasses that state.
            EXPECT_TRUE(f.PrevPaper->isEnabled());
            EXPECT_FALSE(f.NextPaper->isEnabled());
        }
        if (tc.click)
            (f.*tc.click)();
        else
            f.close(); // the close box
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(f.FCloseBool, tc.code);
    }
}

TEST_F(PreviewTest, NotPermittedDisablesPrinting)
{
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 1));
    rec.Permit = false;
    rec.CurrentPage = false;
    TImageDispForm &f = open(rec);
    EXPECT_FALSE(f.PrintButton->isEnabled());
    EXPECT_FALSE(f.PrintSetupButton->isEnabled());
    EXPECT_FALSE(f.CurrentPage->isVisible());
    // Calling the handler directly gets past the disabled button, so the handler itself has to
    // refuse as well.
    f.PrintButtonClick();
    EXPECT_TRUE(log.docs.empty());
}

TEST_F(PreviewTest, PrintingAllFromPageFiveComesBackToPageFive)
{
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 8));
    rec.ShowDLG = false;
    TImageDispForm &f = open(rec);
    dialogs.jumps = {QStringLiteral("5")};
    f.PgJumpClick();
    // Printing shares its globals with the window, so a copy taken before is compared with them
    // afterwards.
    const TV64DEF before = V64Def;
    f.PrintButtonClick();
    EXPECT_EQ(dialog.calls, 1); // printing from the preview always asks
    EXPECT_EQ(log.sheetCount(), 8);
    // The print run passes through 8 pages, yet the renderer has to stand on page 5 again, or the
    // window would show one page and count another.
    EXPECT_EQ(V64Render().ShownPage, 5);
    EXPECT_EQ(V64Render().RenderPageIndex, 5);
    EXPECT_EQ(f.WherePage->text(), QStringLiteral("5/8"));
    EXPECT_EQ(V64Def.ShowDLG, before.ShowDLG);
    EXPECT_EQ(V64Def.DataFile, before.DataFile);
    EXPECT_EQ(V64Def.FormFile, before.FormFile);

    // The shown page alone.
    log = FakePrintLog();
    f.CurrentPageClick();
    EXPECT_EQ(log.sheetTexts(), (QList<QStringList>{{QStringLiteral("P5")}}));
    EXPECT_EQ(V64Render().ShownPage, 5);
}

TEST_F(PreviewTest, PageOnScreenHasInkOnTheRules)
{
    const QString data = path(QStringLiteral("list.TMP"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TV_PRINT_TEST_DIR "/golden/datalist_portrait.txt"), data));
    TImageDispForm &f = open(job(data));
    // Only at 100 % does a millimetre of the page match a millimetre by the screen's dpi, which
    // the positions below rely on.
    f.SpeedButton3Click();
    const QImage img = page();
    if (qEnvironmentVariableIsSet("TV_SAVE_PREVIEW")) {
        img.save(QString::fromLocal8Bit(qgetenv("TV_SAVE_PREVIEW")) + QStringLiteral("_page.png"));
        f.grab().save(QString::fromLocal8Bit(qgetenv("TV_SAVE_PREVIEW")) + QStringLiteral("_window.png"));
    }
    // Rules at 30, 39 and 282 mm from the top, 15 to 200 mm across.
    const double px = f.logicalDpiX() / 25.4;
    for (int mm : {30, 39, 282}) {
        const int y = qRound(mm * px);
        // At 96 dpi px is about 3.78, so the rule at 30 mm lies near row 113 and the band covers
        // rows 111 to 115 to allow for rounding. Of its 643 columns, starting at 20 mm, more than
        // 567 dark pixels are required.
        EXPECT_GT(darkPixels(img, QRect(qRound(20 * px), y - 2, qRound(170 * px), 5)), qRound(150 * px)) << mm;
    }
    EXPECT_EQ(darkPixels(img, QRect(qRound(2 * px), qRound(100 * px), qRound(10 * px), qRound(100 * px))), 0);
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(PreviewTest, AfterAFailedPaintTheNextPaintDraws)
{
    const QString data = path(QStringLiteral("list.TMP"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TV_PRINT_TEST_DIR "/golden/datalist_portrait.txt"), data));
    TImageDispForm &f = open(job(data));
    bool fail = true;
    f.BeforePaintHook = [&] {
        if (fail) {
            fail = false;
            throw std::runtime_error("forced");
        }
    };
    const QImage broken = page();
    EXPECT_EQ(darkPixels(broken, broken.rect()), 0);
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("PREVIEW.ImageBoxPaint:forced")});
    // The busy flag has to be released on the error path too, or it would still claim a paint in
    // progress at the next one.
    EXPECT_FALSE(V64Render().DrawingBusy);
    const QImage drawn = page();
    EXPECT_GT(darkPixels(drawn, drawn.rect()), 1000);
}

TEST_F(PreviewTest, DataFileGoneShowsOneBoxAndStaysBlank)
{
    const QString data = writeJob(QStringLiteral("d.TMP"), 2);
    TImageDispForm &f = open(job(data));
    QFile::remove(data);
    sink.clear();
    // The file vanished after the window was set up. Two paints give one box because the window
    // remembers the failure, which DataMissing() reports.
    page();
    page();
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text, QStringLiteral("\"%1\"が見つかりません。").arg(data));
    EXPECT_TRUE(f.DataMissing());
    EXPECT_FALSE(V64Render().DrawingBusy);
}

TEST_F(PreviewTest, MarginButtonStoresTheDialogsValues)
{
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 1));
    rec.TMARGIN = 20;
    rec.V_RATIO = 1010;
    TImageDispForm &f = open(rec);
    const int left = V64Render().LeftOffset;
    // Typed and confirmed with OK.
    dialogs.margin = [](Tfmyohaku &d) {
        EXPECT_TRUE(d.SpacingVisible());
        EXPECT_EQ(d.ED_TOP->text(), QStringLiteral("20"));
        EXPECT_EQ(d.ED_ROW->text(), QStringLiteral("10"));
        d.ED_LEFT->setText(QStringLiteral("30"));
        d.ED_COL->setText(QStringLiteral("-5"));
        d.OkButton->click();
        return d.result();
    };
    f.SB_MARGINClick();
    EXPECT_EQ(V64Def.LMARGIN, 30);
    EXPECT_EQ(V64Def.TMARGIN, 20);
    EXPECT_EQ(V64Def.V_RATIO, 1010);
    EXPECT_EQ(V64Def.H_RATIO, 995);
    EXPECT_EQ(V64Render().LeftOffset, left + 30);
    EXPECT_EQ(V64Render().WorkHRatio, 995);
    // Corrections of 0 are stored as 1000.
    dialogs.margin = [](Tfmyohaku &d) {
        d.SetTATEHOSEI(0);
        d.SetYOKOHOSEI(0);
        return int(QDialog::Accepted);
    };
    f.SB_MARGINClick();
    EXPECT_EQ(V64Def.V_RATIO, 1000);
    EXPECT_EQ(V64Def.H_RATIO, 1000);
    // Closed without OK: nothing changes.
    dialogs.margin = [](Tfmyohaku &d) {
        d.ED_TOP->setText(QStringLiteral("99"));
        return int(QDialog::Rejected);
    };
    f.SB_MARGINClick();
    EXPECT_EQ(V64Def.TMARGIN, 20);
}

TEST_F(PreviewTest, SpacingGroupOnlyForTheJobsPaper)
{
    TV64DEF rec = job(writeJob(QStringLiteral("d.TMP"), 1));
    rec.OutPutPaper = 13; // printed on B5
    TImageDispForm &f = open(rec);
    // Both start at values the checks refuse, so the test also fails if the dialog was never
    // offered.
    bool visible = true;
    int height = 0;
    dialogs.margin = [&](Tfmyohaku &d) {
        visible = d.SpacingVisible();
        height = d.height();
        return int(QDialog::Accepted);
    };
    f.SB_MARGINClick();
    EXPECT_FALSE(visible);
    // This is 100 less than the full height of 286, the room of the hidden group. Even an accepted
    // dialog leaves the ratio at 1000.
    EXPECT_EQ(height, 186);
    EXPECT_EQ(V64Def.V_RATIO, 1000);
}

} // namespace

#include "print/V64Output.h"
#include "print/Vellum64.h"

namespace {

TEST_F(PreviewTest, JobComponentPreviewsThroughTheWindow)
{
    InstallV64Screens();
    TVellum64 v;
    v.SetDataFile(path(QStringLiteral("job.TMP")));
    v.SetTitle(QStringLiteral("データリスト"));
    // The button must be enabled, since click() on a disabled button does nothing and the modal
    // loop below would not end.
    v.SetNextPaperButton(true);
    v.BeginDoc(true);
    v.Text(200, 200, QStringLiteral("一頁"), QStringLiteral("ＭＳ 明朝"), 12, QString(), QStringLiteral("黒"),
           QStringLiteral("OFF"), QString(), 0, 0);
    v.EndDoc();
    QString caption;
    // Preview() blocks in its modal loop, so the click is queued beforehand; the timer fires once
    // that loop runs and finds the window as the active modal widget.
    QTimer::singleShot(0, [&] {
        auto *f = qobject_cast<TImageDispForm *>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        caption = f->windowTitle();
        EXPECT_TRUE(f->isMaximized());
        f->NextPaper->click();
    });
    EXPECT_TRUE(v.Preview());
    SetV64Output(nullptr);
    EXPECT_EQ(v.PreviewCloseNum(), 1);
    EXPECT_EQ(caption, QStringLiteral("データリスト"));
    EXPECT_FALSE(QFileInfo::exists(v.DataFile())); // DelFile
}

} // namespace
