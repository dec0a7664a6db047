/*
 * Holds the rules of the data selection window apart from its widgets. Option lines become
 * settings, list entries are filtered and turned into cell values, and the key captions and button
 * states are decided from a snapshot of the window. These free functions keep nothing between
 * calls. TIncSearchKey does keep state: the typed key and the time window in which a wait that ran
 * out can be taken back. TDataSentakuChecks decides whether a folder may be opened:
 * CheckDataExists picks the checks by application and process type, relies on CheckDataStatus, and
 * InfoRec hands out the record last read.
 */
#include "datasets/DataSentakuLogic.h"

#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "datasets/DataSetMaintenance.h"
#include "foundation/GlobalRecords.h"
#include "foundation/LCMapText.h"
#include "foundation/MessageSink.h"
#include "foundation/TextUtils.h"
#include "platform/os/PathMap.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

// ---------------------------------------------------------------- options

namespace {

// The first line with the name wins, compared without case or surrounding blanks. Only the first
// "=" splits, so "A=1=2" gives "1=2". A line without "=" counts as present with an empty value.
// The value is not trimmed, and AValue stays as it was when nothing matches.
bool optionValue(const QStringList &ALines, const QString &AName, QString &AValue)
{
    for (const QString &line : ALines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq);
        if (name.trimmed().compare(AName, Qt::CaseInsensitive) == 0) {
            AValue = eq < 0 ? QString() : line.mid(eq + 1);
            return true;
        }
    }
    return false;
}

// A missing option and one that is not a number both give false, and AValue then keeps the
// caller's default.
bool optionInt(const QStringList &ALines, const QString &AName, int &AValue)
{
    QString text;
    if (!optionValue(ALines, AName, text))
        return false;
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        AValue = v;
    return ok;
}

} // namespace

// Fills the options from "name=value" lines. ProcType, OutKensaku and the OnlySA fields keep what
// the caller had when their option or condition is absent, while FormStyle and ManualFree are set
// on each call.
void ParseDataSentakuOptions(const QStringList &ALines, const TDataKensakuRec &AKensakuDefaults,
                             TDataSentakuOptions &AOptions)
{
    int type = 0;
    if (optionInt(ALines, QStringLiteral("SyoriType"), type)) {
        // Tested before the cast, so that no number outside the enumeration becomes a TdsProcType.
        // "SyoriType=6" throws, whereas "SyoriType=abc" is treated as absent.
        if (type < 0 || type > 5)
            throw EDataSentakuError(QStringLiteral("処理タイプに範囲外の値が設定されました。"));
        AOptions.ProcType = TdsProcType(type);
    }
    int style = 0;
    AOptions.FormStyle = optionInt(ALines, QStringLiteral("FormStyle"), style) ? style : 0;

    QString text;
    // Presence alone counts: "JyokenSet=0" switches the condition on too. Without this line the
    // type and version options below are not looked at.
    if (optionValue(ALines, QStringLiteral("JyokenSet"), text)) {
        TDataKensakuRec &k = AOptions.OutKensaku;
        k = AKensakuDefaults;
        k.JyokenUse = 1;
        int v = 0;
        if (optionInt(ALines, QStringLiteral("DataType"), v))
            k.DataType = v;
        v = 0;
        if (optionInt(ALines, QStringLiteral("CodeType"), v))
            k.CodeType = v;
        // The last version option read wins.
        if (optionValue(ALines, QStringLiteral("DataVer"), text)) {
            k.DataVer = text.trimmed();
            k.DataVerKbn = 0;
        }
        // Order in this table decides, not order in the option lines. With DataVer=5.1 and
        // DataVerMajor=5 both given, the condition ends as "5" with kind 1.
        const std::pair<const char *, int> more[] = {{"DataVerMajor", 1}, {"DataVerMore", 2}, {"DataVerFullMatch", 3}};
        for (const auto &[name, kind] : more) {
            if (optionValue(ALines, QString::fromLatin1(name), text)) {
                k.DataVer = text.trimmed();
                k.DataVerKbn = kind;
                k.DataVer2.clear();
            }
        }
    }
    AOptions.ManualFree = optionValue(ALines, QStringLiteral("ManualFree"), text) && text.trimmed() == QStringLiteral("1");
    if (AOptions.ProcType == dsptOnlySACall) {
        // Reset first, so that values from an earlier parse do not survive when the lines leave
        // them out.
        AOptions.OnlySA_Syori = 0;
        AOptions.OnlySA_BackupPath.clear();
        if (optionValue(ALines, QStringLiteral("OnlySA_Syori"), text) && text.trimmed() == QStringLiteral("Restore"))
            AOptions.OnlySA_Syori = 1;
        if (optionValue(ALines, QStringLiteral("OnlySA_BackupPath"), text))
            AOptions.OnlySA_BackupPath = text;
    }
}

// ----------------------------------------------------------------- filter

namespace {

// Brings both sides of a name comparison to one width and case, so that a half-width "abc" finds a
// full-width "ＡＢＣ".
QString fullUpper(const QString &AText)
{
    return ZenkakuAlphaUpper(LCMapText(LCMAP_FULLWIDTH, AText));
}

// A part that is missing or not a number counts as 0, so "5" is read as major 5, minor 0.
int versionItem(const QStringList &AParts, int AIndex)
{
    if (AIndex >= AParts.size())
        return 0;
    bool ok = false;
    const int v = AParts[AIndex].trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

// An entry passes only if it meets each condition that is set. A condition that is empty or 0 is
// skipped, so a blank record lets everything through.
bool DataSentakuFilterPass(const TDataKensakuRec &AJyoken, const TDataListRec &AEntry)
{
    const TDataKensakuRec &k = AJyoken;
    // This value accepts two kinds of data at once, DataKbn 1 or 3, and ignores the code type.
    if (k.DataType == -13) {
        if (AEntry.DataKbn != 1 && AEntry.DataKbn != 3)
            return false;
    } else if (k.DataType > 0) {
        // With CodeType 0 the entry's own code type must not matter, so it is replaced by 0.
        // DataType 1 with CodeType 0 compares "10" with "10" whatever CodeKbn is; with CodeType 2
        // an entry of 1 and 1 gives "11" and fails against "12".
        const int code = k.CodeType == 0 ? 0 : AEntry.CodeKbn;
        if (QStringLiteral("%1%2").arg(k.DataType).arg(k.CodeType) != QStringLiteral("%1%2").arg(AEntry.DataKbn).arg(code))
            return false;
    }
    if (!k.DataName.isEmpty() && !fullUpper(AEntry.DataListName).contains(fullUpper(k.DataName)))
        return false;
    if (k.Tanto != 0 && AEntry.Tanto != k.Tanto)
        return false;
    if (!k.DataVer.isEmpty()) {
        const QStringList parts = k.DataVer.split(QLatin1Char('.'));
        const int major = versionItem(parts, 0);
        const int minor = versionItem(parts, 1);
        switch (k.DataVerKbn) {
        case 1:
            if (AEntry.VerMajor != major)
                return false;
            break;
        case 2:
            // The minor number counts only when the majors are equal. For "5.2" the versions 5.2,
            // 5.3 and 6.0 pass, while 5.1 and 4.9 do not. The revision plays no part.
            if (AEntry.VerMajor < major || (AEntry.VerMajor == major && AEntry.VerMinor < minor))
                return false;
            break;
        case 3:
            // Compared as text, so the condition must be written as the entry's numbers are:
            // "5.01.0" does not match 5.1.0, and "5.1" without a revision matches nothing.
            if (QStringLiteral("%1.%2.%3").arg(AEntry.VerMajor).arg(AEntry.VerMinor).arg(AEntry.VerRevision) != k.DataVer)
                return false;
            break;
        default:
            if (QStringLiteral("%1.%2").arg(AEntry.VerMajor).arg(AEntry.VerMinor) != k.DataVer)
                return false;
            break;
        }
    }
    const QString code = k.DataCode.trimmed();
    if (!code.isEmpty() && LeftJustify(AEntry.DataCode, int(code.size())).toUpper() != code.toUpper())
        return false;
    return true;
}

// The result holds positions in AList, not copies of the entries. It has to be built again
// whenever AList is reordered, shortened or reloaded.
TDataSentakuRecDispArray FilterDataList(const TDataSentakuRecArray &AList, const TDataKensakuRec &AJyoken)
{
    TDataSentakuRecDispArray out;
    for (int i = 0; i < AList.size(); ++i)
        if (DataSentakuFilterPass(AJyoken, AList[i].Data))
            out.append(TDataSentakuRecDisp{i});
    return out;
}

TVqSortField DataSentakuSortField(int ACol)
{
    switch (ACol) {
    case dscol::Code: return vqsfDataCode;
    case dscol::Name: return vqsfName;
    case dscol::Nendo: return vqsfNendo;
    case dscol::Kikan: return vqsfKikan;
    case dscol::Folder: return vqsfPath;
    case dscol::Version: return vqsfDataVer;
    // Columns without an order of their own sort by record number.
    default: return vqsfRec;
    }
}

// -------------------------------------------------------------- grid rows

QString DataSentakuColumnCaption(int ACol)
{
    // The order must follow the dscol constants, as must that of the widths below, because both
    // tables are indexed by column number.
    static const char *const captions[dscol::Count] = {
        "Rec", "合算区分", "親インデックス", "子インデックス", "データバージョン", "共有取得保管",
        "データロック中ユーザー", "更新禁止区分", "データステータス", "参照専用区分", "名称空白区分",
        "No", "コード", "ｸﾗｳﾄﾞ", "データ名  ", "会計年度", "会計期間", "データフォルダ", "バージョン", "共有", "鍵"};
    return ACol >= 0 && ACol < dscol::Count ? QString::fromUtf8(captions[ACol]) : QString();
}

int DataSentakuColumnWidth(int ACol)
{
    // The first eleven columns have width 0: they carry values for a row but take up no room. The
    // first one with a width is "No", with 40.
    static const int widths[dscol::Count] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 65, 45, 200, 75, 180, 215, 80, 40, 40};
    return ACol >= 0 && ACol < dscol::Count ? widths[ACol] : 0;
}

QString DataSentakuFolderText(const QString &APath, const QString &AAppData)
{
    QString out = APath;
    // The test is needed because QString::replace with an empty search text would put "~" around
    // every character.
    if (!AAppData.isEmpty())
        out.replace(AAppData, QStringLiteral("~"), Qt::CaseInsensitive);
    return out;
}

// Gives 0 for data that is not on a network drive, 2 for shared data with KyoyuLock 1 and 1 for
// other shared data.
int DataSentakuKyoyuState(const TDataListRec &AData)
{
    if (AData.NetDrive != 1)
        return 0;
    return AData.KyoyuLock == 1 ? 2 : 1;
}

QVariant DataSentakuColumnValue(const TDataSentakuRow &ARow, int ACol, const QString &AAppData)
{
    const TDataListRec &d = ARow.Data;
    // A row without data has no meaningful term or period, so those cells show an empty text and a
    // bare "～".
    const bool free = d.DataListName.isEmpty() || IsFreeAreaName(d.DataListName);
    switch (ACol) {
    case dscol::Rec: return d.Rec;
    case dscol::Gassan: return int(d.GassanDataKbn);
    case dscol::ParentIndex: return ARow.ParentIndex;
    case dscol::ChildIndex: return ARow.ChildIndex;
    case dscol::DataVer:
        return d.VerText.isEmpty() && d.VerMajor == 0 ? QString()
                                                      : QStringLiteral("%1.%2.%3").arg(d.VerMajor).arg(d.VerMinor).arg(d.VerRevision);
    case dscol::KyoyuLock: return d.KyoyuLock;
    case dscol::DataLockUser: return d.DataLock;
    case dscol::UpdateLock: return ARow.UpdateBlocked;
    case dscol::DataStatus: return ARow.Damaged;
    case dscol::ReadOnly: return d.ReadOnly;
    case dscol::NameBlank: return TrimZenHan(d.Display_DataListName).isEmpty() ? 1 : 0;
    // A branch row reports 0 here, while the Rec column still gives the real number.
    case dscol::No: return ARow.Branch ? 0 : d.Rec;
    case dscol::Code: return d.DataCode;
    case dscol::Cloud: return int(d.CloudShare);
    case dscol::Name: return d.Display_DataListName;
    case dscol::Nendo: return free ? QString() : QStringLiteral("%1 期").arg(d.Nendo);
    case dscol::Kikan: return free ? QStringLiteral("～") : d.Kikan;
    case dscol::Folder: return DataSentakuFolderText(d.DataPath, AAppData);
    case dscol::Version: return d.VerText;
    // Only state 1 gives 0. Local data and shared data with KyoyuLock 1 both give 1.
    case dscol::Kyoyu: return DataSentakuKyoyuState(d) == 1 ? 0 : 1;
    case dscol::Key: return d.DataLock != 0 ? 1 : 0;
    default: return {};
    }
}

// ---------------------------------------------------------- function keys

QString DataSentakuKeyPrefix(int AKey)
{
    switch (AKey) {
    case dskEsc: return QStringLiteral("ESC:");
    case dskF12: return QStringLiteral("F12:");
    // The constants for F1 to F8 equal their key numbers, so 3 gives "F3:". ESC and F12 sit at the
    // two ends of the caption array and need cases of their own.
    default: return QStringLiteral("F%1:").arg(AKey);
    }
}

// A key is usable when its caption says more than its prefix: "F3:" is off, "F3:新規作成" is on.
// Blanking a caption to its prefix is therefore how the rules below disable a key.
bool DataSentakuKeyActive(const QString &ACaption, int AKey)
{
    return ACaption.size() > DataSentakuKeyPrefix(AKey).size();
}

namespace {

// Starts from a full set of captions and applies numbered steps, each of which may override the
// ones before. Their order is part of the rules: step 4 relies on step 6 to clear the keys, and
// step 7 has the last word. A new rule must be placed with that in mind.
TFuncKeyState decideKeys(const TFuncKeyInput &AIn)
{
    TFuncKeyState s;
    auto &c = s.Captions;
    c = {QStringLiteral("ESC:ｷｬﾝｾﾙ"), QStringLiteral("F1:ヘルプ"), QStringLiteral("F2:コピー"),
         QStringLiteral("F3:新規作成"), QStringLiteral("F4:割当解除"), QStringLiteral("F5:ﾃﾞｰﾀ削除"),
         QStringLiteral("F6:保存"), QStringLiteral("F7:復元"), QStringLiteral("F8:印刷"), QStringLiteral("F12:選択")};
    auto bare = [&c](std::initializer_list<int> keys) {
        for (int k : keys)
            c[std::size_t(k)] = DataSentakuKeyPrefix(k);
    };
    const bool server = AIn.AppType != vqatSA;
    const TDataListRec &e = AIn.Entry;
    const bool named = !e.DataListName.isEmpty();
    const bool branch = e.GassanDataKbn == GassanBranch;

    // 1
    if (server)
        c[dskF4] = QStringLiteral("F4:領域追加");
    if (AIn.ProcType == dsptNendoKosinCall || AIn.ProcType == dsptConvertCall)
        bare({dskF3});
    // 2
    s.FuncMode = 0;
    // FuncMode is 0 without a usable row, 1 for normal work on a row, and 2 while a copy waits to
    // be pasted.
    if (AIn.GridActive && AIn.GridHasRows) {
        s.FuncMode = 1;
        if (AIn.Copy) {
            s.FuncMode = 2;
            c[dskF2] = QStringLiteral("F2:貼り付け");
            s.PasteHint = true;
        } else {
            c[dskF2] = QStringLiteral("F2:コピー");
        }
        if (AIn.HasEntry) {
            // Comes before the row cases, so some of them can still give F3 a caption again, such
            // as "F3:持ち出し" for a named row under vqatCS.
            if (e.CloudShare == vqcsUse && AIn.CloudShareApplies)
                bare({dskF3});
            if (server) {
                if (named) {
                    bare({dskF3});
                    if (AIn.AppType == vqatCS)
                        c[dskF3] = QStringLiteral("F3:持ち出し");
                } else {
                    // An empty row has nothing to copy, but it can be a paste target, so F2 is
                    // kept while a copy is pending.
                    if (!AIn.Copy)
                        bare({dskF2});
                    bare({dskF5, dskF6});
                }
            } else if (e.NetDrive == 0) {
                bare({dskF4});
                if (named) {
                    bare({dskF3});
                    if (e.GassanDataKbn == GassanMerged)
                        c[dskF3] = QStringLiteral("F3:分散追加");
                    if (branch && AIn.ParentGassan == GassanMergedBranches)
                        bare({dskF5});
                } else {
                    if (!AIn.Copy)
                        bare({dskF2});
                    bare({dskF5, dskF6});
                }
            } else if (e.KyoyuLock == 0) {
                bare({dskF2, dskF3, dskF5, dskF7});
                if (branch)
                    bare({dskF4});
                // Shared data with KyoyuLock 0 cannot be selected directly under these product
                // kinds. For kind 0 this holds only when the automatic-copy box is visible and
                // switched off.
                if (AIn.SeihinKbn == 2 || AIn.SeihinKbn == 3
                    || (AIn.SeihinKbn == 0 && AIn.AutoBoxVisible && AIn.KyoyuDataAutoCopy == 0))
                    bare({dskF12});
            } else {
                bare({dskF3, dskF4, dskF5});
                // A shared row that holds only a free-area name has no data yet, so creating and
                // releasing become possible again.
                if (e.DataListName == NewAreaName
                    || (e.GassanDataKbn <= GassanMergedBranches && e.DataListName == FreeAreaName)) {
                    c[dskF3] = QStringLiteral("F3:新規作成");
                    c[dskF4] = QStringLiteral("F4:割当解除");
                }
                if (e.GassanDataKbn == GassanMerged)
                    c[dskF3] = QStringLiteral("F3:分散追加");
                else if (branch && AIn.ParentGassan == GassanMerged)
                    c[dskF5] = QStringLiteral("F5:ﾃﾞｰﾀ削除");
            }
        }
    }
    // 3
    if (s.FuncMode == 1) {
        // At most one of the two buttons is on. An unnamed local row offers KyoyuDown; a named
        // shared row offers KyoyuDown with KyoyuLock 0 and KyoyuUp with 1.
        if (AIn.KyoyuDataAutoCopy != 1 && AIn.HasEntry) {
            if (e.NetDrive == 0) {
                s.KyoyuDown = !named;
                s.KyoyuUp = false;
            } else if (named && !IsFreeAreaName(e.DataListName)) {
                s.KyoyuDown = e.KyoyuLock == 0;
                s.KyoyuUp = e.KyoyuLock == 1;
            }
        }
        s.Cloud = true;
        s.Convert = false;
        if (AIn.Damaged) {
            bare({dskF2, dskF3, dskF4, dskF6, dskF12});
            s.KyoyuUp = false;
            s.Cloud = false;
        }
        // Read from the finished F3 caption, after the damage test. A damaged row has lost that
        // caption, so it offers no conversion either.
        if (c[dskF3] == QStringLiteral("F3:新規作成"))
            s.Convert = true;
        if (AIn.HasEntry && e.VerMajor == 0)
            s.Cloud = false;
    } else {
        s.KyoyuDown = s.KyoyuUp = s.Convert = false;
        s.Cloud = s.FuncMode == 2;
    }
    // 4
    if (!AIn.GridEnabled || !AIn.BottomEnabled) {
        // Setting the mode to 0 makes step 6 clear F2 to F7. Together with F8 and F12 here, only
        // ESC and F1 keep their captions.
        s.FuncMode = 0;
        bare({dskF8, dskF12});
    }
    // 5
    if (AIn.SeihinKbn == 2) {
        s.KyoyuUp = s.KyoyuDown = false;
        if (e.NetDrive == 1)
            bare({dskF3});
        bare({dskF4, dskF6, dskF7});
    } else if (AIn.SeihinKbn == 3) {
        s.KyoyuUp = s.KyoyuDown = false;
        s.Search = s.SearchCancel = s.Cloud = false;
        if (e.NetDrive == 1 || e.GassanDataKbn == GassanMerged)
            bare({dskF3});
        bare({dskF4});
    }
    if (AIn.SeihinKbn != 3) {
        s.Search = true;
        s.SearchCancel = AIn.JyokenInUse;
    }
    // 6
    if (s.FuncMode == 0)
        bare({dskF2, dskF3, dskF4, dskF5, dskF6, dskF7});
    // 7
    switch (AIn.ProcType) {
    case dsptSeisyouCall:
        // ESC and F12 remain as decided above. The conversion call also leaves F4 and F5 as they
        // are.
        bare({dskF1, dskF2, dskF3, dskF4, dskF5, dskF6, dskF7, dskF8});
        s.Search = s.SearchCancel = false;
        break;
    case dsptConvertCall:
        bare({dskF1, dskF2, dskF3, dskF6, dskF7, dskF8});
        break;
    case dsptOnlySACall:
        bare({dskF1, dskF2, dskF3, dskF4, dskF5, dskF6, dskF7, dskF8});
        break;
    default:
        break;
    }
    return s;
}

} // namespace

// The captions come from the real focus. Only the four row buttons are taken from a second pass
// that assumes the list is active.
TFuncKeyState DecideDataSentakuKeys(const TFuncKeyInput &AIn)
{
    TFuncKeyState s = decideKeys(AIn);
    if (AIn.GridActive || !AIn.RowButtonFocused)
        return s;
    // The focus went from the list to a button over it: the keys are those of
    // a list without the focus, the row's buttons stay as the list's row has
    // them, so that Tab reaches them and they act on that row.
    TFuncKeyInput inList = AIn;
    inList.GridActive = true;
    const TFuncKeyState list = decideKeys(inList);
    s.KyoyuDown = list.KyoyuDown;
    s.KyoyuUp = list.KyoyuUp;
    s.Cloud = list.Cloud;
    s.Convert = list.Convert;
    return s;
}

// The text has two parts divided by "|", and the details for the application type are added behind
// the second part.
QString DataSentakuGridHint(TVqAppType AAppType, TdsProcType AProcType, int ASeihinKbn)
{
    if (AProcType == dsptOnlySACall)
        return {};
    const QString head = QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。|［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。");
    if (AProcType == dsptConvertCall)
        return QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。|［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で空いている行を選択します。\r\n");
    const bool nendo = AProcType == dsptNendoKosinCall;
    // Tested before the application type, so product kind 2 gets this text under each of them,
    // except in the dsptNendoKosinCall process.
    if (ASeihinKbn == 2 && !nendo)
        return head + QStringLiteral("\r\n空白行は選択できません。［F3］で新規にﾃﾞｰﾀを作成してください。\r\n選択ﾃﾞｰﾀを削除する場合は［F5］を押します。");
    switch (AAppType) {
    case vqatCS:
        return head + (nendo ? QStringLiteral("\r\n") : QStringLiteral("\r\n空白行は選択できません。"));
    case vqatSBC:
        return head + (nendo ? QStringLiteral("\r\n［F7］で作成済みのﾃﾞｰﾀを復元してください。\r\n選択ﾃﾞｰﾀを削除する場合は［F5］を、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。")
                             : QStringLiteral("\r\n空白行は選択できません。［F3］で新規にﾃﾞｰﾀを作成するか、又は［F7］で作成済みのﾃﾞｰﾀを復元してください。\r\n選択ﾃﾞｰﾀを削除する場合は［F5］を、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。"));
    default:
        return head + (nendo ? QStringLiteral("\r\n［F7］で作成済みのﾃﾞｰﾀを復元してください。\r\n選択ﾃﾞｰﾀを削除する場合は［F5］、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。\r\n共有ﾃﾞｰﾀを処理する場合は［共有取得］、取得した共有ﾃﾞｰﾀを他のｵﾍﾟﾚｰﾀが使えるようにする場合は［共有保管］をｸﾘｯｸします。")
                             : QStringLiteral("\r\n空白行は選択できません。［F3］で新規にﾃﾞｰﾀを作成するか、又は［F7］で作成済みのﾃﾞｰﾀを復元してください。\r\n選択ﾃﾞｰﾀを削除する場合は［F5］、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。\r\n共有ﾃﾞｰﾀを処理する場合は［共有取得］、取得した共有ﾃﾞｰﾀを他のｵﾍﾟﾚｰﾀが使えるようにする場合は［共有保管］をｸﾘｯｸします。"));
    }
}

// ------------------------------------------------------ incremental search

bool TIncSearchKey::Press(int AKey, const QString &AText, bool AKeypad)
{
    QChar ch;
    // Keypad digits are taken from the key code, so they work without any text: Key_0 + 5 gives
    // "5".
    if (AKeypad && AKey >= Qt::Key_0 && AKey <= Qt::Key_9)
        ch = QChar(u'0' + (AKey - Qt::Key_0));
    else if (AText.size() == 1 && AText[0].unicode() > 0x20 && AText[0].unicode() < 0x7F)
        ch = AText[0]; // the character typed, not the key's code
    else
        return false;
    // A key already full swallows further characters without growing.
    if (m_key.size() < MaxLength)
        m_key.append(ch);
    return true;
}

// Lengthens the wait in steps: 0 gives 500, then 1000, and 1000 stays 1000 because 1500 is capped.
// An interval of 2000 or more is returned unchanged.
int TIncSearchKey::NextInterval(int ACurrent)
{
    int v = ACurrent;
    if (v < 2000)
        v = std::min(v + 500, 1000);
    return v;
}

// Records the time window of a new wait and forgets an earlier one that had run out. A start time
// of 0 means that no wait is known, and a negative interval counts as 0.
void TIncSearchKey::StartWait(quint64 ATime, int AInterval)
{
    m_waitStart = ATime;
    m_waitEnd = ATime != 0 ? ATime + quint64(std::max(AInterval, 0)) : 0;
    m_ranOut.reset();
}

// Keeps a snapshot of the key, row and interval, so that TakeBackEnd can restore them if a key
// press from within the wait is handled late. It has to be called before the key is cleared, since
// the key is copied here.
void TIncSearchKey::WaitRanOut(int ARow, int AInterval)
{
    if (m_waitEnd != 0)
        m_ranOut = TRanOut{m_key, ARow, AInterval, m_waitStart, m_waitEnd};
    else
        m_ranOut.reset();
}

// Undoes the end of a wait for a key press whose time lies within it. For a wait from 1000 to
// 1500, a press at 1499 restores the key and one at 1500 does not. The snapshot is used up in
// either case, so a second call returns nothing.
std::optional<TIncSearchKey::TTakenBack> TIncSearchKey::TakeBackEnd(quint64 ATime)
{
    const std::optional<TRanOut> ended = std::exchange(m_ranOut, std::nullopt);
    // A time before the wait's own start is from another clock or a wrap.
    if (!ended || ATime < ended->Start || ATime >= ended->End)
        return std::nullopt;
    m_key = ended->Key;
    m_waitStart = ended->Start;
    m_waitEnd = ended->End;
    return TTakenBack{ended->Row, ended->Interval};
}

// Finds the next code that starts with the key, ignoring case, and wraps at the end. With codes
// 10, 11, 12 and key "1", focus 1 leads to row 2 and focus 2 to row 0. The focused row is tried
// last, so it is found again when nothing else matches. An empty key gives -1.
int FindCodeRow(const QStringList &ACodes, int AFocused, const QString &AKey)
{
    if (AKey.isEmpty())
        return -1;
    auto match = [&](int i) { return ACodes[i].left(AKey.size()).toLower() == AKey.toLower(); };
    for (int i = AFocused + 1; i < ACodes.size(); ++i)
        if (match(i))
            return i;
    for (int i = 0; i <= AFocused && i < ACodes.size(); ++i)
        if (match(i))
            return i;
    return -1;
}

// ------------------------------------------------------------- the checks

TListMessage DataStatusMessage(const QString &APath, const TDataInfomationRec &AInfo, int AGroupId, bool ARebuild)
{
    TListMessage m;
    m.Title = QStringLiteral("選択データの状態");
    m.Caption = QStringLiteral("このデータは%1のため処理が行えません。")
                    .arg(ARebuild ? QStringLiteral("再構築中") : GetDataStatusName(int(AInfo.Status)));
    if (AInfo.Status == vqdsExec)
        m.Caption += DataStatusRecoverHint;
    const int base = AGroupId * 10000;
    // Takes the group's share out of the operator code: group 2 has base 20000, so 20015 is shown
    // as 15. Without a group the base is 0 and the code stays whole, which also avoids a division
    // by zero.
    const int op = base > 0 ? AInfo.OpCode % base : AInfo.OpCode;
    const QString blank = QStringLiteral("　");
    m.Lines = {QStringLiteral("【データフォルダ】"), blank + APath, QString(), QStringLiteral("【オペレータ】"),
               blank + QString::number(op), QString(), QStringLiteral("【オペレータ名】"), blank + AInfo.OpName};
    return m;
}

QString DataSentakuDbFile(const QString &APath)
{
    return winpath::IncludeTrailingPathDelimiter(APath) + QStringLiteral("tvacc2.fdb");
}

TDataSentakuChecks::TDataSentakuChecks(TDM &ADM, TVqAppType AAppType, TdsProcType AProcType)
    : m_dm(ADM), m_appType(AAppType), m_procType(AProcType), m_info(std::make_unique<TDataInfomationRec>())
{
}

// The reference stays valid for the life of the object, but its contents change with the next
// check. A check that stops because the database file is missing leaves the earlier contents in
// place.
const TDataInfomationRec &TDataSentakuChecks::InfoRec() const { return *m_info; }

bool TDataSentakuChecks::serverExists(const QString &AFile) const
{
    // When a function has been set here, it answers in place of the server.
    if (m_serverExists)
        return m_serverExists(AFile);
    return m_dm.ServerFileOperation(QStringLiteral("FExist"), AFile, QString());
}

// Returns the folder's status, where 1 means it can be used. Under vqatSA a missing database gives
// 1 if ANeedData is false; otherwise it gives 0 with a message, even when AShowMessage is false.
int TDataSentakuChecks::CheckDataStatus(const QString &APath, bool ANeedData, bool AShowMessage)
{
    // A restore or backup that runs in the folder holds its mark, also before
    // the restore's database is there; what a killed one left goes first.
    const TFolderWork work = m_appType == vqatSA ? ClearKilledWork(m_dm, APath) : TFolderWork();
    TDataInfomation info(&m_dm);
    info.setAppType(m_appType);
    if (!work.Errors.isEmpty()) {
        // Nothing tells whether a job runs: the key stops. A working status
        // is the detail window's to recover, the marks with it.
        *m_info = TDataInfomationRec();
        info.ReadIniFile(APath, *m_info);
        const int status = int(m_info->Status);
        if (AShowMessage)
            ShowMessageBox(work.ErrorText()
                               + (status != vqdsError && status != vqdsNone && status != vqdsHason ? DataStatusRecoverHint
                                                                                                  : QString()),
                           MsgType::Warning);
        return vqdsError;
    }
    const bool running = work.Running != vqdsNone;
    // Skipped while a job runs, since a restore may not have created the database yet; the status
    // of that job is reported instead.
    if (m_appType == vqatSA && !running && !QFileInfo(PathMap::toLocal(DataSentakuDbFile(APath))).isFile()) {
        if (!ANeedData)
            return 1;
        ShowMessageBox(QStringLiteral("このフォルダには財務データがありません。"), MsgType::Information);
        return 0;
    }
    *m_info = TDataInfomationRec();
    info.ReadIniFile(APath, *m_info);
    // A job found running outranks what the folder's file says.
    if (running)
        m_info->Status = work.Running;
    const int status = int(m_info->Status);
    // Status 2 is accepted only outside vqatSA. Statuses 0 and 10 are returned without a message,
    // so the caller has to react to them itself.
    const bool allowed = status == 1 || (m_appType != vqatSA && status == 2);
    if (status != 0 && status != 10 && AShowMessage && !allowed) {
        TListMessage m = DataStatusMessage(APath, *m_info, SystemDef.GROUPID, work.Rebuild);
        // No restore or backup of this program holds it: another program or
        // an older one may have ended without setting it back.
        if ((status == vqdsRest || status == vqdsBack) && !running)
            m.Caption += DataStatusRecoverHint;
        ShowListMessage(m);
    }
    return status;
}

// Returns 1 when the database is there and 0 when the folder is usable but has none. Refusals are
// negative: -3 when SystemDef.DataHasonFlg is 1, otherwise -1, and -2 for a blank path in
// dsptSeisyouCall. In other processes a blank path throws. Outside vqatSA a missing database gives
// -1 when existing data is to be opened.
int TDataSentakuChecks::CheckDataExists(const QString &APath)
{
    if (TrimZenHan(APath).isEmpty()) {
        if (m_procType == dsptSeisyouCall)
            return -2;
        throw EDataSentakuError(QStringLiteral("データフォルダパスが不正です。\r処理を中止します。"));
    }
    const QString db = DataSentakuDbFile(APath);
    // Two groups of processes: those that open existing data, and those that look for a
    // destination, where a missing database is acceptable. A process in neither group skips the
    // status check under vqatSA and is refused under vqatCS and vqatSBC.
    const bool needCheck = m_procType == dsptStartCall || m_procType == dsptMainCall || m_procType == dsptSeisyouCall;
    const bool dest = m_procType == dsptNendoKosinCall || m_procType == dsptConvertCall;
    // Reads the flag when called, so it sees the value as it is after the status check.
    auto refused = [] { return SystemDef.DataHasonFlg == 1 ? -3 : -1; };
    switch (m_appType) {
    case vqatSA: {
        int status = 1;
        if (needCheck)
            status = CheckDataStatus(APath, true, true);
        else if (dest)
            status = CheckDataStatus(APath, false, false);
        if (status == 1 || m_procType == dsptOnlySACall)
            return QFileInfo(PathMap::toLocal(db)).isFile() ? 1 : 0;
        return refused();
    }
    case vqatCS:
    case vqatSBC: {
        if (needCheck) {
            const int status = CheckDataStatus(APath, true, true);
            if (status == 1 || status == 2) {
                if (serverExists(db))
                    return 1;
                ShowMessageBox(QStringLiteral("このフォルダには財務データがありません。"), MsgType::Information);
                return -1;
            }
            return refused();
        }
        if (dest) {
            // A destination needs status 1 exactly; status 2, which is enough for opening data
            // above, is refused here.
            if (CheckDataStatus(APath, false, true) != 1)
                return -1;
            return serverExists(db) ? 1 : 0;
        }
        return -1;
    }
    default:
        ShowMessageBox(QStringLiteral("製品タイプ不整合のためデータを起動できませんでした。"), MsgType::Error);
        return -1;
    }
}
