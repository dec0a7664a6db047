/*
 * Each call builds its own INI or registry object, does one job and lets it go, so nothing is
 * cached between calls and a later read sees what was last written. INI names pass through PathMap
 * first, and writers change the object in memory before one updateFile puts the result on disk.
 * Registry reads fold failures into 0, which IsUacEnabled relies on to answer false.
 */
#include "foundation/RegIniValues.h"

#include "foundation/SystemInfo.h"
#include "platform/os/IniFile.h"
#include "platform/os/PathMap.h"
#include "platform/rtl/TextLines.h"

#include <QThread>

const QString UacPolicyKey = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System");
const QString UacValueName = QStringLiteral("EnableLUA");

QVariant ReadIniValue(const QString &AFileName, const QString &ASection, const QString &AKey,
                      const QVariant &ADefault)
{
    // One read of the file for both questions.
    const TMemIniFile ini(PathMap::toLocal(AFileName));
    if (!ini.valueExists(ASection, AKey))
        return ADefault;
    return ini.readString(ASection, AKey);
}

void WriteIniValue(const QString &AFileName, const QString &ASection, const QString &AKey, const QVariant &AValue,
                   bool ADelete)
{
    TMemIniFile ini(PathMap::toLocal(AFileName), IniEncoding::Utf16LE, IniEncodingMode::Force);
    if (ADelete)
        ini.deleteKey(ASection, AKey);
    else
        ini.writeString(ASection, AKey, AValue.toString());
    ini.updateFile();
    // Other programs read the file right after; give the file system a moment.
    QThread::msleep(10);
}

QString ReadIniSectionText(const QString &AFileName, const QString &ASection)
{
    // Without both names there is nothing to look up, so no file object is built.
    if (AFileName.isEmpty() || ASection.isEmpty())
        return QString();
    TIniFile ini(PathMap::toLocal(AFileName));
    return textlines::join(ini.readSectionValues(ASection));
}

void WriteIniSectionList(const QString &AFileName, const QString &ASection, const QStringList &AList)
{
    TMemIniFile ini(PathMap::toLocal(AFileName), IniEncoding::Utf16LE, IniEncodingMode::Force);
    // Erasing first makes keys absent from AList disappear; an empty list leaves the section
    // without entries.
    ini.eraseSection(ASection);
    for (const QString &line : AList) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines with no "=" or with nothing before it. Only the first "=" splits, so "A=b=c"
        // stores "b=c" under A.
        if (eq <= 0)
            continue;
        ini.writeString(ASection, line.left(eq), line.mid(eq + 1));
    }
    ini.updateFile();
}

QVariant ReadRegValue(RegistryStore::Root ARoot, const QString &AKey, const QString &AName)
{
    // Tested before the store is opened, so an older system answers 0 even if the value exists
    // there.
    if (AName.compare(UacValueName, Qt::CaseInsensitive) == 0 && GetOSMajorVersion() < 6)
        return 0;
    RegistryStore reg(ARoot);
    if (!reg.openKey(AKey, false))
        return 0;
    switch (reg.getDataType(AName)) {
    case RegistryStore::DataType::String: return reg.readString(AName);
    case RegistryStore::DataType::Integer: return reg.readInteger(AName);
    case RegistryStore::DataType::None: break;
    }
    return 0;
}

bool IsUacEnabled()
{
    const QVariant value = ReadRegValue(RegistryStore::Root::LocalMachine, UacPolicyKey, UacValueName);
    // toInt also accepts the text "1", so a value stored as a string counts too.
    return value.toInt() == 1;
}
