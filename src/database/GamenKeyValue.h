#pragma once
// The screen-value store: one text per operator and screen in the system
// database, so that a dialog can restore what the operator entered last time.
//
// The texts live in STYLECOLOR, whose rows also carry display colours; this
// store writes the colour columns as -1. A record id is "020-" followed by
// the caller's id, in upper case, cut to 40 characters and trimmed, so ids
// that differ only in letter case, or only after the 40th character, share
// one row.
//
// Nothing here raises: when a method started the transaction itself it
// reports an error (database errors through IBErrorProc) and commits;
// within the caller's transaction an error is dropped silently.
#include "platform/fb/Query.h"

#include <QString>

#include <memory>

class TDM;

class TGamenKeyValue {
public:
    // On the data module DM (fb::Error when there is none).
    TGamenKeyValue();
    // On the system database and transaction of ADM; the operator is the
    // logged-on one (SystemDef.OPCODE).
    explicit TGamenKeyValue(TDM &ADM);
    ~TGamenKeyValue();
    TGamenKeyValue(const TGamenKeyValue &) = delete;
    TGamenKeyValue &operator=(const TGamenKeyValue &) = delete;

    // Operator 0 (nobody logged on) neither reads nor writes.
    void setOPCODE(int AOpCode) { FOPCODE = AOpCode; }
    // The value last prepared for saving.
    QString ItemValue() const { return FItemValue; }

    // Later statements run in AIBTransaction (on its database).
    void SetTransaction(fb::Transaction &AIBTransaction);
    void Clear() { FItemValue.clear(); }

    // The operator's saved text under ARecordID; empty when there is none.
    QString ValueFukugen(const QString &ARecordID);
    // Saves AValue without blanks at both ends, cut to 1024 characters.
    void ValueHozon(const QString &ARecordID, const QString &AValue);
    // Deletes every row of STYLECOLOR.
    void ClearRecord();

    // The row key of a caller's id.
    static QString RecordId(const QString &ARecordID);
    static constexpr int MaxRecordIdLength = 40;
    static constexpr int MaxValueLength = 1024;

private:
    template <class Body>
    void guarded(const QString &AContext, const QString &AMessage, Body &&ABody);

    fb::Transaction *FTransaction = nullptr;
    std::unique_ptr<fb::Query> FIBSQL;
    int FOPCODE = 0;
    QString FRecordID;
    QString FItemValue;
};
