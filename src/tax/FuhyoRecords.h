#pragma once
// Records of the attached forms of the consumption-tax return.
//
// The 2014 forms and the current forms are computed per rate column and
// share one element type per form. Column indexes of the current forms
// (arrays -3..4): 0 = 3 %, 1 = 5 %, 2 = 8 %, 3 = reduced 8 %, 4 = 10 %,
// -3 = subtotal of the old rates 0..2, -1 = total, -2 = working column of
// attached form 5. The 2014 forms use 0..2 and -1 (attached form 5 also -2).
// A column index is also the rate index of CalcZeigaku and the first index of
// the journal aggregates. The oldest forms (generation 0) hold their columns
// side by side in one record: A = 3 %, B = 5 %, C (no suffix) = total.
//
// Every amount is yen unless a comment names another unit.
#include "foundation/RangeArray.h"
#include "platform/rtl/Currency.h"

#include <QString>

// One column of attached form 1 (general method).
struct TFuhyou1_H260401 {
    Currency _KazeiHyoujungaku;              // taxable base, truncated to 1,000 yen
    Currency _Syohizeigaku;                  // consumption tax on the taxable base
    Currency _KoujyoKadaiChouseiZeigaku;     // excess-deduction adjustment
    Currency _KoujyoTaisyouSiireZeigaku;     // deductible purchase tax
    Currency _HenkanTouTaikaZeigaku;         // tax on returns
    Currency _KasidaoreZeigaku;              // tax on bad debts
    Currency _KoujyoZeigakuSyoukei;          // deductions subtotal
    Currency _KoujyoHusokuKanpuZeigaku;      // refund for insufficient deduction
    Currency _SasihikiZeigaku;               // net tax
    Currency _GoukeiSasihikiZeigaku;         // net tax less refund (total column)
    Currency _TihouKoujyoHusokuKanpuZeigaku; // refund base of the local tax
    Currency _TihouSasihikiZeigaku;          // net-tax base of the local tax
    Currency _TihouGoukeiSasihikiZeigaku;
    Currency _JyoutoWariKanpugaku;           // local tax to refund
    Currency _JyoutoWariNouzeigaku;          // local tax due
    Currency _GoukeiSasihikiJyoutoWari;      // (total column)
    Currency _KazeiSisanJyoutoTaikagaku;     // taxable transfers, tax excluded
    Currency _TokuteiKazeiSiireTaikagaku;    // specific taxable purchases
    Currency _UriageHenkanZeigaku;           // tax on sales returns
    Currency _TokuteiSiireHenkanZeigaku;     // tax on returns of specific purchases

    bool operator==(const TFuhyou1_H260401 &) const = default;
};

// One column of attached form 2 (taxable-sales ratio, deductible purchase tax).
struct TFuhyou2_H260401 {
    Currency _KazeiUriagegaku;
    Currency _MenzeiUriagedaka;
    Currency _HikazeiSisanYusyutugaku;
    Currency _KazeiSisanTaikagaku;
    Currency _KazeiSisanTaikagaku2;
    Currency _HikazeiUriagegaku;
    Currency _SisanJyoutoTaikagaku;
    Currency _KazeiUriageWariai; // percent with one decimal
    Currency _KazeiSiireTaikagaku;
    Currency _KazeiSiireSyohizeigaku;
    Currency _KazeiKamotuSyohizeigaku;
    Currency _NouzeigimuSyohizeiChoseigaku;
    Currency _KazeiSiireZeigakuGoukeigaku;
    Currency _KazeiUriage5_Wariai95;
    Currency _Kobetu_KazeiUriage;
    Currency _Kobetu_KazeiHikazei;
    Currency _Kobetu_KazeiSiireZeigaku;
    Currency _Ikkatu_KazeiSiireZeigaku;
    Currency _Koujyo_KazeiUriageHendouChoseigaku;
    Currency _Koujyo_ChoseiKoteisisanChoseigaku;
    Currency _Koujyo_KazeiTintaiTatemonoKasangaku;
    Currency _Sabiki_KoujyoSiireZeigaku;
    Currency _Sabiki_KadaiChoseiZeigaku;
    Currency _KasidaoreSyohizeigaku;
    QString _KoujyoText;
    int _KoujyoZeigakuKeisanHouhou = 0; // 1 full deduction, 0 otherwise
    Currency _TokuteiKazeiSiireSiharaiTaikagaku;
    Currency _TokuteiKazeiSiireShohizeigaku;
    Currency _TekikakuIgaiKazeiSiireSiharaiTaikagaku;
    Currency _TekikakuIgaiKazeiSiireShohizeigaku;

    bool operator==(const TFuhyou2_H260401 &) const = default;
};

// One column of attached form 4 (simplified method).
struct TFuhyou4_H260401 {
    Currency _KazeiHyoujungaku;
    Currency _KazeiSisanJyoutoTaikagaku;
    Currency _Syohizeigaku;
    Currency _KasidaoreKaisyuSyohizeigaku;
    Currency _KoujyoTaisyouSiireZeigaku;
    Currency _HenkanTouTaikaZeigaku;
    Currency _KasidaoreZeigaku;
    Currency _KoujyoZeigakuSyoukei;
    Currency _KoujyoHusokuKanpuZeigaku;
    Currency _SasihikiZeigaku;
    Currency _GoukeiSasihikiZeigaku;
    Currency _TihouKoujyoHusokuKanpuZeigaku;
    Currency _TihouSasihikiZeigaku;
    Currency _TihouGoukeiSasihikiZeigaku;
    Currency _JyoutoWariKanpugaku;
    Currency _JyoutoWariNouzeigaku;
    Currency _GoukeiSasihikiJyoutoWari;

    bool operator==(const TFuhyou4_H260401 &) const = default;
};

// One column of attached form 5 (simplified method, by business type).
// The comments give the field numbers the calculators use.
struct TFuhyou5_H260401 {
    Currency _KazeiHyojunSyohizeigaku;     // 1
    Currency _KasidaoreKaisyuSyohizeigaku; // 2
    Currency _UriageHenkanSyohizeigaku;    // 3
    Currency _KoujyoKisoSyohizeigaku;      // 4
    Currency _SengyoKoujyoZeigaku;         // 5
    Currency _KazeiUriageGokei;            // 6
    Currency _KazeiUriage1;                // 7..12
    Currency _KazeiUriage2;
    Currency _KazeiUriage3;
    Currency _KazeiUriage4;
    Currency _KazeiUriage5;
    Currency _KazeiUriage6;
    Currency _KazeiUriageZettaiGokei;      // 13
    Currency _KazeiUriageZettai1;          // 14..19
    Currency _KazeiUriageZettai2;
    Currency _KazeiUriageZettai3;
    Currency _KazeiUriageZettai4;
    Currency _KazeiUriageZettai5;
    Currency _KazeiUriageZettai6;
    Currency _UriageWariai1;               // 20..25, percent with one decimal
    Currency _UriageWariai2;
    Currency _UriageWariai3;
    Currency _UriageWariai4;
    Currency _UriageWariai5;
    Currency _UriageWariai6;
    Currency _UriageZeigakuGokei;          // 26
    Currency _UriageZeigaku1;              // 27..32
    Currency _UriageZeigaku2;
    Currency _UriageZeigaku3;
    Currency _UriageZeigaku4;
    Currency _UriageZeigaku5;
    Currency _UriageZeigaku6;
    Currency _UriageZeigakuMaeGokei;       // 33
    Currency _UriageZeigakuMae1;           // 34..39
    Currency _UriageZeigakuMae2;
    Currency _UriageZeigakuMae3;
    Currency _UriageZeigakuMae4;
    Currency _UriageZeigakuMae5;
    Currency _UriageZeigakuMae6;
    Currency _GensokuKoujyoZeigaku;        // 40
    Currency _Tokurei1KoujyoZeigaku;       // 41
    Currency _Tokurei2KoujyoZeigaku12;     // 42..51
    Currency _Tokurei2KoujyoZeigaku13;
    Currency _Tokurei2KoujyoZeigaku14;
    Currency _Tokurei2KoujyoZeigaku15;
    Currency _Tokurei2KoujyoZeigaku23;
    Currency _Tokurei2KoujyoZeigaku24;
    Currency _Tokurei2KoujyoZeigaku25;
    Currency _Tokurei2KoujyoZeigaku34;
    Currency _Tokurei2KoujyoZeigaku35;
    Currency _Tokurei2KoujyoZeigaku45;
    Currency _Tokurei2KoujyoZeigaku16;     // 52..56
    Currency _Tokurei2KoujyoZeigaku26;
    Currency _Tokurei2KoujyoZeigaku36;
    Currency _Tokurei2KoujyoZeigaku46;
    Currency _Tokurei2KoujyoZeigaku56;
    Currency _SentakuKoujyoZeigaku;        // 57
    int _SengyoJigyoKbn = 0;               // 58
    Currency _SengyoUriagegaku;            // 59
    int _Tokurei75JigyoKbn = 0;            // 60
    bool _KanbenKeisan = false;            // 61

    bool operator==(const TFuhyou5_H260401 &) const = default;
};

// One rate column of attached form 6 (two-tenths special rule).
struct TFuhyou6_R051001 {
    Currency _KazeiSisanJyoutoTaikagaku;
    Currency _KazeiHyoujungaku;
    Currency _Syohizeigaku;
    Currency _KasidaoreKaisyuSyohizeigaku;
    Currency _UriageHenkanSyohizeigaku;
    Currency _KoujyoKisoSyohizeigaku;
    Currency _TokubetuKoujyoZeigaku;
    Currency _KasidaoreZeigaku;
    Currency _SasihikiZeigaku; // total column only

    bool operator==(const TFuhyou6_R051001 &) const = default;
};

// Per-rate summary of the current forms; element -1 is the total.
struct TFuhyouSyuukei_R011001 {
    Currency _KazeiHyoujungaku;
    TRangeArray<Currency, -1, 4> _KazeiSisanJyoutoTaikagaku;
    TRangeArray<Currency, -1, 4> _TokuteiKazeiSiireTaikagaku;
    TRangeArray<Currency, -1, 4> _Syohizeigaku;
    Currency _HenkanTouTaikaZeigaku;
    Currency _UriageHenkanZeigaku;
    Currency _TokuteiSiireHenkanZeigaku;
    TRangeArray<Currency, -1, 4> _TihouSyohizeigaku;

    bool operator==(const TFuhyouSyuukei_R011001 &) const = default;
};

// Per-rate summary of the 2014 general-method forms.
struct TFuhyouSyuukei_H260401 {
    Currency _KazeiHyoujungaku;
    TRangeArray<Currency, -1, 2> _KazeiSisanJyoutoTaikagaku;
    TRangeArray<Currency, -1, 2> _TokuteiKazeiSiireTaikagaku;
    TRangeArray<Currency, -1, 2> _TaikagakuGokei;
    Currency _HenkanTouTaikaZeigaku;
    Currency _UriageHenkanZeigaku;
    Currency _TokuteiSiireHenkanZeigaku;

    bool operator==(const TFuhyouSyuukei_H260401 &) const = default;
};

// Attached form 1 of generation 0.
struct TFUHYOU1 {
    Currency _KazeiHyoujungakuB; // multiple of 1,000
    Currency _KazeiHyoujungakuA;
    Currency _01, _01a, _01b; // taxable base
    Currency _SyohizeigakuB;
    Currency _SyohizeigakuA;
    Currency _02, _02a, _02b; // consumption tax
    Currency _03, _03a, _03b; // excess-deduction adjustment
    Currency _04, _04a, _04b; // deductible purchase tax
    Currency _05, _05a, _05b; // tax on sales returns
    Currency _06, _06a, _06b; // tax on bad debts
    Currency _07, _07a, _07b; // deductions subtotal
    Currency _08, _08a, _08b; // refund for insufficient deduction
    Currency _09, _09a, _09b; // net tax
    Currency _10;             // _09 - _08

    bool operator==(const TFUHYOU1 &) const = default;
};

// Attached form 2-2 of generation 0: line NN in column C, NNa column A,
// NNb column B.
struct TFUHYOU22 {
    Currency _01, _01a, _01b;
    Currency _02, _02a, _02b;
    Currency _03, _03a, _03b;
    Currency _04, _04c;
    Currency _05, _05c;
    Currency _06, _06a, _06b;
    Currency _07, _07c, _07d; // _07d: taxable-sales ratio, whole percent
    Currency _08, _08a, _08b;
    Currency _09, _09a, _09b;
    Currency _10, _10a, _10b;
    Currency _11, _11a, _11b;
    Currency _12, _12a, _12b;
    Currency _13, _13a, _13b;
    Currency _14, _14a, _14b;
    Currency _15, _15a, _15b;
    Currency _16, _16a, _16b;
    Currency _17, _17a, _17b;
    Currency _18, _18a, _18b;
    Currency _19, _19a, _19b; // a, b: fixed-asset adjustments from the settings
    Currency _20, _20a, _20b; // a, b: likewise
    Currency _21, _21a, _21b;
    Currency _22, _22a, _22b;
    Currency _23, _23a, _23b;
    QString _Kouj_Str;                 // name of the deduction method
    int _KojoZeigakuKeisanHouhou = 0;  // 1 full deduction

    bool operator==(const TFUHYOU22 &) const = default;
};

// Attached form 4 of generation 0 (simplified method).
struct TFUHYOU4 {
    Currency _KazeiHyoujungakuB; // whole thousands of yen
    Currency _KazeiHyoujungakuA;
    Currency _01, _01a, _01b;
    Currency _SyohizeigakuB;
    Currency _SyohizeigakuA;
    Currency _02, _02a, _02b;
    Currency _03, _03a, _03b;
    Currency _04, _04b;
    Currency _05, _05a, _05b;
    Currency _06, _06a, _06b;
    Currency _07, _07b;
    Currency _08, _08b;
    Currency _09, _09b;
    Currency _10, _10b;

    bool operator==(const TFUHYOU4 &) const = default;
};

// Attached form 5 of generation 0: thirty lines as (column C, column B),
// then eight whole-number fields.
struct TFUHYOU5 {
    Currency _01, _01b, _02, _02b, _03, _03b, _04, _04b, _05, _05b;
    Currency _06, _06b, _07, _07b, _08, _08b, _09, _09b, _10, _10b;
    Currency _11, _11b, _12, _12b, _13, _13b, _14, _14b, _15, _15b;
    Currency _16, _16b, _17, _17b, _18, _18b, _19, _19b, _20, _20b;
    Currency _21, _21b, _22, _22b, _23, _23b, _24, _24b, _25, _25b;
    Currency _26, _26b, _27, _27b, _28, _28b, _29, _29b, _30, _30b;
    Currency _JigyoSyuruiKbn;      // 1 one business type, 2 two or more
    Currency _SengyoJigyoKbn;      // the one business type 1..5, else 0
    Currency _KeisanSikiNo;        // line 18..29 of the chosen formula, column C
    Currency _JigyoSyuruiKbn2;     // copy of _JigyoSyuruiKbn
    Currency _SengyoJigyoKbn2;     // copy of _SengyoJigyoKbn
    Currency _Tokurei75MinasiRitu; // deemed rate in percent for line 19
    Currency _KeisanSikiNob;       // the chosen formula, column B
    Currency _KeisanSikiNo2;       // copy of _KeisanSikiNo

    bool operator==(const TFUHYOU5 &) const = default;
};

// Per-column arrays of the 2014 forms and of the current forms.
using TFuhyou1Columns_H260401 = TRangeArray<TFuhyou1_H260401, -1, 2>;
using TFuhyou2Columns_H260401 = TRangeArray<TFuhyou2_H260401, -1, 2>;
using TFuhyou4Columns_H260401 = TRangeArray<TFuhyou4_H260401, -1, 2>;
using TFuhyou5Columns_H260401 = TRangeArray<TFuhyou5_H260401, -2, 2>;
using TFuhyou1Columns_R011001 = TRangeArray<TFuhyou1_H260401, -3, 4>;
using TFuhyou2Columns_R011001 = TRangeArray<TFuhyou2_H260401, -3, 4>;
using TFuhyou4Columns_R011001 = TRangeArray<TFuhyou4_H260401, -3, 4>;
using TFuhyou5Columns_R011001 = TRangeArray<TFuhyou5_H260401, -3, 4>;
using TFuhyou6Columns_R051001 = TRangeArray<TFuhyou6_R051001, -3, 4>;
