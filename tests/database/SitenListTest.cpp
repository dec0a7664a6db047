/*
 * Checks the facility list that TSitenList builds from the data set in SitenTestData.h. A test
 * first sets the globals AccInf (data layout, facility management) and SystemDef (operator level),
 * because Execute follows them, then picks the kinds to read with SetReadType and calls Execute.
 * After that it compares the items or asks the lookups by code and list type. Errors are observed
 * through m_sink and by what is thrown, and the state of DM's transactions shows whether Execute
 * ended a transaction or left it to its caller.
 */
#include "SitenTestData.h"

#include "database/AccessGates.h"
#include "database/SitenList.h"
#include "platform/fb/Query.h"

#include <QStringList>

namespace {

// One expected list item. In the tables below blType 0 is the whole company, 2 a facility and 3 a
// department; 1 is a facility group in general data but a business kind in medical data, where
// groups have type 5.
struct Expected {
    const char *code;
    int blType;
    int jigyo;
    int bumon;
    const char *text;
};

// The count is compared first with a fatal assertion, so the loop cannot index past the shorter
// list. The assertion leaves only this helper; the calling test goes on with its next case.
void expectItems(const TSitenList &list, const std::vector<Expected> &expected)
{
    // On a mismatch the joined item texts are printed, which shows at once which item is missing
    // or extra.
    ASSERT_EQ(list.ItemCount(), int(expected.size())) << list.ItemTexts().join(QLatin1Char('|')).toStdString();
    for (int i = 0; i < int(expected.size()); ++i) {
        SCOPED_TRACE(i);
        const Expected &e = expected[std::size_t(i)];
        EXPECT_EQ(list.ItemGetterCode(i), QString::fromUtf8(e.code));
        EXPECT_EQ(list.ItemGetterBLType(i), e.blType);
        EXPECT_EQ(list.ItemGetterJigyoType(i), e.jigyo);
        // Taken from the stored item, since ItemGetterBumonKanri can answer differently: in a data
        // set without facility management it gives 1 even where the item holds 0.
        EXPECT_EQ(list.Items()[std::size_t(i)].BumonKanri, e.bumon);
        EXPECT_EQ(list.ItemGetter(i), QString::fromUtf8(e.text));
    }
}

const TVqSitenListSet AllKinds{vqslHoujin, vqslGroup, vqslSiten, vqslBumon};

} // namespace

class SitenListTest : public SitenDataTest {};

// A group or the whole company is listed only if the operator holds a licence for each facility in
// it. Operator 10011 lacks 03, so G2 (02, 03) and the company item go, while G1 (01, 02) stays.
// Type 3 items appear just for 01 and 03, the facilities with BUMEX 1.
TEST_F(SitenListTest, GeneralLayoutHonoursFacilityRights)
{
    struct Case {
        const char *what;
        int level;
        int opcode;
        // At level 9 the list drops the operator code it was given: 10011 goes in and OPCODE()
        // answers -1.
        int expectedOpcode;
        std::vector<Expected> items;
    };
    const std::vector<Case> cases = {
        {"unrestricted access reads every facility",
         9,
         10011,
         -1,
         {{" ", 0, 1, 0, "法人全体"},
          {"G1", 1, 1, 0, "(G1):東"},
          {"G2", 1, 1, 0, "(G2):西"},
          {"00", 2, 1, 0, "00:本社"},
          {"01", 2, 1, 1, "01:札幌"},
          {"02", 2, 1, 0, "02:O'Hare \"東\""},
          {"03", 2, 1, 1, "03:那覇"},
          {"01", 3, 1, 1, "01:札幌"},
          {"03", 3, 1, 1, "03:那覇"}}},
        {"an operator lacking one facility loses the whole company and its group",
         1,
         10011,
         10011,
         {{"G1", 1, 1, 0, "(G1):東"},
          {"00", 2, 1, 0, "00:本社"},
          {"01", 2, 1, 1, "01:札幌"},
          {"02", 2, 1, 0, "02:O'Hare \"東\""},
          {"01", 3, 1, 1, "01:札幌"}}},
        {"an operator licensed everywhere sees everything",
         1,
         10012,
         10012,
         {{" ", 0, 1, 0, "法人全体"},
          {"G1", 1, 1, 0, "(G1):東"},
          {"G2", 1, 1, 0, "(G2):西"},
          {"00", 2, 1, 0, "00:本社"},
          {"01", 2, 1, 1, "01:札幌"},
          {"02", 2, 1, 0, "02:O'Hare \"東\""},
          {"03", 2, 1, 1, "03:那覇"},
          {"01", 3, 1, 1, "01:札幌"},
          {"03", 3, 1, 1, "03:那覇"}}},
        {"an operator without rights sees nothing", 1, 10099, 10099, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The level is global and outlives a pass, so each case sets its own before Execute.
        SystemDef.OPLevel = c.level;
        TSitenList list(*DM);
        list.SetReadType(AllKinds);
        list.Execute(c.opcode);
        EXPECT_EQ(list.OPCODE(), c.expectedOpcode);
        expectItems(list, c.items);
        // No transaction was open before the call, so Execute has to end the one it used.
        EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    }
    // An empty list for lack of rights is a normal result and shows no message.
    EXPECT_EQ(m_sink.count(), 0);
}

// Operator 10012 is licensed for all four facilities, so the company item is listed at both
// levels. Its link code RZ is filled in at level 9 but stays empty when the item was granted
// through licences.
TEST_F(SitenListTest, WholeCompanyItemCarriesItsLinkCodeOnlyWhenReadUnconditionally)
{
    TSitenList list(*DM);
    list.SetReadType(TVqSitenListSet{vqslHoujin});
    unrestricted();
    list.Execute(10012);
    ASSERT_EQ(list.ItemCount(), 1);
    EXPECT_EQ(list.ItemGetterRendoCode(0), QStringLiteral("RZ"));
    EXPECT_EQ(list.ItemGetterKikanCode(0), QString());

    SystemDef.OPLevel = 1;
    // Running the same list again replaces its items; the count stays 1 instead of growing to 2.
    list.Execute(10012);
    ASSERT_EQ(list.ItemCount(), 1);
    EXPECT_EQ(list.ItemGetterName(0), QStringLiteral("法人全体"));
    EXPECT_EQ(list.ItemGetterRendoCode(0), QString());
}

// Here the business kind of an item comes from JK_JIGYOU: 8 for 01 and 03, 4 for 02, 1 for 00.
// Operator 10011 lacks 03, so kind 8 is dropped, while kind 4, which has only 02, remains.
TEST_F(SitenListTest, MedicalLayoutListsBusinessKindsAndEntryGroups)
{
    AccInf.ZaimuDataType = vqztJorvaKesh;
    AccInf.DATATYPE = 3;
    struct Case {
        const char *what;
        int level;
        int opcode;
        // Passed as the second argument of Execute; it decides whether the type 5 items G1 and G2
        // are listed.
        bool useEntryGroups;
        bool useHonbu;
        // 0 keeps all business kinds. With 8 only that kind's heading, its facilities 01 and 03
        // and their departments remain beside the company item.
        int selectJigyo;
        std::vector<Expected> items;
    };
    const std::vector<Case> cases = {
        {"full rights",
         9,
         10011,
         true,
         true,
         0,
         {{" ", 0, 0, 0, "法人全体"},
          {" ", 1, 8, 0, "病院・診療所"},
          {" ", 1, 4, 0, "老人保健施設"},
          {"G1", 5, 0, 0, "(G1):東"},
          {"G2", 5, 0, 0, "(G2):西"},
          {"00", 2, 1, 0, "00:本社"},
          {"01", 2, 8, 1, "01:札幌"},
          {"02", 2, 4, 0, "02:O'Hare \"東\""},
          {"03", 2, 8, 1, "03:那覇"},
          {"01", 3, 8, 1, "01:札幌"},
          {"03", 3, 8, 1, "03:那覇"}}},
        {"partial rights: a kind only when all its facilities are licensed",
         1,
         10011,
         true,
         true,
         0,
         {{" ", 1, 4, 0, "老人保健施設"},
          {"G1", 5, 0, 0, "(G1):東"},
          {"00", 2, 1, 0, "00:本社"},
          {"01", 2, 8, 1, "01:札幌"},
          {"02", 2, 4, 0, "02:O'Hare \"東\""},
          {"01", 3, 8, 1, "01:札幌"}}},
        {"without entry groups and head office, kind 8 only",
         9,
         10011,
         false,
         false,
         8,
         {{" ", 0, 0, 0, "法人全体"},
          {" ", 1, 8, 0, "病院・診療所"},
          {"01", 2, 8, 1, "01:札幌"},
          {"03", 2, 8, 1, "03:那覇"},
          {"01", 3, 8, 1, "01:札幌"},
          {"03", 3, 8, 1, "03:那覇"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SystemDef.OPLevel = c.level;
        TSitenList list(*DM);
        list.SetReadType(AllKinds);
        // The options are set before Execute, because that call does the reading and builds the
        // items.
        list.SetUseHonbu(c.useHonbu);
        list.SetSelectJigyoKbn(c.selectJigyo);
        list.Execute(c.opcode, c.useEntryGroups);
        expectItems(list, c.items);
    }
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(SitenListTest, MedicalItemsCarryLinkAndInstitutionCodes)
{
    AccInf.ZaimuDataType = vqztJorvaKesh;
    AccInf.DATATYPE = 3;
    unrestricted();
    TSitenList list(*DM);
    list.SetReadType(TVqSitenListSet{vqslHoujin, vqslSiten});
    list.Execute(0);
    // One company item plus the facilities 00, 01, 02 and 03.
    ASSERT_EQ(list.ItemCount(), 5);
    EXPECT_EQ(list.ItemGetterRendoCode(0), QStringLiteral("RZ"));
    EXPECT_EQ(list.ItemGetterKikanCode(0), QStringLiteral("KZ"));
    // The link code itself contains an apostrophe, which has to come through unchanged.
    EXPECT_EQ(list.GetRendoCode(QStringLiteral("02")), QStringLiteral("R'02"));
    EXPECT_EQ(list.GetKikanCode(QStringLiteral("01")), QStringLiteral("K01"));
    // An unknown facility code gives an empty string, not an error.
    EXPECT_EQ(list.GetKikanCode(QStringLiteral("99")), QString());

    // General data reads no institution codes.
    AccInf.ZaimuDataType = vqztBasic;
    AccInf.DATATYPE = 1;
    // The same object follows AccInf anew at each Execute, so facility 01 loses the institution
    // code K01 that it had after the medical read.
    list.Execute(0);
    EXPECT_EQ(list.GetRendoCode(QStringLiteral("01")), QStringLiteral("R01"));
    EXPECT_EQ(list.GetKikanCode(QStringLiteral("01")), QString());
}

// With SITEN_KANRI 0 the list holds one item with code " " and the company name from
// AccInf.SHOUGOU, although only facilities were requested and operator 10011 is not licensed for
// all of them.
TEST_F(SitenListTest, DataSetWithoutFacilityManagementYieldsTheCompany)
{
    AccInf.SITEN_KANRI = 0;
    AccInf.BUMON_KANRI = 1;
    struct Case {
        const char *what;
        TVqZaimuDataType layout;
        int jigyo;
        int bumon;
        const char *kikan;
    } cases[] = {
        {"general", vqztBasic, 1, 1, ""},
        {"medical", vqztJorvaKesh, 0, 0, "KZ"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AccInf.ZaimuDataType = c.layout;
        TSitenList list(*DM);
        list.SetReadType(TVqSitenListSet{vqslSiten});
        list.Execute(10011);
        ASSERT_EQ(list.ItemCount(), 1);
        EXPECT_EQ(list.ItemGetterCode(0), QStringLiteral(" "));
        EXPECT_EQ(list.ItemGetter(0), QStringLiteral("株式会社デモ商事"));
        EXPECT_EQ(list.ItemGetterBLType(0), 0);
        // General data gives this item kind 1 and copies the department flag; medical data leaves
        // both at 0.
        EXPECT_EQ(list.ItemGetterJigyoType(0), c.jigyo);
        EXPECT_EQ(list.Items()[0].BumonKanri, c.bumon);
        EXPECT_EQ(list.ItemGetterRendoCode(0), QStringLiteral("RZ"));
        EXPECT_EQ(list.ItemGetterKikanCode(0), QString::fromLatin1(c.kikan));
        // Departments without facilities: every item keeps departments.
        EXPECT_EQ(list.ItemGetterBumonKanri(0), 1);
        // Without facility management the lookups look for the company item.
        EXPECT_EQ(list.GetListIndex(QStringLiteral(" "), 2), 0);
        // No item has the code zz, yet the company's link code is returned, since the code passed
        // in is not what is searched for here.
        EXPECT_EQ(list.GetRendoCode(QStringLiteral("zz")), QStringLiteral("RZ"));
    }
}

TEST_F(SitenListTest, LookupsAndAccessors)
{
    unrestricted();
    TSitenList list(*DM);
    list.SetReadType(AllKinds);
    list.Execute(0);
    // The indexes used below follow this order: 0 company, 1 and 2 the groups, 3 to 6 the
    // facilities 00 to 03, 7 and 8 the departments of 01 and 03.
    ASSERT_EQ(list.ItemCount(), 9);

    EXPECT_EQ(list.GetListIndex(QStringLiteral("01"), 2), 4);
    EXPECT_EQ(list.GetListIndex(QStringLiteral("01"), 3), 7);
    EXPECT_EQ(list.GetListIndex(QStringLiteral("G2"), 1), 2);
    EXPECT_EQ(list.GetListIndex(QStringLiteral("G2"), 2), -1);
    // This lookup takes no list type and finds the facility at 6, not the department item with the
    // same code at 8.
    EXPECT_EQ(list.GetListIndex2(QStringLiteral("03")), 6);
    EXPECT_EQ(list.GetListIndex2(QStringLiteral("99")), -1);
    EXPECT_EQ(list.GetSitenName(QStringLiteral("02"), 2), QStringLiteral("O'Hare \"東\""));
    // Facility 02 has BUMEX 0, so there is no type 3 item for it and the name is empty.
    EXPECT_EQ(list.GetSitenName(QStringLiteral("02"), 3), QString());
    EXPECT_EQ(list.GetBumonKanri(QStringLiteral("03"), 2), 1);
    // An unknown code gives 0 here, whereas the getters by index below answer -1 when out of
    // range.
    EXPECT_EQ(list.GetBumonKanri(QStringLiteral("99"), 2), 0);
    // Finds the first type 2 item of a business kind. In general data all items have kind 1, so
    // kind 4 is not found even though JK_JIGYOU of 02 is 4.
    EXPECT_EQ(list.GetListIndex_Jigyokbn(1, 2), 3);
    EXPECT_EQ(list.GetListIndex_Jigyokbn(4, 2), -1);

    // The colour comes from the COLOR entry of XSTR, whose key may be in lower case, as for 03 at
    // index 6. Facility 00 at index 3 stores COLOR=0 and gets the default colour, as do items
    // without an entry and indexes out of range.
    struct ColourCase {
        int index;
        int colour;
    } colours[] = {{0, DefaultSitenColor}, {3, DefaultSitenColor}, {4, 255}, {6, 4660}, {9, DefaultSitenColor},
                   {-1, DefaultSitenColor}};
    for (const ColourCase &c : colours) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(list.ItemGetterColor(c.index), c.colour);
    }
    // 9 equals the item count and is therefore the first index past the end.
    for (int outside : {-1, 9}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(list.ItemGetter(outside), QString());
        EXPECT_EQ(list.ItemGetterCode(outside), QString());
        EXPECT_EQ(list.ItemGetterName(outside), QString());
        EXPECT_EQ(list.ItemGetterBLType(outside), -1);
        EXPECT_EQ(list.ItemGetterJigyoType(outside), -1);
        EXPECT_EQ(list.ItemGetterBumonKanri(outside), -1);
    }
    // Each of the nine texts ends with a line break, so splitting gives a tenth, empty part.
    EXPECT_EQ(list.ItemStrings().split(QStringLiteral("\r\n")).size(), 10);
    EXPECT_TRUE(list.ItemStrings().startsWith(QStringLiteral("法人全体\r\n(G1):東\r\n")));

    // Reading only departments: the lookups want list type 3 whatever is passed.
    list.SetReadType(TVqSitenListSet{vqslBumon});
    list.Execute(0);
    ASSERT_EQ(list.ItemCount(), 2);
    EXPECT_EQ(list.GetListIndex(QStringLiteral("03"), 2), 1);

    list.Clear();
    EXPECT_EQ(list.ItemCount(), 0);
    EXPECT_EQ(list.OPCODE(), 0);
    EXPECT_EQ(list.ItemStrings(), QString());
}

// The combo text is three quoted columns separated by tabs. A group fills all three, a facility
// leaves the second empty, and the company has only the first. Double quotes inside a name become
// single ones so that they do not end the column early.
TEST_F(SitenListTest, FilterComboTextsHaveThreeQuotedColumns)
{
    unrestricted();
    TSitenList list(*DM);
    list.SetReadType(TVqSitenListSet{vqslHoujin, vqslGroup, vqslSiten});
    list.SetUseFilterCombo(true);
    list.Execute(0);
    ASSERT_EQ(list.ItemCount(), 7);
    EXPECT_EQ(list.ItemGetter(0), QStringLiteral("\"法人全体\"\t\"\"\t\"\""));
    EXPECT_EQ(list.ItemGetter(1), QStringLiteral("\"(G1)\"\t\"G1\"\t\"東\""));
    EXPECT_EQ(list.ItemGetter(5), QStringLiteral("\"02\"\t\"\"\t\"O'Hare '東'\""));
    // The name itself is not changed.
    EXPECT_EQ(list.ItemGetterName(5), QStringLiteral("O'Hare \"東\""));

    AccInf.ZaimuDataType = vqztJorvaKesh;
    AccInf.DATATYPE = 3;
    list.Execute(0);
    // Medical data puts the two business kinds at 1 and 2, which moves the first group to index 3.
    EXPECT_EQ(list.ItemGetter(1), QStringLiteral("\"病院・診療所\"\t\"\"\t\"\""));
    EXPECT_EQ(list.ItemGetter(3), QStringLiteral("\"(G1)\"\t\"G1\"\t\"東\""));
}

// A failed read throws. Whether it also shows a message depends on the layout and on whether the
// caller had already opened a transaction.
TEST_F(SitenListTest, ReadErrorsAreReportedAndRaised)
{
    unrestricted();
    const QString msg = QStringLiteral("支店リストの取得に失敗しました。");

    // A data kind without a whole-company caption fails before any item.
    AccInf.DATATYPE = 5;
    for (TVqZaimuDataType layout : {vqztBasic, vqztJorvaKesh}) {
        SCOPED_TRACE(int(layout));
        AccInf.ZaimuDataType = layout;
        // Cleared in each pass so that the count covers one Execute only.
        m_sink.clear();
        TSitenList list(*DM);
        list.SetReadType(TVqSitenListSet{vqslSiten});
        EXPECT_ANY_THROW(list.Execute(0));
        EXPECT_EQ(list.ItemCount(), 0);
        EXPECT_TRUE(list.Items().empty());
        ASSERT_EQ(m_sink.count(), 1);
        EXPECT_TRUE(m_sink.last().text.startsWith(msg));
        EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    }

    // In a caller's transaction medical data leaves the report to the
    // caller; general data reports. The caller's transaction stays open.
    struct Case {
        TVqZaimuDataType layout;
        int messages;
    } cases[] = {{vqztJorvaKesh, 0}, {vqztBasic, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.layout));
        AccInf.ZaimuDataType = c.layout;
        m_sink.clear();
        // With this transaction already open, Execute joins it. DATATYPE is still 5, so the read
        // fails as before.
        DM->IBTransactionDAT.start();
        TSitenList list(*DM);
        list.SetReadType(TVqSitenListSet{vqslSiten});
        EXPECT_ANY_THROW(list.Execute(0));
        EXPECT_EQ(m_sink.count(), c.messages);
        EXPECT_TRUE(DM->IBTransactionDAT.inTransaction());
        // Execute left the transaction open; it is ended here so that the next case can start it
        // again.
        DM->IBTransactionDAT.rollback();
    }
}

// Without this table the company item can still be read, but the groups that come next cannot.
TEST_F(SitenListTest, ItemsReadBeforeAnErrorStayButAreNotCounted)
{
    unrestricted();
    {
        fb::Query ddl(DM->IBDatabaseDAT, DM->IBTransactionDAT);
        DM->IBTransactionDAT.start();
        ddl.setSql(QStringLiteral("DROP TABLE SISETUGROUPLIST"));
        ddl.execute();
        // The drop takes effect with the commit, so the list finds the table gone when it reads.
        DM->IBTransactionDAT.commit();
    }
    TSitenList list(*DM);
    list.SetReadType(AllKinds);
    EXPECT_THROW(list.Execute(0), fb::Error);
    ASSERT_EQ(list.Items().size(), 1u);
    EXPECT_EQ(list.Items()[0].NAME, QStringLiteral("法人全体"));
    // The count stays 0 after a broken read, and the getters check against it, so the leftover
    // item cannot be reached through them.
    EXPECT_EQ(list.ItemCount(), 0);
    EXPECT_EQ(list.ItemGetter(0), QString());
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("支店リストの取得に失敗しました。")));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

TEST_F(SitenListTest, ReadsInTheTransactionItIsGiven)
{
    unrestricted();
    // A snapshot started before a facility is added does not see it.
    DM->IBTransactionDATSS.start();
    exec(local("dat/tvacc2.fdb"), QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('04', '新規')"));

    TSitenList snapshot(*DM);
    // The list uses this already started transaction, still sees four facilities, and leaves it
    // open for the caller to end.
    snapshot.SetTransaction(DM->IBTransactionDATSS);
    snapshot.SetReadType(TVqSitenListSet{vqslSiten});
    snapshot.Execute(0);
    EXPECT_EQ(snapshot.ItemCount(), 4);
    EXPECT_TRUE(DM->IBTransactionDATSS.inTransaction());
    DM->IBTransactionDATSS.commit();

    // Without SetTransaction the list reads in a transaction begun after the insert, so facility
    // 04 appears as the fifth item.
    TSitenList current(*DM);
    current.SetReadType(TVqSitenListSet{vqslSiten});
    current.Execute(0);
    EXPECT_EQ(current.ItemCount(), 5);
    EXPECT_EQ(current.GetListIndex2(QStringLiteral("04")), 4);
}
