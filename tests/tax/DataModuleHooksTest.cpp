/*
 * Checks how the tax master reader and the installed data-set hooks fill process-wide tax state:
 * the tax-code list, the rate list and the account group codes. The tests work on a copied
 * database, which they alter by SQL before connecting through DM, so that the opening itself sees
 * the change. Because the lists and the group table outlive a test, the fixture resets them on
 * both sides.
 */
#include "database/DataModuleFixture.h"

#include "database/CompanyInfo.h"
#include "database/DataSetOpenHooks.h"
#include "foundation/CashFlowItems.h"
#include "foundation/GridStyles.h"
#include "tax/DataModuleHooks.h"
#include "tax/TaxKbn.h"
#include "tax/TaxMstReader.h"
#include "tax/ZeiRitu.h"
#include "trialbalance/KGroupCodeTable.h"

#include <algorithm>

namespace {

// The tax master and the real data-set hooks on a copy of the test data set.
class DataModuleHooksTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        copyAll();
        m_dat = local("dat/tvacc2.fdb");
        TaxKbnList.clear();
        SetKGroupCodeTable(false);
    }
    // The hooks are removed before the shared tables are reset, and the base fixture is torn down
    // last, after the steps that belong to this class.
    void TearDown() override
    {
        RemoveTaxDataModuleHooks();
        TaxKbnList.clear();
        ZeiRituList.clear();
        SetKGroupCodeTable(false);
        ClearSikinguriItemTable();
        ResetGridRepositories();
        DataModuleTest::TearDown();
    }

    QString m_dat;
};

TEST_F(DataModuleHooksTest, TaxMasterFillsAnEmptyListInCodeOrder)
{
    ASSERT_TRUE(DM->fnAccDatConnected());
    TTaxKbnList list;
    ASSERT_TRUE(fnGetTaxMst(*DM, list));
    // The reader must not leave its transaction open once the list is filled.
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    const QStringList count = rows(m_dat, QStringLiteral("SELECT COUNT(*) FROM TAXMST"));
    EXPECT_EQ(QString::number(list.size()), count.value(0));
    // Strictly ascending codes also rule out duplicates.
    for (qsizetype i = 1; i < list.size(); ++i)
        EXPECT_LT(list[i - 1].TCODE, list[i].TCODE);

    struct Case {
        int code;
        const char *group;
        const char *name;
        int sinkoku, uh, dac, classKbn;
    } cases[] = {
        {110, "課税売上", "課税売上", 1, 1, 3, 1},
        {311, "売上返還", "売上返還（第１種）", 2, 1, 1, 1},
        {511, "課税仕入", "課税仕入（課税売上対応）", 0, 2, 1, 2},
        {610, "仮受消費税", "仮受消費税（課税売上）", 1, 1, 3, 1},
        {761, "仮払消費税", "仮払消費税（仕入返還・課税売上対応）", 0, 2, 3, 2},
        {910, "対象外", "不課税", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        auto it = std::find_if(list.cbegin(), list.cend(), [&](const TTaxKbnRec &r) { return r.TCODE == c.code; });
        // A missing code ends the test here, before the end iterator would be dereferenced below.
        ASSERT_NE(it, list.cend());
        EXPECT_EQ(it->GNAME, QString::fromUtf8(c.group));
        EXPECT_EQ(it->TNAME, QString::fromUtf8(c.name));
        EXPECT_EQ(it->SinkokuKbn, c.sinkoku);
        EXPECT_EQ(it->KariukeKaribaraiKbn, c.uh);
        EXPECT_EQ(it->TaishakuKbn, c.dac);
        EXPECT_EQ(it->ClassKbn, c.classKbn);
    }

    // A list that has entries is left alone.
    TTaxKbnList own{TTaxKbnRec{1, QStringLiteral("自前"), QString(), 0, 0, 0, 0}};
    EXPECT_TRUE(fnGetTaxMst(*DM, own));
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own.first().TNAME, QStringLiteral("自前"));
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataModuleHooksTest, TaxMasterFailureLeavesTheListEmpty)
{
    // Without this column the master cannot be read, which forces the failure path; the table is
    // altered before DM connects.
    exec(m_dat, QStringLiteral("ALTER TABLE TAXMST DROP TAX_NAME2"));
    ASSERT_TRUE(DM->fnAccDatConnected());
    TTaxKbnList list;
    EXPECT_FALSE(fnGetTaxMst(*DM, list));
    EXPECT_TRUE(list.isEmpty());
    // One message is reported for the failure, and the transaction is closed just as after a
    // successful read.
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("消費税区分マスタの取得に失敗しました。")));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

TEST_F(DataModuleHooksTest, InstalledHooksFollowTheOpenedDataSet)
{
    InstallTaxDataModuleHooks();
    struct Case {
        const char *what;
        int dataType;
        int major, minor;
        const char *code6200;
        const char *code8400;
        int rates;
    } cases[] = {
        {"corporation of version 17", 1, 17, 0, "6200", "8400", 5},
        {"medical corporation of version 17", 3, 17, 0, "6950", "9280", 5},
        {"corporation of version 11.0", 1, 11, 0, "6200", "8400", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The connection is dropped before its database file is replaced; the fresh copy keeps one
        // case's updates out of the next.
        DM->fnAccDatDisConnected();
        copyDb("tvacc2", "dat");
        exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET DATATYPE=%1, CODETYPE=1").arg(c.dataType));
        exec(m_dat, QStringLiteral("UPDATE ACCVERSION SET MAJOR=%1, MINOR1=%2").arg(c.major).arg(c.minor));
        // Emptied so that the count below shows what this opening loaded: 5 rates for version 17,
        // 3 for version 11.0.
        ZeiRituList.clear();
        ASSERT_TRUE(DM->fnAccDatConnected());
        ASSERT_TRUE(fnGetAccInfo(*DM));
        EXPECT_EQ(KGroupCode6200, QString::fromLatin1(c.code6200));
        EXPECT_EQ(KGroupCode8400, QString::fromLatin1(c.code8400));
        EXPECT_EQ(ZeiRituList.size(), c.rates);
    }

    // The tax-code lookup loads the master through the data module.
    TaxKbnList.clear();
    TTaxKbnRec rec;
    // The list was just cleared, so finding code 513 proves that the lookup loaded the master on
    // demand.
    ASSERT_TRUE(GetTaxKbnRec(513, rec));
    EXPECT_EQ(rec.TNAME, QStringLiteral("課税仕入（共通対応）"));
    EXPECT_FALSE(TaxKbnList.isEmpty());

    // Removed again, nothing is called any more.
    RemoveTaxDataModuleHooks();
    TaxKbnList.clear();
    // With the list empty again and the hook gone, the same lookup has nothing to load from and
    // fails.
    EXPECT_FALSE(GetTaxKbnRec(513, rec));
    SetKGroupCodeTable(false);
    EXPECT_FALSE(DataSetOpenHooks().setKGroupCodeTable);
    // Data type 3 with code type 1 gave 6950 while the hooks were installed; now the standard 6200
    // stays.
    GetZaimuDataType(3, 1);
    EXPECT_EQ(KGroupCode6200, QStringLiteral("6200"));
}

} // namespace
