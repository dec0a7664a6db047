#pragma once
// A value of the installed accounting product's registry key. The product
// keeps one sub-key per generation under the maker's root key
// (AppInfo.ComRegKey, HKEY_LOCAL_MACHINE); the link reads "Product" and
// "Version" of generation 17.
#include <QString>

class RegistryStore;

// The value AValueName of the last sub-key of the maker's root key, listed
// as the registry lists them (sorted without regard to case), whose
// lower-case name contains the lower-case AppInfo.RegKey followed by
// AVersion as two digits. Empty when the root key, such a sub-key or the
// value is missing. For "rootdir" (any case) the folder read from a matching
// sub-key becomes folder\<regkey><AVersion + 8>, plus the letter
// "a" + AEdition when AEdition is above 0.
QString GetAccProductRegValue(int AVersion, int AEdition, const QString &AValueName);
// The same on a given registry store (its root is set to HKEY_LOCAL_MACHINE).
QString GetAccProductRegValue(RegistryStore &ARegistry, int AVersion, int AEdition, const QString &AValueName);
