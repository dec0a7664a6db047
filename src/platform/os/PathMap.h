#pragma once
// Windows-form paths on a local file system.
//
// Data sets, list rows, INI files and database records keep paths in Windows
// form ("C:\...", "\\server\share\...") because they are shared with
// installations that run on Windows. PathMap turns such a path into a local
// one: one mapping (a drive letter "C:" or a UNC prefix "\\server\share",
// matched without regard to case, the longest match wins) is replaced by a
// local folder, then every "\" becomes "/". Without a matching mapping the
// path is taken as local and only its separators are normalised. The case of
// the rest of the path is never changed: file access uses it as stored.
//
// Mappings come from the INI file named by env TV_PATHMAP, else
// "pathmap.ini" in SpecialFolders::commonAppData(), section [PathMap]:
//     C: = /srv/tavrel/c
//     \\server\share = /mnt/share
// The file is loaded lazily on first use; load(), setMapping() and clear()
// replace that. All functions are thread-safe.
#include <QList>
#include <QPair>
#include <QString>

class PathMap {
public:
    // Windows-form (or already local) path to a local path.
    static QString toLocal(const QString &winPath);
    // Local path back to Windows form: the reverse of the longest matching
    // mapping, "/" turned into "\". Without a match only the separators are
    // turned (best effort; the result stays usable by toLocal()).
    static QString fromLocal(const QString &localPath);

    // Replaces the mappings with those of the given settings file. False when
    // the file does not exist (the mappings are then empty).
    static bool load(const QString &settingsFile);
    // Adds or replaces one mapping; prefix is "X:" (or "X:\") or
    // "\\server\share" (a trailing "\" is ignored). An empty localFolder
    // removes the mapping.
    static void setMapping(const QString &prefix, const QString &localFolder);
    // Removes every mapping (and stops the lazy load).
    static void clear();
    // Forgets the mappings; the next use loads the default settings file again.
    static void reset();

    // The settings file used by the lazy load: env TV_PATHMAP or
    // commonAppData()/pathmap.ini.
    static QString defaultSettingsFile();
    // Current mappings (prefix in the form given, local folder).
    static QList<QPair<QString, QString>> mappings();
};

// Path helpers on "\"-separated Windows-form text, behaving like the classic
// Windows RTL routines of the same names. "/" is accepted as a separator as
// well so that local paths from SpecialFolders work; "\" is what gets added.
namespace winpath {

constexpr QChar PathDelim = QLatin1Char('\\');
constexpr QChar DriveDelim = QLatin1Char(':');

// True when the character at index is a path delimiter.
bool IsPathDelimiter(const QString &s, qsizetype index);
// Adds a "\" unless the text already ends with a delimiter ("" gives "\").
QString IncludeTrailingPathDelimiter(const QString &s);
// Removes one trailing delimiter.
QString ExcludeTrailingPathDelimiter(const QString &s);
// Everything up to and including the last "\" or ":".
QString ExtractFilePath(const QString &fileName);
// ExtractFilePath without its trailing delimiter (the classic ExtractFileDir:
// a root "C:\" keeps its delimiter).
QString ExtractFileDir(const QString &fileName);
// Everything after the last "\" or ":".
QString ExtractFileName(const QString &fileName);
// The extension with its dot (".ini"); empty when the name has none.
QString ExtractFileExt(const QString &fileName);
// Replaces (or adds) the extension; extension includes its dot.
QString ChangeFileExt(const QString &fileName, const QString &extension);
// "C:" for "C:\...", "\\server\share" for a UNC name, else empty.
QString ExtractFileDrive(const QString &fileName);
// Joins two parts with exactly one "\" between them.
QString Combine(const QString &folder, const QString &name);
// True for a bare drive root: "X:", "X:\" or "X:/" (any letter case).
bool IsDriveRoot(const QString &path);

} // namespace winpath
