#pragma once
// The system and operator settings of the process. The log-on and the
// system-settings reader fill it; the settings readers and writers walk the
// fields in the order declared here, so keep the order.
//
// Lists of a fixed length are 0-based (entry n is index n - 1) unless their
// type names another range.
#include "foundation/AccEnums.h"
#include "foundation/RangeArray.h"

#include <QString>
#include <Qt>

#include <array>

class QFont;

// Report subtitles are addressed 1..3 throughout the report settings.
using TSubTitles = TRangeArray<QString, 1, 3>;
// Two 32-bit values of an input-control setting: entry 1 summary, entry 2 partner.
using TImpCtrlPair = std::array<int, 2>;

struct TSystemDef {
    // Identity and folders.
    int GROUPID = 0;
    QString APPINI;
    QString SYSUSER;
    QString SYSTEM;
    QString USER;
    QString APPDATA;
    QString ROOT;
    QString EXEPATH;
    QString FORM;
    QString IMAGE;
    QString HELP;
    QString SQL;
    QString CONF;
    QString INI;
    QString LOG;
    QString APPTEMP;
    QString TEMP;
    QString TEMP_IMAGE;
    QString PROGRAMFILES;
    QString EVIEW_DATA;

    // Database access.
    QString IBPATHDEF;
    QString IBPATHDAT;
    QString SERVERNAME;
    bool GOGLOBAL = false;
    bool GROUP = false;
    bool ANONYMOUS = false;
    bool PLURALDB = false;
    QString IBUSER;
    QString PASWORD;
    QString ROLE;
    QString SERIAL;
    QString PCNAME;

    // Operator.
    int OPCODE = 0;
    int OPCODE2 = 0;
    QString OPNAME;
    int OPLevel = 0;
    bool OPAccount = false;
    QString OPSCODE;
    bool OPMyNumberAdm = false;
    bool OPSyouninsya = false;
    int ACCCLAS = 0;
    QString DEFOPSCODE;
    int ACCTIME = 0;

    // Office of the operator.
    QString USERNAME;
    QString POST;
    QString ADD1;
    QString ADD2;
    QString TEL;
    QString MAIL;

    // Display.
    bool FormSizeInit = false;
    QString FontName;
    int FontSize = 0;
    int FontStyle = 0;
    int FontCharSet = 0;
    int FontHeight = 0;
    int GridResize = 0;
    int ShowHint = 0;
    int GridMaxRow = 0;
    int GridRsiz = 0;
    int PanelColor = 0;
    int PanelBackColor = 0;
    int MenuPrintSw = 0;
    int ColHeaderColor = 0;
    int FixedTopColor = 0;
    int RowHeaderColor = 0;
    int FixedLeftColor = 0;
    int ActiveColor = 0;
    int ClientColor = 0;
    int ClientColor1 = 0;
    int ClientColor2 = 0;
    int ClientColor3 = 0;
    int TotalColor = 0;
    int ColHeaderGradColor1 = 0;
    int ColHeaderGradColor2 = 0;
    int ForeColor = 0;
    int BorderColor = 0;
    int ThruBorderColor = 0;

    // Printing.
    QString PrinterName;
    int PreviewZOOM = 0;
    int PrintFontType = 0;
    int NetColor1 = 0;
    int NetColor2 = 0;
    int LineColor1 = 0;
    int LineColor2 = 0;

    // Entry and dictionary options.
    int HojWait = 0;
    int DicSwitch = 0;
    int DicTekAuto = 0;
    int DicTorAuto = 0;
    int DicUsednt = 0;
    int DicType = 0;
    int DicNum1 = 0;
    int DicNum2 = 0;
    int DicSortType = 0;
    int DicTekAutoAdd = 0;
    int DicTorAutoAdd = 0;
    int UserPrint = 0;
    int SwkTotal = 0;
    int SwkLine = 0;
    int SwkTorokuKakunin = 0;
    int ZeigakuSanko = 0;
    int KingakuPlus = 0;
    int ZeroPrint = 0;
    int SankakuPlus = 0;
    int FusainoBuKaiPage = 0;
    int KessansyoSotowaku = 0;
    int Reserve1 = 0;
    int Reserve2 = 0;
    int Reserve3 = 0;
    int Reserve4 = 0;
    int Reserve5 = 0;
    QString SSTR;

    // Program identity and window.
    QString AppName;
    QString AppPsName;
    QString AppNameA;
    QString AppVersion;
    int AppVerMajor = 0;
    int AppVerMinor = 0;
    int AppVerRev = 0;
    int AppVerBuild = 0;
    int AppVersionUp = 0;
    int AppTop = 0;
    int AppLeft = 0;
    int AppWidth = 0;
    int AppHeight = 0;
    QString DataVersion;
    int OSVersion = 0;
    QFont *DefaultFont = nullptr; // created and freed by the main form
    QFont *NowFont = nullptr;
    int MenuBarHeight = 0;
    int ControlBarHeight = 0;
    int FlameHeight = 0;
    int TittleHeight = 0;
    int ChoseiPixcel = 0;
    int ShowDataSentaku = 0;
    QString ZenkaiDrive;
    int LastMenu = 0;
    QString OneTimeDataPath;
    Qt::WindowState ZenkaiMenuWinState = Qt::WindowNoState;
    bool DataUpFlg = false;

    // Office print block.
    QString Jimusho;
    QString JimushoAddr;
    QString JimushoTel;
    int JimushoPrint = 0;
    int JimushoPrintItem = 0;
    int JimushoPrintItem02 = 0;

    // Behaviour switches.
    int KyoyuDataAutoCopy = 0; // automatic handling of shared-server data
    int KyoyuListKousin = 0;
    int SyohyoKirikae = 0;
    int SotaiSiwakeNoHyoji = 0;
    int BunsekiOutputGyoChosei = 0;
    int MotochoSaisyuGyoZanOut = 0;
    int SiwakeDefHizukeHyoji = 0;
    int DataSeigenNasi = 0;
    int MotochoInputModeZanHyoji = 0;
    int NengoSwitch = 0; // 1: dates are shown in era form
    int BunsekiNendoOrder = 0;
    int NextItemKeyPlus = 0;
    TVqKamokuCodeLen KCodeLenMode = vqkcLen4;
    TVqKamokuCodeLen HCodeLenMode = vqkcLen4;
    TVqKamokuCodeLen BCodeLenMode = vqkcLen4;
    TVqSwkHizukeFocus SwkHizukeFocus = vqsfYY;
    int DataHasonFlg = 0;   // 1 after a validation found the data set damaged
    int DataHasonCheck = 0; // 1: validate a data set when it is opened

    // Report titles.
    int SisanhyoSyukei_OutputKbn = 0;
    int MotochoTitle_OutputKbn = 0;
    int SisanhyoBS_KaipageKbn = 0;
    int SisanhyoTitle_OutputKbn = 0;
    QString SisanhyoTitle;
    TSubTitles SisanhyoSubTitle_BS;
    TSubTitles SisanhyoSubTitle_Sisan;
    TSubTitles SisanhyoSubTitle_Fusai;
    TSubTitles SisanhyoSubTitle_PL;
    TSubTitles SisanhyoSubTitle_Hanbai;

    // Further switches.
    int DataPlaceRec = 0;
    int TekiyoEditMode = 0;
    int Motocho1Gyo = 0;
    int MotochoFusenMark = 0;
    int RensoJisyoFilterKbn = 0;
    int SisanhyoJigyoNendo_OutputKbn = 0;
    QString IBPATHDAT_Kyoyu; // shared-server path of the open data set
    int DicTekiyoNasi = 0;
    int DicTorihikiNasi = 0;
    int SiwakechoUramenKeisen = 0;
    int SiwakechoTCodeOut = 0;
    int KessansyoTegataSosai = 0;
    int KessansyoHanbaihiKumikomi = 0;
    int SisanhyoOutputGyoChosei = 0;
    int OPSitenColor = 0;
    int RensoDicInputKbn = 0;
    int RensoDicSortType = 0;
    QString SERVER_TEMP;
    int SystemDBVerMajor = 0;
    int SystemDBVerMinor = 0;
    int SystemDBVerRev = 0;
    int SisanhyoKikan_OutputKbn = 0;
    QString Sisanhyo2KiTitle;
    int SiwakeGroupTeisei = 0;
    TImpCtrlPair ImpCtrl_Jisyo{};
    TImpCtrlPair ImpCtrl_JisyoRenso{};
    TImpCtrlPair ImpCtrl_JisyoAuto{};
    TImpCtrlPair ImpCtrl_JisyoNasi{};
    int SeizoGenkaGokei_OutputKbn = 0;
    int Sisanhyo_ClipboardFormType = 0;
};
