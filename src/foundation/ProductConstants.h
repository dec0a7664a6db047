#pragma once
// Product constants: file names, folders and counts of the accounting
// product this program belongs to, and the fixed name tables.
//
// The file names and folders start with built-in values; at start-up the main
// form replaces them with the values of the application information file
// (SetProductConstants). They are held in one writable record so that the
// replacement and a reset are explicit.
#include <QString>
#include <QStringView>

#include <array>

struct TAppInfoRec;

// Template kinds of the empty data sets that new data starts from.
inline constexpr std::array<int, 6> DataInitKinds = {11, 21, 22, 23, 24, 31};
// The kind whose template keeps its built-in name whatever the application
// information file says.
inline constexpr int FixedDataInitKind = 24;

// Entries of TProductConstants::Colors that the partner edition replaces.
inline constexpr std::array<int, 3> ThemeColorIndexes = {6, 7, 8};
inline constexpr std::array<int, 3> PartnerThemeColors = {0xF2FFEE, 0xD6FFC8, 0x008000};

struct TProductConstants {
    QString CompanyName;   // maker folder word                 <- Company/Name
    QString CompanyURL;    // maker web address                 <- Company/URL
    QString OptionURL;     // option information page (nothing supplies one)
    QString Since;         // range of years of the product line <- Application/Since
    QString AppName;       // product folder, name of the connection settings file <- Zaimu/AppName
    QString HomeDir;       // product home folder               <- Zaimu/HomeDir
    QString EChoboDir;     // electronic-books folder           <- EChobo/DataDir
    QString MorlidexDir;   // compass folder                    <- Morlidex/HomeDir
    QString ShareDir;      // share folder                      <- Zaimu/ShareDir
    QString ServerDir;     // server data folder                <- Zaimu/ServerDir
    QString ServerTempDir; // server temporary folder           <- Zaimu/ServerTempDir
    QString DataDefFile;   // system database file              <- Zaimu/DataDefFile
    QString DataFile;      // data-set database file            <- Zaimu/DataFile
    QString DataBackupFile;// data-set backup file              <- Zaimu/DataBackupFile
    QString DataIniFile;   // data-set INI file                 <- Zaimu/DataIniFile
    // New-data templates in the order of DataInitKinds   <- Zaimu/DataInitFile
    // formatted with the kind (all but FixedDataInitKind).
    std::array<QString, 6> DataInitFiles;
    QString EChoboExe;              // electronic-books program (never replaced)
    QString ZoziveroDataDir;        // cash-book data folder     <- Zozivero/DataDir
    QString ZoziveroDataBackupFile; // cash-book backup file     <- Zozivero/DataBackupFile
    QString DataBackupFile2;        // second data-set backup name (never replaced)
    int DataListCnt = 0;            // data-list row count       <- Zaimu/DataListCnt
    bool OptionBlind = false;       // <- Application/ZoziveroBlind = 1
    // 24-bit colours, blue in the high byte; entries ThemeColorIndexes are the
    // theme colours of the settings reader and the data-selection dialog.
    std::array<int, 11> Colors{};

    // The template name of a kind of DataInitKinds; empty for any other kind.
    QString dataInitFile(int kind) const;

    bool operator==(const TProductConstants &) const = default;
};

// The product constants of the process.
extern TProductConstants ProductConst;

// The built-in values.
TProductConstants DefaultProductConstants();
void ResetProductConstants();

// Copies the folder and file names of the application information into the
// product constants; the template of kind 24 and the never-replaced names keep
// their values. In the partner edition (MervaDataFlg 1 or 2) the theme colours
// become PartnerThemeColors.
void SetProductConstants(const TAppInfoRec &info);

// Expands a file-name pattern with one integer the way the product's pattern
// texts are written: "%d" with an optional "-", width and ".precision"
// (precision pads with zeros), "%%" for a percent sign. Any other "%" sequence
// is copied unchanged, so a pattern from a file can never misbehave.
QString FormatNumberPattern(const QString &pattern, int value);

// Fixed name tables.

// Server-based computing solutions by SbcKind 1..3 (entry SbcKind - 1).
inline constexpr std::array<QStringView, 3> SbcKindNames = {u"GO-Global", u"RDS", u"XenDesktop"};
// The name of a server-based kind; empty for 0 and unknown kinds.
QString SbcKindName(int kind);

// Bare captions of the function-key buttons of the data dialogs, then the sort marks.
inline constexpr std::array<QStringView, 15> FKeyCaptions = {
    u"ESC:", u"F1:", u"F2:", u"F3:", u"F4:", u"F5:", u"F6:", u"F7:",
    u"F8:", u"F9:", u"F10:", u"F11:", u"F12:", u"▲", u"▼"};

// Print fonts by print font type 0 and 1.
inline constexpr std::array<QStringView, 2> PrintFontNames = {u"ＭＳ 明朝", u"ＭＳ ゴシック"};

// Data kinds.
inline constexpr std::array<QStringView, 6> DataKindNames = {
    u"法人", u"個人(一般)", u"個人(不動産)", u"医療法人", u"個人(クリニック)", u"個人(農業)"};

// Whole-company caption of the facility list by AccInf.DATATYPE 1..3 (entry DATATYPE - 1).
inline constexpr std::array<QStringView, 3> WholeCompanyCaptions = {u"法人全体", u"総体", u"法人全体"};

// Medical business kinds: entry 0 the whole company, 1..4 the kinds.
inline constexpr std::array<QStringView, 5> MedicalBusinessKindNames = {
    u"法人全体", u"病院・診療所", u"老人保健施設", u"指定訪問看護", u"その他の事業"};

struct TMedicalFacilityKind {
    QStringView Name;
    int Flag;
};
// Medical facility kinds with the flag value each stands for.
inline constexpr std::array<TMedicalFacilityKind, 5> MedicalFacilityKinds = {{
    {u"病院", 8}, {u"診療所", 8}, {u"老健", 4}, {u"訪問看護", 2}, {u"その他", 1}}};

// Business kinds of the simplified tax method 1..6 (entry kind - 1).
inline constexpr std::array<QStringView, 6> SimplifiedBusinessKindNames = {
    u"第一種事業", u"第二種事業", u"第三種事業", u"第四種事業", u"第五種事業", u"第六種事業"};
