/*
 * Runs the typed setting functions against real tables and checks the stored rows as well as the
 * returned values. SYSREG and SYSTEMINI are reached through the DEF connection, SISETREG, TUSIN_ID
 * and ACCDEF1 through the DAT one. Typically a value goes in by a first read with a default or by
 * a write, is read back by the matching function, and is compared with the raw row. Two globals
 * take part: SystemDef.OPCODE stands in for an operator number that a call leaves out, and AccInf
 * holds the relay accounts. The error cases also pin who reports a failure and whether the
 * transaction stays open.
 */
#include "database/TypedSettingRows.h"

#include "foundation/SettingText.h"

#include "StoreTestFixture.h"

namespace {

class TypedSettingRowsTest : public SettingsStoreTest {
protected:
    // Rows come back as their columns joined by "|". COALESCE keeps a null text apart from an
    // empty one: "U|謎|<null>" against "D|日付|".
    QStringList sysreg(int opcode)
    {
        return defRows(QStringLiteral("SELECT SCODE,STYPE,COALESCE(STEXT,'<null>') FROM SYSREG WHERE OPCODE=%1 "
                                      "ORDER BY SCODE")
                           .arg(opcode));
    }
    QStringList sisetreg()
    {
        return datRows(QStringLiteral("SELECT SCODE,RGROUP,RCODE,RTYPE,COALESCE(RTEXT,'<null>') FROM SISETREG "
                                      "ORDER BY SCODE,RGROUP,RCODE"));
    }
    // A bare literal would make a QVariant of int; this one holds a qlonglong whatever the
    // literal.
    static QVariant i64(qint64 v) { return QVariant::fromValue<qlonglong>(v); }
};

// ------------------------------------------------------------------ SYSREG

TEST_F(TypedSettingRowsTest, SysRegFirstReadStoresTheDefaultPerType)
{
    // The default is given as text and converted by the type: an empty text reads as one blank for
    // Text and as 0 for Integer. Currency counts in ten-thousandths, so "99.99" is raw 999900.
    // Float is not a supported type here, and its answer is the text "Data Type Error", not an
    // invalid value.
    const struct {
        const char *field;
        QString type;
        const char *def;
        QVariant expected;
    } cases[] = {
        {"V1", settingtype::Text, "", QStringLiteral(" ")},
        {"V2", settingtype::Integer, "", i64(0)},
        {"V3", settingtype::Integer, "12", i64(12)},
        {"V4", settingtype::Bool, "true", false}, // exactly "TRUE" only
        {"V5", settingtype::Bool, "TRUE", true},
        {"V6", settingtype::Date, "2024/04/01", QVariant::fromValue(TDateTime::encode(2024, 4, 1))},
        {"V7", settingtype::Money, "99.99", QVariant::fromValue(Currency::fromRaw(999900))},
        {"V8", settingtype::Float, "1.5", QStringLiteral("Data Type Error")},
    };
    // The field names ascend from V1 to V8, so the order of the cases is also the ORDER BY SCODE
    // order.
    QStringList expectedRows;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        const QString field = QString::fromLatin1(c.field);
        const QString def = QString::fromUtf8(c.def);
        EXPECT_TRUE(sameSettingValue(funcGetSysReg(*DM, field, c.type, def, 10012), c.expected));
        // By now the row exists, so the new default "9" must be ignored: V3 still reads 12.
        EXPECT_TRUE(sameSettingValue(funcGetSysReg(*DM, field, c.type, QStringLiteral("9"), 10012), c.expected));
        // The row keeps the default as it was given, not the converted value: V4 stores "true"
        // though it reads as false, and V8 stores "1.5".
        expectedRows << field + QLatin1Char('|') + c.type + QLatin1Char('|') + def;
    }
    EXPECT_EQ(sysreg(10012), expectedRows);
    // Rows belong to one operator number; the next number sees none of them.
    EXPECT_TRUE(sysreg(10013).isEmpty());
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(TypedSettingRowsTest, SysRegWriteInsertsOrUpdatesForTheOperator)
{
    SystemDef.OPCODE = 10011;
    // An empty date is stored as an empty text, not as null, and reads back as an empty date.
    funcPutSysReg(*DM, QStringLiteral("D"), settingtype::Date, QVariant::fromValue(TDateTime()));
    funcPutSysReg(*DM, QStringLiteral("N"), settingtype::Integer, 5);
    // An existing row keeps its type; only the text changes.
    funcPutSysReg(*DM, QStringLiteral("N"), settingtype::Money, QVariant::fromValue(Currency::fromRaw(70000)));
    // A type name that is not known still makes a row under that name, but the value is dropped
    // and the text is null.
    funcPutSysReg(*DM, QStringLiteral("U"), QStringLiteral("謎"), QStringLiteral("x"), 10012);
    // N was written as 5 and then as money of raw 70000, which is 7.0000 and is stored as "7". The
    // type stays 整数, so the row can still be read as an integer.
    EXPECT_EQ(sysreg(10011), (QStringList{QStringLiteral("D|日付|"), QStringLiteral("N|整数|7")}));
    EXPECT_EQ(sysreg(10012), QStringList{QStringLiteral("U|謎|<null>")});
    EXPECT_TRUE(sameSettingValue(funcGetSysReg(*DM, QStringLiteral("N"), settingtype::Integer, QString()), i64(7)));
    EXPECT_TRUE(sameSettingValue(funcGetSysReg(*DM, QStringLiteral("D"), settingtype::Date, QString()),
                                 QVariant::fromValue(TDateTime())));
}

TEST_F(TypedSettingRowsTest, SysRegErrorsAreReportedAndGiveNoValue)
{
    // SCODE holds 40 characters.
    const QString tooLong(60, QLatin1Char('F'));
    // A failed read gives an invalid QVariant, not the default, so a caller can tell the two
    // apart.
    EXPECT_FALSE(funcGetSysReg(*DM, tooLong, settingtype::Text, QStringLiteral("x"), 1).isValid());
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("システム共通変数の取得に失敗しました。")));
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());

    // Within the caller's transaction the error is reported, the transaction stays.
    DM->IBTransactionDEF.start();
    funcPutSysReg(*DM, tooLong, settingtype::Text, QStringLiteral("x"), 1);
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("システム共通変数の保存に失敗しました。")));
    // The failed write neither throws nor rolls back here; ending the transaction is left to
    // whoever started it.
    EXPECT_TRUE(DM->IBTransactionDEF.inTransaction());
    DM->IBTransactionDEF.rollback();
}

// ---------------------------------------------------------------- SISETREG

TEST_F(TypedSettingRowsTest, SisetRegReadsByItsOwnRules)
{
    // These rules differ from those of SYSREG: an empty text stays empty, an empty flag reads as
    // true, and "false" is recognised in any mix of case. The default is a QVariant, so money can
    // be passed as a Currency.
    const struct {
        const char *field;
        QString type;
        QVariant def;
        QVariant expected;
    } cases[] = {
        {"empty", settingtype::Text, QString(), QString()}, // stays empty
        {"flag", settingtype::Bool, QStringLiteral("true"), true},
        {"flagEmpty", settingtype::Bool, QString(), true},
        {"flagOff", settingtype::Bool, QStringLiteral("FaLsE"), false},
        {"amount", settingtype::Money, QVariant::fromValue(Currency::fromRaw(25000)),
         QVariant::fromValue(Currency::fromRaw(25000))},
        {"stamp", settingtype::DateTime, QStringLiteral("2024/04/01 13:05:09"),
         QVariant::fromValue(TDateTime::fromDateTime(QDate(2024, 4, 1), QTime(13, 5, 9)))},
        {"float", settingtype::Float, QStringLiteral("1.5"), QStringLiteral("Data Type Error")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_TRUE(sameSettingValue(
            fnGetSisetuItem(*DM, QStringLiteral("0001"), QStringLiteral("G"), QString::fromLatin1(c.field), c.type, c.def),
            c.expected));
    }
    // Each case has a field of its own, so one row per case is expected, the unsupported Float
    // included.
    EXPECT_EQ(sisetreg().size(), int(std::size(cases)));
    // Raw 25000 divided by 10000 is stored as "2.5", without trailing zeros.
    EXPECT_TRUE(sisetreg().contains(QStringLiteral("0001|G|amount|金額|2.5")));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

TEST_F(TypedSettingRowsTest, SisetRegWriteChangesOnlyExistingRows)
{
    // Unlike the SYSREG write, this one inserts nothing when the row is missing, and the value is
    // lost without an error.
    pcPutSisetuItem(*DM, QStringLiteral("0001"), QStringLiteral("G"), QStringLiteral("never"), settingtype::Text,
                    QStringLiteral("lost"));
    EXPECT_TRUE(sisetreg().isEmpty());

    // The read creates the row with its default; without it the write below would have nothing to
    // change.
    fnGetSisetuItem(*DM, QStringLiteral("0001"), QStringLiteral("G"), QStringLiteral("day"), settingtype::Date,
                    QString());
    pcPutSisetuItem(*DM, QStringLiteral("0001"), QStringLiteral("G"), QStringLiteral("day"), settingtype::Date,
                    QVariant::fromValue(TDateTime::encode(2024, 12, 31)));
    EXPECT_EQ(sisetreg(), QStringList{QStringLiteral("0001|G|day|日付|2024/12/31")});
    EXPECT_TRUE(sameSettingValue(fnGetSisetuItem(*DM, QStringLiteral("0001"), QStringLiteral("G"),
                                                 QStringLiteral("day"), settingtype::Date, QString()),
                                 QVariant::fromValue(TDateTime::encode(2024, 12, 31))));
}

TEST_F(TypedSettingRowsTest, SisetRegErrorsAreReported)
{
    // The facility code holds four characters.
    EXPECT_FALSE(fnGetSisetuItem(*DM, QStringLiteral("000001"), QStringLiteral("G"), QStringLiteral("f"),
                                 settingtype::Text, QString())
                     .isValid());
    pcPutSisetuItem(*DM, QStringLiteral("000001"), QStringLiteral("G"), QStringLiteral("f"), settingtype::Text,
                    QStringLiteral("x"));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("施設別保存項目の参照に失敗しました。")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("施設別保存項目の登録に失敗しました。")));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

// --------------------------------------------------------------- SYSTEMINI

TEST_F(TypedSettingRowsTest, SystemIniRoundTripAndMissingRow)
{
    // The stale values show that a read without a row resets every field except Rec, which is the
    // key, and still counts as success.
    TSystemIniRec rec;
    rec.Rec = 77;
    rec.Info1 = 9;
    rec.InfoText = QStringLiteral("stale");
    EXPECT_TRUE(GetSysIni(*DM, rec));
    EXPECT_EQ(rec, (TSystemIniRec{77, 0, 0, 0, 0, 0, QString()}));

    const TSystemIniRec first{77, 1, 2, 3, 4, 5, QStringLiteral("情報")};
    EXPECT_TRUE(SetSysIni(*DM, first));
    // The second write must update the same row. Its -1 and 0 replace 1 and 2, so a zero or
    // negative number is written like any other.
    const TSystemIniRec second{77, -1, 0, 30, 40, 50, QStringLiteral("更新")};
    EXPECT_TRUE(SetSysIni(*DM, second));
    TSystemIniRec back;
    back.Rec = 77;
    EXPECT_TRUE(GetSysIni(*DM, back));
    EXPECT_EQ(back, second);
    EXPECT_EQ(defRows(QStringLiteral("SELECT COUNT(*) FROM SYSTEMINI WHERE REC=77")), QStringList{QStringLiteral("1")});
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
}

TEST_F(TypedSettingRowsTest, SystemIniErrorIsReportedOnlyInOwnTransaction)
{
    // SSTR holds 4000 characters.
    const TSystemIniRec tooLong{5, 0, 0, 0, 0, 0, QString(5000, QLatin1Char('x'))};
    // With no transaction open the function uses its own: the failure is shown, the answer is
    // false and nothing stays open.
    EXPECT_FALSE(SetSysIni(*DM, tooLong));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。")));
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());

    // Emptied so that the count below speaks for the second call alone.
    m_sink.clear();
    DM->IBTransactionDEF.start();
    // Inside the caller's transaction the same failure is thrown and no message is shown, whereas
    // funcPutSysReg reports in that case too.
    EXPECT_THROW(SetSysIni(*DM, tooLong), fb::Error);
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_TRUE(DM->IBTransactionDEF.inTransaction());
    DM->IBTransactionDEF.rollback();
}

// ------------------------------------------------- relay accounts and XSTR

TEST_F(TypedSettingRowsTest, RelayAccountsRoundTripThroughAccInf)
{
    AccInf.WEB_HOLDER2[2] = QStringLiteral("holder-2");
    AccInf.PASWORD2[2] = QStringLiteral("pass-2");
    // Record number first, then the index into AccInf: entry 2 is written to record 3. The next
    // call gives the texts directly and replaces that same record.
    UpdateRelayServerInfo(*DM, 3, 2);
    UpdateRelayServerInfo(*DM, 3, QStringLiteral("holder-3"), QStringLiteral("pass-3"));
    // Record number 0 is a row like any other.
    UpdateRelayServerInfo(*DM, 0, QStringLiteral("zero"), QStringLiteral("p0"));
    UpdateRelayServerInfo(*DM, 0, QStringLiteral("zero-b"), QStringLiteral("p0b"));
    EXPECT_EQ(datRows(QStringLiteral("SELECT REC,HOLDER,PASWORD FROM TUSIN_ID ORDER BY REC")),
              (QStringList{QStringLiteral("0|zero-b|p0b"), QStringLiteral("3|holder-3|pass-3")}));

    AccInf.WEB_HOLDER2[5] = QStringLiteral("old");
    // The direction is from the table into AccInf: record 3 overwrites entry 5.
    SetRelayServerInfo(*DM, 3, 5);
    EXPECT_EQ(AccInf.WEB_HOLDER2[5], QStringLiteral("holder-3"));
    EXPECT_EQ(AccInf.PASWORD2[5], QStringLiteral("pass-3"));
    // A missing row leaves the entry empty; an index outside 0..5 changes nothing.
    SetRelayServerInfo(*DM, 9, 5);
    EXPECT_TRUE(AccInf.WEB_HOLDER2[5].isEmpty());
    EXPECT_TRUE(AccInf.PASWORD2[5].isEmpty());
    // Index 6 wrapped round, or -1 raised to the lowest index, would land on entry 0, so its text
    // shows that neither happens.
    AccInf.WEB_HOLDER2[0] = QStringLiteral("keep");
    SetRelayServerInfo(*DM, 3, 6);
    SetRelayServerInfo(*DM, 3, -1);
    EXPECT_EQ(AccInf.WEB_HOLDER2[0], QStringLiteral("keep"));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

TEST_F(TypedSettingRowsTest, RelayAccountsWithoutTheTableStayEmpty)
{
    // The connection is closed while the table is dropped, since Firebird can refuse to drop a
    // table that another connection has in use. It must be open again before the calls below.
    DM->IBDatabaseDAT.disconnect();
    datExec(QStringLiteral("DROP TABLE TUSIN_ID"));
    DM->IBDatabaseDAT.connect({m_datFile, QStringLiteral("SYSDBA"), QString()});
    AccInf.WEB_HOLDER2[1] = QStringLiteral("old");
    AccInf.PASWORD2[1] = QStringLiteral("old");
    // For a read, a missing table counts as a missing row: the entry is emptied and no error
    // reaches the caller.
    SetRelayServerInfo(*DM, 1, 1);
    EXPECT_TRUE(AccInf.WEB_HOLDER2[1].isEmpty());
    EXPECT_TRUE(AccInf.PASWORD2[1].isEmpty());
    // Writing needs the table: the error passes to the caller.
    EXPECT_THROW(UpdateRelayServerInfo(*DM, 1, QStringLiteral("h"), QStringLiteral("p")), fb::Error);
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

TEST_F(TypedSettingRowsTest, CompanyFreeTextRoundTrip)
{
    SetAccInfoXStrField(*DM, QStringLiteral("自由記述"));
    QString value = QStringLiteral("stale");
    GetAccInfoXStrField(*DM, value);
    EXPECT_EQ(value, QStringLiteral("自由記述"));
    // The text lives in the ACCDEF1 row with REC=1.
    EXPECT_EQ(datRows(QStringLiteral("SELECT XSTR FROM ACCDEF1 WHERE REC=1")), QStringList{QStringLiteral("自由記述")});

    // A write that fails inside the caller's transaction leaves it to the caller.
    DM->IBTransactionDAT.start();
    EXPECT_THROW(SetAccInfoXStrField(*DM, QString(5000, QLatin1Char('x'))), fb::Error);
    EXPECT_TRUE(DM->IBTransactionDAT.inTransaction());
    DM->IBTransactionDAT.rollback();
    // After the rollback the text from the first write is still there.
    GetAccInfoXStrField(*DM, value);
    EXPECT_EQ(value, QStringLiteral("自由記述"));
}

} // namespace
