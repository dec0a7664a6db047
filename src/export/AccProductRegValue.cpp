/*
 * Looks up one registry value by walking the sub-keys under AppInfo.ComRegKey from the end of the
 * sorted list and stopping at the first name that matches. The shorter overload makes its own
 * store and passes it to the longer one, which does the work. No root key or no matching sub-key
 * ends in an empty string.
 */
#include "export/AccProductRegValue.h"

#include "foundation/AppInfo.h"
#include "platform/os/PathMap.h"
#include "platform/os/RegistryStore.h"

namespace {

QString twoDigits(int value)
{
    // Pads to two places: 7 gives 07, 17 stays 17.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString absoluteKey(const QString &key)
{
    return key.startsWith(QLatin1Char('\\')) ? key : QLatin1Char('\\') + key;
}

} // namespace

QString GetAccProductRegValue(int AVersion, int AEdition, const QString &AValueName)
{
    RegistryStore registry(RegistryStore::Root::LocalMachine);
    return GetAccProductRegValue(registry, AVersion, AEdition, AValueName);
}

QString GetAccProductRegValue(RegistryStore &ARegistry, int AVersion, int AEdition, const QString &AValueName)
{
    ARegistry.setRootKey(RegistryStore::Root::LocalMachine);
    const QString rootKey = absoluteKey(AppInfo.ComRegKey);
    // The empty check looks at the raw key, because absoluteKey turns an empty one into a lone
    // backslash.
    if (AppInfo.ComRegKey.isEmpty() || !ARegistry.keyExists(rootKey) || !ARegistry.openKeyReadOnly(rootKey))
        return QString();
    // The Windows registry lists sub-keys sorted without regard to case;
    // the store lists them in file order.
    QStringList names = ARegistry.getKeyNames();
    ARegistry.closeKey();
    names.sort(Qt::CaseInsensitive);

    const QString word = AppInfo.RegKey.toLower() + twoDigits(AVersion);
    QString result;
    // With a RegKey of x and the names x17 and x17b, x17b is the one read.
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        if (!names.at(i).toLower().contains(word))
            continue;
        if (ARegistry.openKeyReadOnly(rootKey + QLatin1Char('\\') + names.at(i))) {
            result = ARegistry.readString(AValueName);
            ARegistry.closeKey();
        }
        // The install folder names the generation's own sub-folder.
        if (AValueName.toLower() == QLatin1String("rootdir")) {
            // AVersion 17 gives the number 25 here.
            result = winpath::ExcludeTrailingPathDelimiter(result) + QLatin1Char('\\') + AppInfo.RegKey.toLower()
                     + twoDigits(AVersion + 8);
            // An AEdition of 1 adds b, 2 adds c.
            if (AEdition > 0)
                result += QChar(char16_t(u'a' + AEdition));
        }
        break;
    }
    return result;
}
