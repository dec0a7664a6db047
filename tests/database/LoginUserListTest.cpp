/*
 * Checks how the log-on rows of one group become a list of operators, and who ends the transaction
 * used for reading them. The tests start from the same five rows, fill a list with Execute and
 * read it back by index. Execute leaves no transaction open when none was active, but keeps one
 * that its caller had started.
 */
#include "database/LoginUserList.h"

#include "StoreTestFixture.h"

namespace {

class LoginUserListTest : public SettingsStoreTest {
protected:
    void SetUp() override
    {
        SettingsStoreTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so the inserts
        // would otherwise still run.
        if (HasFatalFailure())
            return;
        // Group 10000 has the operators 10 (管理者) and 11 (経理担当). Log-on
        // rows carry their own code GROUPID x 10000 + operator code.
        for (const char *values : {"100010,10000,10,'PC-A'", "100011,10000,11,'PC-B'", "100011,10000,11,'PC-C'",
                                   "100099,10000,99,'PC-X'", // no such operator
                                   "200010,20000,10,'PC-Y'"}) // other group
            defExec(QStringLiteral("INSERT INTO LOGONUSERLIST(OPCODE,GROUPID,OPERATORCODE,PCNAME) VALUES(%1)")
                        .arg(QString::fromLatin1(values)));
    }

    // Reads the three accessors at the same index, so a comparison also proves that they share one
    // order.
    static QStringList describe(const TLoginUserList &list)
    {
        QStringList out;
        for (int i = 0; i < list.ItemCount(); ++i)
            out << QStringLiteral("%1|%2|%3").arg(list.Item(i)).arg(list.ItemCode(i)).arg(list.Records().at(i).PCNAME);
        return out;
    }
};

TEST_F(LoginUserListTest, ListsOperatorsWithAndWithoutTheOwnEntry)
{
    TLoginUserListOnDef list;
    list.Execute(10000, 100010, true);
    EXPECT_EQ(describe(list), (QStringList{QStringLiteral("10:管理者|10|PC-A"), QStringLiteral("11:経理担当|11|PC-B"),
                                           QStringLiteral("11:経理担当|11|PC-C")}));
    EXPECT_EQ(list.ItemStrings(), QStringLiteral("10:管理者\r\n11:経理担当\r\n11:経理担当\r\n"));

    list.Execute(10000, 100010, false);
    EXPECT_EQ(describe(list),
              (QStringList{QStringLiteral("11:経理担当|11|PC-B"), QStringLiteral("11:経理担当|11|PC-C")}));

    // Own rows are matched by OPCODE, not by PC: 100011 stands on PC-B and PC-C, and both go.
    list.Execute(10000, 100011, false);
    EXPECT_EQ(describe(list), QStringList{QStringLiteral("10:管理者|10|PC-A")});
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
}

TEST_F(LoginUserListTest, LookupsAndOutOfRangeItems)
{
    TLoginUserListOnDef list;
    list.Execute(10000, 0, true);
    ASSERT_EQ(list.ItemCount(), 3);
    // Code 11 sits at indexes 1 and 2; the first match is returned.
    EXPECT_EQ(list.GetListIndex(11), 1);
    EXPECT_EQ(list.GetListIndex(10), 0);
    EXPECT_EQ(list.GetListIndex(99), -1);
    EXPECT_EQ(list.ItemName(2), QStringLiteral("経理担当"));
    // With three items, 3 is the first index past the end.
    for (int index : {-1, 3, 100}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(list.Item(index).isEmpty());
        EXPECT_EQ(list.ItemCode(index), 0);
        EXPECT_TRUE(list.ItemName(index).isEmpty());
    }
    list.Clear();
    EXPECT_EQ(list.ItemCount(), 0);
    EXPECT_TRUE(list.ItemStrings().isEmpty());
    EXPECT_EQ(list.GetListIndex(10), -1);
}

TEST_F(LoginUserListTest, CallersTransactionStaysOpen)
{
    TLoginUserListOnDef list;
    DM->IBTransactionDEF.start();
    list.Execute(20000, 0, true);
    EXPECT_EQ(list.ItemCount(), 0); // operator 10 of group 20000 does not exist
    EXPECT_TRUE(DM->IBTransactionDEF.inTransaction());
    DM->IBTransactionDEF.commit();
}

TEST_F(LoginUserListTest, ErrorIsReportedAndPassedOn)
{
    // The data set has no log-on table.
    TLoginUserListOnDef list;
    list.SetTransaction(DM->IBTransactionDAT);
    EXPECT_THROW(list.Execute(10000, 0, true), fb::Error);
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("ログインユーザーリストの取得に失敗しました。")));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());

    // Emptied so that the count below covers only the second call.
    m_sink.clear();
    // Inside the caller's transaction the error is thrown without a message, and the rollback
    // stays with the caller.
    DM->IBTransactionDAT.start();
    EXPECT_THROW(list.Execute(10000, 0, true), fb::Error);
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_TRUE(DM->IBTransactionDAT.inTransaction());
    DM->IBTransactionDAT.rollback();
}

} // namespace
