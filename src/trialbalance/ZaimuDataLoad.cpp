/*
 * Fills the loader's work arrays by sizing them for the data set, passing them to the shared
 * trial-balance routines and, except for the comparison, computing balances over the chosen cells.
 * Each read checks the period first and then calls startRead, which must see the end cell as it
 * was chosen, because the reads may then move FEndMNum to 15 or 7. The moved period stays in the
 * object after the call, so a caller that reads again has to set it again.
 */
#include "trialbalance/ZaimuDataLoad.h"

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "trialbalance/SisanhyoFront.h"

TZaimuDataLoad::TZaimuDataLoad(fb::Database &database) : m_database(database) {}

TZaimuDataLoad::~TZaimuDataLoad()
{
    // Statements before the transaction they run in.
    FIBSQL1.reset();
    FIBSQL2.reset();
    FIBSQL3.reset();
    FIBTransaction1.reset();
}

void TZaimuDataLoad::SetKikanFromAccInf(const TACCINF &accInf)
{
    FStartMNum = accInf.StartMNum;
    FEndMNum = accInf.EndMNum;
    FLastMNum = accInf.EndMNum;
    FZeiKbn = accInf.TAXDEFUH;
    FTaxKAZEI = accInf.TAXKANNI;
    FTaxJIGYOU = accInf.TAXJIGYOU;
    FTaxKEISAN = 0;
}

fb::Transaction &TZaimuDataLoad::IBTransaction1()
{
    if (!FIBTransaction1)
        FIBTransaction1 = std::make_unique<fb::Transaction>(m_database, fb::TransactionKind::ReadCommitted);
    return *FIBTransaction1;
}

fb::Query &TZaimuDataLoad::statement(std::unique_ptr<fb::Query> &slot)
{
    // IBTransaction1() builds the transaction if it is still absent, so a statement can be the
    // first thing asked for.
    if (!slot)
        slot = std::make_unique<fb::Query>(m_database, IBTransaction1());
    return *slot;
}

fb::Query &TZaimuDataLoad::IBSQL1()
{
    return statement(FIBSQL1);
}

fb::Query &TZaimuDataLoad::IBSQL2()
{
    return statement(FIBSQL2);
}

fb::Query &TZaimuDataLoad::IBSQL3()
{
    return statement(FIBSQL3);
}

bool TZaimuDataLoad::periodValid() const
{
    auto cell = [](int v) { return v >= 0 && v <= 15; };
    if (!cell(FEndMNum) || !cell(FLastMNum))
        return false;
    // A short year that ends at cell 0 is refused because startRead would look up index -1 for it.
    return !(FLastMNum != 15 && FEndMNum == FLastMNum && FEndMNum == 0);
}

void TZaimuDataLoad::startRead(const TACCINF &acc)
{
    FRecMax = GetBalanceRecMax(acc);
    FBalanceRec = TBalanceRecs(FRecMax);
    FBalanceSortRec = TBalanceSortRecs(FRecMax);
    FSelEndNum12 = MNum16To12[FEndMNum];
    // A short year chosen to its end counts by the cell before: FLastMNum 5 with FEndMNum 5 looks
    // up index 4.
    if (FLastMNum != 15 && FEndMNum == FLastMNum)
        FSelEndNum12 = MNum16To12[FEndMNum - 1];
}

bool TZaimuDataLoad::ReadSisanhyo(TSisanhyoVariants &v)
{
    if (!periodValid())
        return false;
    startRead(v.acc());
    // Has to be worked out before FEndMNum becomes 15, since the comparison would then no longer
    // hold.
    const bool toYearEnd = FLastMNum != 15 && FEndMNum == FLastMNum;
    if (FTegataSosaiKbn != 0) {
        if (toYearEnd)
            FEndMNum = 15;
        return GetHikakuSisanhyo(v, FBalanceRec, FBalanceSortRec, FSCODE, FBCODE, FZeiKbn, FBalanceType, FPaperKbn,
                                 FHaifu, FJigyoKbn, 1, 2, 0);
    }
    if (!GetSisanhyo(v, FBalanceRec, FBalanceSortRec, FSCODE, FBCODE, FZeiKbn, FBalanceType, FPaperKbn, 2, FHaifu,
                     FJigyoKbn, 0))
        return false;
    if (toYearEnd) {
        FEndMNum = 15;
        // The balance routine gets cell numbers one higher than the indexes kept here, so 16
        // stands for index 15.
        CalcSisanhyoBalance(v, FBalanceRec, FSyuukeiKbn, 0, FStartMNum + 1, 16, FJigyoKbn);
    } else {
        CalcSisanhyoBalance(v, FBalanceRec, FSyuukeiKbn, 0, FStartMNum + 1, FEndMNum + 1, FJigyoKbn);
    }
    return true;
}

bool TZaimuDataLoad::ReadKessansyo(TSisanhyoVariants &v)
{
    if (!periodValid())
        return false;
    const TACCINF &acc = v.acc();
    startRead(acc);
    FKikan = 7;
    if (acc.KAISINO > 1)
        FStartMNum = 0;
    // Must come before the half-year test. With FLastMNum 8, an end of 8 becomes 15 and skips that
    // test; with FLastMNum 15, an end of 8 gives cells 0 to 7, passed on as 1 to 8.
    if (FLastMNum != 15 && FEndMNum == FLastMNum)
        FEndMNum = 15;
    if (FEndMNum < 15) {
        FStartMNum = 0;
        FEndMNum = 7;
    }
    if (!GetKessansyo(v, FBalanceRec, FBalanceSortRec, 1, FZeiKbn, FJigyoKbn, 0))
        return false;
    CalcSisanhyoBalance(v, FBalanceRec, 0, FKikan, FStartMNum + 1, FEndMNum + 1, FJigyoKbn);
    return true;
}

bool TZaimuDataLoad::ReadSisanhyo()
{
    return ReadSisanhyo(*DataSetSisanhyoVariants());
}

bool TZaimuDataLoad::ReadKessansyo()
{
    return ReadKessansyo(*DataSetSisanhyoVariants());
}
