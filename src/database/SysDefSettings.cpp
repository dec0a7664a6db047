/*
 * Moves the settings of operator SystemDef.OPCODE between the global SystemDef and the system
 * database, and creates the rows of an operator who has none. Loading reads the SYSDEF row,
 * unpacks the flag bits it carries, then reads the office data and the named SYSREG settings, some
 * of whose defaults come from fields filled just before. Saving packs the bits, updates the row
 * and then puts the named settings one by one. Two tables, one of columns and one of named
 * settings, tie stored values to fields by member pointer and serve both directions. Smaller
 * functions delete rows kept per operator, check an operator's logon and keep key texts in
 * STYLECOLOR.
 */
#include "database/SysDefSettings.h"

#include "database/DataModule.h"
#include "database/DataModuleMisc.h"
#include "database/TypedSettingRows.h"
#include "foundation/BitFlags.h"
#include "foundation/GlobalRecords.h"
#include "foundation/GridStyles.h"
#include "foundation/IBErrorProc.h"
#include "foundation/ProductConstants.h"
#include "foundation/SettingText.h"
#include "platform/fb/TransactionGuard.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include <exception>
#include <optional>

namespace {

// The text announces the end of the application, but fnGetSYSDEF only reports it and returns
// false; acting on that result is left to the caller.
const QString MsgGet = QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。");
const QString MsgPut = QStringLiteral("システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。");

// Decides which settings are read, saved and defaulted. Value 2 counts as partner edition too, and
// in addition makes readTypedSettings force DataSeigenNasi to 1.
bool sysDefPartnerEdition()
{
    return MervaDataFlg == 1 || MervaDataFlg == 2;
}

// Reports an error of a settings routine: database errors with the
// reconnect request, anything else with its text as detail.
void report(const std::exception &e, const QString &context, const QString &message)
{
    ReportError(e, context, message, true);
}

// Works for both guard types used here, SharedTransaction and OwnTransaction. It is called from
// inside catch handlers: in fnGetSYSDEF an exception leaving the rollback would reach the outer
// handler and be reported as a second error.
template <class Guard>
void quietRollback(Guard &guard)
{
    try {
        guard.rollback();
    } catch (const std::exception &) {
        // The first error is the one that counts.
    }
}

// ------------------------------------------------------------ SYSDEF columns

// One column of SYSDEF and its field; exactly one of the two pointers is set.
struct SysDefColumn {
    // One name serves three purposes: the result column in readRow, the SET target in
    // sysDefUpdateSql and the parameter bound in fnPutSysdef. It may differ from the field's name,
    // as with Reserve1, which fills ZeigakuSanko.
    const char *name;
    int TSystemDef::*intField;
    QString TSystemDef::*textField;
};

// Leaves the text pointer null, which is how readRow and fnPutSysdef tell an integer column from a
// text column.
constexpr SysDefColumn intCol(const char *name, int TSystemDef::*field)
{
    return {name, field, nullptr};
}
constexpr SysDefColumn textCol(const char *name, QString TSystemDef::*field)
{
    return {name, nullptr, field};
}

// In the order of the save statement.
const SysDefColumn SysDefColumns[] = {
    textCol("DataDir", &TSystemDef::IBPATHDAT),
    textCol("PrinterName", &TSystemDef::PrinterName),
    intCol("MFTop", &TSystemDef::AppTop),
    intCol("MFLeft", &TSystemDef::AppLeft),
    intCol("MFWidth", &TSystemDef::AppWidth),
    intCol("MFHeight", &TSystemDef::AppHeight),
    intCol("LastMenu", &TSystemDef::LastMenu),
    textCol("FontName", &TSystemDef::FontName),
    intCol("FontSize", &TSystemDef::FontSize),
    intCol("FontStyle", &TSystemDef::FontStyle),
    intCol("FontCharset", &TSystemDef::FontCharSet),
    intCol("FontHeight", &TSystemDef::FontHeight),
    intCol("GridResize", &TSystemDef::GridResize),
    intCol("ShowHint", &TSystemDef::ShowHint),
    intCol("GridMaxRow", &TSystemDef::GridMaxRow),
    intCol("GridRsiz", &TSystemDef::GridRsiz),
    intCol("ClientColor", &TSystemDef::ClientColor),
    intCol("ClientColor1", &TSystemDef::ClientColor1),
    intCol("ClientColor2", &TSystemDef::ClientColor2),
    intCol("ClientColor3", &TSystemDef::ClientColor3),
    intCol("ForeColor", &TSystemDef::ForeColor),
    intCol("BorderColor", &TSystemDef::BorderColor),
    intCol("ActiveColor", &TSystemDef::ActiveColor),
    intCol("ThruBorderColor", &TSystemDef::ThruBorderColor),
    intCol("ColHeaderColor", &TSystemDef::ColHeaderColor),
    intCol("FixedTopColor", &TSystemDef::FixedTopColor),
    intCol("RowHeaderColor", &TSystemDef::RowHeaderColor),
    intCol("FixedLeftColor", &TSystemDef::FixedLeftColor),
    intCol("TotalColor", &TSystemDef::TotalColor),
    intCol("NetColor1", &TSystemDef::NetColor1),
    intCol("NetColor2", &TSystemDef::NetColor2),
    intCol("PLineColor1", &TSystemDef::LineColor1),
    intCol("PLineColor2", &TSystemDef::LineColor2),
    intCol("PreviewZOOM", &TSystemDef::PreviewZOOM),
    intCol("PanelColor", &TSystemDef::PanelColor),
    intCol("PanelBackColor", &TSystemDef::PanelBackColor),
    intCol("MenuPrintSw", &TSystemDef::MenuPrintSw),
    intCol("HojWait", &TSystemDef::HojWait),
    intCol("DicSwitch", &TSystemDef::DicSwitch),
    intCol("DicTekAuto", &TSystemDef::DicTekAuto),
    intCol("DicTorAuto", &TSystemDef::DicTorAuto),
    intCol("DicUsednt", &TSystemDef::DicUsednt),
    intCol("DicType", &TSystemDef::DicType),
    intCol("DicNum1", &TSystemDef::DicNum1),
    intCol("DicNum2", &TSystemDef::DicNum2),
    intCol("DicSortType", &TSystemDef::DicSortType),
    intCol("ColHeaderGradColor1", &TSystemDef::ColHeaderGradColor1),
    intCol("ColHeaderGradColor2", &TSystemDef::ColHeaderGradColor2),
    intCol("ShowDataSentaku", &TSystemDef::ShowDataSentaku),
    textCol("ZenkaiDrive", &TSystemDef::ZenkaiDrive),
    intCol("UserPrint", &TSystemDef::UserPrint),
    intCol("SwkTotal", &TSystemDef::SwkTotal),
    intCol("SwkLine", &TSystemDef::SwkLine),
    intCol("KingakuPlus", &TSystemDef::KingakuPlus),
    intCol("ZeroPrint", &TSystemDef::ZeroPrint),
    intCol("SankakuPlus", &TSystemDef::SankakuPlus),
    intCol("TEK_AUTOUP", &TSystemDef::DicTekAutoAdd),
    intCol("TOR_AUTOUP", &TSystemDef::DicTorAutoAdd),
    intCol("Reserve1", &TSystemDef::ZeigakuSanko),
    intCol("Reserve2", &TSystemDef::Reserve2),
    intCol("Reserve3", &TSystemDef::SwkTorokuKakunin),
    intCol("Reserve4", &TSystemDef::Reserve4),
    intCol("Reserve5", &TSystemDef::Reserve5),
    textCol("SSTR", &TSystemDef::SSTR),
};

// The save statement: the first columns grouped as the product writes them,
// then one line per column.
QString sysDefUpdateSql()
{
    // The columns before FontHeight are spelled out by hand here; those from FontHeight on come
    // from SysDefColumns. A column added to the table before FontHeight must therefore be added to
    // these lines as well, because fnPutSysdef binds a parameter for every entry of the table.
    QStringList lines = {
        QStringLiteral("UPDATE SYSDEF SET"),
        QStringLiteral("DataDir=:DataDir,"),
        QStringLiteral("PrinterName=:PrinterName,"),
        QStringLiteral("MFTop=:MFTop,MFLeft=:MFLeft,MFWidth=:MFWidth,MFHeight=:MFHeight,"),
        QStringLiteral("LastMenu=:LastMenu,"),
        QStringLiteral("FontName=:FontName,FontSize=:FontSize,FontStyle=:FontStyle,FontCharset=:FontCharset,"),
    };
    // Turns true at FontHeight and stays true, so the loop skips the entries already written above
    // and emits FontHeight itself as its first line, "FontHeight=:FontHeight,".
    bool past = false;
    for (const SysDefColumn &c : SysDefColumns) {
        const QString name = QString::fromLatin1(c.name);
        if (name == QLatin1String("FontHeight"))
            past = true;
        // SSTR is held back because each generated line ends in a comma; the last assignment
        // before WHERE must not have one.
        if (!past || name == QLatin1String("SSTR"))
            continue;
        lines << name + QStringLiteral("=:") + name + QLatin1Char(',');
    }
    // Without the WHERE clause the statement would give every operator the settings of this one.
    lines << QStringLiteral("SSTR=:SSTR") << QStringLiteral("WHERE OPCODE=:OPCODE");
    return lines.join(QLatin1Char('\n'));
}

// -------------------------------------------------------------- packed flags

struct PackedFlag {
    // The integer column that holds the bit; its field must be loaded before unpacking and is
    // rebuilt when packing.
    int TSystemDef::*word;
    int bit;
    int TSystemDef::*field;
};

// Bits 5 and 6 of Reserve4 are left out because BunsekiOutputGyoChosei uses them; a new flag needs
// a bit that is neither listed here nor one of those two. Changing the bit of an existing entry
// would make stored rows read back differently.
const PackedFlag PackedFlags[] = {
    {&TSystemDef::Reserve2, 1, &TSystemDef::FusainoBuKaiPage},
    {&TSystemDef::Reserve2, 2, &TSystemDef::KessansyoSotowaku},
    {&TSystemDef::Reserve4, 1, &TSystemDef::KyoyuDataAutoCopy},
    {&TSystemDef::Reserve4, 2, &TSystemDef::KyoyuListKousin},
    {&TSystemDef::Reserve4, 3, &TSystemDef::SyohyoKirikae},
    {&TSystemDef::Reserve4, 4, &TSystemDef::SotaiSiwakeNoHyoji},
    {&TSystemDef::Reserve4, 7, &TSystemDef::MotochoSaisyuGyoZanOut},
    {&TSystemDef::Reserve4, 8, &TSystemDef::SiwakeDefHizukeHyoji},
    {&TSystemDef::Reserve4, 9, &TSystemDef::MotochoInputModeZanHyoji},
    {&TSystemDef::Reserve4, 10, &TSystemDef::NengoSwitch},
    {&TSystemDef::Reserve4, 11, &TSystemDef::BunsekiNendoOrder},
};
// BunsekiOutputGyoChosei takes two bits: 1 is bit 5, 2 is bit 6.
constexpr int BunsekiBit1 = 5;
constexpr int BunsekiBit2 = 6;

// ----------------------------------------------------------- typed settings

// One typed setting of SYSREG and the field it fills.
struct SysRegSetting {
    // The key under which the value is stored in SYSREG and by which setting() finds the entry. It
    // must match character for character, full-width digits and letters included; a changed name
    // no longer finds values stored under the old one.
    QString name;
    bool text = false; // "文字", else "整数"
    // The two functions carry the member pointer in their capture, so integer, text, enum and
    // array fields can all stand in one list and be handled through QVariant.
    std::function<QVariant(const TSystemDef &)> get;
    std::function<void(TSystemDef &, const QVariant &)> set;
};

// A value that does not convert to a number becomes 0, as toLongLong answers 0 then.
SysRegSetting intSetting(const char16_t *name, int TSystemDef::*field)
{
    return {QString::fromUtf16(name), false, [field](const TSystemDef &d) { return QVariant(d.*field); },
            [field](TSystemDef &d, const QVariant &v) { d.*field = int(v.toLongLong()); }};
}

SysRegSetting textSetting(const char16_t *name, QString TSystemDef::*field)
{
    return {QString::fromUtf16(name), true, [field](const TSystemDef &d) { return QVariant(d.*field); },
            [field](TSystemDef &d, const QVariant &v) { d.*field = v.toString(); }};
}

// The entry is used directly as the array index, unlike impCtrlSetting, which counts from 1 and
// subtracts. Entries 1 to 3 are used in the table, so the array needs at least four elements.
SysRegSetting subTitleSetting(const char16_t *name, TSubTitles TSystemDef::*field, int entry)
{
    return {QString::fromUtf16(name), true, [field, entry](const TSystemDef &d) { return QVariant((d.*field)[entry]); },
            [field, entry](TSystemDef &d, const QVariant &v) { (d.*field)[entry] = v.toString(); }};
}

// Entry 0 must not be passed: the subtraction would wrap to a huge index. Entry 2, for example,
// reads and writes index 1.
SysRegSetting impCtrlSetting(const char16_t *name, TImpCtrlPair TSystemDef::*field, int entry)
{
    // Entry 1 (summary) is index 0, entry 2 (partner) index 1.
    return {QString::fromUtf16(name), false,
            [field, entry](const TSystemDef &d) { return QVariant((d.*field)[std::size_t(entry - 1)]); },
            [field, entry](TSystemDef &d, const QVariant &v) {
                (d.*field)[std::size_t(entry - 1)] = int(v.toLongLong());
            }};
}

// For enums whose valid values run from 0 to count - 1. The bounds are checked on reading only;
// writing stores the field as it is.
template <typename E>
SysRegSetting enumSetting(const char16_t *name, E TSystemDef::*field, int count)
{
    return {QString::fromUtf16(name), false, [field](const TSystemDef &d) { return QVariant(int(d.*field)); },
            [field, count](TSystemDef &d, const QVariant &v) {
                const qint64 n = v.toLongLong();
                // A stored number outside the range falls back to 0 instead of becoming an enum
                // value that does not exist: with a count of 3, 2 stays 2, while 3 and -1 both
                // become 0.
                d.*field = E(n >= 0 && n < count ? n : 0);
            }};
}

// The list of named settings, built at the first call and kept from then on. Entries are looked up
// by name, so their order has no effect. Being listed does not make a setting load or save:
// readTypedSettings and fnPutSysdef each name the ones they handle.
const QList<SysRegSetting> &sysRegSettings()
{
    static const QList<SysRegSetting> settings = {
        // Partner edition.
        intSetting(u"次項目移動区分", &TSystemDef::NextItemKeyPlus),
        enumSetting(u"科目コード桁数", &TSystemDef::KCodeLenMode, 3),
        enumSetting(u"補助コード桁数", &TSystemDef::HCodeLenMode, 3),
        enumSetting(u"部門コード桁数", &TSystemDef::BCodeLenMode, 3),
        enumSetting(u"仕訳日付フォーカス", &TSystemDef::SwkHizukeFocus, 3),
        intSetting(u"元帳１行出力区分", &TSystemDef::Motocho1Gyo),
        intSetting(u"連想辞書抽出条件区分", &TSystemDef::RensoJisyoFilterKbn),
        // Every edition.
        intSetting(u"元帳最終行残高出力区", &TSystemDef::MotochoSaisyuGyoZanOut),
        intSetting(u"試算表集計出力区分", &TSystemDef::SisanhyoSyukei_OutputKbn),
        intSetting(u"元帳タイトル出力区分", &TSystemDef::MotochoTitle_OutputKbn),
        intSetting(u"試算表ＢＳ改ページ区", &TSystemDef::SisanhyoBS_KaipageKbn),
        intSetting(u"試算表タイトル出力区", &TSystemDef::SisanhyoTitle_OutputKbn),
        intSetting(u"試算表期間出力区分", &TSystemDef::SisanhyoKikan_OutputKbn),
        textSetting(u"試算表タイトル", &TSystemDef::SisanhyoTitle),
        textSetting(u"２期試算表タイトル", &TSystemDef::Sisanhyo2KiTitle),
        subTitleSetting(u"全科目ＢＳタイトル", &TSystemDef::SisanhyoSubTitle_BS, 1),
        subTitleSetting(u"全科目資産タイトル", &TSystemDef::SisanhyoSubTitle_Sisan, 1),
        subTitleSetting(u"全科目負債タイトル", &TSystemDef::SisanhyoSubTitle_Fusai, 1),
        subTitleSetting(u"全科目ＰＬタイトル", &TSystemDef::SisanhyoSubTitle_PL, 1),
        subTitleSetting(u"定形A4資産タイトル", &TSystemDef::SisanhyoSubTitle_Sisan, 2),
        subTitleSetting(u"定形A4負債タイトル", &TSystemDef::SisanhyoSubTitle_Fusai, 2),
        subTitleSetting(u"定形A4ＰＬタイトル", &TSystemDef::SisanhyoSubTitle_PL, 2),
        subTitleSetting(u"定形A4販売費タイトル", &TSystemDef::SisanhyoSubTitle_Hanbai, 2),
        subTitleSetting(u"定形A3ＢＳタイトル", &TSystemDef::SisanhyoSubTitle_BS, 3),
        subTitleSetting(u"定形A3ＰＬタイトル", &TSystemDef::SisanhyoSubTitle_PL, 3),
        intSetting(u"データ破損チェック区", &TSystemDef::DataHasonCheck),
        intSetting(u"サーバのデータの場所", &TSystemDef::DataPlaceRec),
        intSetting(u"摘要項目の編集モード", &TSystemDef::TekiyoEditMode),
        intSetting(u"摘要項目の入力区分", &TSystemDef::DicTekiyoNasi),
        intSetting(u"取引先項目の入力区分", &TSystemDef::DicTorihikiNasi),
        intSetting(u"裏面の罫線印刷区分", &TSystemDef::SiwakechoUramenKeisen),
        intSetting(u"消費税コード印刷区分", &TSystemDef::SiwakechoTCodeOut),
        intSetting(u"決算書手形相殺区分", &TSystemDef::KessansyoTegataSosai),
        intSetting(u"決算書販売費組入区分", &TSystemDef::KessansyoHanbaihiKumikomi),
        intSetting(u"試算表行数調整区分", &TSystemDef::SisanhyoOutputGyoChosei),
        intSetting(u"連想辞書コード入力区", &TSystemDef::RensoDicInputKbn),
        intSetting(u"連想辞書リスト並び順", &TSystemDef::RensoDicSortType),
        intSetting(u"元帳付箋マーク出力区", &TSystemDef::MotochoFusenMark),
        impCtrlSetting(u"摘要＿辞書開く区分", &TSystemDef::ImpCtrl_Jisyo, 1),
        impCtrlSetting(u"摘要＿連想開く区分", &TSystemDef::ImpCtrl_JisyoRenso, 1),
        impCtrlSetting(u"摘要＿自動開く区分", &TSystemDef::ImpCtrl_JisyoAuto, 1),
        impCtrlSetting(u"摘要＿入力なし区分", &TSystemDef::ImpCtrl_JisyoNasi, 1),
        impCtrlSetting(u"取引先＿辞書開く区分", &TSystemDef::ImpCtrl_Jisyo, 2),
        impCtrlSetting(u"取引先＿連想開く区分", &TSystemDef::ImpCtrl_JisyoRenso, 2),
        impCtrlSetting(u"取引先＿自動開く区分", &TSystemDef::ImpCtrl_JisyoAuto, 2),
        impCtrlSetting(u"取引先＿入力なし区分", &TSystemDef::ImpCtrl_JisyoNasi, 2),
        intSetting(u"試算表製造集計行出区", &TSystemDef::SeizoGenkaGokei_OutputKbn),
    };
    return settings;
}

// Returns a reference into the static list, which stays valid for the run of the program. With a
// duplicated name only the first entry would be found. An unknown name is a programming error and
// throws: during loading that ends in the handler of fnGetSYSDEF, but in fnPutSysdef the settings
// are written outside its try blocks, so there the exception reaches the caller.
const SysRegSetting &setting(const QString &name)
{
    for (const SysRegSetting &s : sysRegSettings()) {
        if (s.name == name)
            return s;
    }
    throw std::logic_error("unknown operator setting");
}

// Reading and writing both take the type from here, so a setting is requested under the same type
// as it was put.
QString typeOf(const SysRegSetting &s)
{
    return s.text ? settingtype::Text : settingtype::Integer;
}

// Reads one setting (its default inserted when missing) into its field. An
// error has been reported by the reader; the field then takes the default.
void readSetting(TDM &dm, const QString &name, const QString &def, std::optional<int> opCode = std::nullopt)
{
    // The field is set in either case, so after the call it never keeps a value from an earlier
    // load. The default travels as text and is converted by the same type name as a stored value.
    // With opCode the setting is read under that key instead of the one funcGetSysReg uses by
    // itself.
    const SysRegSetting &s = setting(name);
    const QVariant v = opCode ? funcGetSysReg(dm, s.name, typeOf(s), def, *opCode)
                              : funcGetSysReg(dm, s.name, typeOf(s), def);
    s.set(SystemDef, v.isValid() ? v : SettingTextToValue(TSettingTable::SysReg, typeOf(s), def));
}

// Passes no operator key, so a setting that is read under a special key, such as the damage check,
// cannot be saved through this function without a change.
void writeSetting(TDM &dm, const QString &name)
{
    const SysRegSetting &s = setting(name);
    funcPutSysReg(dm, s.name, typeOf(s), s.get(SystemDef));
}

// Turns a field's present value into the default text for readSetting, for settings whose default
// was worked out earlier in the load.
QString current(int value)
{
    return QString::number(value);
}

// The eight input-control settings of a new operator: (name, value).
using InitialSettings = QList<QPair<QString, int>>;

// These differ on purpose of use from the defaults in readTypedSettings: both 自動開く区分 settings
// start at 1 for a new operator, while an operator who has a SYSDEF row but lacks the setting gets
// 0.
const InitialSettings &newOperatorInputSettings()
{
    static const InitialSettings s = {
        {QStringLiteral("摘要＿辞書開く区分"), 1},   {QStringLiteral("摘要＿連想開く区分"), 0},
        {QStringLiteral("摘要＿自動開く区分"), 1},   {QStringLiteral("摘要＿入力なし区分"), 0},
        {QStringLiteral("取引先＿辞書開く区分"), 1}, {QStringLiteral("取引先＿連想開く区分"), 0},
        {QStringLiteral("取引先＿自動開く区分"), 1}, {QStringLiteral("取引先＿入力なし区分"), 0},
    };
    return s;
}

// Repeats the eight input-control names with partly different values, for example 摘要＿辞書開く区分 0
// instead of 1. It must be put after newOperatorInputSettings, so that its values are the last
// ones written for these names.
const InitialSettings &newPartnerOperatorSettings()
{
    static const InitialSettings s = {
        {QStringLiteral("次項目移動区分"), 1},       {QStringLiteral("科目コード桁数"), 0},
        {QStringLiteral("補助コード桁数"), 0},       {QStringLiteral("部門コード桁数"), 1},
        {QStringLiteral("仕訳日付フォーカス"), 1},   {QStringLiteral("元帳最終行残高出力区"), 1},
        {QStringLiteral("試算表集計出力区分"), 1},   {QStringLiteral("元帳１行出力区分"), 0},
        {QStringLiteral("元帳付箋マーク出力区"), 0}, {QStringLiteral("連想辞書抽出条件区分"), 1},
        {QStringLiteral("摘要＿辞書開く区分"), 0},   {QStringLiteral("摘要＿連想開く区分"), 1},
        {QStringLiteral("摘要＿自動開く区分"), 1},   {QStringLiteral("摘要＿入力なし区分"), 0},
        {QStringLiteral("取引先＿辞書開く区分"), 1}, {QStringLiteral("取引先＿連想開く区分"), 0},
        {QStringLiteral("取引先＿自動開く区分"), 0}, {QStringLiteral("取引先＿入力なし区分"), 0},
    };
    return s;
}

// Stores every value as an integer setting and does not look the names up in sysRegSettings. A
// misspelled name is therefore not caught here; the later readSetting would not find the value and
// would use its own default.
void writeInitialSettings(TDM &dm, const InitialSettings &settings)
{
    for (const auto &[name, value] : settings)
        funcPutSysReg(dm, name, settingtype::Integer, QVariant(qlonglong(value)));
}

// --------------------------------------------------------------------- steps

void insertDefaultRow(TDM &dm)
{
    // Creates the row for SystemDef.OPCODE with the values that must differ from the table's own
    // defaults; columns not named in the statement are left to the database. That is why
    // fnGetSYSDEF reads the row again afterwards instead of filling SystemDef from these values.
    fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
    q.setSql(QStringList{
        QStringLiteral("INSERT INTO SYSDEF(OPCODE,SankakuPlus,ColHeaderColor,ColHeaderGradColor1,ColHeaderGradColor2"),
        QStringLiteral(",ClientColor,ClientColor1,ClientColor2,TotalColor,ActiveColor,ROWHEADERCOLOR"),
        QStringLiteral(",NetColor1,NetColor2,PLineColor1,PLineColor2,DICSWITCH,DicTekAuto,DicTorAuto)"),
        QStringLiteral("VALUES(:OPCODE,1,:ColHeaderColor,:ColHeaderGradColor1,:ColHeaderGradColor2"),
        QStringLiteral(",:ClientColor,:ClientColor1,:ClientColor2,:TotalColor,:ActiveColor,:ROWHEADERCOLOR"),
        QStringLiteral(",:NetColor1,:NetColor2,:PLineColor1,:PLineColor2,:DICSWITCH,:DicTekAuto,:DicTorAuto)")}
                 .join(QLatin1Char('\n')));
    // The product's colour table holds the defaults; the partner edition
    // replaces its theme colours at start-up.
    const auto &c = ProductConst.Colors;
    // The edition changes only the three dictionary values at the end of the list: 2, 2 and 0 for
    // the partner edition, 0, 1 and 1 otherwise.
    const bool partner = sysDefPartnerEdition();
    // Each name must be a placeholder of the statement above, and each placeholder needs an entry
    // here. SankakuPlus is missing because the statement gives it the literal 1. The colour table
    // must hold at least nine entries, as indexes 0 to 8 are used.
    const QList<QPair<const char *, int>> values = {
        {"OPCODE", SystemDef.OPCODE},     {"ColHeaderColor", c[0]},  {"ROWHEADERCOLOR", c[1]},
        {"ColHeaderGradColor1", c[2]},    {"ColHeaderGradColor2", c[3]}, {"ClientColor", c[4]},
        {"ClientColor1", c[5]},           {"ClientColor2", c[6]},    {"TotalColor", c[7]},
        {"ActiveColor", c[8]},            {"NetColor1", 0xD7FFD7},   {"NetColor2", 0xD7FFD7},
        {"PLineColor1", 0x7900},          {"PLineColor2", 0x7900},   {"DICSWITCH", partner ? 2 : 0},
        {"DicTekAuto", partner ? 2 : 1},  {"DicTorAuto", partner ? 0 : 1},
    };
    // The loop binds integers only; a text column would need its own call.
    for (const auto &[name, value] : values)
        q.paramByName(QString::fromLatin1(name)).setInt(value);
    q.execute();
}

// Copies the row into SystemDef; false when the operator has no row.
bool readRow(TDM &dm)
{
    // Relies on SystemDef.OPCODE being set by the caller; it is the only key of the row.
    fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
    q.setSql(QStringLiteral("SELECT * FROM SYSDEF WHERE OPCODE=:OPCODE"));
    q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
    q.open();
    // Left before the first assignment, so a missing row leaves SystemDef untouched and
    // fnGetSYSDEF can insert the defaults and try again.
    if (q.eof())
        return false;
    // These three fields have no column in SYSDEF, so each load puts them back to their starting
    // state.
    SystemDef.FormSizeInit = false;
    SystemDef.PrintFontType = 0;
    SystemDef.ZenkaiMenuWinState = Qt::WindowNoState;
    for (const SysDefColumn &c : SysDefColumns) {
        const fb::Field f = q.fieldByName(QString::fromLatin1(c.name));
        // Exactly one pointer is set, so the test selects the matching conversion. In the
        // assignments the member access c.intField binds before the .* operator, which is why no
        // parentheses are needed.
        if (c.intField)
            SystemDef.*c.intField = f.asInt();
        else
            SystemDef.*c.textField = f.asString();
    }
    // A stored 0 counts as "no colour chosen" for the two gradient colours. The replacement goes
    // into SystemDef, so the next fnPutSysdef writes it to the row: a 0 in ColHeaderGradColor1
    // becomes 0xFFFFFF there.
    if (SystemDef.ColHeaderGradColor1 == 0)
        SystemDef.ColHeaderGradColor1 = 0xFFFFFF;
    if (SystemDef.ColHeaderGradColor2 == 0)
        SystemDef.ColHeaderGradColor2 = 0xBBBBBB;
    q.close();
    return true;
}

void readOfficeData(TDM &dm)
{
    // Cleared first so that, should a read below throw, no office data of an earlier load remain.
    SystemDef.Jimusho.clear();
    SystemDef.JimushoAddr.clear();
    SystemDef.JimushoTel.clear();
    SystemDef.JimushoPrint = 0;
    SystemDef.JimushoPrintItem = 0;
    SystemDef.JimushoPrintItem02 = 0;
    // Without a row GetSysIni answers zeros and an empty text, which are the
    // values the office data keep then.
    TSystemIniRec office;
    // Record 10 carries the office data. Name, address and telephone number share the one text
    // InfoText and are picked out by their keys; the three print options are the numbers Info1 to
    // Info3.
    office.Rec = 10;
    GetSysIni(dm, office);
    SystemDef.Jimusho = GetExField_Value(office.InfoText, QStringLiteral("NAME"));
    SystemDef.JimushoAddr = GetExField_Value(office.InfoText, QStringLiteral("JYUSHO"));
    SystemDef.JimushoTel = GetExField_Value(office.InfoText, QStringLiteral("TEL"));
    SystemDef.JimushoPrint = office.Info1;
    SystemDef.JimushoPrintItem = office.Info2;
    SystemDef.JimushoPrintItem02 = office.Info3;

    // A fresh record is used so that nothing of record 10 carries over. DataSeigenNasi set here is
    // only provisional: readTypedSettings, which must run later, overrides it with 1 when
    // MervaDataFlg is 2.
    TSystemIniRec access;
    access.Rec = 20;
    GetSysIni(dm, access);
    SystemDef.DataSeigenNasi = access.Info1;
}

void readTypedSettings(TDM &dm)
{
    // The starting values below are final for most of these fields outside the partner edition,
    // since only that edition reads them. SisanhyoSyukei_OutputKbn and MotochoFusenMark are
    // different: every edition reads them further down, with the value held by then as the
    // default.
    const bool partner = sysDefPartnerEdition();
    SystemDef.NextItemKeyPlus = 0;
    SystemDef.KCodeLenMode = vqkcLen4;
    SystemDef.HCodeLenMode = vqkcLen4;
    SystemDef.BCodeLenMode = vqkcLen4;
    SystemDef.SwkHizukeFocus = vqsfDD;
    SystemDef.SisanhyoSyukei_OutputKbn = 0;
    SystemDef.Motocho1Gyo = 0;
    SystemDef.MotochoFusenMark = 0;
    SystemDef.RensoJisyoFilterKbn = 0;
    if (partner) {
        readSetting(dm, QStringLiteral("次項目移動区分"), QStringLiteral("1"));
        readSetting(dm, QStringLiteral("科目コード桁数"), QStringLiteral("0"));
        readSetting(dm, QStringLiteral("補助コード桁数"), QStringLiteral("0"));
        readSetting(dm, QStringLiteral("部門コード桁数"), QStringLiteral("1"));
        // Must come after readOfficeData, which fills the same field from record 20 and would
        // otherwise undo this.
        if (MervaDataFlg == 2)
            SystemDef.DataSeigenNasi = 1;
        readSetting(dm, QStringLiteral("仕訳日付フォーカス"), QStringLiteral("1"));
        // The defaults of the two settings below in this edition.
        SystemDef.MotochoSaisyuGyoZanOut = 1;
        // Not read in this block: the two values only serve as defaults for the reads that follow
        // for every edition. So a missing 試算表集計出力区分 becomes 1 here and 0 in other editions.
        SystemDef.SisanhyoSyukei_OutputKbn = 1;
        readSetting(dm, QStringLiteral("元帳１行出力区分"), QStringLiteral("0"));
        readSetting(dm, QStringLiteral("元帳付箋マーク出力区"), QStringLiteral("0"));
        readSetting(dm, QStringLiteral("連想辞書抽出条件区分"), QStringLiteral("1"));
    }

    const QString on = QStringLiteral("1");
    const QString off = QStringLiteral("0");
    // Outside the partner edition the default comes from bit 7 of Reserve4, which
    // UnpackSysDefFlags has put into the field: with the bit on and no stored setting the default
    // is "1". A stored setting wins over the bit, and the next save packs the resulting value back
    // into the bit. Unpacking must therefore come before this function.
    readSetting(dm, QStringLiteral("元帳最終行残高出力区"), current(SystemDef.MotochoSaisyuGyoZanOut));
    readSetting(dm, QStringLiteral("試算表集計出力区分"), current(SystemDef.SisanhyoSyukei_OutputKbn));
    readSetting(dm, QStringLiteral("元帳タイトル出力区分"), partner ? on : off);
    readSetting(dm, QStringLiteral("試算表ＢＳ改ページ区"), partner ? off : on);
    readSetting(dm, QStringLiteral("試算表タイトル出力区"), partner ? on : off);
    readSetting(dm, QStringLiteral("試算表期間出力区分"), partner ? on : off);
    readSetting(dm, QStringLiteral("試算表タイトル"), QStringLiteral("試　算　表"));
    readSetting(dm, QStringLiteral("２期試算表タイトル"), QStringLiteral("２期比較試算表"));
    readSetting(dm, QStringLiteral("全科目ＢＳタイトル"), QStringLiteral("資産・負債・純資産"));
    readSetting(dm, QStringLiteral("全科目資産タイトル"), QStringLiteral("資産の部"));
    readSetting(dm, QStringLiteral("全科目負債タイトル"), QStringLiteral("負債・純資産の部"));
    readSetting(dm, QStringLiteral("全科目ＰＬタイトル"), QStringLiteral("損益"));
    readSetting(dm, QStringLiteral("定形A4資産タイトル"), QStringLiteral("資産の部"));
    readSetting(dm, QStringLiteral("定形A4負債タイトル"), QStringLiteral("負債・純資産の部"));
    readSetting(dm, QStringLiteral("定形A4ＰＬタイトル"), QStringLiteral("損益"));
    readSetting(dm, QStringLiteral("定形A4販売費タイトル"), QStringLiteral("販売費・一般管理費"));
    readSetting(dm, QStringLiteral("定形A3ＢＳタイトル"), QStringLiteral("資産・負債・純資産"));
    readSetting(dm, QStringLiteral("定形A3ＰＬタイトル"), QStringLiteral("損益"));
    // The damage check is one switch for the whole operator group.
    readSetting(dm, QStringLiteral("データ破損チェック区"), on, SystemDef.GROUPID * 10000 + 9999);
    readSetting(dm, QStringLiteral("サーバのデータの場所"), off);
    readSetting(dm, QStringLiteral("摘要項目の編集モード"), off);
    readSetting(dm, QStringLiteral("摘要項目の入力区分"), off);
    readSetting(dm, QStringLiteral("取引先項目の入力区分"), off);
    readSetting(dm, QStringLiteral("裏面の罫線印刷区分"), off);
    readSetting(dm, QStringLiteral("消費税コード印刷区分"), on);
    // The setting is read in every edition, which also creates it when missing, but outside the
    // partner edition the value is fixed at 1. The assignment has to follow the read, which would
    // overwrite it.
    if (!partner)
        SystemDef.SiwakechoTCodeOut = 1;
    readSetting(dm, QStringLiteral("決算書手形相殺区分"), off);
    readSetting(dm, QStringLiteral("決算書販売費組入区分"), off);
    readSetting(dm, QStringLiteral("試算表行数調整区分"), off);
    readSetting(dm, QStringLiteral("連想辞書コード入力区"), off);
    readSetting(dm, QStringLiteral("連想辞書リスト並び順"), off);
    // In the partner edition this is the second read of the setting; its default is the value the
    // first read gave, so both agree. In other editions the default is the 0 set at the top.
    readSetting(dm, QStringLiteral("元帳付箋マーク出力区"), current(SystemDef.MotochoFusenMark));
    // Defaults for an operator whose SYSDEF row exists but who lacks these settings. A new
    // operator already has them from writeInitialSettings, so the defaults do not apply there.
    readSetting(dm, QStringLiteral("摘要＿辞書開く区分"), on);
    readSetting(dm, QStringLiteral("摘要＿連想開く区分"), off);
    readSetting(dm, QStringLiteral("摘要＿自動開く区分"), off);
    readSetting(dm, QStringLiteral("摘要＿入力なし区分"), off);
    readSetting(dm, QStringLiteral("取引先＿辞書開く区分"), on);
    readSetting(dm, QStringLiteral("取引先＿連想開く区分"), off);
    readSetting(dm, QStringLiteral("取引先＿自動開く区分"), off);
    readSetting(dm, QStringLiteral("取引先＿入力なし区分"), off);
    readSetting(dm, QStringLiteral("試算表製造集計行出区"), on);

    // Title entries that no setting fills.
    SystemDef.SisanhyoSubTitle_BS[2].clear();
    SystemDef.SisanhyoSubTitle_Sisan[3].clear();
    SystemDef.SisanhyoSubTitle_Fusai[3].clear();
    SystemDef.SisanhyoSubTitle_Hanbai[1].clear();
    SystemDef.SisanhyoSubTitle_Hanbai[3].clear();

    // Neither a column nor a named setting holds these two, so a change made while the program
    // runs lasts only until the next load.
    SystemDef.SiwakeGroupTeisei = 1;
    SystemDef.Sisanhyo_ClipboardFormType = 0;
}

// Holds the replaceable font test in one place for isFontInstalled and SetInstalledFontCheck. An
// empty function means that Qt's font database is asked.
TInstalledFontCheck &fontCheck()
{
    static TInstalledFontCheck check;
    return check;
}

bool isFontInstalled(const QString &name)
{
    if (fontCheck())
        return fontCheck()(name);
    // QFontDatabase needs a QGuiApplication. Under a plain QCoreApplication, or with no
    // application object, the answer is false and applyFont leaves the font as it is.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    // The comparison ignores case, so a stored "arial" matches the family "Arial".
    return QFontDatabase::families().contains(name, Qt::CaseInsensitive);
}

void applyFont()
{
    // With a null NowFont or a family that is not installed, the font keeps its family, size and
    // style together; size and style are not applied to some other family.
    if (SystemDef.NowFont && isFontInstalled(SystemDef.FontName)) {
        QFont &font = *SystemDef.NowFont;
        font.setFamily(SystemDef.FontName);
        // QFont accepts only point sizes above 0, so a row without a usable size keeps the present
        // one.
        if (SystemDef.FontSize > 0)
            font.setPointSize(SystemDef.FontSize);
        // The style is coded 0 plain, 1 bold, 2 italic, 3 both. Both properties are set on every
        // call, so changing from 3 to 1 also takes the italic away; a number outside the range
        // gives plain text.
        const int style = SystemDef.FontStyle;
        font.setBold(style == 1 || style == 3);
        font.setItalic(style == 2 || style == 3);
    }
    // Outside the condition because the grid styles must follow the loaded settings even when the
    // font could not be applied.
    ApplySysDefToGridStyles(SystemDef);
}

// Fills an empty USERCODE table with 20 blank rows, numbered 1 to 20. A table with any numbered
// row is left alone, so deleted numbers are not added again.
void ensureUserCodes(TDM &dm)
{
    fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
    q.setSql(QStringLiteral("SELECT COUNT(RECNO) AS RECCNT FROM USERCODE"));
    q.open();
    // COUNT without GROUP BY returns one row even for an empty table, so no eof test is needed
    // before reading the field.
    const qint64 count = q.fieldByName(QStringLiteral("RECCNT")).asInt64();
    q.close();
    if (count != 0)
        return;
    q.setSql(QStringLiteral("INSERT INTO USERCODE(RECNO,NAME,DATATYPE,CODETYPE)\nVALUES(:RECNO,'',0,0)"));
    // The statement is set once and executed 20 times; only the row number changes between the
    // runs.
    for (int recNo = 1; recNo <= 20; ++recNo) {
        q.paramByName(QStringLiteral("RECNO")).setInt(recNo);
        q.execute();
    }
}

} // namespace

// ------------------------------------------------------------- packed flags

void UnpackSysDefFlags(TSystemDef &ASystemDef)
{
    // Overwrites every listed field from its bit, so Reserve2 and Reserve4 must already hold the
    // stored values.
    for (const PackedFlag &f : PackedFlags)
        ASystemDef.*f.field = IsBitOn(ASystemDef.*f.word, f.bit);
    // Bit 5 is tested first and wins should both bits be on, giving 1; with only bit 6 on the
    // result is 2.
    if (IsBitOn(ASystemDef.Reserve4, BunsekiBit1))
        ASystemDef.BunsekiOutputGyoChosei = 1;
    else if (IsBitOn(ASystemDef.Reserve4, BunsekiBit2))
        ASystemDef.BunsekiOutputGyoChosei = 2;
    else
        ASystemDef.BunsekiOutputGyoChosei = 0;
}

void PackSysDefFlags(TSystemDef &ASystemDef)
{
    // Both words are rebuilt from nothing, so that a flag switched off loses its bit. Any bit that
    // is neither in PackedFlags nor one of the two Bunseki bits is lost at the next save; a new
    // flag must be listed before rows that carry it are saved.
    ASystemDef.Reserve2 = 0;
    ASystemDef.Reserve4 = 0;
    for (const PackedFlag &f : PackedFlags) {
        // Only exactly 1 sets the bit. A field holding 2 or -1 would be stored as off and come
        // back as 0.
        if (ASystemDef.*f.field == 1)
            SetBitOn(ASystemDef.*f.word, f.bit);
    }
    // At most one of the two bits is set, since both were cleared above: 1 sets bit 5, 2 sets bit
    // 6, and any other value leaves both off and reads back as 0.
    if (ASystemDef.BunsekiOutputGyoChosei == 1)
        SetBitOn(ASystemDef.Reserve4, BunsekiBit1);
    else if (ASystemDef.BunsekiOutputGyoChosei == 2)
        SetBitOn(ASystemDef.Reserve4, BunsekiBit2);
}

// Returns the check in force before, so a caller can put it back afterwards. Passing an empty
// function restores the use of Qt's font database.
TInstalledFontCheck SetInstalledFontCheck(TInstalledFontCheck ACheck)
{
    return std::exchange(fontCheck(), std::move(ACheck));
}

// ----------------------------------------------------------------- loading

bool fnGetSYSDEF(TDM &ADM)
{
    // Two levels of try are needed: the inner handler can still reach the guard to roll it back,
    // while the outer one catches a failure to create the guard, when there is nothing to roll
    // back.
    try {
        fb::SharedTransaction tr(ADM.IBTransactionDEF);
        try {
            // First logon of this operator: the row and the initial settings are created in the
            // same transaction as the reads. The row is then read back, so SystemDef also receives
            // the values the database supplied; if it is still missing, the exception leads to the
            // handler below.
            if (!readRow(ADM)) {
                insertDefaultRow(ADM);
                writeInitialSettings(ADM, newOperatorInputSettings());
                if (sysDefPartnerEdition())
                    writeInitialSettings(ADM, newPartnerOperatorSettings());
                if (!readRow(ADM))
                    throw std::runtime_error("SYSDEF row missing after insert");
            }
            // The order of the next calls matters. Flags are unpacked before the typed settings
            // because one of them supplies a default, office data come before the typed settings
            // because these may override DataSeigenNasi, and the font needs the columns that
            // readRow has filled.
            UnpackSysDefFlags(SystemDef);
            readOfficeData(ADM);
            readTypedSettings(ADM);
            SetSystemDBVersion(ADM);
            applyFont();
            // Any exception up to here, this step included, makes the whole load fail and rolls
            // back a newly inserted row too.
            ensureUserCodes(ADM);
            tr.commit();
            return true;
        } catch (const std::exception &e) {
            // The rollback covers the database only. SystemDef keeps whatever was read before the
            // error, so after false its content may be a mixture of old and new values.
            report(e, QStringLiteral("TDM.fnGetSysDef"), MsgGet);
            quietRollback(tr);
        }
    } catch (const std::exception &e) {
        // The transaction could not even be started.
        report(e, QStringLiteral("TDM.fnGetSysDef"), MsgGet);
    }
    return false;
}

// ------------------------------------------------------------------ saving

bool fnPutSysdef(TDM &ADM)
{
    // The flags live in their own fields while the program runs; without this step the row would
    // receive the Reserve2 and Reserve4 of the last load and changed flags would be lost.
    PackSysDefFlags(SystemDef);
    try {
        fb::SharedTransaction tr(ADM.IBTransactionDEF);
        try {
            fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
            q.setSql(sysDefUpdateSql());
            // Binds by the same table that built most of the statement, so each value goes to the
            // column it is loaded from. This includes SSTR, so the message text held in SystemDef
            // is written back as well.
            for (const SysDefColumn &c : SysDefColumns) {
                fb::Param p = q.paramByName(QString::fromLatin1(c.name));
                if (c.intField)
                    p.setInt(SystemDef.*c.intField);
                else
                    p.setString(SystemDef.*c.textField);
            }
            // An UPDATE that matches no row is no error in SQL: for an operator without a row
            // nothing is stored here. The row is created by fnGetSYSDEF, which must have run
            // before.
            q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
            q.execute();
            // The row is final from here on. The named settings follow separately, so a failure
            // among them does not take the row back, and the function still returns true.
            tr.commit();
        } catch (const std::exception &e) {
            report(e, QStringLiteral("TDM.fnPutSysDef"), MsgPut);
            quietRollback(tr);
            return false;
        }
    } catch (const std::exception &e) {
        report(e, QStringLiteral("TDM.fnPutSysDef"), MsgPut);
        return false;
    }

    // Each typed setting reports its own errors.
    if (sysDefPartnerEdition()) {
        // Except for 元帳付箋マーク出力区, which is in the common list too, these settings are loaded in the
        // partner edition only. Elsewhere their fields hold just the starting values of
        // readTypedSettings, and saving them would store those values.
        for (const char16_t *name : {u"次項目移動区分", u"科目コード桁数", u"補助コード桁数", u"部門コード桁数",
                                     u"仕訳日付フォーカス", u"元帳１行出力区分", u"元帳付箋マーク出力区",
                                     u"連想辞書抽出条件区分"})
            writeSetting(ADM, QString::fromUtf16(name));
    }
    // A setting added to sysRegSettings is saved only when its name is added here or in the
    // partner list. データ破損チェック区 is not in either: it belongs to the group key, which writeSetting
    // does not pass.
    for (const char16_t *name :
         {u"試算表集計出力区分", u"元帳タイトル出力区分", u"試算表ＢＳ改ページ区", u"試算表タイトル出力区",
          u"試算表タイトル", u"２期試算表タイトル", u"全科目ＢＳタイトル", u"全科目資産タイトル",
          u"全科目負債タイトル", u"全科目ＰＬタイトル", u"定形A4資産タイトル", u"定形A4負債タイトル",
          u"定形A4ＰＬタイトル", u"定形A4販売費タイトル", u"定形A3ＢＳタイトル", u"定形A3ＰＬタイトル",
          u"元帳最終行残高出力区", u"サーバのデータの場所", u"摘要項目の編集モード", u"摘要項目の入力区分",
          u"取引先項目の入力区分", u"裏面の罫線印刷区分", u"消費税コード印刷区分", u"決算書手形相殺区分",
          u"決算書販売費組入区分", u"連想辞書コード入力区", u"連想辞書リスト並び順", u"元帳付箋マーク出力区",
          u"試算表期間出力区分", u"摘要＿辞書開く区分", u"摘要＿連想開く区分", u"摘要＿自動開く区分",
          u"摘要＿入力なし区分", u"取引先＿辞書開く区分", u"取引先＿連想開く区分", u"取引先＿自動開く区分",
          u"取引先＿入力なし区分", u"試算表製造集計行出区"})
        writeSetting(ADM, QString::fromUtf16(name));
    return true;
}

bool fnPutSysdefJisyoField(TDM &ADM)
{
    // Kept outside the try so that the handler can reach the guard; it stays empty when starting
    // the transaction is what failed.
    std::optional<fb::OwnTransaction> own;
    try {
        own.emplace(ADM.IBTransactionDEF);
        fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
        // Writes just the three dictionary columns, so other changes in SystemDef that have not
        // been saved yet stay out of the database. The flags need no packing here, as neither
        // Reserve column is touched.
        q.setSql(QStringLiteral("UPDATE SYSDEF SET DicNum1=:DicNum1,DicNum2=:DicNum2,DicSortType=:DicSortType\n"
                                "WHERE OPCODE=:OPCODE"));
        q.paramByName(QStringLiteral("DicNum1")).setInt(SystemDef.DicNum1);
        q.paramByName(QStringLiteral("DicNum2")).setInt(SystemDef.DicNum2);
        q.paramByName(QStringLiteral("DicSortType")).setInt(SystemDef.DicSortType);
        q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
        q.execute();
        own->commit();
        return true;
    } catch (const std::exception &e) {
        report(e, QStringLiteral("TDM.fnPutSysdefJisyoField"), MsgPut);
        // Empty when emplace itself threw; there is nothing to roll back then.
        if (own)
            quietRollback(*own);
    }
    return false;
}

QString fnGetMessage(TDM &ADM)
{
    // Reads the message text afresh from the row. An empty result can mean no row, an empty text
    // or an error; only the error is reported.
    try {
        fb::SharedTransaction tr(ADM.IBTransactionDEF);
        try {
            fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
            q.setSql(QStringLiteral("SELECT SSTR from SYSDEF WHERE OPCODE=:OPCODE "));
            q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
            q.open();
            QString result;
            if (!q.eof()) {
                // SystemDef must take the new text as well, because fnPutSysdef writes SSTR back
                // from there and would otherwise replace the row's text with an older one. Without
                // a row the field keeps its value, although the result is empty.
                SystemDef.SSTR = q.fieldByName(QStringLiteral("SSTR")).asString();
                result = SystemDef.SSTR;
            }
            q.close();
            tr.commit();
            return result;
        } catch (const std::exception &e) {
            report(e, QStringLiteral("TDM.fnGetMessage"),
                   QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。(SSTRﾌｨｰﾙﾄﾞ)"));
            quietRollback(tr);
        }
    } catch (const std::exception &e) {
        report(e, QStringLiteral("TDM.fnGetMessage"),
               QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。(SSTRﾌｨｰﾙﾄﾞ)"));
    }
    return QString();
}

// ------------------------------------------------- operator-bound operations

namespace {

// Runs one statement on the system database with the operator key in an own
// transaction; errors are reported and roll back what was started here.
void deleteOperatorRows(TDM &dm, const QString &sql, int opCode, const QString &context, const QString &message)
{
    // The statement must contain the placeholder :OPCODE, the only value bound. Nothing is
    // returned, so callers learn of a failure only through the reported message. Deleting no rows
    // counts as success.
    std::optional<fb::OwnTransaction> own;
    try {
        own.emplace(dm.IBTransactionDEF);
        fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
        q.setSql(sql);
        q.paramByName(QStringLiteral("OPCODE")).setInt(opCode);
        q.execute();
        own->commit();
    } catch (const std::exception &e) {
        report(e, context, message);
        if (own)
            quietRollback(*own);
    }
}

} // namespace

void DeleteLogonInfo(TDM &ADM)
{
    // The key of the logon row depends on SeihinKbn: for group 5 it is 50001 with 1 or 2, and
    // 50002 with 3. With any other value it is the operator's own code. Operators of one group
    // thus share a key in the first three cases.
    int opCode = SystemDef.OPCODE;
    if (SeihinKbn == 1 || SeihinKbn == 2)
        opCode = SystemDef.GROUPID * 10000 + 1;
    else if (SeihinKbn == 3)
        opCode = SystemDef.GROUPID * 10000 + 2;
    deleteOperatorRows(ADM, QStringLiteral("DELETE FROM LOGONUSERLIST WHERE OPCODE=:OPCODE"), opCode,
                       QStringLiteral("TDM.DeleteLogonInfo"), QStringLiteral("ログイン情報の削除に失敗しました。"));
}

void DeleteFormSizeInfo(TDM &ADM)
{
    // Uses the operator's own code whatever SeihinKbn is, unlike DeleteLogonInfo.
    deleteOperatorRows(ADM, QStringLiteral("DELETE FROM FORMRSIZE WHERE OPCODE=:OPCODE"), SystemDef.OPCODE,
                       QStringLiteral("TDM.DeleteFormSizeInfo"),
                       QStringLiteral("フォームのサイズ情報の削除に失敗しました。"));
}

void SetSystemDBVersion(TDM &ADM)
{
    // Has no handler of its own: an exception goes to the caller, and within fnGetSYSDEF it makes
    // the load fail.
    fb::OwnTransaction own(ADM.IBTransactionDEF);
    fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
    // Sorted downwards by all three parts, so the first row is the highest version: 2, 1, 0 comes
    // before 2, 0, 9. Only that row is used.
    q.setSql(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM VERSION\nORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
    q.open();
    // With an empty VERSION table the three fields keep the values they had.
    if (!q.eof()) {
        SystemDef.SystemDBVerMajor = q.fieldByName(QStringLiteral("MAJOR")).asInt();
        SystemDef.SystemDBVerMinor = q.fieldByName(QStringLiteral("MINOR1")).asInt();
        SystemDef.SystemDBVerRev = q.fieldByName(QStringLiteral("MINOR2")).asInt();
    }
    q.close();
    own.commit();
}

bool IsOpCode(TDM &ADM, int AOPCODE, int APassword)
{
    // Splits the combined operator code, since OPERATOR stores group and code in separate columns:
    // 30012 is looked up as group 3, code 12. It is the reverse of the GROUPID * 10000 + code used
    // elsewhere here.
    const int group = AOPCODE / 10000;
    const int code = AOPCODE % 10000;
    // Written before the check and kept when it fails, so the call changes SystemDef either way.
    // Level, account flag and name are reset first; a refused logon then leaves no rights or name
    // of the operator before. SystemDef.OPCODE itself is not changed.
    SystemDef.OPCODE2 = code;
    SystemDef.OPLevel = 0;
    SystemDef.OPAccount = false;
    SystemDef.OPNAME.clear();
    try {
        fb::OwnTransaction own(ADM.IBTransactionDEF);
        fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
        q.setSql(QStringLiteral("SELECT OPCODE,JOBLEVEL,PASWORD,JIMUSHO,OPNAME FROM OPERATOR\n"
                                "WHERE (GROUPID=:GROUPID) AND (OPCODE=:OPCODE)"));
        q.paramByName(QStringLiteral("GROUPID")).setInt(group);
        q.paramByName(QStringLiteral("OPCODE")).setInt(code);
        q.open();
        bool result = false;
        if (!q.eof()) {
            // The password must match; 0 stands only for an operator without
            // one, never for "any password".
            const QString stored = q.fieldByName(QStringLiteral("PASWORD")).asString().trimmed();
            bool numeric = true;
            // toInt answers 0 for a text that is no number, the same value that stands for an
            // empty entry; the flag keeps the two apart, so "12a" does not match a given 0.
            const int storedNumber = stored.isEmpty() ? 0 : stored.toInt(&numeric);
            if (numeric && storedNumber == APassword) {
                // Level, account flag and name are taken over only after the match; JIMUSHO counts
                // as set only when it is exactly 1.
                SystemDef.OPLevel = q.fieldByName(QStringLiteral("JOBLEVEL")).asInt();
                SystemDef.OPAccount = q.fieldByName(QStringLiteral("JIMUSHO")).asInt() == 1;
                SystemDef.OPNAME = q.fieldByName(QStringLiteral("OPNAME")).asString();
                result = true;
            }
        }
        q.close();
        own.commit();
        return result;
    } catch (const std::exception &) {
        // A database error looks the same to the caller as a refused logon, and no message is
        // shown.
        return false;
    }
}

QString ZenkaiKeyValue(TDM &ADM, int AOPCODE, const QString &AKey)
{
    // Reads the text that KeyValueHozon stored under the same operator and key. A missing row and
    // a database error both give an empty text, so the caller must be able to go on without a
    // value.
    try {
        fb::OwnTransaction own(ADM.IBTransactionDEF);
        fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
        q.setSql(QStringLiteral("SELECT SSTR FROM STYLECOLOR\nWHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
        q.paramByName(QStringLiteral("OPCODE")).setInt(AOPCODE);
        q.paramByName(QStringLiteral("STYLENAME")).setString(AKey);
        QString result;
        // Runs through all matching rows; should there be several, the last one read is returned.
        for (q.open(); !q.eof(); q.next())
            result = q.fieldByName(QStringLiteral("SSTR")).asString();
        q.close();
        own.commit();
        return result;
    } catch (const std::exception &) {
        // The guard rolls back what it started.
        return QString();
    }
}

void KeyValueHozon(TDM &ADM, int AOPCODE, const QString &AKey, const QString &AValue)
{
    // Stores AValue under operator and key, replacing an earlier text. Test and write share one
    // transaction guard and are committed together. Failures stay silent, so a caller who must be
    // sure has to read the value back with ZenkaiKeyValue.
    try {
        fb::OwnTransaction own(ADM.IBTransactionDEF);
        fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
        q.setSql(QStringLiteral("SELECT COUNT(OPCODE) AS RECCNT FROM STYLECOLOR\n"
                                "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
        q.paramByName(QStringLiteral("OPCODE")).setInt(AOPCODE);
        q.paramByName(QStringLiteral("STYLENAME")).setString(AKey);
        q.open();
        const bool exists = q.fieldByName(QStringLiteral("RECCNT")).asInt64() > 0;
        q.close();
        // Both statements use the same placeholder names, which lets the binding below serve
        // either one; a column added to one must be added to the other.
        if (exists) {
            q.setSql(QStringLiteral("UPDATE STYLECOLOR SET OPCODE=:OPCODE,STYLENAME=:STYLENAME,LINECOLOR1=:LINECOLOR1,"
                                    "LINECOLOR2=:LINECOLOR2,LINECOLOR3=:LINECOLOR3,LINECOLOR4=:LINECOLOR4,"
                                    "LINECOLOR5=:LINECOLOR5,NETCOLOR1=:NETCOLOR1,NETCOLOR2=:NETCOLOR2,SSTR=:SSTR\n"
                                    "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
        } else {
            q.setSql(QStringLiteral("INSERT INTO STYLECOLOR(OPCODE,STYLENAME,LINECOLOR1,LINECOLOR2,LINECOLOR3,"
                                    "LINECOLOR4,LINECOLOR5,NETCOLOR1,NETCOLOR2,SSTR)\n"
                                    "VALUES(:OPCODE,:STYLENAME,:LINECOLOR1,:LINECOLOR2,:LINECOLOR3,:LINECOLOR4,"
                                    ":LINECOLOR5,:NETCOLOR1,:NETCOLOR2,:SSTR)"));
        }
        // Bound anew because setSql has replaced the statement for which these two values were
        // given before.
        q.paramByName(QStringLiteral("OPCODE")).setInt(AOPCODE);
        q.paramByName(QStringLiteral("STYLENAME")).setString(AKey);
        // The colour columns play no part for a key text and get -1. An update writes them too, so
        // colours already stored in a row with this key would be overwritten.
        for (const char *col : {"LINECOLOR1", "LINECOLOR2", "LINECOLOR3", "LINECOLOR4", "LINECOLOR5", "NETCOLOR1",
                                "NETCOLOR2"})
            q.paramByName(QString::fromLatin1(col)).setInt(-1);
        q.paramByName(QStringLiteral("SSTR")).setString(AValue);
        q.execute();
        own.commit();
    } catch (const std::exception &) {
        // Not reported; the guard rolls back what it started.
    }
}
