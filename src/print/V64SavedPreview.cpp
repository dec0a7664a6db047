#include "print/V64SavedPreview.h"

#include "foundation/ShellFileOps.h"
#include "print/PrintHelpers.h"
#include "print/V64ErrorLog.h"
#include "print/V64Renderer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <stdexcept>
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
        if (CopyFileReplacing(source, work) != 0)
            throw failure(QStringLiteral("the file cannot be copied: ") + source);
    }
    void Write(const QString &target, const QByteArray &bytes)
    {
        QFile f(Work(target));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()
            || ::fsync(f.handle()) != 0)
            throw failure(QStringLiteral("the file cannot be written: ") + target);
        f.close();
        if (f.error() != QFileDevice::NoError)
            throw failure(QStringLiteral("the file cannot be written: ") + target);
    }
    void Commit()
    {
        for (qsizetype i = 0; i < m_work.size(); ++i) {
            const QString &target = m_targets.at(i);
            // One rename: the old file stays until the new one takes its name.
            if (std::rename(QFile::encodeName(m_work.at(i)).constData(), QFile::encodeName(target).constData()) != 0)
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
