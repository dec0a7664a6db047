/*
 * Defines the shared variables with their start-up values and puts them back on request.
 * resetGlobals repeats the initial value of each definition here, so a variable added or changed
 * needs the same change there. It assigns to the existing objects, so references to the records
 * stay valid.
 */
#include "foundation/GlobalRecords.h"

#include "foundation/AppInfo.h"
#include "foundation/ProductConstants.h"

TSystemDef SystemDef;
TACCINF AccInf;
TVqAppType AppType = vqatSA;
std::uint8_t SeihinKbn = 0;
std::uint8_t MervaDataFlg = 0;
std::uint8_t SbcKind = 0;
int DataAccessKbn = 0;
std::atomic<bool> IBFatalErrorFlg{false};
TFormatSettings JpFormatSettings = MakeJpFormatSettings();
QString DataVersionText;
TSWKUPLIST SwkUpList;
int DbPort = DefaultDbPort;
QString DbCharSet = QStringLiteral("UTF8");
QStringList SharedStrings;

TFormatSettings MakeJpFormatSettings()
{
    // Starts from the constructor's values, not from the FormatSettings global, so
    // JpFormatSettings does not depend on which file's globals are initialised first.
    TFormatSettings fs;
    fs.DateSeparator = u'/';
    fs.TimeSeparator = u':';
    fs.ShortDateFormat = QStringLiteral("YYYY/MM/DD");
    fs.LongDateFormat = QStringLiteral("YYYY年MM月DD日");
    fs.ShortTimeFormat = QStringLiteral("hh:mm");
    fs.LongTimeFormat = QStringLiteral("hh:mm:ss");
    return fs;
}

void ClearAccInf()
{
    AccInf = TACCINF{};
}

void resetGlobals()
{
    FormatSettings = TFormatSettings::processDefaults();
    JpFormatSettings = MakeJpFormatSettings();
    SystemDef = TSystemDef{};
    ClearAccInf();
    AppType = vqatSA;
    SeihinKbn = 0;
    MervaDataFlg = 0;
    SbcKind = 0;
    DataAccessKbn = 0;
    IBFatalErrorFlg = false;
    DataVersionText.clear();
    SwkUpList.clear();
    DbPort = DefaultDbPort;
    DbCharSet = DefaultDbCharSet;
    SharedStrings.clear();
    ResetProductConstants();
    AppInfo = TAppInfoRec{};
}
