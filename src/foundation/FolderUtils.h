#pragma once
// Folders and paths: special folders, creating folders, listing sub-folders,
// the universal name of a mapped drive, and the folder and computer choosers
// that keep the user from saving into the root of the system drive when
// user-account control is on. Answers carry no trailing delimiter unless
// noted; paths are in Windows form or local.
#include <QString>
#include <QStringList>

// The system folder; empty when there is none.
QString GetSystemDir();
// The user's Documents folder; the program's folder when there is none.
QString GetMyDocumentsDir();
// The common (ACommon) or the user's application-data folder; the program's
// folder when there is none.
QString GetAppDataDir(bool ACommon);
// By the lower-cased name: "desktop", "mydocument", "programfiles"; any other
// name gives the program's folder.
QString GetSpecialFolder(const QString &AName);
// The folder named by the environment variable TEMP when it exists, else ADefault.
QString GetTempDir(const QString &ADefault);

QString ExcludePathDelimiter(const QString &APath);
QString IncludePathDelimiter(const QString &APath);

// True when the folder exists; otherwise, unless APath is a bare drive root,
// the folder is created with its parents and the answer is whether that
// worked (a drive that does not exist here gives false).
bool DirectoryExistsEx(const QString &APath);

// For a path on a drive that is mapped to the same folder as a network share
// ("\\server\share"), the path under the share's universal name; other and
// blank paths unchanged.
QString GetUNCPath(const QString &APath);

// Sub-folders of APath (not "." and ".."), sorted by name: names only for
// AMode 1, full paths otherwise; empty when APath is blank or missing. The
// work folders of jobs (names beginning with "~", such as a replacement's
// stage "~tvacc2.fdb.~sw_…", foundation/FileReplace.h) are left out: every
// caller takes the folders for data sets, branches or areas.
QStringList GetSubFolderList(const QString &APath, int AMode);
// Whether a folder named AName (a name, or a path in either form) may be a
// data set or a branch data set: the work folders of jobs ("~…": the stage of
// a replacement beside a data set's file, an older program's receive folder
// "~rcv"), which may hold a whole database while the job runs, never are, nor
// the copies an older program's paste kept (IsWorkFolderName).
bool IsDataSetFolderName(const QString &AName);

// The root of the system drive: the system folder's drive, upper-cased, with
// "\" ("C:\" when it has none).
QString SystemDriveRoot();

// Question asked before saving into the root of the system drive.
extern const QString SaveFolderAccessQuestion;

// Adds the trailing delimiter to APath. When user-account control is on and
// APath is the root of the system drive, asks SaveFolderAccessQuestion: Yes
// puts the Documents folder into APath and answers true, No answers false.
// Otherwise true.
bool CheckSaveFolder(QString &APath);

// The dialogs behind SelectFolder and SelectComputer, replaceable for tests.
class IFolderChooser {
public:
    virtual ~IFolderChooser() = default;
    // Folder dialog with the title, opened on AStartPath below ARoot; false
    // when cancelled.
    virtual bool chooseFolder(const QString &ATitle, const QString &AStartPath, const QString &ARoot,
                              QString &AChosen) = 0;
    // Asks for a computer name; false when cancelled.
    virtual bool chooseComputer(const QString &APrompt, QString &AName) = 0;
};
// The chooser in use (never null) and its setter. With none installed every
// choice is cancelled; the program installs the standard dialogs of the screen
// library at start.
IFolderChooser *folderChooser();
IFolderChooser *setFolderChooser(IFolderChooser *chooser);

extern const QString SelectFolderDefaultPrompt;
extern const QString SelectFolderTooLongMessage;

// Folder chooser (title APrompt, or "フォルダを選択して下さい"). A choice longer
// than 255 characters shows SelectFolderTooLongMessage and answers false.
// With AIgnoreUAC or user-account control off the choice is taken; otherwise
// the root of the system drive asks SaveFolderAccessQuestion: Yes takes the
// Documents folder, No opens the chooser again. Cancel answers false.
bool SelectFolder(const QString &APrompt, QString &APath, bool AIgnoreUAC, const QString &ARoot = QString());

// Asks for a network computer until a non-empty name is given (true) or the
// dialog is cancelled (false).
bool SelectComputer(const QString &APrompt, QString &AName);
