#include "foundation/ShellFileOps.h"

#include "foundation/AppInfo.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "foundation/PosixFd.h"
#include "foundation/WorkPlace.h"
#include "platform/os/PathMap.h"
#include "platform/os/SpecialFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

namespace {

// Messages of the guard.
const QString DeleteRefusedFmt = QStringLiteral("ルート・システムディレクトリは、削除できません。<%1> ");
const QString RenameRefusedFmt = QStringLiteral("ルート・システムディレクトリは、変更できません。<%1> ");
const QString CopyMoveRefusedFmt = QStringLiteral("指定ディレクトリ[%1->%2]の複写・移動はできません。 ");
// Our own reports of a failed operation (where the shell would show its own box).
const QString FolderDeleteRefusedFmt =
    QStringLiteral("データの保存先の外にあるフォルダは削除できません。<%1> ");
const QString DeleteFailedFmt = QStringLiteral("ファイルの削除に失敗しました。<%1>\r%2");
const QString RenameFailedFmt = QStringLiteral("ファイル名の変更に失敗しました。<%1>\r%2");
const QString CopyMoveFailedFmt = QStringLiteral("ファイルの複写・移動に失敗しました。[%1->%2]\r%3");

QString withoutTrailingSeparators(QString path)
{
    while (path.size() > 1 && (path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/'))))
        path.chop(1);
    return path;
}

// The local form of a path; false when it does not name a place on this
// computer (a drive letter without a mapping gives a relative path).
bool toLocalPath(const QString &path, QString *local)
{
    *local = QDir::cleanPath(PathMap::toLocal(path));
    return QDir::isAbsolutePath(*local);
}

bool hasWildcard(const QString &localPath)
{
    const QString name = localPath.mid(localPath.lastIndexOf(QLatin1Char('/')) + 1);
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// Matches of a wildcard in its folder; "*.*" matches every name as the shell
// takes it.
QFileInfoList wildcardMatches(const QString &localPattern)
{
    const int slash = localPattern.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash <= 0 ? QStringLiteral("/") : localPattern.left(slash);
    QString pattern = localPattern.mid(slash + 1);
    if (pattern == QLatin1String("*.*"))
        pattern = QStringLiteral("*");
    QDir dir(folder);
    return dir.entryInfoList({pattern}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                             QDir::Name);
}

bool existsEntry(const QFileInfo &fi)
{
    return fi.exists() || fi.isSymLink();
}

QStringList &extraDeletableRoots()
{
    static QStringList roots;
    return roots;
}

// The installation's data folders, Windows form or local, as configured now.
QStringList installationFolders()
{
    QStringList out;
    const QString common = SpecialFolders::commonAppData();
    if (!common.isEmpty() && !ProductConst.HomeDir.isEmpty())
        out << winpath::Combine(common, ProductConst.HomeDir);
    out << SystemDef.APPDATA << SystemDef.IBPATHDEF << SystemDef.APPTEMP << SystemDef.USER;
    out << TempWorkFolder(QStringLiteral("ComS")) << TempWorkFolder(QStringLiteral("ComR"));
    // The shared-server areas as the areas dialog finds them on mapped drives.
    for (const auto &m : PathMap::mappings()) {
        QString prefix = withoutTrailingSeparators(m.first);
        if (prefix.size() != 2 || prefix[1] != QLatin1Char(':') || !prefix[0].isLetter())
            continue;
        for (const QString &sub :
             {ProductConst.ShareDir, AppInfo.ShareDir, ProductConst.ServerDir, ProductConst.ServerTempDir}) {
            QString rel = sub.trimmed();
            while (rel.startsWith(QLatin1Char('\\')) || rel.startsWith(QLatin1Char('/')))
                rel.remove(0, 1);
            if (!rel.isEmpty())
                out << prefix + QLatin1Char('\\') + rel;
        }
    }
    out << extraDeletableRoots();
    return out;
}

QString canonicalOf(const QString &APath)
{
    if (APath.trimmed().isEmpty())
        return QString();
    const QString local = QDir::cleanPath(PathMap::toLocal(APath.trimmed()));
    if (!QDir::isAbsolutePath(local))
        return QString();
    return QFileInfo(local).canonicalFilePath();
}

void logRefusedDelete(const QString &APath, const QString &AReal)
{
    WriteOperationLog(QStringLiteral("FileOperation.log"),
                      {QStringLiteral("Refused=RemoveFolderTree,%1,%2").arg(APath, AReal)});
}

void refuseFolder(const QString &APath, bool AShow)
{
    // A name that is not absolute has no real path: never one resolved
    // against the working folder.
    logRefusedDelete(APath, canonicalOf(APath));
    if (AShow)
        ShowMessageBox(FolderDeleteRefusedFmt.arg(APath), MsgType::Error, MsgButtons::Ok);
}

bool deleteEntry(const QString &local, bool toRecycleBin, QString *error)
{
    const QFileInfo fi(local);
    if (!existsEntry(fi)) {
        *error = QStringLiteral("ファイルが見つかりません。");
        return false;
    }
    const bool tree = fi.isDir() && !fi.isSymLink();
    if (tree && !IsDeletableFolder(local)) {
        refuseFolder(local, true);
        *error = QStringLiteral("データの保存先の外にあるフォルダです。");
        return false;
    }
    // Where there is no recycle bin the shell deletes for good.
    if (toRecycleBin && MoveToRecycleBin(local))
        return true;
    const bool ok = tree ? RemoveFolderTree(local) : QFile::remove(local);
    if (!ok)
        *error = QStringLiteral("ファイルを削除できません。");
    return ok;
}

std::function<void(const QString &)> &removeTreeHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

void beforeFolderOpened(const QString &APath)
{
    if (removeTreeHook())
        removeTreeHook()(APath);
}

// A folder below ADir, never through a link at its name. AOpenOnly gives a
// descriptor good only as the base of further *at calls (no read right needed).
int openFolderAt(int ADir, const char *AName, bool AOpenOnly = false)
{
    return ::openat(ADir, AName, (AOpenOnly ? O_PATH : O_RDONLY) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool sameFile(const struct stat &A, const struct stat &B)
{
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

bool removeEntryAt(int ADir, const QByteArray &AName, const QString &APath);

// Deletes everything in the folder open as ADir (APath names it for the hook).
// Nothing is reached by name from the top: each entry is taken relative to the
// descriptor of the folder it was listed in, and a link goes as itself.
bool emptyFolderAt(int ADir, const QString &APath)
{
    const int listFd = ::dup(ADir);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return false;
    }
    // Names first: a folder changed while it is read may skip or repeat entries.
    std::vector<QByteArray> names;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    bool ok = true;
    for (const QByteArray &name : names)
        ok = removeEntryAt(ADir, name, APath + QLatin1Char('/') + QFile::decodeName(name)) && ok;
    return ok;
}

bool removeEntryAt(int ADir, const QByteArray &AName, const QString &APath)
{
    struct stat st {};
    if (::fstatat(ADir, AName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(ADir, AName.constData(), 0) == 0 || errno == ENOENT)
            return true;
        if (errno != EISDIR) // a folder put in its place goes as a folder
            return false;
    }
    beforeFolderOpened(APath);
    const TFd sub(openFolderAt(ADir, AName.constData()));
    if (sub.get() < 0) {
        // A link or a file put in the folder's place goes alone.
        if (errno == ELOOP || errno == ENOTDIR)
            return ::unlinkat(ADir, AName.constData(), 0) == 0 || errno == ENOENT;
        return errno == ENOENT;
    }
    const bool emptied = emptyFolderAt(sub.get(), APath);
    return emptied && (::unlinkat(ADir, AName.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

// Deletes the folder AReal (a real path: absolute, no link in it) that the
// guard passed as it was then (AChecked). It is opened from the root one name
// at a time, none of them a link, and must still be the very folder checked;
// anything put there since is left alone.
bool removeCheckedFolder(const QString &AReal, const struct stat &AChecked)
{
    const QStringList names = AReal.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (names.isEmpty())
        return false;
    beforeFolderOpened(AReal);
    TFd parent(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (qsizetype i = 0; parent.get() >= 0 && i + 1 < names.size(); ++i)
        parent.reset(openFolderAt(parent.get(), QFile::encodeName(names[i]).constData(), true));
    if (parent.get() < 0)
        return false;
    const QByteArray base = QFile::encodeName(names.last());
    const TFd top(openFolderAt(parent.get(), base.constData()));
    struct stat opened {};
    if (top.get() < 0 || ::fstat(top.get(), &opened) != 0 || !sameFile(opened, AChecked))
        return false;
    if (!emptyFolderAt(top.get(), AReal))
        return false;
    // The name goes only while it still holds the folder just emptied.
    struct stat now {};
    return ::fstatat(parent.get(), base.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, opened)
           && ::unlinkat(parent.get(), base.constData(), AT_REMOVEDIR) == 0;
}

// Whether a real path lies inside the data folders (never a root itself or a
// folder holding one).
bool isDeletableReal(const QString &ATarget)
{
    if (ATarget.isEmpty() || ATarget == QLatin1String("/"))
        return false;
    bool inside = false;
    for (const QString &root : DeletableRoots()) {
        if (root == ATarget || root.startsWith(ATarget + QLatin1Char('/')))
            return false;
        inside = inside || ATarget.startsWith(root + QLatin1Char('/'));
    }
    return inside;
}

bool isInside(const QString &path, const QString &folder)
{
    return path.startsWith(folder + QLatin1Char('/'));
}

// Copies or moves one file or folder tree to dst (its new full name).
bool transfer(const QString &src, const QString &dst, bool move, QString *error)
{
    const QFileInfo from(src);
    if (!existsEntry(from)) {
        *error = QStringLiteral("ファイルが見つかりません。");
        return false;
    }
    if (QFileInfo(src).absoluteFilePath() == QFileInfo(dst).absoluteFilePath()) {
        if (move)
            return true;
        *error = QStringLiteral("コピー元とコピー先が同じです。");
        return false;
    }
    if (from.isDir() && !from.isSymLink()) {
        if (isInside(dst, src)) {
            *error = QStringLiteral("コピー先のフォルダはコピー元のサブフォルダです。");
            return false;
        }
        if (move && !existsEntry(QFileInfo(dst)) && QDir().rename(src, dst))
            return true;
        if (QFileInfo(dst).exists() && !QFileInfo(dst).isDir()) {
            *error = QStringLiteral("同じ名前のファイルがあります。");
            return false;
        }
        if (!QDir().mkpath(dst)) {
            *error = QStringLiteral("フォルダを作成できません。");
            return false;
        }
        const QFileInfoList children =
            QDir(src).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo &child : children) {
            if (!transfer(child.filePath(), dst + QLatin1Char('/') + child.fileName(), move, error))
                return false;
        }
        if (move && !QDir().rmdir(src)) {
            *error = QStringLiteral("移動元のフォルダを削除できません。");
            return false;
        }
        return true;
    }

    const QFileInfo to(dst);
    if (to.isDir() && !to.isSymLink()) {
        *error = QStringLiteral("同じ名前のフォルダがあります。");
        return false;
    }
    // What is there stays until its replacement is whole.
    if ((move ? MoveFileReplacing(src, dst) : CopyFileReplacing(src, dst)) == 0)
        return true;
    *error = QStringLiteral("ファイルを書き込めません。");
    return false;
}

bool copyOrMove(const QString &fromLocal, const QString &toLocal, bool move, QString *error)
{
    if (hasWildcard(fromLocal)) {
        if (!QDir().mkpath(toLocal)) {
            *error = QStringLiteral("フォルダを作成できません。");
            return false;
        }
        for (const QFileInfo &match : wildcardMatches(fromLocal)) {
            if (!transfer(match.filePath(), toLocal + QLatin1Char('/') + match.fileName(), move, error))
                return false;
        }
        return true;
    }
    if (!existsEntry(QFileInfo(fromLocal))) {
        *error = QStringLiteral("ファイルが見つかりません。");
        return false;
    }
    QString dst = toLocal;
    if (QFileInfo(toLocal).isDir())
        dst = toLocal + QLatin1Char('/') + QFileInfo(fromLocal).fileName();
    const QString parent = QFileInfo(dst).absolutePath();
    if (!QDir().mkpath(parent)) {
        *error = QStringLiteral("フォルダを作成できません。");
        return false;
    }
    return transfer(fromLocal, dst, move, error);
}

} // namespace

void SetDeletableRoots(const QStringList &AFolders)
{
    extraDeletableRoots() = AFolders;
}

QStringList DeletableRoots()
{
    QStringList out;
    for (const QString &r : installationFolders()) {
        const QString c = canonicalOf(r);
        if (!c.isEmpty() && c != QLatin1String("/") && !out.contains(c))
            out << c;
    }
    return out;
}

bool IsDeletableFolder(const QString &AFolder)
{
    return isDeletableReal(canonicalOf(AFolder));
}

void SetRemoveFolderTreeHookForTests(std::function<void(const QString &AFolder)> AHook)
{
    removeTreeHook() = std::move(AHook);
}

bool RemoveFolderTree(const QString &AFolder, bool AShowRefusal)
{
    // A blank name is logged but never shown: callers pass it for a folder
    // that was never set.
    if (AFolder.trimmed().isEmpty()) {
        refuseFolder(AFolder, false);
        return false;
    }
    // A drive without a mapping, or a relative name, would be taken from the
    // working folder: IsDeletableFolder refuses it, and so does the delete.
    const QString local = QDir::cleanPath(PathMap::toLocal(AFolder.trimmed()));
    if (!QDir::isAbsolutePath(local)) {
        refuseFolder(AFolder, AShowRefusal);
        return false;
    }
    const QFileInfo fi(local);
    if (!existsEntry(fi))
        return true;
    // A link or a file is no folder tree: it goes alone, never what it points to.
    if (fi.isSymLink() || !fi.isDir())
        return QFile::remove(local);
    // What is deleted is the folder checked here, whatever takes its name or
    // the name of a folder in it meanwhile.
    const QString real = fi.canonicalFilePath();
    if (!isDeletableReal(real)) {
        refuseFolder(AFolder, AShowRefusal);
        return false;
    }
    struct stat checked {};
    if (::lstat(QFile::encodeName(real).constData(), &checked) != 0 || !S_ISDIR(checked.st_mode))
        return false;
    return removeCheckedFolder(real, checked);
}

bool RemoveOwnWorkFolder(const QString &ALocal)
{
    const QFileInfo fi(ALocal);
    if (!existsEntry(fi))
        return true;
    if (!QDir::isAbsolutePath(ALocal) || !IsReplaceWorkName(fi.fileName()))
        return false;
    if (fi.isSymLink() || !fi.isDir())
        return QFile::remove(ALocal);
    const QString real = fi.canonicalFilePath();
    struct stat checked {};
    if (real.isEmpty() || ::lstat(QFile::encodeName(real).constData(), &checked) != 0 || !S_ISDIR(checked.st_mode))
        return false;
    return removeCheckedFolder(real, checked);
}

bool IsOperablePath(const QString &APath)
{
    const QString path = APath.trimmed();
    if (path.isEmpty())
        return false;
    if (winpath::IsDriveRoot(path))
        return false;
    // The same place reached through a mapped drive, and the local root.
    const QString local = QDir::cleanPath(PathMap::toLocal(path));
    if (local == QLatin1String("/"))
        return false;
    if (winpath::IsDriveRoot(withoutTrailingSeparators(PathMap::fromLocal(local))))
        return false;
    const QString system = SpecialFolders::system();
    if (!system.isEmpty()) {
        const QString systemLocal = QDir::cleanPath(PathMap::toLocal(system));
        if (withoutTrailingSeparators(path).toUpper() == withoutTrailingSeparators(system).toUpper() ||
            local.toUpper() == systemLocal.toUpper())
            return false;
    }
    return true;
}

namespace {

// APath and the missing folders above it, made owner-only as the user's data
// folder is meant to be.
bool makeOwnerOnlyPath(const QString &APath)
{
    if (QFileInfo(APath).isDir())
        return true;
    const QString parent = QFileInfo(APath).absolutePath();
    if (parent == APath || !makeOwnerOnlyPath(parent))
        return false;
    return ::mkdir(QFile::encodeName(APath).constData(), 0700) == 0 || QFileInfo(APath).isDir();
}

// ASource renamed to ATarget unless something is there already.
bool renameNew(const QByteArray &ASource, const QByteArray &ATarget)
{
    if (::renameat2(AT_FDCWD, ASource.constData(), AT_FDCWD, ATarget.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL) // a file system that cannot refuse a replace
        return false;
    struct stat st {};
    if (::lstat(ATarget.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(ASource.constData(), ATarget.constData()) == 0;
}

} // namespace

bool MoveToRecycleBin(const QString &ALocal)
{
    // Never a trash the working folder would resolve.
    const QString data = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    const QString source = QDir::cleanPath(ALocal);
    if (!QDir::isAbsolutePath(data) || !QDir::isAbsolutePath(source) || source == QLatin1String("/"))
        return false;
    const QString files = data + QStringLiteral("/Trash/files");
    const QString info = data + QStringLiteral("/Trash/info");
    if (!makeOwnerOnlyPath(files) || !makeOwnerOnlyPath(info))
        return false;
    struct stat from {}, bin {};
    if (::lstat(QFile::encodeName(source).constData(), &from) != 0
        || ::stat(QFile::encodeName(files).constData(), &bin) != 0 || from.st_dev != bin.st_dev)
        return false;
    const QByteArray text = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(source, "/") + "\nDeletionDate="
                            + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8()
                            + "\n";
    const QString name = QFileInfo(source).fileName();
    for (int n = 1; n <= 1000; ++n) {
        const QString entry = n == 1 ? name : name + QLatin1Char('.') + QString::number(n);
        // The information file first, made exclusively: it holds the name.
        const QByteArray infoFile = QFile::encodeName(info + QLatin1Char('/') + entry + QStringLiteral(".trashinfo"));
        const int fd = ::open(infoFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
        const bool closed = ::close(fd) == 0;
        if (written && closed
            && renameNew(QFile::encodeName(source), QFile::encodeName(files + QLatin1Char('/') + entry)))
            return true;
        const int err = errno;
        ::unlink(infoFile.constData());
        if (!written || !closed || err != EEXIST)
            return false;
    }
    return false;
}

bool SHFileDelete(const QString &APath, int AOperation, bool AToRecycleBin, bool AShowErrors)
{
    if (AOperation != shfoDelete && AOperation != shfoRename)
        return false;
    if (!IsOperablePath(APath)) {
        ShowCommaMessage((AOperation == shfoDelete ? DeleteRefusedFmt : RenameRefusedFmt).arg(APath), MsgType::Error);
        return false;
    }

    QString error;
    bool ok = false;
    QString local;
    if (AOperation == shfoRename) {
        error = QStringLiteral("変更後の名前が指定されていません。");
    } else if (!toLocalPath(APath, &local)) {
        error = QStringLiteral("ファイルが見つかりません。");
    } else if (hasWildcard(local)) {
        ok = true;
        for (const QFileInfo &match : wildcardMatches(local)) {
            if (!deleteEntry(match.filePath(), AToRecycleBin, &error)) {
                ok = false;
                break;
            }
        }
    } else {
        ok = deleteEntry(local, AToRecycleBin, &error);
    }
    if (!ok && AShowErrors) {
        ShowMessageBox((AOperation == shfoDelete ? DeleteFailedFmt : RenameFailedFmt).arg(APath, error),
                       MsgType::Error, MsgButtons::Ok);
    }
    return ok;
}

bool SHFileCopyMove(const QString &AFromPath, const QString &AToPath, int AOperation)
{
    if (AOperation != shfoMove && AOperation != shfoCopy)
        return false;
    if (!IsOperablePath(AFromPath) || !IsOperablePath(AToPath)) {
        ShowMessageBox(CopyMoveRefusedFmt.arg(AFromPath, AToPath), MsgType::Error, MsgButtons::Ok);
        return false;
    }
    QString fromLocal;
    QString toLocal;
    QString error;
    bool ok = false;
    if (!toLocalPath(AFromPath, &fromLocal) || !toLocalPath(AToPath, &toLocal))
        error = QStringLiteral("ファイルが見つかりません。");
    else
        ok = copyOrMove(fromLocal, toLocal, AOperation == shfoMove, &error);
    if (!ok)
        ShowMessageBox(CopyMoveFailedFmt.arg(AFromPath, AToPath, error), MsgType::Error, MsgButtons::Ok);
    return ok;
}
