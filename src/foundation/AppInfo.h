#pragma once
// The application information file "AppInfo.ini" beside the program: which
// accounting product this installation belongs to, its registry key, folders,
// database file names, sibling products and some menu captions. Read once at
// start-up into AppInfo; the main form then copies the folders and file names
// into the product constants and ends the program unless the read answered 1.
#include <QString>

#include <functional>
#include <memory>

class TCustomIniFile;

struct TAppInfoRec {
    QString OEM;                    // Application/OEM; "MervaData" marks the partner edition
    QString Since;                  // Application/Since
    QString ComRegKey;              // Application/RegKey
    QString DuqName;                // Application/Duq
    QString DuqAlias;               // Application/DuqAlias
    int VerMajorDiff = 0;           // Application/VerMajorDiff
    int VerMinorDiff = 0;           // Application/VerMinorDiff
    int VerRevDiff = 0;             // Application/VerRevDiff
    QString VerTest;                // Application/VerTest
    int ZoziveroBlind = 0;          // Application/ZoziveroBlind
    QString CompanyName;            // Company/Name
    QString CompanyZipCode;         // Company/ZipCode
    QString CompanyAddr;            // Company/Addr
    QString CompanyTEL;             // Company/TEL
    QString CompanyFAX;             // Company/FAX
    QString CompanyMail;            // Company/Mail
    QString CompanyURL;             // Company/URL
    QString AppName;                // Zaimu/AppName
    QString AppTitle;               // Zaimu/AppTitle
    QString AppTitle_CL;            // Zaimu/AppTitle_CL
    QString RegKey;                 // Zaimu/RegKey
    QString HomeDir;                // Zaimu/HomeDir
    QString ShareDir;               // Zaimu/ShareDir
    QString ServerDir;              // Zaimu/ServerDir
    QString ServerTempDir;          // Zaimu/ServerTempDir
    QString DataDefFile;            // Zaimu/DataDefFile
    QString DataFile;               // Zaimu/DataFile
    QString DataBackupFile;         // Zaimu/DataBackupFile
    QString DataInitFile;           // Zaimu/DataInitFile: a pattern with one integer
    QString DataIniFile;            // Zaimu/DataIniFile
    int DataListCnt = 0;            // Zaimu/DataListCnt
    QString EChoboAppTitle;         // EChobo/AppTitle
    QString EChoboDir;              // EChobo/DataDir
    QString EChoboWriteDirFmt;      // EChobo/WriteDirFmt
    QString MorlidexAppTitle;       // Morlidex/AppTitle
    QString MorlidexRegKey;         // Morlidex/RegKey
    QString MorlidexDir;            // Morlidex/HomeDir
    QString ZoziveroAppTitle;       // Zozivero/AppTitle
    QString ZoziveroRegKey;         // Zozivero/RegKey
    QString ZoziveroDataDir;        // Zozivero/DataDir
    QString ZoziveroDataBackupFile; // Zozivero/DataBackupFile
    QString MenuDataCon;            // Menu/DataCon
    QString MenuDataCon01;          // Menu/DataCon01
    QString MenuDataCon02;          // Menu/DataCon02
    QString MenuDataCon03;          // Menu/DataCon03
    QString MenuDataConDuq01;       // Menu/DataConDuq01
    QString MenuDataConDuq02;       // Menu/DataConDuq02
    QString WebMorlidexSerever;     // Application/WebMorlidexServer
    QString YojitsuSerever;         // Application/YojitsuServer
    bool YojitsuMenuLimit = false;  // Menu/YojitsuMenuLimit
    QString TavrelClubSerever;      // Application/TavrelClubServer

    bool operator==(const TAppInfoRec &) const = default;
};

// The application information of the process.
extern TAppInfoRec AppInfo;

inline const QString AppInfoFileName = QStringLiteral("AppInfo.ini");

// Results of ReadAppInfoIni.
enum : int {
    AppInfoRead = 1,
    AppInfoMissing = 0,
    AppInfoNoOem = -1,
    AppInfoReadError = -10,
};

// Fills every field with its built-in value.
void SetDefaultAppInfo(TAppInfoRec &info);

// The file "AppInfo.ini" in the folder of the program path.
QString AppInfoIniPath(const QString &programPath);

// Opens the INI file for reading; raises when it cannot be read.
using TAppInfoIniOpener = std::function<std::unique_ptr<TCustomIniFile>(const QString &fileName)>;

// Reads "AppInfo.ini" beside the program. 1 read; 0 no such file (info
// untouched); -1 Application/OEM empty or missing (info holds the built-in
// values, nothing more is read); -10 an error while reading (the fields read
// so far stay). A key that is missing leaves its field empty; integers that
// are not numbers read as 0, DataListCnt as 120; YojitsuMenuLimit is false
// only for the text "false" in any case.
int ReadAppInfoIni(const QString &programPath, TAppInfoRec &info);
// The same with another way of opening the file (tests inject failures here).
int ReadAppInfoIni(const QString &programPath, TAppInfoRec &info, const TAppInfoIniOpener &open);

// The error text the program shows before it ends for a result other than 1;
// empty for 1.
QString AppInfoResultMessage(int result);
