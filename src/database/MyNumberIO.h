#pragma once
// The My Number (individual or corporate number) a company data set may
// hold, protected by a management password, and the audit log of every
// action on it (table MYNUMBER_LOG of the data set).
//
// The values live encrypted in the data set's settings store (group
// "基本設定": "＃USE" 1/0, "＃KEY" the password, "＃VALUE" the number). They
// are encrypted with the installation's string-encryption key; without a key
// encryption is not available and nothing is written.
//
// The plain number and password are held only between a read and the paste
// that puts them back: ReleaseSecrets (and the destructor) overwrites them.
// They never go into a message, a log line, an exception text or the audit
// log.
//
// Operations that take ADataPath (the data set's database file, Windows
// form) act only when the file exists, connect the data set when it is not
// the one connected, and disconnect it at the end when they connected it.
// A different data set that is connected is left alone: the operation then
// does nothing and answers false. A file of another name (a work copy made
// by a backup or restore) is opened on a connection of its own.
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class TDM;
namespace fb {
class Database;
class Transaction;
} // namespace fb

enum TVqLogState {
    vqlsNone,
    vqlsAdd,
    vqlsUpdate,
    vqlsDelete,
    vqlsShow,
    vqlsPrint,
    vqlsHozon,
    vqlsFukugen,
    vqlsHozonDelMyNumber,
    vqlsInitPassword,
    vqlsUpdatePassword,
};

enum TVqMyNumber { vqmnHojin, vqmnKojin };

struct TMyNumberLogRec {
    QDateTime Hizuke; // invalid: the insert sets the current time
    QString SerialNo;
    QString OpCode;
    QString OpName;
    QString HostName;
    TVqLogState State = vqlsNone;
    QString ProcName;
    QString Comment;

    bool operator==(const TMyNumberLogRec &) const = default;
};
using TMyNumberLogList = QList<TMyNumberLogRec>;

// Asks a My Number administrator for the management password APassword
// through the installed password prompt (three tries; blanks at both ends
// of the input, half- or full-width, are ignored). Operators who are no
// administrator pass at once; an empty APassword or no prompt to ask with
// fail.
bool IsMyNumberPasswordAuth(const QString &APassword);

// True when AMyNumber has the length of its kind (12 individual, 13
// corporate), only digits and the right check digit.
bool CheckMyNumberDigit(TVqMyNumber AType, const QString &AMyNumber);

// "-": 12 characters as 4-4-4, 13 as 1-4-4-4; "": every "-" removed; "*":
// masked (20 "*" at most, then blanks); anything else: unchanged.
QString FormatMyNumber(const QString &AValue, const QString &AFormatType);

class TMyNumberIO {
public:
    using TClock = std::function<QDateTime()>;

    TMyNumberIO();
    explicit TMyNumberIO(TDM &ADM);
    ~TMyNumberIO();
    TMyNumberIO(const TMyNumberIO &) = delete;
    TMyNumberIO &operator=(const TMyNumberIO &) = delete;

    // Reads the use flag and the decrypted values. With AMyNumberInfoClear
    // "MYNUMBER_CLEAR" (any case) the data set is cleared (use 0, values
    // removed) and a deletion entry added in the name of ASenderName, all
    // in one transaction; the values read stay here for PasteMyNumber. A
    // stored value that cannot be decrypted fails the read and is never
    // cleared (it could not be put back). False when nothing was read.
    bool GetMyNumberInfo(const QString &AHostName, const QString &ADataPath, const QString &ASenderName,
                         const QString &AMyNumberInfoClear);
    // Writes the held values back (only when the use flag is 1): the three
    // settings in one transaction, and only when both values could be
    // encrypted; otherwise nothing is written and an error is shown. Then
    // removes the deletion entry of the last clearing read. True when the
    // values were written (or there was nothing to write).
    bool PasteMyNumber(const QString &AHostName, const QString &ADataPath);
    // Use flag 0 and the values removed (only when the use flag is 1).
    bool DeleteMyNumber(const QString &AHostName, const QString &ADataPath);
    // Takes the values out without reading them (use 0, values removed) and
    // adds a deletion entry in the name of ASenderName, in one transaction.
    bool StripMyNumber(const QString &AHostName, const QString &ADataPath, const QString &ASenderName);
    // Overwrites and forgets the plain password and number.
    void ReleaseSecrets();

    void InitLogRecord(TMyNumberLogRec &ARec, TVqLogState AState, const QString &AProcName) const;
    // Empties the held log and deletes every entry of the open data set.
    bool ClearLog();
    // Reads the open data set's log (AHizukeOrder 1: newest first) and its
    // company name.
    bool ExecuteLog(int AHizukeOrder);
    bool ExecuteLog(const QString &AHostName, const QString &ADataPath);
    // Adds an entry to the open data set; an empty time becomes the current
    // one (written back into ARec). A time already taken is tried again with
    // a new current time, four attempts in all.
    bool AddLog(TMyNumberLogRec &ARec);
    bool AddLog(TMyNumberLogRec &ARec, const QString &AHostName, const QString &ADataPath);
    // Adds the held entries that are missing to the data set of ADataPath,
    // only when its company name is the one the log was read from.
    bool MergeLog(const QString &AHostName, const QString &ADataPath);

    // The company name of the log read last, and its entries; SetItemList
    // puts a log read elsewhere in their place (for MergeLog).
    QString Shougou() const { return FShougo_Hikaku; }
    void SetItemList(const QString &AShougou, const TMyNumberLogList &AItems);

    TMyNumberLogRec GetItem(int AIndex) const;
    // ARec is left as it is for an index outside the list.
    void Item(int AIndex, TMyNumberLogRec &ARec) const;
    int ItemCount() const { return int(FItemList.size()); }
    const TMyNumberLogList &ItemList() const { return FItemList; }
    int MyNumberUseKbn() const { return FUseKbn; }
    QString MyNumberPassword() const { return FPassword; }
    QString MyNumber() const { return FMyNumber; }
    const TMyNumberLogRec &LogRec() const { return FLogRec; }

    // The clock of the audit entries (default: the current local time).
    void SetClock(TClock AClock);

private:
    class Session;
    bool addLogIn(TMyNumberLogRec &ARec);
    // AWork in a transaction of its own, committed; an error is reported
    // (AContext, AMessage) and rolled back: false.
    bool inTransaction(const QString &AContext, const QString &AMessage, const std::function<void()> &AWork);
    bool readLog(int AHizukeOrder);
    void deleteLogEntry(const TMyNumberLogRec &ARec);
    void deleteValues();

    TDM &FDM;
    // The data set worked on: the data module's, or a session's own connection.
    fb::Database *FDb;
    fb::Transaction *FTr;
    QString FShougo_Hikaku;
    TMyNumberLogList FItemList;
    TMyNumberLogRec FLogRec;
    int FUseKbn = 0;
    QString FPassword;
    QString FMyNumber;
    TClock FClock;
};
