/*
 * Lets the dialog base work through interfaces while the data module does the work. Most calls go
 * to the module handed over at construction, and the form-close request goes to the shared timers
 * instead. Screen values pass through a second adapter, made anew on each request and owned by the
 * caller.
 */
#include "database/DataModuleFormStore.h"

#include "database/CompanyInfo.h"
#include "database/DataModule.h"
#include "database/DataModuleTimers.h"
#include "database/GamenKeyValue.h"

namespace {

class TScreenValues : public IScreenValueStore {
public:
    explicit TScreenValues(TDM &ADM) : m_values(ADM) {}
    QString ValueFukugen(const QString &ARecordID) override { return m_values.ValueFukugen(ARecordID); }
    void ValueHozon(const QString &ARecordID, const QString &AValue) override
    {
        m_values.ValueHozon(ARecordID, AValue);
    }

private:
    TGamenKeyValue m_values;
};

class TDataModuleFormStore : public IFormDataStore {
public:
    explicit TDataModuleFormStore(TDM &ADM) : m_dm(ADM) {}
    fb::Database &DataDatabase() override { return m_dm.IBDatabaseDAT; }
    fb::Database &DefDatabase() override { return m_dm.IBDatabaseDEF; }
    fb::Transaction &DefTransaction() override { return m_dm.IBTransactionDEF; }
    void ReadAccInfo() override { fnGetAccInfo(m_dm); }
    void StartFormClose(QObject *AForm) override { DataModuleTimers().StartFormClose(AForm); }
    std::unique_ptr<IScreenValueStore> NewScreenValueStore() override
    {
        return std::make_unique<TScreenValues>(m_dm);
    }

private:
    // A reference only: the module is not owned and must outlive this store.
    TDM &m_dm;
};

} // namespace

std::unique_ptr<IFormDataStore> MakeDataModuleFormStore(TDM &ADM)
{
    return std::make_unique<TDataModuleFormStore>(ADM);
}
