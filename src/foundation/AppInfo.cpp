/*
 * Fills a TAppInfoRec with the product's names, folders, file names and menu texts from an INI
 * file beside the program. ReadAppInfoIni derives the path, opens the file through a replaceable
 * opener and reads the OEM name first, since that decides whether the other keys are read or the
 * built-in defaults are used. Failures come back as result codes, not exceptions, and
 * AppInfoResultMessage turns a code into the text for the user. The functions work on the record
 * passed in and do not touch the global AppInfo by themselves.
 */
#include "foundation/AppInfo.h"

#include "platform/os/IniFile.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

TAppInfoRec AppInfo;

namespace {

// Key names such as AppTitle, RegKey and HomeDir occur in more than one section, so the section
// decides which field a value reaches.
const QString SecApplication = QStringLiteral("Application");
const QString SecCompany = QStringLiteral("Company");
const QString SecZaimu = QStringLiteral("Zaimu");
const QString SecEChobo = QStringLiteral("EChobo");
const QString SecMorlidex = QStringLiteral("Morlidex");
const QString SecZozivero = QStringLiteral("Zozivero");
const QString SecMenu = QStringLiteral("Menu");

// Shared by readAll, for a file without the DataListCnt key, and by SetDefaultAppInfo, so both
// paths give the same count.
constexpr int DefaultDataListCnt = 120;

// The default opener. Its exception does not reach the caller of ReadAppInfoIni, which turns it
// into AppInfoReadError.
std::unique_ptr<TCustomIniFile> openIniForReading(const QString &fileName)
{
    // The INI reader treats a file it cannot read as empty; here that must be
    // an error, not an installation without an edition name.
    QFile probe(fileName);
    // The isFile test also refuses a folder of that name, which the exists check in ReadAppInfoIni
    // lets through.
    if (!QFileInfo(fileName).isFile() || !probe.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + fileName.toStdString());
    probe.close();
    return std::make_unique<TMemIniFile>(fileName);
}

// Copies every key except OEM, which the caller has read already. A missing text key stores an
// empty string over whatever the field held; the texts of SetDefaultAppInfo are not used as
// fallbacks here.
void readAll(const TCustomIniFile &ini, TAppInfoRec &info)
{
    auto text = [&ini](const QString &section, const char *key) {
        return ini.readString(section, QString::fromLatin1(key), QString());
    };

    const QString &A = SecApplication;
    info.Since = text(A, "Since");
    info.ComRegKey = text(A, "RegKey");
    info.DuqName = text(A, "Duq");
    info.DuqAlias = text(A, "DuqAlias");
    info.VerMajorDiff = ini.readInteger(A, QStringLiteral("VerMajorDiff"), 0);
    info.VerMinorDiff = ini.readInteger(A, QStringLiteral("VerMinorDiff"), 0);
    info.VerRevDiff = ini.readInteger(A, QStringLiteral("VerRevDiff"), 0);
    info.VerTest = text(A, "VerTest");
    info.ZoziveroBlind = ini.readInteger(A, QStringLiteral("ZoziveroBlind"), 0);
    // The key in the file is spelled differently from the field. The key string has to stay as
    // installed files have it, or the value is read as empty.
    info.WebMorlidexSerever = text(A, "WebMorlidexServer");
    info.YojitsuSerever = text(A, "YojitsuServer");
    info.TavrelClubSerever = text(A, "TavrelClubServer");

    const QString &C = SecCompany;
    info.CompanyName = text(C, "Name");
    info.CompanyZipCode = text(C, "ZipCode");
    info.CompanyAddr = text(C, "Addr");
    info.CompanyTEL = text(C, "TEL");
    info.CompanyFAX = text(C, "FAX");
    info.CompanyMail = text(C, "Mail");
    info.CompanyURL = text(C, "URL");

    const QString &Z = SecZaimu;
    info.AppName = text(Z, "AppName");
    info.AppTitle = text(Z, "AppTitle");
    info.AppTitle_CL = text(Z, "AppTitle_CL");
    info.RegKey = text(Z, "RegKey");
    info.HomeDir = text(Z, "HomeDir");
    info.ShareDir = text(Z, "ShareDir");
    info.ServerDir = text(Z, "ServerDir");
    info.ServerTempDir = text(Z, "ServerTempDir");
    info.DataDefFile = text(Z, "DataDefFile");
    info.DataFile = text(Z, "DataFile");
    info.DataBackupFile = text(Z, "DataBackupFile");
    info.DataInitFile = text(Z, "DataInitFile");
    info.DataIniFile = text(Z, "DataIniFile");
    info.DataListCnt = ini.readInteger(Z, QStringLiteral("DataListCnt"), DefaultDataListCnt);

    const QString &E = SecEChobo;
    info.EChoboAppTitle = text(E, "AppTitle");
    info.EChoboDir = text(E, "DataDir");
    info.EChoboWriteDirFmt = text(E, "WriteDirFmt");

    const QString &M = SecMorlidex;
    info.MorlidexAppTitle = text(M, "AppTitle");
    info.MorlidexRegKey = text(M, "RegKey");
    info.MorlidexDir = text(M, "HomeDir");

    const QString &O = SecZozivero;
    info.ZoziveroAppTitle = text(O, "AppTitle");
    info.ZoziveroRegKey = text(O, "RegKey");
    info.ZoziveroDataDir = text(O, "DataDir");
    info.ZoziveroDataBackupFile = text(O, "DataBackupFile");

    const QString &N = SecMenu;
    info.MenuDataCon = text(N, "DataCon");
    info.MenuDataCon01 = text(N, "DataCon01");
    info.MenuDataCon02 = text(N, "DataCon02");
    info.MenuDataCon03 = text(N, "DataCon03");
    info.MenuDataConDuq01 = text(N, "DataConDuq01");
    info.MenuDataConDuq02 = text(N, "DataConDuq02");
    // Only the word "false", in upper or lower case, switches the limit off. A missing key, an
    // empty value or "0" leaves it on, in line with the default.
    info.YojitsuMenuLimit = text(N, "YojitsuMenuLimit").toLower() != QLatin1String("false");
}

} // namespace

// Sets the whole record for a file that names no OEM. A field added to readAll needs a line here
// too, or it keeps its previous value on that path.
void SetDefaultAppInfo(TAppInfoRec &info)
{
    // Not empty, so a record holding the defaults differs from one whose OEM was read as empty.
    info.OEM = QStringLiteral("-");
    info.Since = QString();
    info.ComRegKey = QStringLiteral("\\SOFTWARE\\ZEMBRA");
    info.DuqName = QStringLiteral("ＤｕＱキーステーション");
    info.DuqAlias = QStringLiteral("ＤｕＱ");
    info.VerMajorDiff = 0;
    info.VerMinorDiff = 0;
    info.VerRevDiff = 0;
    info.VerTest = QString();
    info.ZoziveroBlind = 0;
    // Maker data is not built in; an installation names its maker in the file.
    info.CompanyName = QString();
    info.CompanyZipCode = QString();
    info.CompanyAddr = QString();
    info.CompanyTEL = QString();
    info.CompanyFAX = QString();
    info.CompanyMail = QString();
    info.CompanyURL = QStringLiteral("https://example.invalid/");
    info.AppName = QStringLiteral("tvzaimu");
    info.AppTitle = QStringLiteral("タヴレル財務");
    info.AppTitle_CL = QStringLiteral("顧問先版");
    info.RegKey = QStringLiteral("TAVRELZAIMU");
    info.HomeDir = QStringLiteral("zembra\\zovizavidiv2");
    info.ShareDir = QStringLiteral("zovizavidiv2");
    info.ServerDir = QStringLiteral("\\zovizavidiv2\\data");
    info.ServerTempDir = QStringLiteral("\\zovizavidiv2\\temp");
    info.DataDefFile = QStringLiteral("tvaccdef2.fdb");
    info.DataFile = QStringLiteral("tvacc2.fdb");
    info.DataBackupFile = QStringLiteral("tvacc2.fbk");
    // A pattern, not a finished file name: the number has to be formatted in before use.
    // EChoboWriteDirFmt is one as well; by printf rules 3 turns "tvx%.2dcd" into "tvx03cd".
    info.DataInitFile = QStringLiteral("init_acc%d.fbk");
    info.DataIniFile = QStringLiteral("tvacc2.ini");
    info.DataListCnt = DefaultDataListCnt;
    info.EChoboAppTitle = QStringLiteral("電子帳簿");
    info.EChoboDir = QStringLiteral("tvxview");
    info.EChoboWriteDirFmt = QStringLiteral("tvx%.2dcd");
    info.MorlidexAppTitle = QStringLiteral("モルリデクス");
    info.MorlidexRegKey = QStringLiteral("MORLIDEX");
    info.MorlidexDir = QStringLiteral("zembra\\zovizavidiv2");
    info.ZoziveroAppTitle = QStringLiteral("タヴレル現金出納帳");
    info.ZoziveroRegKey = QStringLiteral("ZOZIVERO");
    info.ZoziveroDataDir = QStringLiteral("cb_data");
    info.ZoziveroDataBackupFile = QStringLiteral("tvcashbook.fbk");
    info.MenuDataCon = QStringLiteral("データ通信");
    info.MenuDataCon01 = QStringLiteral("データ送信");
    info.MenuDataCon02 = QStringLiteral("データ受信");
    info.MenuDataCon03 = QStringLiteral("通信設定");
    info.MenuDataConDuq01 = QStringLiteral("ＤｕＱ保存");
    info.MenuDataConDuq02 = QStringLiteral("ＤｕＱ復元");
    info.WebMorlidexSerever = QStringLiteral("example.invalid");
    info.YojitsuSerever = QStringLiteral("example.invalid");
    info.YojitsuMenuLimit = true;
    info.TavrelClubSerever = QStringLiteral("example.invalid");
}

QString AppInfoIniPath(const QString &programPath)
{
    // path() works on the text alone and gives "." for a bare program name. It ends in a slash
    // only for the root folder, so the test below avoids a doubled one there.
    QString folder = QFileInfo(programPath).path();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + AppInfoFileName;
}

int ReadAppInfoIni(const QString &programPath, TAppInfoRec &info)
{
    return ReadAppInfoIni(programPath, info, openIniForReading);
}

// Only AppInfoRead means that the values came from the file. AppInfoMissing leaves info untouched,
// and so does an opener that throws or answers nullptr, both reported as AppInfoReadError.
int ReadAppInfoIni(const QString &programPath, TAppInfoRec &info, const TAppInfoIniOpener &open)
{
    const QString fileName = AppInfoIniPath(programPath);
    if (!QFileInfo::exists(fileName))
        return AppInfoMissing;
    try {
        const std::unique_ptr<TCustomIniFile> ini = open(fileName);
        if (!ini)
            return AppInfoReadError;
        info.OEM = ini->readString(SecApplication, QStringLiteral("OEM"), QString());
        if (info.OEM.isEmpty()) {
            // Overwrites the OEM just read as empty too. Other keys in such a file are ignored,
            // even when they have values.
            SetDefaultAppInfo(info);
            return AppInfoNoOem;
        }
        readAll(*ini, info);
        return AppInfoRead;
    } catch (...) {
        // readAll writes straight into info, so an exception halfway leaves the earlier fields new
        // and the later ones as they were.
        return AppInfoReadError;
    }
}

QString AppInfoResultMessage(int result)
{
    // Any code from AppInfoRead upwards counts as success and has no text. A code matched by none
    // of the tests, AppInfoReadError among them, gets the last message.
    if (result == AppInfoRead || result > AppInfoRead)
        return QString();
    if (result == AppInfoMissing)
        return QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\r"
                              "アプリケーションを強制終了します。");
    if (result == AppInfoNoOem)
        return QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)の値を参照できませんでした。\r"
                              "アプリケーションを強制終了します。");
    return QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)を参照できませんでした。\r"
                          "アプリケーションを強制終了します。");
}
