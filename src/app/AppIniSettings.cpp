#include "app/AppIniSettings.h"

#include "foundation/AppInfo.h"
#include "foundation/GlobalRecords.h"
#include "platform/os/IniFile.h"
#include "platform/os/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace AppIniSettings {

namespace {

const QString kApplication = QStringLiteral("APPLICATION");

QString yesNo(bool AValue) { return AValue ? QStringLiteral("YES") : QStringLiteral("NO"); }

// The file is rewritten whole on every change; it stays UTF-16LE with BOM.
std::unique_ptr<TMemIniFile> openFile()
{
    return std::make_unique<TMemIniFile>(SystemDef.APPINI, IniEncoding::Utf16LE, IniEncodingMode::Force);
}

void save(TMemIniFile &AFile)
{
    AFile.updateFile();
    // The password is in this file: owner only.
    QFile::setPermissions(SystemDef.APPINI, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void writeSection(TMemIniFile &AFile, const QString &ASection)
{
    AFile.writeString(ASection, QStringLiteral("HOSTNAME"), SystemDef.SERVERNAME);
    AFile.writeString(ASection, QStringLiteral("GOGLOBAL"), yesNo(SystemDef.GOGLOBAL));
    AFile.writeString(ASection, QStringLiteral("GROUP"), yesNo(SystemDef.GROUP));
    AFile.writeString(ASection, QStringLiteral("SYSDIR"), SystemDef.IBPATHDEF);
    AFile.writeString(ASection, QStringLiteral("USER"), SystemDef.IBUSER);
    AFile.writeString(ASection, QStringLiteral("PASSWORD"), SystemDef.PASWORD);
}

QString appInfoValue(const QString &AFolder, const QString &AKey, const QString &ADefault)
{
    const QString folder = AFolder.isEmpty() ? SpecialFolders::programDir() : AFolder;
    const QString path = QDir(folder).filePath(AppInfoFileName);
    if (!QFileInfo::exists(path)) return ADefault;
    try {
        TIniFile ini(path, IniEncoding::Utf16LE);
        const QString value = ini.readString(QStringLiteral("Database"), AKey, QString());
        return value.isEmpty() ? ADefault : value;
    } catch (const EIniFileException &) {
        return ADefault;
    }
}

} // namespace

QString SectionName(int AConType)
{
    switch (AConType) {
    case 1: return QStringLiteral("SERVER");
    case 2: return QStringLiteral("SBC");
    default: return QStringLiteral("LOCAL");
    }
}

QString DefaultDbUser(const QString &AAppInfoFolder)
{
    return appInfoValue(AAppInfoFolder, QStringLiteral("User"), QStringLiteral("TAVREL"));
}

QString DefaultDbPassword(const QString &AAppInfoFolder)
{
    return appInfoValue(AAppInfoFolder, QStringLiteral("Password"), QStringLiteral("wendor"));
}

bool MakeLocalIniFile(int AInit)
{
    auto file = openFile();
    if (AInit == 1) {
        if (AppType == TVqAppType::vqatSA) SystemDef.SERVERNAME.clear();
        file->eraseSection(QStringLiteral("DATABASE"));
        file->eraseSection(QStringLiteral("MAINFORM"));
        file->writeString(kApplication, QStringLiteral("TOP"), QStringLiteral("0"));
        file->writeString(kApplication, QStringLiteral("LEFT"), QStringLiteral("0"));
        file->writeString(kApplication, QStringLiteral("WIDTH"), QStringLiteral("1024"));
        file->writeString(kApplication, QStringLiteral("HEIGHT"), QStringLiteral("738"));
        file->writeString(kApplication, QStringLiteral("CONNECT"), QStringLiteral("0"));
        writeSection(*file, QStringLiteral("LOCAL"));
        const QString server = QStringLiteral("SERVER");
        file->writeString(server, QStringLiteral("HOSTNAME"), QString());
        file->writeString(server, QStringLiteral("GOGLOBAL"), QStringLiteral("NO"));
        file->writeString(server, QStringLiteral("GROUP"), QStringLiteral("NO"));
        file->writeString(server, QStringLiteral("SYSDIR"), QString());
        file->writeString(server, QStringLiteral("USER"), SystemDef.IBUSER);
        file->writeString(server, QStringLiteral("PASSWORD"), SystemDef.PASWORD);
    } else {
        writeSection(*file, SectionName(int(AppType)));
    }
    save(*file);
    return true;
}

int GetDataBaseInfoIniFile(int AConType)
{
    TMemIniFile file(SystemDef.APPINI, IniEncoding::Utf16LE);
    const QString s = SectionName(AConType);
    SystemDef.SERVERNAME = file.readString(s, QStringLiteral("HOSTNAME"), QString());
    SystemDef.GOGLOBAL = file.readString(s, QStringLiteral("GOGLOBAL"), QStringLiteral("NO")) == QLatin1String("YES");
    // Folder and password as written: a Linux server's paths and passwords
    // are case-sensitive.
    SystemDef.IBPATHDEF = file.readString(s, QStringLiteral("SYSDIR"), QString());
    SystemDef.IBUSER = file.readString(s, QStringLiteral("USER"), DefaultDbUser()).toUpper();
    SystemDef.PASWORD = file.readString(s, QStringLiteral("PASSWORD"), DefaultDbPassword());
    SystemDef.GROUP = false;
    SystemDef.ANONYMOUS = false;
    SystemDef.PLURALDB = false;
    return 1;
}

int GetConStateIniFile()
{
    if (SeihinKbn != 0) return 0;
    TMemIniFile file(SystemDef.APPINI, IniEncoding::Utf16LE);
    const QString text = file.readString(kApplication, QStringLiteral("CONNECT"), QStringLiteral("0"));
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

void SetConStateIniFile(int AValue)
{
    if (AValue < 0 || AValue > 2 || SeihinKbn != 0) return;
    auto file = openFile();
    file->writeString(kApplication, QStringLiteral("CONNECT"), QString::number(AValue));
    save(*file);
}

void ReadStartupSettings()
{
    const auto localEmpty = [] {
        TMemIniFile file(SystemDef.APPINI, IniEncoding::Utf16LE);
        return file.readSectionValues(QStringLiteral("LOCAL")).join(QString()).trimmed().isEmpty();
    };
    if (!QFileInfo::exists(SystemDef.APPINI) || localEmpty()) MakeLocalIniFile(1);

    TMemIniFile file(SystemDef.APPINI, IniEncoding::Utf16LE);
    const QString s = QStringLiteral("LOCAL");
    SystemDef.SERVERNAME = file.readString(s, QStringLiteral("HOSTNAME"), QString());
    SystemDef.GOGLOBAL = file.readString(s, QStringLiteral("GOGLOBAL"), QString()).toUpper() == QLatin1String("YES");
    SystemDef.GROUP = file.readString(s, QStringLiteral("GROUP"), QString()).toUpper() == QLatin1String("YES");
    SystemDef.IBPATHDEF = file.readString(s, QStringLiteral("SYSDIR"), QString()).replace(QLatin1Char('/'), QLatin1Char('\\'));
    SystemDef.IBUSER = file.readString(s, QStringLiteral("USER"), QString()).toUpper();
    SystemDef.PASWORD = file.readString(s, QStringLiteral("PASSWORD"), QString());
    // Start-up runs before the log-on chose the connection type.
    SystemDef.SERVERNAME.clear();
    SystemDef.GOGLOBAL = false;
    SystemDef.ANONYMOUS = false;
    SystemDef.GROUPID = 10000;
}

} // namespace AppIniSettings
