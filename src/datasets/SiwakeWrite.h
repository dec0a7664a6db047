#pragma once
// The journal-entry writer: checks, completes and stores journal entries of
// the open company data set. This part holds the object, its transaction rule
// and the master data it caches for one facility.
#include "foundation/AccMiscRecs.h"
#include "foundation/BalanceRecs.h"
#include "foundation/JournalRecs.h"
#include "foundation/MasterRecs.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace fb {
class Query;
class Transaction;
} // namespace fb

enum TWriteType { wtInput, wtKousin };
enum TNeedItem { niNone, niHojo, niBumon, niHojoBumon };

// Which checks validation applies.
struct TSiwakeTestItem {
    bool Hizuke = true; // the date checks run regardless
    bool Kamoku = true;
    bool TaxKbn = true;
    bool Kingaku = true;
    bool Tekiyo = true;
    bool KobetuGenka = true;
    bool Syounin = true;
};
using PSiwakeTestItem = TSiwakeTestItem *;

struct TSiwakeChushutuWorkRec {
    int RecType = 0;
    int OPCODE = 0;
    int SwkRec = 0;
    QString Memo;
};
using PSiwakeChushutuWorkRec = TSiwakeChushutuWorkRec *;

class TSiwakeWrite {
public:
    TSiwakeWrite();
    ~TSiwakeWrite();
    TSiwakeWrite(const TSiwakeWrite &) = delete;
    TSiwakeWrite &operator=(const TSiwakeWrite &) = delete;

    TWriteType WriteType = wtInput;
    // Asks the next operation to run in a transaction of its own; consumed by it.
    bool TransStart = false;
    QString SCODE;
    int KamokuIndex = 0;
    TSiwakeTestItem SiwakeTestItem;
    int Nendo = 0;

    void SetIBTransaction(fb::Transaction *Value);
    // A run of many entries (an import, a merge) keeps the answers of the
    // master look-ups of the checks (account rows, combination counts) until
    // it ends: the journal writes of the run do not touch those tables. Off
    // by default: between the entries of an input screen the masters may
    // change. Turning it off, or another transaction, drops what was kept.
    void SetLookupRun(bool AOn);
    bool LookupRun() const { return FLookupRun; }
    fb::Transaction *IBTransaction() const { return FIBTransaction; }

    static void InitSiwakeTestItem(PSiwakeTestItem AItemRec);

    // Account cache of one facility.
    void ExecuteKamokuList(const QString &ASCODE);
    bool GetKamokuArray(const QString &ASCODE);
    int KamokuCount() const { return FKamokuCount; }
    TKamokuRec GetKamokuRecArr(int AIndex) const; // std::out_of_range outside the cache
    QString KCodeToUserCode(const QString &AKCODE) const;
    bool GetFindKCODE(const QString &AUC_KCODE);
    bool GetFindHCODE(const QString &AUC_KCODE, const QString &AHCODE);
    bool GetFindBCODE(const QString &AUC_KCODE, const QString &ABCODE);
    bool GetFindKamoku(const QString &AUC_KCODE, const QString &AHCODE, const QString &ABCODE);
    TNeedItem GetNeedItem(const QString &AUC_KCODE) const;

    // The rate kind and rate of one side of an entry from the cache: side 1
    // the debit side, 2 the credit side (any other side changes nothing; the
    // TInSWKREC form takes 2 as its credit element and anything else as its
    // debit element). The kind of the side's account and sub-account row
    // (only the account with ASerchKbn "KAMOKU"), else the standard one, as
    // in force on ABaseHizuke; no rate for a code without a debit/credit
    // nature. Runs no statement.
    void SetMasterZeirituKbn(TSWKREC &ASWKREC, TDateTime ABaseHizuke, int ALRKbn, const QString &ASerchKbn);
    void SetMasterZeirituKbn(TInSWKREC &AInSWKREC, TDateTime ABaseHizuke, int ALRKbn, const QString &ASerchKbn);

    // Single combination from the database into KMKREC.
    bool GetKamokuRec(const QString &ASCODE, const QString &ABCODE, const QString &AUC_KCODE,
                      const QString &AHCODE);
    const TBALANCE &KMKREC() const { return FKMKREC; }

    TNeedItem GetStatusHojoOrBumon(const QString &ASCODE, const QString &AUC_KCODE);
    // Takes no SQL text from callers: the test is fixed.
    bool IsHojo(const QString &ASCODE, const QString &AUC_KCODE, const QString &AHCODE);
    bool IsBumon(const QString &ASCODE, const QString &AUC_KCODE, const QString &ABCODE);

    // Individual costs.
    bool GetKobetuGenkaList();
    void ExecuteKobetuGenkaList() { GetKobetuGenkaList(); }
    bool IsKobetuGenkaCode(const QString &AKobetuGenkaCode);
    TComListRec_s GetKobetuGenkaRec(int AIndex) const;
    int KobetuGenkaCount() const { return FKobetuGenkaCount; }
    int KobetuGenkaIndex() const { return FKobetuGenkaIndex; }
    bool IsYuukoKobetuGenkaSiwake(TSWKREC &ASWKREC) const;

    // Checks one entry before it is written and completes it (month number,
    // groups, codes and names from the masters, tax kinds, rate kind, cleaned
    // texts). False at the first refusal with its number and the message of
    // the write type; the entry keeps what was completed before it.
    bool TestSiwake(TSWKREC &ASWKREC, int &AErrNo, QString &AErrMsg);

    // A fresh entry with the defaults of a new line.
    static void InitSiwakeRec(TSWKREC &ASWKREC, int AKessan, TDateTime ADt);
    // Insert (REC 0: answers the new REC) or correction (0 done, -1 or -2 as
    // the procedure reports). A lock conflict is tried again at most
    // LockRetryLimit times in all, with LockRetryPause between attempts.
    int PutSiwake(TSWKREC &ASWKREC);
    int DeleteSiwake(int ASwkRec);
    int RestoreSiwake(int ASwkRec);
    void GetSiwake(TSWKREC &ASWKREC, int ARec, int AReadSiwakeView);
    // 0 no such line, 1 valid, -1 deleted; a failed read raises.
    int IsYuukouSiwake(int ARec);
    int GetSiwakeLinkKubun(int ARec);
    // The statement of PutSiwake for the open data set's version.
    static QString PutSiwakeSql(bool AInsert);
    // Binds the entry's columns (not REC, SWKREC, SWKNO, DELFLG) to a
    // statement of PutSiwakeSql.
    static void BindPutSiwakeParams(fb::Query &q, const TSWKREC &S);

    int LockRetryLimit = 5;
    // Called with the number of the failed attempt before the next one.
    std::function<void(int)> LockRetryPause;

    // Link keys: items "NAME=value" separated by ",".
    static QString GetLinkKeyOfKeyName(const QString &ALinkKey, const QString &AKeyName);
    static QString GetLinkKeyOfValue(const QString &ALinkKey, const QString &AKeyName);

    // Sticky note (AKbn 0 FUSEN1, else FUSEN2) or memo (AKbn 0 COMMENT, else
    // AO_COMMENT) of group ASwkRec, or of every group of the voucher row named
    // by the link key for voucher link kinds 12 to 14. Answers 0 when nothing
    // was written, 1 for one group, 2 for a voucher row.
    int PutSiwakeFusenInfo(int ASwkRec, int ALinkKbn, int ALinkRec, const QString &ALinkKey, int AKbn,
                           int AFusen);
    int PutSiwakeMemoInfo(int ASwkRec, int ALinkKbn, int ALinkRec, const QString &ALinkKey, int AKbn,
                          const QString &AMemo);

    // Rows of the extraction work table.
    int AddSiwakeChushutuWork(PSiwakeChushutuWorkRec AWKRec);
    int DeleteSiwakeChushutuWork(PSiwakeChushutuWorkRec AWKRec);

    // Next group number and next voucher number of a link kind. Both are
    // above any number this writer handed out before, so groups numbered
    // before either is written do not share a number.
    int GetNextGroupNumber();
    int GetNextDenpyouNumber(int ADataLinkKbn);

private:
    struct StoredSide {
        QString user, hcode, bcode, kname, hname, bname;
    };
    QString message(int id) const;
    bool testSide(TSWKREC &S, bool debit, const StoredSide *stored, int &AErrNo, QString &AErrMsg);
    bool testTax(TSWKREC &S, bool debit, int &AErrNo, QString &AErrMsg);
    int countCombinations(std::unique_ptr<fb::Query> &slot, const QString &where, const QString &ASCODE,
                          const QString &AUC_KCODE);
    bool testSiwake(TSWKREC &S, int &AErrNo, QString &AErrMsg);
    int putSiwakeOnce(TSWKREC &S);
    int masterZeirituKbn(const QString &AUC_KCODE, const QString &AHCODE, TDateTime ABaseHizuke,
                         const QString &ASerchKbn);
    class TransScope;
    friend class TransScope;

    // One prepared statement per operation, rebound on every call.
    fb::Query &query(std::unique_ptr<fb::Query> &slot, const QString &sql);
    bool rateKindColumns() const;
    QString kamokuSelect(const QString &where) const;
    void fillKamoku(fb::Query &q, TKMKREC &k, THOJREC &h, bool rates) const;
    int findAccount(const QString &AUC_KCODE) const;
    int putGroupColumn(const char *op, int ASwkRec, int ALinkKbn, int ALinkRec, const QString &ALinkKey,
                       const QString &column, const QString &param, const std::function<void(fb::Query &)> &bind);

    fb::Transaction *FIBTransaction = nullptr;
    TBALANCE FKMKREC;
    QList<TKamokuRec> FKAMOKUREC;
    QHash<QString, int> FKamokuIndexList; // upper-cased user code -> first cache row
    int FKamokuCount = 0;
    QList<TComListRec_s> FKobetuGenkaList;
    int FKobetuGenkaCount = 0;
    int FKobetuGenkaIndex = 0;

    int FLastGroupNumber = 0;
    QHash<int, int> FLastDenpyouNumber; // per link kind

    // The look-ups kept during a run, by their exact parameters.
    struct KeptKamokuRec {
        bool found = false;
        QString sname, bname;
        TKMKREC kamoku;
        THOJREC hojo;
    };
    bool FLookupRun = false;
    QHash<QString, KeptKamokuRec> FKeptKamokuRec;
    QHash<QString, int> FKeptCombinations;

    std::unique_ptr<fb::Query> FQNextGroup, FQNextDenpyou, FQWorkAdd, FQWorkDel;
    QHash<QString, std::shared_ptr<fb::Query>> FQGroupColumn;
    std::unique_ptr<fb::Query> FQCount, FQRows, FQRec, FQRecB, FQStatus, FQStatusAll, FQHojo, FQBumon,
        FQKobCount, FQKobRows;
    std::unique_ptr<fb::Query> FQStored, FQNeedHojo, FQNeedBumon, FQIns, FQUpd, FQDel, FQRestHead, FQRestMax,
        FQRestUpd, FQGet, FQYuukou, FQLinkKub;
};
