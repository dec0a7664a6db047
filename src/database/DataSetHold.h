#pragma once
// A hold on a live database while a job makes its replacement from it (a
// backup and restore, a copy): an attachment of the job's own to the database
// with a transaction that reserves every user table for protected reading.
// Others may still read; no other transaction may write, and one that has
// writes pending keeps the hold from being had. The embedded engine of a
// stand-alone installation opens a file for one process only, so there no
// other program attaches at all while the hold is had. The job's own backup
// reads through its own attachment as before.
//
// At the swap the hold tells the attachments other than its own: a program
// attached to the old file would write into it after the hold is gone, and
// its writes would be lost with it.
#include "database/BackupEngine.h"

#include <QString>

#include <memory>

namespace fb {
class Database;
class Transaction;
} // namespace fb

class TDataSetHold {
public:
    enum class Result {
        Held,
        InUse,  // another program has it open or has writes pending in it
        Failed, // it could not be attached or read (its text in the error)
    };
    TDataSetHold();
    ~TDataSetHold();
    TDataSetHold(const TDataSetHold &) = delete;
    TDataSetHold &operator=(const TDataSetHold &) = delete;

    // Attaches to ADataBase (a path as the engine of ATarget names it) and
    // reserves its user tables; AError: the engine's words when not held.
    Result Take(const TEngineTarget &ATarget, const QString &ADataBase, QString *AError = nullptr);
    bool Held() const;
    // The attachments to the database other than the hold's own (the engine's
    // own workers not counted), read afresh; -1 when they cannot be read.
    int OthersAttached();
    // The reservation ends and the attachment goes. Never throws.
    void Release();

private:
    std::unique_ptr<fb::Database> m_db;
    std::unique_ptr<fb::Transaction> m_reserve;
};
