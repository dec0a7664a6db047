#include "database/DataIniFile.h"

#include "foundation/ProductConstants.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>

namespace {

// A lock older than this belongs to a program that died while writing.
constexpr int StaleLockMs = 30000;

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
    const QString folder = QFileInfo(local).absolutePath();
    if (!QFileInfo(folder).isDir())
        throw EIniFileException(QStringLiteral("フォルダが見つかりません。(%1)").arg(m_folder));
    QLockFile lock(QDir(folder).filePath(QLatin1Char('~') + IniFileName() + QStringLiteral(".lock")));
    lock.setStaleLockTime(StaleLockMs);
    errno = 0;
    if (!lock.tryLock(ALockWaitMs)) {
        // An unknown failure is the system's (a full disk fails the lock
        // file's write); one held by another program has no errno.
        const int err = lock.error() == QLockFile::UnknownError ? errno : 0;
        throw EIniFileException(QStringLiteral("%1 をロックできませんでした。").arg(m_fileName), err);
    }
    // Read under the lock so that the change applies to what the last writer
    // left; the write replaces the file in one step.
    TMemIniFile ini(local, IniEncoding::Utf16LE, IniEncodingMode::Force);
    if (AEdit(ini))
        ini.updateFile();
}
