/*
 * Checks the free functions around the data module against copies of the test databases: the era
 * table, data folder lookup, extra field text, server time, column titles, small lookups and the
 * balance warm-up. Most of these functions read program-wide state such as AppType, AccInf,
 * SystemDef and GengoTable, so a test sets that state first and then compares the result, often
 * row by row from a table of cases. Rows are prepared directly in the database files through exec,
 * while the functions under test work through DM, which has to be connected beforehand unless the
 * test is about a failure. Several tests also check that no transaction stays open on DM.
 */
#include "DataModuleFixture.h"

#include "database/AccReg.h"
#include "database/DataModuleMisc.h"
#include "foundation/EraCalendar.h"
#include "foundation/GridStyles.h"

#include <cmath>

namespace {

// Era tables as comparable text: one "name sign start offset" line per era.
QStringList eraLines(const TGengoArray &table)
{
    // Both tables are turned into text so that a failed comparison prints the differing eras. The
    // three strings fill %1 to %3 together, and the number then takes %4.
    QStringList lines;
    for (const TGengoRec &era : table)
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(era.Name, era.Sign, era.StartDate.toDate().toString(Qt::ISODate))
                     .arg(era.YearOffSet);
    return lines;
}

class DataModuleMiscTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        // The global tables go back to their built-in state before each test, because the era
        // tests overwrite GengoTable and the combo items. The database paths are taken only after
        // copyAll, so exec changes the copies.
        DataModuleTest::SetUp();
        ResetGridRepositories();
        InitGengoTable();
        copyAll();
        m_def = local("def/tvaccdef2.fdb");
        m_dat = local("dat/tvacc2.fdb");
    }
    void TearDown() override
    {
        // Undoes what a test left in the globals, so that tests that run later in the same process
        // do not see, say, the six-era table.
        InitGengoTable();
        ResetGridRepositories();
        DataModuleTest::TearDown();
    }

    // The system database (m_def) and the data set (m_dat), as file paths for exec and rows, which
    // take a path and not DM.
    QString m_def;
    QString m_dat;
};

// --------------------------------------------------------------- era table

TEST_F(DataModuleMiscTest, EraTableOfTheSystemDatabaseReplacesTheBuiltInOne)
{
    // The existing rows have to go first, or the count of six below would not hold.
    exec(m_def, QStringLiteral("DELETE FROM GENGO"));
    // Stored out of order, with a sixth (future) era and its own sign.
    const char *eras[][4] = {
        {"平成", "H", "1989-01-08", "1989"}, {"未来", "F", "2090-01-01", "2090"}, {"明治", "M", "1868-09-08", "1868"},
        {"令和", "R", "2019-05-01", "2019"}, {"大正", "T", "1912-07-30", "1912"}, {"昭和", "S", "1926-12-25", "1926"},
    };
    for (const auto &e : eras)
        exec(m_def, QStringLiteral("INSERT INTO GENGO (GNAME, GSIGN, STARTDATE, YEAROFFSET) VALUES ('%1','%2','%3',%4)")
                        .arg(QString::fromUtf8(e[0]), QLatin1String(e[1]), QLatin1String(e[2]), QLatin1String(e[3])));
    ASSERT_TRUE(DM->fnAccDefConnected());
    SetGengoRecord(*DM);
    // Six rows replace the five built-in eras; they are not added to them.
    ASSERT_EQ(GengoTable.size(), 6);
    QStringList signs;
    for (const TGengoRec &era : GengoTable)
        signs << era.Sign;
    // The rows went in as H, F, M, R, T, S and come out with the latest start date first: 2090,
    // 2019, 1989, 1926, 1912, 1868.
    EXPECT_EQ(signs, QStringList({"F", "R", "H", "S", "T", "M"}));
    EXPECT_EQ(GengoTable.first().Name, QStringLiteral("未来"));
    EXPECT_EQ(GengoTable.first().StartDate, TDateTime::encode(2090, 1, 1));
    EXPECT_EQ(GengoTable.first().YearOffSet, 2090);
    // The era combo box has to offer the same signs in the same order as the table.
    EXPECT_EQ(cxEditRepository1.Item(QStringLiteral("cxEditRepo_Combo_Gengo")).Items, signs);
    // Dates now use the new table.
    EXPECT_EQ(DateToWareki(TDateTime::encode(2091, 5, 1)).Gengo, QStringLiteral("未来"));
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
}

TEST_F(DataModuleMiscTest, EmptyEraTableKeepsTheBuiltInEras)
{
    exec(m_def, QStringLiteral("DELETE FROM GENGO"));
    // Emptied on purpose: the five eras found afterwards can then only have been put there by
    // SetGengoRecord, not left over from SetUp.
    GengoTable.clear();
    ASSERT_TRUE(DM->fnAccDefConnected());
    SetGengoRecord(*DM);
    EXPECT_EQ(eraLines(GengoTable), eraLines(BuiltinGengoTable()));
    EXPECT_EQ(GengoTable.size(), 5);
}

TEST_F(DataModuleMiscTest, EraTableErrorsPassToTheCallerWithTheTableKept)
{
    // A table of four eras differs from both the built-in five and an empty one, so the last check
    // would notice a reset as well as a clearing before the error.
    TGengoArray custom = BuiltinGengoTable();
    custom.removeLast();
    GengoTable = custom;
    EXPECT_THROW(SetGengoRecord(*DM), fb::Error); // not connected
    EXPECT_EQ(eraLines(GengoTable), eraLines(custom));
}

// -------------------------------------------------------------- data paths

TEST_F(DataModuleMiscTest, DataFolderNamesOfALocalPath)
{
    // Expected results for one path: the folder below the data folder, the folder below that, and
    // both as numbers.
    struct Case {
        const char *path;
        const char *dir;
        const char *child;
        int rec, childRec;
    } cases[] = {
        {"C:\\ProgramData\\x\\data\\00012\\003\\", "00012", "003", 12, 3},
        {"C:\\ProgramData\\x\\cb_data\\0007", "0007", "", 7, 0},
        {"C:\\Program Data\\x\\Data\\ 0 0 4 \\", "004", "", 4, 0},
        {"D:\\data", "", "", 0, 0},
        {"D:\\work\\0001", "", "", 0, 0},
        {"D:\\data\\abc\\x", "abc", "x", 0, 0},
        {"D:\\mydata\\0001", "", "", 0, 0},
    };
    // In this mode the record numbers come from the folder names: "00012" gives 12 and "003" gives
    // 3. Blanks inside a name are dropped, so " 0 0 4 " becomes "004" and then 4. The parent
    // folder must be named data or cb_data in any case; "mydata" does not count. A name that is no
    // number, such as "abc", is still returned as a folder but gives 0.
    AppType = vqatSA;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Filled beforehand to show that both outputs are overwritten with empty text when the
        // path holds no such folder.
        QString dir = QStringLiteral("old");
        QString child = QStringLiteral("old");
        LocalPathToDataDirName(QString::fromLatin1(c.path), dir, child);
        EXPECT_EQ(dir, QString::fromLatin1(c.dir));
        EXPECT_EQ(child, QString::fromLatin1(c.child));
        // Since 0 is a valid expected result, the start value is -1; an output left untouched
        // would then fail the test.
        int rec = -1;
        int childRec = -1;
        LocalPathToDataListRecNo(*DM, QString::fromLatin1(c.path), rec, childRec);
        EXPECT_EQ(rec, c.rec);
        EXPECT_EQ(childRec, c.childRec);
    }
    // A path of blanks only must reset both numbers to 0 instead of leaving the 5.
    int rec = 5;
    int childRec = 5;
    LocalPathToDataListRecNo(*DM, QStringLiteral("   "), rec, childRec);
    EXPECT_EQ(rec, 0);
    EXPECT_EQ(childRec, 0);
}

TEST_F(DataModuleMiscTest, ServerInstallationsFindTheListRow)
{
    // After C++ unescaping the stored path is \\srv\share\Data\0042. The first case below asks for
    // it in different case and must still find row 42.
    exec(m_def, QStringLiteral("UPDATE DATALIST SET GROUPID=1, PASNAME='\\\\srv\\share\\Data\\0042' WHERE REC=42"));
    // The doubled quote is SQL escaping, so the stored value is x'y.
    exec(m_def, QStringLiteral("UPDATE DATALIST SET GROUPID=1, PASNAME='x''y' WHERE REC=43"));
    ASSERT_TRUE(DM->fnAccDefConnected());
    // In this mode the number is the REC of the DATALIST row whose PASNAME matches the path, not
    // the folder name: \\srv\share\data\0099 gives 0 because no row has it. Quotes in the path are
    // compared as text, so the third case matches nothing. The child number is 0 throughout.
    AppType = vqatCS;
    struct Case {
        const char *path;
        int rec;
    } cases[] = {
        {"\\\\SRV\\Share\\data\\0042", 42},
        {"x'y", 43},
        {"x' OR '1'='1", 0},
        {"\\\\srv\\share\\data\\0099", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        int rec = -1;
        int childRec = -1;
        LocalPathToDataListRecNo(*DM, QString::fromLatin1(c.path), rec, childRec);
        EXPECT_EQ(rec, c.rec);
        EXPECT_EQ(childRec, 0);
    }
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
    // Errors give 0 silently.
    DM->IBDatabaseDEF.disconnect();
    int rec = -1;
    int childRec = -1;
    LocalPathToDataListRecNo(*DM, QStringLiteral("\\\\srv\\share\\Data\\0042"), rec, childRec);
    EXPECT_EQ(rec, 0);
    // The lookup failure must not reach the user as a message either.
    EXPECT_EQ(m_sink.count(), 0);
}

// ------------------------------------------------------------- extra fields

TEST_F(DataModuleMiscTest, ExtraFieldLines)
{
    // The last line has no line end here; it must still be found and, after a change, be written
    // with one.
    QString field = QStringLiteral("A=1\r\nB=2");
    EXPECT_EQ(GetExField_Value(field, QStringLiteral("B")), QStringLiteral("2"));
    EXPECT_EQ(GetExField_Value(field, QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_EQ(GetExField_Value(field, QStringLiteral("C")), QString());
    // Setting a key removes its old line and appends the new one at the end, which is why B now
    // comes before A.
    SetExField_Value(field, QStringLiteral("A"), QStringLiteral("3"));
    EXPECT_EQ(field, QStringLiteral("B=2\r\nA=3\r\n"));
    // Only the first equals sign separates key and value, so the value may contain more of them.
    SetExField_Value(field, QStringLiteral("URL"), QStringLiteral("a=b"));
    EXPECT_EQ(GetExField_Value(field, QStringLiteral("URL")), QStringLiteral("a=b"));
    // Keys are matched without regard to case here as well: "b" removes the line B=2.
    DeleteExField_Key(field, QStringLiteral("b"));
    EXPECT_EQ(field, QStringLiteral("A=3\r\nURL=a=b\r\n"));
    DeleteExField_Key(field, QStringLiteral("none"));
    EXPECT_EQ(field, QStringLiteral("A=3\r\nURL=a=b\r\n"));

    // LF, CR and CRLF all end a line when reading. Deleting rewrites the remaining lines with
    // CRLF, even those that had another ending.
    QString mixed = QStringLiteral("X=1\nY=2\rZ=3\r\n");
    EXPECT_EQ(GetExField_Value(mixed, QStringLiteral("Y")), QStringLiteral("2"));
    DeleteExField_Key(mixed, QStringLiteral("Y"));
    EXPECT_EQ(mixed, QStringLiteral("X=1\r\nZ=3\r\n"));

    QString empty;
    SetExField_Value(empty, QStringLiteral("RENDOCODE"), QStringLiteral("123"));
    EXPECT_EQ(empty, QStringLiteral("RENDOCODE=123\r\n"));
}

// ------------------------------------------------------------- server time

TEST_F(DataModuleMiscTest, ServerTimeInClientServerInstallations)
{
    ASSERT_TRUE(DM->fnAccDatConnected());
    // Taken before either call, so it is a lower bound for the local time and the reference for
    // the server's.
    const TDateTime before = TDateTime::now();
    AppType = vqatSA;
    const TDateTime local = GetDBServerNow(*DM);
    EXPECT_GE(local, before);
    AppType = vqatCS;
    const TDateTime server = GetDBServerNow(*DM);
    // The embedded server shares this computer's clock.
    EXPECT_LT(std::abs(server.value() - before.value()), 1.0 / 24);
    // Asking the server needs a transaction on the data set; it must be closed again by the time
    // the call returns.
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    // With no row left in ACCDEF1 the call must still give a current time, not an empty one.
    exec(m_dat, QStringLiteral("DELETE FROM ACCDEF1"));
    EXPECT_GE(GetDBServerNow(*DM), before);
}

// ------------------------------------------------------------------ titles

TEST_F(DataModuleMiscTest, VoucherColumnTitles)
{
    // With kirikae 0, kobetu decides between the fixed title and the alias; kirikae 1 takes
    // precedence over kobetu for outKbn 0 and 2, but not for outKbn 1. For outKbn 0 the title is
    // fitted to four characters: "工事" gets two blanks and "工事番号号" loses its last character. For
    // outKbn 2 a full-width space is put in the middle. Unknown values, such as outKbn 5 or
    // kirikae 7, fall back to "証憑".
    struct Case {
        int outKbn;
        int kirikae;
        int kobetu;
        const char *alias;
        const char *title;
    } cases[] = {
        {0, 0, 0, "個別原価", "証憑"},
        {0, 1, 0, "個別原価", "仕訳番号"},
        {0, 0, 1, "個別原価", "個別原価"},
        {0, 0, 1, "工事", "工事  "},
        {0, 2, 0, "工事番号号", "工事番号"},
        {2, 0, 0, "個別原価", "証　憑"},
        {2, 0, 1, "個別原価", "個別　原価"},
        {2, 1, 1, "個別原価", "仕訳番号"},
        {1, 1, 0, "個別原価", "証憑"},
        {1, 0, 1, "工事", "工事  "},
        {3, 0, 0, "工事", "証憑番号"},
        {3, 2, 1, "工事", "工事"},
        {5, 2, 1, "工事", "証憑"},
        {0, 7, 0, "工事", "証憑"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.outKbn << "/" << c.kirikae << "/" << c.kobetu);
        SystemDef.SyohyoKirikae = c.kirikae;
        AccInf.KobetuGenka_Use = c.kobetu;
        AccInf.KobetuGenkaAlias = QString::fromUtf8(c.alias);
        EXPECT_EQ(GetShouhyouTitle(c.outKbn), QString::fromUtf8(c.title));
    }
}

TEST_F(DataModuleMiscTest, PartnerEditionDefaultCodes)
{
    // Flag 0 gives no defaults. With flag 1 the code has as many nines as HCodeLenMode allows, so
    // vqkcLen3 gives "999"; with flag 2 it is "9999" even for vqkcLen2.
    struct Case {
        std::uint8_t merva;
        TVqKamokuCodeLen hLen;
        const char *hcode;
        const char *bcode;
    } cases[] = {
        {0, vqkcLen3, "", ""}, {1, vqkcLen4, "9999", "00"}, {1, vqkcLen3, "999", "00"}, {2, vqkcLen2, "9999", "00"},
    };
    for (const Case &c : cases) {
        MervaDataFlg = c.merva;
        AccInf.HCodeLenMode = c.hLen;
        // The flag is cast because a std::uint8_t would be printed as a character.
        EXPECT_EQ(MervaDefaultHCode(), QString::fromLatin1(c.hcode)) << int(c.merva);
        EXPECT_EQ(MervaDefaultBCode(), QString::fromLatin1(c.bcode)) << int(c.merva);
    }
}

// ----------------------------------------------------------------- lookups

TEST_F(DataModuleMiscTest, FixedLookups)
{
    // The range is 80 to 99 with both ends included, and the code must be two digits: "8" and "8a"
    // are refused like the empty code.
    struct Dept {
        const char *code;
        bool genka;
    } depts[] = {{"80", true}, {"99", true}, {"85", true}, {"79", false}, {"100", false},
                 {"8", false},  {"", false},  {"8a", false}};
    for (const Dept &d : depts)
        EXPECT_EQ(IsGenkaKeisanBCODE(QString::fromLatin1(d.code)), d.genka) << d.code;

    // Each known name has a bit of its own; -1 marks an unknown or empty name, since it cannot be
    // mistaken for a flag.
    struct Kind {
        const char *name;
        int flag;
    } kinds[] = {{"病院", 8}, {"診療所", 8}, {"老健", 4}, {"訪問看護", 2}, {"その他", 1}, {"薬局", -1}, {"", -1}};
    for (const Kind &k : kinds)
        EXPECT_EQ(GetIryoHojin_JigyoKbn(QString::fromUtf8(k.name)), k.flag) << k.name;

    // For vqztJorvaKesh the value is a sum of the flags above, shown in fixed positions for 8, 4,
    // 2 and 1, with a dash for each one missing: 10 is 8 + 2 and gives "病－訪－". For vqztBasic only
    // the value 1 gives a mark.
    struct Use {
        TVqZaimuDataType type;
        int value;
        const char *marks;
    } uses[] = {
        {vqztBasic, 1, "○"},         {vqztBasic, 0, ""},          {vqztBasic, 15, ""},
        {vqztJorvaKesh, 10, "病－訪－"}, {vqztJorvaKesh, 15, "病老訪他"}, {vqztJorvaKesh, 0, "－－－－"},
        {vqztJorvaKesh, 5, "－老－他"},
    };
    for (const Use &u : uses) {
        AccInf.ZaimuDataType = u.type;
        EXPECT_EQ(GetKamokuUseKbnHyoukimei(u.value), QString::fromUtf8(u.marks)) << u.value;
    }
}

TEST_F(DataModuleMiscTest, OfficeNamePrintItems)
{
    // Item n is bit n - 1 of the first field up to item 8, and bit n - 9 of the second from item 9
    // on. Items 0 and 11 are off, and JimushoPrint must be exactly 1 for any item to count: 2
    // turns item 9 off although its bit is set.
    SystemDef.JimushoPrintItem = 0b10000101;  // items 1, 3 and 8
    SystemDef.JimushoPrintItem02 = 0b00000011; // items 9 and 10
    struct Case {
        int print;
        int item;
        bool on;
    } cases[] = {
        {1, 1, true},  {1, 2, false}, {1, 3, true},  {1, 8, true},   {1, 9, true},
        {1, 10, true}, {1, 11, false}, {1, 0, false}, {0, 1, false}, {2, 9, false},
    };
    for (const Case &c : cases) {
        SystemDef.JimushoPrint = c.print;
        EXPECT_EQ(IsJimushoNamePrintItem(c.item), c.on) << c.print << "/" << c.item;
    }
}

// ----------------------------------------------------------- balance warm-up

TEST_F(DataModuleMiscTest, BalanceWarmUpMarksWhatItTouched)
{
    ASSERT_TRUE(DM->fnAccDatConnected());
    // Argument 0 sets only the first flag; argument 1 is needed for the second.
    GetZandakaCash(*DM, 0);
    EXPECT_TRUE(AccInf.CashOn_ToukiZan);
    EXPECT_FALSE(AccInf.CashOn_KakoZan);
    GetZandakaCash(*DM, 1);
    EXPECT_TRUE(AccInf.CashOn_KakoZan);
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());

    // Failures are swallowed and mark nothing.
    ClearAccInf();
    // Disconnected after the flags were cleared, so a flag found set below could only come from
    // the failed call.
    DM->fnAccDatDisConnected();
    GetZandakaCash(*DM, 1);
    EXPECT_FALSE(AccInf.CashOn_ToukiZan);
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataModuleMiscTest, MinusOneDeletesTheOperatorsInputHistories)
{
    // The histories are stored under the operator's number as text, so 12 here corresponds to FKEY
    // '12' below.
    SystemDef.OPCODE2 = 12;
    const char *groups[] = {"仕訳帳＿摘要履歴", "総勘定元帳＿取引履歴", "星匠Ⅲ入力＿摘要履歴"};
    for (const char *g : groups) {
        exec(m_dat, QStringLiteral("INSERT INTO ACCREG_BLOB_BINARY (FGROUP, FKEY) VALUES ('%1', '12')")
                        .arg(QString::fromUtf8(g)));
        exec(m_dat, QStringLiteral("INSERT INTO ACCREG_BLOB_BINARY (FGROUP, FKEY) VALUES ('%1', '13')")
                        .arg(QString::fromUtf8(g)));
    }
    // Same operator but a group that is no input history: this row has to survive.
    exec(m_dat, QStringLiteral("INSERT INTO ACCREG_BLOB_BINARY (FGROUP, FKEY) VALUES ('他の設定', '12')"));
    ASSERT_TRUE(DM->fnAccDatConnected());
    GetZandakaCash(*DM, -1);
    // Besides deleting, -1 also does the warm-up for both flags.
    EXPECT_TRUE(AccInf.CashOn_ToukiZan);
    EXPECT_TRUE(AccInf.CashOn_KakoZan);
    DM->fnAccDatDisConnected();
    // Of the four rows with key 12 only the one in the other group is left; the three of operator
    // 13 are untouched.
    EXPECT_EQ(rows(m_dat, QStringLiteral("SELECT FKEY FROM ACCREG_BLOB_BINARY WHERE FKEY='12'")),
              QStringList{QStringLiteral("12")});
    EXPECT_EQ(rows(m_dat, QStringLiteral("SELECT COUNT(*) FROM ACCREG_BLOB_BINARY WHERE FKEY='13'")),
              QStringList{QStringLiteral("3")});
}

} // namespace
