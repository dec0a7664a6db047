/*
 * Execute rebuilds the list from three sources in a fixed order: the optional top item, generated
 * versions, then registry entries that add a new major.minor. It sorts on request and only then
 * copies the texts into FItemString, so one index addresses both lists. The getters read what the
 * last Execute left; a changed top item or key word has no effect until it runs again.
 */
#include "foundation/SeihinVersionList.h"

#include "foundation/AppInfo.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MojiBunkatu.h"
#include "platform/os/IniFile.h"
#include "platform/os/RegistryStore.h"
#include "platform/rtl/TextLines.h"

#include <algorithm>

namespace {

// Unreadable text becomes def; with 0 for a major number the entry then fails the test for 17 or
// more.
int toIntDef(const QString &text, int def)
{
    int value = 0;
    return TCustomIniFile::parseInteger(text, &value) ? value : def;
}

} // namespace

TSeihinVersionList::TSeihinVersionList()
{
    switch (SeihinKbn) {
    case 2: FProductName = AppInfo.MorlidexRegKey; break;
    case 3: FProductName = AppInfo.ZoziveroRegKey; break;
    default: FProductName = AppInfo.RegKey; break;
    }
}

// Drops the results only; the top item and the key word stay for the next Execute.
void TSeihinVersionList::Clear()
{
    FSeihinListRec.clear();
    FItemString.clear();
    FItemCount = 0;
}

bool TSeihinVersionList::hasVersion(int AMajor, int AMinor) const
{
    return std::any_of(FSeihinListRec.cbegin(), FSeihinListRec.cend(),
                       [&](const TDataVersionRec &r) { return r.Major == AMajor && r.Minor == AMinor; });
}

void TSeihinVersionList::Execute(TVqSortType ASortType)
{
    Clear();
    if (!FTopItem.isEmpty())
        FSeihinListRec.append({0, 0, 0, FTopItem});

    // Major 17 gives "25版". When AppVerMajor is below 17 the loop adds nothing.
    for (int major = 17; major <= SystemDef.AppVerMajor; ++major)
        FSeihinListRec.append({major, 0, 0, QStringLiteral("%1版").arg(major + 8)});

    RegistryStore reg(RegistryStore::Root::LocalMachine);
    const QString comKey = AppInfo.ComRegKey;
    if (!comKey.isEmpty() && reg.openKeyReadOnly(comKey)) {
        const QStringList subKeys = reg.getKeyNames();
        const QString product = FProductName.toUpper();
        for (const QString &name : subKeys) {
            if (!name.toUpper().contains(product))
                continue;
            // A second store object leaves reg positioned on the parent key; it is given the same
            // file name so that both look at the same data.
            RegistryStore sub(RegistryStore::Root::LocalMachine, reg.fileName());
            if (!sub.openKeyReadOnly(comKey + QLatin1Char('\\') + name))
                continue;
            TMojiBunkatu parts;
            parts.setDelimiter(QLatin1Char('.'));
            parts.Execute(sub.readString(QStringLiteral("Version")));
            // "18.2.5" passes and "18.2" is skipped. The third part counts only here, since Rev is
            // stored as 0.
            if (parts.ItemCount() != 3)
                continue;
            TDataVersionRec rec;
            rec.Major = toIntDef(parts.Item(0), 0);
            rec.Minor = toIntDef(parts.Item(1), 0);
            rec.Rev = 0;
            rec.Memo = sub.readString(QStringLiteral("Type"));
            // Generated entries have minor 0, so an installed 18.0.x is left out when 18 is
            // already listed, while 18.2.x is added. Of two installed products with equal
            // major.minor the first one found stays.
            if (rec.Major >= 17 && !hasVersion(rec.Major, rec.Minor))
                FSeihinListRec.append(rec);
        }
    }
    FItemCount = int(FSeihinListRec.size());

    if (ASortType == vqstDesc) {
        // The top item is 0.0 and would sink to the end in descending order, so the sort starts
        // behind it.
        const auto first = FSeihinListRec.begin() + (FTopItem.isEmpty() ? 0 : 1);
        std::stable_sort(first, FSeihinListRec.end(), [](const TDataVersionRec &a, const TDataVersionRec &b) {
            return a.Major != b.Major ? a.Major > b.Major : a.Minor > b.Minor;
        });
    }
    for (const TDataVersionRec &rec : std::as_const(FSeihinListRec))
        FItemString.append(rec.Memo);
}

QString TSeihinVersionList::ItemStrings() const
{
    return textlines::join(FItemString);
}

QString TSeihinVersionList::ItemGetter(int AIndex) const
{
    return validIndex(AIndex) && AIndex < FItemString.size() ? FItemString[AIndex] : QString();
}

QString TSeihinVersionList::ItemGetterVersion(int AIndex) const
{
    if (!validIndex(AIndex))
        return QString();
    const TDataVersionRec &rec = FSeihinListRec[AIndex];
    if (rec.Major == 0 && rec.Minor == 0)
        return QString();
    return QStringLiteral("%1.%2").arg(rec.Major).arg(rec.Minor);
}

QString TSeihinVersionList::ItemGetterSeihin(int AIndex) const
{
    return validIndex(AIndex) ? FSeihinListRec[AIndex].Memo : QString();
}

int TSeihinVersionList::GetListIndex(const QString &ASeihin) const
{
    // The top item takes part in the search, so its own text answers 0.
    for (int i = 0; i < FItemCount; ++i) {
        if (FSeihinListRec[i].Memo == ASeihin)
            return i;
    }
    return -1;
}
