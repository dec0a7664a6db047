#pragma once
// Information of the open company data set. The company-information reader
// fills it after a connection; it is cleared when no data set is open.
//
// Lists of a fixed length are 0-based: entry n (as the settings name it,
// e.g. "YAKUMEI2" or the second fiscal year) is index n - 1. KISHU_A and its
// siblings hold the current year at 0, the prior year at 1, the year before
// last at 2.
#include "foundation/AccEnums.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

#include <QString>

#include <array>
#include <cstdint>

struct TACCINF {
    // Identity.
    int GROUPID = 0;
    QString ENTTEXT;
    QString SERIAL;
    int TANTOU = 0;
    int GYOUSHU = 0;
    int DATATYPE = 0;
    QString DATATYPENAME;
    int CODETYPE = 0;
    QString CODETYPENAME;
    int SISETCNT = 0; // facilities
    int BUMCNT = 0;   // departments

    // Company.
    QString SCODE1;
    QString SCODE2;
    QString SKANA;
    QString SHOUGOU;
    QString POST;
    QString ADD1;
    QString ADD2;
    QString TEL;
    QString AO_ADD1;
    QString AO_ADD2;
    QString AO_KANA;
    QString AO_SIMEI;
    QString AO_GYOUSHU;
    QString AO_YAGO;
    QString AO_KANYU;
    QString AO_TEL;
    QString AO_SHOKUGYO1;
    QString AO_SHOKUGYO2;
    QString MAIL;

    // Fiscal year.
    TDateTime zzKISHU; // start of the year before last
    TDateTime zKISHU;  // start of the prior year
    int NENDO = 0;
    TDateTime KISHU;  // period start
    TDateTime KIMATU; // period end
    TDateTime KAISI;
    int SIME = 0; // closing day 1..28, 99 = month end
    int KAISINO = 0;
    int StartMNum = 0;
    int EndMNum = 0;
    int StartMNum12 = 0;
    int EndMNum12 = 0;
    int GENGOU_FLG = 0;
    int GENGOU_HOSEI = 0;
    QString GENGOU_NAME;
    std::array<QString, 3> YAKUMEI{};

    // Tax-rate history per rate step: old rate, new rate, change date.
    std::array<Currency, 5> OLD_TAX_RATE{};
    std::array<Currency, 5> NEW_TAX_RATE{};
    std::array<TDateTime, 5> CHG_DAYS{};

    // Audit and settings.
    TDateTime KANSA_FIXDATE;
    bool KANSA_FIXKessanSiwake = false;
    TDateTime KANSA_DATE;
    int CALCU = 0;
    int TAXU_HASUU = 0; // rounding of received tax
    int TAXH_HASUU = 0; // rounding of paid tax
    int TAXDEFUH = 0;
    int TAXKANNI = 0;
    int TAXJIGYOU = 0;
    int GENKAPRINT = 0;
    int KANSA_LOCK = 0;
    int TEGATADICSW = 0;
    int KESSAN_KIKAN = 0;
    int CASHFLOW_KIKAN1 = 0;
    int CASHFLOW_KIKAN2 = 0;
    int CASHFLOW_SYUKEI = 0;
    int SDAI_HASUU1 = 0;
    int SDAI_HASUU2 = 0;
    int SDAI_HASUU3 = 0;
    int CONVERT = 0;
    int SHOUHYOU = 0;
    int ShouhyouEcho = 0;
    int SITEN_KANRI = 0;
    int BUMON_KANRI = 0;
    int DATALOCK = 0;
    int SEIZOGENKA_USE = 0;

    // Manufacturing-cost titles.
    QString SEIZOGENKA_TITLE;
    QString SEIZOGENKA_TOUKISEIZOGENKA;
    QString SEIZOGENKA_ZAIRYOHI;
    QString SEIZOGENKA_ROUMUHI;
    QString SEIZOGENKA_SEIZOKEIHI;
    QString SEIZOGENKA_TOUKISEIZOGENKA_SUM;
    QString SEIZOGENKA_ZAIRYOHI_SUM;
    QString SEIZOGENKA_ROUMUHI_SUM;
    QString SEIZOGENKA_SEIZOKEIHI_SUM;
    QString SEIZOGENKA_TOUKISEIZOHIYOU_SUM;

    // Access. Never shown or logged.
    QString PASWORD;
    QString WEB_HOLDER;
    std::array<QString, 6> PASWORD2{};
    std::array<QString, 6> WEB_HOLDER2{};

    // Special account codes and their user codes.
    QString GENKIN;
    QString KARIHARAIZ;
    QString KARIUKEZ;
    QString SHOKUTI;
    QString ZENKIKURIKOSI;
    QString JIGYOKASI;
    QString JIGYOKARI;
    QString MOTOIREKIN;
    QString KYUYO;
    QString SYOYO;
    QString SYOYO_HIKIATE;
    QString TAISYOKU_KYUFU;
    QString UC_GENKIN;
    QString UC_KARIHARAIZ;
    QString UC_KARIUKEZ;
    QString UC_SHOKUTI;
    QString UC_ZENKIKURIKOSI;
    QString UC_JIGYOKASI;
    QString UC_JIGYOKARI;
    QString UC_MOTOIREKIN;
    QString UC_KYUYO;
    QString UC_SYOYO;
    QString UC_SYOYO_HIKIATE;
    QString UC_TAISYOKU_KYUFU;
    QString FUMEI_KCODE;
    QString UC_FUMEI_KCODE;

    // Kinds and periods.
    int SWKNO_KIRIKAE = 0;
    TVqZaimuDataType ZaimuDataType = vqztBasic;
    int SITEN_HonbuUse = 0;
    std::array<TDateTime, 3> KISHU_A{};
    std::array<TDateTime, 3> KIMATU_A{};
    std::array<TDateTime, 3> KAISI_A{};
    std::array<int, 3> KikanTsukisu{}; // months per fiscal year
    int KakoMeisaiUse = 0;
    std::uint8_t GassanDataKbn = 0; // merge kind
    int GassanChildCnt = 0;
    TVqKamokuCodeLen KCodeLenMode = vqkcLen4;
    TVqKamokuCodeLen HCodeLenMode = vqkcLen4;
    TVqKamokuCodeLen BCodeLenMode = vqkcLen4;
    bool CashOn_ToukiZan = false;
    bool CashOn_KakoZan = false;
    int KimatuZeinukiKbn = 0;
    int KimatuZeinukiSeiseiZumi = 0;
    QString DataPassword; // the data set's own password, decoded
    int PrintKikanUse = 0;
    TDateTime PrintKISHU;
    TDateTime PrintKIMATU;

    // Bills.
    QString UKETORI_TEGATA;
    QString WARIBIKI_TEGATA;
    QString URAGAKI_TEGATA;
    QString UC_UKETORI_TEGATA;
    QString UC_WARIBIKI_TEGATA;
    QString UC_URAGAKI_TEGATA;
    std::array<int, 3> TAXDEFUH_A{};
    QString SEIZOGENKA_GAICHUHI;
    QString SEIZOGENKA_GAICHUHI_SUM;

    // Version and options.
    int DataVerMajor = 0;
    int DataVerMinor = 0;
    int DataVerRev = 0;
    int KobetuGenka_Use = 0;
    QString KobetuGenkaAlias;
    TVqKobetuGenkaCodeLen KobetuGenkaLenMode = vqkbLen3;
    int UseMyNumberKbn = 0;
    QString MyNumberPassWord;
    QString MyNumber;
    int UseMorlidexCloudKbn = 0;
    int OutputSwkRecKbn = 0;
    int CLOUD_LINE = 0; // cloud-share area 1..10, 0 none
    TDateTime CLOUD_TIME;
    std::array<bool, 5> UseZeiritu{}; // which tax rates the data set uses
    int Read_Only = 0;
    std::array<TDateTime, 4> KessanHizuke{};

    // Whether a facility carries a link code ("RENDOCODE=" in its extra text);
    // set by the company-information reader.
    bool UseTavrelClub_RendoCD = false;

    bool operator==(const TACCINF &) const = default;
};
