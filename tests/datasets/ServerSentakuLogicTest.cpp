// The shared-server areas dialog's rules without widgets: drives of the path
// mapping, function keys by row state, the list-type-1 filter, the area-name
// check and the delete guard.
#include "datasets/ServerSentakuLogic.h"

#include "platform/os/PathMap.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// One state of the focused row with the key bar expected for it. A caption that ends at the colon
// means the key offers nothing in that state. The table fills the members by position, so their
// order matters.
struct KeyCase {
    const char *name;
    TServerKeyInput in;
    // Captions of F2, F4, F5, F8 and F12, the mode and F12's state.
    const char *f2, *f4, *f5, *f8, *f12;
    // In the table 0 goes with a grid that cannot be used, 1 with normal selection and 2 with a
    // copy waiting to be pasted.
    int mode;
    // Kept apart from the caption, because the two do not move together: a damaged row has a bare
    // F12 that is still enabled, while a branch row has a bare F12 that is disabled.
    bool f12Enabled;
};

// The plain case the others start from: an active grid on a drive, with a focused row that holds
// data.
TServerKeyInput gridRow()
{
    TServerKeyInput in;
    in.GridActive = in.GridHasRows = in.HasDrive = in.HasRow = true;
    // Set explicitly because an empty list changes the grid hint.
    in.ListEmpty = false;
    return in;
}

} // namespace

TEST(ServerSentakuLogic, FunctionKeysFollowTheFocusedRow)
{
    // Applies one change to a fresh gridRow(), so a case differs from the plain one only by what
    // its lambda sets and no case affects the next.
    const auto with = [](auto AChange) {
        TServerKeyInput in = gridRow();
        AChange(in);
        return in;
    };
    // Read the rows in pairs. A row in use can be copied but neither deleted nor pasted over; a
    // damaged one can be deleted or pasted over but neither copied nor selected. An area without
    // data offers F2 only while a copy is waiting. The disabled bottom is the one case that also
    // clears F8.
    const KeyCase cases[] = {
        {"data row", gridRow(), "F2:コピー", "F4:領域追加", "F5:ﾃﾞｰﾀ削除", "F8:印刷", "F12:選択", 1, true},
        {"branch row", with([](TServerKeyInput &i) { i.Gassan = 10; }), "F2:", "F4:領域追加", "F5:", "F8:印刷", "F12:", 1, false},
        {"area without data", with([](TServerKeyInput &i) { i.NoData = true; }), "F2:", "F4:領域追加", "F5:ﾃﾞｰﾀ削除", "F8:印刷", "F12:選択", 1, true},
        {"paste onto area without data", with([](TServerKeyInput &i) { i.NoData = i.Copy = true; }), "F2:貼り付け", "F4:領域追加", "F5:ﾃﾞｰﾀ削除", "F8:印刷", "F12:選択", 2, true},
        {"in use", with([](TServerKeyInput &i) { i.InUse = true; }), "F2:コピー", "F4:領域追加", "F5:", "F8:印刷", "F12:選択", 1, true},
        {"in use while pasting", with([](TServerKeyInput &i) { i.InUse = i.Copy = true; }), "F2:", "F4:領域追加", "F5:", "F8:印刷", "F12:選択", 2, true},
        {"damaged", with([](TServerKeyInput &i) { i.Damaged = true; }), "F2:", "F4:領域追加", "F5:ﾃﾞｰﾀ削除", "F8:印刷", "F12:", 1, true},
        {"damaged while pasting", with([](TServerKeyInput &i) { i.Damaged = i.Copy = true; }), "F2:貼り付け", "F4:領域追加", "F5:ﾃﾞｰﾀ削除", "F8:印刷", "F12:", 2, true},
        {"cloud shared", with([](TServerKeyInput &i) { i.Cloud = vqcsUse; }), "F2:コピー", "F4:領域追加", "F5:ﾃﾞｰﾀ削除", "F8:印刷", "F12:選択", 1, true},
        {"grid not active", with([](TServerKeyInput &i) { i.GridActive = false; }), "F2:", "F4:領域追加", "F5:", "F8:印刷", "F12:選択", 0, true},
        {"bottom disabled", with([](TServerKeyInput &i) { i.BottomEnabled = false; }), "F2:", "F4:領域追加", "F5:", "F8:", "F12:", 0, true},
        {"no drive", TServerKeyInput{}, "F2:", "F4:", "F5:", "F8:印刷", "F12:選択", 0, true},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TServerKeyState s = DecideServerSentakuKeys(c.in);
        // The expected captions are narrow literals with Japanese text, so they are converted from
        // UTF-8 before the comparison.
        EXPECT_EQ(s.Captions[dskF2], QString::fromUtf8(c.f2));
        EXPECT_EQ(s.Captions[dskF4], QString::fromUtf8(c.f4));
        EXPECT_EQ(s.Captions[dskF5], QString::fromUtf8(c.f5));
        EXPECT_EQ(s.Captions[dskF8], QString::fromUtf8(c.f8));
        EXPECT_EQ(s.Captions[dskF12], QString::fromUtf8(c.f12));
        EXPECT_EQ(s.FuncMode, c.mode);
        EXPECT_EQ(s.F12Enabled, c.f12Enabled);
        // Keys without an operation here are always bare; ESC and F1 never.
        EXPECT_EQ(s.Captions[dskF3], QStringLiteral("F3:"));
        EXPECT_EQ(s.Captions[dskF6], QStringLiteral("F6:"));
        EXPECT_EQ(s.Captions[dskF7], QStringLiteral("F7:"));
        EXPECT_EQ(s.Captions[dskEsc], QStringLiteral("ESC:ｷｬﾝｾﾙ"));
        EXPECT_EQ(s.Captions[dskF1], QStringLiteral("F1:ヘルプ"));
    }
}

// The input is changed step by step and earlier changes stay in force, so the order of the steps
// shows which condition wins: an inactive grid over a pending copy, that over a missing drive, and
// that over an empty list.
TEST(ServerSentakuLogic, GridHintByState)
{
    TServerKeyInput in = gridRow();
    EXPECT_EQ(DecideServerSentakuKeys(in).GridHint, ServerSentakuSelectHint());
    in.ListEmpty = true;
    EXPECT_EQ(DecideServerSentakuKeys(in).GridHint, QStringLiteral("|［F4］でﾃﾞｰﾀ領域を作成してください。"));
    // The list is still empty here, yet the missing drive decides the hint, since an area cannot
    // be created without one.
    in.HasDrive = false;
    EXPECT_EQ(DecideServerSentakuKeys(in).GridHint,
              QStringLiteral("|[共有割当]ボタンよりネットワーク上の共有フォルダをドライブに割り当てて下さい。"));
    in.Copy = true;
    EXPECT_TRUE(DecideServerSentakuKeys(in).GridHint.startsWith(QStringLiteral("貼り付け先を選択して［F2］を押します。|")));
    // Copy is still set; an inactive grid suppresses even the paste hint.
    in.GridActive = false;
    EXPECT_TRUE(DecideServerSentakuKeys(in).GridHint.isEmpty());
}

TEST(ServerSentakuLogic, FilterOfListTypeOne)
{
    // The one entry that the conditions below are tried against.
    TDataListRec e;
    e.DataKbn = 1;
    e.CodeKbn = 2;
    e.DataListName = QStringLiteral("ＡＢＣ商事");
    e.Tanto = 12;
    e.VerMajor = 17;
    e.VerMinor = 3;
    // The condition "17.3" passes although the revision is 9, so the revision takes no part in the
    // comparison.
    e.VerRevision = 9;
    e.DataCode = QStringLiteral("ab-100");
    struct Case {
        const char *name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*set)(TDataKensakuRec &);
        bool pass;
    };
    // An unset condition lets the entry pass. The name is matched anywhere after width and case
    // are evened out, so "bc" is found in the full-width name. The code is trimmed and must match
    // from the start: " ab-1 " fits "ab-100", but "10" does not, although it occurs further on.
    const Case cases[] = {
        {"nothing set", [](TDataKensakuRec &) {}, true},
        {"kind matches", [](TDataKensakuRec &k) { k.DataType = 1; k.CodeType = 2; }, true},
        {"kind differs", [](TDataKensakuRec &k) { k.DataType = 1; k.CodeType = 3; }, false},
        {"kind with a zero code kind is no condition", [](TDataKensakuRec &k) { k.DataType = 4; }, true},
        {"half-width name against full-width", [](TDataKensakuRec &k) { k.DataName = QStringLiteral("bc"); }, true},
        {"name not contained", [](TDataKensakuRec &k) { k.DataName = QStringLiteral("xyz"); }, false},
        {"person", [](TDataKensakuRec &k) { k.Tanto = 12; }, true},
        {"other person", [](TDataKensakuRec &k) { k.Tanto = 13; }, false},
        {"version major.minor", [](TDataKensakuRec &k) { k.DataVer = QStringLiteral("17.3"); }, true},
        {"other version", [](TDataKensakuRec &k) { k.DataVer = QStringLiteral("17.0"); }, false},
        {"code prefix, other case", [](TDataKensakuRec &k) { k.DataCode = QStringLiteral("AB"); }, true},
        {"code prefix with blanks", [](TDataKensakuRec &k) { k.DataCode = QStringLiteral(" ab-1 "); }, true},
        {"code further on", [](TDataKensakuRec &k) { k.DataCode = QStringLiteral("10"); }, false},
        {"code longer than the code", [](TDataKensakuRec &k) { k.DataCode = QStringLiteral("ab-1000"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new record per case, so that one condition is tried at a time.
        TDataKensakuRec k;
        c.set(k);
        EXPECT_EQ(ServerSentakuFilterPass(k, e), c.pass);
    }
    TDataSentakuRecArray list(3);
    list[0].Data.DataCode = QStringLiteral("AB1");
    list[1].Data.DataCode = QStringLiteral("XAB");
    list[2].Data.DataCode = QStringLiteral("ab2");
    TDataKensakuRec k;
    k.DataCode = QStringLiteral("ab");
    // The result holds positions in the list, not copies of the entries. XAB at position 1
    // contains the text but does not begin with it.
    EXPECT_EQ(ServerSentakuFilter(list, k), (TDataSentakuRecDispArray{{0}, {2}}));
}

TEST(ServerSentakuLogic, AreaNamesAndFolders)
{
    struct Case {
        const char *name;
        bool ok;
    };
    // The check returns a message, and an empty one means the name is accepted. The limit lies at
    // ten characters: "abcdefghij" passes and one letter more fails. Path separators, wildcards
    // and names that end in a dot are refused as well.
    const Case names[] = {{"sv0001", true}, {"abcdefghij", true}, {"abcdefghijk", false}, {"", false},
                          {".", false},      {"..", false},        {"a/b", false},         {"a\\b", false},
                          {"a:b", false},    {"a?", false},        {"a|b", false},         {"x.", false}};
    for (const Case &c : names) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckServerAreaName(QString::fromUtf8(c.name)).isEmpty(), c.ok);
    }
    const QString share = QStringLiteral("S:\\zovizavidiv2");
    // True just for a folder directly below the share. Letter case, slash direction and a trailing
    // slash make no difference.
    EXPECT_TRUE(IsServerAreaFolder(share, QStringLiteral("S:\\zovizavidiv2\\sv0001")));
    EXPECT_TRUE(IsServerAreaFolder(share, QStringLiteral("s:/ZOVIZAVIDIV2/sv0001/")));
    EXPECT_FALSE(IsServerAreaFolder(share, share));
    EXPECT_FALSE(IsServerAreaFolder(share, QStringLiteral("S:\\zovizavidiv2\\sv0001\\01")));
    // Begins with the share as text but leads out of it to S:\other.
    EXPECT_FALSE(IsServerAreaFolder(share, QStringLiteral("S:\\zovizavidiv2\\..\\other")));
    // Shares the leading characters, yet zovizavidiv2x is another folder, so the comparison has to
    // stop at a separator.
    EXPECT_FALSE(IsServerAreaFolder(share, QStringLiteral("S:\\zovizavidiv2x\\sv0001")));
    EXPECT_FALSE(IsServerAreaFolder(share, QStringLiteral("S:\\")));
    EXPECT_FALSE(IsServerAreaFolder(QString(), QStringLiteral("S:\\zovizavidiv2\\sv0001")));
}

TEST(ServerSentakuLogic, SharedDrivesOfThePathMapping)
{
    // The directories for s and u get the shared folder, the one for t stays empty. Each mapping
    // below that fails to become a drive therefore does so for a single reason.
    QTemporaryDir s, t, u;
    ASSERT_TRUE(QDir(s.path()).mkpath(QStringLiteral("zovizavidiv2")));
    ASSERT_TRUE(QDir(u.path()).mkpath(QStringLiteral("zovizavidiv2")));
    const auto saved = PathMap::mappings();
    // The mappings are shared by the whole process. The destructor puts the saved ones back even
    // when a failed ASSERT leaves the test early, and it runs before the temporary directories are
    // removed.
    struct Restore {
        QList<QPair<QString, QString>> saved;
        ~Restore()
        {
            PathMap::clear();
            for (const auto &m : saved)
                PathMap::setMapping(m.first, m.second);
        }
    } restore{saved};
    PathMap::clear();
    // T has a letter but lacks the folder, and the network path has the folder but no letter, so S
    // is the one drive left.
    PathMap::setMapping(QStringLiteral("T:"), t.path());
    PathMap::setMapping(QStringLiteral("S:"), s.path());
    PathMap::setMapping(QStringLiteral("\\\\server\\share"), u.path());
    const QList<TShareDrive> drives = FindShareDrives(QStringLiteral("zovizavidiv2"));
    ASSERT_EQ(drives.size(), 1);
    EXPECT_EQ(drives[0].Letter, QStringLiteral("S"));
    // The display text spells the letter in lower case, while Letter keeps it in upper case.
    EXPECT_TRUE(drives[0].Text.startsWith(QStringLiteral("s: ")));
    EXPECT_EQ(ShareFolderOf(QStringLiteral("S"), QStringLiteral("zovizavidiv2")), QStringLiteral("S:\\zovizavidiv2"));
    EXPECT_TRUE(ShareFolderOf(QString(), QStringLiteral("zovizavidiv2")).isEmpty());
    EXPECT_EQ(NoShareDriveText(QStringLiteral("zovizavidiv2")), QStringLiteral("[zovizavidiv2]が見つかりません"));
    PathMap::clear();
    EXPECT_TRUE(FindShareDrives(QStringLiteral("zovizavidiv2")).isEmpty());
}

TEST(ServerSentakuLogic, ColumnValuesOfAnAreaWithoutData)
{
    TServerSentakuRow r;
    // This name alone marks the area as having no data. It hides the 3 in Nendo and the "x" in
    // Kikan, which are set on purpose to show that they are not displayed.
    r.Data.DataListName = QStringLiteral("新しい領域");
    r.Data.Display_DataListName = r.Data.DataListName;
    r.Data.Nendo = 3;
    r.Data.Kikan = QStringLiteral("x");
    r.GridNo = 4;
    r.InUse = 1;
    EXPECT_EQ(ServerSentakuColumnValue(r, dscol::Nendo).toString(), QString());
    EXPECT_EQ(ServerSentakuColumnValue(r, dscol::Kikan).toString(), QStringLiteral("～"));
    EXPECT_EQ(ServerSentakuColumnValue(r, dscol::No).toInt(), 4);
    // InUse is shown in the KyoyuLock column and leaves the Kyoyu column at 0.
    EXPECT_EQ(ServerSentakuColumnValue(r, dscol::KyoyuLock).toInt(), 1);
    EXPECT_EQ(ServerSentakuColumnValue(r, dscol::Kyoyu).toInt(), 0);
    // With an ordinary name the same stored 3 appears as "3 期". The display name is left as it
    // was, so DataListName is what decides.
    r.Data.DataListName = QStringLiteral("山田商事");
    r.Branch = true;
    EXPECT_EQ(ServerSentakuColumnValue(r, dscol::Nendo).toString(), QStringLiteral("3 期"));
    // GridNo is still 4, but a branch row shows no number of its own.
    EXPECT_EQ(ServerSentakuColumnValue(r, dscol::No).toInt(), 0);
    EXPECT_EQ(ServerSentakuSortField(dscol::Code), vqsfDataCode);
    // A column without a sort field of its own falls back to the record number, and it also
    // reports itself as not sortable.
    EXPECT_EQ(ServerSentakuSortField(dscol::Cloud), vqsfRec);
    EXPECT_FALSE(ServerSentakuSortable(dscol::Cloud));
    EXPECT_FALSE(ServerSentakuSortable(dscol::Kyoyu));
    EXPECT_FALSE(ServerSentakuSortable(dscol::No));
    EXPECT_TRUE(ServerSentakuSortable(dscol::Version));
}
