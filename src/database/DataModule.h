#pragma once
// The data module: one object that holds the connections of the system
// database, the open company data set, the previous year's data set and the
// file-manager database, their transactions and shared statements, and the
// small database services every screen uses. The application owns exactly
// one instance, DM (CreateDataModule / DestroyDataModule).
//
// Database names: "host/port:folder\file" for a server, "folder\file" for a
// local file. Folders are kept in Windows form as the lists and settings
// store them; a local name is mapped to the local file system (PathMap) only
// at the moment the engine opens it. A server name goes to the server as is.
#include "foundation/AccEnums.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QString>
#include <QStringList>

#include <functional>

#include <memory>

class TDM {
public:
    TDM();
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    // ---------------------------------------------------------- components
    // Declared in this order: the databases outlive their transactions and
    // the transactions outlive the statements that use them.
    fb::Database IBDatabaseDEF; // system database
    fb::Database IBDatabaseDAT; // open company data set
    fb::Database IBDatabaseZEN; // previous year's data set
    fb::Database IBFileMan;     // file-manager database

    fb::Transaction IBTransactionDEF;        // read committed
    fb::Transaction IBTransactionDAT;        // read committed
    fb::Transaction IBTransactionDATSS;      // snapshot
    fb::Transaction IBTransactionDATStable;  // table stability
    fb::Transaction IBTransactionZEN;        // read committed
    fb::Transaction IBTransactionZENStable;  // table stability
    fb::Transaction IBTransactionDAT_Thread; // read committed
    fb::Transaction IBTransFileMan;          // read committed

    // Shared statements. Each is bound to its database and transaction; set
    // the text before use.
    fb::Query IBQSysDefGet; // system database
    fb::Query IBQSysDefPut;
    fb::Query QueryDef;
    fb::Query IBSQLDEF;
    fb::Query IBQACC1; // data set
    fb::Query IBQACC2;
    fb::Query IBQACC3;
    fb::Query IBSQL1; // previous year, parameter check off
    fb::Query IBQueryFileMan; // file-manager database
    fb::Query IBSQLFileMan;

    // --------------------------------------------------------- connections
    // Connects the system database; true when connected (also when it was).
    // An empty host is SystemDef.SERVERNAME. With AExceptOn errors are
    // reported and give false, without it they propagate.
    bool fnAccDefConnected(const QString &AHostName = QString(), bool AExceptOn = true);
    // Connects the file-manager database when its file exists; errors give false.
    bool fnAccFileManConnected(const QString &AHostName = QString());
    // Connects the data set in AIBPathDat (default SystemDef.IBPATHDAT), always
    // reconnecting; with AIniWrite marks it as in use.
    bool fnAccDatConnected(const QString &AHostName = QString(), const QString &AIBPathDat = QString(),
                           bool AIniWrite = false);
    // Writes the data set's status and list row as asked, then disconnects it.
    // Always true.
    bool fnAccDatDisConnected(const QString &AIBPathDat = QString(), bool AIniWrite = false,
                              bool ADataListUpdate = false, bool AReplace_AccDef1_ListName = false);
    bool fnAccDatZenkiConnected(const QString &AHostName, const QString &AIBPathDat);
    bool fnAccDatZenkiDisConnected(const QString &AIBPathDat = QString());

    // True when the database of APath (kind 0 system database, 1 data set) is
    // attached on the server. Unless AKeepOwn, the own connection to it is
    // closed for the test and reopened afterwards.
    bool AccDatInConnection(int ADbKind, const QString &AHostName, const QString &APath, bool AKeepOwn);
    // Drops the data-set database in AIBPathDat.
    bool AccDatDropDatabase(const QString &AHostName, const QString &AIBPathDat);
    // Whether the database server answers on its port; shows why not.
    bool IsFirebirdRunning();
    // "\\host\share\rest" -> host and "c:\corvane\sharedata\rest".
    static bool GetConectionTcp(const QString &AUncPath, QString &ARemoteHostName, QString &ARemotePath);
    // Writes one event through SP_SETEVENT; errors are swallowed.
    void SETEVENT(int EVENTNO, int OPCODE, const QString &TXT);

    // Validates a data set through the validation hook when the operator's
    // damage check (or AKyoseiCheck 1) asks for it; 1 when not checked.
    int ValidateFbDataBase(const QString &AHostName, const QString &ADataName, int ASilent, int AKyoseiCheck);

    // --------------------------------------------------- naming of databases
    // Whether a connection names its database in the server form: not
    // stand-alone and the host is not "127.0.0.1".
    static bool UseServerName(TVqAppType AAppType, const QString &AHostName);
    // "host/port:folder\file" (AServer; "/" joins a folder written "/..." on a
    // Linux server) or "folder\file".
    static QString DatabaseName(bool AServer, const QString &AHostName, const QString &AFolder,
                                const QString &AFileName);
    // The name the engine is given: the server form unchanged, the local form
    // mapped to the local file system.
    static QString EngineDatabaseName(bool AServer, const QString &AHostName, const QString &AFolder,
                                      const QString &AFileName);

    // ------------------------------------------------- server file operations
    // Runs FILEOPERATION (FEXIST, FCOPY, FDEL) or DIRECTORYTEST (DEXIST, MKDIR,
    // RMDIR) on the server; true when the server reports success. Paths
    // outside the server's data folders are refused without a server call.
    bool ServerFileOperation(const QString &AMode, const QString &AFilePath1, const QString &AFilePath2);
    // The server's short form of a path; empty on failure.
    QString ServerLongToShortFileName(const QString &AFilePath1);
    bool AccDirectoryExists(const QString &AFilePath, TVqAppType AAppType);
    bool AccMakeDirectory(const QString &AFilePath, TVqAppType AAppType);
    bool AccDeleteDirectory(const QString &AFilePath, TVqAppType AAppType, bool AGomiBako);
    bool AccFileExists(const QString &AFilePath, TVqAppType AAppType);
    bool AccDeleteFile(const QString &AFilePath, TVqAppType AAppType, bool AGomiBako);
    bool AccMoveFile(const QString &AMotoFilePath, const QString &ASakiFilePath, TVqAppType AAppType);
    bool AccCopyFile(const QString &AMotoFilePath, const QString &ASakiFilePath, TVqAppType AAppType);
    // The path unchanged, whatever the type.
    QString AccLongToShortFileName(const QString &AFilePath, TVqAppType AAppType);
    // Whether a server path lies inside one of the server's data folders
    // (ServerDataRoots); relative paths and ".." segments never do. A Linux
    // server's path ("/" form) lies inside the system-database folder or the
    // server temporary folder when they are written that way too.
    static bool IsServerDataPath(const QString &APath);
    // The folders in which the server may be asked to touch files: the
    // system-database folder, the server temporary folder of the system
    // settings, and the product's server data and temporary folders on any
    // drive ("X:" + folder, written here with the drive "*:").
    static QStringList ServerDataRoots();

    // ----------------------------------------------------------- lookups
    bool fnExistence_Table(const QString &__TableName);
    bool fnExistence_Field(const QString &__TableName, const QString &__FieldName);
    bool fnExistence_VIEW(const QString &__VIEWName);
    bool fnExistence_Procedure(const QString &__ProcName);
    bool fnExistence_Trigger(const QString &__TriggerName);
    // The name must be a plain identifier, else fb::Error is raised before
    // anything is sent.
    void SetGeneratorValue(const QString &AGenName, qint64 AValue);
    qint64 GetGeneratorValue(const QString &AGenName);
    int fnGetJigyoukubun(const QString &pSCODE);
    QString fnGetSisetumei(const QString &pSCODE);
    int fnGetBumEX(const QString &pSCODE);
    bool fnBumonTest();
    void SetSystemCode(const QString &AName, QString &AKCODE, QString &AUSERCODE);
    QString UserKcodeToKCode(const QString &AUKCode);
    QString KCodeToUserKcode(const QString &AKCode);
    QString GetOperatorList(QStringList &AOperatorList, int AGroup, const QString &ATopItem);
    bool fnJobRestrict();
    QString fnGetDataBaseVer();
    static void SendCommit(fb::Transaction &AIBTransaction);
    static void SendRollBack(fb::Transaction &AIBTransaction);
};

// The one data module of the application; null before CreateDataModule and
// after DestroyDataModule.
extern TDM *DM;

// Creates DM (replacing an existing one) and answers it.
TDM *CreateDataModule();
// Frees DM.
void DestroyDataModule();

// The server's side of the file procedures: (upper-cased mode, path 1,
// path 2) -> WBOOL. When set, ServerFileOperation answers with it instead of
// calling the system database (the path checks still come first); a test
// whose server runs on this computer acts on the server's folders with it.
// Answers the previous one.
using TServerFileProc = std::function<int(const QString &AMode, const QString &AFilePath1, const QString &AFilePath2)>;
TServerFileProc SetServerFileProc(TServerFileProc AProc);
