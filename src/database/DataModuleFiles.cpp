// File operations of the data module: on the local file system in a
// stand-alone installation, through the system database's procedures on the
// database server otherwise.
#include "database/DataModule.h"

#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/ProductConstants.h"
#include "foundation/ShellFileOps.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>

namespace {

const QStringList FileModes = {QStringLiteral("FEXIST"), QStringLiteral("FCOPY"), QStringLiteral("FDEL")};
const QStringList FolderModes = {QStringLiteral("DEXIST"), QStringLiteral("MKDIR"), QStringLiteral("RMDIR")};

const QString FileOpSql = QStringLiteral("SELECT WBOOL FROM FILEOPERATION(:MODE,:FILEPATH1,:FILEPATH2)");
const QString FolderOpSql = QStringLiteral("SELECT WBOOL FROM DIRECTORYTEST(:MODE,:FILEPATH1)");
const QString ShortNameSql = QStringLiteral("SELECT SHORTNAME FROM LONGTOSHORTFILENAME(:LONGNAME)");

// "X:\..." with a drive letter.
bool hasDrive(const QString &path)
{
    return path.size() >= 2 && path.at(0).isLetter() && path.at(0).unicode() < 128 && path.at(1) == u':';
}

// Windows-form path with "\" only and without a trailing "\".
QString normaliseServerPath(QString path)
{
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (path.size() > 3 && path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

// Whether path is root or lies below it; "*:" at the start of root matches
// any drive. Case does not matter on the server.
bool isUnder(const QString &path, QString root)
{
    root = normaliseServerPath(root.trimmed());
    if (root.isEmpty())
        return false;
    QString p = path;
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
    const QString prefix = root.endsWith(QLatin1Char('\\')) ? root : root + QLatin1Char('\\');
    return p.startsWith(prefix, Qt::CaseInsensitive);
}

// "C:" or "C:\" (also "/" on the local file system).
bool isBareDrive(const QString &path)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z]:[\\\\/]?$"));
    return re.match(path.trimmed()).hasMatch() || path.trimmed() == QLatin1String("/");
}

} // namespace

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
        roots << (hasDrive(f) ? f : QStringLiteral("*:") + (f.startsWith(QLatin1Char('\\')) ? f : u'\\' + f));
    }
    return roots;
}

bool TDM::IsServerDataPath(const QString &APath)
{
    const QString path = normaliseServerPath(APath.trimmed());
    // Only absolute server paths: a drive path or a network path.
    if (!hasDrive(path) && !path.startsWith(QLatin1String("\\\\")))
        return false;
    if (hasDrive(path) && (path.size() < 3 || path.at(2) != u'\\'))
        return false;
    const QStringList segments = path.split(QLatin1Char('\\'));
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

bool TDM::ServerFileOperation(const QString &AMode, const QString &AFilePath1, const QString &AFilePath2)
{
    const QString mode = AMode.toUpper();
    const bool fileMode = FileModes.contains(mode);
    if (!fileMode && !FolderModes.contains(mode))
        return false;
    if (AFilePath1.trimmed().isEmpty())
        return false;
    const bool copy = mode == QLatin1String("FCOPY");
    if (copy && AFilePath2.trimmed().isEmpty())
        return false;
    // The server acts with its own rights: it is only ever asked about its
    // data folders.
    if (!IsServerDataPath(AFilePath1) || (copy && !IsServerDataPath(AFilePath2)))
        return false;

    const bool connectedHere = !IBDatabaseDEF.isConnected();
    if (connectedHere && !fnAccDefConnected(SystemDef.SERVERNAME, true))
        return false;

    bool result = false;
    bool started = false;
    const QString message = QStringLiteral("サーバーへのファイル操作(%1)に失敗しました。").arg(mode);
    try {
        if (!IBTransactionDEF.inTransaction()) {
            IBTransactionDEF.start();
            started = true;
        }
        const QString &sql = fileMode ? FileOpSql : FolderOpSql;
        if (IBSQLDEF.sql() != sql)
            IBSQLDEF.setSql(sql);
        else
            IBSQLDEF.close();
        if (!IBSQLDEF.isPrepared())
            IBSQLDEF.prepare();
        IBSQLDEF.paramByName(QStringLiteral("MODE")).setString(mode);
        IBSQLDEF.paramByName(QStringLiteral("FILEPATH1")).setString(AFilePath1);
        if (fileMode)
            IBSQLDEF.paramByName(QStringLiteral("FILEPATH2")).setString(AFilePath2);
        IBSQLDEF.open();
        result = !IBSQLDEF.eof() && IBSQLDEF.fieldByName(QStringLiteral("WBOOL")).asInt() == 1;
        IBSQLDEF.close();
        if (started)
            IBTransactionDEF.commit();
    } catch (const std::exception &e) {
        if (const auto *dbError = dynamic_cast<const fb::Error *>(&e))
            IBErrorProc(*dbError, QStringLiteral("TDM.ServerFileOperation"), message, false);
        else
            ShowDetailMessage(message, QString::fromUtf8(e.what()), MsgType::Error);
        IBSQLDEF.close();
        result = false;
        if (started && IBTransactionDEF.inTransaction()) {
            try {
                IBTransactionDEF.rollback();
            } catch (const std::exception &) {
            }
        }
    }
    if (connectedHere)
        IBDatabaseDEF.disconnect();
    return result;
}

QString TDM::ServerLongToShortFileName(const QString &AFilePath1)
{
    if (AFilePath1.trimmed().isEmpty())
        return QString();
    const bool connectedHere = !IBDatabaseDEF.isConnected();
    if (connectedHere && !fnAccDefConnected(SystemDef.SERVERNAME, true))
        return QString();

    QString result;
    bool started = false;
    const QString message = QStringLiteral("サーバーからのファイル名の変換(LongToShort)に失敗しました。");
    try {
        if (!IBTransactionDEF.inTransaction()) {
            IBTransactionDEF.start();
            started = true;
        }
        if (IBSQLDEF.sql() != ShortNameSql)
            IBSQLDEF.setSql(ShortNameSql);
        else
            IBSQLDEF.close();
        if (!IBSQLDEF.isPrepared())
            IBSQLDEF.prepare();
        IBSQLDEF.paramByName(QStringLiteral("LONGNAME")).setString(AFilePath1);
        IBSQLDEF.open();
        if (!IBSQLDEF.eof())
            result = IBSQLDEF.fieldByName(QStringLiteral("SHORTNAME")).asString();
        IBSQLDEF.close();
        if (started)
            IBTransactionDEF.commit();
    } catch (const std::exception &e) {
        if (const auto *dbError = dynamic_cast<const fb::Error *>(&e))
            IBErrorProc(*dbError, QStringLiteral("TDM.ServerLongToShortFileName"), message, false);
        else
            ShowDetailMessage(message, QString::fromUtf8(e.what()), MsgType::Error);
        IBSQLDEF.close();
        result.clear();
        if (started && IBTransactionDEF.inTransaction()) {
            try {
                IBTransactionDEF.rollback();
            } catch (const std::exception &) {
            }
        }
    }
    if (connectedHere)
        IBDatabaseDEF.disconnect();
    return result;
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
        if (QFileInfo(local).isDir())
            return true;
        if (AFilePath.trimmed().isEmpty() || isBareDrive(AFilePath))
            return false;
        return QDir().mkpath(local);
    }
    case vqatCS:
    case vqatSBC:
        return ServerFileOperation(QStringLiteral("MkDir"), AFilePath, QString());
    }
    return false;
}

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
