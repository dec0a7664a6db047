// The shared rules of the operations that overwrite or remove data sets:
// merge kinds, the comparison lines, the merge settings, the containment and
// delete guards, area names and the folder history.
#include "datasets/DataSetMaintenanceRules.h"

#include "foundation/EraCalendar.h"

#include <gtest/gtest.h>

// In these rows a destination of kind 1 or 2 takes only a source of its own kind, while a
// destination of kind 0 or 10 takes each source listed. The rule is directional: 0->1 is forbidden
// but 1->0 is allowed, so swapping the two arguments changes the answer.
TEST(DataSetMaintenanceRules, ForbiddenMergeKindCombinations)
{
    struct Case {
        std::uint8_t src, dst;
        bool forbidden;
    } cases[] = {
        {0, 0, false}, {0, 1, true},  {0, 2, true},  {0, 10, false}, {10, 1, true}, {10, 2, true}, {10, 0, false},
        {1, 2, true},  {2, 1, true},  {1, 1, false}, {2, 2, false},  {1, 0, false}, {2, 10, false},
    };
    // A std::uint8_t streams as a character, so the casts to int are what make a failure print as
    // "0->1".
    for (const Case &c : cases)
        EXPECT_EQ(IsForbiddenGassanCombination(c.src, c.dst), c.forbidden) << int(c.src) << "->" << int(c.dst);
    // The operation word passed in becomes the start of the caption: 復元 gives 復元先の….
    const TListMessage w = GassanKbnWarning(QStringLiteral("復元"));
    EXPECT_EQ(w.Title, QStringLiteral("警告"));
    EXPECT_TRUE(w.Caption.startsWith(QStringLiteral("復元先の合算データ区分が妥当ではありません。")));
    EXPECT_EQ(w.Lines.size(), 5);
}

// Between kinds 1 and 2 the result carries the destination kind and the count, so 1->2 with 5
// gives {2, 5}. A destination of 10 reached from another kind gives {10, 0}. An empty optional is
// a different answer from {0, 0}: 10->0 yields {0, 0}, but 1->0 yields no settings, and the
// comparison tells the two apart.
TEST(DataSetMaintenanceRules, MergeSettingsByInstallationAndKinds)
{
    using O = std::optional<TGassanSettings>;
    struct Case {
        TVqAppType app;
        std::uint8_t src, dst;
        int count;
        O expected;
    } cases[] = {
        {vqatCS, 1, 1, 5, TGassanSettings{0, 0}},
        {vqatSA, 1, 2, 5, TGassanSettings{2, 5}},
        {vqatSA, 2, 1, 3, TGassanSettings{1, 3}},
        {vqatSA, 1, 10, 0, TGassanSettings{10, 0}},
        {vqatSA, 10, 0, 0, TGassanSettings{0, 0}},
        {vqatSA, 10, 1, 4, TGassanSettings{0, 0}},
        {vqatSA, 0, 10, 0, TGassanSettings{10, 0}},
        {vqatSA, 0, 0, 0, std::nullopt},
        {vqatSA, 1, 0, 0, std::nullopt},
        {vqatSA, 10, 10, 0, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecideGassanSettings(c.app, c.src, c.dst, c.count), c.expected) << int(c.src) << "->" << int(c.dst);
}

TEST(DataSetMaintenanceRules, ComparisonLines)
{
    InitGengoTable();
    TDataInfomationRec a;
    a.Shougou = QStringLiteral("山田商事");
    a.Kishu = QStringLiteral("2024/04/01");
    a.Kimatu = QStringLiteral("2025/03/31");
    // Four digits make the thousands separator show in the expected text, 1,200 件. Only a
    // destination with more journals than this is reported: 12345 gives lines, 10 gives none.
    a.TotalSiwake = 1200;
    // Each case changes at most one field, so the expected list is the whole output: a heading,
    // the source value and the destination value. A merged destination adds a fourth line, the
    // note that its branch data will be deleted.
    struct Case {
        const char *name;
        std::function<void(TDataInfomationRec &)> change; // applied to the destination
        bool merged, era;
        QStringList lines;
    } cases[] = {
        {"same", [](TDataInfomationRec &) {}, false, false, {}},
        {"more journals in the source", [](TDataInfomationRec &d) { d.TotalSiwake = 10; }, false, false, {}},
        {"company", [](TDataInfomationRec &d) { d.Shougou = QStringLiteral("鈴木工業"); }, false, false,
         {QStringLiteral("会社名に違いがありました。"), QStringLiteral("　【貼り付け元】：山田商事"), QStringLiteral("　【貼り付け先】：鈴木工業")}},
        {"company, merged destination", [](TDataInfomationRec &d) { d.Shougou = QStringLiteral("鈴木工業"); }, true, false,
         {QStringLiteral("会社名に違いがありました。"), QStringLiteral("　【貼り付け元】：山田商事"), QStringLiteral("　【貼り付け先】：鈴木工業"),
          QStringLiteral("　注）貼り付けを続行した場合は配下の分散データは削除されます。")}},
        {"period start", [](TDataInfomationRec &d) { d.Kishu = QStringLiteral("2023/04/01"); }, false, false,
         {QStringLiteral("期首に違いがありました。"), QStringLiteral("　【貼り付け元】：2024/04/01"), QStringLiteral("　【貼り付け先】：2023/04/01")}},
        {"period end", [](TDataInfomationRec &d) { d.Kimatu = QStringLiteral("2025/12/31"); }, false, false,
         {QStringLiteral("期末に違いがありました。"), QStringLiteral("　【貼り付け元】：2025/03/31"), QStringLiteral("　【貼り付け先】：2025/12/31")}},
        {"fewer journals", [](TDataInfomationRec &d) { d.TotalSiwake = 12345; }, false, false,
         {QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。"), QStringLiteral("　【貼り付け元】：1,200 件"),
          QStringLiteral("　【貼り付け先】：12,345 件")}},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one case's change out of the next.
        TDataInfomationRec d = a;
        c.change(d);
        EXPECT_EQ(CompareDataInfoLines(QStringLiteral("貼り付け"), a, d, c.merged, c.era), c.lines) << c.name;
    }
    // Era display: the dates in era form, not western.
    TDataInfomationRec d = a;
    d.Kishu = QStringLiteral("2023/04/01");
    const QStringList era = CompareDataInfoLines(QStringLiteral("復元"), a, d, false, true);
    // Fatal on purpose, because the checks below index era[1]. One differing date gives three
    // lines, the source's being the second.
    ASSERT_EQ(era.size(), 3);
    EXPECT_FALSE(era[1].contains(QStringLiteral("2024/")));
    EXPECT_TRUE(era[1].startsWith(QStringLiteral("　【復元元】：")));
    // 2024 is the sixth year of Reiwa (2024 - 2018), hence 06/04/01.
    EXPECT_TRUE(era[1].contains(QStringLiteral("06/04/01"))) << era[1].toStdString();

    // A default-constructed record counts as invalid. The last argument picks the wording, true
    // for the source and false for the destination, and an empty string means the record is valid.
    TDataInfomationRec empty;
    EXPECT_EQ(DataInfoInvalidMessage(QStringLiteral("復元"), empty, true), QStringLiteral("復元処理元のデータ情報が不正です。"));
    EXPECT_EQ(DataInfoInvalidMessage(QStringLiteral("復元"), empty, false), QStringLiteral("復元処理先のデータ情報が不正です。"));
    EXPECT_TRUE(DataInfoInvalidMessage(QStringLiteral("復元"), a, true).isEmpty());
    EXPECT_EQ(CompareDataInfoMessage(QStringLiteral("復元"), {}).Agree, QStringLiteral("データ復元処理の続行に同意します。"));
}

TEST(DataSetMaintenanceRules, ContainmentComparesNormalisedPathsIgnoringCase)
{
    // The two results differ only when both paths name the same folder: sameOrInside is then true
    // and inside false. 00010 begins with the text 0001 but is another folder, so a plain prefix
    // test would fail here. An empty outer path contains nothing.
    struct Case {
        const char *outer, *inner;
        bool sameOrInside, inside;
    } cases[] = {
        {"X:\\DATA\\0001", "x:\\data\\0001\\sub", true, true},
        {"X:\\DATA\\0001", "X:/DATA/0001/", true, false},
        {"X:\\DATA\\0001", "X:\\DATA\\00010", false, false},
        {"X:\\DATA\\0001", "X:\\DATA\\0002\\..\\0001\\a", true, true},
        {"X:\\DATA\\0001\\", "X:\\DATA\\0001", true, false},
        {"X:\\DATA\\0001", "Y:\\DATA\\0001\\a", false, false},
        {"", "X:\\DATA", false, false},
    };
    for (const Case &c : cases) {
        const QString o = QString::fromUtf8(c.outer), i = QString::fromUtf8(c.inner);
        EXPECT_EQ(IsSameOrInsidePath(o, i), c.sameOrInside) << c.outer << " / " << c.inner;
        EXPECT_EQ(IsInsidePath(o, i), c.inside) << c.outer << " / " << c.inner;
    }
    const QStringList roots{QStringLiteral("X:\\DATA")};
    EXPECT_TRUE(IsDeletableDataFolder(QStringLiteral("x:\\data\\0001"), roots));
    // A root itself is never deletable, only folders below it.
    EXPECT_FALSE(IsDeletableDataFolder(QStringLiteral("X:\\DATA"), roots));
    // This begins with the root's text but resolves to X:\def, so the ".." has to be resolved
    // before the comparison.
    EXPECT_FALSE(IsDeletableDataFolder(QStringLiteral("X:\\DATA\\..\\def"), roots));
    EXPECT_FALSE(IsDeletableDataFolder(QStringLiteral("X:\\other\\0001"), roots));
    // A branch folder must lie directly below its parent and have a name of two or three digits:
    // 01 and 001 pass, 1 and 0001 do not.
    EXPECT_TRUE(IsDeletableBranchFolder(QStringLiteral("X:\\DATA\\0001"), QStringLiteral("X:\\DATA\\0001\\01")));
    EXPECT_TRUE(IsDeletableBranchFolder(QStringLiteral("X:\\DATA\\0001"), QStringLiteral("X:\\DATA\\0001\\001")));
    EXPECT_FALSE(IsDeletableBranchFolder(QStringLiteral("X:\\DATA\\0001"), QStringLiteral("X:\\DATA\\0001\\1")));
    EXPECT_FALSE(IsDeletableBranchFolder(QStringLiteral("X:\\DATA\\0001"), QStringLiteral("X:\\DATA\\0001\\0001")));
    EXPECT_FALSE(IsDeletableBranchFolder(QStringLiteral("X:\\DATA\\0001"), QStringLiteral("X:\\DATA\\0001\\001\\002")));
    EXPECT_FALSE(IsDeletableBranchFolder(QStringLiteral("X:\\DATA\\0001"), QStringLiteral("X:\\DATA\\0002\\001")));
}

TEST(DataSetMaintenanceRules, AreaNamesAndCopyNames)
{
    struct Case {
        QString name;
        bool ok;
    } cases[] = {
        {QStringLiteral("sv0001"), true}, {QStringLiteral("a:b"), false},      {QStringLiteral(".."), false},
        {QStringLiteral("."), false},     {QStringLiteral("x\\y"), false},     {QStringLiteral("x/y"), false},
        {QStringLiteral("123456789"), false}, {QStringLiteral("12345678"), true}, {QString(), false},
        {QStringLiteral("a*b"), false},   {QStringLiteral("領域１"), true},
    };
    // The check returns an error text, so empty means accepted. The limit is eight characters:
    // 12345678 passes and 123456789 fails.
    for (const Case &c : cases)
        EXPECT_EQ(CheckAreaFolderName(c.name).isEmpty(), c.ok) << c.name.toStdString();

    EXPECT_EQ(CopyDataListName(QStringLiteral("山田商事")), QStringLiteral("山田商事～コピー"));
    // The name is already 40 characters long, the limit, so the whole suffix is cut off again.
    const QString forty = QString(40, QChar(0x3042));
    EXPECT_EQ(CopyDataListName(forty), forty);
    // 36 letters, a full-width space and the four-character suffix make 41, so the last character
    // ー is dropped. The space stays because it is no longer at the end.
    EXPECT_EQ(CopyDataListName(QString(36, QLatin1Char('a')) + QStringLiteral("　")),
              QString(36, QLatin1Char('a')) + QStringLiteral("　～コピ"));
    // Cutting to 40 leaves the blank at the end, and it is then trimmed, giving 39 characters.
    EXPECT_EQ(CopyDataListName(QString(39, QLatin1Char('a')) + QStringLiteral(" ")), QString(39, QLatin1Char('a')));
}

TEST(DataSetMaintenanceRules, FolderHistoryKeepsEightNewestFirst)
{
    QStringList h;
    // The push returns the new list instead of changing its argument. The ninth push drops the
    // oldest entry, /f1.
    for (int i = 1; i <= 9; ++i)
        h = FolderHistoryPush(h, QStringLiteral("/f%1").arg(i));
    ASSERT_EQ(h.size(), 8);
    EXPECT_EQ(h.first(), QStringLiteral("/f9"));
    EXPECT_EQ(h.last(), QStringLiteral("/f2"));
    // This matches the stored /f5 when case is ignored, so that entry is replaced by the new
    // spelling at the front and nothing else falls out.
    h = FolderHistoryPush(h, QStringLiteral("/F5"));
    EXPECT_EQ(h.size(), 8);
    EXPECT_EQ(h.first(), QStringLiteral("/F5"));
    EXPECT_EQ(h.count(QStringLiteral("/f5")), 0);
    EXPECT_EQ(FolderHistoryLines(h).first(), QStringLiteral("HIST1=/F5"));
    EXPECT_EQ(FolderHistoryLines(h).size(), 8);
    // Values are taken in line order whatever their key, so OTHER counts too, and a line without
    // "=" is skipped.
    EXPECT_EQ(FolderHistoryFromSection(QStringLiteral("HIST1=/a\r\nOTHER=/b\r\nHIST2=/c\r\nbroken\r\n")),
              (QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}));
}
