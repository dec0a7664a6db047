#include "print/V64SavedPreview.h"

#include "print/PrintHelpers.h"
#include "print/V64ErrorLog.h"
#include "foundation/MessageSink.h"
#include "print/V64Preview.h"
#include "print/V64Renderer.h"
#include "print/VdbPrint.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include <stdexcept>

namespace {

const QString kFormFileKey = QStringLiteral("*FORMFILE=");
const QString kFormKey = QStringLiteral("FORM;");
const QString kImageKey = QStringLiteral("IMAGE;");
const QString kChartKey = QStringLiteral("CHART;");

QString field(const QString &line, int index)
{
    return GetTextField(line, QStringLiteral(";"), index);
}

int intField(const QString &line, int index)
{
    return StrToIntDef(field(line, index), 0);
}

// The file-name part of a reference, whichever separator it was written with.
QString fileNamePart(const QString &path)
{
    const qsizetype cut = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString imageLine(int x1, int y1, int x2, int y2, const QString &file)
{
    return QStringLiteral("IMAGE;%1;%2;%3;%4;%5;%6;").arg(x1).arg(y1).arg(x2).arg(y2).arg(file).arg(0);
}

std::runtime_error failure(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

IV64SavedPreviewDialogs *g_dialogs = nullptr;

} // namespace

TSavedPreviewPlan::TSavedPreviewPlan(const QString &folder, const QString &name) : Folder(folder), Name(name)
{
    while (Folder.size() > 1 && (Folder.endsWith(u'/') || Folder.endsWith(u'\\')))
        Folder.chop(1);
    m_taken << FilePath(QStringLiteral(".v64")) << FilePath(QStringLiteral(".v6F"));
}

QString TSavedPreviewPlan::FilePath(const QString &suffix) const
{
    return Folder + u'/' + Name + suffix;
}

QString TSavedPreviewPlan::FixedCopy(const QString &source, const QString &target)
{
    m_taken << target;
    Copies.append({source, target});
    return target;
}

QString TSavedPreviewPlan::CopyOf(const QString &source)
{
    const QString key = source.isEmpty() ? QString() : QFileInfo(source).absoluteFilePath();
    if (auto it = m_bySource.constFind(key); it != m_bySource.constEnd())
        return it.value();
    const QString file = fileNamePart(source);
    const qsizetype dot = file.lastIndexOf(u'.');
    const QString base = dot < 0 ? file : file.left(dot);
    const QString ext = dot < 0 ? QString() : file.mid(dot);
    QString target = FilePath(QStringLiteral("_") + file);
    for (int n = 2; m_taken.contains(target); ++n)
        target = FilePath(QStringLiteral("_%1-%2%3").arg(base).arg(n).arg(ext));
    m_bySource.insert(key, target);
    return FixedCopy(source, target);
}

void RewriteSavedLines(QStringList &lines, const QString &key, TSavedPreviewPlan &plan, bool hasFormFile)
{
    int formNo = 0;
    for (QString &line : lines) {
        if (!line.startsWith(key))
            continue;
        if (key == kFormFileKey) {
            line = kFormFileKey + (hasFormFile ? plan.FilePath(QStringLiteral(".v6F")) : QString());
            return;
        }
        if (key == kFormKey) {
            const QString target = plan.FixedCopy(field(line, 1), plan.FilePath(QStringLiteral("_FORMAT-%1.v6F").arg(++formNo)));
            line = QStringLiteral("FORM;%1;%2;%3;%4;").arg(target, field(line, 2)).arg(intField(line, 3)).arg(intField(line, 4));
        } else if (key == kImageKey) {
            const QString target = plan.CopyOf(field(line, 5));
            line = imageLine(intField(line, 1), intField(line, 2), intField(line, 3), intField(line, 4), target);
        } else if (key == kChartKey) {
            plan.ChartWanted = true;
            line = imageLine(intField(line, 2), intField(line, 3), intField(line, 4), intField(line, 5),
                             plan.FilePath(QStringLiteral("_CHART.WMF")));
            return;
        }
    }
}

QString ReadHeaderValue(const QStringList &lines, const QString &key)
{
    for (const QString &line : lines)
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed();
    return QString();
}

TSavedPreviewHeader ReadSavedPreviewHeader(const QStringList &lines)
{
    const auto number = [&](const char *key, int def) {
        return StrToIntDef(ReadHeaderValue(lines, QString::fromLatin1(key)), def);
    };
    TSavedPreviewHeader h;
    h.FormFile = ReadHeaderValue(lines, kFormFileKey);
    h.PaperSize = number("*PAPERSIZE=", 9);
    h.OutPutPaper = number("*OUTPUTPAPER=", 9);
    h.Orientation = number("*ORIENTATION=", 0);
    h.TMARGIN = number("*TOPMARGIN=", 0);
    h.LMARGIN = number("*LEFTMARGIN=", 0);
    h.NETCOLOR1 = number("*NETC1=", 0);
    h.NETCOLOR2 = number("*NETC2=", 0);
    h.UserColor1 = number("*USERC1=", 0);
    h.UserColor2 = number("*USERC2=", 0);
    h.FORMPRINT = ReadHeaderValue(lines, QStringLiteral("*FORMPRINT=")) == QLatin1String("TRUE");
    return h;
}

bool IsPrintDataFile(const QStringList &lines)
{
    return !lines.isEmpty() && lines.first().left(10) == QLatin1String("*VELLUM64*");
}

QStringList LoadPrintFileLines(const QString &fileName)
{
    TV64TextFile f;
    if (!f.Open(fileName, true))
        throw failure(QStringLiteral("the file cannot be opened: ") + fileName);
    QStringList lines;
    while (!f.AtEnd())
        lines << f.ReadLine();
    return lines;
}

namespace {

// The files of one save, each written under a work name beside its target and
// renamed into place at the end; whatever is left unfinished goes again.
class TSaveFiles {
public:
    ~TSaveFiles()
    {
        for (const QString &work : m_work)
            QFile::remove(work);
        for (const QString &done : m_placed)
            QFile::remove(done);
    }
    QString Work(const QString &target)
    {
        const QFileInfo info(target);
        if (info.exists() && !info.isFile())
            throw failure(QStringLiteral("the name is taken by a folder: ") + target);
        const QString work = target + QStringLiteral(".sv_");
        QFile::remove(work);
        if (QFileInfo::exists(work))
            throw failure(QStringLiteral("the work file is in the way: ") + work);
        m_work << work;
        m_targets << target;
        return work;
    }
    void Copy(const QString &source, const QString &target)
    {
        const QString work = Work(target);
        if (source.isEmpty() || !QFileInfo(source).isFile())
            throw failure(QStringLiteral("the file to copy is missing: ") + source);
        if (!QFile::copy(source, work))
            throw failure(QStringLiteral("the file cannot be copied: ") + source);
    }
    void Write(const QString &target, const QByteArray &bytes)
    {
        QFile f(Work(target));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
            throw failure(QStringLiteral("the file cannot be written: ") + target);
        f.close();
        if (f.error() != QFileDevice::NoError)
            throw failure(QStringLiteral("the file cannot be written: ") + target);
    }
    void Commit()
    {
        for (qsizetype i = 0; i < m_work.size(); ++i) {
            const QString &target = m_targets.at(i);
            if (QFileInfo(target).isFile() && !QFile::remove(target))
                throw failure(QStringLiteral("the old file cannot be replaced: ") + target);
            if (!QFile::rename(m_work.at(i), target))
                throw failure(QStringLiteral("the file cannot be put in place: ") + target);
            m_placed << target;
            m_work[i].clear();
        }
        m_work.clear();
        m_placed.clear();
    }

private:
    QStringList m_work;
    QStringList m_targets;
    QStringList m_placed;
};

} // namespace

void WriteSavedPreview(const QString &dataFile, const QString &formFile, const QString &target)
{
    const QFileInfo info(target);
    TSavedPreviewPlan plan(info.absolutePath(), info.completeBaseName());
    QStringList lines = LoadPrintFileLines(dataFile);
    const bool hasForm = !formFile.isEmpty();
    for (const QString &key : {kFormFileKey, kFormKey, kImageKey, kChartKey})
        RewriteSavedLines(lines, key, plan, hasForm);

    TSaveFiles files;
    for (const TSavedPreviewCopy &c : plan.Copies)
        files.Copy(c.Source, c.Target);
    // No chart package here: a chart cannot be kept, so the save cannot be whole.
    if (plan.ChartWanted && !SaveChartMetafile(files.Work(plan.FilePath(QStringLiteral("_CHART.WMF")))))
        throw failure(QStringLiteral("the chart picture cannot be saved"));
    // The format's line ends are CR LF on every platform.
    QByteArray bytes;
    for (const QString &line : std::as_const(lines))
        bytes += line.toUtf8() + "\r\n";
    files.Write(plan.FilePath(QStringLiteral(".v64")), bytes);
    // The form file byte for byte: its encoding and line ends stay as read.
    if (hasForm)
        files.Copy(formFile, plan.FilePath(QStringLiteral(".v6F")));
    files.Commit();
}

namespace {

class QtSavedPreviewDialogs : public IV64SavedPreviewDialogs {
public:
    std::optional<QString> SaveFileName(QWidget *parent, const QString &folder, const QString &fileName,
                                        const QString &filter) override
    {
        QFileDialog dlg(parent, QString(), folder, filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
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
    g_dialogs = dialogs;
}

namespace {
IV64SavedPreviewDialogs &SavedPreviewDialogs()
{
    static QtSavedPreviewDialogs qt;
    return g_dialogs ? *g_dialogs : qt;
}
} // namespace

// ---- the preview window's buttons ----

namespace {

const QString kSaveFilter = QStringLiteral("印刷（プレビュー）ファイルの保存 (*.v64)");
const QString kOpenFilter = QStringLiteral("印刷（プレビュー）ファイルの読込 (*.v64)");

void logFailure(const char *context, const std::exception &e)
{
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
        b->setVisible(false);
        b->setEnabled(false);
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
    if (st.DrawingBusy)
        return;
    // The paint draws nothing while the flag is set.
    st.DrawingBusy = true;
    try {
        const QString docs = SpecialFolderPath(CSIDL_PERSONAL);
        const QString title = QFileInfo(fileNamePart(V64Def.Title)).completeBaseName();
        const std::optional<QString> chosen =
            SavedPreviewDialogs().SaveFileName(this, docs, docs + u'/' + title + QStringLiteral(".v64"), kSaveFilter);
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

void TImageDispForm::showSavedOrJob()
{
    TV64RenderState &st = V64Render();
    // The page count of the files on show.
    const QString jobForm = V64Def.FormFile;
    const QString jobData = V64Def.DataFile;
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
    if (!st.ShownFormFile.trimmed().isEmpty())
        ReadFormVersion(st.ShownFormFile);
    HensuuYomikomi(st.ShownFormFile, 0, 0);
    // The sheet takes the paper and orientation of what is shown.
    TVDBPrint &vdb = VdbPrint();
    vdb.SetPaperSize(V64Def.OutPutPaper != 0 ? V64Def.OutPutPaper : V64Def.PaperSize);
    vdb.SetOrientation(V64Def.Orientation);
    SetPaperRatios();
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
            if (QFileInfo(*chosen).isFile()) {
                const QStringList lines = LoadPrintFileLines(*chosen);
                if (lines.isEmpty())
                    throw failure(QStringLiteral("the file is empty: ") + *chosen);
                if (!IsPrintDataFile(lines)) {
                    ShowMessageBox(QStringLiteral("[VELLUM64]印刷ファイルではありません。"), MsgType::Error);
                } else {
                    const TSavedPreviewHeader h = ReadSavedPreviewHeader(lines);
                    // A saved preview without its form copy is not opened, and nothing is said.
                    if (h.FormFile.isEmpty() || QFileInfo(h.FormFile).isFile()) {
                        st.ShownDataFile = *chosen;
                        st.ShownFormFile = h.FormFile;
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
    st.DrawingBusy = false;
    FormResize();
    ImagePaintBox->update();
}

void TImageDispForm::ImageOpenCancel_Click()
{
    TV64RenderState &st = V64Render();
    if (st.DrawingBusy)
        return;
    ImageOpenCancel->setEnabled(false);
    // Both names count: a job without a form file and a saved preview without
    // one share the empty form name.
    if (st.ShownFormFile == V64Def.FormFile && st.ShownDataFile == V64Def.DataFile)
        return;
    try {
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
