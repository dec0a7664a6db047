#pragma once
// Records of one consumption-tax calculation pass: the parameters and journal
// aggregates (TTAXPAR), the lines of the return (TSinkokusyo), the worksheets
// of the special calculations and the refund-statement details. The attached
// forms are in FuhyoRecords.h; TTaxRunContext holds one of each.
//
// Rates and ratios held in Currency are percentages ("3.0" is 3 %) unless a
// field says it is a fraction. Every record starts zeroed.
#include "foundation/RangeArray.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

#include <QList>
#include <QString>

// Journal aggregate by [rate column 0..4][tax-code row 0..106]. Rate columns
// of the current forms: 0 = 3 %, 1 = 5 %, 2 = 8 %, 3 = reduced 8 %, 4 = 10 %.
// Row 0 collects codes without a row; row 106 stays 0.
using TTaxAggregateRow = TRangeArray<Currency, 0, 106>;
using TTaxAggregate = TRangeArray<TTaxAggregateRow, 0, 4>;

inline constexpr int TaxRateColumnLow = 0;
inline constexpr int TaxRateColumnHigh = 4;
inline constexpr int TaxCodeRowLow = 0;
inline constexpr int TaxCodeRowHigh = 106;

// Parameters and aggregates of one calculation pass.
struct TTAXPAR {
    int SinkokuYousikiKbn = 0; // form generation: 0 oldest, 1..3 from 2014-04-01,
                               // 4..6 from 2019-10-01, 7 from 2023-10-01
    int SINKOKU_KUB = 0;       // 0 final, 1 interim, 2 amended
    QString SINKOKU_NAM;       // "確定", "中間", "修正"
    TDateTime Now;             // when the settings were read
    QString ST;                // "手書" selects the hand-written path
    QString SCODE;             // facility restricting the aggregation; empty = all
    bool OCR = false;
    QString GENKOUJO;
    bool TOKUREI = false;
    int TokureiSyurui = 0;
    int KANKEISAN = 0;
    QString KSFLG;
    bool TUMIAGE = false;      // accumulation method for sales tax
    TDateTime TEISHJTU;
    TDateTime KAISI;           // first day of the taxable period
    TDateTime OWARI;           // last day of the taxable period
    Currency MENZ;
    Currency GENA;
    Currency GENB;
    int KAZE = 0;              // 0 general method, 1 simplified method
    int KOUJ = 0;              // deduction kind under 95 %
    int KOBE = 0;              // apportionment kind
    Currency jWARIAI;          // ratio used in place of the taxable-sales ratio
    Currency SIR_RATE1;        // deemed purchase rates of business types 1..5,
    Currency SIR_RATE2;        // as fractions (90 % is 0.9)
    Currency SIR_RATE3;
    Currency SIR_RATE4;
    Currency SIR_RATE5;
    Currency TAX_RATE1;        // rates of the oldest forms
    Currency TAX_RATE2;
    Currency TAX_RATE3;
    Currency TAX_RATE4;
    Currency TAX_RATE5;
    Currency NEW_TAX_RATE1;
    Currency NEW_TAX_RATE2;
    Currency NEW_TAX_RATE3;
    Currency NEW_TAX_RATE4;
    Currency NEW_TAX_RATE5;
    Currency NOUFU1;           // interim payment of consumption tax
    Currency NOUFU4;           // interim payment of local consumption tax
    Currency Adjust19a;        // deduction adjustments of the oldest form 2-2
    Currency Adjust19b;
    Currency Adjust20a;
    Currency Adjust20b;
    Currency Adjust18c;
    Currency Adjust19c;
    Currency KoujyoZeigakuChousei1_D; // deduction adjustments by line and column
    Currency KoujyoZeigakuChousei2_D;
    Currency KoujyoZeigakuChousei1_E;
    Currency KoujyoZeigakuChousei2_E;
    Currency KoujyoZeigakuChousei3_A;
    Currency KoujyoZeigakuChousei3_B;
    Currency KoujyoZeigakuChousei3_C;
    Currency KoujyoZeigakuChousei3_D;
    Currency KoujyoZeigakuChousei3_E;
    Currency KIJUNURI;         // taxable sales of the base period
    TTaxAggregate NUK;         // net amounts (tax excluded)
    TTaxAggregate TAX;         // tax amounts
    TTaxAggregate KOM;         // gross amounts (tax included)
    TDateTime Teisyutubi;      // filing date
    QString Zeimusyo;          // tax office
    QString Nouzeiti1;         // taxpayer's address, two lines
    QString Nouzeiti2;
    QString NouzeitiTel;
    QString Yagou;
    QString YagouKana;
    QString Daihyou;
    QString DaihyouKana;
    QString KeiriTantou;
    QString SeiriBangou;
    TDateTime Sinkokubi;
    TDateTime Sidoubi;
    int Fuki_Kappu = 0;        // notes: instalment, deferred payment,
    int Fuki_Nobebarai = 0;    // construction progress, cash basis
    int Fuki_Kouji = 0;
    int Fuki_Genkin = 0;
    int SinkokusyoKbn = 0;
    QString Ginko;             // refund bank
    int GinkoKbn = 0;
    QString GinkoMise;
    int GinkoMiseKbn = 0;
    QString YokinSyubetu;
    QString KouzaNo;
    QString Yubinkyoku;
    QString ChokinNo1;
    QString ChokinNo2;
    QString Zeirisi1;          // tax accountant's office, name, telephone
    QString Zeirisi2;
    QString Zeirisi_Tel;
    int Zeirisi_H30 = 0;
    int Zeirisi_H33 = 0;
    int Fuhyo22_Kazei_Copy = 0;
    int KazeiKikanTokurei = 0;
    int IsKanbenKeisanKbn = 0;
    int KanbenKeisanKbn = 0;
    int Fuhyo52_Kazei_Copy = 0;
    int KazeiYunyuZeigakuAriKbn = 0; // a taxable-import line carried tax
    Currency SIR_RATE6;        // deemed purchase rate of business type 6, fraction
    int SelJigyoKbn = 0;       // business type of the simplified method
    int KaniFuhyoGokeiKeisanKbn = 0;
    int KaniFuhyoGokeiKeisanKbnA = 0;
    int KeikaSotiKbn = 0;      // transitional-measure kind
    int YagouPrintKbn = 0;
    int OldZeirituTorihiki = 0; // 1 when the period has old-rate transactions
    int OldZeirituTorihikiYusen = 0;
    int TokureiKesanHaneiKbn = 0;
    int TokureiKeisanUriage010 = 0;
    int TokureiKeisanUriage020 = 0;
    TRangeArray<TDateTime, 0, 1> TokureiKeisanUriageHizuke; // from, to
    int TokureiKeisanSiire010 = 0;
    TRangeArray<TDateTime, 0, 1> TokureiKeisanSiireHizuke;  // from, to
    int FurikaeKouzaKeizoku = 0;
    int KoikinKouzaFurikomi = 0;
    int UriageKeisan = 0;      // 1 accumulation of booked tax, 0 back from gross
    int SiireKeisan = 0;
    int KubunkisaiSeikyusyoKeisanKbn = 0;
    Currency MenzeiUriagegaku; // sales of the tax-exempt period
    int ZeigakuKoujyo2WariTokurei = 0; // two-tenths special rule in use
    int TeisyutuFuhyo = 0;     // set of attached forms to submit

    bool operator==(const TTAXPAR &) const = default;
};

// Lines of the consumption-tax return, in form order (line numbers in the
// comments), then one flag.
struct TSinkokusyo {
    Currency _KazeiHyoujungaku;              // 1
    Currency _Syohizeigaku;                  // 2
    Currency _KoujyoKadaiChouseiZeigaku;     // 3
    Currency _KoujyoTaisyouSiireZeigaku;     // 4
    Currency _HenkanTouTaikaZeigaku;         // 5
    Currency _KasidaoreZeigaku;              // 6
    Currency _KoujyoZeigakuSyoukei;          // 7
    Currency _KoujyoHusokuKanpuZeigaku;      // 8
    Currency _SasihikiZeigaku;               // 9
    Currency _TyuukanNoufuZeigaku;           // 10
    Currency _NoufuZeigaku;                  // 11
    Currency _TyuukanNoufuKanpuZeigaku;      // 12
    Currency _KikakuteiZeigaku;              // 13
    Currency _SasihikiNoufuZeigaku;          // 14
    Currency _KazeiSisanTaikagaku;           // 15
    Currency _SisanJyoutoTaikagaku;          // 16
    Currency _TihouKoujyoHusokuKanpuZeigaku; // 17
    Currency _TihouSasihikiZeigaku;          // 18
    Currency _JyoutoWariKanpugaku;           // 19
    Currency _JyoutoWariNouzeigaku;          // 20
    Currency _TyuukanNoufuJyoutoWari;        // 21
    Currency _NoufuJyoutoWari;               // 22
    Currency _TyuukanNoufuKanpuJyoutoWari;   // 23
    Currency _KikakuteiJyoutoWari;           // 24
    Currency _SasihikiNoufuJyoutoWari;       // 25
    Currency _GoukeiZeigaku;                 // 26
    Currency _KazeiHyoujungaku4;             // 27, thousands of yen
    Currency _KazeiHyoujungaku3;             // 28, thousands of yen
    Currency _Syohizeigaku4;                 // 29
    Currency _Syohizeigaku3;                 // 30
    Currency _Line31;                        // 31, written by no calculator
    Currency _KazeiHyoujungaku63;            // 32, thousands of yen
    Currency _Syohizeigaku63;                // 33
    Currency _TihouSyohizeigaku4;            // 34
    Currency _TihouSyohizeigaku63;           // 35
    Currency _JigyoKubunUriage1;             // 36..47: sales (thousands of yen)
    Currency _JigyoKubunWariai1;             // and share (percent) by business type
    Currency _JigyoKubunUriage2;
    Currency _JigyoKubunWariai2;
    Currency _JigyoKubunUriage3;
    Currency _JigyoKubunWariai3;
    Currency _JigyoKubunUriage4;
    Currency _JigyoKubunWariai4;
    Currency _JigyoKubunUriage5;
    Currency _JigyoKubunWariai5;
    Currency _JigyoKubunUriage6;
    Currency _JigyoKubunWariai6;
    Currency _JigyoKubunUriageGokei;         // 48
    bool _TokuteiKazeiSiireAri = false;

    bool operator==(const TSinkokusyo &) const = default;
};

// A pair of amounts of the special calculations: [0] reduced 8 %, [1] 10 %.
using TTokureiPair = TRangeArray<Currency, 0, 1>;

struct TTokureiKeisan_Uriage010_JigyoRec_R011001 {
    QString JigyoName;
    int Wariai50Kbn = 0;
    Currency KazeisisanJyoutoZeikomigaku;
    TDateTime EigyoHizuke_Start;
    TDateTime EigyoHizuke_End;
    Currency KazeisisanJyoutoZeikomigaku_EigyoKikan;
    Currency KazeisisanJyoutoZeikomigaku_EigyoKikan_K8;
    double KeigenWariai = 0.0;
    Currency KazeiSisanJyoutogaku_K8;
    Currency KazeiSisanJyoutogaku_10;

    bool operator==(const TTokureiKeisan_Uriage010_JigyoRec_R011001 &) const = default;
};

struct TTokureiKeisan_Uriage020_JigyoRec_R011001 {
    QString JigyoName;
    int Wariai50Kbn = 0;
    Currency KazeisiireSiharaitaikagaku;
    Currency TokuteiKazeisiireSiharaitaikagaku;
    Currency KazeikamotuZeikomiHikitorigaku;
    Currency KazeisiireSiharaitaikagakuGokei;
    Currency KazeisiireSiharaitaikagakuGokei_K8;
    double KeigenWariai = 0.0;
    Currency KazeisisanJyoutoZeikomigaku;
    Currency KazeiSisanJyoutogaku_K8;
    Currency KazeiSisanJyoutogaku_10;

    bool operator==(const TTokureiKeisan_Uriage020_JigyoRec_R011001 &) const = default;
};

struct TTokureiKeisan_Siire010_JigyoRec_R011001 {
    QString JigyoName;
    int Wariai50Kbn = 0;
    Currency KazeisisanJyoutoZeikomigaku_10;
    Currency KazeisisanJyoutoZeikomigaku_K8;
    double KeigenWariai = 0.0;
    Currency KazeisiireSiharaitaikagaku;
    Currency KazeikamotuZeikomiHikitorigaku;
    Currency KazeisiireSiharaitaikagakuGokei;
    Currency KazeisiireZeigaku_K8;
    Currency KazeisiireZeigaku_10;

    bool operator==(const TTokureiKeisan_Siire010_JigyoRec_R011001 &) const = default;
};

// Sales special calculation by ten business days.
struct TTokureiKeisan_Uriage010_R011001 {
    TDateTime TekiyoHizuke_Start;
    TDateTime TekiyoHizuke_End;
    QList<TTokureiKeisan_Uriage010_JigyoRec_R011001> JigyoKeisanList;
    TTokureiPair KazeiSisanJyoutoGokei_KbnKeiriKonnan;
    TTokureiPair KazeiSisanJyoutoGokei_KbnKeiriKanou;
    TTokureiPair KazeiSisanJyoutoGokei_ZenJigyo;

    bool operator==(const TTokureiKeisan_Uriage010_R011001 &) const = default;
};

// Sales special calculation by purchase ratio.
struct TTokureiKeisan_Uriage020_R011001 {
    TDateTime TekiyoHizuke_Start;
    TDateTime TekiyoHizuke_End;
    QList<TTokureiKeisan_Uriage020_JigyoRec_R011001> JigyoKeisanList;
    TTokureiPair KazeiSisanJyoutoGokei_KbnKeiriKonnan;
    TTokureiPair KazeiSisanJyoutoGokei_KbnKeiriKanou;
    TTokureiPair KazeiSisanJyoutoGokei_ZenJigyo;

    bool operator==(const TTokureiKeisan_Uriage020_R011001 &) const = default;
};

// Purchase special calculation by sales ratio.
struct TTokureiKeisan_Siire010_R011001 {
    TDateTime TekiyoHizuke_Start;
    TDateTime TekiyoHizuke_End;
    QList<TTokureiKeisan_Siire010_JigyoRec_R011001> JigyoKeisanList;
    TTokureiPair JigyoKeisanNouzeiMenjyoSyohizeigakuChosei;
    TTokureiPair KazeisiireSiharaitaikagaku;
    TTokureiPair KazeisiireSyohizeigaku;
    TTokureiPair TokuteiKazeisiireSiharaitaikagaku;
    TTokureiPair TokuteiKazeisiireSyohizeigaku;
    TTokureiPair KazeikamotuSyohizeigaku;
    TTokureiPair NouzeiMenjyoSyohizeigakuChosei;
    TTokureiPair KazeiSiireZeigakuGokei_KbnKeiriKonnan;
    TTokureiPair KazeiSiireZeigakuGokei_KbnKeiriKanou;
    TTokureiPair KazeiSiireZeigakuGokei_ZenJigyo;

    bool operator==(const TTokureiKeisan_Siire010_R011001 &) const = default;
};

// One asset line of the refund statement.
struct TKanpuSisan {
    QString Syurui;  // kind
    int Keizoku = 0; // continuing
    TDateTime Hizuke;
    Currency Kingaku;
    QString Simei;
    QString Jyusyo;
    QString TorokuNo; // registration number

    bool operator==(const TKanpuSisan &) const = default;
};

// One export line of the refund statement.
struct TKanpuTorihiki {
    QString Simei;
    QString Jyusyo;
    Currency Kingaku;
    QString Shohin; // goods
    QString Zeikan; // customs office

    bool operator==(const TKanpuTorihiki &) const = default;
};

// Rows × four amounts of the purchase details (the first is the settlement amount).
template <int Rows>
using TKanpuSiireBlock = TRangeArray<TRangeArray<Currency, 1, 4>, 1, Rows>;

// Refund-statement details of a corporation or medical corporation.
struct TKanpuMeisai_Hojin {
    int ZeiKbn = 0;       // tax-inclusion kind as stored
    int SyukeiZeiKbn = 0; // as aggregated
    int OutputZeiKbn = 0; // as declared
    int KanpuRiyuu01 = 0;
    int KanpuRiyuu02 = 0;
    int KanpuRiyuuOther = 0;
    TRangeArray<QString, 1, 3> KanpuRiyuuOtherText;
    TRangeArray<TKanpuSisan, 1, 10> KazeiSisanMeisai;
    TRangeArray<TKanpuTorihiki, 1, 10> YusyutuMeisai;
    QString YusyutuKinyuKikan;
    int YusyutuKinyuKikanKbn = 0;
    QString YusyutuKinyuMise;
    int YusyutuKinyuMiseKbn = 0;
    int YusyutuKinyuKozaKbn = 0;
    QString YusyutuKinyuKozaNo;
    QString YusyutuTukanSimei;
    QString YusyutuTukanJyusyo;
    TKanpuSiireBlock<5> SiireMeisaiPL;
    TKanpuSiireBlock<4> SiireMeisaiSisan;
    Currency SiireMeisaiZeigaku;
    TRangeArray<TKanpuSisan, 1, 5> TanaSisanMeisai;
    TRangeArray<TKanpuSisan, 1, 10> KoteiSisanMeisai;
    TRangeArray<QString, 1, 3> TokusyuJijyoText;
    TKanpuSiireBlock<5> SiireMeisaiPL_Syusei;
    TKanpuSiireBlock<4> SiireMeisaiSisan_Syusei;
    Currency SiireMeisaiZeigaku_Syusei;

    bool operator==(const TKanpuMeisai_Hojin &) const = default;
};

// Refund-statement details of an individual.
struct TKanpuMeisai_Kojin {
    int ZeiKbn = 0;
    int SyukeiZeiKbn = 0;
    int OutputZeiKbn = 0;
    int KanpuRiyuu01 = 0;
    int KanpuRiyuu02 = 0;
    int KanpuRiyuuOther = 0;
    TRangeArray<QString, 1, 3> KanpuRiyuuOtherText;
    TRangeArray<TKanpuSisan, 1, 5> KazeiSisanMeisai;
    TRangeArray<TKanpuTorihiki, 1, 5> YusyutuMeisai;
    QString YusyutuKinyuKikan;
    int YusyutuKinyuKikanKbn = 0;
    QString YusyutuKinyuMise;
    int YusyutuKinyuMiseKbn = 0;
    int YusyutuKinyuKozaKbn = 0;
    QString YusyutuKinyuKozaNo;
    QString YusyutuTukanSimei;
    QString YusyutuTukanJyusyo;
    QString SiireMeisaiOtherName;
    TKanpuSiireBlock<4> SiireMeisaiJigyo;   // business income
    TKanpuSiireBlock<3> SiireMeisaiFudosan; // real-estate income
    TKanpuSiireBlock<4> SiireMeisaiOther;   // other income
    Currency SiireMeisaiGokei;
    Currency SiireMeisaiZeigaku;
    TRangeArray<TKanpuSisan, 1, 5> TanaSisanMeisai;
    TRangeArray<TKanpuSisan, 1, 5> KoteiSisanMeisai;
    TRangeArray<QString, 1, 3> TokusyuJijyoText;
    int TokusyuJijyo_ee = 0; // era year of the period end
    TKanpuSiireBlock<4> SiireMeisaiJigyo_Syusei;
    TKanpuSiireBlock<3> SiireMeisaiFudosan_Syusei;
    TKanpuSiireBlock<4> SiireMeisaiOther_Syusei;
    Currency SiireMeisaiGokei_Syusei;
    Currency SiireMeisaiZeigaku_Syusei;

    bool operator==(const TKanpuMeisai_Kojin &) const = default;
};
