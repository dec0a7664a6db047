/*
 * Hands out queries already tied to one database and transaction pair of the data module. All four
 * factory overloads end in one helper, which picks the pair by name and turns a standard exception
 * into null, so callers test the pointer instead of catching.
 */
#include "database/QueryFactory.h"

#include "database/DataModule.h"

#include <exception>

namespace {

std::unique_ptr<fb::Query> create(TDM &dm, const QString &dbName, bool second)
{
    try {
        if (dbName == DbNameAccDef)
            return std::make_unique<fb::Query>(dm.IBDatabaseDEF, dm.IBTransactionDEF);
        // The name comparison is exact, so "accdef" in small letters also ends here, on the data
        // set.
        return std::make_unique<fb::Query>(dm.IBDatabaseDAT, second ? dm.IBTransactionDATSS : dm.IBTransactionDAT);
    } catch (const std::exception &) {
        return nullptr;
    }
}

} // namespace

std::unique_ptr<fb::Query> CreateIBQuery(TDM &ADM, const QString &DBName, bool UseSecondTransaction)
{
    return create(ADM, DBName, UseSecondTransaction);
}

std::unique_ptr<fb::Query> CreateIBQuery(const QString &DBName, bool UseSecondTransaction)
{
    return DM ? create(*DM, DBName, UseSecondTransaction) : nullptr;
}

std::unique_ptr<fb::Query> CreateIBSQL(TDM &ADM, const QString &DBName, int UseSecondTransaction)
{
    return create(ADM, DBName, UseSecondTransaction == 1);
}

std::unique_ptr<fb::Query> CreateIBSQL(const QString &DBName, int UseSecondTransaction)
{
    return DM ? create(*DM, DBName, UseSecondTransaction == 1) : nullptr;
}

TDM &CurrentDataModule()
{
    // Unlike the factories, this raises an error, since a reference cannot be null.
    if (!DM)
        throw fb::Error::usage(QStringLiteral("The data module has not been created."));
    return *DM;
}
