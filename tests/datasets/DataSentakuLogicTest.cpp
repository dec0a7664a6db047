// The selection dialog's rules without widgets: start options, the list
// filter, the function keys of the focused entry and the incremental search.
#include "datasets/DataSentakuLogic.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Builds an occupied row. kind and codeKind go to DataKbn and CodeKbn, which the filter compares
// with DataType and CodeType of the search. Flags such as NetDrive or GassanDataKbn stay at their
// initial values and are set by the tests that need them.
TDataListRec entry(const char *code, const char *name, int kind, int codeKind, int major, int minor = 0, int rev = 0)
{
    TDataListRec d;
    d.DataCode = QString::fromUtf8(code);
    d.DataListName = QString::fromUtf8(name);
    d.Display_DataListName = d.DataListName;
    d.DataKbn = kind;
    d.CodeKbn = codeKind;
    d.VerMajor = major;
    d.VerMinor = minor;
    d.VerRevision = rev;
    d.DataPath = QStringLiteral("X:\\DATA\\0001");
    return d;
}

} // namespace

TEST(DataSentakuOptions, ReadInOrderWithTheLastVersionOptionWinning)
{
    TDataKensakuRec defaults;
    defaults.OPCODE = 10012;
    defaults.DataCode = QStringLiteral("keep");
    struct Case {
        const char *name;
        QStringList lines;
        TdsProcType type;
        int jyokenUse;
        int verKbn;
        QString ver;
        int dataType;
        int onlySa;
        QString backupPath;
        int formStyle;
    };
    // The lines are applied in order, so DataVer=11.1 followed by DataVerMajor=17 leaves kind 1
    // with 17, while DataVer alone leaves kind 0 with 11.1. JyokenSet switches the search
    // conditions on even without a value, and version or DataType lines without it are dropped.
    // The OnlySA lines count under type 5, where the exact text Restore gives 1 and lower-case
    // restore gives 0. SyoriType=x is passed over and the start type stays.
    const Case cases[] = {
        {"wizard", {"SyoriType=3", "JyokenSet=1", "DataVerMajor=17", "FormStyle=2"}, dsptSeisyouCall, 1, 1, "17", 0, 0, "", 2},
        {"DataVer then DataVerMajor", {"JyokenSet=1", "DataVer=11.1", "DataVerMajor=17"}, dsptStartCall, 1, 1, "17", 0, 0, "", 0},
        {"DataVer alone", {"JyokenSet", "DataVer=11.1", "DataType=-13"}, dsptStartCall, 1, 0, "11.1", -13, 0, "", 0},
        {"full match last", {"JyokenSet=1", "DataVerMore=16.5", "DataVerFullMatch=17.0.0"}, dsptStartCall, 1, 3, "17.0.0", 0, 0, "", 0},
        {"version without JyokenSet ignored", {"DataVerMajor=17", "DataType=3"}, dsptStartCall, 0, 0, "", 0, 0, "", 0},
        {"OnlySA options outside type 5 ignored", {"SyoriType=1", "OnlySA_Syori=Restore", "OnlySA_BackupPath=X:\\B"}, dsptMainCall, 0, 0, "", 0, 0, "", 0},
        {"OnlySA restore", {"SyoriType=5", "OnlySA_Syori=Restore", "OnlySA_BackupPath=X:\\B"}, dsptOnlySACall, 0, 0, "", 0, 1, "X:\\B", 0},
        {"OnlySA other text is backup", {"SyoriType=5", "OnlySA_Syori=restore"}, dsptOnlySACall, 0, 0, "", 0, 0, "", 0},
        {"type not a number keeps it", {"SyoriType=x", "FormStyle=7"}, dsptStartCall, 0, 0, "", 0, 0, "", 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDataSentakuOptions o;
        ParseDataSentakuOptions(c.lines, defaults, o);
        EXPECT_EQ(o.ProcType, c.type);
        EXPECT_EQ(o.OutKensaku.JyokenUse, c.jyokenUse);
        EXPECT_EQ(o.OutKensaku.DataVerKbn, c.verKbn);
        EXPECT_EQ(o.OutKensaku.DataVer, c.ver);
        EXPECT_EQ(o.OutKensaku.DataType, c.dataType);
        EXPECT_EQ(o.OnlySA_Syori, c.onlySa);
        EXPECT_EQ(o.OnlySA_BackupPath, c.backupPath);
        EXPECT_EQ(o.FormStyle, c.formStyle);
        if (c.jyokenUse == 1) {
            EXPECT_EQ(o.OutKensaku.OPCODE, 10012); // starts from the search dialog's defaults
        }
    }
    EXPECT_FALSE(DataSentakuStaysOnTop(2));
    EXPECT_TRUE(DataSentakuStaysOnTop(7));
}

TEST(DataSentakuOptions, TypeAboveFiveIsRefused)
{
    TDataSentakuOptions o;
    try {
        ParseDataSentakuOptions({QStringLiteral("SyoriType=6")}, {}, o);
        // Reached only when the parser did not throw. The catch takes EDataSentakuError alone, so
        // an exception of an unrelated type fails the test as well.
        FAIL() << "no exception";
    } catch (const EDataSentakuError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("処理タイプに範囲外の値が設定されました。"));
    }
    // A refused 6 must not be stored: the type is still the one an options record starts with.
    EXPECT_EQ(o.ProcType, dsptStartCall);
}

TEST(DataSentakuFilter, ConditionsTable)
{
    // Built apart from the array because entry has no parameter for Tanto. Its version 16.5 lies
    // just below the 16.6 that one of the cases uses as a lower limit.
    TDataListRec tanto = entry("B10", "鈴木", 1, 2, 16, 5, 0);
    tanto.Tanto = 12;
    const TDataListRec rows[] = {
        entry("A-01", "山田商事", 1, 1, 17, 0, 0), // 0
        entry("A02", "ｱｲｳ産業", 3, 0, 17, 1, 2),   // 1
        entry("C03", "abc Works", 2, 1, 11, 1, 0), // 2
        tanto,                                      // 3
        TDataListRec(),                             // 4: empty row
    };
    struct Case {
        const char *name;
        TDataKensakuRec k;
        QList<int> pass;
    };
    // Starts from a default record and lets a case set just the fields it is about, so a condition
    // not named stays switched off.
    auto k = [](auto fill) {
        TDataKensakuRec r;
        fill(r);
        return r;
    };
    // DataType -13 takes kinds 1 and 3, hence rows 0, 1 and 3; a CodeType of 0 does not narrow the
    // result. Version kind 1 compares the major number, kind 2 sets a lower limit, so 16.6 rejects
    // 16.5 and accepts 17.0.0, and kind 3 wants all three numbers. Names match across letter case
    // and character width. A code is trimmed and matched as a prefix, so A021 does not find the
    // shorter A02. The empty row passes only when no condition is set.
    const Case cases[] = {
        {"none", {}, {0, 1, 2, 3, 4}},
        {"kind -13", k([](auto &r) { r.DataType = -13; }), {0, 1, 3}},
        {"kind 1 code 0 (kind only)", k([](auto &r) { r.DataType = 1; }), {0, 3}},
        {"kind 1 code 1", k([](auto &r) { r.DataType = 1; r.CodeType = 1; }), {0}},
        {"kind 3 code 1 against code 0", k([](auto &r) { r.DataType = 3; r.CodeType = 1; }), {}},
        {"full-width name match", k([](auto &r) { r.DataName = QStringLiteral("ＡＢＣ"); }), {2}},
        {"half-width kana name", k([](auto &r) { r.DataName = QStringLiteral("アイウ"); }), {1}},
        {"person", k([](auto &r) { r.Tanto = 12; }), {3}},
        {"version kind 0", k([](auto &r) { r.DataVer = QStringLiteral("11.1"); }), {2}},
        {"version kind 1", k([](auto &r) { r.DataVer = QStringLiteral("17"); r.DataVerKbn = 1; }), {0, 1}},
        {"version kind 2", k([](auto &r) { r.DataVer = QStringLiteral("16.6"); r.DataVerKbn = 2; }), {0, 1}},
        {"version kind 3", k([](auto &r) { r.DataVer = QStringLiteral("17.1.2"); r.DataVerKbn = 3; }), {1}},
        {"code prefix any case", k([](auto &r) { r.DataCode = QStringLiteral(" a- "); }), {0}},
        {"code prefix", k([](auto &r) { r.DataCode = QStringLiteral("A0"); }), {1}},
        {"code longer than the code", k([](auto &r) { r.DataCode = QStringLiteral("A021"); }), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> got;
        // The bound 5 is the length of rows and has to grow with it, or an added row is not tried.
        for (int i = 0; i < 5; ++i)
            if (DataSentakuFilterPass(c.k, rows[i]))
                got << i;
        EXPECT_EQ(got, c.pass);
    }
    TDataSentakuRecArray list;
    for (const TDataListRec &r : rows)
        list.append(TDataSentakuRec{r, 0, {}});
    TDataKensakuRec major;
    major.DataVer = QStringLiteral("17");
    major.DataVerKbn = 1;
    const TDataSentakuRecDispArray out = FilterDataList(list, major);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].Index, 0);
    EXPECT_EQ(out[1].Index, 1);
}

TEST(DataSentakuColumns, ValuesOfTheGrid)
{
    TDataSentakuRow row;
    row.Data = entry("A01", "山田", 1, 1, 17, 0, 3);
    row.Data.DataPath = QStringLiteral("c:\\appdata\\DATA\\0001");
    row.Data.Nendo = 6;
    row.Data.Kikan = QStringLiteral("R06/04/01～R07/03/31");
    row.Data.DataLock = 5;
    EXPECT_EQ(DataSentakuColumnValue(row, dscol::DataVer, {}).toString(), QStringLiteral("17.0.3"));
    // The base folder is cut from the front of the path without regard to letter case and shown as
    // a tilde: c:\appdata matches C:\AppData.
    EXPECT_EQ(DataSentakuColumnValue(row, dscol::Folder, QStringLiteral("C:\\AppData")).toString(), QStringLiteral("~\\DATA\\0001"));
    EXPECT_EQ(DataSentakuColumnValue(row, dscol::Nendo, {}).toString(), QStringLiteral("6 期"));
    EXPECT_EQ(DataSentakuColumnValue(row, dscol::Key, {}).toInt(), 1);
    EXPECT_EQ(DataSentakuColumnValue(row, dscol::No, {}).toInt(), 0 + row.Data.Rec);
    // On a branch row the No column gives 0 while Rec still gives the stored 4, so the two columns
    // are not interchangeable.
    row.Branch = true;
    row.Data.Rec = 4;
    EXPECT_EQ(DataSentakuColumnValue(row, dscol::No, {}).toInt(), 0);
    EXPECT_EQ(DataSentakuColumnValue(row, dscol::Rec, {}).toInt(), 4);
    // A free area shows no year although Nendo is 1, and its period is the bare ～ without a date
    // on either side.
    TDataSentakuRow free;
    free.Data.DataListName = FreeAreaName;
    free.Data.Nendo = 1;
    EXPECT_EQ(DataSentakuColumnValue(free, dscol::Nendo, {}).toString(), QString());
    EXPECT_EQ(DataSentakuColumnValue(free, dscol::Kikan, {}).toString(), QStringLiteral("～"));
    // NetDrive alone is not enough for the shared column: it stays 0 until KyoyuLock is 1 as well.
    free.Data.NetDrive = 1;
    EXPECT_EQ(DataSentakuColumnValue(free, dscol::Kyoyu, {}).toInt(), 0); // on the server
    free.Data.KyoyuLock = 1;
    EXPECT_EQ(DataSentakuColumnValue(free, dscol::Kyoyu, {}).toInt(), 1);
    EXPECT_EQ(DataSentakuSortField(dscol::Code), vqsfDataCode);
    EXPECT_EQ(DataSentakuSortField(dscol::Cloud), vqsfRec);
}

// ------------------------------------------------------------ keys

namespace {

// Joins the captions in array order, ESC first and F12 last, so one string compares the whole key
// bar. A key that is not offered keeps its bare prefix such as F2:, which is why the expected
// lines name the blank keys too.
QString keyLine(const TFuncKeyState &s)
{
    QStringList parts;
    for (const QString &c : s.Captions)
        parts << c;
    return parts.join(QLatin1Char(' '));
}

// One fixed position per button, with a dash for one that is off: D--MS- means that KyoyuDown,
// Convert and Search are on and the other three off.
QString buttons(const TFuncKeyState &s)
{
    QString out;
    out += s.KyoyuDown ? QLatin1Char('D') : QLatin1Char('-');
    out += s.KyoyuUp ? QLatin1Char('U') : QLatin1Char('-');
    out += s.Cloud ? QLatin1Char('C') : QLatin1Char('-');
    out += s.Convert ? QLatin1Char('M') : QLatin1Char('-');
    out += s.Search ? QLatin1Char('S') : QLatin1Char('-');
    out += s.SearchCancel ? QLatin1Char('X') : QLatin1Char('-');
    return out;
}

// What the focused row is, or that the list has no focus. input turns the value into fields of
// TFuncKeyInput; Named and NoFocus need no change to the entry and reach the default branch of its
// switch.
enum class E { Empty, Named, Merged, Branch1, Branch2, SharedOff, SharedOffAuto, Fetched, NewArea, Damaged, Copy, NoFocus };

// Starts from a named row in a focused list and lets the state change only what it is about, so
// two states can be compared by the fields in which they differ.
TFuncKeyInput input(TVqAppType app, TdsProcType type, E state)
{
    TFuncKeyInput in;
    in.AppType = app;
    in.ProcType = type;
    in.GridActive = state != E::NoFocus;
    in.GridHasRows = true;
    in.HasEntry = true;
    in.Entry = entry("A01", "山田", 1, 1, 17);
    switch (state) {
    case E::Empty: in.Entry = TDataListRec(); break;
    case E::Merged: in.Entry.GassanDataKbn = GassanMerged; break;
    // Branch1 and Branch2 are the same row and differ in the parent's kind alone. That decides
    // about F5: the delete is offered under GassanMerged and withheld under GassanMergedBranches.
    case E::Branch1: in.Entry.GassanDataKbn = GassanBranch; in.ParentGassan = GassanMerged; break;
    case E::Branch2: in.Entry.GassanDataKbn = GassanBranch; in.ParentGassan = GassanMergedBranches; break;
    case E::SharedOff: in.Entry.NetDrive = 1; break;
    case E::SharedOffAuto: in.Entry.NetDrive = 1; in.KyoyuDataAutoCopy = 1; break;
    case E::Fetched: in.Entry.NetDrive = 1; in.Entry.KyoyuLock = 1; break;
    // A fetched shared row with NewAreaName as its name and major version 0. Compared with Fetched
    // this adds F3 and F4 and replaces the KyoyuUp and Cloud buttons by Convert.
    case E::NewArea: in.Entry.NetDrive = 1; in.Entry.KyoyuLock = 1; in.Entry.DataListName = NewAreaName; in.Entry.VerMajor = 0; break;
    case E::Damaged: in.Damaged = true; break;
    // The copy state is tried on an empty row, the place to paste into: F2 then reads 貼り付け instead
    // of being blank.
    case E::Copy: in.Copy = true; in.Entry = TDataListRec(); break;
    default: break;
    }
    return in;
}

} // namespace

TEST(DataSentakuKeys, RulesInTheirOrder)
{
    struct Case {
        TVqAppType app;
        TdsProcType type;
        E state;
        const char *keys;
        const char *buttons;
    };
    // The rows are best read against their neighbours. SharedOff offers KyoyuDown but no F12; with
    // KyoyuDataAutoCopy set, F12 is back and the button gone. A damaged row can be deleted or
    // restored but not chosen. In the menu selection vqatCS and vqatSBC both add an area with F4,
    // while F3 of a named row reads 持ち出し on vqatCS and stays blank on vqatSBC. dsptSeisyouCall
    // hides even the search button.
    const Case cases[] = {
        // Stand-alone, selection from the menu.
        {vqatSA, dsptMainCall, E::Empty, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2: F3:新規作成 F4: F5: F6: F7:復元 F8:印刷 F12:選択", "D--MS-"},
        {vqatSA, dsptMainCall, E::Named, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2:コピー F3: F4: F5:ﾃﾞｰﾀ削除 F6:保存 F7:復元 F8:印刷 F12:選択", "--C-S-"},
        {vqatSA, dsptMainCall, E::Merged, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2:コピー F3:分散追加 F4: F5:ﾃﾞｰﾀ削除 F6:保存 F7:復元 F8:印刷 F12:選択", "--C-S-"},
        {vqatSA, dsptMainCall, E::Branch1, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2:コピー F3: F4: F5:ﾃﾞｰﾀ削除 F6:保存 F7:復元 F8:印刷 F12:選択", "--C-S-"},
        {vqatSA, dsptMainCall, E::Branch2, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2:コピー F3: F4: F5: F6:保存 F7:復元 F8:印刷 F12:選択", "--C-S-"},
        {vqatSA, dsptMainCall, E::SharedOff, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2: F3: F4:割当解除 F5: F6:保存 F7: F8:印刷 F12:", "D-C-S-"},
        {vqatSA, dsptMainCall, E::SharedOffAuto, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2: F3: F4:割当解除 F5: F6:保存 F7: F8:印刷 F12:選択", "--C-S-"},
        {vqatSA, dsptMainCall, E::Fetched, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2:コピー F3: F4: F5: F6:保存 F7:復元 F8:印刷 F12:選択", "-UC-S-"},
        {vqatSA, dsptMainCall, E::NewArea, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2:コピー F3:新規作成 F4:割当解除 F5: F6:保存 F7:復元 F8:印刷 F12:選択", "---MS-"},
        {vqatSA, dsptMainCall, E::Damaged, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2: F3: F4: F5:ﾃﾞｰﾀ削除 F6: F7:復元 F8:印刷 F12:", "----S-"},
        {vqatSA, dsptMainCall, E::Copy, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2:貼り付け F3:新規作成 F4: F5: F6: F7:復元 F8:印刷 F12:選択", "--C-S-"},
        {vqatSA, dsptMainCall, E::NoFocus, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2: F3: F4: F5: F6: F7: F8:印刷 F12:選択", "----S-"},
        // Stand-alone, other types.
        {vqatSA, dsptSeisyouCall, E::Named, "ESC:ｷｬﾝｾﾙ F1: F2: F3: F4: F5: F6: F7: F8: F12:選択", "--C---"},
        {vqatSA, dsptSeisyouCall, E::SharedOff, "ESC:ｷｬﾝｾﾙ F1: F2: F3: F4: F5: F6: F7: F8: F12:", "D-C---"},
        {vqatSA, dsptNendoKosinCall, E::Empty, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2: F3: F4: F5: F6: F7:復元 F8:印刷 F12:選択", "D---S-"},
        {vqatSA, dsptConvertCall, E::Empty, "ESC:ｷｬﾝｾﾙ F1: F2: F3: F4: F5: F6: F7: F8: F12:選択", "D---S-"},
        {vqatSA, dsptOnlySACall, E::Named, "ESC:ｷｬﾝｾﾙ F1: F2: F3: F4: F5: F6: F7: F8: F12:選択", "--C-S-"},
        {vqatSA, dsptStartCall, E::Named, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2:コピー F3: F4: F5:ﾃﾞｰﾀ削除 F6:保存 F7:復元 F8:印刷 F12:選択", "--C-S-"},
        // Client/server and server-based.
        {vqatCS, dsptMainCall, E::Named, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2:コピー F3:持ち出し F4:領域追加 F5:ﾃﾞｰﾀ削除 F6:保存 F7:復元 F8:印刷 F12:選択", "--C-S-"},
        {vqatCS, dsptMainCall, E::Empty, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2: F3:新規作成 F4:領域追加 F5: F6: F7:復元 F8:印刷 F12:選択", "D--MS-"},
        {vqatCS, dsptSeisyouCall, E::Named, "ESC:ｷｬﾝｾﾙ F1: F2: F3: F4: F5: F6: F7: F8: F12:選択", "--C---"},
        {vqatCS, dsptConvertCall, E::Named, "ESC:ｷｬﾝｾﾙ F1: F2: F3: F4:領域追加 F5:ﾃﾞｰﾀ削除 F6: F7: F8: F12:選択", "--C-S-"},
        {vqatSBC, dsptMainCall, E::Named, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2:コピー F3: F4:領域追加 F5:ﾃﾞｰﾀ削除 F6:保存 F7:復元 F8:印刷 F12:選択", "--C-S-"},
        {vqatSBC, dsptStartCall, E::Empty, "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2: F3:新規作成 F4:領域追加 F5: F6: F7:復元 F8:印刷 F12:選択", "D--MS-"},
        {vqatSBC, dsptOnlySACall, E::Named, "ESC:ｷｬﾝｾﾙ F1: F2: F3: F4: F5: F6: F7: F8: F12:選択", "--C-S-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "app " << int(c.app) << " type " << int(c.type) << " state " << int(c.state));
        const TFuncKeyState s = DecideDataSentakuKeys(input(c.app, c.type, c.state));
        EXPECT_EQ(keyLine(s), QString::fromUtf8(c.keys));
        EXPECT_EQ(buttons(s), QString::fromUtf8(c.buttons));
    }
}

// The focus went from the list to the buttons over it (Tab): the function keys
// are those of a list without the focus, the row's buttons those of the row,
// so that Tab reaches them; the focus elsewhere offers none of them.
TEST(DataSentakuKeys, TheRowsButtonsStayWhileTheFocusWentFromTheListToThem)
{
    // The same line as for E::NoFocus in the table above: once the list loses the focus, the
    // captions no longer depend on the row.
    const char *const blankKeys = "ESC:ｷｬﾝｾﾙ F1:ヘルプ F2: F3: F4: F5: F6: F7: F8:印刷 F12:選択";
    const struct {
        TVqAppType app;
        TdsProcType type;
        E state;
        bool fromList;
        const char *buttons;
    } cases[] = {
        {vqatSA, dsptMainCall, E::SharedOff, true, "D-C-S-"},  {vqatSA, dsptMainCall, E::Fetched, true, "-UC-S-"},
        {vqatSA, dsptMainCall, E::Empty, true, "D--MS-"},      {vqatSA, dsptMainCall, E::Named, true, "--C-S-"},
        {vqatSA, dsptMainCall, E::Damaged, true, "----S-"},    {vqatSA, dsptMainCall, E::SharedOffAuto, true, "--C-S-"},
        {vqatSA, dsptMainCall, E::Copy, true, "--C-S-"},       {vqatSA, dsptSeisyouCall, E::SharedOff, true, "D-C---"},
        {vqatSA, dsptMainCall, E::SharedOff, false, "----S-"}, {vqatSA, dsptMainCall, E::Fetched, false, "----S-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " state " << int(c.state) << " from list "
                                        << c.fromList);
        TFuncKeyInput in = input(c.app, c.type, c.state);
        // input has set GridActive for these states, so it is taken back here. RowButtonFocused is
        // then what tells the rules whether the row still counts for the buttons.
        in.GridActive = false;
        in.RowButtonFocused = c.fromList;
        const TFuncKeyState s = DecideDataSentakuKeys(in);
        EXPECT_EQ(buttons(s), QString::fromUtf8(c.buttons));
        // dsptSeisyouCall blanks F1 and F8 as well, so its key line cannot equal blankKeys.
        if (c.type == dsptMainCall) {
            EXPECT_EQ(keyLine(s), QString::fromUtf8(blankKeys));
        }
        EXPECT_EQ(s.FuncMode, 0);
        // With the focus on the list the flag changes nothing.
        in.GridActive = true;
        TFuncKeyInput plain = in;
        plain.RowButtonFocused = false;
        EXPECT_EQ(keyLine(DecideDataSentakuKeys(in)), keyLine(DecideDataSentakuKeys(plain)));
        EXPECT_EQ(buttons(DecideDataSentakuKeys(in)), buttons(DecideDataSentakuKeys(plain)));
    }
}

TEST(DataSentakuKeys, DisabledGridAndSearchConditions)
{
    TFuncKeyInput in = input(vqatSA, dsptMainCall, E::Named);
    // A disabled list goes further than one without the focus: F8 and F12, which stay for
    // E::NoFocus, are blanked too.
    in.GridEnabled = false;
    TFuncKeyState s = DecideDataSentakuKeys(in);
    EXPECT_EQ(s.FuncMode, 0);
    EXPECT_EQ(s.Captions[dskF8], QStringLiteral("F8:"));
    EXPECT_EQ(s.Captions[dskF12], QStringLiteral("F12:"));
    EXPECT_EQ(s.Captions[dskF5], QStringLiteral("F5:"));
    in = input(vqatSA, dsptMainCall, E::Named);
    // The cancel button needs conditions in use, and dsptSeisyouCall withholds it even then, as it
    // does the search button.
    in.JyokenInUse = true;
    EXPECT_TRUE(DecideDataSentakuKeys(in).SearchCancel);
    in.ProcType = dsptSeisyouCall;
    EXPECT_FALSE(DecideDataSentakuKeys(in).SearchCancel);
    // Whether a key acts is read off its caption: the bare prefix F12: means inactive, text after
    // it active. Blanking a caption therefore also switches the key off.
    EXPECT_FALSE(DataSentakuKeyActive(QStringLiteral("F12:"), dskF12));
    EXPECT_TRUE(DataSentakuKeyActive(QStringLiteral("F12:選択"), dskF12));
}

// ------------------------------------------------------- incremental search

TEST(DataSentakuIncSearch, TypedCharactersKeypadDigitsAndTheEightCharacterKey)
{
    TIncSearchKey k;
    EXPECT_TRUE(k.Press(Qt::Key_A, QStringLiteral("A"), false));
    EXPECT_TRUE(k.Press(Qt::Key_Minus, QStringLiteral("-"), true)); // keypad minus stays "-"
    EXPECT_TRUE(k.Press(Qt::Key_0, QStringLiteral("0"), true));
    EXPECT_TRUE(k.Press(Qt::Key_Period, QStringLiteral("."), false));
    EXPECT_EQ(k.Key(), QStringLiteral("A-0."));
    EXPECT_FALSE(k.Press(Qt::Key_Shift, QString(), false));
    EXPECT_FALSE(k.Press(Qt::Key_Down, QString(), false));
    // Four characters are already in the key, so four of the six nines fit and the last two are
    // dropped: the length stops at 8.
    for (int i = 0; i < 6; ++i)
        k.Press(Qt::Key_9, QStringLiteral("9"), false);
    EXPECT_EQ(k.Key(), QStringLiteral("A-0.9999"));
    // The wait grows from 500 after the first character to 1000 after the second and stays there.
    EXPECT_EQ(TIncSearchKey::NextInterval(0), 500);
    EXPECT_EQ(TIncSearchKey::NextInterval(500), 1000);
    EXPECT_EQ(TIncSearchKey::NextInterval(1000), 1000);

    const QStringList codes{QStringLiteral("120"), QStringLiteral("A-01"), QStringLiteral("130"), QStringLiteral("121")};
    // The search begins below the current row: row 0 holds 120 and would fit, yet 121 in row 3 is
    // found first. From row 3 it wraps and comes to row 0.
    EXPECT_EQ(FindCodeRow(codes, 0, QStringLiteral("12")), 3);
    EXPECT_EQ(FindCodeRow(codes, 3, QStringLiteral("12")), 0); // wraps to the top
    EXPECT_EQ(FindCodeRow(codes, 2, QStringLiteral("a-0")), 1);
    EXPECT_EQ(FindCodeRow(codes, 0, QStringLiteral("9")), -1);
}

// "12" typed at 10,000 and 10,200 ms key time: the wait ends at 11,200. What a
// key pressed at a given time finds, once the wait's timer has run out (with
// row 3 focused before its jump): the search open again before the end, ended
// from the end on; a key without a time goes as it comes.
TEST(DataSentakuIncSearch, AKeyPressedBeforeTheWaitsEndFindsTheSearchOpen)
{
    const struct {
        const char *name;
        quint64 time;
        bool open;
    } cases[] = {
        {"right after the last character", 10'201, true},
        {"just before the end", 11'199, true},
        {"at the end", 11'200, false},
        {"after the end", 12'000, false},
        {"no time", 0, false},
        {"before the wait began (another clock)", 9'000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TIncSearchKey k;
        k.Press(Qt::Key_1, QStringLiteral("1"), false);
        // This wait would end at 10,500. The second StartWait replaces it, and the end moves to
        // 10,200 + 1,000 = 11,200.
        k.StartWait(10'000, 500);
        k.Press(Qt::Key_2, QStringLiteral("2"), false);
        k.StartWait(10'200, 1000);
        EXPECT_FALSE(k.WaitOverAt(11'199));
        EXPECT_TRUE(k.WaitOverAt(11'200));
        // Called before Clear, while the key still holds 12. Row 3 and the interval are handed
        // over here because TakeBackEnd has to return them together with the restored text.
        k.WaitRanOut(3, 1000);
        k.Clear();
        // The search opens again for a time after the last character at 10,200 and before 11,200.
        // 9,000 lies before that start and 0 means no time, so both count as ended.
        const std::optional<TIncSearchKey::TTakenBack> back = k.TakeBackEnd(c.time);
        ASSERT_EQ(back.has_value(), c.open);
        if (c.open) {
            EXPECT_EQ(back->Row, 3);
            EXPECT_EQ(back->Interval, 1000);
            EXPECT_EQ(k.Key(), QStringLiteral("12"));
            EXPECT_TRUE(k.WaitOverAt(11'200)) << "the same wait, not a new one";
        } else {
            EXPECT_TRUE(k.Empty());
        }
        // 10,500 lies inside the wait, so the refusal comes from the call above having used up the
        // kept end, not from the time.
        EXPECT_FALSE(k.TakeBackEnd(10'500)) << "only the first key after the end";
    }
    TIncSearchKey untimed;
    untimed.Press(Qt::Key_1, QStringLiteral("1"), false);
    // Time 0 means that the key came without a time, so 0 + 500 is not taken as an end, and later
    // there is nothing to take back.
    untimed.StartWait(0, 500);
    EXPECT_FALSE(untimed.WaitOverAt(5'000'000)) << "a wait without a time ends by its timer only";
    untimed.WaitRanOut(0, 500);
    EXPECT_FALSE(untimed.TakeBackEnd(1));
}
