/*
 * Supplies the decisions behind a dialog of shared-server data areas as plain functions on values,
 * so they run without a window. Drives come from the path mapping and are tested against the disk;
 * rows are turned into column values; the search conditions reduce the area list to positions in
 * it; the focused row and the dialog's state decide the key captions. No state is kept between
 * calls, so a caller asks again whenever the row, the list or the mapping changes.
 */
#include "datasets/ServerSentakuLogic.h"

#include "datasets/DataSetMaintenanceRules.h"
#include "foundation/LCMapText.h"
#include "foundation/TextUtils.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

// ---------------------------------------------------------------- drives

QString ShareFolderOf(const QString &ALetter, const QString &AShareDir)
{
    if (ALetter.isEmpty())
        return QString();
    return QStringLiteral("%1:\\%2").arg(ALetter, AShareDir);
}

QString NoShareDriveText(const QString &AShareDir) { return QStringLiteral("[%1]が見つかりません").arg(AShareDir); }

QList<TShareDrive> FindShareDrives(const QString &AShareDir)
{
    QList<TShareDrive> out;
    // A blank share name would leave ShareFolderOf with the bare drive root, and each mapped drive
    // whose root exists would pass for a share.
    if (AShareDir.trimmed().isEmpty())
        return out;
    for (const auto &m : PathMap::mappings()) {
        QString prefix = m.first;
        // The mapping may write a drive as "Z:", "Z:\" or "Z:/"; without its trailing separators
        // it is two characters long, which the test below relies on.
        while (prefix.endsWith(QLatin1Char('\\')) || prefix.endsWith(QLatin1Char('/')))
            prefix.chop(1);
        // Only drive letters are drives; a UNC prefix is no drive of the box.
        if (prefix.size() != 2 || prefix[1] != QLatin1Char(':') || !prefix[0].isLetter())
            continue;
        const QString letter = prefix.left(1).toUpper();
        if (!QFileInfo(PathMap::toLocal(ShareFolderOf(letter, AShareDir))).isDir())
            continue;
        // The first mapping of a letter wins; a second one would give the box two items for the
        // same folder path.
        if (std::any_of(out.cbegin(), out.cend(), [&](const TShareDrive &d) { return d.Letter == letter; }))
            continue;
        out.append({letter, QStringLiteral("%1: [%2]").arg(letter.toLower(), QDir::toNativeSeparators(m.second))});
    }
    std::sort(out.begin(), out.end(), [](const TShareDrive &a, const TShareDrive &b) { return a.Letter < b.Letter; });
    return out;
}

// ------------------------------------------------------------ grid rows

bool IsAreaWithoutData(const TDataListRec &AData)
{
    const QString name = TrimZenHan(AData.DataListName);
    return name.isEmpty() || IsFreeAreaName(name);
}

QVariant ServerSentakuColumnValue(const TServerSentakuRow &ARow, int ACol)
{
    const TDataListRec &d = ARow.Data;
    const bool noData = IsAreaWithoutData(d);
    switch (ACol) {
    case dscol::Rec: return ARow.GridNo;
    case dscol::Gassan: return int(d.GassanDataKbn);
    case dscol::ParentIndex: return ARow.ParentIndex;
    case dscol::ChildIndex: return ARow.Branch ? ARow.ChildIndex : 0;
    case dscol::DataVer: return QStringLiteral("%1.%2.%3").arg(d.VerMajor).arg(d.VerMinor).arg(d.VerRevision);
    case dscol::KyoyuLock: return ARow.InUse;
    case dscol::DataLockUser: return 0;
    case dscol::UpdateLock: return d.UpdateLock;
    case dscol::DataStatus: return d.Data_Status == vqdbHason ? 1 : 0;
    case dscol::ReadOnly: return d.ReadOnly;
    case dscol::NameBlank: return TrimZenHan(d.Display_DataListName).isEmpty() ? 1 : 0;
    // Branches show 0 although they do take up a grid number: with a main row at 3 and its branch
    // at 4, Rec gives 3 and 4 while No gives 3 and 0.
    case dscol::No: return ARow.Branch ? 0 : ARow.GridNo;
    case dscol::Code: return d.DataCode;
    case dscol::Cloud: return int(d.CloudShare);
    case dscol::Name: return d.Display_DataListName;
    case dscol::Nendo: return noData ? QString() : QStringLiteral("%1 期").arg(d.Nendo);
    case dscol::Kikan: return noData ? QStringLiteral("～") : d.Kikan;
    case dscol::Folder: return d.DataPath;
    case dscol::Version: return d.VerText;
    case dscol::Kyoyu: return ARow.InUse == 1 ? 0 : 1;
    case dscol::Key: return 0;
    default: return {};
    }
}

QString ServerSentakuColumnCaption(int ACol)
{
    switch (ACol) {
    case dscol::Rec: return QStringLiteral("Rec");
    case dscol::Gassan: return QStringLiteral("合算区分");
    case dscol::ParentIndex: return QStringLiteral("親インデックス");
    case dscol::ChildIndex: return QStringLiteral("子インデックス");
    case dscol::DataVer: return QStringLiteral("データバージョン");
    case dscol::KyoyuLock: return QStringLiteral("共有取得保管");
    case dscol::DataLockUser: return QStringLiteral("データロック中ユーザー");
    case dscol::UpdateLock: return QStringLiteral("更新禁止区分");
    case dscol::DataStatus: return QStringLiteral("データステータス");
    case dscol::ReadOnly: return QStringLiteral("参照専用区分");
    case dscol::NameBlank: return QStringLiteral("名称空白区分");
    case dscol::No: return QStringLiteral("No");
    case dscol::Code: return QStringLiteral("コード");
    case dscol::Cloud: return QStringLiteral("ｸﾗｳﾄﾞ");
    case dscol::Name: return QStringLiteral("データ名  ");
    case dscol::Nendo: return QStringLiteral("会計年度");
    case dscol::Kikan: return QStringLiteral("会計期間");
    case dscol::Folder: return QStringLiteral("データフォルダ");
    case dscol::Version: return QStringLiteral("バージョン");
    case dscol::Kyoyu: return QStringLiteral("共有");
    case dscol::Key: return QStringLiteral("鍵");
    default: return QString();
    }
}

int ServerSentakuColumnWidth(int ACol)
{
    switch (ACol) {
    case dscol::No: return 40;
    case dscol::Code: return 65;
    case dscol::Cloud: return 50;
    case dscol::Name: return 200;
    case dscol::Nendo: return 75;
    case dscol::Kikan: return 180;
    case dscol::Folder: return 210;
    case dscol::Version: return 80;
    case dscol::Kyoyu: return 40;
    default: return 0;
    }
}

// The areas sort by the same list fields as the data-set list.
TVqSortField ServerSentakuSortField(int ACol) { return DataSentakuSortField(ACol); }

bool ServerSentakuSortable(int ACol)
{
    // The range test depends on the numeric order of the dscol values: a column inserted between
    // Name and Version becomes sortable without further change.
    return ACol == dscol::Code || (ACol >= dscol::Name && ACol <= dscol::Version);
}

// ---------------------------------------------------------------- filter

void ClearServerKensaku(TDataKensakuRec &ARec)
{
    ARec.JyokenUse = 0;
    ARec.DataType = ARec.CodeType = ARec.Tanto = 0;
    ARec.DataCode.clear();
    ARec.DataName.clear();
    ARec.DataVer.clear();
    ARec.Seihin.clear();
}

namespace {
// Widening before the upper-casing lets "abc", "ABC" and their full-width forms compare equal;
// both sides of a comparison have to go through it.
QString serverFullUpper(const QString &AText) { return ZenkakuAlphaUpper(LCMapText(LCMAP_FULLWIDTH, AText)); }
} // namespace

bool ServerSentakuFilterPass(const TDataKensakuRec &AJyoken, const TDataListRec &AEntry)
{
    const TDataKensakuRec &k = AJyoken;
    // Data type and code type work only as a pair: with either at 0 the condition is off,
    // otherwise type 1 with code type 2 is compared as "12".
    if (k.DataType != 0 && k.CodeType != 0
        && QStringLiteral("%1%2").arg(AEntry.DataKbn).arg(AEntry.CodeKbn) != QStringLiteral("%1%2").arg(k.DataType).arg(k.CodeType))
        return false;
    if (!k.DataName.isEmpty() && !serverFullUpper(AEntry.DataListName).contains(serverFullUpper(k.DataName)))
        return false;
    if (k.Tanto != 0 && AEntry.Tanto != k.Tanto)
        return false;
    // Only major and minor count, so the condition "3.1" accepts 3.1.0 as well as 3.1.7.
    if (!k.DataVer.isEmpty() && QStringLiteral("%1.%2").arg(AEntry.VerMajor).arg(AEntry.VerMinor) != k.DataVer)
        return false;
    // The code condition is a prefix without regard to case: "ab" accepts "AB12", since the
    // entry's code is taken at the condition's length.
    const QString code = k.DataCode.trimmed();
    if (!code.isEmpty() && LeftJustify(AEntry.DataCode, int(code.size())).toUpper() != code.toUpper())
        return false;
    return true;
}

TDataSentakuRecDispArray ServerSentakuFilter(const TDataSentakuRecArray &AList, const TDataKensakuRec &AJyoken)
{
    // The result holds positions in AList in their original order, not copies, so it must be built
    // again once AList is changed or sorted.
    TDataSentakuRecDispArray out;
    for (int i = 0; i < AList.size(); ++i)
        if (ServerSentakuFilterPass(AJyoken, AList[i].Data))
            out.append(TDataSentakuRecDisp{i});
    return out;
}

// --------------------------------------------------------- function keys

QString ServerSentakuSelectHint()
{
    return QStringLiteral(
        "［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。|［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。\r\n"
        "［共有］欄にｱｲｺﾝが付いているﾃﾞｰﾀは他のｵﾍﾟﾚｰﾀが使用しているため取得できません。\r\n"
        "［F4］で新規にﾃﾞｰﾀ領域を作成できます。\r\n"
        "行を選択すると［ﾃﾞｰﾀ選択］に戻ります。「新しい領域」行への新規ﾃﾞｰﾀ作成や、共有ﾃﾞｰﾀのﾌﾗｯｼｭﾒﾓﾘなどへの保存は［ﾃﾞｰﾀ選択］で行います。");
}

TServerKeyState DecideServerSentakuKeys(const TServerKeyInput &AIn)
{
    // The order of the blocks matters: captions start out full, the blocks take keys away for
    // their own reasons, and only the drive test at the end gives one back. FuncMode is 0 without
    // grid functions, 1 in normal work and 2 while a copy waits for its destination.
    TServerKeyState s;
    auto &c = s.Captions;
    c = {QStringLiteral("ESC:ｷｬﾝｾﾙ"), QStringLiteral("F1:ヘルプ"), QStringLiteral("F2:コピー"), QStringLiteral("F3:"),
         QStringLiteral("F4:領域追加"), QStringLiteral("F5:ﾃﾞｰﾀ削除"), QStringLiteral("F6:"), QStringLiteral("F7:"),
         QStringLiteral("F8:印刷"), QStringLiteral("F12:選択")};
    auto bare = [&c](int AKey) { c[std::size_t(AKey)] = DataSentakuKeyPrefix(AKey); };
    s.FuncMode = 0;
    s.F12Enabled = true;
    if (AIn.GridActive && AIn.GridHasRows) {
        s.GridHint = ServerSentakuSelectHint();
        if (!AIn.HasDrive)
            s.GridHint = QStringLiteral("|[共有割当]ボタンよりネットワーク上の共有フォルダをドライブに割り当てて下さい。");
        else if (AIn.ListEmpty)
            s.GridHint = QStringLiteral("|［F4］でﾃﾞｰﾀ領域を作成してください。");
        s.FuncMode = 1;
        if (AIn.Copy) {
            s.FuncMode = 2;
            c[dskF2] = QStringLiteral("F2:貼り付け");
            s.GridHint = QStringLiteral("貼り付け先を選択して［F2］を押します。|貼り付け先を選択して［F2］を押します。\r\n"
                                        "ｺﾋﾟｰ処理を中断する場合は［ESC］を押します。");
        }
        if (AIn.HasRow) {
            // F4 goes as well, but the last block restores it whenever a share folder is in use.
            if (AIn.Cloud == vqcsUse) {
                bare(dskF3);
                bare(dskF4);
                bare(dskF7);
            }
            if (AIn.Gassan == GassanBranch) {
                bare(dskF2);
                bare(dskF5);
                bare(dskF12);
                s.F12Enabled = false;
            }
            // An area without data has nothing to copy, yet it stays a possible destination while
            // a copy source is marked.
            if (AIn.NoData && !AIn.Copy)
                bare(dskF2);
            // A folder taken elsewhere can be neither deleted nor pasted into; copying from it
            // stays possible, so F2 goes only in paste mode.
            if (AIn.InUse) {
                if (AIn.Copy)
                    bare(dskF2);
                bare(dskF5);
            }
            if (AIn.Damaged) {
                // In normal mode F2 would copy the damaged data; in paste mode it would replace
                // it, which stays allowed.
                if (s.FuncMode == 1)
                    bare(dskF2);
                bare(dskF12);
            }
        }
    }
    if (!AIn.GridEnabled || !AIn.BottomEnabled) {
        s.FuncMode = 0;
        bare(dskF8);
        bare(dskF12);
    }
    if (s.FuncMode == 0)
        for (int k = dskF2; k <= dskF7; ++k)
            bare(k);
    // Adding an area needs a share folder but no focused row, so F4 returns here even when the
    // mode is 0.
    if (AIn.HasDrive)
        c[dskF4] = QStringLiteral("F4:領域追加");
    return s;
}

// ----------------------------------------------------- names and folders

QString CheckServerAreaName(const QString &AName)
{
    if (AName.isEmpty())
        return QStringLiteral("フォルダ名を入力して下さい。");
    if (AName.size() > ServerAreaNameMaxLength)
        return QStringLiteral("フォルダ名は%1文字以内で入力して下さい。").arg(ServerAreaNameMaxLength);
    // Windows drops a trailing dot from a folder name, so "A." would end up as the folder "A".
    if (AName == QStringLiteral(".") || AName == QStringLiteral("..") || AName.endsWith(QLatin1Char('.')))
        return QStringLiteral("フォルダ名に使用できない名前です。");
    static const QString forbidden = QStringLiteral("\"*,/:;<>?\\|");
    for (const QChar ch : AName)
        if (forbidden.contains(ch) || ch.unicode() < 0x20)
            return QStringLiteral("フォルダ名に使用できない文字が含まれています。");
    return QString();
}

bool IsServerAreaFolder(const QString &AShareFolder, const QString &AFolder)
{
    // With either path blank there is no parent to compare, and the answer must be no because a
    // deletion relies on it.
    if (TrimZenHan(AShareFolder).isEmpty() || TrimZenHan(AFolder).isEmpty())
        return false;
    return IsDirectChildPath(AShareFolder, AFolder);
}
