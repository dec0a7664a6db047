/*
 * Fills the shared record AccInf with the settings of the open data set and derives periods,
 * codes, names and flags from them. fnGetAccInfo drives the load: it copies the ACCDEF1 row and
 * then runs steps that read what earlier ones stored, so their order matters. The database steps
 * up to the counts share one transaction guard; the password, tax rates and closing dates follow
 * after its commit. Failures are reported and answered with false, and AccInf may then be partly
 * filled. The other functions read and write total names, name the data and code types, and
 * decrypt My Number values on request.
 */
#include "database/CompanyInfo.h"

#include "database/AccReg.h"
#include "database/DataModule.h"
#include "database/DataSetOpenHooks.h"
#include "foundation/AccountingPeriod.h"
#include "foundation/CashFlowItems.h"
#include "foundation/EasyCipher.h"
#include "foundation/GlobalRecords.h"
#include "foundation/GridStyles.h"
#include "foundation/IBErrorProc.h"
#include "foundation/SettingText.h"
#include "foundation/TextUtils.h"
#include "platform/fb/TransactionGuard.h"

#include <QRegularExpression>

#include <exception>
#include <optional>

namespace {

const QString MsgAccInfo = QStringLiteral("基本情報の取得に失敗しました。\r");
const QString GroupBasic = QStringLiteral("基本設定");

// ------------------------------------------------------- ACCDEF1 columns

struct IntColumn {
    const char *column;
    // A pointer to a member, used as AccInf.*c.field, so that one loop can fill the record from a
    // table. The column and field names need not agree: CASHFLOWSW goes to CASHFLOW_SYUKEI.
    int TACCINF::*field;
};
struct TextColumn {
    const char *column;
    QString TACCINF::*field;
};
struct DateColumn {
    const char *column;
    TDateTime TACCINF::*field;
};

// Integers, in the order they are copied; DATATYPE and CODETYPE are followed
// by their names.
const IntColumn IntColumns[] = {
    {"GROUPID", &TACCINF::GROUPID},         {"TANTOU", &TACCINF::TANTOU},
    {"GYOUSHU", &TACCINF::GYOUSHU},         {"DATATYPE", &TACCINF::DATATYPE},
    {"CODETYPE", &TACCINF::CODETYPE},       {"NENDO", &TACCINF::NENDO},
    {"SIME", &TACCINF::SIME},               {"KAISINO", &TACCINF::KAISINO},
    {"GENGOU_FLG", &TACCINF::GENGOU_FLG},   {"GENGOU_HOSEI", &TACCINF::GENGOU_HOSEI},
    {"CALCU", &TACCINF::CALCU},             {"TAXU_HASUU", &TACCINF::TAXU_HASUU},
    {"TAXH_HASUU", &TACCINF::TAXH_HASUU},   {"TAXDEFUH", &TACCINF::TAXDEFUH},
    {"TAXKANNI", &TACCINF::TAXKANNI},       {"TAXJIGYOU", &TACCINF::TAXJIGYOU},
    {"GENKAPRINT", &TACCINF::GENKAPRINT},   {"KANSA_LOCK", &TACCINF::KANSA_LOCK},
    {"TEGATADICSW", &TACCINF::TEGATADICSW}, {"SDAI_HASUU1", &TACCINF::SDAI_HASUU1},
    {"SDAI_HASUU2", &TACCINF::SDAI_HASUU2}, {"CONVERT", &TACCINF::CONVERT},
    {"SHOUHYOU", &TACCINF::SHOUHYOU},       {"DATALOCK", &TACCINF::DATALOCK},
    {"CASHFLOWSW", &TACCINF::CASHFLOW_SYUKEI}, {"SITEN", &TACCINF::SITEN_KANRI},
    {"BUMON", &TACCINF::BUMON_KANRI},       {"GENKA_USE", &TACCINF::SEIZOGENKA_USE},
};

// These columns are read without asking whether they exist. One that older data may lack, such as
// GENKA_HWORD6, belongs in the checked reads of copyAccDef1 instead.
const TextColumn TextColumns[] = {
    {"ENTTEXT", &TACCINF::ENTTEXT},       {"SERIAL", &TACCINF::SERIAL},
    {"SCODE1", &TACCINF::SCODE1},         {"SCODE2", &TACCINF::SCODE2},
    {"SKANA", &TACCINF::SKANA},           {"SHOUGOU", &TACCINF::SHOUGOU},
    {"POST", &TACCINF::POST},             {"ADD1", &TACCINF::ADD1},
    {"ADD2", &TACCINF::ADD2},             {"TEL", &TACCINF::TEL},
    {"AO_ADD1", &TACCINF::AO_ADD1},       {"AO_ADD2", &TACCINF::AO_ADD2},
    {"AO_KANA", &TACCINF::AO_KANA},       {"AO_SIMEI", &TACCINF::AO_SIMEI},
    {"AO_GYOUSHU", &TACCINF::AO_GYOUSHU}, {"AO_YAGO", &TACCINF::AO_YAGO},
    {"AO_KANYU", &TACCINF::AO_KANYU},     {"AO_TEL", &TACCINF::AO_TEL},
    {"AO_SHOKUGYO1", &TACCINF::AO_SHOKUGYO1}, {"AO_SHOKUGYO2", &TACCINF::AO_SHOKUGYO2},
    {"MAIL", &TACCINF::MAIL},             {"GENGOU_NAME", &TACCINF::GENGOU_NAME},
    {"FUMEI_KCODE", &TACCINF::FUMEI_KCODE}, {"PASWORD", &TACCINF::PASWORD},
    {"GENKA_HWORD1", &TACCINF::SEIZOGENKA_TITLE},
    {"GENKA_HWORD2", &TACCINF::SEIZOGENKA_TOUKISEIZOGENKA},
    {"GENKA_HWORD3", &TACCINF::SEIZOGENKA_ZAIRYOHI},
    {"GENKA_HWORD4", &TACCINF::SEIZOGENKA_ROUMUHI},
    {"GENKA_HWORD5", &TACCINF::SEIZOGENKA_SEIZOKEIHI},
};

// KISHU, KIMATU and KAISI may be replaced by applyAccTime after the copy; zKISHU and zzKISHU serve
// setFiscalYears as the starts of the two earlier years.
const DateColumn DateColumns[] = {
    {"zzKISHU", &TACCINF::zzKISHU}, {"zKISHU", &TACCINF::zKISHU},
    {"KISHU", &TACCINF::KISHU},     {"KIMATU", &TACCINF::KIMATU},
    {"KAISI", &TACCINF::KAISI},     {"KANSA_FIXDATE", &TACCINF::KANSA_FIXDATE},
    {"KANSA_DATE", &TACCINF::KANSA_DATE},
};

QString col(const char *name)
{
    return QString::fromLatin1(name);
}

// Copies the row of ACCDEF1 (query on its row) into AccInf. Columns that
// older data versions lack are read only when present.
void copyAccDef1(fb::Query &q)
{
    for (const IntColumn &c : IntColumns) {
        AccInf.*c.field = q.fieldByName(col(c.column)).asInt();
        // Naming the code type needs DATATYPE, so DATATYPE must stand before CODETYPE in the
        // table; otherwise the value of the previous load would be used. An unknown type raises
        // here and ends the copy.
        if (c.field == &TACCINF::DATATYPE)
            AccInf.DATATYPENAME = fnGetDataTypeName(AccInf.DATATYPE);
        else if (c.field == &TACCINF::CODETYPE)
            AccInf.CODETYPENAME = fnGetCodeTypeName(AccInf.DATATYPE, AccInf.CODETYPE, false);
    }
    for (const TextColumn &c : TextColumns)
        AccInf.*c.field = q.fieldByName(col(c.column)).asString();
    for (const DateColumn &c : DateColumns)
        AccInf.*c.field = q.fieldByName(col(c.column)).asDateTime();
    // Column numbers start at 1 and array indexes at 0: YAKUMEI1 goes to element 0.
    for (int i = 0; i < 3; ++i)
        AccInf.YAKUMEI[std::size_t(i)] = q.fieldByName(QStringLiteral("YAKUMEI%1").arg(i + 1)).asString();
    for (int i = 0; i < 5; ++i) {
        // Element n joins the old rate, the new rate and the change date of column number n + 1,
        // so the three arrays must be read with the same index.
        const auto n = std::size_t(i);
        AccInf.OLD_TAX_RATE[n] = q.fieldByName(QStringLiteral("OLD_TAX_RATE%1").arg(i + 1)).asCurrency();
        AccInf.NEW_TAX_RATE[n] = q.fieldByName(QStringLiteral("NEW_TAX_RATE%1").arg(i + 1)).asCurrency();
        AccInf.CHG_DAYS[n] = q.fieldByName(QStringLiteral("CHG_DAYS%1").arg(i + 1)).asDateTime();
    }

    // Reads a column if the table has it. Otherwise the field takes the fallback, or, with
    // std::nullopt, keeps what it held before the call.
    auto optionalInt = [&q](const char *name, int &field, std::optional<int> fallback) {
        if (q.hasField(col(name)))
            field = q.fieldByName(col(name)).asInt();
        else if (fallback)
            field = *fallback;
    };
    optionalInt("KESSAN_KIKAN", AccInf.KESSAN_KIKAN, std::nullopt);
    optionalInt("CASHFLOW_KIKAN1", AccInf.CASHFLOW_KIKAN1, std::nullopt);
    optionalInt("CASHFLOW_KIKAN2", AccInf.CASHFLOW_KIKAN2, std::nullopt);
    optionalInt("SDAI_HASUU3", AccInf.SDAI_HASUU3, 0);
    if (q.hasField(QStringLiteral("GENKA_HWORD6")))
        AccInf.SEIZOGENKA_GAICHUHI = q.fieldByName(QStringLiteral("GENKA_HWORD6")).asString();
    // Emptied when the column is missing, so that a holder from a data set loaded earlier does not
    // remain in the shared record.
    AccInf.WEB_HOLDER = q.hasField(QStringLiteral("WEB_HOLDER"))
                            ? q.fieldByName(QStringLiteral("WEB_HOLDER")).asString()
                            : QString();
    optionalInt("CLOUD_LINE", AccInf.CLOUD_LINE, 0);
    AccInf.CLOUD_TIME = q.hasField(QStringLiteral("CLOUD_TIME"))
                            ? q.fieldByName(QStringLiteral("CLOUD_TIME")).asDateTime()
                            : TDateTime();
    optionalInt("READ_ONLY", AccInf.Read_Only, 0);
    // Needs TAXDEFUH from the table loop above: it is element 0 and also the fallback for elements
    // 1 and 2 where the KURIKOSI columns are missing.
    AccInf.TAXDEFUH_A[0] = AccInf.TAXDEFUH;
    optionalInt("KURIKOSI1", AccInf.TAXDEFUH_A[1], AccInf.TAXDEFUH);
    optionalInt("KURIKOSI2", AccInf.TAXDEFUH_A[2], AccInf.TAXDEFUH);
    AccInf.ShouhyouEcho = 0;
}

// --------------------------------------------------------------- settings

QVariant readReg(const QString &code, const QString &type, const QString &def, const QString &group = GroupBasic)
{
    QVariant v;
    // Reading can also create the setting when it is missing, so the default given here is more
    // than a return value.
    ReadAccReg(group, code, type, def, v);
    return v;
}

int readInt(const QString &code, const QString &def = QStringLiteral("0"))
{
    // The variant is read as a 64-bit integer and then narrowed to int.
    return int(VariantToInt64(readReg(code, settingtype::Integer, def)));
}

QString readText(const QString &code, const QString &def = QString())
{
    return readReg(code, settingtype::Text, def).toString();
}

bool readBool(const QString &code, const QString &def)
{
    return readReg(code, settingtype::Bool, def).toBool();
}

template <typename E>
E enumOf(int value, int count)
{
    // A stored number outside 0 to count - 1 becomes 0, so that no value without an enumerator
    // gets into the record. With count 3, 2 stays 2, while 3 and -1 become 0.
    return E(value >= 0 && value < count ? value : 0);
}

void readBasicSettings()
{
    AccInf.KakoMeisaiUse = readInt(QStringLiteral("過去明細取り込み"));
    // This one setting has its own try, so that a value that cannot be read does not make the
    // whole load fail.
    try {
        AccInf.GassanDataKbn = std::uint8_t(readInt(QStringLiteral("合算データ区分")));
    } catch (const std::exception &) {
        // A data set whose merge kind cannot be read is an ordinary one.
        AccInf.GassanDataKbn = 0;
    }
    AccInf.GassanChildCnt = readInt(QStringLiteral("合算データ数"));
    // The value is dropped, and the two fields below are 0 whatever is stored; the call matters
    // only for creating the setting.
    readInt(QStringLiteral("一括税抜処理"));
    AccInf.KimatuZeinukiKbn = 0;
    AccInf.KimatuZeinukiSeiseiZumi = 0;
    AccInf.KCodeLenMode = enumOf<TVqKamokuCodeLen>(readInt(QStringLiteral("科目コード桁数")), 3);
    AccInf.HCodeLenMode = enumOf<TVqKamokuCodeLen>(readInt(QStringLiteral("補助コード桁数")), 3);
    AccInf.BCodeLenMode = enumOf<TVqKamokuCodeLen>(readInt(QStringLiteral("部門コード桁数")), 3);
    // Created when missing; nothing here reads them.
    const QString depreciation = QStringLiteral("減価償却設定");
    readReg(QStringLiteral("250%定率法で償却する経過措置"), settingtype::Integer, QStringLiteral("0"), depreciation);
    readReg(QStringLiteral("200%定率法で償却する経過措置"), settingtype::Integer, QStringLiteral("0"), depreciation);
    AccInf.PrintKikanUse = readInt(QStringLiteral("印刷用期間使用区分"));
    AccInf.PrintKISHU = VariantToDateTime(readReg(QStringLiteral("印刷用期間（期首）"), settingtype::Date,
                                                  QStringLiteral("0")));
    AccInf.PrintKIMATU = VariantToDateTime(readReg(QStringLiteral("印刷用期間（期末）"), settingtype::Date,
                                                   QStringLiteral("0")));
    AccInf.KobetuGenka_Use = readInt(QStringLiteral("個別原価使用区分"));
    AccInf.KobetuGenkaAlias = readText(QStringLiteral("個別原価別名"), QStringLiteral("個別原価"));
    // This enumeration has four accepted values, the three above have three; the count must follow
    // the type.
    AccInf.KobetuGenkaLenMode = enumOf<TVqKobetuGenkaCodeLen>(readInt(QStringLiteral("個別原価コード桁数")), 4);
    AccInf.UseMyNumberKbn = readInt(QStringLiteral("＃USE"));
    // Kept as stored; decrypted only on request (DecryptMyNumber...).
    AccInf.MyNumberPassWord = readText(QStringLiteral("＃KEY"));
    AccInf.MyNumber = readText(QStringLiteral("＃VALUE"));
}

// The data password: the old plain setting, or from data version 7 on the
// scrambled one. Never shown or logged.
void readDataPassword()
{
    // DataVerMajor must already be known, so this runs after readCountsAndVersion. The plain
    // setting is read in each case and replaced below for newer data.
    AccInf.DataPassword = TrimZenHan(readText(QStringLiteral("データパスワード")));
    // Also taken when ACCVERSION has no row, because the major version is then 0.
    if (AccInf.DataVerMajor <= 6)
        return;
    TEasyEncodeInfo info;
    info.EncodeLength = 8;
    info.ValidLength = 8;
    info.SecretKey = EasyCipherDefaultKey();
    info.EncodeText = TrimZenHan(readText(QStringLiteral("データパスワードV2")));
    // If decoding fails the password becomes empty; it does not fall back to the plain setting
    // read above.
    AccInf.DataPassword = EasyDecode(info) ? info.BasicText : QString();
    // By now the structure holds the key and the decoded text, so it is cleared before it goes out
    // of scope.
    ClearEasyEncodeInfo(info);
}

// ------------------------------------------------------------ steps 4..14

void readTotalNames(TDM &dm)
{
    const QString plus = QStringLiteral("PLUSNAME");
    // fnGetAccTotalName reports its own errors and answers with an empty text, so a name that
    // cannot be read leaves its field empty without stopping the load.
    AccInf.SEIZOGENKA_TOUKISEIZOGENKA_SUM = fnGetAccTotalName(dm, QStringLiteral("5880"), plus);
    AccInf.SEIZOGENKA_ZAIRYOHI_SUM = fnGetAccTotalName(dm, QStringLiteral("5580"), plus);
    AccInf.SEIZOGENKA_ROUMUHI_SUM = fnGetAccTotalName(dm, QStringLiteral("5680"), plus);
    AccInf.SEIZOGENKA_SEIZOKEIHI_SUM = fnGetAccTotalName(dm, QStringLiteral("5780"), plus);
    AccInf.SEIZOGENKA_GAICHUHI_SUM = fnGetAccTotalName(dm, QStringLiteral("5688"), plus);
    AccInf.SEIZOGENKA_TOUKISEIZOHIYOU_SUM = fnGetAccTotalName(dm, QStringLiteral("5790"), plus);
}

void applyAccTime()
{
    // Only the sign of ACCTIME counts here; a positive value moves the period on to the one after
    // the stored end.
    if (SystemDef.ACCTIME <= 0)
        return;
    // Taken from the stored end before KIMATU is overwritten below. An end on 31 March gives
    // month-end closing and a new start on 1 April; an end on the 20th gives closing day 20 and a
    // start on the 21st.
    const int day = GetDateDay(AccInf.KIMATU);
    AccInf.SIME = day > 27 ? SimeMonthEnd : day;
    AccInf.KISHU = IncDays(1, AccInf.KIMATU);
    // Needs the new SIME and KISHU, so it must stay after both. It is the same calculation that
    // readAfterCommit uses for the first closing date.
    AccInf.KIMATU = GetSimeDate(2, AccInf.SIME, AccInf.KISHU);
    AccInf.KAISI = AccInf.KISHU;
}

void readSystemCodes(TDM &dm)
{
    // Each call is handed a pair of fields, the code and its UC_ counterpart.
    dm.SetSystemCode(QStringLiteral("現金"), AccInf.GENKIN, AccInf.UC_GENKIN);
    dm.SetSystemCode(QStringLiteral("仮払消費税"), AccInf.KARIHARAIZ, AccInf.UC_KARIHARAIZ);
    dm.SetSystemCode(QStringLiteral("仮受消費税"), AccInf.KARIUKEZ, AccInf.UC_KARIUKEZ);
    dm.SetSystemCode(QStringLiteral("繰越利益剰余金"), AccInf.ZENKIKURIKOSI, AccInf.UC_ZENKIKURIKOSI);
    dm.SetSystemCode(QStringLiteral("諸口"), AccInf.SHOKUTI, AccInf.UC_SHOKUTI);
    if (AccInf.DATATYPE == 1) {
        dm.SetSystemCode(QStringLiteral("受取手形"), AccInf.UKETORI_TEGATA, AccInf.UC_UKETORI_TEGATA);
        dm.SetSystemCode(QStringLiteral("割引手形"), AccInf.WARIBIKI_TEGATA, AccInf.UC_WARIBIKI_TEGATA);
        dm.SetSystemCode(QStringLiteral("裏書手形"), AccInf.URAGAKI_TEGATA, AccInf.UC_URAGAKI_TEGATA);
    }
    // AccInf outlives a single data set, so these codes are emptied before the type is tested;
    // otherwise data of another type would keep those of the set loaded before.
    for (QString *s : {&AccInf.JIGYOKASI, &AccInf.JIGYOKARI, &AccInf.MOTOIREKIN, &AccInf.UC_JIGYOKASI,
                       &AccInf.UC_JIGYOKARI, &AccInf.UC_MOTOIREKIN})
        s->clear();
    if (AccInf.DATATYPE == 2) {
        dm.SetSystemCode(QStringLiteral("事業主貸"), AccInf.JIGYOKASI, AccInf.UC_JIGYOKASI);
        dm.SetSystemCode(QStringLiteral("事業主借"), AccInf.JIGYOKARI, AccInf.UC_JIGYOKARI);
        dm.SetSystemCode(QStringLiteral("元入金"), AccInf.MOTOIREKIN, AccInf.UC_MOTOIREKIN);
    }
    // Emptied for the same reason as the codes above; they are filled for data type 3 with code
    // type 1 only.
    for (QString *s : {&AccInf.KYUYO, &AccInf.SYOYO, &AccInf.SYOYO_HIKIATE, &AccInf.TAISYOKU_KYUFU,
                       &AccInf.UC_KYUYO, &AccInf.UC_SYOYO, &AccInf.UC_SYOYO_HIKIATE, &AccInf.UC_TAISYOKU_KYUFU})
        s->clear();
    if (AccInf.DATATYPE == 3 && AccInf.CODETYPE == 1) {
        dm.SetSystemCode(QStringLiteral("給料"), AccInf.KYUYO, AccInf.UC_KYUYO);
        dm.SetSystemCode(QStringLiteral("賞与"), AccInf.SYOYO, AccInf.UC_SYOYO);
        dm.SetSystemCode(QStringLiteral("賞与引当金繰入額"), AccInf.SYOYO_HIKIATE, AccInf.UC_SYOYO_HIKIATE);
        dm.SetSystemCode(QStringLiteral("退職給付費用"), AccInf.TAISYOKU_KYUFU, AccInf.UC_TAISYOKU_KYUFU);
        // Replaces the ZENKIKURIKOSI pair set near the top, because this kind of data looks it up
        // under another account name. It must therefore stay after the general lookup.
        dm.SetSystemCode(QStringLiteral("前期繰越利益"), AccInf.ZENKIKURIKOSI, AccInf.UC_ZENKIKURIKOSI);
    }
    // Relies on FUMEI_KCODE having been copied from ACCDEF1.
    AccInf.UC_FUMEI_KCODE = dm.KCodeToUserKcode(AccInf.FUMEI_KCODE);
}

void setFiscalYears()
{
    // Element 0 is the current year, 1 the year before and 2 the one before that. Runs after
    // applyAccTime, so that it starts from the period finally in force.
    AccInf.KISHU_A[0] = AccInf.KISHU;
    AccInf.KIMATU_A[0] = AccInf.KIMATU;
    AccInf.KAISI_A[0] = AccInf.KAISI;
    const TDateTime starts[] = {AccInf.zKISHU, AccInf.zzKISHU};
    for (std::size_t n = 1; n < 3; ++n) {
        const TDateTime stored = starts[n - 1];
        // A start date that is not stored is taken as twelve months before the start of the
        // following year: with 1 April in element n - 1, element n also gets 1 April, one year
        // earlier.
        AccInf.KISHU_A[n] = stored.isZero() ? IncMonthKeepDay(-12, AccInf.KISHU_A[n - 1]) : stored;
        // Each earlier year ends on the day before the next one starts, so the years join without
        // gap or overlap even when a stored start makes one shorter.
        AccInf.KIMATU_A[n] = IncDays(-1, AccInf.KISHU_A[n - 1]);
        AccInf.KAISI_A[n] = AccInf.KISHU_A[n];
    }
    // The difference between first and last month leaves one of them out, hence the 1: a
    // difference of 11 makes 12 months.
    for (std::size_t n = 0; n < 3; ++n)
        AccInf.KikanTsukisu[n] = GetSimeMonthDiff(AccInf.SIME, AccInf.KISHU_A[n], AccInf.KIMATU_A[n]) + 1;
}

// The statement must name its result RECCNT, as the value is fetched by that name.
qint64 count(fb::Query &q, const QString &sql)
{
    q.setSql(sql);
    q.open();
    const qint64 n = q.eof() ? 0 : q.fieldByName(QStringLiteral("RECCNT")).asInt64();
    q.close();
    return n;
}

void readCountsAndVersion(TDM &dm)
{
    fb::Query q(dm.IBDatabaseDAT, dm.IBTransactionDAT);
    AccInf.UseMorlidexCloudKbn = 0;
    AccInf.BUMCNT = 0;
    // Without department management the count stays 0, whatever rows BUMONMST holds.
    if (AccInf.BUMON_KANRI != 0)
        AccInf.BUMCNT = int(count(q, QStringLiteral("SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST\nWHERE BCODE<>''")));
    // The text may stand anywhere in XSTR, and one matching row is enough for the flag. With
    // SITEN_KANRI at 1, the row with an empty SCODE does not count.
    QString sql = QStringLiteral("SELECT COUNT(*) AS RECCNT FROM SISETUMST\nWHERE (XSTR LIKE '%RENDOCODE=%')");
    if (AccInf.SITEN_KANRI == 1)
        sql += QStringLiteral(" AND (SCODE<>'')");
    AccInf.UseTavrelClub_RendoCD = count(q, sql) > 0;

    // Reset first, so that data without a version row reads as version 0.0.0 and does not keep the
    // numbers of a previous load.
    AccInf.DataVerMajor = 0;
    AccInf.DataVerMinor = 0;
    AccInf.DataVerRev = 0;
    // Sorted downwards by all three parts, so that the first row is the highest version: 7.2.0
    // comes before 7.1.9. Only that row is read.
    q.setSql(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\nORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
    q.open();
    if (!q.eof()) {
        AccInf.DataVerMajor = q.fieldByName(QStringLiteral("MAJOR")).asInt();
        AccInf.DataVerMinor = q.fieldByName(QStringLiteral("MINOR1")).asInt();
        AccInf.DataVerRev = q.fieldByName(QStringLiteral("MINOR2")).asInt();
    }
    q.close();
}

void readAfterCommit()
{
    // Comes after the version is known, which decides between the two password settings.
    readDataPassword();

    // Without branch management this is fixed at 1; otherwise the system-wide display setting
    // decides.
    AccInf.OutputSwkRecKbn = AccInf.SITEN_KANRI == 0 ? 1 : SystemDef.SotaiSiwakeNoHyoji;
    AccInf.UseZeiritu[0] = readBool(QStringLiteral("使用税率3%"), QStringLiteral("FALSE"));
    AccInf.UseZeiritu[1] = readBool(QStringLiteral("使用税率5%"), QStringLiteral("FALSE"));
    AccInf.UseZeiritu[2] = readBool(QStringLiteral("使用税率8%"), QStringLiteral("TRUE"));
    // Elements 3 and 4 are on regardless of the settings; only the first three can be switched.
    AccInf.UseZeiritu[3] = true;
    AccInf.UseZeiritu[4] = true;
    CallInitZeiRituList();

    // Comes from setFiscalYears, which must have run before. The last of the four closing dates is
    // simply the end of the year.
    const TDateTime yearStart = AccInf.KISHU_A[0];
    AccInf.KessanHizuke[0] = GetSimeDate(2, AccInf.SIME, yearStart);
    AccInf.KessanHizuke[1] = GetSimeDate(5, AccInf.SIME, yearStart);
    AccInf.KessanHizuke[2] = GetSimeDate(8, AccInf.SIME, yearStart);
    AccInf.KessanHizuke[3] = AccInf.KIMATU_A[0];
    // True when the audit fix date falls on one of the four closing dates, compared by days(). It
    // decides only the default below; a setting that is already stored prevails.
    bool onClosingDate = false;
    for (const TDateTime &d : AccInf.KessanHizuke)
        onClosingDate = onClosingDate || d.days() == AccInf.KANSA_FIXDATE.days();
    AccInf.KANSA_FIXKessanSiwake = readBool(QStringLiteral("監査処理＿決算仕訳含む"),
                                            onClosingDate ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));

    SetEditRepoCodeLengths(AccInf, MervaDataFlg);
}

void commitQuietly(std::optional<fb::OwnTransaction> &own)
{
    // The guard is absent when creating it failed, and then there is nothing to end.
    if (own)
        fb::commitQuietly(*own);
}

// --------------------------------------------------------- total names

// Column names of ACCTOTALNAME only: the name becomes part of the statement,
// so it must be a plain identifier that the table really has.
QString checkedTotalNameColumn(TDM &dm, const QString &field)
{
    // One letter and up to 62 further characters. Quotes, blanks and punctuation are refused
    // before the system table is asked.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    // The database keeps unquoted names in capitals, and RDB$FIELD_NAME is compared exactly; "
    // plusname" therefore becomes PLUSNAME.
    const QString name = field.trimmed().toUpper();
    bool known = false;
    if (identifier.match(name).hasMatch()) {
        fb::Query q(dm.IBDatabaseDAT, dm.IBTransactionDAT);
        q.setSql(QStringLiteral("SELECT COUNT(*) AS RECCNT FROM RDB$RELATION_FIELDS\n"
                                "WHERE (RDB$RELATION_NAME='ACCTOTALNAME') AND (RDB$FIELD_NAME=:FIELD_NAME)"));
        q.paramByName(QStringLiteral("FIELD_NAME")).setString(name);
        q.open();
        known = q.fieldByName(QStringLiteral("RECCNT")).asInt64() > 0;
        q.close();
    }
    // Raised as an exception, which both callers catch and report: the read then answers with an
    // empty text, the write with false.
    if (!known)
        throw std::invalid_argument(QStringLiteral("ACCTOTALNAME has no column %1").arg(field).toStdString());
    return name;
}

} // namespace

// ------------------------------------------------------------------ reader

bool fnGetAccInfo(TDM &ADM)
{
    // Declared outside the try so that the code after the catch can still end it, and optional
    // because creating it may itself raise.
    std::optional<fb::OwnTransaction> own;
    try {
        own.emplace(ADM.IBTransactionDAT);
        {
            // The inner block ends this query before the following steps open their own.
            fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
            q.setSql(QStringLiteral("SELECT * FROM ACCDEF1"));
            q.open();
            // A data set must have its ACCDEF1 row; without it the load fails before AccInf is
            // changed.
            if (q.eof())
                throw std::runtime_error(QStringLiteral("基本設定(ACCDEF1)のレコードが見つかりませんでした。").toStdString());
            copyAccDef1(q);
            q.close();
        }
        // Looks at AccInf.Read_Only, so it has to follow the copy.
        DataAccessKbn = GetDataAccessKbn();
        // A database in read-only mode is a read-only data set whatever its
        // settings say.
        if (ADM.IBDatabaseDAT.isReadOnly())
            DataAccessKbn = 1;
        readTotalNames(ADM);
        AccInf.SWKNO_KIRIKAE = 1;
        // May change the closing day and the period, so it must come before the check of SIME and
        // every calculation that uses these dates.
        applyAccTime();
        // Any other closing day collapses every period of the year onto its
        // first days; such a data set is refused rather than read wrongly.
        if (!((AccInf.SIME >= 1 && AccInf.SIME <= 28) || AccInf.SIME == SimeMonthEnd))
            throw std::runtime_error(
                QStringLiteral("締日（%1）が正しくありません。締日は1日から28日まで、または末日（99）です。")
                    .arg(AccInf.SIME)
                    .toStdString());
        // More than a lookup: it also switches the account group table and the cash-flow item
        // table to this kind of data.
        AccInf.ZaimuDataType = GetZaimuDataType();
        AccInf.SITEN_HonbuUse = AccInf.DATATYPE == 3 && ADM.fnGetJigyoukubun(QStringLiteral("00")) == 16 ? 1 : 0;

        // The month numbers rely on the closing day just checked. The two ending in 12 are month
        // differences from KISHU, so a period that begins at KISHU starts at 0.
        AccInf.StartMNum = MonthNoToKikanIdx(AccInf.KAISINO);
        AccInf.EndMNum = DateToKikanNo(AccInf.SIME, 0, AccInf.KISHU, AccInf.KIMATU, AccInf.KIMATU);
        AccInf.StartMNum12 = GetSimeMonthDiff(AccInf.SIME, AccInf.KISHU, AccInf.KAISI);
        AccInf.EndMNum12 = GetSimeMonthDiff(AccInf.SIME, AccInf.KISHU, AccInf.KIMATU);

        readSystemCodes(ADM);
        // Element 0 takes the value of the data set just loaded; element 1 is emptied so that
        // nothing from an earlier use remains.
        AccInf.PASWORD2[0] = AccInf.PASWORD;
        AccInf.PASWORD2[1].clear();
        AccInf.WEB_HOLDER2[0] = AccInf.WEB_HOLDER;
        AccInf.WEB_HOLDER2[1].clear();
        // Fills the year arrays from which readAfterCommit takes its closing dates.
        setFiscalYears();
        readBasicSettings();
        readCountsAndVersion(ADM);
        // Only a transaction started here is ended here: a caller's open
        // transaction and its uncommitted work stay in the caller's hands.
        own->commit();

        // Runs with the guard already committed, yet still inside the try: an error here is
        // reported and makes the whole load answer false.
        readAfterCommit();
        return true;
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDM.fnGetAccInfo"), MsgAccInfo, true);
    }
    commitQuietly(own);
    return false;
}

// ------------------------------------------------------------- total names

QString fnGetAccTotalName(TDM &ADM, const QString &AKGroup, const QString &AField)
{
    std::optional<fb::OwnTransaction> own;
    try {
        own.emplace(ADM.IBTransactionDAT);
        // The name is checked before it goes into the statement text, since a column name cannot
        // be passed as a parameter.
        const QString column = checkedTotalNameColumn(ADM, AField);
        fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
        q.setSql(QStringLiteral("SELECT %1 FROM ACCTOTALNAME\nWHERE KGROUP=:KGROUP").arg(column));
        q.paramByName(QStringLiteral("KGROUP")).setString(AKGroup);
        // Stays empty when the group has no row; with several rows the last one wins. An error
        // also gives an empty text, so the caller cannot tell the cases apart.
        QString result;
        for (q.open(); !q.eof(); q.next())
            result = q.fieldByName(column).asString();
        q.close();
        own->commit();
        return result;
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDM.fnGetAccTotalName"), QStringLiteral("集計名称の取得に失敗しました。"), true);
    }
    commitQuietly(own);
    return QString();
}

bool fnPutAccTotalName(TDM &ADM, const QString &AKGroup, const QString &AField, const QString &AValue)
{
    try {
        // Created inside the try, so that an exception destroys the guard before the error is
        // reported.
        fb::OwnTransaction own(ADM.IBTransactionDAT);
        const QString column = checkedTotalNameColumn(ADM, AField);
        fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
        q.setSql(QStringLiteral("UPDATE ACCTOTALNAME SET %1=:VALUE\nWHERE KGROUP=:KGROUP").arg(column));
        q.paramByName(QStringLiteral("VALUE")).setString(AValue);
        q.paramByName(QStringLiteral("KGROUP")).setString(AKGroup);
        q.execute();
        own.commit();
        // Also reached when no row has this KGROUP: an update that changes nothing is no error and
        // inserts nothing.
        return true;
    } catch (const std::exception &e) {
        // The guard has rolled back what it started.
        ReportError(e, QStringLiteral("TDM.pcPutAccTotalName"), QStringLiteral("集計名称の更新に失敗しました。"), true);
    }
    return false;
}

// --------------------------------------------------------------- data type

TVqZaimuDataType GetZaimuDataType(int ADataType, int ACodeType)
{
    // Data type 3 counts as vqztJorvaKesh only together with code type 1; every other pair is
    // basic.
    const TVqZaimuDataType type = ADataType == 3 && ACodeType == 1 ? vqztJorvaKesh : vqztBasic;
    // Both tables are switched on each call, including calls with types passed by hand, so asking
    // about another data set also changes them for the open one.
    CallSetKGroupCodeTable(type == vqztJorvaKesh);
    SetSikinguriItemTable(type);
    return type;
}

TVqZaimuDataType GetZaimuDataType()
{
    // AccInf must already hold the types of the data set.
    return GetZaimuDataType(AccInf.DATATYPE, AccInf.CODETYPE);
}

// ------------------------------------------------------------------- names

namespace {

const QString DataKindSentence = QStringLiteral("このプログラムでは、該当のデータタイプを処理することが出来ません。");
const QString CodeKindSentence = QStringLiteral("このプログラムでは、該当のコードタイプを処理することが出来ません。");

} // namespace

QString fnGetDataTypeName(int ADataType)
{
    switch (ADataType) {
    case 1:
        return QStringLiteral("法人");
    case 2:
        return QStringLiteral("個人");
    case 3:
        return QStringLiteral("医療法人");
    default:
        break;
    }
    // Unknown types raise instead of giving an empty name, which stops copyAccDef1 from going on
    // with data of an unknown kind.
    throw TDataKindError(DataKindSentence + QStringLiteral("(DataType=%1)").arg(ADataType));
}

// Data types 1 and 3 accept only code type 1 and have no code name of their own; type 2 has four.
// With AMerge the data type's name is put in front: (2, 2) gives "個人／不動産", while (1, 1) gives just
// "法人". Without AMerge, (1, 1) gives an empty text.
QString fnGetCodeTypeName(int ADataType, int ACodeType, bool AMerge)
{
    QString code;
    switch (ADataType) {
    case 1:
    case 3:
        if (ACodeType != 1) {
            // The sentence differs by data type, while the number shown is the code type in both
            // cases.
            const QString &sentence = ADataType == 1 ? DataKindSentence : CodeKindSentence;
            throw TDataKindError(sentence + QStringLiteral("(CodeType=%1)").arg(ACodeType));
        }
        break;
    case 2:
        switch (ACodeType) {
        case 1: code = QStringLiteral("一般"); break;
        case 2: code = QStringLiteral("不動産"); break;
        case 3: code = QStringLiteral("クリニック"); break;
        case 4: code = QStringLiteral("農業"); break;
        default: throw TDataKindError(CodeKindSentence + QStringLiteral("(CodeType=%1)").arg(ACodeType));
        }
        break;
    default:
        throw TDataKindError(DataKindSentence + QStringLiteral("(DataType=%1)").arg(ADataType));
    }
    if (!AMerge)
        return code;
    const QString kind = fnGetDataTypeName(ADataType);
    return code.isEmpty() ? kind : kind + QStringLiteral("／") + code;
}

// Answers 1 for read-only use. fnGetAccInfo can still raise a 0 to 1 when the database itself is
// read-only.
int GetDataAccessKbn()
{
    return SeihinKbn == 1 || SeihinKbn == 2 || AccInf.Read_Only == 1 ? 1 : 0;
}

// --------------------------------------------------------------- My Number

StringCryptResult DecryptMyNumberPassWord(const TACCINF &AAccInf)
{
    // Works on the record passed in and returns the plain text only in the result; the record
    // keeps the encrypted form.
    return DecryptStringEx(AAccInf.MyNumberPassWord, EasyCipherDefaultKey(), 8);
}

StringCryptResult DecryptMyNumber(const TACCINF &AAccInf)
{
    // The length passed is that of the stored text, where the password above uses a fixed 8.
    return DecryptStringEx(AAccInf.MyNumber, EasyCipherDefaultKey(), int(AAccInf.MyNumber.size()));
}
