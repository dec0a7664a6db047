#include "trialbalance/ZaimuDataLoad.h"

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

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
