#pragma once
// Migration of a data set from the older database generation. The outside
// converter has exported the old data set into its work folder as one SQL
// file per table plus "convert_info.txt"; DataConvertFb30 restores an empty
// template database of the right data system, switches its triggers, foreign
// keys and large indexes off (ConvertSwitchLists.h), empties it, loads the
// files, repairs what the older generation stored differently, switches
// everything on again, resets the generators and writes the data version
// 17.0.0. The branch data sets of a merged data set follow into sub-folders.
// The data set may also lie on the server (SystemDef.SERVERNAME), a Linux
// server's "/" folders included.
//
// Nothing of a failed or killed run is ever found at a data set's place:
// every database of a run is built beside it and put in place only after the
// main data set and every branch succeeded. On a stand-alone installation
// they are built in a stage of the new data folder (TReplaceStage of
// foundation/FileReplace.h) that puts the main data set's file and every
// branch folder in place in one step; the next look at the folder (and the
// next run) finishes a killed run's stage once it was decided, else removes
// it. On a server, whose folders are reached only through its file
// procedures, they are built in the work folder "convert.wk_" and moved into
// place one by one; the next run removes a dead run's work folder. A failed
// run removes the whole new folder. In the converter's folder only
// "convert.log" is written.
#include "foundation/AccEnums.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_map>

class TDM;
struct TConvertInsert;
namespace fb {
class Query;
}

struct TConvertFb30Rec {
    int SelDataNo = 0;
    QString SelDataPath;  // the new data folder, made by the caller
    int AppType = 0;      // passed to the converter; the migration reads the global AppType
    QString Fb15Folder;   // the converter's work folder
    QString Fb15InfoFile; // "convert_info.txt" in it
    int Fb15SqlCount = 0; // replaced from the information file
};

// Where the migration's labels go; the progress window implements it. The
// migration never handles events itself: the screens run it on a worker
// behind the window, so both calls may come from a worker thread.
class IConvertProgress {
public:
    virtual ~IConvertProgress() = default;
    virtual void SetInfoLabel(const QString &AValue) = 0;
    virtual void BringToFront() {}
};

// Read by the caller for the converter's second run.
extern int Fb15OpCode;  // starts 0
extern int Fb15AppType; // starts -1

inline const QString ConvertLogFileName = QStringLiteral("convert.log");
inline const QString ConvertWorkFolderName = QStringLiteral("convert.wk_");
inline const QString ConvertTemplateFolder = QStringLiteral("bin_convert\\init");

struct TConvertBranch {
    QString Data; // "gassanchilddata%.2d"
    int SqlCount = 0;
};

// The keys of the information file.
struct TConvertInfo {
    int OpCode = 0;
    int AppType = -1;
    int DataType = -1;
    int CodeType = -1;
    int SqlCount = 0;
    int GassanDataKbn = 0;
    QList<TConvertBranch> Branches;
};
// Reads the file (UTF-8 or UTF-16 by its byte-order mark, else CP932; names
// without regard to case, bad numbers give the default). Throws
// std::runtime_error when the file cannot be read.
TConvertInfo ReadConvertInfo(const QString &AFileName);

// "init_acc11.fbK" ... for a data type and code type; empty when there is none.
QString ConvertTemplateName(int ADataType, int ACodeType);
// The branch's sub-folder name: the last path component of AData when it is a
// plain folder name (not empty, not "." or "..", no separator or drive),
// else empty.
QString ConvertBranchFolderName(const QString &AData);

// The two-line address value re-split from W display columns to W characters.
// A full-width character on columns W and W + 1 goes into the second part.
QString ResplitAddress(const QString &AValue, int AWidth);
// The MEMO of the version row, at most 100 characters, trimmed.
QString ConvertVersionMemo(const QDateTime &ANow, int AOpCode, const QString &AOpName, const QString &APcName);

using TConvertClock = std::function<QDateTime()>;
// For tests: the clock of the version row (default: now). Answers the old one.
TConvertClock SetConvertClock(TConvertClock AClock);

// One data set's conversion steps on the data module's open data set, over
// two statements sharing the data set's main transaction. The migration
// drives it; tests call the steps one by one.
class TConvertFb30Session {
public:
    TConvertFb30Session(TDM &ADM, const TConvertInfo &AInfo, IConvertProgress *AProgress, QStringList &ALog);
    ~TConvertFb30Session();

    QString Prefix;       // "" or "分散"
    QString Fb15Folder;   // where the SQL files lie
    int Fb15SqlCount = 0; // base of the percentage; 0 shows none

    // Creates the statements and starts the transaction.
    void Begin();
    // Commits an active transaction and frees the statements.
    void End();

    void ExecSQLLines(const QStringList &ALines);
    // The statements of the converter files: a plain INSERT (ParseConvertInsert)
    // runs as the prepared statement of its table, column list and literal
    // types, kept for the session, with the literals bound in the types the
    // engine gives them, so it stores what the statement as written would.
    // Anything else, and a statement the engine refuses that way, runs as it
    // stands: its error is the statement's own.
    // Off: every statement of the files runs as it stands (for comparisons).
    bool PreparedInserts = true;
    // Statements of the files stored with bound values, and run as written.
    qint64 BoundInserts = 0;
    qint64 WrittenInserts = 0;
    void SwitchTriggers(bool AActive);
    void SwitchConstraints(int AMode);
    void SwitchIndexes(bool AActive);
    QStringList TableList();
    void DeleteBuiltinRecords();
    void LoadConvertSql();
    void FixConvertedData();

    void CommitRetaining();
    void CommitAndRestart();
    void SetLabel(const QString &AText);
    // Every statement run through ExecSQLLines, for tests.
    QStringList *Trace = nullptr;

private:
    TDM &m_dm;
    TConvertInfo m_info;
    IConvertProgress *m_progress;
    QStringList &m_log;
    std::unique_ptr<fb::Query> m_sql;
    std::unique_ptr<fb::Query> m_tables;
    // By shape; null for a shape that runs as it stands.
    std::unordered_map<QString, std::unique_ptr<fb::Query>> m_inserts;

    void executeAsWritten(const QString &ASql);
    // AInsert: the statement recognised, or null to run it as written.
    void execInsert(const QString &AStatement, const TConvertInsert *AInsert);
    std::unique_ptr<fb::Query> prepareInsert(const QString &ASql);
};

// The whole migration. True when the main data set and every branch were
// converted and put in place; on false the new folder has been removed.
// Throws (after the log is saved and the folder removed) when the
// information file cannot be read.
bool DataConvertFb30(const TConvertFb30Rec &ARec, IConvertProgress *AProgress);
// The same on a given data module.
bool DataConvertFb30(TDM &ADM, const TConvertFb30Rec &ARec, IConvertProgress *AProgress);
