/*
 * Two tables drive this code: kColumns describes the columns of the single TAX_KAZEIHOUSIKI row,
 * and kazeiCodes() lists the ACCREG codes; the SQL text, the defaults and the copying to and from
 * a TTAXPAR are derived from them. A read presets the record, creates the missing row or uses its
 * defaults, lays the company's address and names over it, and then reads the codes, with the
 * period check in between. The getters work on FKazeiSetRec, narrow its special-calculation
 * windows and return a copy; the update writes that same record back. All database work shares
 * m_tr, and a method commits only a transaction that it started itself.
 */
#include "tax/TaxKazeiSetStore.h"

#include "database/AccReg.h"
#include "database/DataModule.h"
#include "database/QueryFactory.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/SettingText.h"
#include "foundation/TextUtils.h"
#include "platform/fb/Query.h"
#include "tax/TaxArithmetic.h"

#include <QDate>

#include <variant>

namespace {

const QString kKazeiSetNl = QStringLiteral("\n");
// The context texts go to IBErrorProc and name TTaxKazeiSetBox, not this class, so an error report
// from here has to be looked up under that name.
const QString kReadContext = QStringLiteral("TTaxKazeiSetBox.GetKazeiHousikiJyoho");
const QString kUpdateContext = QStringLiteral("TTaxKazeiSetBox.UpdateKazeiHousikiJyoho");
const QString kUpdateMessage =
    QStringLiteral("課税方式情報の更新に失敗しました。\r設定された内容は処理起動時の状態に戻ります。");
const QString kCopyMessage = QStringLiteral("課税方式情報(課税売上額のコピー情報)の更新に失敗しました。");

TDateTime dayOf(int y, int m, int d)
{
    return TDateTime::encode(y, m, d);
}

// A special-calculation window: the settings' period held within [low, high].
void clampWindow(TRangeArray<TDateTime, 0, 1> &window, const TTAXPAR &r, TDateTime low, TDateTime high)
{
    // Each end is clamped on its own. With low 2019-10-01 and high 2023-09-30, a period 2019-04-01
    // to 2020-03-31 gives 2019-10-01 to 2020-03-31. A period wholly after high collapses to high
    // at both ends, which the caller must detect from KAISI and clear.
    for (int i = 0; i <= 1; ++i) {
        TDateTime d = i == 0 ? r.KAISI : r.OWARI;
        if (d < low)
            d = low;
        if (d > high)
            d = high;
        window[i] = d;
    }
}

// ------------------------------------------------------- the table's row

enum class ColType { Int, Money, Date, Text };

// One value in transit between a column and the record. Only the member that matches the column's
// ColType carries meaning; the rest stay at zero or empty, which is why a default-built ColValue
// can serve as the zero default of every type.
struct ColValue {
    qint64 i = 0;
    Currency c;
    TDateTime d;
    QString s;

    static ColValue integer(qint64 v) { ColValue x; x.i = v; return x; }
    static ColValue money(Currency v) { ColValue x; x.c = v; return x; }
    static ColValue date(TDateTime v) { ColValue x; x.d = v; return x; }
    static ColValue text(const QString &v) { ColValue x; x.s = v; return x; }
};

// A deemed purchase rate is stored as a whole percent: 85 reads as 0.85.
Currency percentToRate(qint64 percent)
{
    // Currency's raw value counts ten-thousandths, so a percent is 100 raw units: 85 becomes raw
    // 8500.
    return Currency::fromRaw(percent * 100);
}

// ... and written back rounded to a whole percent (ties to even).
qint64 rateToPercent(Currency rate)
{
    // The remainder is doubled and compared with 100 to find the half without fractions. Raw 8550
    // gives q 85 and remainder 50, a tie with q odd, so it becomes 86; raw 8450 gives q 84,
    // already even, and stays 84. For a negative rate the step goes away from zero, so -8550
    // becomes -86.
    const qint64 raw = rate.raw();
    qint64 q = raw / 100;
    const qint64 r = raw % 100;
    const qint64 twice = (r < 0 ? -r : r) * 2;
    if (twice > 100 || (twice == 100 && q % 2 != 0))
        q += raw < 0 ? -1 : 1;
    return q;
}

// Decides whether the representative's name and reading are taken from the row. These are the same
// data types that setFilerFromCompany handles; for other types neither function touches the names.
bool readsFiler(const TACCINF &accInf)
{
    return accInf.DATATYPE == 1 || accInf.DATATYPE == 2 || accInf.DATATYPE == 3;
}

// One column of TAX_KAZEIHOUSIKI: its default when the row is created, how
// reading fills the record (none: not read) and what the update stores
// (none: the update leaves the column alone).
struct KazeiColumn {
    // Used as the column name and as the parameter name in every statement, so the text must match
    // the table exactly.
    const char *name;
    ColType type;
    ColValue (*def)(const TACCINF &);
    void (*read)(TTAXPAR &, const ColValue &, const TACCINF &);
    ColValue (*write)(const TTAXPAR &);
};

ColValue zeroDefault(const TACCINF &)
{
    return ColValue();
}

// The default is pasted in as a literal by the macro, so the lambdas capture nothing and can
// convert to the plain function pointers of KazeiColumn. A default taken from a variable outside
// would break that; defaults that depend on the company information are written out by hand in the
// table.
#define TV_KZ_INT(col, field, defaultValue)                                                                  \
    {col, ColType::Int, [](const TACCINF &) { return ColValue::integer(defaultValue); },                   \
     [](TTAXPAR &r, const ColValue &v, const TACCINF &) { r.field = static_cast<int>(v.i); },              \
     [](const TTAXPAR &r) { return ColValue::integer(r.field); }}
#define TV_KZ_MONEY(col, field)                                                                              \
    {col, ColType::Money, zeroDefault, [](TTAXPAR &r, const ColValue &v, const TACCINF &) { r.field = v.c; }, \
     [](const TTAXPAR &r) { return ColValue::money(r.field); }}
#define TV_KZ_DATE(col, field)                                                                               \
    {col, ColType::Date, zeroDefault, [](TTAXPAR &r, const ColValue &v, const TACCINF &) { r.field = v.d; },  \
     [](const TTAXPAR &r) { return ColValue::date(r.field); }}
#define TV_KZ_TEXT(col, field)                                                                               \
    {col, ColType::Text, zeroDefault, [](TTAXPAR &r, const ColValue &v, const TACCINF &) { r.field = v.s; },  \
     [](const TTAXPAR &r) { return ColValue::text(r.field); }}
// The column is an integer percent while the field is a Currency rate, so the conversion happens
// in both directions and the default is given in percent: 90 is stored as 90 and read as 0.90.
#define TV_KZ_RATE(col, field, defaultPercent)                                                               \
    {col, ColType::Int, [](const TACCINF &) { return ColValue::integer(defaultPercent); },                 \
     [](TTAXPAR &r, const ColValue &v, const TACCINF &) { r.field = percentToRate(v.i); },                 \
     [](const TTAXPAR &r) { return ColValue::integer(rateToPercent(r.field)); }}

// In the order of the insert statement.
const KazeiColumn kColumns[] = {
    {"REC", ColType::Int, [](const TACCINF &) { return ColValue::integer(1); }, nullptr, nullptr},
    {"KIKAN_KAISI", ColType::Date, [](const TACCINF &a) { return ColValue::date(a.KISHU); },
     [](TTAXPAR &r, const ColValue &v, const TACCINF &) { r.KAISI = v.d; },
     [](const TTAXPAR &r) { return ColValue::date(r.KAISI); }},
    {"KIKAN_SYURYO", ColType::Date, [](const TACCINF &a) { return ColValue::date(a.KIMATU); },
     [](TTAXPAR &r, const ColValue &v, const TACCINF &) { r.OWARI = v.d; },
     [](const TTAXPAR &r) { return ColValue::date(r.OWARI); }},
    TV_KZ_TEXT("SCODE", SCODE),
    {"SINKOKU_KUBUN", ColType::Int, [](const TACCINF &a) { return ColValue::integer(a.TAXKANNI); },
     [](TTAXPAR &r, const ColValue &v, const TACCINF &) { r.KAZE = static_cast<int>(v.i); },
     [](const TTAXPAR &r) { return ColValue::integer(r.KAZE); }},
    TV_KZ_RATE("MINASIRITU1", SIR_RATE1, 90),
    TV_KZ_RATE("MINASIRITU2", SIR_RATE2, 80),
    TV_KZ_RATE("MINASIRITU3", SIR_RATE3, 70),
    TV_KZ_RATE("MINASIRITU4", SIR_RATE4, 60),
    TV_KZ_RATE("MINASIRITU5", SIR_RATE5, 50),
    TV_KZ_MONEY("TYUUKAN_NOUFU", NOUFU1),
    TV_KZ_MONEY("TYUUKAN_JOUTO", NOUFU4),
    TV_KZ_MONEY("KOUJYOZEI_18A", Adjust19a),
    TV_KZ_MONEY("KOUJYOZEI_18B", Adjust19b),
    TV_KZ_MONEY("KOUJYOZEI_19A", Adjust20a),
    TV_KZ_MONEY("KOUJYOZEI_19B", Adjust20b),
    TV_KZ_MONEY("KIJYUNKIKANURI", KIJUNURI),
    {"KEISANTOKUREI", ColType::Int, zeroDefault,
     [](TTAXPAR &r, const ColValue &v, const TACCINF &) { r.TUMIAGE = v.i == 1; },
     [](const TTAXPAR &r) { return ColValue::integer(r.TUMIAGE ? 1 : 0); }},
    TV_KZ_INT("KAZEIURI95MIMAN", KOUJ, 0),
    TV_KZ_INT("ANBUNWARIAI", KOBE, 0),
    TV_KZ_MONEY("JUNZURUWARIAI", jWARIAI),
    TV_KZ_DATE("TEISYUTUBI", Teisyutubi),
    TV_KZ_TEXT("ZEIMUSYO", Zeimusyo),
    // The address comes from the company information; the columns are kept empty.
    {"NOUZEITI1", ColType::Text, zeroDefault, nullptr, [](const TTAXPAR &) { return ColValue(); }},
    {"NOUZEITI2", ColType::Text, zeroDefault, nullptr, [](const TTAXPAR &) { return ColValue(); }},
    {"DAIHYOUKANA", ColType::Text, zeroDefault,
     [](TTAXPAR &r, const ColValue &v, const TACCINF &a) {
         if (readsFiler(a))
             r.DaihyouKana = v.s;
     },
     [](const TTAXPAR &r) { return ColValue::text(r.DaihyouKana); }},
    {"DAIHYOU", ColType::Text, zeroDefault,
     [](TTAXPAR &r, const ColValue &v, const TACCINF &a) {
         if (readsFiler(a))
             r.Daihyou = v.s;
     },
     [](const TTAXPAR &r) { return ColValue::text(r.Daihyou); }},
    TV_KZ_TEXT("KEIRITANTOU", KeiriTantou),
    TV_KZ_TEXT("SEIRIBANGOU", SeiriBangou),
    TV_KZ_DATE("SINKOKUBI", Sinkokubi),
    TV_KZ_DATE("SIDOUBI", Sidoubi),
    TV_KZ_INT("FUKI_KAPPU", Fuki_Kappu, 0),
    TV_KZ_INT("FUKI_NOBEBARAI", Fuki_Nobebarai, 0),
    TV_KZ_INT("FUKI_KOUJI", Fuki_Kouji, 0),
    TV_KZ_INT("FUKI_GENKIN", Fuki_Genkin, 0),
    {"SINKOKUSYO", ColType::Int, zeroDefault,
     [](TTAXPAR &r, const ColValue &v, const TACCINF &) {
         // One column fills three fields: the kind, its copy in SINKOKU_KUB and the display name.
         // Any value other than 1 or 2, including the default 0, is named 確定. Only SinkokusyoKbn
         // is written back, so a change made to SINKOKU_KUB alone is lost on saving.
         r.SinkokusyoKbn = static_cast<int>(v.i);
         r.SINKOKU_KUB = r.SinkokusyoKbn;
         switch (r.SinkokusyoKbn) {
         case 1:
             r.SINKOKU_NAM = QStringLiteral("中間");
             break;
         case 2:
             r.SINKOKU_NAM = QStringLiteral("修正");
             break;
         default:
             r.SINKOKU_NAM = QStringLiteral("確定");
             break;
         }
     },
     [](const TTAXPAR &r) { return ColValue::integer(r.SinkokusyoKbn); }},
    TV_KZ_TEXT("GINKOUMEI", Ginko),
    TV_KZ_INT("GINKOUKUBUN", GinkoKbn, 0),
    TV_KZ_TEXT("SITENMEI", GinkoMise),
    TV_KZ_INT("SITENKUBUN", GinkoMiseKbn, 0),
    // The deposit type is kept as text in the record.
    {"YOKINSYUBETU", ColType::Int, zeroDefault,
     [](TTAXPAR &r, const ColValue &v, const TACCINF &) { r.YokinSyubetu = QString::number(v.i); },
     [](const TTAXPAR &r) { return ColValue::integer(r.YokinSyubetu.trimmed().toLongLong()); }},
    TV_KZ_TEXT("KOUZA", KouzaNo),
    TV_KZ_TEXT("YUBINKYOKUMEI", Yubinkyoku),
    TV_KZ_TEXT("TYOKIN_KIGOU", ChokinNo1),
    TV_KZ_TEXT("TYOKIN_BANGOU", ChokinNo2),
    TV_KZ_TEXT("ZEIRISI", Zeirisi2),
    TV_KZ_TEXT("ZEIRISI_TEL", Zeirisi_Tel),
    TV_KZ_INT("ZEIRISI_H30", Zeirisi_H30, 0),
    TV_KZ_INT("ZEIRISI_H33", Zeirisi_H33, 0),
    {"FUHYO22_KAZEI_COPY", ColType::Int, [](const TACCINF &) { return ColValue::integer(1); },
     [](TTAXPAR &r, const ColValue &v, const TACCINF &) { r.Fuhyo22_Kazei_Copy = static_cast<int>(v.i); },
     nullptr},
    TV_KZ_TEXT("ZEIRISI_JIMUSHO", Zeirisi1),
    {"FUHYO52_KAZEI_COPY", ColType::Int, [](const TACCINF &) { return ColValue::integer(1); },
     [](TTAXPAR &r, const ColValue &v, const TACCINF &) { r.Fuhyo52_Kazei_Copy = static_cast<int>(v.i); },
     nullptr},
    TV_KZ_RATE("MINASIRITU6", SIR_RATE6, 40),
};

#undef TV_KZ_INT
#undef TV_KZ_MONEY
#undef TV_KZ_DATE
#undef TV_KZ_TEXT
#undef TV_KZ_RATE

QString colName(const KazeiColumn &c)
{
    return QString::fromLatin1(c.name);
}

// The parameter must occur in the statement already set on the query, so a caller has to loop over
// the same columns that the SQL was built from.
void bind(fb::Query &q, const KazeiColumn &c, const ColValue &v)
{
    fb::Param p = q.paramByName(colName(c));
    switch (c.type) {
    case ColType::Int:
        p.setInt64(v.i);
        break;
    case ColType::Money:
        p.setCurrency(v.c);
        break;
    case ColType::Date:
        // A zero date is stored as the date of the value 0.
        p.setDate(v.d.toDate());
        break;
    case ColType::Text:
        p.setString(v.s);
        break;
    }
}

ColValue fetch(fb::Query &q, const KazeiColumn &c)
{
    fb::Field f = q.fieldByName(colName(c));
    switch (c.type) {
    case ColType::Int:
        return ColValue::integer(f.asInt64());
    case ColType::Money:
        return ColValue::money(f.asCurrency());
    case ColType::Date:
        // A time of day is dropped, so the period comparisons against the fiscal year work on
        // whole days.
        return ColValue::date(f.asDateTime().datePart());
    case ColType::Text:
        return ColValue::text(f.asString());
    }
    // Not reached for the four enumerators; a new ColType needs its own case here and in bind, or
    // its column would read as zero or empty.
    return ColValue();
}

// Shared by the insert and the select, so both follow the order of kColumns.
QString columnList()
{
    QStringList names;
    for (const KazeiColumn &c : kColumns)
        names << colName(c);
    return names.join(u',');
}

QString insertSql()
{
    // The values are matched to the column list by position. Both come from one loop order over
    // kColumns, giving (REC,KIKAN_KAISI,...) and (:REC,:KIKAN_KAISI,...).
    QStringList params;
    for (const KazeiColumn &c : kColumns)
        params << QLatin1Char(':') + colName(c);
    return QStringLiteral("INSERT INTO TAX_KAZEIHOUSIKI(") + columnList() + QStringLiteral(")") + kKazeiSetNl
        + QStringLiteral("VALUES(") + params.join(u',') + QStringLiteral(")");
}

QString updateSql()
{
    QStringList sets;
    for (const KazeiColumn &c : kColumns) {
        // Three columns have no writer and are left out: REC, which is the row's key, and the two
        // copy flags, which updateCopyFlag stores one at a time. The binding loop in
        // UpdateKazeiHousikiJyoho must apply the same test.
        if (c.write)
            sets << colName(c) + QStringLiteral("=:") + colName(c);
    }
    return QStringLiteral("UPDATE TAX_KAZEIHOUSIKI SET ") + kKazeiSetNl + sets.join(u',') + kKazeiSetNl
        + QStringLiteral("WHERE REC=1");
}

// Applies a row (read or the defaults) to the record.
void applyRow(TTAXPAR &rec, const TACCINF &accInf, const std::function<ColValue(const KazeiColumn &)> &valueOf)
{
    // valueOf is asked only for columns that have a reader, so REC and the two NOUZEITI columns
    // are selected but never fetched. The readers do not care whether the value comes from a query
    // or from the default function.
    for (const KazeiColumn &c : kColumns) {
        if (c.read)
            c.read(rec, valueOf(c), accInf);
    }
}

// The filer's address, telephone and names by data type.
void setFilerFromCompany(TTAXPAR &rec, const TACCINF &a, bool withDaihyou)
{
    // A data type outside 1 to 3 leaves every filer field as it was. withDaihyou is true when
    // presetting and false after the row has been applied, because the representative's names then
    // come from the row and must not be overwritten.
    switch (a.DATATYPE) {
    case 1:
    case 3:
        rec.Nouzeiti1 = a.ADD1;
        rec.Nouzeiti2 = a.ADD2;
        rec.NouzeitiTel = a.TEL;
        rec.Yagou = a.SHOUGOU;
        rec.YagouKana = a.SKANA;
        if (withDaihyou) {
            rec.Daihyou.clear();
            rec.DaihyouKana.clear();
        }
        break;
    case 2:
        // For this type the address and telephone come from the AO_ fields, while the trade name
        // still comes from SHOUGOU and SKANA as for the others.
        rec.Nouzeiti1 = a.AO_ADD1;
        rec.Nouzeiti2 = a.AO_ADD2;
        rec.NouzeitiTel = a.AO_TEL;
        rec.Yagou = a.SHOUGOU;
        rec.YagouKana = a.SKANA;
        if (withDaihyou) {
            rec.Daihyou = a.AO_SIMEI;
            rec.DaihyouKana = a.AO_KANA;
        }
        break;
    default:
        break;
    }
}

// ------------------------------------------------------- the ACCREG codes

using FieldRef = std::variant<int TTAXPAR::*, Currency TTAXPAR::*>;

// The money flag chooses the type name stored in ACCREG, while the alternative held in field
// chooses the conversion. The two must agree: true with a Currency member, false with an int
// member.
struct KazeiCode {
    QString code;
    bool money; // "金額", else "整数"
    QString def;
    FieldRef field;
};

// The codes of "消費税設定" in the order they are read and written.
const QList<KazeiCode> &kazeiCodes()
{
    // ReadKazeiHousikiJyoho addresses these 24 entries by index, 0 to 23, and kYagouPrintCode is
    // one of those indexes. Inserting or moving an entry shifts the ranges there. An entry added
    // at the end is written by the update loop at once, but is read only when a readCode call is
    // added for it.
    static const QList<KazeiCode> codes = {
        {QStringLiteral("課税期間の短縮特例"), false, QStringLiteral("0"), &TTAXPAR::KazeiKikanTokurei},
        {QStringLiteral("付表22控除税調整18C"), true, QStringLiteral("0"), &TTAXPAR::Adjust18c},
        {QStringLiteral("付表22控除税調整19C"), true, QStringLiteral("0"), &TTAXPAR::Adjust19c},
        {QStringLiteral("簡便法の使用区分"), false, QStringLiteral("0"), &TTAXPAR::IsKanbenKeisanKbn},
        {QStringLiteral("簡易付表合計計算区分"), false, QStringLiteral("0"), &TTAXPAR::KaniFuhyoGokeiKeisanKbn},
        {QStringLiteral("屋号の印刷区分"), false, QStringLiteral("1"), &TTAXPAR::YagouPrintKbn},
        {QStringLiteral("控除税額調整1_D"), true, QStringLiteral("0"), &TTAXPAR::KoujyoZeigakuChousei1_D},
        {QStringLiteral("控除税額調整2_D"), true, QStringLiteral("0"), &TTAXPAR::KoujyoZeigakuChousei2_D},
        {QStringLiteral("控除税額調整1_E"), true, QStringLiteral("0"), &TTAXPAR::KoujyoZeigakuChousei1_E},
        {QStringLiteral("控除税額調整2_E"), true, QStringLiteral("0"), &TTAXPAR::KoujyoZeigakuChousei2_E},
        {QStringLiteral("控除税額調整3_A"), true, QStringLiteral("0"), &TTAXPAR::KoujyoZeigakuChousei3_A},
        {QStringLiteral("控除税額調整3_B"), true, QStringLiteral("0"), &TTAXPAR::KoujyoZeigakuChousei3_B},
        {QStringLiteral("控除税額調整3_C"), true, QStringLiteral("0"), &TTAXPAR::KoujyoZeigakuChousei3_C},
        {QStringLiteral("控除税額調整3_D"), true, QStringLiteral("0"), &TTAXPAR::KoujyoZeigakuChousei3_D},
        {QStringLiteral("控除税額調整3_E"), true, QStringLiteral("0"), &TTAXPAR::KoujyoZeigakuChousei3_E},
        {QStringLiteral("税額特計＿売＿区分１"), false, QStringLiteral("0"), &TTAXPAR::TokureiKeisanUriage010},
        {QStringLiteral("税額特計＿売＿区分２"), false, QStringLiteral("0"), &TTAXPAR::TokureiKeisanUriage020},
        {QStringLiteral("税額特計＿仕＿区分１"), false, QStringLiteral("0"), &TTAXPAR::TokureiKeisanSiire010},
        {QStringLiteral("振替口座継続の希望"), false, QStringLiteral("0"), &TTAXPAR::FurikaeKouzaKeizoku},
        {QStringLiteral("公金受取口座の利用"), false, QStringLiteral("0"), &TTAXPAR::KoikinKouzaFurikomi},
        {QStringLiteral("売上計算方式"), false, QStringLiteral("0"), &TTAXPAR::UriageKeisan},
        {QStringLiteral("仕入計算方式"), false, QStringLiteral("1"), &TTAXPAR::SiireKeisan},
        {QStringLiteral("税額控除（２割特例）"), false, QStringLiteral("0"), &TTAXPAR::ZeigakuKoujyo2WariTokurei},
        {QStringLiteral("免税期間の売上金額"), true, QStringLiteral("0"), &TTAXPAR::MenzeiUriagegaku},
    };
    return codes;
}

const KazeiCode &kazeiCode(int index)
{
    // The index must lie within the list; at() does not tolerate one outside it.
    return kazeiCodes().at(index);
}

QString typeName(const KazeiCode &c)
{
    return c.money ? settingtype::Money : settingtype::Integer;
}

// Reads one code in the given transaction. A missing code is created with
// its default unless the data set may only be read; the default is what is
// read either way.
void readCode(fb::Transaction &tr, bool mayWrite, const KazeiCode &c, TTAXPAR &rec)
{
    const QVariant value = ReadAccRegIn(tr, TaxKazeiSetGroup, c.code, typeName(c), c.def, mayWrite);
    // The member pointer inside the variant selects both the target field and the conversion.
    // Integers pass through 64 bits and are then narrowed to int, so a stored value must fit an
    // int.
    if (const auto *intField = std::get_if<int TTAXPAR::*>(&c.field))
        rec.*(*intField) = static_cast<int>(VariantToInt64(value));
    else
        rec.*(std::get<Currency TTAXPAR::*>(c.field)) = VariantToCurrency(value);
}

// Writes one code in the given transaction: the row's text is replaced, or
// the row is created with the code's type name.
void writeCode(fb::Transaction &tr, const KazeiCode &c, const TTAXPAR &rec)
{
    QVariant value;
    if (const auto *intField = std::get_if<int TTAXPAR::*>(&c.field))
        value = QVariant::fromValue<qlonglong>(rec.*(*intField));
    else
        value = QVariant::fromValue(rec.*(std::get<Currency TTAXPAR::*>(c.field)));
    WriteAccRegIn(tr, TaxKazeiSetGroup, c.code, typeName(c), value);
}

// Indexes into kazeiCodes().
constexpr int kYagouPrintCode = 5;

} // namespace

// dm and accInf are held by reference and must outlive the store. A later change to the company
// information is therefore seen by the next read, whereas the access kind is copied and stays
// fixed for the store's life.
TTaxKazeiSetStore::TTaxKazeiSetStore(TDM &dm, const TACCINF &accInf, int dataAccessKbn)
    : m_dm(dm), m_accInf(accInf), m_dataAccessKbn(dataAccessKbn), m_tr(dm.IBDatabaseDAT)
{
}

// The data module and access kind are taken once, at construction, so a store built this way does
// not follow a later switch of either.
TTaxKazeiSetStore::TTaxKazeiSetStore() : TTaxKazeiSetStore(CurrentDataModule(), AccInf, DataAccessKbn)
{
}

// Runs first in every read, so that a reused record does not carry values over from an earlier
// one. Fields that the end of ReadKazeiHousikiJyoho sets, such as SelJigyoKbn and TeisyutuFuhyo,
// are not preset here.
void TTaxKazeiSetStore::InitKazeiHousikiJyoho(TTAXPAR &rec) const
{
    rec.SINKOKU_KUB = 0;
    rec.SINKOKU_NAM = QStringLiteral("確定");
    rec.Now = TDateTime();
    rec.ST.clear();
    rec.SCODE.clear();
    rec.GENKOUJO.clear();
    rec.KSFLG.clear();
    rec.OCR = false;
    rec.TOKUREI = false;
    rec.TUMIAGE = false;
    rec.KANKEISAN = 0;
    rec.TEISHJTU = TDateTime();
    rec.KAISI = TDateTime();
    rec.OWARI = TDateTime();
    rec.MENZ = Currency();
    rec.GENA = Currency();
    rec.GENB = Currency();
    rec.KAZE = 0;
    rec.KOUJ = 0;
    rec.KOBE = 0;
    rec.jWARIAI = Currency();
    // The rates are zero only until a read; the row or its column defaults then supply them, from
    // 0.90 for SIR_RATE1 down to 0.40 for SIR_RATE6.
    rec.SIR_RATE1 = rec.SIR_RATE2 = rec.SIR_RATE3 = rec.SIR_RATE4 = rec.SIR_RATE5 = rec.SIR_RATE6 = Currency();
    rec.NOUFU1 = Currency();
    rec.NOUFU4 = Currency();
    rec.Adjust19a = rec.Adjust19b = rec.Adjust20a = rec.Adjust20b = Currency();
    rec.Adjust18c = rec.Adjust19c = Currency();
    rec.KIJUNURI = Currency();
    rec.Teisyutubi = TDateTime();
    rec.TAX_RATE1 = Currency::fromUnits(3);
    rec.TAX_RATE2 = rec.TAX_RATE3 = rec.TAX_RATE4 = rec.TAX_RATE5 = Currency();
    rec.NEW_TAX_RATE1 = Currency::fromUnits(5);
    rec.NEW_TAX_RATE2 = rec.NEW_TAX_RATE3 = rec.NEW_TAX_RATE4 = rec.NEW_TAX_RATE5 = Currency();
    rec.Zeimusyo.clear();
    // The representative's names set here last only for a caller that presets without reading. In
    // a read, the row's DAIHYOU and DAIHYOUKANA columns or their empty defaults replace them for
    // data types 1 to 3.
    setFilerFromCompany(rec, m_accInf, true);
    rec.KeiriTantou.clear();
    rec.SeiriBangou.clear();
    rec.Sinkokubi = TDateTime();
    rec.Sidoubi = TDateTime();
    rec.Fuki_Kappu = rec.Fuki_Nobebarai = rec.Fuki_Kouji = rec.Fuki_Genkin = 0;
    rec.SinkokusyoKbn = 0;
    rec.Ginko.clear();
    rec.GinkoKbn = 0;
    rec.GinkoMise.clear();
    rec.GinkoMiseKbn = 0;
    rec.YokinSyubetu.clear();
    rec.KouzaNo.clear();
    rec.Yubinkyoku.clear();
    rec.ChokinNo1.clear();
    rec.ChokinNo2.clear();
    rec.Zeirisi1.clear();
    rec.Zeirisi2.clear();
    rec.Zeirisi_Tel.clear();
    rec.Zeirisi_H30 = 0;
    rec.Zeirisi_H33 = 0;
    // The presets of 1 for both copy flags, YagouPrintKbn and SiireKeisan repeat the defaults in
    // kColumns and kazeiCodes(). Change them together, or a merely preset record will differ from
    // a newly created one.
    rec.Fuhyo22_Kazei_Copy = 1;
    rec.KazeiKikanTokurei = 0;
    rec.IsKanbenKeisanKbn = 0;
    rec.KanbenKeisanKbn = 0;
    rec.Fuhyo52_Kazei_Copy = 1;
    rec.KazeiYunyuZeigakuAriKbn = 0;
    rec.KaniFuhyoGokeiKeisanKbn = 0;
    rec.YagouPrintKbn = 1;
    rec.KoujyoZeigakuChousei1_D = rec.KoujyoZeigakuChousei2_D = Currency();
    rec.KoujyoZeigakuChousei1_E = rec.KoujyoZeigakuChousei2_E = Currency();
    rec.KoujyoZeigakuChousei3_A = rec.KoujyoZeigakuChousei3_B = rec.KoujyoZeigakuChousei3_C = Currency();
    rec.KoujyoZeigakuChousei3_D = rec.KoujyoZeigakuChousei3_E = Currency();
    rec.TokureiKesanHaneiKbn = 0;
    rec.TokureiKeisanUriage010 = 0;
    rec.TokureiKeisanUriage020 = 0;
    rec.TokureiKeisanUriageHizuke.clear();
    rec.TokureiKeisanSiire010 = 0;
    rec.TokureiKeisanSiireHizuke.clear();
    rec.FurikaeKouzaKeizoku = 0;
    rec.KoikinKouzaFurikomi = 0;
    rec.UriageKeisan = 0;
    rec.SiireKeisan = 1;
    rec.KubunkisaiSeikyusyoKeisanKbn = 1;
    rec.ZeigakuKoujyo2WariTokurei = 0;
    rec.MenzeiUriagegaku = Currency();
}

// Fills the record in a fixed order: presets, row, company information, codes 0 to 2, period
// check, then the remaining codes and the fields that are not stored. Later steps overwrite or
// depend on earlier ones, so the order matters.
void TTaxKazeiSetStore::ReadKazeiHousikiJyoho(TTAXPAR &rec)
{
    InitKazeiHousikiJyoho(rec);
    const bool mayWrite = !isReadOnlyDataSet();
    // A transaction already running is joined: its mode is not changed and its end is left to
    // whoever started it.
    const bool started = !m_tr.inTransaction();
    try {
        if (started) {
            // A data set that may only be read is read in a read-only
            // transaction: nothing can be written into it by accident.
            m_tr.setReadOnly(!mayWrite);
            m_tr.start();
        }
        {
            // The inner block destroys the query before the codes are read and before the commit,
            // so no open statement is left over from the row.
            fb::Query q(m_tr);
            q.setSql(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM TAX_KAZEIHOUSIKI") + kKazeiSetNl
                     + QStringLiteral("WHERE REC=1"));
            q.open();
            // COUNT returns exactly one record even for an empty table, so the field can be read
            // without testing for the end of data.
            const bool hasRow = q.fieldByName(QStringLiteral("RECCNT")).asInt64() != 0;
            q.close();
            // A new row starts with the fiscal year as its period and TAXKANNI as its return type.
            // It is then read back by the select below, so a first read and later ones take the
            // same path.
            if (!hasRow && mayWrite) {
                q.setSql(insertSql());
                // Every column is bound here, including those without a reader or writer, because
                // the insert names them all.
                for (const KazeiColumn &c : kColumns)
                    bind(q, c, c.def(m_accInf));
                q.execute();
            }
            if (!hasRow && !mayWrite) {
                // The defaults go through the same readers as stored values, so the percent
                // conversion and the display name still apply. A default rate of 90 arrives in the
                // record as 0.90.
                applyRow(rec, m_accInf, [this](const KazeiColumn &c) { return c.def(m_accInf); });
            } else {
                q.setSql(QStringLiteral("SELECT ") + columnList() + kKazeiSetNl
                         + QStringLiteral("FROM TAX_KAZEIHOUSIKI") + kKazeiSetNl + QStringLiteral("WHERE REC=1"));
                for (q.open(); !q.eof(); q.next())
                    applyRow(rec, m_accInf, [&q](const KazeiColumn &c) { return fetch(q, c); });
                q.close();
            }
            // The address and names come from the company information.
            setFilerFromCompany(rec, m_accInf, false);
        }

        for (int i = 0; i < 3; ++i)
            readCode(m_tr, mayWrite, kazeiCode(i), rec);

        // Period check: a stored period outside the fiscal year falls back
        // to the data set's own start and the fiscal-year end.
        if (rec.KAISI < m_accInf.KISHU || rec.KAISI > m_accInf.KIMATU)
            rec.KAISI = m_accInf.KAISI;
        // Start and end are judged separately. With a fiscal year of 2023-04-01 to 2024-03-31, a
        // stored end of 2023-03-31 becomes 2024-03-31, while a shortened end of 2023-09-30 is
        // kept. The correction is made in the record only and reaches the table with the next
        // update.
        if (rec.OWARI < m_accInf.KISHU || rec.OWARI > m_accInf.KIMATU)
            rec.OWARI = m_accInf.KIMATU;
        // Must follow the period check, since the function receives the whole record. At this
        // point codes 3 and above still hold their presets.
        rec.SinkokuYousikiKbn = GetNewSinkokuYousiki(rec);

        readCode(m_tr, mayWrite, kazeiCode(3), rec);
        readCode(m_tr, mayWrite, kazeiCode(4), rec);
        // Only data type 2 has this setting read. The other types keep 1 whatever is stored, and
        // reading does not create the code for them, although an update writes it with all the
        // others.
        rec.YagouPrintKbn = 1;
        if (m_accInf.DATATYPE == 2)
            readCode(m_tr, mayWrite, kazeiCode(kYagouPrintCode), rec);
        for (int i = 6; i <= 14; ++i)
            readCode(m_tr, mayWrite, kazeiCode(i), rec);
        // This field and KubunkisaiSeikyusyoKeisanKbn below have no column and no code, so every
        // read puts them back to these fixed values and a change to them is never saved.
        rec.TokureiKesanHaneiKbn = 0;
        for (int i = 15; i <= 21; ++i)
            readCode(m_tr, mayWrite, kazeiCode(i), rec);
        rec.KubunkisaiSeikyusyoKeisanKbn = 1;
        readCode(m_tr, mayWrite, kazeiCode(22), rec);
        readCode(m_tr, mayWrite, kazeiCode(23), rec);

        rec.TeisyutuFuhyo = -1;
        rec.OldZeirituTorihikiYusen = 0;
        // The company's business type is used unless it is 0, which is replaced by 4: TAXJIGYOU 2
        // gives 2, 0 gives 4.
        rec.SelJigyoKbn = m_accInf.TAXJIGYOU == 0 ? 4 : m_accInf.TAXJIGYOU;
        rec.Now = TDateTime::now();

        if (started)
            m_tr.commit();
    } catch (const fb::Error &e) {
        IBErrorProc(e, kReadContext, QString());
        // Defaults created before the error are kept: the next read finds them and creates only
        // what is still missing. In a joined transaction nothing is ended here.
        if (started && m_tr.inTransaction())
            m_tr.commit();
        throw;
    } catch (...) {
        // An exception that is not a database error is passed on without a report, but the
        // transaction is closed in the same way.
        if (started && m_tr.inTransaction())
            m_tr.commit();
        throw;
    }
}

// Reads the database again on every call, so unsaved edits made through WorkRec are lost. The
// narrowing is done on the working record itself, not just on the returned copy.
TTAXPAR TTaxKazeiSetStore::GetKazeiSetRec(TDateTime runKaisi, TDateTime runOwari)
{
    ReadKazeiHousikiJyoho(FKazeiSetRec);
    narrowWindows(runKaisi, runOwari);
    return FKazeiSetRec;
}

TTAXPAR TTaxKazeiSetStore::KazeiSetRec()
{
    ReadKazeiHousikiJyoho(FKazeiSetRec);
    // The period is passed by value after the read, so it is the one already corrected against the
    // fiscal year.
    narrowWindows(FKazeiSetRec.KAISI, FKazeiSetRec.OWARI);
    return FKazeiSetRec;
}

// Works on the flags and the period that a read has just put into the working record, so it must
// run after one. The windows are not stored, being derived anew each time; the flags it clears are
// stored, so a later update saves them as 0.
void TTaxKazeiSetStore::narrowWindows(TDateTime runKaisi, TDateTime runOwari)
{
    TTAXPAR &r = FKazeiSetRec;
    const TDateTime zero;

    // Both sales flags share one window, so either of them is enough to set it.
    if (r.TokureiKeisanUriage010 == 1 || r.TokureiKeisanUriage020 == 1) {
        const TDateTime high = dayOf(2023, 9, 30);
        clampWindow(r.TokureiKeisanUriageHizuke, r, dayOf(2019, 10, 1), high);
        // The test uses the period's start because clamping has already hidden it. A start of
        // 2023-10-01 was clamped to 2023-09-30 and would look like a one-day window; here it
        // switches both flags off instead. A start of 2023-04-01 keeps the window from then to
        // 2023-09-30.
        if (r.KAISI > high) {
            r.TokureiKeisanUriage010 = 0;
            r.TokureiKeisanUriage020 = 0;
            r.TokureiKeisanUriageHizuke[0] = zero;
            r.TokureiKeisanUriageHizuke[1] = zero;
        }
    }

    if (r.TokureiKeisanSiire010 == 1) {
        const TDateTime high = dayOf(2020, 9, 30);
        clampWindow(r.TokureiKeisanSiireHizuke, r, dayOf(2019, 10, 1), high);
        // The rule reaches to the end of a period that contains its last day.
        if (runKaisi <= high && runOwari >= high)
            r.TokureiKeisanSiireHizuke[1] = runOwari;
        // Comes after the extension, so a stored period that begins too late ends with an empty
        // window whatever period the caller runs.
        if (r.KAISI > high) {
            r.TokureiKeisanSiire010 = 0;
            r.TokureiKeisanSiireHizuke[0] = zero;
            r.TokureiKeisanSiireHizuke[1] = zero;
        }
    }
}

// Writes the working record as it stands, without checking its values, so it should have been
// filled by a read first. The row must exist too, which a read ensures, since an UPDATE that
// matches no row changes nothing.
bool TTaxKazeiSetStore::UpdateKazeiHousikiJyoho()
{
    // A data set that may only be read is never written.
    if (isReadOnlyDataSet())
        return false;
    const bool started = !m_tr.inTransaction();
    try {
        if (started) {
            // The transaction object keeps the mode of its last use, so the mode is set explicitly
            // before each start.
            m_tr.setReadOnly(false);
            m_tr.start();
        }
        {
            fb::Query q(m_tr);
            q.setSql(updateSql());
            for (const KazeiColumn &c : kColumns) {
                // The statement has no parameter for columns without a writer, so they must be
                // skipped here as well.
                if (c.write)
                    bind(q, c, c.write(FKazeiSetRec));
            }
            q.execute();
        }
        // The codes go in the same transaction as the row, so a failure
        // leaves neither of them half written.
        for (const KazeiCode &c : kazeiCodes())
            writeCode(m_tr, c, FKazeiSetRec);
        if (started)
            m_tr.commit();
        return true;
    } catch (const fb::Error &e) {
        IBErrorProc(e, kUpdateContext, kUpdateMessage);
        // Unlike the commit, the rollback does not ask who started the transaction: a joined one
        // is undone too, so that its owner cannot commit a half-written save.
        if (m_tr.inTransaction())
            m_tr.rollback();
        return false;
    } catch (...) {
        if (m_tr.inTransaction())
            m_tr.rollback();
        throw;
    }
}

// The column name goes into the SQL text as it stands, as column and as parameter, so it must be a
// fixed name; both callers pass literals. The working record is not changed and keeps the old flag
// until the next read. That does no harm to a later save, because the main update leaves these
// columns alone.
bool TTaxKazeiSetStore::updateCopyFlag(const QString &column, const QString &context, int value)
{
    const bool started = !m_tr.inTransaction();
    try {
        if (started) {
            m_tr.setReadOnly(false);
            m_tr.start();
        }
        {
            fb::Query q(m_tr);
            q.setSql(QStringLiteral("UPDATE TAX_KAZEIHOUSIKI SET ") + kKazeiSetNl + column + QStringLiteral("=:")
                     + column + kKazeiSetNl + QStringLiteral("WHERE REC=1"));
            q.paramByName(column).setInt(value);
            q.execute();
        }
        if (started)
            m_tr.commit();
        return true;
    } catch (const fb::Error &e) {
        IBErrorProc(e, context, kCopyMessage);
    } catch (...) {
    }
    // Reached after any exception. Only database errors have been reported by then; others show
    // themselves only through the false result. A joined transaction is left open for its owner to
    // decide.
    if (started && m_tr.inTransaction())
        m_tr.rollback();
    return false;
}

bool TTaxKazeiSetStore::UpdateFuhyo22_KazeiUriagegakuCopy(int value)
{
    return updateCopyFlag(QStringLiteral("FUHYO22_KAZEI_COPY"),
                          QStringLiteral("TTaxKazeiSetBox.UpdateFuhyo22_KazeiUriagegakuCopy"), value);
}

bool TTaxKazeiSetStore::UpdateFuhyo52_KazeiUriagegakuCopy(int value)
{
    return updateCopyFlag(QStringLiteral("FUHYO52_KAZEI_COPY"),
                          QStringLiteral("TTaxKazeiSetBox.UpdateFuhyo52_KazeiUriagegakuCopy"), value);
}

QString TTaxKazeiSetStore::GetSelSCODE()
{
    QString result = SystemDef.OPSCODE;
    // Without facility management the operator's code is final and the database is not touched.
    if (m_accInf.SITEN_KANRI == 0)
        return result;
    const bool started = !m_tr.inTransaction();
    try {
        if (started) {
            m_tr.setReadOnly(false);
            m_tr.start();
        }
        fb::Query q(m_tr);
        q.setSql(QStringLiteral("SELECT SCODE FROM TAX_KAZEIHOUSIKI") + kKazeiSetNl + QStringLiteral("WHERE REC=1"));
        // A row that is found replaces the operator's code even when its SCODE is empty; without a
        // row the loop does not run and the operator's code remains.
        for (q.open(); !q.eof(); q.next())
            result = q.fieldByName(QStringLiteral("SCODE")).asString();
        q.close();
    } catch (...) {
        // The operator's own code (or what was read) will do.
    }
    // The commit has its own try block, so a failure to close the transaction cannot take away the
    // result already found. It also runs after a failed read, which leaves nothing to undo.
    try {
        if (started && m_tr.inTransaction())
            m_tr.commit();
    } catch (...) {
    }
    return result;
}

void TTaxKazeiSetStore::ChoseiKazeiHousikiJyoho(TTAXPAR &rec) const
{
    // YagouPrintKbn must come from a completed read; a record that was only preset holds 1 and is
    // left alone here.
    if (m_accInf.DATATYPE != 2 || rec.YagouPrintKbn != 0)
        return;
    // The comparison ignores spacing, so "A B" and "AB" count as the same name. Only the record
    // passed in is changed, and the trade name has no column of its own, so the next read brings
    // it back from the company information.
    if (DeleteSpaces(rec.Yagou) == DeleteSpaces(rec.Daihyou)) {
        rec.Yagou.clear();
        rec.YagouKana.clear();
    }
}
