// File operations of the data module: on the local file system in a
// stand-alone installation, through the system database's procedures on the
// database server otherwise.
#include "database/DataModule.h"

#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/ProductConstants.h"
#include "foundation/ShellFileOps.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>
#include <functional>

namespace {

// The names are upper case because ServerFileOperation upper-cases the caller's mode before the
// lookup, so "DExist" is found as "DEXIST". The list that holds the mode also picks the statement:
// this one goes with FileOpSql and its two paths, FolderModes with FolderOpSql and its single
// path.
const QStringList FileModes = {QStringLiteral("FEXIST"), QStringLiteral("FCOPY"), QStringLiteral("FDEL")};
const QStringList FolderModes = {QStringLiteral("DEXIST"), QStringLiteral("MKDIR"), QStringLiteral("RMDIR")};

const QString FileOpSql = QStringLiteral("SELECT WBOOL FROM FILEOPERATION(:MODE,:FILEPATH1,:FILEPATH2)");
const QString FolderOpSql = QStringLiteral("SELECT WBOOL FROM DIRECTORYTEST(:MODE,:FILEPATH1)");
const QString ShortNameSql = QStringLiteral("SELECT SHORTNAME FROM LONGTOSHORTFILENAME(:LONGNAME)");

// "X:\..." with a drive letter.
bool hasDrive(const QString &path)
{
    // isLetter alone accepts letters of any script, so the limit of 128 keeps the drive to A-Z and
    // a-z. What follows the colon is not looked at: "C:" and "C:x" both pass.
    return path.size() >= 2 && path.at(0).isLetter() && path.at(0).unicode() < 128 && path.at(1) == u':';
}

// Windows-form path with "\" only and without a trailing "\".
QString normaliseServerPath(QString path)
{
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Stopping at three characters keeps the root of a drive: "C:\Data\\" becomes "C:\Data", but
    // "C:\" stays as it is.
    while (path.size() > 3 && path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

// Whether path is root or lies below it; "*:" at the start of root matches
// any drive. Case does not matter on the server.
bool isUnder(const QString &path, QString root)
{
    // Only root is normalised here; path must already have been through normaliseServerPath. A
    // blank root matches nothing.
    root = normaliseServerPath(root.trimmed());
    if (root.isEmpty())
        return false;
    QString p = path;
    // With root "*:\Data" and path "D:\data\x.fdb" both lose two characters, and "\data\x.fdb" is
    // compared with "\Data". A network path has no drive, so it cannot match such a root.
    if (root.startsWith(QLatin1String("*:"))) {
        if (!hasDrive(p))
            return false;
        root = root.mid(2);
        p = p.mid(2);
        if (root.isEmpty() || !root.startsWith(QLatin1Char('\\')))
            return false;
    }
    if (p.compare(root, Qt::CaseInsensitive) == 0)
        return true;
    // The closing backslash keeps out neighbours that merely share the beginning: under "C:\Data"
    // comes "C:\Data\a", not "C:\Data2\a". A root such as "C:\" already ends in one, and a second
    // would match nothing.
    const QString prefix = root.endsWith(QLatin1Char('\\')) ? root : root + QLatin1Char('\\');
    return p.startsWith(prefix, Qt::CaseInsensitive);
}

// "C:" or "C:\" (also "/" on the local file system).
bool isBareDrive(const QString &path)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z]:[\\\\/]?$"));
    return re.match(path.trimmed()).hasMatch() || path.trimmed() == QLatin1String("/");
}

// Runs one select of the system database's file procedures on IBSQLDEF,
// connecting for the call when the system database is not connected. The
// statement is prepared once and kept. An error is reported and rolls back
// what was started here; false when not connected or after an error.
template <class Body>
bool callServerProcedure(TDM &dm, const QString &sql, const QString &context, const QString &message, Body &&body)
{
    // Noted before connecting, so that the end of the call closes only a connection opened here
    // and leaves an existing one alone.
    const bool connectedHere = !dm.IBDatabaseDEF.isConnected();
    if (connectedHere && !dm.fnAccDefConnected(SystemDef.SERVERNAME, true))
        return false;

    fb::Query &q = dm.IBSQLDEF;
    fb::Transaction &tr = dm.IBTransactionDEF;
    bool ok = true;
    bool started = false;
    try {
        // A transaction that is already running belongs to the caller: it is used, but neither
        // committed nor rolled back here, even after an error.
        if (!tr.inTransaction()) {
            tr.start();
            started = true;
        }
        // Setting the text only when it differs is what keeps the prepared statement. All the
        // procedures share IBSQLDEF, so going from a file mode to a folder mode changes the text
        // and needs a new prepare.
        if (q.sql() != sql)
            q.setSql(sql);
        else
            q.close();
        if (!q.isPrepared())
            q.prepare();
        // The body binds, opens and reads. It must copy out what it needs, because the cursor is
        // closed straight afterwards, before the commit.
        body(q);
        q.close();
        if (started)
            tr.commit();
    } catch (const std::exception &e) {
        // The exception ends here, and the caller learns of it only through the false return. A
        // failing commit also lands here, after the body has already stored its answer.
        ReportError(e, context, message);
        q.close();
        ok = false;
        if (started)
            fb::rollbackQuietly(tr);
    }
    // Comes last, when a transaction started above has already been committed or rolled back.
    if (connectedHere)
        dm.IBDatabaseDEF.disconnect();
    return ok;
}

} // namespace

// Collects the folders that IsServerDataPath accepts for Windows-form paths. It is built anew on
// each call, so changes to SystemDef or ProductConst take effect at once.
QStringList TDM::ServerDataRoots()
{
    QStringList roots;
    for (const QString &folder : {SystemDef.IBPATHDEF, SystemDef.SERVER_TEMP}) {
        if (!folder.trimmed().isEmpty())
            roots << folder.trimmed();
    }
    for (const QString &folder : {ProductConst.ServerDir, ProductConst.ServerTempDir}) {
        const QString f = folder.trimmed();
        if (f.isEmpty())
            continue;
        // A product folder without a drive is accepted on any drive: "Acc" and "\Acc" both become
        // "*:\Acc", while "D:\Acc" stays tied to D.
        roots << (hasDrive(f) ? f : QStringLiteral("*:") + (f.startsWith(QLatin1Char('\\')) ? f : u'\\' + f));
    }
    return roots;
}

namespace {

// A Linux server's path: "/" only, no "." or ".." segment, compared as
// written (its file system tells cases apart).
bool isUnderLinuxRoot(const QString &path, QString root)
{
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    // A root of "/" alone is refused, since it would take in the whole file system; so are
    // relative roots and Windows-form ones.
    if (root.size() < 2 || !root.startsWith(QLatin1Char('/')) || root.contains(QLatin1Char('\\')))
        return false;
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

bool isLinuxServerDataPath(QString path)
{
    if (path.contains(QLatin1Char('\\')) || path.startsWith(QLatin1String("//")))
        return false;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // The root test only compares text, so "/srv/data/../etc" would pass as lying below
    // "/srv/data" if dot segments were let through.
    for (const QString &s : path.split(QLatin1Char('/'))) {
        if (s == QLatin1String(".") || s == QLatin1String(".."))
            return false;
    }
    // Only the two SystemDef folders count here; the product folders of ServerDataRoots are used
    // for Windows-form paths alone.
    for (const QString &root : {SystemDef.IBPATHDEF, SystemDef.SERVER_TEMP}) {
        if (isUnderLinuxRoot(path, root.trimmed()))
            return true;
    }
    return false;
}

// Holds the replacement for the database procedures, empty until SetServerFileProc fills it. It is
// returned by reference so that it can be exchanged in place.
TServerFileProc &serverFileProc()
{
    static TServerFileProc proc;
    return proc;
}

} // namespace

// Returns the previous procedure so that the caller can put it back later. Passing an empty one
// makes ServerFileOperation use the database again.
TServerFileProc SetServerFileProc(TServerFileProc AProc)
{
    TServerFileProc old = std::move(serverFileProc());
    serverFileProc() = std::move(AProc);
    return old;
}

bool TDM::IsServerDataPath(const QString &APath)
{
    // The first character of the unconverted path picks the rules. "//host/share" therefore goes
    // to the Linux check and is refused there, while "\\host\share" is judged as a network path
    // below.
    if (APath.trimmed().startsWith(QLatin1Char('/')))
        return isLinuxServerDataPath(APath.trimmed());
    const QString path = normaliseServerPath(APath.trimmed());
    // Only absolute server paths: a drive path or a network path.
    if (!hasDrive(path) && !path.startsWith(QLatin1String("\\\\")))
        return false;
    // "C:file" and "C:" are relative to the current folder of the drive, so a backslash must
    // follow the colon.
    if (hasDrive(path) && (path.size() < 3 || path.at(2) != u'\\'))
        return false;
    const QStringList segments = path.split(QLatin1Char('\\'));
    // As on Linux, "C:\Data\..\x" would satisfy the text comparison with "C:\Data" and still leave
    // that folder.
    for (const QString &s : segments) {
        if (s == QLatin1String(".."))
            return false;
    }
    const QStringList roots = ServerDataRoots();
    for (const QString &root : roots) {
        if (isUnder(path, root))
            return true;
    }
    return false;
}

// True only when the server answers 1. False covers an unknown mode, a blank path, a path outside
// the data folders, a database error and a plain "no", so a caller cannot take it as proof that a
// file is missing.
bool TDM::ServerFileOperation(const QString &AMode, const QString &AFilePath1, const QString &AFilePath2)
{
    const QString mode = AMode.toUpper();
    const bool fileMode = FileModes.contains(mode);
    if (!fileMode && !FolderModes.contains(mode))
        return false;
    if (AFilePath1.trimmed().isEmpty())
        return false;
    // The second path is required and checked just for a copy; the wrappers pass an empty one with
    // the other file modes.
    const bool copy = mode == QLatin1String("FCOPY");
    if (copy && AFilePath2.trimmed().isEmpty())
        return false;
    // The server acts with its own rights: it is only ever asked about its
    // data folders.
    if (!IsServerDataPath(AFilePath1) || (copy && !IsServerDataPath(AFilePath2)))
        return false;

    // The replacement comes after all the checks, so it receives an upper-case mode and paths that
    // have passed them.
    if (serverFileProc())
        return serverFileProc()(mode, AFilePath1, AFilePath2) == 1;

    bool result = false;
    const bool ok = callServerProcedure(
        *this, fileMode ? FileOpSql : FolderOpSql, QStringLiteral("TDM.ServerFileOperation"),
        QStringLiteral("サーバーへのファイル操作(%1)に失敗しました。").arg(mode), [&](fb::Query &q) {
            q.paramByName(QStringLiteral("MODE")).setString(mode);
            q.paramByName(QStringLiteral("FILEPATH1")).setString(AFilePath1);
            // FolderOpSql has no FILEPATH2 parameter to bind.
            if (fileMode)
                q.paramByName(QStringLiteral("FILEPATH2")).setString(AFilePath2);
            q.open();
            result = !q.eof() && q.fieldByName(QStringLiteral("WBOOL")).asInt() == 1;
        });
    // Both are needed: the result may already be true when the commit fails.
    return ok && result;
}

QString TDM::ServerLongToShortFileName(const QString &AFilePath1)
{
    if (AFilePath1.trimmed().isEmpty())
        return QString();
    QString result;
    const bool ok = callServerProcedure(
        *this, ShortNameSql, QStringLiteral("TDM.ServerLongToShortFileName"),
        QStringLiteral("サーバーからのファイル名の変換(LongToShort)に失敗しました。"), [&](fb::Query &q) {
            q.paramByName(QStringLiteral("LONGNAME")).setString(AFilePath1);
            q.open();
            if (!q.eof())
                result = q.fieldByName(QStringLiteral("SHORTNAME")).asString();
        });
    // A blank path, a missing row and an error all give an empty string; a name read before a
    // failed commit is dropped.
    return ok ? result : QString();
}

// ------------------------------------------------------------------ wrappers

bool TDM::AccDirectoryExists(const QString &AFilePath, TVqAppType AAppType)
{
    switch (AAppType) {
    case vqatSA:
        return QFileInfo(PathMap::toLocal(AFilePath)).isDir();
    case vqatCS:
    case vqatSBC:
        return ServerFileOperation(QStringLiteral("DExist"), AFilePath, QString());
    }
    return false;
}

bool TDM::AccMakeDirectory(const QString &AFilePath, TVqAppType AAppType)
{
    switch (AAppType) {
    case vqatSA: {
        const QString local = PathMap::toLocal(AFilePath);
        // An existing folder counts as success before the path is examined, so an existing "C:\"
        // gives true while a missing drive is never attempted.
        if (QFileInfo(local).isDir())
            return true;
        if (AFilePath.trimmed().isEmpty() || isBareDrive(AFilePath))
            return false;
        // mkpath also creates the missing parent folders.
        return QDir().mkpath(local);
    }
    case vqatCS:
    case vqatSBC:
        return ServerFileOperation(QStringLiteral("MkDir"), AFilePath, QString());
    }
    return false;
}

// AGomiBako reaches only the local deletion; the server procedure has no parameter for it.
// AccDeleteFile treats it the same way.
bool TDM::AccDeleteDirectory(const QString &AFilePath, TVqAppType AAppType, bool AGomiBako)
{
    switch (AAppType) {
    case vqatSA:
        return SHFileDelete(AFilePath, shfoDelete, AGomiBako, true);
    case vqatCS:
    case vqatSBC:
        return ServerFileOperation(QStringLiteral("RmDir"), AFilePath, QString());
    }
    return false;
}

bool TDM::AccFileExists(const QString &AFilePath, TVqAppType AAppType)
{
    switch (AAppType) {
    case vqatSA:
        return QFileInfo(PathMap::toLocal(AFilePath)).isFile();
    case vqatCS:
    case vqatSBC:
        return ServerFileOperation(QStringLiteral("FExist"), AFilePath, QString());
    }
    return false;
}

bool TDM::AccDeleteFile(const QString &AFilePath, TVqAppType AAppType, bool AGomiBako)
{
    switch (AAppType) {
    case vqatSA:
        return SHFileDelete(AFilePath, shfoDelete, AGomiBako, true);
    case vqatCS:
    case vqatSBC:
        return ServerFileOperation(QStringLiteral("FDel"), AFilePath, QString());
    }
    return false;
}

bool TDM::AccMoveFile(const QString &AMotoFilePath, const QString &ASakiFilePath, TVqAppType AAppType)
{
    switch (AAppType) {
    case vqatSA:
        // Like the system's move: an existing target makes it fail.
        return QFile::rename(PathMap::toLocal(AMotoFilePath), PathMap::toLocal(ASakiFilePath));
    case vqatCS:
    case vqatSBC:
        // The server has no move mode, so a move is a copy followed by a deletion. The source goes
        // only after the copy reported success; if the deletion then fails, the result is false
        // although the target now exists beside the source.
        if (!ServerFileOperation(QStringLiteral("FCopy"), AMotoFilePath, ASakiFilePath))
            return false;
        return ServerFileOperation(QStringLiteral("FDel"), AMotoFilePath, QString());
    }
    return false;
}

bool TDM::AccCopyFile(const QString &AMotoFilePath, const QString &ASakiFilePath, TVqAppType AAppType)
{
    switch (AAppType) {
    case vqatSA:
        return SHFileCopyMove(AMotoFilePath, ASakiFilePath, shfoCopy);
    case vqatCS:
    case vqatSBC:
        return ServerFileOperation(QStringLiteral("FCopy"), AMotoFilePath, ASakiFilePath);
    }
    return false;
}

QString TDM::AccLongToShortFileName(const QString &AFilePath, TVqAppType)
{
    // Long names work everywhere the system runs; the path stays as given.
    return AFilePath;
}
