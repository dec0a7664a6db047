/*
 * Tests the lists that pickers are filled from: accounts (TKamokuList), sub-accounts (THojoList)
 * and departments (TBumonList). The fixture writes a small set of master rows, and each test sets
 * filters on a list, calls Execute for a facility code and compares the resulting texts, codes and
 * indexes. Setters take effect at the next Execute, so the order of calls matters. AccInf holds
 * global settings that change the result, such as the sundry account and the data type. The last
 * tests cover temporary department groups and the rules that adjust list types.
 */
#include "database/BumonList.h"
#include "database/KamokuList.h"

#include "StoreTestFixture.h"

namespace {

// Accounts in groups A1, B1, C1 and D1 (one with a quote in its code), two
// sub-accounts of 112, facility 00 using every account and 01 two of them,
// and departments 00, 10, 20 and 85 with a group G1 and a work group ^T1.
class PickerListsTest : public SettingsStoreTest {
protected:
    void SetUp() override
    {
        SettingsStoreTest::SetUp();
        if (HasFatalFailure())
            return;
        // Facility rows and sub-accounts refer to accounts, so they are deleted before the
        // accounts.
        for (const char *sql : {"DELETE FROM KAMOKU_SZ", "DELETE FROM HOJOMST", "DELETE FROM KAMOKUMST"})
            datExec(QString::fromUtf8(sql));
        // The first code is the internal KCODE, the second the USERCODE shown in the list. The
        // doubled quote is SQL escaping, so that account's code is A'1.
        const char *accounts[] = {
            "'1110','111','A1','現金','ｹﾞﾝｷﾝ','B',910,910,0,'x=1'",
            "'1120','112','A1','普通\"預金','ﾌﾂｳ\"ﾖｷﾝ','B',910,910,0,'x=2'",
            "'4110','411','B1','売上高','ｳﾘｱｹﾞ','P',100,101,3,''",
            "'5110','511','B1','仕入高','ｼｲﾚ','P',200,201,4,'x=5'",
            "'9990','999','C1','諸口','ｼｮｸﾁ','P',910,910,0,''",
            "'A''1','A1X','D1','引用''科目','ｲﾝﾖｳ','B',910,910,0,''",
        };
        for (const char *values : accounts)
            datExec(QStringLiteral("INSERT INTO KAMOKUMST(KCODE,USERCODE,GROUPM0,KNAME,KKANA,BPFLG,TAX_LCODE,TAX_RCODE,"
                                   "ZEIRITUKBN,XSTR) VALUES(%1)")
                        .arg(QString::fromUtf8(values)));
        // Gives each account a row with a blank sub-account code. These rows must not show up in
        // the sub-account list.
        datExec(QStringLiteral("INSERT INTO HOJOMST(KCODE,HCODE,HNAME) SELECT KCODE,' ',KNAME FROM KAMOKUMST"));
        // 002 goes in before 001, so the list order shows sorting by code and not the order of
        // insertion.
        datExec(QStringLiteral("INSERT INTO HOJOMST(KCODE,HCODE,HNAME,HKANA,TAX_LCODE,TAX_RCODE,ZEIRITUKBN,XSTR) "
                               "VALUES('1120','002','Ｂ銀行','ﾋﾞｰ',910,910,0,'h=2')"));
        datExec(QStringLiteral("INSERT INTO HOJOMST(KCODE,HCODE,HNAME,HKANA,TAX_LCODE,TAX_RCODE,ZEIRITUKBN,XSTR) "
                               "VALUES('1120','001','Ａ銀行','ｴｰ',300,301,1,'h=1')"));
        datExec(QStringLiteral("INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE) SELECT '00',KCODE,HCODE,' ' FROM HOJOMST"));
        datExec(QStringLiteral("INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE) VALUES('01','1110',' ',' ')"));
        datExec(QStringLiteral("INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE) VALUES('01','4110',' ',' ')"));
        // A row with a department code for 4110, which IsHojoBumon later reports as 2.
        datExec(QStringLiteral("INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE) VALUES('00','4110',' ','10')"));

        for (const char *values : {"'00','共通','b=0'", "'10','営業部','b=10'", "'20','総務\"部','b=20'", "'85','原価部門',''"})
            datExec(QStringLiteral("INSERT INTO BUMONMST(BCODE,BNAME,XSTR) VALUES(%1)").arg(QString::fromUtf8(values)));
        // BUMEX is 1 for facility 00 and 0 for 01, so 01 counts as keeping no departments.
        datExec(QStringLiteral("UPDATE SISETUMST SET BUMEX=1 WHERE SCODE='00'"));
        datExec(QStringLiteral("INSERT INTO SISETUMST(SCODE,SNAME,BUMEX) VALUES('01','支店',0)"));
        datExec(QStringLiteral("INSERT INTO SISETUBUM(SCODE,BCODE) VALUES('00','10')"));
        datExec(QStringLiteral("INSERT INTO SISETUBUM(SCODE,BCODE) VALUES('00','85')"));
        datExec(QStringLiteral("INSERT INTO GROUPMST(GCODE,GNAME) VALUES('G1','営業グループ')"));
        datExec(QStringLiteral("INSERT INTO GROUPMST(GCODE,GNAME) VALUES('G2','総務グループ')"));
        datExec(QStringLiteral("INSERT INTO GROUPMST(GCODE,GNAME) VALUES('^T1','作業')"));
        datExec(QStringLiteral("INSERT INTO GROUPLIST(GCODE,BCODE) VALUES('G1','10')"));
        datExec(QStringLiteral("INSERT INTO GROUPLIST(GCODE,BCODE) VALUES('G2','20')"));
        // Names the account that is left out of profit and loss lists.
        AccInf.SHOKUTI = QStringLiteral("9990");
    }

    // Works for the three list classes alike, since it needs just ItemCount and ItemGetter.
    template <class List>
    static QStringList codes(const List &list)
    {
        QStringList out;
        for (int i = 0; i < list.ItemCount(); ++i)
            out << list.ItemGetter(i);
        return out;
    }
};

TEST_F(PickerListsTest, AccountsByGroupSideAndExclusion)
{
    TKamokuList list;
    list.SetSelectGroups({QStringLiteral("A1"), QStringLiteral("B1"), QStringLiteral("C1")});
    list.Execute(QStringLiteral("00"));
    EXPECT_EQ(codes(list), (QStringList{"111:現金", "112:普通\"預金", "411:売上高", "511:仕入高", "999:諸口"}));
    EXPECT_EQ(list.SCODE(), QStringLiteral("00"));

    // A quote in a code is a value, never part of the statement.
    list.SetSelectGroups({QStringLiteral("A1'"), QStringLiteral("'")});
    // No group has such a code, so the result is empty. Pasted into the SQL text, the quote would
    // break the statement or change its meaning.
    list.Execute(QString());
    EXPECT_EQ(list.ItemCount(), 0);
    // An empty selection means no group filter. Six accounts less the excluded A'1 leave five.
    list.SetSelectGroups({});
    list.SetKinsiKamoku({QStringLiteral("A'1")});
    list.Execute(QString());
    EXPECT_EQ(list.ItemCount(), 5);
    EXPECT_EQ(list.GetListIndex(QStringLiteral("A1X")), -1);

    // Profit and loss leaves the sundry account out, and adds it to the exclusions once.
    list.SetKinsiKamoku({QStringLiteral("9990")});
    list.SetSelectBP(QStringLiteral("P"));
    list.Execute(QString());
    list.Execute(QString());
    EXPECT_EQ(codes(list), (QStringList{"411:売上高", "511:仕入高"}));
    EXPECT_EQ(list.KinsiKamoku(), QStringList{QStringLiteral("9990")});
    list.SetKinsiKamoku({});
    // Starting from no exclusions, Execute itself adds 9990.
    list.Execute(QString());
    EXPECT_EQ(list.KinsiKamoku(), QStringList{QStringLiteral("9990")});
    list.SetSelectBP(QStringLiteral("B"));
    list.Execute(QStringLiteral("01"));
    // Facility 01 has the accounts 1110 and 4110, and just the first is on side B.
    EXPECT_EQ(codes(list), QStringList{"111:現金"});
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

TEST_F(PickerListsTest, AccountItemsTopItemAndFilterTexts)
{
    TKamokuList list;
    list.SetTopItem(QStringLiteral("（指定なし）"));
    // No account is in group ZZ, so the top item stands alone.
    list.SetSelectGroups({QStringLiteral("ZZ")});
    list.Execute(QString());
    ASSERT_EQ(list.ItemCount(), 1);
    EXPECT_EQ(list.ItemGetter(0), QStringLiteral("（指定なし）"));
    EXPECT_EQ(list.ItemGetterLTCODE(0), 910);
    // Index 1 is past the end. The getters return defaults there, 910 for the tax code, 0 for the
    // rate kind and an empty code, instead of failing.
    EXPECT_EQ(list.ItemGetterLTCODE(1), 910);
    EXPECT_EQ(list.ItemGetterZeirituKbn(1), 0);
    EXPECT_TRUE(list.ItemGetterCode(1).isEmpty());

    list.SetSelectGroups({QStringLiteral("A1"), QStringLiteral("B1")});
    // Filter texts have three quoted fields parted by tabs: code, kana and name. A double quote
    // inside a field becomes a single one so that it does not end the field early.
    list.SetUseFilterCombo(true);
    list.SetExFieldSansyoFlg(true);
    list.Execute(QStringLiteral("00"));
    // The top item, two accounts of A1 and two of B1. The top item takes index 0, so account 111
    // is at 1 and 411 at 3.
    ASSERT_EQ(list.ItemCount(), 5);
    EXPECT_EQ(list.ItemGetter(0), QStringLiteral("\"（指定なし）\"\t\"\"\t\"\""));
    EXPECT_EQ(list.ItemGetter(2), QStringLiteral("\"112\"\t\"ﾌﾂｳ'ﾖｷﾝ\"\t\"普通'預金\""));
    EXPECT_EQ(list.ItemGetterExField(1), QStringLiteral("x=1"));
    EXPECT_EQ(list.ItemGetterExField(4), QStringLiteral("x=5"));
    EXPECT_EQ(list.ItemGetterRTCODE(3), 101);
    EXPECT_EQ(list.ItemGetterZeirituKbn(3), 3);
    EXPECT_EQ(list.KCODEtoUC_KCODE(QStringLiteral("4110")), QStringLiteral("411"));
    EXPECT_EQ(list.UC_KCODEtoKCODE(QStringLiteral("511")), QStringLiteral("5110"));
    // GetListIndex2 looks up the internal code, while GetListIndex takes the user code.
    EXPECT_EQ(list.GetListIndex2(QStringLiteral("5110")), 4);

    // Takes the user code 411 and writes to the row with the internal code 4110.
    list.UpdateExField(QStringLiteral("411"), QStringLiteral("new"));
    EXPECT_EQ(datRows("SELECT XSTR FROM KAMOKUMST WHERE KCODE='4110'"), QStringList{"new"});
    // 112 has sub-accounts and gives 1, 411 has a department row and gives 2, 111 has neither and
    // gives 0.
    EXPECT_EQ(list.IsHojoBumon(QStringLiteral("112")), 1);
    EXPECT_EQ(list.IsHojoBumon(QStringLiteral("411")), 2);
    EXPECT_EQ(list.IsHojoBumon(QStringLiteral("111")), 0);
}

TEST_F(PickerListsTest, SubAccounts)
{
    THojoList list;
    list.SetTopItem(QStringLiteral("なし"));
    list.SetExFieldSansyoFlg(true);
    // The account is given by its user code.
    list.Execute(QStringLiteral("00"), QStringLiteral("112"));
    EXPECT_EQ(codes(list), (QStringList{"なし", "001:Ａ銀行", "002:Ｂ銀行"}));
    EXPECT_EQ(list.ItemGetterExField(1), QStringLiteral("h=1"));
    EXPECT_EQ(list.ItemGetterExField(2), QStringLiteral("h=2"));
    EXPECT_EQ(list.ItemGetterLTCODE(1), 300);
    EXPECT_EQ(list.ItemGetterLTCODE(0), 910);
    EXPECT_EQ(list.GetListIndex(QStringLiteral("002")), 2);
    EXPECT_EQ(list.USERCODE(), QStringLiteral("112"));
    // The blank sub-account is never listed.
    list.SetTopItem(QString());
    list.Execute(QString(), QStringLiteral("111"));
    EXPECT_EQ(list.ItemCount(), 0);
    // Unlike TKamokuList, this update takes the internal account code, 1120 and not 112.
    list.UpdateExField(QStringLiteral("1120"), QStringLiteral("001"), QStringLiteral("h=9"));
    EXPECT_EQ(datRows("SELECT XSTR FROM HOJOMST WHERE KCODE='1120' AND HCODE='001'"), QStringList{"h=9"});
}

TEST_F(PickerListsTest, ReadErrorIsReportedAndRaised)
{
    // Cuts the connection so that the read fails. The error is both shown as a message and thrown
    // on, and the list stays empty.
    DM->IBDatabaseDAT.disconnect();
    TKamokuList list;
    EXPECT_ANY_THROW(list.Execute(QString()));
    EXPECT_EQ(list.ItemCount(), 0);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("科目リストの取得に失敗しました。")));
    TBumonList bumon;
    EXPECT_ANY_THROW(bumon.Execute(QStringLiteral("00")));
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("部門リストの取得に失敗しました。")));
}

TEST_F(PickerListsTest, Departments)
{
    TBumonList list;
    list.SetTopItem(QStringLiteral("全部門"));
    list.Execute(QStringLiteral("01")); // keeps no departments
    // Even the top item is left out when the facility keeps no departments.
    EXPECT_EQ(list.ItemCount(), 0);
    list.Execute(QStringLiteral("99")); // no such facility
    EXPECT_EQ(list.ItemCount(), 0);
    // Lists the departments of the whole company, so facility 01 now gives a full list although it
    // keeps none.
    list.SetZentai(true);
    list.SetGroupAdd(true);
    list.Execute(QStringLiteral("01"));
    // Order is top item, groups, departments. The work group ^T1 is in the table but is not
    // offered.
    EXPECT_EQ(codes(list), (QStringList{"全部門", "(G1):営業グループ", "(G2):総務グループ", "00:共通", "10:営業部",
                                        "20:総務\"部", "85:原価部門"}));
    // Type 0 is a group and 1 a department; the top item counts as a department, and an index past
    // the end gives -1.
    EXPECT_EQ(list.ItemGetterType(1), 0);
    EXPECT_EQ(list.ItemGetterType(0), 1);
    EXPECT_EQ(list.ItemGetterType(7), -1);
    // Blanks around the code are ignored. The type is part of the search, so G1 is found as a
    // group and not as a department.
    EXPECT_EQ(list.GetListIndex(QStringLiteral(" 10 "), 1), 4);
    EXPECT_EQ(list.GetListIndex(QStringLiteral("G1"), 0), 1);
    EXPECT_EQ(list.GetListIndex(QStringLiteral("G1"), 1), -1);

    // General data cannot leave out 80..99.
    list.SetRemoveCommon(true);
    // Refused for this data type, so the getter still says false and 85 stays in the list below.
    list.SetRemoveGenka(true);
    EXPECT_FALSE(list.RemoveGenka());
    list.SetGroupAdd(false);
    list.SetTopItem(QString());
    list.SetUseFilterCombo(true);
    list.SetExFieldSansyoFlg(true);
    list.Execute(QStringLiteral("00"));
    // 00 is gone as the common department. 20 is listed although facility 00 does not hold it,
    // because the whole-company setting is still on. Departments have no kana, so the middle field
    // is empty.
    EXPECT_EQ(codes(list), (QStringList{"\"10\"\t\"\"\t\"営業部\"", "\"20\"\t\"\"\t\"総務'部\"", "\"85\"\t\"\"\t\"原価部門\""}));
    EXPECT_EQ(list.ItemGetterExField(0), QStringLiteral("b=10"));
    AccInf.ZaimuDataType = vqztJorvaKesh;
    list.SetRemoveGenka(true);
    EXPECT_TRUE(list.RemoveGenka());
    list.Execute(QStringLiteral("00"));
    // With this data type the setting is accepted, and 85 drops out: 10 and 20 remain.
    EXPECT_EQ(list.ItemCount(), 2);

    // One facility: its departments and the groups that hold one of them.
    TBumonList facility;
    facility.SetGroupAdd(true);
    facility.Execute2(QStringLiteral("00"));
    // Facility 00 holds 10 and 85. G1 contains 10 and is listed, while G2 contains just 20 and is
    // not.
    EXPECT_EQ(codes(facility), (QStringList{"(G1):営業グループ", "10:営業部", "85:原価部門"}));
    facility.UpdateExField(QStringLiteral("85"), QStringLiteral("b=85"));
    EXPECT_EQ(datRows("SELECT XSTR FROM BUMONMST WHERE BCODE='85'"), QStringList{"b=85"});
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

TEST_F(PickerListsTest, TemporaryGroups)
{
    TBumonList list;
    ASSERT_TRUE(list.InsertTempBumonGroup(QStringLiteral("^W1"), QStringLiteral("10\r\n20\r\n  \r\n")));
    // Input lines end in CR LF and the blank line is skipped; the codes come back each ended by a
    // single CR.
    EXPECT_EQ(list.GetBumonKosei(QStringLiteral("^W1")), QStringLiteral("10\r20\r"));
    // Built again under the same code: replaced.
    ASSERT_TRUE(list.InsertTempBumonGroup(QStringLiteral("^W1"), QStringLiteral("85")));
    EXPECT_EQ(list.GetBumonKosei(QStringLiteral("^W1")), QStringLiteral("85\r"));
    EXPECT_EQ(datRows("SELECT GNAME FROM GROUPMST WHERE GCODE='^W1'"), QStringList{"部門比較ワーク"});
    // A member that cannot be stored leaves no group behind.
    EXPECT_FALSE(list.InsertTempBumonGroup(QStringLiteral("^W2"), QStringLiteral("10\r\nTOO LONG CODE")));
    EXPECT_TRUE(datRows("SELECT GCODE FROM GROUPMST WHERE GCODE='^W2'").isEmpty());
    EXPECT_TRUE(datRows("SELECT BCODE FROM GROUPLIST WHERE GCODE='^W2'").isEmpty());
    EXPECT_TRUE(list.DeleteTempBumonGroup(QStringLiteral("^W1")));
    EXPECT_TRUE(list.GetBumonKosei(QStringLiteral("^W1")).isEmpty());
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

TEST_F(PickerListsTest, ListTypeRules)
{
    // Takes the list type asked for and expects the adjusted one. The blank facility codes "" and
    // " " are treated as not given.
    struct Case {
        int dataType, sitenKanri, blType;
        const char *scode, *bcode;
        int bumonType;
        bool listScodeGiven;
        int expected;
    } cases[] = {
        {3, 1, 1, "01", "10", 0, false, 1},  // data type 3 keeps list type 1
        {1, 0, 2, "", "10", 0, false, 4},    // no facilities, a department
        {1, 0, 2, "", "10", 1, false, 3},    // no facilities, a group
        {1, 0, 2, "", "10", 7, false, 3},    // other types count as groups
        {1, 0, 2, "", "  ", 0, false, 2},    // no department given
        {1, 1, 2, "01", "10", 0, false, 4},  // facility given
        {1, 1, 2, " ", "10", 0, false, 6},   // no facility, list without one
        {1, 1, 2, "", "10", 1, false, 0},
        {1, 1, 2, "", "10", 0, true, 2},     // the list has a facility
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dataType << c.sitenKanri << c.blType << c.scode << c.bcode << c.bumonType);
        AccInf.DATATYPE = c.dataType;
        AccInf.SITEN_KANRI = c.sitenKanri;
        TBumonList list;
        list.SetZentai(true);
        // Decides whether the list itself has a facility code. In the last two rows that, together
        // with the department type, changes the result from 0 to 2.
        list.Execute(c.listScodeGiven ? QStringLiteral("00") : QString());
        EXPECT_EQ(list.BLTypeChosei(c.blType, QString::fromUtf8(c.scode), QString::fromUtf8(c.bcode), c.bumonType),
                  c.expected);
    }

    // Without department management the answer is no. With it, basic data has department lists for
    // types 0 and 2, while the other data type tested has one for 1 and not for 3.
    struct Sakusei {
        int bumonKanri;
        TVqZaimuDataType type;
        int blType;
        bool expected;
    } sakusei[] = {
        {0, vqztBasic, 0, false}, {1, vqztBasic, 0, true},  {1, vqztBasic, 1, false},     {1, vqztBasic, 2, true},
        {1, vqztBasic, 3, false}, {1, vqztJorvaKesh, 1, true}, {1, vqztJorvaKesh, 3, false}, {0, vqztJorvaKesh, 1, false},
    };
    for (const Sakusei &c : sakusei) {
        SCOPED_TRACE(testing::Message() << c.bumonKanri << int(c.type) << c.blType);
        AccInf.BUMON_KANRI = c.bumonKanri;
        AccInf.ZaimuDataType = c.type;
        EXPECT_EQ(TBumonList::IsBumonListSakusei(c.blType), c.expected);
    }
    EXPECT_EQ(TBumonList::BumonTypeChosei(0), 0);
    // Zero stays a department; another value, even a negative one, is turned into 1 for a group.
    EXPECT_EQ(TBumonList::BumonTypeChosei(-3), 1);
}

} // namespace
