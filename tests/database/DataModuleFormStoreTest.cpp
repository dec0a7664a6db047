/*
 * Checks that the process-wide form data store follows the life of the data module: creating a
 * module installs a store that hands out that module's databases and transaction, and destroying
 * the module removes it. A store set by other code in between stays installed. The first test
 * needs an empty store at its start, so a test must not leave one behind.
 */
#include "database/DataModule.h"
#include "foundation/FormDataStore.h"

#include <gtest/gtest.h>

namespace {

class OtherStore : public IFormDataStore {
public:
    fb::Database &DataDatabase() override { return m_dm.IBDatabaseDAT; }
    fb::Database &DefDatabase() override { return m_dm.IBDatabaseDEF; }
    fb::Transaction &DefTransaction() override { return m_dm.IBTransactionDEF; }
    void ReadAccInfo() override {}
    void StartFormClose(QObject *) override {}
    std::unique_ptr<IScreenValueStore> NewScreenValueStore() override { return nullptr; }

private:
    TDM m_dm;
};

} // namespace

// The dialog base reaches the databases of the module that exists, and never
// a module that is gone.
TEST(DataModuleFormStoreTest, ComesAndGoesWithTheDataModule)
{
    ASSERT_EQ(formDataStore(), nullptr);
    TDM *dm = CreateDataModule();
    IFormDataStore *store = formDataStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(&store->DataDatabase(), &dm->IBDatabaseDAT);
    EXPECT_EQ(&store->DefDatabase(), &dm->IBDatabaseDEF);
    EXPECT_EQ(&store->DefTransaction(), &dm->IBTransactionDEF);
    EXPECT_NE(store->NewScreenValueStore(), nullptr);

    // A second module replaces the first one's store.
    TDM *second = CreateDataModule();
    ASSERT_NE(formDataStore(), nullptr);
    EXPECT_EQ(&formDataStore()->DataDatabase(), &second->IBDatabaseDAT);
    // One call is enough after two creations.
    DestroyDataModule();
    EXPECT_EQ(formDataStore(), nullptr);
}

TEST(DataModuleFormStoreTest, AStoreInstalledByOthersIsLeftInPlace)
{
    CreateDataModule();
    OtherStore other;
    setFormDataStore(&other);
    DestroyDataModule();
    EXPECT_EQ(formDataStore(), &other);
    // Cleared because the installed pointer would outlive the local store.
    setFormDataStore(nullptr);
}
