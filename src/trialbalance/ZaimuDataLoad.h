#pragma once
// Base of the objects that load the figures of the open data set for an
// export. It keeps the period and selection of the load, owns a
// read-committed transaction with three statements on the data set's
// database, and holds the trial-balance work arrays of a read.
//
// The transaction and the statements are made the first time a derived
// class asks for them, so a loader that never touches the database costs
// nothing; they are released (statements first) with the object.
#include "foundation/AccInfRec.h"
#include "trialbalance/BalanceCommon.h"

#include <QString>

#include <memory>

namespace fb {
class Database;
class Transaction;
class Query;
} // namespace fb

class TSisanhyoVariants;

class TZaimuDataLoad {
public:
    // The database of the open company data set; it must outlive the loader.
    explicit TZaimuDataLoad(fb::Database &database);
    virtual ~TZaimuDataLoad();
    TZaimuDataLoad(const TZaimuDataLoad &) = delete;
    TZaimuDataLoad &operator=(const TZaimuDataLoad &) = delete;

    // Period of the load: zero-based sixteen-cell indexes (15 = settlement).
    int StartMNum() const { return FStartMNum; }
    void SetStartMNum(int v) { FStartMNum = v; }
    int EndMNum() const { return FEndMNum; }
    void SetEndMNum(int v) { FEndMNum = v; }
    // Last cell of the data set's fiscal period (15 for a full year).
    int LastMNum() const { return FLastMNum; }
    void SetLastMNum(int v) { FLastMNum = v; }
    // Month count (1..12) of the last chosen cell.
    int SelEndNum12() const { return FSelEndNum12; }
    void SetSelEndNum12(int v) { FSelEndNum12 = v; }

    // Settings stored for a derived class; this class does not read them.
    int ZeiKbn() const { return FZeiKbn; }
    void SetZeiKbn(int v) { FZeiKbn = v; }
    int SyotokuSyurui() const { return FSyotokuSyurui; }
    void SetSyotokuSyurui(int v) { FSyotokuSyurui = v; }
    int TaxKAZEI() const { return FTaxKAZEI; }
    void SetTaxKAZEI(int v) { FTaxKAZEI = v; }
    int TaxJIGYOU() const { return FTaxJIGYOU; }
    void SetTaxJIGYOU(int v) { FTaxJIGYOU = v; }
    int TaxKEISAN() const { return FTaxKEISAN; }
    void SetTaxKEISAN(int v) { FTaxKEISAN = v; }
    int JigyoKbn() const { return FJigyoKbn; }
    void SetJigyoKbn(int v) { FJigyoKbn = v; }
    int TegataSosaiKbn() const { return FTegataSosaiKbn; }
    void SetTegataSosaiKbn(int v) { FTegataSosaiKbn = v; }

    // Takes the whole fiscal period of the open data set: the start cell of
    // its own bookkeeping, its last cell as the end and the last cell, its
    // business type, tax-inclusion kind and taxation method, as the link
    // presets them before the operator narrows the period.
    void SetKikanFromAccInf(const TACCINF &accInf);

    fb::Database &database() const { return m_database; }

    // Fill the work arrays through the trial-balance front, on the open data
    // set (CurrentDataModule(), AccInf, SystemDef) or on the routines given.
    // ReadSisanhyo: the trial balance of the chosen cells with its balances,
    // or with TegataSosaiKbn the comparison trial balance. ReadKessansyo: the
    // statements of the settlement, or of the half year when the chosen end is
    // not the settlement cell. A period that cannot be indexed (EndMNum or
    // LastMNum outside 0..15, or a short year ending at cell 0 chosen to its
    // end) changes nothing and answers false; a read the front reports as
    // failed answers false with the arrays as far as they were filled.
    bool ReadSisanhyo();
    bool ReadKessansyo();
    bool ReadSisanhyo(TSisanhyoVariants &v);
    bool ReadKessansyo(TSisanhyoVariants &v);

    // Work arrays of the last read.
    int FRecMax = 0;
    TBalanceSortRecs FBalanceSortRec;
    TBalanceRecs FBalanceRec;

protected:
    // The loader's own transaction (read_committed, rec_version, nowait) and
    // its statements, made on first use. The transaction is never started
    // here: the code that runs the statements starts and ends it.
    fb::Transaction &IBTransaction1();
    fb::Query &IBSQL1();
    fb::Query &IBSQL2();
    fb::Query &IBSQL3();

    // Selection of the trial-balance reads; no property sets them.
    QString FSCODE = QStringLiteral(" ");
    QString FBCODE = QStringLiteral(" ");
    int FBalanceType = 0;
    int FDac = 0;
    int FSyuukeiKbn = 0;
    int FPaperKbn = 0;
    int FHaifu = 0;
    int FKikan = 0;

    std::unique_ptr<fb::Transaction> FIBTransaction1;
    std::unique_ptr<fb::Query> FIBSQL1;
    std::unique_ptr<fb::Query> FIBSQL2;
    std::unique_ptr<fb::Query> FIBSQL3;

private:
    fb::Query &statement(std::unique_ptr<fb::Query> &slot);
    bool periodValid() const;
    // Sizes the arrays for the layout and works out the chosen month count.
    void startRead(const TACCINF &acc);

    fb::Database &m_database;
    int FStartMNum = 0;
    int FEndMNum = 15;
    int FLastMNum = 15;
    int FZeiKbn = 0;
    int FSyotokuSyurui = 0;
    int FTaxKAZEI = 0;
    int FTaxJIGYOU = 0;
    int FTaxKEISAN = 0;
    int FJigyoKbn = 0;
    int FTegataSosaiKbn = 0;
    int FSelEndNum12 = 12;
};
