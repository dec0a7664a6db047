/*
 * Checks how fnGetAccInfo fills the global AccInf from a Firebird data set, and what the helpers
 * around it answer: total names, kind names, layout, data password, My Number decryption and
 * read-only access. Database tests edit a fresh copy of the test data set by its path, then
 * connect, load, and compare AccInf, the messages in m_sink and the transaction state. Edits by
 * path come before connect(), and stored settings are read back after fnAccDatDisConnected().
 * AccInf, the open hooks, the cash-flow item table and the string crypt are process-wide, so what
 * one case leaves there can reach the next.
 */
#include "DataModuleFixture.h"

#include "database/CompanyInfo.h"
#include "database/DataSetOpenHooks.h"
#include "foundation/AccountingPeriod.h"
#include "foundation/CashFlowItems.h"
#include "foundation/EasyCipher.h"
#include "foundation/GridStyles.h"
#include "foundation/StringCrypt.h"

#include <functional>

namespace {

TDateTime date(int y, int m, int d)
{
    return TDateTime::encode(y, m, d);
}

// The company information of a copy of the test data set (a corporation,
// fiscal year 2024-04-01..2025-03-31, month-end closing, version 17.0.0).
class CompanyInfoTest : public DataModuleTest {
protected:
    // The base set-up goes first. m_dat is taken once the copies are in place, so edits by path
    // touch the copy.
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // Reset at both ends, so that neither an earlier suite's state reaches this test nor this
        // test's state a later one.
        ResetGridRepositories();
        copyAll();
        m_dat = local("dat/tvacc2.fdb");
    }
    void TearDown() override
    {
        // Tests install hooks whose lambdas hold references to their local lists. Those lists are
        // gone once the test body returns, so the hooks must go before a later load can call them.
        SetDataSetOpenHooks({});
        ClearSikinguriItemTable();
        // Takes back the cipher that the My Number test installs for the whole process.
        SetStringCrypt(nullptr);
        ResetGridRepositories();
        DataModuleTest::TearDown();
    }

    // Opens both databases through the data module, fnAccDef before fnAccDat. A failed ASSERT
    // leaves just this helper: the calling test runs on and fails at its own checks.
    void connect()
    {
        ASSERT_TRUE(DM->fnAccDefConnected());
        ASSERT_TRUE(DM->fnAccDatConnected());
    }
    // Writes one row of the 基本設定 group straight into the data file. MATCHING replaces a row of the
    // same code instead of adding a second one. The three texts go in through a single arg() call,
    // so a percent sign inside a value is not taken for a place holder.
    void setting(const QString &code, const QString &type, const QString &text)
    {
        exec(m_dat, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) "
                                   "VALUES ('基本設定', '%1', '%2', '%3') MATCHING (AGROUP, ACODE)")
                        .arg(code, type, text));
    }
    QString stored(const QString &code)
    {
        const QStringList r =
            rows(m_dat, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='%1'").arg(code));
        return r.isEmpty() ? QStringLiteral("<none>") : r.first();
    }

    // Path of this test's own copy of the data database.
    QString m_dat;
};

// The baseline: the unedited data set loads without a message, and the transaction that the reader
// opened for itself is closed again.
TEST_F(CompanyInfoTest, CurrentDataSetLoadsIntoAccInf)
{
    connect();
    ASSERT_TRUE(fnGetAccInfo(*DM));
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());

    EXPECT_EQ(AccInf.SHOUGOU, QStringLiteral("株式会社デモ商事"));
    EXPECT_EQ(AccInf.DATATYPE, 1);
    EXPECT_EQ(AccInf.DATATYPENAME, QStringLiteral("法人"));
    // A corporation of code type 1 has no code name of its own, so the text is empty and not an
    // error.
    EXPECT_EQ(AccInf.CODETYPENAME, QString());
    EXPECT_EQ(AccInf.SIME, 99);
    EXPECT_EQ(AccInf.KISHU, date(2024, 4, 1));
    EXPECT_EQ(AccInf.KIMATU, date(2025, 3, 31));
    EXPECT_EQ(AccInf.YAKUMEI[1], QStringLiteral("取締役"));
    // Rates and change days share the index: change 3 is the step to 10 % on 2019-10-01, and the
    // rate before change 1 was 3 %.
    EXPECT_EQ(AccInf.NEW_TAX_RATE[3], Currency::fromUnits(10));
    EXPECT_EQ(AccInf.OLD_TAX_RATE[1], Currency::fromUnits(3));
    EXPECT_EQ(AccInf.CHG_DAYS[3], date(2019, 10, 1));
    EXPECT_EQ(AccInf.TAXJIGYOU, 2);
    EXPECT_EQ(AccInf.SEIZOGENKA_ZAIRYOHI, QStringLiteral("材料費"));
    EXPECT_EQ(AccInf.SEIZOGENKA_GAICHUHI, QStringLiteral("外注費"));
    EXPECT_EQ(AccInf.SEIZOGENKA_TOUKISEIZOGENKA_SUM, QStringLiteral("当期製品製造原価"));
    EXPECT_EQ(AccInf.SEIZOGENKA_TOUKISEIZOHIYOU_SUM, QStringLiteral("当期総製造費用"));
    EXPECT_EQ(AccInf.GENKIN, QStringLiteral("1110"));
    EXPECT_EQ(AccInf.UC_ZENKIKURIKOSI, QStringLiteral("3310"));
    EXPECT_EQ(AccInf.SHOKUTI, QStringLiteral("9990"));
    EXPECT_EQ(AccInf.SWKNO_KIRIKAE, 1);
    EXPECT_EQ(AccInf.DataVerMajor, 17);
    EXPECT_EQ(AccInf.ZaimuDataType, vqztBasic);
    EXPECT_EQ(DataAccessKbn, 0);

    // Both ranges start at 0 and include their end: 0..15 are 16 cells, while the pair ending in
    // 12 covers the 12 cells 0..11.
    EXPECT_EQ(AccInf.StartMNum, 0);
    EXPECT_EQ(AccInf.EndMNum, 15);
    EXPECT_EQ(AccInf.StartMNum12, 0);
    EXPECT_EQ(AccInf.EndMNum12, 11);
    // Index 1 is the year before and index 2 the one before that. From the start 2024-04-01 they
    // go back to 2023-04-01 and 2022-04-01, and year 1 ends on 2024-03-31, the day before the
    // current year starts.
    EXPECT_EQ(AccInf.KISHU_A[1], date(2023, 4, 1));
    EXPECT_EQ(AccInf.KIMATU_A[1], date(2024, 3, 31));
    EXPECT_EQ(AccInf.KISHU_A[2], date(2022, 4, 1));
    EXPECT_EQ(AccInf.KikanTsukisu, (std::array<int, 3>{12, 12, 12}));
    // The quarter ends of a year that starts in April; the last one equals KIMATU.
    EXPECT_EQ(AccInf.KessanHizuke,
              (std::array<TDateTime, 4>{date(2024, 6, 30), date(2024, 9, 30), date(2024, 12, 31), date(2025, 3, 31)}));
    EXPECT_EQ(AccInf.UseZeiritu, (std::array<bool, 5>{false, false, true, true, true}));
    EXPECT_EQ(AccInf.KobetuGenkaAlias, QStringLiteral("個別原価"));
    EXPECT_EQ(AccInf.OutputSwkRecKbn, 1);
    EXPECT_TRUE(AccInf.DataPassword.isEmpty());

    // The defaults of the typed settings were stored.
    DM->fnAccDatDisConnected();
    // Loading also writes: a number is stored as digits, a switch as TRUE or FALSE, a text as it
    // stands.
    EXPECT_EQ(stored(QStringLiteral("過去明細取り込み")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("使用税率8%")), QStringLiteral("TRUE"));
    EXPECT_EQ(stored(QStringLiteral("個別原価別名")), QStringLiteral("個別原価"));
}

TEST_F(CompanyInfoTest, OlderSchemaGetsDefaultsForMissingColumns)
{
    // Both cases write the same values into ACCDEF1; "older" then drops the columns. The expected
    // values thus show what a missing column does: some fields fall back to a default, others keep
    // what AccInf held. TAXDEFUH_A shows a third way: it is {5, 1, 2} from TAXDEFUH, KURIKOSI1 and
    // KURIKOSI2, and {5, 5, 5} when the last two are missing, as TAXDEFUH then stands in for them.
    struct Case {
        const char *what;
        bool older;
        int cloudLine, readOnly, sdaiHasuu3, kessanKikan;
        const char *webHolder;
        std::array<int, 3> taxDefUh;
        const char *gaichuhi;
        int dataAccess;
    } cases[] = {
        {"current", false, 3, 1, 2, 4, "holder", {5, 1, 2}, "外注費", 1},
        {"older", true, 0, 0, 0, 9, "", {5, 5, 5}, "前の値", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The connection of the previous case must be closed before its file is replaced by a
        // fresh copy.
        DM->fnAccDatDisConnected();
        copyDb("tvacc2", "dat");
        exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=3, READ_ONLY=1, SDAI_HASUU3=2, KESSAN_KIKAN=4, "
                                   "WEB_HOLDER='holder', TAXDEFUH=5, KURIKOSI1=1, KURIKOSI2=2"));
        if (c.older) {
            exec(m_dat, QStringLiteral("ALTER TABLE ACCDEF1 DROP CLOUD_LINE, DROP CLOUD_TIME, DROP READ_ONLY, "
                                       "DROP SDAI_HASUU3, DROP WEB_HOLDER, DROP KURIKOSI1, DROP KURIKOSI2, "
                                       "DROP KESSAN_KIKAN, DROP CASHFLOW_KIKAN1, DROP CASHFLOW_KIKAN2, "
                                       "DROP GENKA_HWORD6"));
        }
        // AccInf is global and still filled by the previous case. The marks below are set after
        // the clearing, which would otherwise wipe them.
        ClearAccInf();
        // Fields the older rows lack keep what they held.
        AccInf.KESSAN_KIKAN = 9;
        AccInf.SEIZOGENKA_GAICHUHI = QStringLiteral("前の値");
        // These two must not survive in either case: a present column gives 3 and 1, a missing one
        // gives 0, never the 7.
        AccInf.CLOUD_LINE = 7;
        AccInf.Read_Only = 7;
        connect();
        ASSERT_TRUE(fnGetAccInfo(*DM));
        EXPECT_EQ(AccInf.CLOUD_LINE, c.cloudLine);
        EXPECT_EQ(AccInf.Read_Only, c.readOnly);
        EXPECT_EQ(AccInf.SDAI_HASUU3, c.sdaiHasuu3);
        EXPECT_EQ(AccInf.KESSAN_KIKAN, c.kessanKikan);
        EXPECT_EQ(AccInf.WEB_HOLDER, QString::fromLatin1(c.webHolder));
        // The first entry of WEB_HOLDER2 follows WEB_HOLDER, with the column and without it.
        EXPECT_EQ(AccInf.WEB_HOLDER2[0], QString::fromLatin1(c.webHolder));
        EXPECT_EQ(AccInf.TAXDEFUH_A, c.taxDefUh);
        EXPECT_EQ(AccInf.SEIZOGENKA_GAICHUHI, QString::fromUtf8(c.gaichuhi));
        EXPECT_EQ(DataAccessKbn, c.dataAccess);
        EXPECT_EQ(AccInf.SHOUGOU, QStringLiteral("株式会社デモ商事"));
        EXPECT_EQ(m_sink.count(), 0);
    }
}

// fnGetAccInfo works inside a transaction that is already open and leaves its end to the caller;
// it ends a transaction only when it started one itself. A commit here would make a caller's
// half-done changes permanent.
TEST_F(CompanyInfoTest, CallersOpenTransactionIsLeftOpen)
{
    connect();
    DM->IBTransactionDAT.start();
    {
        // The block destroys the query before the transaction it uses is rolled back.
        fb::Query q(DM->IBDatabaseDAT, DM->IBTransactionDAT);
        q.setSql(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='未確定の商号'"));
        q.execute();
    }
    ASSERT_TRUE(fnGetAccInfo(*DM));
    // The uncommitted name is visible, so the reader ran in the caller's transaction and not in
    // one of its own.
    EXPECT_EQ(AccInf.SHOUGOU, QStringLiteral("未確定の商号"));
    // Still the caller's: nothing of it was committed.
    ASSERT_TRUE(DM->IBTransactionDAT.inTransaction());
    DM->IBTransactionDAT.rollback();
    // The old name is back after the rollback, which proves that the reader committed nothing.
    // This call finds no open transaction, so it must start and end its own.
    ASSERT_TRUE(fnGetAccInfo(*DM));
    EXPECT_EQ(AccInf.SHOUGOU, QStringLiteral("株式会社デモ商事"));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());

    // A failure does not end the caller's transaction either.
    DM->IBTransactionDAT.start();
    {
        fb::Query q(DM->IBDatabaseDAT, DM->IBTransactionDAT);
        // Without its row the load must fail, and the rollback below brings the row back for the
        // last call.
        q.setSql(QStringLiteral("DELETE FROM ACCDEF1"));
        q.execute();
    }
    EXPECT_FALSE(fnGetAccInfo(*DM));
    EXPECT_TRUE(DM->IBTransactionDAT.inTransaction());
    DM->IBTransactionDAT.rollback();
    EXPECT_TRUE(fnGetAccInfo(*DM));
}

// The field argument becomes part of the SQL text, where a name cannot be bound as a parameter. It
// is therefore accepted only when it names a column of the table, in upper or lower case. The
// group is a plain value: "5'8" finds no row and gives an empty name without an error.
TEST_F(CompanyInfoTest, TotalNamesTakeOnlyColumnsOfTheTable)
{
    connect();
    // An empty result has two meanings that the message count separates: a valid column without
    // text reports nothing, a refused field reports one message.
    struct Case {
        const char *kgroup;
        const char *field;
        const char *result;
        bool refused;
    } cases[] = {
        {"5580", "PLUSNAME", "材料費", false},
        {"5580", "minusname", "材料費", false},
        {"5580", "KESSAN_TEXT", "", false},
        {"5'8", "PLUSNAME", "", false},
        {"5580", "NOSUCH", "", true},
        {"5580", "PLUSNAME FROM ACCDEF1 UNION SELECT PASWORD", "", true},
        {"5580", "(SELECT FIRST 1 PASWORD FROM ACCDEF1)", "", true},
        {"5580", "", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        m_sink.clear();
        EXPECT_EQ(fnGetAccTotalName(*DM, QString::fromLatin1(c.kgroup), QString::fromLatin1(c.field)),
                  QString::fromUtf8(c.result));
        // An ASSERT, because last() below is to be asked only when a message is there.
        ASSERT_EQ(m_sink.count(), c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("集計名称の取得に失敗しました。")));
        }
    }

    // Drops the message of the last refused case, so that the count of 1 further down belongs to
    // the refused update alone.
    m_sink.clear();
    EXPECT_TRUE(fnPutAccTotalName(*DM, QStringLiteral("5580"), QStringLiteral("PlusName"), QStringLiteral("原材料費")));
    EXPECT_EQ(fnGetAccTotalName(*DM, QStringLiteral("5580"), QStringLiteral("PLUSNAME")), QStringLiteral("原材料費"));
    // The field text carries a second assignment. Had it reached the statement, MINUSNAME would
    // have changed too.
    EXPECT_FALSE(fnPutAccTotalName(*DM, QStringLiteral("5580"), QStringLiteral("PLUSNAME=MINUSNAME, MINUSNAME"),
                                   QStringLiteral("x")));
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("集計名称の更新に失敗しました。")));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    DM->fnAccDatDisConnected();
    // One row with its columns joined by "|": PLUSNAME holds the new text and MINUSNAME its old
    // one.
    EXPECT_EQ(rows(m_dat, QStringLiteral("SELECT PLUSNAME, MINUSNAME FROM ACCTOTALNAME WHERE KGROUP='5580'")),
              QStringList{QStringLiteral("原材料費|材料費")});
}

TEST_F(CompanyInfoTest, DataAndCodeKindNames)
{
    const QString dataSentence = QStringLiteral("このプログラムでは、該当のデータタイプを処理することが出来ません。");
    const QString codeSentence = QStringLiteral("このプログラムでは、該当のコードタイプを処理することが出来ません。");
    // With merge the name of the data kind is put in front of the code name: 2/2 gives 個人／不動産,
    // while 2/4 without merge gives just 農業. Where the code type has no name of its own, as in
    // 1/1, merge leaves the data kind's name alone and no merge leaves an empty text.
    struct Case {
        int dataType, codeType;
        bool merge;
        QString result; // or the error text
        bool error;
    } cases[] = {
        {1, 1, false, QString(), false},
        {1, 1, true, QStringLiteral("法人"), false},
        {2, 1, false, QStringLiteral("一般"), false},
        {2, 2, true, QStringLiteral("個人／不動産"), false},
        {2, 3, true, QStringLiteral("個人／クリニック"), false},
        {2, 4, false, QStringLiteral("農業"), false},
        {3, 1, true, QStringLiteral("医療法人"), false},
        {2, 5, false, codeSentence + QStringLiteral("(CodeType=5)"), true},
        {1, 2, true, dataSentence + QStringLiteral("(CodeType=2)"), true},
        {3, 0, false, codeSentence + QStringLiteral("(CodeType=0)"), true},
        {4, 1, false, dataSentence + QStringLiteral("(DataType=4)"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dataType << "/" << c.codeType);
        if (c.error) {
            // Caught by hand instead of with EXPECT_THROW, because the sentence and the number in
            // the text are compared as well.
            try {
                fnGetCodeTypeName(c.dataType, c.codeType, c.merge);
                ADD_FAILURE() << "no error";
            } catch (const TDataKindError &e) {
                EXPECT_EQ(QString::fromUtf8(e.what()), c.result);
            }
        } else {
            EXPECT_EQ(fnGetCodeTypeName(c.dataType, c.codeType, c.merge), c.result);
        }
    }
    EXPECT_EQ(fnGetDataTypeName(2), QStringLiteral("個人"));
    EXPECT_THROW(fnGetDataTypeName(0), TDataKindError);

    // The reader stops at an unknown kind; what it read so far stays.
    exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET DATATYPE=2, CODETYPE=5"));
    connect();
    EXPECT_FALSE(fnGetAccInfo(*DM));
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("基本情報の取得に失敗しました。")));
    // The reader does not let the exception out: its sentence arrives inside the reported message,
    // and the caller sees false.
    EXPECT_TRUE(m_sink.last().text.contains(codeSentence + QStringLiteral("(CodeType=5)")));
    EXPECT_EQ(AccInf.DATATYPE, 2);
    EXPECT_EQ(AccInf.DATATYPENAME, QStringLiteral("個人"));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

TEST_F(CompanyInfoTest, LayoutOfTheDataSetGoesToTheHooks)
{
    // Only data type 3 with code type 1 has the medical layout. The private clinic 2/3 keeps the
    // standard one, with 39 cash-flow items instead of 38.
    struct Case {
        const char *what;
        int dataType, codeType;
        bool medical;
        int cashFlowItems;
        int honbuUse;
    } cases[] = {
        {"corporation", 1, 1, false, 39, 0},
        {"private clinic", 2, 3, false, 39, 0},
        {"medical corporation", 3, 1, true, 38, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DM->fnAccDatDisConnected();
        copyDb("tvacc2", "dat");
        exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET DATATYPE=%1, CODETYPE=%2").arg(c.dataType).arg(c.codeType));
        // Set for all three cases, so that the 1 in SITEN_HonbuUse comes from the medical layout
        // together with this value and not from the value alone.
        exec(m_dat, QStringLiteral("UPDATE SISETUMST SET JK_JIGYOU=16 WHERE SCODE='00'"));
        QList<bool> layouts;
        QList<int> versionsSeen;
        TDataSetOpenHooks hooks;
        hooks.setKGroupCodeTable = [&](bool medical) { layouts << medical; };
        // Records the version at the moment of the call. A call made before the version was read
        // would leave another number than 17 in the list.
        hooks.initZeiRituList = [&] { versionsSeen << AccInf.DataVerMajor; };
        SetDataSetOpenHooks(hooks);
        // Emptied so that the size checked below comes from this load and not from the previous
        // case.
        ClearSikinguriItemTable();
        connect();
        ASSERT_TRUE(fnGetAccInfo(*DM));
        // Comparing the whole list also proves that the hook ran exactly once per load.
        EXPECT_EQ(layouts, QList<bool>{c.medical});
        EXPECT_EQ(AccInf.ZaimuDataType, c.medical ? vqztJorvaKesh : vqztBasic);
        EXPECT_EQ(SikinguriItemTable.size(), c.cashFlowItems);
        EXPECT_EQ(AccInf.SITEN_HonbuUse, c.honbuUse);
        // The tax rates are rebuilt once the data version is known.
        EXPECT_EQ(versionsSeen, QList<int>{17});
    }
    // The overload answers for any kind and calls the hook as well.
    QList<bool> layouts;
    // Replaces the whole set of hooks, including those of the loop, whose lists no longer exist.
    TDataSetOpenHooks hooks;
    hooks.setKGroupCodeTable = [&](bool medical) { layouts << medical; };
    SetDataSetOpenHooks(hooks);
    EXPECT_EQ(GetZaimuDataType(3, 1), vqztJorvaKesh);
    EXPECT_EQ(GetZaimuDataType(3, 2), vqztBasic);
    EXPECT_EQ(layouts, (QList<bool>{true, false}));
    // Empty hooks are simply not called.
    SetDataSetOpenHooks({});
    EXPECT_EQ(GetZaimuDataType(3, 1), vqztJorvaKesh);
}

// The major version decides which setting holds the password. Version 6 takes the plain one,
// version 17 only the V2 one: with V2 empty or unreadable the password is empty, and neither the
// plain "old" is used instead nor a message reported.
TEST_F(CompanyInfoTest, DataPasswordOfOldAndNewKind)
{
    TEasyEncodeInfo info;
    info.EncodeLength = 8;
    info.ValidLength = 8;
    info.SecretKey = EasyCipherDefaultKey();
    info.BasicText = QStringLiteral("pw12");
    ASSERT_TRUE(EasyEncode(info));
    const QString scrambled = info.EncodeText;
    // Guards the table: if the encoded text equalled the plain one, the version 17 case would pass
    // without any decoding.
    ASSERT_NE(scrambled, QStringLiteral("pw12"));

    // The blanks around the values are half-width and full-width; both kinds are trimmed, for V2
    // before it is decoded.
    struct Case {
        const char *what;
        int major;
        QString plain, v2;
        QString expected;
    } cases[] = {
        {"version 6 takes the plain setting trimmed", 6, QStringLiteral(" abc　"), scrambled, QStringLiteral("abc")},
        {"version 17 decodes the new setting", 17, QStringLiteral("old"), QStringLiteral("　") + scrambled + QStringLiteral(" "),
         QStringLiteral("pw12")},
        {"version 17 without the new setting", 17, QStringLiteral("old"), QString(), QString()},
        {"version 17 with an unreadable value", 17, QStringLiteral("old"), QStringLiteral("!#$%"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DM->fnAccDatDisConnected();
        copyDb("tvacc2", "dat");
        exec(m_dat, QStringLiteral("UPDATE ACCVERSION SET MAJOR=%1").arg(c.major));
        // Both settings are written in each case, so taking the wrong one shows in the result.
        setting(QStringLiteral("データパスワード"), QStringLiteral("文字"), c.plain);
        setting(QStringLiteral("データパスワードV2"), QStringLiteral("文字"), c.v2);
        connect();
        ASSERT_TRUE(fnGetAccInfo(*DM));
        EXPECT_EQ(AccInf.DataVerMajor, c.major);
        EXPECT_EQ(AccInf.DataPassword, c.expected);
        EXPECT_EQ(m_sink.count(), 0);
    }
}

// Loading copies the stored texts into AccInf still sealed; only the Decrypt functions open them.
// A value that cannot be decrypted therefore does not keep the data set from opening.
TEST_F(CompanyInfoTest, MyNumberIsDecryptedOnlyWhenAsked)
{
    // Installed before the first EncryptString, so that sealing and the later decryption use the
    // same key.
    SetStringCrypt(std::make_shared<AesGcmStringCrypt>(QStringLiteral("test key of the cipher")));
    const QString sealedPassword = EncryptString(QStringLiteral("kanri-pw"), QString(), 8);
    ASSERT_FALSE(sealedPassword.isEmpty());
    setting(QStringLiteral("＃USE"), QStringLiteral("整数"), QStringLiteral("1"));
    setting(QStringLiteral("＃KEY"), QStringLiteral("文字"), sealedPassword);
    setting(QStringLiteral("＃VALUE"), QStringLiteral("文字"), QStringLiteral("written-by-another-library"));
    connect();
    ASSERT_TRUE(fnGetAccInfo(*DM)); // opens although one value cannot be read
    EXPECT_EQ(AccInf.UseMyNumberKbn, 1);
    EXPECT_EQ(AccInf.MyNumberPassWord, sealedPassword);
    EXPECT_EQ(AccInf.MyNumber, QStringLiteral("written-by-another-library"));

    const StringCryptResult password = DecryptMyNumberPassWord(AccInf);
    EXPECT_TRUE(password.available);
    EXPECT_EQ(password.text, QStringLiteral("kanri-pw"));
    // A failed decryption is told by available. The text stays empty, so the sealed value is not
    // handed on as if it were the number.
    const StringCryptResult number = DecryptMyNumber(AccInf);
    EXPECT_FALSE(number.available);
    EXPECT_TRUE(number.text.isEmpty());
    // The decrypted password must not turn up in a reported message.
    for (const auto &entry : m_sink.entries())
        EXPECT_FALSE(entry.text.contains(QStringLiteral("kanri-pw")));

    // Nothing stored: nothing available.
    TACCINF empty;
    EXPECT_FALSE(DecryptMyNumber(empty).available);
}

TEST_F(CompanyInfoTest, PriorYearsAndAuditDefault)
{
    // Where ZKISHU and ZZKISHU are NULL, the earlier years are counted back in steps of 12 months.
    // A stored start may shorten a year: 2023-10-01 to 2024-03-31 are 6 months. The default for
    // closing entries is TRUE for the fix dates 2024-06-30 and 2025-03-31, both quarter ends of
    // the year, and FALSE for 2024-07-15.
    struct Case {
        const char *what;
        const char *zkishu;  // SQL value
        const char *zzkishu; // SQL value
        const char *fixDate; // SQL value
        TDateTime priorStart, priorEnd, twoBackStart;
        int priorMonths;
        bool kessanSiwake;
        const char *storedDefault;
    } cases[] = {
        {"stored prior years", "'2023-10-01'", "'2022-10-01'", "'2024-06-30'", date(2023, 10, 1), date(2024, 3, 31),
         date(2022, 10, 1), 6, true, "TRUE"},
        {"prior years missing", "NULL", "NULL", "'2024-07-15'", date(2023, 4, 1), date(2024, 3, 31),
         date(2022, 4, 1), 12, false, "FALSE"},
        {"fixed on the year end", "NULL", "NULL", "'2025-03-31'", date(2023, 4, 1), date(2024, 3, 31),
         date(2022, 4, 1), 12, true, "TRUE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DM->fnAccDatDisConnected();
        copyDb("tvacc2", "dat");
        // The case texts are finished SQL values with their own quotes, which lets NULL go through
        // the same place holders.
        exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET ZKISHU=%1, ZZKISHU=%2, KANSA_FIXDATE=%3")
                        .arg(QLatin1String(c.zkishu), QLatin1String(c.zzkishu), QLatin1String(c.fixDate)));
        connect();
        ASSERT_TRUE(fnGetAccInfo(*DM));
        EXPECT_EQ(AccInf.KISHU_A[1], c.priorStart);
        EXPECT_EQ(AccInf.KIMATU_A[1], c.priorEnd);
        EXPECT_EQ(AccInf.KAISI_A[1], c.priorStart);
        EXPECT_EQ(AccInf.KISHU_A[2], c.twoBackStart);
        // The year two back ends the day before the prior one starts: with a start of 2023-10-01
        // that is 2023-09-30.
        EXPECT_EQ(AccInf.KIMATU_A[2], IncDays(-1, c.priorStart));
        EXPECT_EQ(AccInf.KikanTsukisu[1], c.priorMonths);
        EXPECT_EQ(AccInf.KANSA_FIXKessanSiwake, c.kessanSiwake);
        DM->fnAccDatDisConnected();
        // The default worked out on loading is also stored in the data set.
        EXPECT_EQ(stored(QStringLiteral("監査処理＿決算仕訳含む")), QString::fromLatin1(c.storedDefault));
    }
}

// With ACCTIME set, the loaded period is not the stored year. It starts the day after the year end
// 2025-03-31 and runs three months to 2025-06-30; the closing day stays 99.
TEST_F(CompanyInfoTest, AccountingTimeMovesThePeriodOn)
{
    // Must be set before the load, which works out the period.
    SystemDef.ACCTIME = 1;
    connect();
    ASSERT_TRUE(fnGetAccInfo(*DM));
    EXPECT_EQ(AccInf.SIME, 99);
    EXPECT_EQ(AccInf.KISHU, date(2025, 4, 1));
    EXPECT_EQ(AccInf.KIMATU, date(2025, 6, 30));
    EXPECT_EQ(AccInf.KAISI, date(2025, 4, 1));
    EXPECT_EQ(AccInf.KISHU_A[0], date(2025, 4, 1));
}

TEST_F(CompanyInfoTest, ReadOnlyAccessByProductKindOrFlag)
{
    // Kinds 1 and 2 are read-only whatever the flag says; kinds 0 and 3 follow Read_Only. No
    // database is needed, as the function reads just these two globals.
    struct Case {
        std::uint8_t seihin;
        int readOnly;
        int expected;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 0}, {3, 1, 1}};
    for (const Case &c : cases) {
        SeihinKbn = c.seihin;
        AccInf.Read_Only = c.readOnly;
        // The cast prints the kind as a number; a std::uint8_t would be printed as a character.
        EXPECT_EQ(GetDataAccessKbn(), c.expected) << int(c.seihin) << "/" << c.readOnly;
    }
}

TEST_F(CompanyInfoTest, MissingRowOrConnectionIsReported)
{
    // The load does not connect by itself: without a connection it reports one message and answers
    // false.
    EXPECT_FALSE(fnGetAccInfo(*DM)); // not connected
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("基本情報の取得に失敗しました。")));

    exec(m_dat, QStringLiteral("DELETE FROM ACCDEF1"));
    connect();
    EXPECT_FALSE(fnGetAccInfo(*DM));
    // The messages add up over both failures, so the second one makes the count 2.
    ASSERT_EQ(m_sink.count(), 2);
    EXPECT_TRUE(m_sink.last().text.contains(QStringLiteral("基本設定(ACCDEF1)のレコードが見つかりませんでした。")));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

} // namespace

namespace {

// A closing day other than 1..28 or month end (99) would fold every period cell
// onto the first days of the year: such a data set is refused, naming the day.
TEST_F(CompanyInfoTest, ClosingDaysOutsideTheCalendarAreRefused)
{
    // The edges of the accepted range: 1 and 28 are the outermost plain days, 0 and 29 the first
    // ones outside, and 99 stands for month end.
    const struct {
        int sime;
        bool accepted;
    } cases[] = {{0, false}, {31, false}, {29, false}, {99, true}, {28, true}, {1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sime);
        // All rounds share one copy of the data set, each overwriting the day of the round before.
        exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET SIME=%1").arg(c.sime));
        connect();
        // The sink is not cleared between rounds, so the messages are counted from here.
        const int before = m_sink.count();
        EXPECT_EQ(fnGetAccInfo(*DM), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(AccInf.SIME, c.sime);
            EXPECT_EQ(m_sink.count(), before);
        } else {
            ASSERT_EQ(m_sink.count(), before + 1);
            // The message must name the refused day, for example 締日（31）.
            EXPECT_TRUE(m_sink.last().text.contains(QStringLiteral("締日（%1）").arg(c.sime)))
                << m_sink.last().text.toStdString();
        }
        // Closed at the end of the round, so that the next edit is made without an open connection
        // and the next load starts with a new one.
        DM->fnAccDatDisConnected();
    }
}

} // namespace
