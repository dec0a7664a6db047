// The tax-method settings store on a copy of the test data set.
#include "TaxDataSetFixture.h"
#include "tax/TaxKazeiSetStore.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Adds direct SQL access to the two places the store keeps its settings: the row of
// TAX_KAZEIHOUSIKI and the ACCREG rows of the group 消費税設定. The helpers go past the store, so a
// test compares its record with what the database really holds.
class TaxKazeiSetStoreTest : public TaxDataSetTest {
protected:
    // A call makes a new store, so calling it again after a save reads the database and not the
    // first store's working record. The tests finish their changes to acc before they call it.
    // With dataAccessKbn 1 the data set may only be read; 0 lets the store create and save.
    std::unique_ptr<TTaxKazeiSetStore> store(int dataAccessKbn = 0)
    {
        return std::make_unique<TTaxKazeiSetStore>(*DM, acc, dataAccessKbn);
    }
    int settingRows() { return value(QStringLiteral("SELECT COUNT(*) FROM ACCREG WHERE AGROUP='消費税設定'")).toInt(); }
    QString setting(const QString &code)
    {
        // The code is put into the SQL text itself, so it must not hold a quote.
        return value(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='消費税設定' AND ACODE='%1'").arg(code));
    }
    void setSetting(const QString &code, const QString &type, const QString &text)
    {
        // A plain insert that does not look for an existing row. Use it for a code the data set
        // does not hold yet, before a writable store has added its defaults.
        exec(QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('消費税設定',:C,:T,:X)"),
             [&](fb::Query &q) {
                 q.paramByName(QStringLiteral("C")).setString(code);
                 q.paramByName(QStringLiteral("T")).setString(type);
                 q.paramByName(QStringLiteral("X")).setString(text);
             });
    }
    // A stored row with a period and a few values.
    void storeRow(TDateTime kaisi, TDateTime owari, const QString &extra = QString())
    {
        // REC is fixed at 1, the number the store also gives its default row, so call this once in
        // a test and before a writable store has read the settings.
        exec(QStringLiteral("INSERT INTO TAX_KAZEIHOUSIKI (REC, KIKAN_KAISI, KIKAN_SYURYO) VALUES (1, :A, :B)"),
             [&](fb::Query &q) {
                 q.paramByName(QStringLiteral("A")).setDate(kaisi.toDate());
                 q.paramByName(QStringLiteral("B")).setDate(owari.toDate());
             });
        // extra is the SET list of an UPDATE, such as "MINASIRITU1=85, SCODE='01'"; text values
        // bring their own quotes.
        if (!extra.isEmpty())
            exec(QStringLiteral("UPDATE TAX_KAZEIHOUSIKI SET ") + extra + QStringLiteral(" WHERE REC=1"));
    }
};

// The parameter is acc.DATATYPE; 2 is the individual, who has another tax address and one more
// stored code.
class TaxKazeiSetDefaultsTest : public TaxKazeiSetStoreTest, public ::testing::WithParamInterface<int> {};

TEST_P(TaxKazeiSetDefaultsTest, ADataSetWithoutSettingsGetsTheDefaults)
{
    acc.DATATYPE = GetParam();
    acc.TAXKANNI = 1;
    acc.AO_ADD1 = QStringLiteral("大阪府");
    acc.AO_SIMEI = QStringLiteral("山田太郎");
    // On an empty table this one read creates the row and the codes and returns the finished
    // record, so the test can check both sides of the same call.
    const TTAXPAR r = store()->KazeiSetRec();

    // The period is that of the fiscal year, the rates are whole percentages, and 1899/12/30 is
    // how the zero date is stored. The last column, the tax office, is empty.
    EXPECT_EQ(rows(QStringLiteral("SELECT REC, KIKAN_KAISI, KIKAN_SYURYO, SINKOKU_KUBUN, MINASIRITU1, MINASIRITU2, "
                                  "MINASIRITU3, MINASIRITU4, MINASIRITU5, MINASIRITU6, FUHYO22_KAZEI_COPY, "
                                  "FUHYO52_KAZEI_COPY, TEISYUTUBI, ZEIMUSYO FROM TAX_KAZEIHOUSIKI")),
              QStringList{QStringLiteral("1|2024/04/01|2025/03/31|1|90|80|70|60|50|40|1|1|1899/12/30|")});
    // The table holds a percentage and the record a fraction: 90 becomes 0.9.
    EXPECT_EQ(r.SIR_RATE1, dec("0.9"));
    EXPECT_EQ(r.SIR_RATE2, dec("0.8"));
    EXPECT_EQ(r.SIR_RATE3, dec("0.7"));
    EXPECT_EQ(r.SIR_RATE4, dec("0.6"));
    EXPECT_EQ(r.SIR_RATE5, dec("0.5"));
    EXPECT_EQ(r.SIR_RATE6, dec("0.4"));
    EXPECT_EQ(r.Fuhyo22_Kazei_Copy, 1);
    EXPECT_EQ(r.Fuhyo52_Kazei_Copy, 1);
    EXPECT_EQ(r.SiireKeisan, 1);
    EXPECT_EQ(r.UriageKeisan, 0);
    EXPECT_EQ(r.KAZE, 1);
    EXPECT_EQ(r.KAISI, ymd(2024, 4, 1));
    EXPECT_EQ(r.OWARI, ymd(2025, 3, 31));
    // The stored 1899/12/30 comes back as a default TDateTime, which stands for no date.
    EXPECT_EQ(r.Teisyutubi, TDateTime());
    EXPECT_EQ(r.SinkokuYousikiKbn, 7);
    EXPECT_EQ(r.TeisyutuFuhyo, -1);
    EXPECT_EQ(r.SelJigyoKbn, 2);
    EXPECT_EQ(r.KubunkisaiSeikyusyoKeisanKbn, 1);
    EXPECT_EQ(r.YagouPrintKbn, 1);
    EXPECT_EQ(r.SINKOKU_NAM, QStringLiteral("確定"));
    EXPECT_EQ(r.TAX_RATE1, yen(3));
    EXPECT_EQ(r.NEW_TAX_RATE1, yen(5));
    EXPECT_FALSE(r.Now.isZero());
    // An individual's place of tax payment comes from AO_ADD1. The representative is still taken
    // from the row, so the AO_SIMEI set above does not show up in it.
    if (GetParam() == 2) {
        EXPECT_EQ(r.Nouzeiti1, QStringLiteral("大阪府"));
        EXPECT_EQ(r.Daihyou, QString()); // the row's (empty) representative
    } else {
        EXPECT_EQ(r.Nouzeiti1, acc.ADD1);
    }
    EXPECT_EQ(r.Yagou, acc.SHOUGOU);

    // Every code of the group, the print flag of the trade name only for individuals.
    EXPECT_EQ(settingRows(), GetParam() == 2 ? 24 : 23);
    EXPECT_EQ(setting(QStringLiteral("仕入計算方式")), QStringLiteral("1"));
    EXPECT_EQ(setting(QStringLiteral("税額特計＿売＿区分１")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT ATYPE FROM ACCREG WHERE AGROUP='消費税設定' AND ACODE='免税期間の売上金額'")),
              QStringLiteral("金額"));
    // The read that creates the defaults must also end its transaction.
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

INSTANTIATE_TEST_SUITE_P(DataTypes, TaxKazeiSetDefaultsTest, ::testing::Values(1, 2, 3));

TEST_F(TaxKazeiSetStoreTest, AReadOnlyDataSetIsReadWithDefaultsAndNotWritten)
{
    // The defaults live in the returned record alone: the table stays empty and no code is added.
    const TTAXPAR r = store(1)->KazeiSetRec();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TAX_KAZEIHOUSIKI")), QStringLiteral("0"));
    EXPECT_EQ(settingRows(), 0);
    EXPECT_EQ(r.SIR_RATE1, dec("0.9"));
    EXPECT_EQ(r.SIR_RATE6, dec("0.4"));
    EXPECT_EQ(r.KAISI, ymd(2024, 4, 1));
    EXPECT_EQ(r.OWARI, ymd(2025, 3, 31));
    EXPECT_EQ(r.SiireKeisan, 1);
    EXPECT_EQ(r.Fuhyo22_Kazei_Copy, 1);

    // What is stored is still read.
    storeRow(ymd(2024, 4, 1), ymd(2024, 9, 30), QStringLiteral("MINASIRITU1=85, ZEIMUSYO='麹町'"));
    setSetting(QStringLiteral("売上計算方式"), QStringLiteral("整数"), QStringLiteral("1"));
    const TTAXPAR s = store(1)->KazeiSetRec();
    EXPECT_EQ(s.SIR_RATE1, dec("0.85"));
    EXPECT_EQ(s.Zeimusyo, QStringLiteral("麹町"));
    EXPECT_EQ(s.OWARI, ymd(2024, 9, 30));
    EXPECT_EQ(s.UriageKeisan, 1);
    // Still the one code inserted above. The read did not fill up the codes that are absent,
    // although the record has values for them.
    EXPECT_EQ(settingRows(), 1);
}

// A data set that may only be read refuses a save: the stored row and the
// codes stay as they were, and nothing is shown.
TEST_F(TaxKazeiSetStoreTest, AReadOnlyDataSetRefusesASave)
{
    storeRow(ymd(2024, 4, 1), ymd(2024, 9, 30), QStringLiteral("MINASIRITU1=85, ZEIMUSYO='麹町'"));
    auto s = store(1);
    // KazeiSetRec fills the working record that WorkRec exposes and UpdateKazeiHousikiJyoho saves,
    // so it has to run before the fields are changed.
    s->KazeiSetRec();
    s->WorkRec().SIR_RATE1 = dec("0.7");
    s->WorkRec().Zeimusyo = QStringLiteral("神田");
    s->WorkRec().UriageKeisan = 1;
    EXPECT_FALSE(s->UpdateKazeiHousikiJyoho());
    EXPECT_EQ(rows(QStringLiteral("SELECT MINASIRITU1, ZEIMUSYO FROM TAX_KAZEIHOUSIKI")),
              QStringList{QStringLiteral("85|麹町")});
    EXPECT_EQ(settingRows(), 0);
    // The return value is the sole sign of the refusal; a failed save on a writable data set does
    // show a message.
    EXPECT_EQ(m_sink.count(), 0);

    // The same record is written where the data set may be changed.
    auto w = store(0);
    w->KazeiSetRec();
    w->WorkRec().Zeimusyo = QStringLiteral("神田");
    EXPECT_TRUE(w->UpdateKazeiHousikiJyoho());
    EXPECT_EQ(value(QStringLiteral("SELECT ZEIMUSYO FROM TAX_KAZEIHOUSIKI")), QStringLiteral("神田"));
}

TEST_F(TaxKazeiSetStoreTest, StoredValuesAreRead)
{
    // The names of columns and fields do not run in step: KOUJYOZEI_18A lands in Adjust19a and
    // KOUJYOZEI_19B in Adjust20b, while Adjust18c comes from an ACCREG code. ZEIRISI_JIMUSHO fills
    // Zeirisi1 and ZEIRISI fills Zeirisi2.
    storeRow(ymd(2024, 4, 1), ymd(2025, 3, 31),
             QStringLiteral("SINKOKU_KUBUN=1, MINASIRITU1=85, MINASIRITU6=35, TYUUKAN_NOUFU=120000, "
                            "KOUJYOZEI_18A=11, KOUJYOZEI_19B=14, KEISANTOKUREI=1, JUNZURUWARIAI=87.5, "
                            "DAIHYOU='代表一郎', DAIHYOUKANA='ﾀﾞｲﾋｮｳ', NOUZEITI1='別の住所', YOKINSYUBETU=2, "
                            "ZEIRISI='税理士名', ZEIRISI_JIMUSHO='事務所', FUHYO52_KAZEI_COPY=0, SCODE='01'"));
    setSetting(QStringLiteral("免税期間の売上金額"), QStringLiteral("金額"), QStringLiteral("12345"));
    // Amounts are kept as text in ACCREG, and the sign has to survive the conversion.
    setSetting(QStringLiteral("付表22控除税調整18C"), QStringLiteral("金額"), QStringLiteral("-50"));
    setSetting(QStringLiteral("税額控除（２割特例）"), QStringLiteral("整数"), QStringLiteral("1"));
    const TTAXPAR r = store()->KazeiSetRec();
    EXPECT_EQ(r.KAZE, 1);
    EXPECT_EQ(r.SIR_RATE1, dec("0.85"));
    EXPECT_EQ(r.SIR_RATE6, dec("0.35"));
    EXPECT_EQ(r.NOUFU1, yen(120000));
    EXPECT_EQ(r.Adjust19a, yen(11));
    EXPECT_EQ(r.Adjust20b, yen(14));
    EXPECT_TRUE(r.TUMIAGE);
    // Unlike the MINASIRITU rates this percentage is not divided by 100: 87.5 stays 87.5.
    EXPECT_EQ(r.jWARIAI, dec("87.5"));
    EXPECT_EQ(r.Daihyou, QStringLiteral("代表一郎"));
    EXPECT_EQ(r.DaihyouKana, QStringLiteral("ﾀﾞｲﾋｮｳ"));
    EXPECT_EQ(r.Nouzeiti1, acc.ADD1); // the address is the company's
    EXPECT_EQ(r.YokinSyubetu, QStringLiteral("2"));
    EXPECT_EQ(r.Zeirisi1, QStringLiteral("事務所"));
    EXPECT_EQ(r.Zeirisi2, QStringLiteral("税理士名"));
    EXPECT_EQ(r.Fuhyo52_Kazei_Copy, 0);
    EXPECT_EQ(r.SCODE, QStringLiteral("01"));
    EXPECT_EQ(r.MenzeiUriagegaku, yen(12345));
    EXPECT_EQ(r.Adjust18c, yen(-50));
    EXPECT_EQ(r.ZeigakuKoujyo2WariTokurei, 1);
    // The print flag of the trade name is read for individuals only.
    EXPECT_EQ(r.YagouPrintKbn, 1);
}

// A value of the column SINKOKUSYO and the name the record must show for it, as UTF-8.
struct DeclarationCase {
    int stored;
    const char *name;
};

class TaxKazeiSetDeclarationTest : public TaxKazeiSetStoreTest, public ::testing::WithParamInterface<DeclarationCase> {};

TEST_P(TaxKazeiSetDeclarationTest, DeclarationKindAndName)
{
    storeRow(ymd(2024, 4, 1), ymd(2025, 3, 31), QStringLiteral("SINKOKUSYO=%1").arg(GetParam().stored));
    const TTAXPAR r = store()->KazeiSetRec();
    EXPECT_EQ(r.SINKOKU_KUB, GetParam().stored);
    EXPECT_EQ(r.SinkokusyoKbn, GetParam().stored);
    EXPECT_EQ(r.SINKOKU_NAM, QString::fromUtf8(GetParam().name));
}

// The unknown kind 7 keeps its number in both fields and falls back to the name of kind 0.
INSTANTIATE_TEST_SUITE_P(Kinds, TaxKazeiSetDeclarationTest,
                         ::testing::Values(DeclarationCase{0, "確定"}, DeclarationCase{1, "中間"},
                                           DeclarationCase{2, "修正"}, DeclarationCase{7, "確定"}));

TEST_F(TaxKazeiSetStoreTest, BusinessTypeOfTheSimplifiedMethod)
{
    // An unset type 0 is replaced by 4, while 3 and 6 pass through. The first round creates the
    // default row and the later ones find it, so the result has to follow acc and not what was
    // stored before.
    for (const auto &[stored, expected] : {std::pair{0, 4}, std::pair{3, 3}, std::pair{6, 6}}) {
        acc.TAXJIGYOU = stored;
        EXPECT_EQ(store()->KazeiSetRec().SelJigyoKbn, expected) << stored;
    }
}

// A stored period and the period the record must return for it.
struct PeriodCase {
    const char *name;
    TDateTime storedKaisi;
    TDateTime storedOwari;
    TDateTime kaisi;
    TDateTime owari;
};

class TaxKazeiSetPeriodTest : public TaxKazeiSetStoreTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(TaxKazeiSetPeriodTest, StoredPeriodIsKeptInsideTheFiscalYear)
{
    const PeriodCase &c = GetParam();
    acc.KAISI = ymd(2024, 6, 1); // the data set starts after the fiscal year
    storeRow(c.storedKaisi, c.storedOwari);
    const TTAXPAR r = store()->KazeiSetRec();
    EXPECT_EQ(r.KAISI, c.kaisi);
    EXPECT_EQ(r.OWARI, c.owari);
}

// A start before the fiscal year moves to acc.KAISI, not to the first day of the year: 2024/03/31
// becomes 2024/06/01. A start of 2024/04/01 lies inside the year and stays, although it is earlier
// than acc.KAISI. An end after the year becomes 2025/03/31. In PreviousYear the end also lies
// before the year, and the whole period is replaced.
INSTANTIATE_TEST_SUITE_P(
    Periods, TaxKazeiSetPeriodTest,
    ::testing::Values(PeriodCase{"Inside", ymd(2024, 7, 1), ymd(2024, 12, 31), ymd(2024, 7, 1), ymd(2024, 12, 31)},
                      PeriodCase{"Bounds", ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1), ymd(2025, 3, 31)},
                      PeriodCase{"StartsBefore", ymd(2024, 3, 31), ymd(2024, 9, 30), ymd(2024, 6, 1), ymd(2024, 9, 30)},
                      PeriodCase{"EndsAfter", ymd(2024, 10, 1), ymd(2025, 4, 1), ymd(2024, 10, 1), ymd(2025, 3, 31)},
                      PeriodCase{"PreviousYear", ymd(2023, 4, 1), ymd(2024, 3, 31), ymd(2024, 6, 1), ymd(2025, 3, 31)}),
    [](const ::testing::TestParamInfo<PeriodCase> &info) { return std::string(info.param.name); });

// The stored period, the period of the run, and the flag and window expected from them. sales
// selects which of the two special calculations is switched on.
struct WindowCase {
    const char *name;
    bool sales;
    TDateTime storedKaisi;
    TDateTime storedOwari;
    TDateTime runKaisi;
    TDateTime runOwari;
    int flag;
    TDateTime from;
    TDateTime to;
};

class TaxKazeiSetWindowTest : public TaxKazeiSetStoreTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(TaxKazeiSetWindowTest, SpecialCalculationWindowsAreNarrowed)
{
    const WindowCase &c = GetParam();
    // The fiscal year is stretched over 2019 to 2025 so that the stored periods pass unchanged and
    // the window rules alone move the dates.
    acc.KISHU = acc.KAISI = ymd(2019, 1, 1);
    acc.KIMATU = ymd(2025, 12, 31);
    storeRow(c.storedKaisi, c.storedOwari);
    // 区分２ of the sales code sets TokureiKeisanUriage020, and 区分１ of the purchase code sets
    // TokureiKeisanSiire010.
    const QString code = c.sales ? QStringLiteral("税額特計＿売＿区分２") : QStringLiteral("税額特計＿仕＿区分１");
    setSetting(code, QStringLiteral("整数"), QStringLiteral("1"));
    const TTAXPAR r = store()->GetKazeiSetRec(c.runKaisi, c.runOwari);
    if (c.sales) {
        EXPECT_EQ(r.TokureiKeisanUriage020, c.flag);
        EXPECT_EQ(r.TokureiKeisanUriage010, 0);
        EXPECT_EQ(r.TokureiKeisanUriageHizuke[0], c.from);
        EXPECT_EQ(r.TokureiKeisanUriageHizuke[1], c.to);
        // The side that was not switched on must keep a zero end date.
        EXPECT_EQ(r.TokureiKeisanSiireHizuke[1], TDateTime());
    } else {
        EXPECT_EQ(r.TokureiKeisanSiire010, c.flag);
        EXPECT_EQ(r.TokureiKeisanSiireHizuke[0], c.from);
        EXPECT_EQ(r.TokureiKeisanSiireHizuke[1], c.to);
        EXPECT_EQ(r.TokureiKeisanUriageHizuke[1], TDateTime());
    }
    EXPECT_EQ(r.TokureiKesanHaneiKbn, 0);
}

// A default TDateTime, expected at both ends when the flag is cleared because the rule no longer
// applies.
const TDateTime kZero;

// Sales windows are cut to 2019/10/01 through 2023/09/30. A period wholly before that keeps its
// flag, and both ends collapse to 2019/10/01. Purchases depend on whether the run contains
// 2020/09/30: a run from 2020/04/01 to 2021/03/31 does and keeps its end, a run from 2020/10/01
// does not and the end becomes 2020/09/30. The start still comes from the stored period. A period
// that begins after the last day of its rule clears the flag.
INSTANTIATE_TEST_SUITE_P(
    Windows, TaxKazeiSetWindowTest,
    ::testing::Values(
        WindowCase{"SalesEndAtTheRateChange", true, ymd(2023, 4, 1), ymd(2024, 3, 31), ymd(2023, 4, 1), ymd(2024, 3, 31),
                   1, ymd(2023, 4, 1), ymd(2023, 9, 30)},
        WindowCase{"SalesAfterTheRuleEnded", true, ymd(2023, 10, 1), ymd(2024, 9, 30), ymd(2023, 10, 1),
                   ymd(2024, 9, 30), 0, kZero, kZero},
        WindowCase{"SalesStartAtTheRule", true, ymd(2019, 4, 1), ymd(2020, 3, 31), ymd(2019, 4, 1), ymd(2020, 3, 31), 1,
                   ymd(2019, 10, 1), ymd(2020, 3, 31)},
        WindowCase{"SalesBeforeTheRuleCollapse", true, ymd(2019, 1, 1), ymd(2019, 6, 30), ymd(2019, 1, 1),
                   ymd(2019, 6, 30), 1, ymd(2019, 10, 1), ymd(2019, 10, 1)},
        WindowCase{"PurchasesReachTheEndOfTheRunPeriod", false, ymd(2020, 4, 1), ymd(2021, 3, 31), ymd(2020, 4, 1),
                   ymd(2021, 3, 31), 1, ymd(2020, 4, 1), ymd(2021, 3, 31)},
        // The run computes a period that does not contain the rule's last
        // day: the window stops there, whatever period was computed before.
        WindowCase{"PurchasesFollowTheRunNotAnEarlierPeriod", false, ymd(2020, 4, 1), ymd(2021, 3, 31),
                   ymd(2020, 10, 1), ymd(2021, 3, 31), 1, ymd(2020, 4, 1), ymd(2020, 9, 30)},
        WindowCase{"PurchasesOfAShortPeriod", false, ymd(2020, 1, 1), ymd(2020, 6, 30), ymd(2020, 1, 1),
                   ymd(2020, 6, 30), 1, ymd(2020, 1, 1), ymd(2020, 6, 30)},
        WindowCase{"PurchasesAfterTheRuleEnded", false, ymd(2020, 10, 1), ymd(2021, 9, 30), ymd(2020, 10, 1),
                   ymd(2021, 9, 30), 0, kZero, kZero}),
    [](const ::testing::TestParamInfo<WindowCase> &info) { return std::string(info.param.name); });

TEST_F(TaxKazeiSetStoreTest, PurchaseWindowDependsOnlyOnTheRunPeriod)
{
    acc.KISHU = acc.KAISI = ymd(2019, 1, 1);
    acc.KIMATU = ymd(2025, 12, 31);
    storeRow(ymd(2020, 4, 1), ymd(2021, 3, 31));
    setSetting(QStringLiteral("税額特計＿仕＿区分１"), QStringLiteral("整数"), QStringLiteral("1"));
    // Whatever another record of the process holds, the same run period
    // gives the same window.
    auto s = store();
    const TTAXPAR first = s->GetKazeiSetRec(ymd(2020, 10, 1), ymd(2021, 3, 31));
    // A second store with the same arguments must repeat the result, so no window may be carried
    // over from the first call.
    const TTAXPAR again = store()->GetKazeiSetRec(ymd(2020, 10, 1), ymd(2021, 3, 31));
    EXPECT_EQ(first.TokureiKeisanSiireHizuke[1], ymd(2020, 9, 30));
    EXPECT_EQ(again.TokureiKeisanSiireHizuke[1], ymd(2020, 9, 30));
}

TEST_F(TaxKazeiSetStoreTest, SaveWritesTheRowAndTheCodes)
{
    auto s = store();
    s->KazeiSetRec();
    // A reference to the store's own working record: the assignments below are what the save
    // writes.
    TTAXPAR &w = s->WorkRec();
    // The column takes whole percentages and a half goes to the even neighbour: 85.5 is stored as
    // 86 and 84.5 as 84.
    w.SIR_RATE1 = dec("0.855");
    w.SIR_RATE2 = dec("0.845");
    w.KAZE = 1;
    w.TUMIAGE = true;
    w.Zeimusyo = QStringLiteral("麹町");
    w.Teisyutubi = ymd(2025, 5, 31);
    w.YokinSyubetu = QStringLiteral("3");
    w.Nouzeiti1 = QStringLiteral("住所");
    w.Fuhyo22_Kazei_Copy = 0;
    w.UriageKeisan = 1;
    w.MenzeiUriagegaku = yen(5000);
    w.YagouPrintKbn = 0;
    ASSERT_TRUE(s->UpdateKazeiHousikiJyoho());
    EXPECT_EQ(m_sink.count(), 0);
    // Two changed fields do not reach the row. NOUZEITI1 stays empty, as the address is taken from
    // the company data, and FUHYO22_KAZEI_COPY stays 1, because the copy flags have update methods
    // of their own.
    EXPECT_EQ(rows(QStringLiteral("SELECT MINASIRITU1, MINASIRITU2, SINKOKU_KUBUN, KEISANTOKUREI, ZEIMUSYO, "
                                  "TEISYUTUBI, YOKINSYUBETU, NOUZEITI1, FUHYO22_KAZEI_COPY FROM TAX_KAZEIHOUSIKI")),
              QStringList{QStringLiteral("86|84|1|1|麹町|2025/05/31|3||1")});
    EXPECT_EQ(setting(QStringLiteral("売上計算方式")), QStringLiteral("1"));
    EXPECT_EQ(setting(QStringLiteral("免税期間の売上金額")), QStringLiteral("5000"));
    // Written for every data type.
    EXPECT_EQ(setting(QStringLiteral("屋号の印刷区分")), QStringLiteral("0"));
    // The full group, with the print flag of the trade name that the defaults add for individuals
    // only.
    EXPECT_EQ(settingRows(), 24);

    const TTAXPAR again = store()->KazeiSetRec();
    // The rounded percentage is what a later read returns, not the 0.855 that was set.
    EXPECT_EQ(again.SIR_RATE1, dec("0.86"));
    EXPECT_EQ(again.UriageKeisan, 1);
    EXPECT_EQ(again.MenzeiUriagegaku, yen(5000));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

TEST_F(TaxKazeiSetStoreTest, AFailedSaveLeavesTableAndCodesUnchanged)
{
    auto s = store();
    // Creates the codes first, so that the save below updates them and meets the trigger, which
    // fires on UPDATE and not on INSERT.
    s->KazeiSetRec();
    // The last code of the save fails.
    exec(QStringLiteral("CREATE EXCEPTION TV_TEST_FAIL 'injected failure'"));
    // Only one code is rejected. The other writes of the save succeed by themselves, so the checks
    // below show that they are undone together with the failing one.
    exec(QStringLiteral("CREATE TRIGGER TV_TEST_ACCREG_FAIL FOR ACCREG BEFORE UPDATE AS BEGIN "
                        "IF (NEW.ACODE = '免税期間の売上金額') THEN EXCEPTION TV_TEST_FAIL; END"));
    TTAXPAR &w = s->WorkRec();
    w.Zeimusyo = QStringLiteral("変更後");
    w.UriageKeisan = 1;
    w.MenzeiUriagegaku = yen(777);
    EXPECT_FALSE(s->UpdateKazeiHousikiJyoho());

    // One failed save gives one message. Just its beginning is compared, so further text may
    // follow.
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(
        QStringLiteral("課税方式情報の更新に失敗しました。\r設定された内容は処理起動時の状態に戻ります。")))
        << m_sink.last().text.toStdString();
    // Empty, as in the default row, and not the new name.
    EXPECT_EQ(value(QStringLiteral("SELECT ZEIMUSYO FROM TAX_KAZEIHOUSIKI")), QString());
    EXPECT_EQ(setting(QStringLiteral("売上計算方式")), QStringLiteral("0"));
    EXPECT_EQ(setting(QStringLiteral("免税期間の売上金額")), QStringLiteral("0"));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

TEST_F(TaxKazeiSetStoreTest, AReadErrorIsLoggedWithoutAMessageAndRaised)
{
    // Without the table the read fails in the database. The error reaches the caller as an
    // exception, with neither a message nor a call to quit.
    exec(QStringLiteral("DROP TABLE TAX_KAZEIHOUSIKI"));
    EXPECT_THROW(store()->KazeiSetRec(), fb::Error);
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_EQ(m_quitCalls, 0);
}

TEST_F(TaxKazeiSetStoreTest, CopyFlagsAreStoredOnTheirOwn)
{
    auto s = store();
    s->KazeiSetRec();
    EXPECT_TRUE(s->UpdateFuhyo22_KazeiUriagegakuCopy(0));
    // The number is stored as given and is not reduced to 0 or 1.
    EXPECT_TRUE(s->UpdateFuhyo52_KazeiUriagegakuCopy(5));
    EXPECT_EQ(rows(QStringLiteral("SELECT FUHYO22_KAZEI_COPY, FUHYO52_KAZEI_COPY FROM TAX_KAZEIHOUSIKI")),
              QStringList{QStringLiteral("0|5")});

    exec(QStringLiteral("CREATE EXCEPTION TV_TEST_FAIL 'injected failure'"));
    // Rejects any update of the table, so it is created after the two successful calls.
    exec(QStringLiteral("CREATE TRIGGER TV_TEST_KAZEI_FAIL FOR TAX_KAZEIHOUSIKI BEFORE UPDATE AS BEGIN "
                        "EXCEPTION TV_TEST_FAIL; END"));
    EXPECT_FALSE(s->UpdateFuhyo22_KazeiUriagegakuCopy(1));
    EXPECT_EQ(value(QStringLiteral("SELECT FUHYO22_KAZEI_COPY FROM TAX_KAZEIHOUSIKI")), QStringLiteral("0"));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    // The successful calls above showed nothing, so the single message belongs to the failed one.
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("課税方式情報(課税売上額のコピー情報)の更新に失敗しました。")));
}

TEST_F(TaxKazeiSetStoreTest, FacilityCodeToUse)
{
    // The code to fall back on; it differs from the row's 03 so that the source of the result can
    // be told.
    SystemDef.OPSCODE = QStringLiteral("09");
    storeRow(ymd(2024, 4, 1), ymd(2025, 3, 31), QStringLiteral("SCODE='03'"));
    // With SITEN_KANRI 0 the row's code is ignored; with 1 it is used.
    acc.SITEN_KANRI = 0;
    EXPECT_EQ(store()->GetSelSCODE(), QStringLiteral("09"));
    acc.SITEN_KANRI = 1;
    EXPECT_EQ(store()->GetSelSCODE(), QStringLiteral("03"));
    // SITEN_KANRI is still 1 here, so the row is wanted but cannot be read. Unlike KazeiSetRec
    // this method does not throw: it returns the fallback and leaves no transaction open.
    exec(QStringLiteral("DROP TABLE TAX_KAZEIHOUSIKI"));
    EXPECT_EQ(store()->GetSelSCODE(), QStringLiteral("09"));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

// The inputs that decide whether the trade name is dropped, and the expected outcome.
struct ChoseiCase {
    const char *name;
    int dataType;
    int yagouPrintKbn;
    const char *yagou;
    const char *daihyou;
    bool cleared;
};

class TaxKazeiSetChoseiTest : public TaxKazeiSetStoreTest, public ::testing::WithParamInterface<ChoseiCase> {};

TEST_P(TaxKazeiSetChoseiTest, TradeNameThatOnlyRepeatsTheRepresentativeIsDropped)
{
    const ChoseiCase &c = GetParam();
    acc.DATATYPE = c.dataType;
    // The record is built by hand, since ChoseiKazeiHousikiJyoho works on the record it is given
    // and changes it in place.
    TTAXPAR r;
    r.YagouPrintKbn = c.yagouPrintKbn;
    r.Yagou = QString::fromUtf8(c.yagou);
    r.YagouKana = QStringLiteral("ﾔｺﾞｳ");
    r.Daihyou = QString::fromUtf8(c.daihyou);
    store()->ChoseiKazeiHousikiJyoho(r);
    EXPECT_EQ(r.Yagou.isEmpty(), c.cleared);
    // The reading goes together with the name, so no kana is left beside an empty trade name.
    EXPECT_EQ(r.YagouKana.isEmpty(), c.cleared);
}

// The name is dropped when the data set is an individual's, the print flag is 0 and both names
// agree once blanks are ignored, here an ordinary one against a full-width one. Each of the other
// cases breaks one of these conditions and keeps the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaxKazeiSetChoseiTest,
    ::testing::Values(ChoseiCase{"BlanksDiffer", 2, 0, "山田 太郎", "山田　太郎", true},
                      ChoseiCase{"PrintedTradeName", 2, 1, "山田太郎", "山田太郎", false},
                      ChoseiCase{"Corporation", 1, 0, "山田太郎", "山田太郎", false},
                      ChoseiCase{"RealTradeName", 2, 0, "山田商店", "山田太郎", false}),
    [](const ::testing::TestParamInfo<ChoseiCase> &info) { return std::string(info.param.name); });

} // namespace
