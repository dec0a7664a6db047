#pragma once
// What the backup worker needs of a data set's My Number values and their
// audit log. The program's My Number store implements it; tests use fakes.
//
// ADataPath is the path of a data set's database file ("...\tvacc2.fdb"),
// AHostName the server as for the data module's connections.
#include <QDateTime>
#include <QList>
#include <QString>

// Audit-log states the worker writes.
inline constexpr int MyNumberLogHozon = 6;   // saved with the values
inline constexpr int MyNumberLogFukugen = 7; // restored with the values

struct TMyNumberLogEntry {
    QDateTime Hizuke;
    QString SerialNo;
    QString OpCode;
    QString OpName;
    QString HostName;
    int State = 0;
    QString ProcName;
    QString Comment;

    bool operator==(const TMyNumberLogEntry &) const = default;
};

// A data set's audit log with the company name it belongs to.
struct TMyNumberLog {
    QString Shougou;
    QList<TMyNumberLogEntry> Entries;
};

class IMyNumberStore {
public:
    virtual ~IMyNumberStore() = default;
    // The use flag (1: the data set keeps My Number values) and the
    // management password in plain text; false when they could not be read.
    virtual bool ReadInfo(const QString &AHostName, const QString &ADataPath, int &AUseKbn, QString &APassword) = 0;
    // Asks the operator for the management password (true for an operator
    // who is not a My Number administrator).
    virtual bool IsPasswordAuth(const QString &APassword) = 0;
    // Adds an audit entry of AState by ASenderName.
    virtual bool AddLog(const QString &AHostName, const QString &ADataPath, int AState, const QString &ASenderName) = 0;
    // Reads the whole audit log.
    virtual bool ReadLog(const QString &AHostName, const QString &ADataPath, TMyNumberLog &ALog) = 0;
    // Takes the values out of the data set (use flag 0, values deleted) and
    // records that in its audit log.
    virtual bool StripValues(const QString &AHostName, const QString &ADataPath, const QString &ASenderName) = 0;
    // Adds the entries of ALog that the data set lacks, when its company name
    // is ALog's.
    virtual bool MergeLog(const QString &AHostName, const QString &ADataPath, const TMyNumberLog &ALog) = 0;
};

// The store the worker uses when none is given; null until the program
// installs one (a data set's My Number steps then fail).
IMyNumberStore *myNumberStore();
IMyNumberStore *setMyNumberStore(IMyNumberStore *AStore);
