/*
 * Finds special folders, tests and creates directories, translates paths, and runs the folder and
 * computer dialogs with a guard on the root of the system drive. Paths are passed around in the
 * form given and turned local with PathMap::toLocal before Qt examines the disk. CheckSaveFolder
 * and SelectFolder share one test for the guarded root, and both offer the Documents folder in its
 * place. The installed chooser is the only state that changes; the dialog functions fetch it anew
 * on each pass of their loops.
 */
#include "foundation/FolderUtils.h"

#include "foundation/FileReplace.h"
#include "foundation/MessageSink.h"
#include "foundation/RegIniValues.h"
#include "platform/os/PathMap.h"
#include "platform/os/SpecialFolders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

const QString SaveFolderAccessQuestion = QStringLiteral(
    "この場所に保存するアクセス許可がありません。\r管理者に連絡してアクセス許可を取得してください。\r\r"
    "代わりに［ドキュメント］フォルダに保存しますか？\r");
const QString SelectFolderDefaultPrompt = QStringLiteral("フォルダを選択して下さい");
const QString SelectFolderTooLongMessage =
    QStringLiteral("選択した場所(パス)の文字長が処理できる範囲を超えました。\r別の場所を選択して下さい。\r");

namespace {

QString orProgramDir(const QString &path)
{
    return path.isEmpty() ? SpecialFolders::programDir() : path;
}

// The root of the system drive, in Windows form or as the local root.
bool isSystemDriveRoot(const QString &path)
{
    // Adding the delimiter and upper-casing make "c:" and "c:\" both compare equal to "C:\".
    if (IncludePathDelimiter(path).toUpper() == SystemDriveRoot())
        return true;
    const QString local = QDir::cleanPath(PathMap::toLocal(path));
    if (local == QLatin1String("/"))
        return true;
    const QString rootLocal = QDir::cleanPath(PathMap::toLocal(SystemDriveRoot()));
    return QDir::isAbsolutePath(rootLocal) && local == rootLocal;
}

// Without the screen library nothing can be chosen: every choice is cancelled.
class NoFolderChooser final : public IFolderChooser {
public:
    bool chooseFolder(const QString &, const QString &, const QString &, QString &) override { return false; }
    bool chooseComputer(const QString &, QString &) override { return false; }
};

NoFolderChooser g_noChooser;
// Null stands for g_noChooser. The pointer is not owned, so an installed chooser must outlive its
// use.
IFolderChooser *g_chooser = nullptr;

} // namespace

QString GetSystemDir()
{
    return SpecialFolders::system();
}

QString GetMyDocumentsDir()
{
    return orProgramDir(SpecialFolders::documents());
}

QString GetAppDataDir(bool ACommon)
{
    return orProgramDir(ACommon ? SpecialFolders::commonAppData() : SpecialFolders::userAppData());
}

QString GetSpecialFolder(const QString &AName)
{
    const QString name = AName.toLower();
    if (name == QLatin1String("desktop"))
        return orProgramDir(SpecialFolders::desktop());
    if (name == QLatin1String("mydocument"))
        return GetMyDocumentsDir();
    if (name == QLatin1String("programfiles"))
        return orProgramDir(SpecialFolders::programFiles());
    return SpecialFolders::programDir();
}

QString GetTempDir(const QString &ADefault)
{
    const QString temp = qEnvironmentVariable("TEMP");
    // The disk is tested through the local form, but the answer keeps the form TEMP was written
    // in.
    if (!temp.isEmpty() && QFileInfo(PathMap::toLocal(temp)).isDir())
        return ExcludePathDelimiter(temp);
    return ADefault;
}

QString ExcludePathDelimiter(const QString &APath)
{
    return winpath::ExcludeTrailingPathDelimiter(APath);
}

QString IncludePathDelimiter(const QString &APath)
{
    return winpath::IncludeTrailingPathDelimiter(APath);
}

bool DirectoryExistsEx(const QString &APath)
{
    const QString local = PathMap::toLocal(APath);
    // Comes before the drive-root test, so a root that exists still answers true and only a
    // missing one is refused.
    if (!APath.isEmpty() && QFileInfo(local).isDir())
        return true;
    if (APath.trimmed().isEmpty() || winpath::IsDriveRoot(APath))
        return false;
    // A drive letter without a local place stays relative: that drive is missing.
    if (!QDir::isAbsolutePath(local))
        return false;
    return QDir().mkpath(local);
}

QString GetUNCPath(const QString &APath)
{
    // Only a two-character drive such as "Z:" is translated; a share path, whose drive part is
    // longer, comes back as given.
    if (APath.trimmed().isEmpty() || winpath::ExtractFileDrive(APath).size() != 2)
        return APath;
    const QString local = QDir::cleanPath(PathMap::toLocal(APath));
    // The first share whose folder holds the path wins. With "Z:" and "\\srv\data" both mapped to
    // /mnt/d, "Z:\a\b" becomes /mnt/d/a/b, the rest is "/a/b", and the result is "\\srv\data\a\b".
    for (const auto &[prefix, folder] : PathMap::mappings()) {
        if (!prefix.startsWith(QLatin1String("\\\\")))
            continue;
        const QString base = QDir::cleanPath(folder);
        if (local == base)
            return winpath::ExcludeTrailingPathDelimiter(prefix);
        // The added slash stops a base of /mnt/d from matching /mnt/data.
        if (local.startsWith(base + QLatin1Char('/'))) {
            QString rest = local.mid(base.size());
            rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
            return winpath::ExcludeTrailingPathDelimiter(prefix) + rest;
        }
    }
    return APath;
}

QStringList GetSubFolderList(const QString &APath, int AMode)
{
    QStringList list;
    if (APath.trimmed().isEmpty())
        return list;
    const QDir dir(PathMap::toLocal(APath));
    if (!dir.exists())
        return list;
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        // A job's work folder (a replacement's stage holds a whole data set).
        if (!IsDataSetFolderName(name))
            continue;
        list.append(AMode == 1 ? name : IncludePathDelimiter(APath) + name);
    }
    return list;
}

bool IsDataSetFolderName(const QString &AName)
{
    // Without a delimiter both searches give -1, so the cut starts at 0 and keeps the whole name;
    // "D:\x\~rcv" has its last delimiter at 4 and "~rcv" is tested.
    const qsizetype cut = std::max(AName.lastIndexOf(QLatin1Char('\\')), AName.lastIndexOf(QLatin1Char('/')));
    return !IsWorkFolderName(AName.mid(cut + 1));
}

QString SystemDriveRoot()
{
    // An empty system folder or one on a share has no two-character drive, which is why the size
    // is tested before the letter is used.
    const QString drive = winpath::ExtractFileDrive(GetSystemDir());
    if (drive.size() != 2)
        return QStringLiteral("C:\\");
    return drive.toUpper() + QLatin1Char('\\');
}

bool CheckSaveFolder(QString &APath)
{
    APath = IncludePathDelimiter(APath);
    if (IsUacEnabled() && isSystemDriveRoot(APath)) {
        if (ShowMessageBox(SaveFolderAccessQuestion, MsgType::Warning, MsgButtons::YesNo) != mrYes)
            return false;
        APath = GetMyDocumentsDir();
    }
    return true;
}

IFolderChooser *folderChooser()
{
    return g_chooser ? g_chooser : &g_noChooser;
}

IFolderChooser *setFolderChooser(IFolderChooser *chooser)
{
    // Handing back the old pointer lets a caller restore it afterwards; installing null returns to
    // cancelling every choice.
    IFolderChooser *previous = g_chooser;
    g_chooser = chooser;
    return previous;
}

bool SelectFolder(const QString &APrompt, QString &APath, bool AIgnoreUAC, const QString &ARoot)
{
    const QString title = APrompt.isEmpty() ? SelectFolderDefaultPrompt : APrompt;
    for (;;) {
        QString chosen;
        if (!folderChooser()->chooseFolder(title, APath, ARoot, chosen))
            return false;
        // The size counts UTF-16 units: 255 passes, 256 is refused. A refusal ends the call
        // instead of reopening the dialog, and APath keeps its old value.
        if (chosen.size() > 255) {
            ShowMessageBox(SelectFolderTooLongMessage, MsgType::Error, MsgButtons::Ok);
            return false;
        }
        if (AIgnoreUAC || !IsUacEnabled() || !isSystemDriveRoot(chosen)) {
            APath = chosen;
            return true;
        }
        if (ShowMessageBox(SaveFolderAccessQuestion, MsgType::Warning, MsgButtons::YesNo) == mrYes) {
            APath = GetMyDocumentsDir();
            return true;
        }
    }
}

bool SelectComputer(const QString &APrompt, QString &AName)
{
    for (;;) {
        // The dialog works on a copy, so cancelling or an empty answer leaves the caller's AName
        // untouched.
        QString name = AName;
        if (!folderChooser()->chooseComputer(APrompt, name))
            return false;
        if (!name.isEmpty()) {
            AName = name;
            return true;
        }
    }
}
