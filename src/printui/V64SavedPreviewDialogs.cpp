/*
 * Lets the preview window save what it shows to a .v64 file, open such a file in place of the job,
 * and go back to the job. Opening puts the file's paper, margin and colour settings into V64Def
 * and points the shown names of the render state at it, while V64Def keeps the job's own file
 * names; going back points the shown names at those again. Both then call showSavedOrJob to
 * recount the pages and set up the sheet. The DrawingBusy flag, shared with the painting, turns
 * away clicks while a save or open is under way.
 */
#include "printui/V64SavedPreviewDialogs.h"

#include "controls/FileDialogLocale.h"
#include "foundation/MessageSink.h"
#include "print/PrintHelpers.h"
#include "print/V64ErrorLog.h"
#include "print/V64Renderer.h"
#include "print/V64SavedPreview.h"
#include "print/VdbPrint.h"
#include "printui/V64Preview.h"

#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include <stdexcept>

namespace {

// Borrowed, not owned: whoever sets it must keep the object alive until it is replaced or set back
// to nullptr.
IV64SavedPreviewDialogs *g_savedDialogs = nullptr;

// The file-name part of a reference, whichever separator it was written with.
QString fileNamePart(const QString &path)
{
    // The later of the two separators counts: in "C:\job\a.txt" the slash gives -1 and the
    // backslash 6, so the text from 7 on, "a.txt", is returned. With neither, cut is -1 and the
    // whole text is kept.
    const qsizetype cut = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

std::runtime_error failure(const QString &text)
{
    // toStdString writes UTF-8 and logFailure reads what() back as UTF-8, so Japanese file names
    // reach the log intact.
    return std::runtime_error(text.toStdString());
}

} // namespace

namespace {

class QtSavedPreviewDialogs : public IV64SavedPreviewDialogs {
public:
    std::optional<QString> SaveFileName(QWidget *parent, const QString &folder, const QString &fileName,
                                        const QString &filter) override
    {
        QFileDialog dlg(parent, QString(), folder, filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        ShowFileDetailsInDefaultLocale(dlg);
        // Added when the operator types a name without a suffix.
        dlg.setDefaultSuffix(QStringLiteral("v64"));
        dlg.selectFile(fileName);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return std::nullopt;
        return dlg.selectedFiles().first();
    }
    std::optional<QString> OpenFileName(QWidget *parent, const QString &folder, const QString &filter) override
    {
        QFileDialog dlg(parent, QString(), folder, filter);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        ShowFileDetailsInDefaultLocale(dlg);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setDefaultSuffix(QStringLiteral("v64"));
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return std::nullopt;
        return dlg.selectedFiles().first();
    }
};

} // namespace

void SetV64SavedPreviewDialogs(IV64SavedPreviewDialogs *dialogs)
{
    g_savedDialogs = dialogs;
}

namespace {
IV64SavedPreviewDialogs &SavedPreviewDialogs()
{
    static QtSavedPreviewDialogs qt;
    return g_savedDialogs ? *g_savedDialogs : qt;
}
} // namespace

// ---- the preview window's buttons ----

namespace {

const QString kSaveFilter = QStringLiteral("印刷（プレビュー）ファイルの保存 (*.v64)");
const QString kOpenFilter = QStringLiteral("印刷（プレビュー）ファイルの読込 (*.v64)");

void logFailure(const char *context, const std::exception &e)
{
    // Both texts go in with one arg call, so a "%1" or "%2" inside the message itself is not
    // replaced.
    WriteErrorLog(QStringLiteral("%1:%2").arg(QString::fromUtf8(context), QString::fromUtf8(e.what())));
}

} // namespace

void TImageDispForm::createSavedPreviewButtons(QWidget *bar)
{
    const auto make = [bar](const QString &text, const QString &hint) {
        auto *b = new QToolButton(bar);
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setFixedSize(26, 26);
        b->setFocusPolicy(Qt::NoFocus);
        // The buttons start hidden and disabled. In the code here only ImageOpenCancel is enabled
        // later, once an opened file is on show.
        b->setVisible(false);
        b->setEnabled(false);
        // Without a box layout on the bar the button is still its child, but nothing places it.
        if (auto *l = qobject_cast<QBoxLayout *>(bar->layout()))
            l->addWidget(b);
        return b;
    };
    ImageOut = make(QStringLiteral("保"), QStringLiteral("ファイルに保存"));
    ImageOpen = make(QStringLiteral("読"), QStringLiteral("ファイルの読込"));
    ImageOpenCancel = make(QStringLiteral("戻"), QStringLiteral("ファイルの読込を取り消す"));
    connect(ImageOut, &QToolButton::clicked, this, &TImageDispForm::ImageSave_Click);
    connect(ImageOpen, &QToolButton::clicked, this, &TImageDispForm::ImageOpen_Click);
    connect(ImageOpenCancel, &QToolButton::clicked, this, &TImageDispForm::ImageOpenCancel_Click);
}

void TImageDispForm::ImageSave_Click()
{
    TV64RenderState &st = V64Render();
    // The file dialog runs its own event loop, so paints and other events can arrive before this
    // method has finished.
    if (st.DrawingBusy)
        return;
    // The paint draws nothing while the flag is set.
    st.DrawingBusy = true;
    try {
        const QString docs = SpecialFolderPath(CSIDL_PERSONAL);
        // Folder and last suffix are dropped from the title: "C:\job\list.txt" becomes "list", and
        // the dialog proposes "list.v64" in the documents folder.
        const QString title = QFileInfo(fileNamePart(V64Def.Title)).completeBaseName();
        const std::optional<QString> chosen =
            SavedPreviewDialogs().SaveFileName(this, docs, docs + u'/' + title + QStringLiteral(".v64"), kSaveFilter);
        // The shown files are written, not those named in V64Def, so an opened saved preview can
        // itself be saved under another name.
        if (chosen)
            WriteSavedPreview(st.ShownDataFile, st.ShownFormFile, *chosen);
    } catch (const std::exception &e) {
        logFailure("PREVIEW.Text作成", e);
    }
    // Drawing resumes in every outcome, a failed save included.
    st.DrawingBusy = false;
    FormResize();
    ImagePaintBox->update();
}

// Brings the window in line with the shown files of the render state. The caller must first set
// those names and the paper, margins and colours in V64Def; an exception from here is the caller's
// to log.
void TImageDispForm::showSavedOrJob()
{
    TV64RenderState &st = V64Render();
    // The page count of the files on show.
    const QString jobForm = V64Def.FormFile;
    const QString jobData = V64Def.DataFile;
    // PreparePages takes no file names, so V64Def carries the shown ones just for this call. The
    // job's names are put back on failure too, because ImageOpenCancel_Click finds the way back to
    // the job through them.
    V64Def.FormFile = st.ShownFormFile;
    V64Def.DataFile = st.ShownDataFile;
    try {
        PreparePages();
    } catch (...) {
        V64Def.FormFile = jobForm;
        V64Def.DataFile = jobData;
        throw;
    }
    V64Def.FormFile = jobForm;
    V64Def.DataFile = jobData;
    st.RenderPageIndex = st.ShownPage;
    WherePage->setText(QStringLiteral("%1/%2").arg(st.ShownPage).arg(st.TotalPages));
    // Without a form file there is no version to read, but HensuuYomikomi below still runs with
    // the empty name.
    if (!st.ShownFormFile.trimmed().isEmpty())
        ReadFormVersion(st.ShownFormFile);
    HensuuYomikomi(st.ShownFormFile, 0, 0);
    // The sheet takes the paper and orientation of what is shown.
    TVDBPrint &vdb = VdbPrint();
    // An OutPutPaper of 0 means no separate output paper: with PaperSize 9, OutPutPaper 0 selects
    // 9 and OutPutPaper 8 selects 8.
    vdb.SetPaperSize(V64Def.OutPutPaper != 0 ? V64Def.OutPutPaper : V64Def.PaperSize);
    vdb.SetOrientation(V64Def.Orientation);
    SetPaperRatios();
    // A text that ends in a line break would leave an empty last entry; SkipEmptyParts drops it,
    // so "0\r\n1\r\n" gives two entries.
    OrientationList =
        PageOrientations(st.ShownDataFile, V64Def.Orientation).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ApplyPageOrientation();
}

void TImageDispForm::ImageOpen_Click()
{
    TV64RenderState &st = V64Render();
    if (st.DrawingBusy)
        return;
    st.DrawingBusy = true;
    try {
        const std::optional<QString> chosen =
            SavedPreviewDialogs().OpenFileName(this, SpecialFolderPath(CSIDL_PERSONAL), kOpenFilter);
        if (chosen) {
            FPAPERSIZE = V64Def.PaperSize;
            FOUTPUTPAPER = V64Def.OutPutPaper;
            FORIENTATION = V64Def.Orientation;
            FTOPMARGIN = V64Def.TMARGIN;
            FLEFTMARGIN = V64Def.LMARGIN;
            FNETC1 = V64Def.NETCOLOR1;
            FNETC2 = V64Def.NETCOLOR2;
            FUSERC1 = V64Def.UserColor1;
            FUSERC2 = V64Def.UserColor2;
            FFORMPRINT = V64Def.FORMPRINT;
            // What a killed save of it left is finished or removed before it is read.
            FinishLeftSavedPreview(*chosen);
            // The step above may have removed the file; then nothing is opened and no message
            // appears.
            if (QFileInfo(*chosen).isFile()) {
                const QStringList lines = LoadPrintFileLines(*chosen);
                // An empty file is only logged, by the catch below, while a file with other
                // content gets the message box.
                if (lines.isEmpty())
                    throw failure(QStringLiteral("the file is empty: ") + *chosen);
                if (!IsPrintDataFile(lines)) {
                    ShowMessageBox(QStringLiteral("[VELLUM64]印刷ファイルではありません。"), MsgType::Error);
                } else {
                    const TSavedPreviewHeader h = ReadSavedPreviewHeader(lines);
                    // A saved preview without its form copy is not opened, and nothing is said.
                    if (h.FormFile.isEmpty() || QFileInfo(h.FormFile).isFile()) {
                        // Only the shown names change. V64Def.DataFile and V64Def.FormFile stay
                        // the job's, which is how ImageOpenCancel_Click tells the two apart.
                        st.ShownDataFile = *chosen;
                        st.ShownFormFile = h.FormFile;
                        // The header's values must be in V64Def before showSavedOrJob runs, as it
                        // takes paper and orientation from there.
                        V64Def.PaperSize = h.PaperSize;
                        V64Def.OutPutPaper = h.OutPutPaper;
                        V64Def.Orientation = h.Orientation;
                        V64Def.TMARGIN = h.TMARGIN;
                        V64Def.LMARGIN = h.LMARGIN;
                        V64Def.NETCOLOR1 = h.NETCOLOR1;
                        V64Def.NETCOLOR2 = h.NETCOLOR2;
                        V64Def.UserColor1 = h.UserColor1;
                        V64Def.UserColor2 = h.UserColor2;
                        V64Def.FORMPRINT = h.FORMPRINT;
                        // Both flags are cleared whenever other files come on show, here and on
                        // going back, so nothing noted for the previous files carries over.
                        m_dataMissing = false;
                        m_formMissingShown = false;
                        showSavedOrJob();
                        ImageOpenCancel->setEnabled(true);
                    }
                }
            }
        }
    } catch (const std::exception &e) {
        logFailure("PREVIEW.Text読込", e);
    }
    // Also reached after a cancelled dialog or a logged failure; left set, the flag would block
    // all three buttons and the painting.
    st.DrawingBusy = false;
    FormResize();
    ImagePaintBox->update();
}

void TImageDispForm::ImageOpenCancel_Click()
{
    TV64RenderState &st = V64Render();
    if (st.DrawingBusy)
        return;
    // Disabled before the comparison, so the button also goes off when the job is already on show.
    ImageOpenCancel->setEnabled(false);
    // Both names count: a job without a form file and a saved preview without
    // one share the empty form name.
    if (st.ShownFormFile == V64Def.FormFile && st.ShownDataFile == V64Def.DataFile)
        return;
    try {
        // From here the shown names equal the job's, so the exchange of names inside
        // showSavedOrJob changes nothing.
        st.ShownFormFile = V64Def.FormFile;
        st.ShownDataFile = V64Def.DataFile;
        V64Def.PaperSize = FPAPERSIZE;
        V64Def.OutPutPaper = FOUTPUTPAPER;
        V64Def.Orientation = FORIENTATION;
        V64Def.TMARGIN = FTOPMARGIN;
        V64Def.LMARGIN = FLEFTMARGIN;
        V64Def.NETCOLOR1 = FNETC1;
        V64Def.NETCOLOR2 = FNETC2;
        V64Def.UserColor1 = FUSERC1;
        V64Def.UserColor2 = FUSERC2;
        V64Def.FORMPRINT = FFORMPRINT;
        m_dataMissing = false;
        m_formMissingShown = false;
        showSavedOrJob();
    } catch (const std::exception &e) {
        logFailure("PREVIEW.読込取消", e);
    }
    FormResize();
    ImagePaintBox->update();
}
