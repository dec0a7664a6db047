/*
 * Answers small questions about list rows: whether a name marks an area without data, where a
 * row's local working copy lies, and how a state number reads as text. The functions keep no
 * state, but the local path of a shared row depends on the system folder in SystemDef.
 */
#include "datasets/DataListRecords.h"

#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "platform/os/PathMap.h"

#include <array>

bool IsFreeAreaName(const QString &AName)
{
    return AName == FreeAreaName || AName == NewAreaName;
}

QString DataListRecToLocalPath(const TDataListRec &AData, bool ARequirePath)
{
    QString result = ExcludePathDelimiter(AData.DataPath);
    if (AData.NetDrive != 1 || (ARequirePath && AData.DataPath.isEmpty()))
        return result;
    // Rec is padded to four digits: with a system folder C:\Sys, Rec 12 gives C:\Sys\0012.
    const QString own = QStringLiteral("%1\\%2")
                            .arg(ExcludePathDelimiter(SystemDef.IBPATHDEF))
                            .arg(AData.Rec, 4, 10, QLatin1Char('0'));
    if (AData.GassanDataKbn == GassanNormal || IsGassanParent(AData.GassanDataKbn))
        return own;
    // A branch's working copy sits inside its parent's working copy, under the
    // branch's own folder name.
    return own + QLatin1Char('\\') + winpath::ExtractFileName(result);
}

void GetDataStatusName(int AStatus, QString &AName)
{
    static const std::array<QString, 11> names = {
        QStringLiteral("－"),         QStringLiteral("－"),         QStringLiteral("使用中"),
        QStringLiteral("データロック中"), QStringLiteral("保存中"),       QStringLiteral("復元中"),
        QStringLiteral("コピー中"),     QStringLiteral("貼り付け中"),   QStringLiteral("削除中"),
        QStringLiteral("新規作成中"),   QStringLiteral("破損"),
    };
    // The status is the index into the names, so their order is fixed; numbers outside 0 to 10 get
    // the unknown text.
    if (AStatus >= 0 && AStatus < int(names.size()))
        AName = names[std::size_t(AStatus)];
    else
        AName = QStringLiteral("状態不明");
}

QString GetDataStatusName(int AStatus)
{
    QString name;
    GetDataStatusName(AStatus, name);
    return name;
}
