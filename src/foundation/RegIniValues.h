#pragma once
// One-call access to values of INI files and of the registry store, for code
// that reads or writes a single value and does not keep a file object.
// File names are in Windows form or local.
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/os/RegistryStore.h"

// The value as text, or ADefault when the key is missing.
QVariant ReadIniValue(const QString &AFileName, const QString &ASection, const QString &AKey,
                      const QVariant &ADefault);
// Deletes the key (ADelete) or writes AValue as text; the file is written as
// UTF-16 (with byte-order mark), then the routine waits 10 ms. Raises
// EIniFileException when the file cannot be written.
void WriteIniValue(const QString &AFileName, const QString &ASection, const QString &AKey, const QVariant &AValue,
                   bool ADelete);
// Every Name=Value line of the section, each followed by a line break; empty
// when the file or the section name is empty.
QString ReadIniSectionText(const QString &AFileName, const QString &ASection);
// Replaces the section by the Name=Value lines of AList (UTF-16 file).
void WriteIniSectionList(const QString &AFileName, const QString &ASection, const QStringList &AList);

// Reads a registry value: text as text, an integer as integer; anything else
// (a missing key or value included) answers 0. The user-account-control value
// "EnableLUA" is read only on systems of major version 6 and later.
QVariant ReadRegValue(RegistryStore::Root ARoot, const QString &AKey, const QString &AName);

// Registry place of the user-account-control switch.
extern const QString UacPolicyKey;
extern const QString UacValueName;
// True when the user-account-control switch reads 1.
bool IsUacEnabled();
