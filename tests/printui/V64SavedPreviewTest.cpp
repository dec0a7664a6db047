// Saved previews: the line rewriting and header reading of the format, the
// preview window's save, open and cancel of an open, and the save's one
// commit (failed, killed at each file step, two at once).
#include "CrashSteps.h"
#include "V64PrintOutTestSupport.h"

#include "foundation/FileReplace.h"
#include "printui/V64Preview.h"
#include "print/V64SavedPreview.h"
#include "printui/V64SavedPreviewDialogs.h"

#include <QDir>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QImage>
#include <QToolButton>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

// Works from plain string lists up to whole processes: first the line rewriter and header reader
// alone, then the preview window with scripted file dialogs, then the files a save leaves on disk.
// The window tests share the globals V64Def and V64Render, which an open changes and a cancel must
// restore. The commit tests save two reference jobs first and afterwards accept a folder only if
// its fingerprint equals one of them. SavedPreviewChild.Save is the body of the child processes
// that the kill test starts, and it gets its job through environment variables.
TEST(SavedPreviewLines, RewriteTable)
{
    const struct {
        const char *what;
        QString key;
        bool hasForm;
        QStringList in;
        QStringList out;
        QStringList copies; // "source>target"
    } cases[] = {
        {"form file named, only the first line", QStringLiteral("*FORMFILE="), true,
         {QStringLiteral("*FORMFILE=/job/a.frm"), QStringLiteral("*FORMFILE=/job/b.frm")},
         {QStringLiteral("*FORMFILE=/d/N.v6F"), QStringLiteral("*FORMFILE=/job/b.frm")}, {}},
        {"no form file", QStringLiteral("*FORMFILE="), false, {QStringLiteral("*FORMFILE=")},
         {QStringLiteral("*FORMFILE=")}, {}},
        {"form pages numbered in file order, later fields dropped", QStringLiteral("FORM;"), false,
         {QStringLiteral("FORM; /f/p1.frm ;TRUE;10;x;9;"), QStringLiteral("TEXT;FORM;"),
          QStringLiteral("FORM;/f/p2.frm;FALSE;$10;20;"), QStringLiteral("FORM;/f/p1.frm;;1;2;")},
         {QStringLiteral("FORM;/d/N_FORMAT-1.v6F;TRUE;10;0;"), QStringLiteral("TEXT;FORM;"),
          QStringLiteral("FORM;/d/N_FORMAT-2.v6F;FALSE;16;20;"), QStringLiteral("FORM;/d/N_FORMAT-3.v6F;;1;2;")},
         {QStringLiteral("/f/p1.frm>/d/N_FORMAT-1.v6F"), QStringLiteral("/f/p2.frm>/d/N_FORMAT-2.v6F"),
          QStringLiteral("/f/p1.frm>/d/N_FORMAT-3.v6F")}},
        {"image copy mode 1 saved as 0; same name from two folders kept apart", QStringLiteral("IMAGE;"), false,
         {QStringLiteral("IMAGE;1;2;3;4;/a/logo.bmp;1;"), QStringLiteral("IMAGE;5;6;7;8;/b/logo.bmp;0;"),
          QStringLiteral("IMAGE;9;9;9;9;/a/logo.bmp;1;")},
         {QStringLiteral("IMAGE;1;2;3;4;/d/N_logo.bmp;0;"), QStringLiteral("IMAGE;5;6;7;8;/d/N_logo-2.bmp;0;"),
          QStringLiteral("IMAGE;9;9;9;9;/d/N_logo.bmp;0;")},
         {QStringLiteral("/a/logo.bmp>/d/N_logo.bmp"), QStringLiteral("/b/logo.bmp>/d/N_logo-2.bmp")}},
        {"fields beyond the line read as empty", QStringLiteral("IMAGE;"), false, {QStringLiteral("IMAGE;1;a")},
         {QStringLiteral("IMAGE;1;0;0;0;/d/N_;0;")}, {QStringLiteral(">/d/N_")}},
        {"only the first chart line", QStringLiteral("CHART;"), false,
         {QStringLiteral("CHART;c.wmf;10;20;30;40;0;"), QStringLiteral("CHART;c.wmf;1;2;3;4;1;")},
         {QStringLiteral("IMAGE;10;20;30;40;/d/N_CHART.WMF;0;"), QStringLiteral("CHART;c.wmf;1;2;3;4;1;")}, {}},
    };
    for (const auto &c : cases) {
        // The plan holds the copies and the numbering of the names, so each case needs a new one
        // to start at FORMAT-1 again.
        TSavedPreviewPlan plan(QStringLiteral("/d/"), QStringLiteral("N"));
        QStringList lines = c.in;
        // The lines are changed in place and the files to copy are added to the plan; nothing is
        // read from or written to disk here.
        RewriteSavedLines(lines, c.key, plan, c.hasForm);
        EXPECT_EQ(lines, c.out) << c.what;
        QStringList copies;
        for (const TSavedPreviewCopy &copy : plan.Copies)
            copies << copy.Source + u'>' + copy.Target;
        // The order counts. A form file named twice is copied once for each line, p1.frm to both
        // -1 and -3, while a picture named twice shares one copy.
        EXPECT_EQ(copies, c.copies) << c.what;
        // Only a pass that finds a chart line asks for the chart; the other keys leave the flag
        // off.
        EXPECT_EQ(plan.ChartWanted, c.key == QLatin1String("CHART;")) << c.what;
    }
}

TEST(SavedPreviewLines, FourPassesLeaveATurnedChartAlone)
{
    // The folder has no trailing slash here, unlike in the table above; the paths come out as
    // /d/N_ either way.
    TSavedPreviewPlan plan(QStringLiteral("/d"), QStringLiteral("N"));
    QStringList lines = {QStringLiteral("*FORMFILE="), QStringLiteral("CHART;c;1;2;3;4;0;"),
                         QStringLiteral("IMAGE;1;2;3;4;/x/CHART.WMF;0;")};
    // The chart pass comes last because it turns its line into an IMAGE line. Run before the
    // picture pass, that new line would be taken for a picture to copy.
    for (const char *key : {"*FORMFILE=", "FORM;", "IMAGE;", "CHART;"})
        RewriteSavedLines(lines, QString::fromLatin1(key), plan, false);
    // The image of that name gets its own copy: the chart's name stays free of it.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("*FORMFILE="), QStringLiteral("IMAGE;1;2;3;4;/d/N_CHART.WMF;0;"),
                                  QStringLiteral("IMAGE;1;2;3;4;/d/N_CHART.WMF;0;")}));
    EXPECT_TRUE(plan.ChartWanted);
}

TEST(SavedPreviewLines, HeaderValues)
{
    // A header without the setting lines gives the defaults: paper 9 for both sizes, orientation
    // 0, no form file and no form printing.
    const QStringList none = {QStringLiteral("*VELLUM64*"), QStringLiteral("*FORMFILE=")};
    const TSavedPreviewHeader empty = ReadSavedPreviewHeader(none);
    EXPECT_EQ(empty.PaperSize, 9);
    EXPECT_EQ(empty.OutPutPaper, 9);
    EXPECT_EQ(empty.Orientation, 0);
    EXPECT_TRUE(empty.FormFile.isEmpty());
    EXPECT_FALSE(empty.FORMPRINT);

    // One value of each kind: blanks around a path, a word where a number belongs, a negative
    // margin, colours in hexadecimal after a dollar sign and in decimal, and a key given twice.
    const QStringList full = {QStringLiteral("*VELLUM64*"),  QStringLiteral("*FORMFILE= /d/N.v6F "),
                              QStringLiteral("*PAPERSIZE=8"), QStringLiteral("*OUTPUTPAPER=x"),
                              QStringLiteral("*ORIENTATION=1"), QStringLiteral("*TOPMARGIN=-15"),
                              QStringLiteral("*LEFTMARGIN=20"), QStringLiteral("*NETC1=$C0C0C0"),
                              QStringLiteral("*NETC2=$FF"),    QStringLiteral("*USERC1=12"),
                              QStringLiteral("*USERC2=$00"),   QStringLiteral("*FORMPRINT=TRUE"),
                              QStringLiteral("*PAPERSIZE=13")};
    const TSavedPreviewHeader h = ReadSavedPreviewHeader(full);
    // The blanks around the path are trimmed.
    EXPECT_EQ(h.FormFile, QStringLiteral("/d/N.v6F"));
    EXPECT_EQ(h.PaperSize, 8); // the first line of a key counts
    // A value that is not a number falls back to the default 9, not to 0.
    EXPECT_EQ(h.OutPutPaper, 9);
    EXPECT_EQ(h.Orientation, 1);
    EXPECT_EQ(h.TMARGIN, -15);
    EXPECT_EQ(h.LMARGIN, 20);
    EXPECT_EQ(h.NETCOLOR1, 0xC0C0C0);
    EXPECT_EQ(h.NETCOLOR2, 0xFF);
    EXPECT_EQ(h.UserColor1, 12);
    EXPECT_EQ(h.UserColor2, 0);
    EXPECT_TRUE(h.FORMPRINT);
    // The value is compared with case: only TRUE in capitals turns form printing on.
    EXPECT_FALSE(ReadSavedPreviewHeader({QStringLiteral("*FORMPRINT=true")}).FORMPRINT);
    EXPECT_EQ(ReadHeaderValue(full, QStringLiteral("*MISSING=")), QString());
}

// Stands in for the file dialogs: it returns the prepared answers at once and records what the
// window asked for. Save and open share the call counter, folder and filter, so these show the
// latest call of either kind.
class ScriptedFileDialogs : public IV64SavedPreviewDialogs {
public:
    // No value means that the user cancelled the dialog; the same holds for the open answer below.
    std::optional<QString> save;
    std::optional<QString> open;
    int calls = 0;
    QString folder, fileName, filter;
    std::optional<QString> SaveFileName(QWidget *, const QString &f, const QString &n, const QString &flt) override
    {
        ++calls;
        folder = f;
        fileName = n;
        filter = flt;
        return save;
    }
    std::optional<QString> OpenFileName(QWidget *, const QString &f, const QString &flt) override
    {
        ++calls;
        folder = f;
        filter = flt;
        return open;
    }
};

// Adds scripted dialogs and a real preview window to the print-out fixture. Tests save into the
// folder "saved"; "a" and "b" hold pictures that share a file name.
class SavedPreviewTest : public PrintOutTest {
protected:
    void SetUp() override
    {
        PrintOutTest::SetUp();
        // The window code gets a plain pointer to a member of this fixture, so TearDown has to
        // take it back before the fixture goes.
        SetV64SavedPreviewDialogs(&files);
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("saved")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("b")));
    }
    void TearDown() override
    {
        // The window goes first, while the dialogs and the base fixture are still in place.
        form.reset();
        SetV64SavedPreviewDialogs(nullptr);
        PrintOutTest::TearDown();
    }
    // Replaces the window and the global job settings. A reference from an earlier call is
    // dangling after this one.
    TImageDispForm &open(TV64DEF rec)
    {
        // The old window is destroyed before V64Def changes, so it never lives on with the
        // settings of another job.
        form.reset();
        V64Def = rec;
        form = CreatePreview(V64Def);
        EXPECT_NE(form, nullptr);
        // One fixed size for all windows, so that pages grabbed from different windows can be
        // compared pixel by pixel.
        form->resize(1000, 800);
        form->show();
        return *form;
    }
    // One fixed pixel format keeps comparisons and direct colour tests independent of what the
    // grab returns.
    QImage page() { return form->ImagePaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Starts from the first page, so the result does not depend on the page shown before the call.
    QList<QImage> pages()
    {
        QList<QImage> out;
        form->Top_PageClick();
        for (int p = 1; p <= V64Render().TotalPages; ++p) {
            out << page();
            form->DispNext();
        }
        return out;
    }
    QString image(const QString &name, QColor colour)
    {
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(colour);
        EXPECT_TRUE(img.save(path(name), "BMP"));
        return path(name);
    }
    // A job with a full header: pages "P1".., extra lines on page 1.
    QString writeHeaderJob(const QString &name, int pages, const QString &formFile, const QStringList &extra = {},
                           const QStringList &header = {})
    {
        // Header lines come first and the closing mark ends them; the page lines follow.
        QStringList lines = {QStringLiteral("*VELLUM64*□****"), QStringLiteral("*[SETTING]"),
                             QStringLiteral("*TITLE=売上一覧"), QStringLiteral("*FORMFILE=") + formFile};
        // A given header replaces all four default lines, not single ones, so a test can leave out
        // the paper lines to get the reader's defaults.
        lines << (header.isEmpty() ? QStringList{QStringLiteral("*PAPERSIZE=9"), QStringLiteral("*OUTPUTPAPER=9"),
                                                 QStringLiteral("*ORIENTATION=0"), QStringLiteral("*FORMPRINT=TRUE")}
                                   : header);
        lines << QStringLiteral("*****VELLUM64*");
        for (int p = 1; p <= pages; ++p) {
            // The separator stands between pages only: three pages have two of them, and the last
            // page ends with the file.
            if (p > 1)
                lines << QStringLiteral("E;");
            if (p == 1)
                lines << extra;
            // Each page's text sits 100 lower than the one before, at 1100 on page 1 and 1300 on
            // page 3, so the pages differ in place as well as in wording.
            lines << QStringLiteral("TEXT;1000;%1;P%2;ＭＳ 明朝;10;").arg(1000 + 100 * p).arg(p);
        }
        return writeFile(name, lines);
    }
    // Folders are listed too, so one that a test puts in the way counts as part of the state.
    // Hidden files are not listed; filesIn further down includes them.
    QStringList savedFiles() const
    {
        return QDir(dir.filePath(QStringLiteral("saved"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }

    ScriptedFileDialogs files;
    std::unique_ptr<TImageDispForm> form;
};

TEST_F(SavedPreviewTest, ButtonsStayHiddenAndDisabled)
{
    TImageDispForm &f = open(job(writeJob(QStringLiteral("d.TMP"), 1)));
    // The buttons cannot be clicked in this state, which is why the other tests call the click
    // handlers directly.
    for (QToolButton *b : {f.ImageOut, f.ImageOpen, f.ImageOpenCancel}) {
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->isVisible());
        EXPECT_FALSE(b->isEnabled());
    }
    EXPECT_EQ(f.ImageOut->toolTip(), QStringLiteral("ファイルに保存"));
    EXPECT_EQ(f.ImageOpen->toolTip(), QStringLiteral("ファイルの読込"));
    EXPECT_EQ(f.ImageOpenCancel->toolTip(), QStringLiteral("ファイルの読込を取り消す"));
}

TEST_F(SavedPreviewTest, SavedPreviewReopensPixelForPixel)
{
    const QString formFile = writeForm(QStringLiteral("job.frm"), 1);
    // Two pictures with one file name in two folders: saved side by side under plain names, the
    // second would overwrite the first.
    QFile::rename(image(QStringLiteral("red.bmp"), Qt::red), dir.filePath(QStringLiteral("a/logo.bmp")));
    QFile::rename(image(QStringLiteral("blue.bmp"), Qt::blue), dir.filePath(QStringLiteral("b/logo.bmp")));
    const QString data = writeHeaderJob(
        QStringLiteral("job.TMP"), 3, formFile,
        {QStringLiteral("IMAGE;200;300;700;500;%1;0;").arg(dir.filePath(QStringLiteral("a/logo.bmp"))),
         QStringLiteral("IMAGE;800;300;1300;500;%1;0;").arg(dir.filePath(QStringLiteral("b/logo.bmp")))});
    TV64DEF rec = job(data, formFile);
    // Only the base name of the title may reach the suggested file name: the folder /tmp is
    // dropped and .TMP becomes .v64.
    rec.Title = QStringLiteral("/tmp/売上一覧.TMP");
    TImageDispForm &f = open(rec);
    // Taken before the save, since the window is replaced further down.
    const QList<QImage> shown = pages();
    ASSERT_EQ(shown.size(), 3);

    const QString target = dir.filePath(QStringLiteral("saved/控え.v64"));
    files.save = target;
    f.ImageSave_Click();
    EXPECT_EQ(files.folder, dir.path());
    EXPECT_EQ(files.fileName, dir.path() + QStringLiteral("/売上一覧.v64"));
    EXPECT_EQ(files.filter, QStringLiteral("印刷（プレビュー）ファイルの保存 (*.v64)"));
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(u'\n').toStdString();
    // The form copy takes the saved file's base name, and pictures get it as a prefix. The second
    // logo.bmp becomes logo-2.bmp, which sorts first because '-' comes before '.'.
    EXPECT_EQ(savedFiles(), (QStringList{QStringLiteral("控え.v64"), QStringLiteral("控え.v6F"),
                                         QStringLiteral("控え_logo-2.bmp"), QStringLiteral("控え_logo.bmp")}));
    // The format's CR LF line ends, whatever the platform.
    const QByteArray bytes = readBytes(target);
    // Equal counts mean that no line feed stands without its carriage return.
    EXPECT_EQ(bytes.count("\r\n"), bytes.count("\n"));
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("saved/控え.v6F"))), readBytes(formFile));

    // A new preview of another job opens the saved one.
    TImageDispForm &g = open(job(writeJob(QStringLiteral("other.TMP"), 1)));
    files.open = target;
    g.ImageOpen_Click();
    EXPECT_EQ(files.filter, QStringLiteral("印刷（プレビュー）ファイルの読込 (*.v64)"));
    EXPECT_EQ(V64Render().ShownDataFile, target);
    // The form comes from the copy beside the saved file, not from the form of the original job.
    EXPECT_EQ(V64Render().ShownFormFile, dir.filePath(QStringLiteral("saved/控え.v6F")));
    EXPECT_TRUE(g.ImageOpenCancel->isEnabled());
    const QList<QImage> reopened = pages();
    ASSERT_EQ(reopened.size(), 3);
    for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(reopened[p] == shown[p]) << "page " << p + 1;
        // For looking at the pages by eye: the variable's value is the start of the file names, so
        // a value of x writes x_shown1.png and x_reopened1.png. Without it nothing is written.
        if (qEnvironmentVariableIsSet("TV_SAVE_PREVIEW")) {
            shown[p].save(QStringLiteral("%1_shown%2.png").arg(qEnvironmentVariable("TV_SAVE_PREVIEW")).arg(p + 1));
            reopened[p].save(QStringLiteral("%1_reopened%2.png").arg(qEnvironmentVariable("TV_SAVE_PREVIEW")).arg(p + 1));
        }
    }
    // Both pictures are there: the second copy did not replace the first.
    const auto count = [](const QImage &img, QRgb colour) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == colour;
        return n;
    };
    // Equal pages alone would also pass if both lacked the pictures, so the colours are counted as
    // well.
    EXPECT_GT(count(reopened[0], qRgb(255, 0, 0)), 1000);
    EXPECT_GT(count(reopened[0], qRgb(0, 0, 255)), 1000);
}

TEST_F(SavedPreviewTest, FailedSaveWritesNothingAndThePreviewDrawsOn)
{
    const QString img = image(QStringLiteral("logo.bmp"), Qt::black);
    // Each case stops the save in another way: a copy's name that is taken, the main file's name
    // that is taken, a missing source, and a chart that cannot be kept.
    const struct {
        const char *what;
        QStringList extra;
        QString folder; // a folder in the way, inside "saved"
    } cases[] = {
        {"a folder takes the copy's name", {QStringLiteral("IMAGE;200;300;700;500;%1;0;").arg(img)},
         QStringLiteral("S_logo.bmp")},
        {"a folder takes the saved file's name", {}, QStringLiteral("S.v64")},
        {"the image is gone", {QStringLiteral("IMAGE;200;300;700;500;%1;0;").arg(path(QStringLiteral("gone.bmp")))}, {}},
        {"a chart cannot be kept", {QStringLiteral("CHART;c.wmf;10;10;100;100;0;")}, {}},
    };
    for (const auto &c : cases) {
        // The log outlives a round, so it is removed to make its last line belong to this case.
        QFile::remove(V64ErrorLogPath());
        QDir saved(dir.filePath(QStringLiteral("saved")));
        // Clears the folder together with the obstacle of the former case.
        saved.removeRecursively();
        saved.mkpath(QStringLiteral("."));
        if (!c.folder.isEmpty())
            saved.mkpath(c.folder);
        // The obstacle is part of this list, so the comparison after the save also proves that it
        // was left alone.
        const QStringList before = savedFiles();
        TImageDispForm &f = open(job(writeHeaderJob(QStringLiteral("job.TMP"), 2, QString(), c.extra)));
        files.save = saved.filePath(QStringLiteral("S.v64"));
        f.ImageSave_Click();
        EXPECT_EQ(savedFiles(), before) << c.what;
        const QStringList log = logLines();
        ASSERT_FALSE(log.isEmpty()) << c.what;
        EXPECT_TRUE(log.last().startsWith(QStringLiteral("PREVIEW.Text作成:"))) << c.what;
        // A flag left set would make every later save and open return at once, as the next test
        // shows.
        EXPECT_FALSE(V64Render().DrawingBusy) << c.what;
        // The page text alone leaves dark pixels, so a blank page after the failed save would stay
        // below the limit.
        const QImage drawn = page();
        int dark = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                dark += qGray(drawn.pixel(x, y)) < 128;
        EXPECT_GT(dark, 20) << c.what;
    }
}

TEST_F(SavedPreviewTest, SaveDoesNothingWhileDrawingOrWhenCancelled)
{
    TImageDispForm &f = open(job(writeHeaderJob(QStringLiteral("job.TMP"), 1, QString())));
    // Set by hand to look like a drawing in progress: both handlers must return before they ask
    // for a file, hence zero calls.
    V64Render().DrawingBusy = true;
    f.ImageSave_Click();
    f.ImageOpen_Click();
    EXPECT_EQ(files.calls, 0);
    V64Render().DrawingBusy = false;
    // From here on the dialog is asked, but it answers like a user who cancelled.
    files.save.reset();
    f.ImageSave_Click();
    EXPECT_EQ(files.calls, 1);
    EXPECT_TRUE(savedFiles().isEmpty());
    EXPECT_FALSE(V64Render().DrawingBusy);
}

TEST_F(SavedPreviewTest, OpenRefusalsKeepTheShownJob)
{
    const QString other = writeJob(QStringLiteral("other.v64"), 1, {}, false);
    const QString empty = writeFile(QStringLiteral("empty.v64"), {}, QByteArray());
    // Cuts the file to zero bytes, whatever writeFile put into it for an empty list.
    QFile(empty).resize(0);
    const QString noForm = writeHeaderJob(QStringLiteral("noform.v64"), 1, path(QStringLiteral("gone.v6F")));
    // The expected reaction differs from case to case: a message box for a foreign file, a log
    // line for an empty one, and silence when a file is missing.
    const struct {
        const char *what;
        QString file;
        QStringList boxes;
        bool logged;
    } cases[] = {
        {"another program's file", other, {QStringLiteral("[VELLUM64]印刷ファイルではありません。")}, false},
        {"an empty file", empty, {}, true},
        {"its form copy is missing", noForm, {}, false},
        {"the file does not exist", path(QStringLiteral("none.v64")), {}, false},
    };
    const QString data = writeHeaderJob(QStringLiteral("job.TMP"), 2, QString());
    for (const auto &c : cases) {
        QFile::remove(V64ErrorLogPath());
        TV64DEF rec = job(data);
        // Paper 13 and orientation 1 differ from the 9 and 0 in the header of the refused file, so
        // settings taken over before the refusal would be noticed.
        rec.PaperSize = 13;
        rec.Orientation = 1;
        TImageDispForm &f = open(rec);
        // Cleared after the window is up, so that only messages from the open itself are compared.
        sink.clear();
        files.open = c.file;
        f.ImageOpen_Click();
        QStringList boxes;
        for (const auto &e : sink.entries())
            boxes << e.text;
        EXPECT_EQ(boxes, c.boxes) << c.what;
        EXPECT_EQ(!logLines().isEmpty(), c.logged) << c.what;
        if (c.logged) {
            EXPECT_TRUE(logLines().last().startsWith(QStringLiteral("PREVIEW.Text読込:"))) << c.what;
        }
        EXPECT_EQ(V64Render().ShownDataFile, data) << c.what;
        EXPECT_EQ(V64Def.PaperSize, 13) << c.what;
        EXPECT_EQ(V64Def.Orientation, 1) << c.what;
        // Nothing was opened, so there is nothing to cancel.
        EXPECT_FALSE(f.ImageOpenCancel->isEnabled()) << c.what;
        EXPECT_FALSE(V64Render().DrawingBusy) << c.what;
    }
}

TEST_F(SavedPreviewTest, CancelOfAnOpenRestoresTheJob)
{
    // With and without a form file, because the cancel has to bring back an empty form name just
    // as well as a real one.
    for (const bool withForm : {true, false}) {
        const QString formFile = withForm ? writeForm(QStringLiteral("job.frm"), 1) : QString();
        const QString data = writeHeaderJob(QStringLiteral("job.TMP"), 2, formFile);
        // A saved preview of other settings: no paper lines (A4), portrait, form printing off.
        const QString savedForm = withForm ? writeForm(QStringLiteral("saved/s.v6F"), 1) : QString();
        const QString saved = writeHeaderJob(QStringLiteral("saved/s.v64"), 3, savedForm,
                                             {}, {QStringLiteral("*TOPMARGIN=5"), QStringLiteral("*NETC1=$FF"),
                                                  QStringLiteral("*FORMPRINT=true")});
        TV64DEF rec = job(data, formFile);
        // These values differ from what the saved header gives or leaves at its default, so each
        // one must really be restored and cannot match by chance.
        rec.PaperSize = 13;
        rec.OutPutPaper = 13;
        rec.Orientation = 1;
        rec.TMARGIN = 30;
        rec.LMARGIN = 40;
        rec.NETCOLOR1 = 0x111111;
        rec.NETCOLOR2 = 0x222222;
        rec.UserColor1 = 0x333333;
        rec.UserColor2 = 0x444444;
        rec.FORMPRINT = true;
        TImageDispForm &f = open(rec);
        files.open = saved;
        f.ImageOpen_Click();
        EXPECT_EQ(V64Render().ShownDataFile, saved);
        EXPECT_EQ(V64Render().TotalPages, 3);
        // The saved header has no paper lines; 9 comes from the reader's default and replaces the
        // 13 of the job.
        EXPECT_EQ(V64Def.PaperSize, 9);
        EXPECT_EQ(V64Def.OutPutPaper, 9);
        EXPECT_EQ(V64Def.Orientation, 0);
        EXPECT_EQ(V64Def.TMARGIN, 5);
        EXPECT_EQ(V64Def.NETCOLOR1, 0xFF);
        // The header says true in small letters, which does not count as TRUE.
        EXPECT_FALSE(V64Def.FORMPRINT);
        // The printer object has to follow the opened file too, not only V64Def.
        EXPECT_EQ(VdbPrint().Orientation(), 0);

        f.ImageOpenCancel_Click();
        EXPECT_FALSE(f.ImageOpenCancel->isEnabled()) << withForm;
        EXPECT_EQ(V64Render().ShownDataFile, data) << withForm;
        EXPECT_EQ(V64Render().ShownFormFile, formFile) << withForm;
        EXPECT_EQ(V64Render().TotalPages, 2) << withForm;
        const TV64DEF &d = V64Def;
        // All ten settings are compared as one list, so a failure prints them together; the bool
        // counts as 1.
        EXPECT_EQ((QList<qint64>{d.PaperSize, d.OutPutPaper, d.Orientation, d.TMARGIN, d.LMARGIN, d.NETCOLOR1,
                                 d.NETCOLOR2, d.UserColor1, d.UserColor2, d.FORMPRINT}),
                  (QList<qint64>{13, 13, 1, 30, 40, 0x111111, 0x222222, 0x333333, 0x444444, 1}))
            << withForm;
        EXPECT_EQ(VdbPrint().Orientation(), 1) << withForm;
        EXPECT_TRUE(logLines().isEmpty()) << withForm;
    }
}

// ------------------------------------------------------------ the commit

// Set in a save's child: the job's data and form file and the saved file.
const char SpDataVariable[] = "TV_SAVEDPREVIEW_DATA";
const char SpFormVariable[] = "TV_SAVEDPREVIEW_FORM";
const char SpTargetVariable[] = "TV_SAVEDPREVIEW_TARGET";

// The save of the preview window's button, in a child.
TEST(SavedPreviewChild, Save)
{
    TV_CRASHSTEP_CHILD_ONLY();
    // Runs in another process, so the paths arrive through the environment. An exception is
    // recorded as a failure of the child.
    EXPECT_NO_THROW(WriteSavedPreview(qEnvironmentVariable(SpDataVariable), qEnvironmentVariable(SpFormVariable),
                                      qEnvironmentVariable(SpTargetVariable)));
}

// Two jobs saved under one name "控え.v64": the old one (form of one page, a
// red and a blue picture) and the new one (form of two pages, a green and a
// yellow picture); each leaves "控え.v64", "控え.v6F", "控え_logo.bmp" and
// "控え_logo-2.bmp".
class SavedPreviewCommitTest : public SavedPreviewTest {
protected:
    // Paths of the job's data file and form file.
    struct Job {
        QString data, form;
    };
    // A folder's files and folders, each "name size digest" of its bytes
    // with the folder's own path in them written "<D>" ("name/" for a folder).
    using Files = QStringList;

    // Saves each job once into a folder of its own. What lies there afterwards is the yardstick
    // for every later comparison.
    void SetUp() override
    {
        SavedPreviewTest::SetUp();
        m_old = makeJob("old", 2, Qt::red, Qt::blue);
        m_new = makeJob("new", 3, Qt::green, Qt::yellow);
        m_oldFiles = savedAs(m_old, QStringLiteral("ref-old"));
        m_newFiles = savedAs(m_new, QStringLiteral("ref-new"));
        const auto names = [](const Files &AFiles) {
            QStringList out;
            for (const QString &f : AFiles)
                out << f.section(u' ', 0, 0);
            return out;
        };
        // Both jobs must leave the same four names, so that saving the new one over the old one
        // replaces every file and adds none.
        ASSERT_EQ(names(m_oldFiles), (QStringList{QStringLiteral("控え.v64"), QStringLiteral("控え.v6F"),
                                                  QStringLiteral("控え_logo-2.bmp"), QStringLiteral("控え_logo.bmp")}));
        ASSERT_EQ(names(m_newFiles), names(m_oldFiles));
        // If the two were equal, a check for all old or all new could not tell them apart.
        ASSERT_NE(m_newFiles, m_oldFiles);
    }

    // The tag keeps the two jobs' sources apart, and the page count and the colours make their
    // saved files differ.
    Job makeJob(const char *ATag, int APages, QColor AFirst, QColor ASecond)
    {
        const QString tag = QString::fromLatin1(ATag);
        QStringList extra;
        int x = 200;
        for (const auto &[sub, colour] : {std::pair{QStringLiteral("/a"), AFirst}, std::pair{QStringLiteral("/b"), ASecond}}) {
            const QString folder = path(tag + sub);
            EXPECT_TRUE(QDir().mkpath(folder));
            // Pictures of some size, so that two saves at once overlap.
            QImage img(300, 300, QImage::Format_RGB32);
            img.fill(colour);
            EXPECT_TRUE(img.save(folder + QStringLiteral("/logo.bmp"), "BMP"));
            extra << QStringLiteral("IMAGE;%1;300;%2;500;%3;0;").arg(x).arg(x + 400).arg(folder + QStringLiteral("/logo.bmp"));
            // Each picture is 400 wide and the step is 600, so they span 200 to 600 and 800 to
            // 1200 without touching.
            x += 600;
        }
        const QString form = writeForm(tag + QStringLiteral(".frm"), APages - 1);
        return {writeHeaderJob(tag + QStringLiteral(".TMP"), APages, form, extra), form};
    }
    // Twelve hex digits of the digest, with the size, are enough to tell the test's files apart
    // and keep failure messages short.
    static QString entry(const QString &AName, const QByteArray &ABytes)
    {
        return QStringLiteral("%1 %2 %3")
            .arg(AName)
            .arg(ABytes.size())
            .arg(QString::fromLatin1(QCryptographicHash::hash(ABytes, QCryptographicHash::Md5).toHex().left(12)));
    }
    static Files filesIn(const QString &AFolder)
    {
        Files out;
        // Hidden entries and subfolders are included, so a work file that a save left behind shows
        // up wherever it lies.
        QDirIterator it(AFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo f(it.next());
            const QString name = QDir(AFolder).relativeFilePath(f.filePath());
            // A saved file names its copies by full path. Without the replacement, the same save
            // in two folders would differ in size and digest.
            out << (f.isDir() ? name + u'/'
                              : entry(name, readBytes(f.filePath()).replace(QFile::encodeName(AFolder), QByteArray("<D>"))));
        }
        // The iterator promises no order, and the lists are compared entry by entry.
        out.sort();
        return out;
    }
    // AJob saved as "控え.v64" in a new folder ASub, and what it left there.
    Files savedAs(const Job &AJob, const QString &ASub)
    {
        EXPECT_TRUE(QDir().mkpath(path(ASub)));
        EXPECT_NO_THROW(WriteSavedPreview(AJob.data, AJob.form, target(ASub)));
        return filesIn(path(ASub));
    }
    QString target(const QString &ASub) const { return path(ASub + QStringLiteral("/控え.v64")); }

    Job m_old, m_new;
    Files m_oldFiles, m_newFiles;
};

// When putting the second file in place fails, the first goes back: the old
// saved preview stays whole (its pictures are the ones it names), nothing of
// the save is left, and the next save puts every file in place.
TEST_F(SavedPreviewCommitTest, AFailedCommitKeepsTheOldFilesWhole)
{
    ASSERT_EQ(savedAs(m_old, QStringLiteral("saved")), m_oldFiles);
    int swaps = 0;
    // The hook is asked at each file step; 0 lets the step go on and an error number makes it
    // fail. Only Place steps are counted, so the first file goes in and the second fails with EIO.
    const TFileReplaceHookForTests hook([&](TFileReplaceStep AStep, const QString &) {
        return AStep == TFileReplaceStep::Place && ++swaps == 2 ? EIO : 0;
    });
    TImageDispForm &f = open(job(m_new.data, m_new.form));
    files.save = target(QStringLiteral("saved"));
    f.ImageSave_Click();
    // Exactly two: after the failure no further file may be placed.
    EXPECT_EQ(swaps, 2);
    ASSERT_FALSE(logLines().isEmpty());
    EXPECT_TRUE(logLines().last().startsWith(QStringLiteral("PREVIEW.Text作成:")));
    // The whole folder is compared, so neither a new file nor a leftover work file may remain.
    EXPECT_EQ(filesIn(path(QStringLiteral("saved"))), m_oldFiles);

    // With the hook off, the same window saves the same job to the same target again; the failure
    // must not have left anything that blocks it.
    SetFileReplaceHookForTests({});
    QFile::remove(V64ErrorLogPath());
    f.ImageSave_Click();
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(u'\n').toStdString();
    EXPECT_EQ(filesIn(path(QStringLiteral("saved"))), m_newFiles);
}

// A save killed right before or after each of its file steps: the next look
// (the window's open of the saved file) finds the saved preview whole, all
// old or all new, with nothing of the save beside it; the same save again
// leaves the new one.
TEST_F(SavedPreviewCommitTest, KilledAtEveryStepTheFilesAreAllOldOrAllNew)
{
    // Describes one child process: the test it runs, the folder it works in, and the new job with
    // its target as environment variables.
    const auto child = [&](const QString &ASub) {
        return TCrashChild{QStringLiteral("SavedPreviewChild.Save"),
                           {path(ASub)},
                           {{QString::fromLatin1(SpDataVariable), m_new.data},
                            {QString::fromLatin1(SpFormVariable), m_new.form},
                            {QString::fromLatin1(SpTargetVariable), target(ASub)}}};
    };
    ASSERT_EQ(savedAs(m_old, QStringLiteral("ref")), m_oldFiles);
    // This run is not killed. It yields the list of file steps from which the kill points are
    // made, and it must end with the complete new save.
    const QList<TCrashStep> steps = CrashStepsOf(child(QStringLiteral("ref")));
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(filesIn(path(QStringLiteral("ref"))), m_newFiles);

    QStringList subs;
    QList<TCrashChild> kills;
    for (const TCrashPoint &p : CrashPoints(steps)) {
        // Every kill point gets its own folder with the old save in it, so no run sees what
        // another one left.
        subs << QStringLiteral("k") + p.Name();
        ASSERT_EQ(savedAs(m_old, subs.constLast()), m_oldFiles);
        kills << child(subs.constLast()).killedAt(p);
    }
    const QList<TCrashRun> runs = RunCrashChildren(kills);
    // One window serves for all folders; it starts on an unrelated job, so each open has to change
    // the shown file.
    TImageDispForm &f = open(job(writeJob(QStringLiteral("other.TMP"), 1)));
    for (qsizetype i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs.at(i).Child.pointText(steps).toStdString());
        ExpectKilledAt(runs.at(i), steps);
        files.open = target(subs.at(i));
        // The open comes before the folder is looked at, because it is the open that settles an
        // interrupted save.
        f.ImageOpen_Click();
        EXPECT_EQ(V64Render().ShownDataFile, target(subs.at(i)));
        const Files now = filesIn(path(subs.at(i)));
        // Full lists are compared, so a mixture of old and new files fails, and so does any
        // leftover.
        EXPECT_TRUE(now == m_oldFiles || now == m_newFiles) << now.join(u'|').toStdString();
        // Must work from either outcome, old or new, and end in the same state.
        EXPECT_NO_THROW(WriteSavedPreview(m_new.data, m_new.form, target(subs.at(i))));
        EXPECT_EQ(filesIn(path(subs.at(i))), m_newFiles);
    }
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(u'\n').toStdString();
}

// Two saves of one name at once (two programs) each work under names of their
// own: neither fails, neither removes the other's files, and what stays is
// the whole saved preview of one of them.
TEST_F(SavedPreviewCommitTest, TwoSavesAtOnceLeaveTheWholeFilesOfOne)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("both"))));
    // How far the two saves overlap depends on timing, so one round proves little. The folder is
    // not emptied, so later rounds replace existing files instead of creating them.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> ready{0};
        // Each thread writes only its own slot and both are read after the joins, so no lock is
        // needed.
        QString errors[2];
        const auto save = [&](int AWho, const Job &AJob) {
            ++ready;
            // A busy wait until both threads have arrived, so that the two saves start as close
            // together as possible.
            while (ready < 2) {
            }
            // An exception that left the thread function would end the whole test program, so its
            // text is kept for the check after the joins.
            try {
                WriteSavedPreview(AJob.data, AJob.form, target(QStringLiteral("both")));
            } catch (const std::exception &e) {
                errors[AWho] = QString::fromUtf8(e.what());
            }
        };
        std::thread first(save, 0, m_old);
        std::thread second(save, 1, m_new);
        first.join();
        second.join();
        EXPECT_EQ(errors[0], QString()) << errors[0].toStdString();
        EXPECT_EQ(errors[1], QString()) << errors[1].toStdString();
        const Files now = filesIn(path(QStringLiteral("both")));
        // Either job may win, but the files must all come from the same one.
        EXPECT_TRUE(now == m_oldFiles || now == m_newFiles) << now.join(u'|').toStdString();
    }
}

// An older program wrote each file of a save as "<file>.sv_" beside it; a
// kill left them. The next look at that saved preview, its open or its next
// save, removes them; the files of another name stay.
TEST_F(SavedPreviewCommitTest, TheNextLookRemovesAnOlderProgramsWorkFiles)
{
    const QStringList left = {QStringLiteral("控え.v64.sv_"), QStringLiteral("控え.v6F.sv_"),
                              QStringLiteral("控え_logo.bmp.sv_")};
    // The same ending but another saved name: clearing by the ending alone would wrongly remove
    // it.
    const QString other = QStringLiteral("他.v64.sv_");
    // The open and the save clear up separately, so each is tried in a folder of its own.
    for (const bool bySave : {false, true}) {
        SCOPED_TRACE(bySave ? "the next save" : "the open");
        const QString sub = bySave ? QStringLiteral("by-save") : QStringLiteral("by-open");
        ASSERT_EQ(savedAs(m_old, sub), m_oldFiles);
        for (const QString &name : left + QStringList{other})
            writeFile(sub + u'/' + name, {QStringLiteral("*VELLUM64*")});
        if (bySave) {
            EXPECT_NO_THROW(WriteSavedPreview(m_new.data, m_new.form, target(sub)));
        } else {
            TImageDispForm &f = open(job(writeJob(QStringLiteral("other.TMP"), 1)));
            files.open = target(sub);
            f.ImageOpen_Click();
            EXPECT_EQ(V64Render().ShownDataFile, target(sub));
        }
        // An open leaves the old preview as it was, while a save replaces it; the foreign work
        // file remains in both cases.
        Files expected = bySave ? m_newFiles : m_oldFiles;
        // Built from the bytes that writeFile produces for that one line, including its CR LF.
        expected << entry(other, "*VELLUM64*\r\n");
        // filesIn returns a sorted list, so the added entry has to move to its place.
        expected.sort();
        EXPECT_EQ(filesIn(path(sub)), expected);
    }
}

} // namespace
