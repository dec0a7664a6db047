#include "database/DataIniFile.h"

#include "foundation/ProductConstants.h"
#include "platform/os/InstanceLock.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QDeadlineTimer>

#include <cerrno>

namespace {

QString lockFileOf(const QString &ALocalFolder)
{
    return QDir(ALocalFolder).filePath(QLatin1Char('~') + TDataIniFile::IniFileName() + QStringLiteral(".lock"));
}

// The half writes a writer killed between its temporary file and the rename
// left ("tvacc2.ini.AbC123").
QStringList halfWrites(const QString &ALocalFolder)
{
    static const QRegularExpression half(QLatin1Char('^') + QRegularExpression::escape(TDataIniFile::IniFileName())
                                         + QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    QStringList out;
    const QDir dir(ALocalFolder);
    for (const QString &n : dir.entryList({TDataIniFile::IniFileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
        const QFileInfo fi(dir.filePath(n));
        if (half.match(n).hasMatch() && !fi.isSymLink())
            out << fi.filePath();
    }
    return out;
}

// Removes them; only under the lock, so never a running write.
void removeHalfWrites(const QString &ALocalFolder)
{
    for (const QString &f : halfWrites(ALocalFolder))
        QFile::remove(f);
}

} // namespace

TDataIniFile::TDataIniFile(const QString &ADataFolder)
    : m_folder(winpath::ExcludeTrailingPathDelimiter(ADataFolder)),
      m_fileName(winpath::Combine(m_folder, IniFileName()))
{
}

QString TDataIniFile::IniFileName()
{
    return winpath::ChangeFileExt(ProductConst.DataFile, QStringLiteral(".ini"));
}

QString TDataIniFile::localFileName() const
{
    return PathMap::toLocal(m_fileName);
}

bool TDataIniFile::exists() const
{
    return QFileInfo(localFileName()).isFile();
}

IniDocument TDataIniFile::read() const
{
    QFile f(localFileName());
    if (!f.open(QIODevice::ReadOnly))
        return IniDocument();
    return IniDocument::fromBytes(f.readAll(), nullptr, IniEncoding::Utf16LE);
}

bool TDataIniFile::holds(const std::function<bool(TMemIniFile &)> &AEdit) const
{
    QFile f(localFileName());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    IniEncoding found = IniEncoding::Utf16LE;
    const IniDocument now = IniDocument::fromBytes(f.readAll(), &found, IniEncoding::Utf16LE);
    if (found != IniEncoding::Utf16LE)
        return false; // a rewrite converts it
    TMemIniFile edited(QString(), IniEncoding::Utf16LE, IniEncodingMode::Force);
    edited.setStrings(now.lines());
    return AEdit(edited) && edited.getStrings() == now.lines();
}

void TDataIniFile::update(const std::function<bool(TMemIniFile &)> &AEdit, int ALockWaitMs)
{
    // What the file holds already is not written again: a look that changes
    // nothing needs neither the lock nor room on the disk (a full disk fails
    // the lock file's write).
    if (holds(AEdit))
        return;
    const QString local = localFileName();
    runLocked(
        [&] {
            // Read under the lock so that the change applies to what the last
            // writer left; the write replaces the file in one step.
            TMemIniFile ini(local, IniEncoding::Utf16LE, IniEncodingMode::Force);
            if (AEdit(ini))
                ini.updateFile();
        },
        ALockWaitMs);
}

void TDataIniFile::runLocked(const std::function<void()> &AWork, int ALockWaitMs) const
{
    const QString folder = QFileInfo(localFileName()).absolutePath();
    if (!QFileInfo(folder).isDir())
        throw EIniFileException(QStringLiteral("フォルダが見つかりません。(%1)").arg(m_folder));
    TFileLock lock(lockFileOf(folder));
    const QDeadlineTimer deadline(ALockWaitMs);
    for (;;) {
        const TFileLock::Result r = lock.acquire();
        if (r == TFileLock::Result::Taken)
            break;
        // A failure is the system's (a full disk fails the lock file's
        // making); one held by another program has no error.
        if (r == TFileLock::Result::Failed || deadline.hasExpired())
            throw EIniFileException(QStringLiteral("%1 をロックできませんでした。").arg(m_fileName),
                                    r == TFileLock::Result::Failed ? lock.error() : 0);
        QThread::msleep(20);
    }
    // The lock file goes with the lock, whatever ends the work.
    const struct Unlock {
        TFileLock &lock;
        ~Unlock() { lock.release(true); }
    } unlock{lock};
    removeHalfWrites(folder);
    AWork();
}

void TDataIniFile::removeLeftWrites() const
{
    const QString folder = QFileInfo(localFileName()).absolutePath();
    // Nothing to remove (no half write, no lock a killed writer left) needs
    // no lock, nor room for its file.
    if (!QFileInfo(folder).isDir() || (halfWrites(folder).isEmpty() && !QFileInfo(lockFileOf(folder)).isFile()))
        return;
    TFileLock lock(lockFileOf(folder));
    if (lock.acquire() != TFileLock::Result::Taken)
        return;
    removeHalfWrites(folder);
    lock.release(true);
}
