/*
 * Opens the registry key anew on each password request and keeps no result between calls.
 */
#include "database/DbAdminSettings.h"

#include "foundation/AppInfo.h"
#include "platform/os/RegistryStore.h"

QString DbAdminSettingsKey()
{
    return AppInfo.ComRegKey + QLatin1Char('\\') + AppInfo.RegKey;
}

QString DbAdminPassword()
{
    RegistryStore reg(RegistryStore::Root::LocalMachine);
    if (reg.openKeyReadOnly(DbAdminSettingsKey())) {
        const std::optional<QString> value = reg.readText(DbAdminPasswordValue);
        // A value that is present but empty counts as unset, like a missing key.
        if (value && !value->isEmpty())
            return *value;
    }
    return DefaultDbAdminPassword;
}
