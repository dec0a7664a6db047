#include "app/AppIniSettings.h"

#include "foundation/AppInfo.h"
#include "foundation/FileReplace.h"
#include "foundation/GlobalRecords.h"
#include "platform/os/IniFile.h"
#include "platform/os/ReplacePart.h"
#include "platform/os/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace AppIniSettings {

namespace {

const QString kApplication = QStringLiteral("APPLICATION");

QString yesNo(bool AValue) { return AValue ? QStringLiteral("YES") : QStringLiteral("NO"); }

// The file is rewritten whole on every change; it stays UTF-16LE with BOM.
std::unique_ptr<TMemIniFile> openFile()
{
    return std::make_unique<TMemIniFile>(SystemDef.APPINI, IniEncoding::Utf16LE, IniEncodingMode::Force);
}

// Every user of the installation's group reads and writes it; it holds the
// password, so nobody else.
constexpr int kSharedMode = 0660;

QByteArray fileBytes(const QString &APath, int *AError)
{
    QByteArray bytes;
    const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *AError = errno;
        return bytes;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *AError = n < 0 ? errno : 0;
            break;
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

// The file as the group's installation has it: mode 0660 and the group of
// its folder. One found otherwise (readable by others, as an installer or an
// older run left it, or not the group's to write) is written anew, its
// content as it is, through the one way of writing shared files, whoever owns
// it: a user of the group who may not write the file (another user's, 0644)
// still may replace it in the group's folder, by a new file of the same bytes
// renamed over it. Best effort: a user who may do neither leaves it as it is.
void shareFile(const QString &APath, const QByteArray &ABytes)
{
    const QByteArray name = QFile::encodeName(APath);
    struct stat st {}, folder {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const bool otherGroup = ::stat(QFile::encodeName(QFileInfo(APath).absolutePath()).constData(), &folder) == 0
                            && st.st_gid != folder.st_gid;
    if ((st.st_mode & 07777) == kSharedMode && !otherGroup)
        return;
    if (WriteFileReplacing(APath, ABytes, {kSharedMode, true}) != EACCES)
        return;
    // Not this user's to write: replaced at its own name (a link there is the
    // owner's and stays), and only while it still holds what was read.
    struct stat there {};
    if (::lstat(name.constData(), &there) != 0 || !S_ISREG(there.st_mode))
        return;
    replacepart::TPart part(APath, {kSharedMode, true});
    int readError = 0;
    if (part.write(ABytes) == 0 && part.sync() == 0 && fileBytes(APath, &readError) == ABytes && readError == 0)
        (void)part.putInPlace();
}

// Written only when a setting changed: every run of every user reads it, and
// a rewrite makes the file the writer's.
void save(TMemIniFile &AFile)
{
    IniDocument doc;
    doc.setLines(AFile.getStrings());
    const QByteArray bytes = doc.toBytes(IniEncoding::Utf16LE);
    int readError = 0;
    if (QFileInfo::exists(SystemDef.APPINI) && fileBytes(SystemDef.APPINI, &readError) == bytes && readError == 0) {
        shareFile(SystemDef.APPINI, bytes);
        return;
    }
    if (const int err = WriteFileReplacing(SystemDef.APPINI, bytes, {kSharedMode, true}))
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(SystemDef.APPINI), err);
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
    // A file there that cannot be read is never taken for a missing one: the
    // defaults would replace another user's settings.
    if (QFileInfo::exists(SystemDef.APPINI)) {
        int readError = 0;
        const QByteArray bytes = fileBytes(SystemDef.APPINI, &readError);
        if (readError)
            throw EIniFileException(QStringLiteral("Unable to read %1").arg(SystemDef.APPINI), readError);
        // It holds the password: never left readable by others.
        shareFile(SystemDef.APPINI, bytes);
    }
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
