#include "print/V64SavedPreview.h"

#include "foundation/FileReplace.h"
#include "print/PrintHelpers.h"
#include "print/V64ErrorLog.h"
#include "print/V64Renderer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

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

const QString kOlderWorkSuffix = QStringLiteral(".sv_");

// Commits into one folder go one after the other: two saves of one name at
// once leave the files of one of them, never some of each. The lock is the
// folder's own (it dies with the process and leaves no name behind).
class TFolderCommitLock {
public:
    explicit TFolderCommitLock(const QString &folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // A folder that takes no lock still gets its commit, as a save alone does.
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~TFolderCommitLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TFolderCommitLock(const TFolderCommitLock &) = delete;
    TFolderCommitLock &operator=(const TFolderCommitLock &) = delete;

private:
    int m_fd;
};

// The files of one save, each written into a stage beside the targets under
// its own name and all put in place by the stage's one commit
// (foundation/FileReplace.h): until then the old files are only read, a
// failed commit puts back what it had put in place, and a killed save leaves
// a stage that the next look finishes (commit recorded) or removes.
class TSaveFiles {
public:
    TSaveFiles(const QString &folder, const QStringList &targets) : m_folder(folder), m_stage(folder, namesOf(targets))
    {
        for (const QString &target : targets) {
            const QFileInfo info(target);
            if (info.exists() && !info.isFile())
                throw failure(QStringLiteral("the name is taken by a folder: ") + target);
        }
        if (const int err = m_stage.Make())
            throw failure(QStringLiteral("the work folder cannot be made beside: %1 (%2)")
                              .arg(m_stage.Target(namesOf(targets).first()), QString::fromLocal8Bit(std::strerror(err))));
    }
    QString Work(const QString &target) const { return m_stage.Item(QFileInfo(target).fileName()); }
    void Copy(const QString &source, const QString &target)
    {
        if (source.isEmpty() || !QFileInfo(source).isFile())
            throw failure(QStringLiteral("the file to copy is missing: ") + source);
        if (CopyFileReplacing(source, Work(target)) != 0)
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
    // The stage is written to the disk before anything takes a target's name.
    void Commit()
    {
        const TFolderCommitLock lock(m_folder);
        if (const int err = m_stage.Commit())
            throw failure(QStringLiteral("the files cannot be put in place: %1 (%2)")
                              .arg(m_folder, QString::fromLocal8Bit(std::strerror(err))));
    }

private:
    static QStringList namesOf(const QStringList &targets)
    {
        QStringList names;
        for (const QString &target : targets)
            names << QFileInfo(target).fileName();
        names.removeDuplicates();
        return names;
    }

    QString m_folder;
    TReplaceStage m_stage;
};

} // namespace

void FinishLeftSavedPreview(const QString &target)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    const QString name = info.completeBaseName();
    FinishLeftReplacements(folder, name + QStringLiteral(".v64"));
    // An older program wrote each file as "<file>.sv_" beside its target.
    const QDir dir(folder);
    const QStringList own = {name + QStringLiteral(".v64") + kOlderWorkSuffix,
                             name + QStringLiteral(".v6F") + kOlderWorkSuffix};
    for (const QString &file : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!file.endsWith(kOlderWorkSuffix) || !(own.contains(file) || file.startsWith(name + u'_')))
            continue;
        const QFileInfo left(dir.filePath(file));
        if (!left.isSymLink())
            QFile::remove(left.filePath());
    }
}

void WriteSavedPreview(const QString &dataFile, const QString &formFile, const QString &target)
{
    const QFileInfo info(target);
    TSavedPreviewPlan plan(info.absolutePath(), info.completeBaseName());
    QStringList lines = LoadPrintFileLines(dataFile);
    const bool hasForm = !formFile.isEmpty();
    for (const QString &key : {kFormFileKey, kFormKey, kImageKey, kChartKey})
        RewriteSavedLines(lines, key, plan, hasForm);

    // The saved file first: the stage and the look are named after it.
    QStringList targets = {plan.FilePath(QStringLiteral(".v64"))};
    if (hasForm)
        targets << plan.FilePath(QStringLiteral(".v6F"));
    for (const TSavedPreviewCopy &c : std::as_const(plan.Copies))
        targets << c.Target;
    if (plan.ChartWanted)
        targets << plan.FilePath(QStringLiteral("_CHART.WMF"));
    FinishLeftSavedPreview(target);
    TSaveFiles files(plan.Folder, targets);
    for (const TSavedPreviewCopy &c : std::as_const(plan.Copies))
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
