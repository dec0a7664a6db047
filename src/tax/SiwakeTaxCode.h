#pragma once
// The tax-code checks and the tax of one journal entry, as the journal-entry
// writer and the journal text transfer run them before they write an entry.
//
// Each routine comes twice: one that takes the company information, and one
// that reads the open data set's (AccInf). The codes' kinds come from the tax
// master (TaxKbn.h), the rates from the rate list (ZeiRitu.h). The arithmetic
// is exact: shares are TTaxShare values rounded with TaxHasuuSyori.
#include "foundation/AccInfRec.h"
#include "foundation/JournalRecs.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

#include <QString>

// The counter code the checks put in place of a refused one.
inline constexpr int TaxCodeTaisyogai = 810;

// Under the simplified method codes 110, 310, 610 and 630 get the company's
// business type (1..6) added; under the general method 111..116, 311..316,
// 611..616 and 631..636 fall back to the block's code. Answers the code.
int ConvTaxCodeByKazei(int &taxCode, const TACCINF &accInf);
int ConvTaxCodeByKazei(int &taxCode);

// Whether the code fits the account as far as the two suspense tax accounts
// go. False with the message in msg; a pass empties msg or leaves a note
// there ("注意：...") when the code only fits the other taxation method.
bool CheckKariZeiTaxCode(QString &msg, const QString &kamokuCode, int taxCode, const TACCINF &accInf);
bool CheckKariZeiTaxCode(QString &msg, const QString &kamokuCode, int taxCode);

// On a suspense tax account the counter code must be 810 or 910; otherwise
// the message, the code set to 810 and false. A pass empties msg.
bool CheckAiteTaxCode(QString &msg, const QString &kamokuCode, int &taxCode, const TACCINF &accInf);
bool CheckAiteTaxCode(QString &msg, const QString &kamokuCode, int &taxCode);

// On the sundry account only 810 and 910; otherwise the message, the code set
// to 810 and false. A pass empties msg.
bool CheckSyokuchiTaxCode(QString &msg, const QString &kamokuCode, int &taxCode, const TACCINF &accInf);
bool CheckSyokuchiTaxCode(QString &msg, const QString &kamokuCode, int &taxCode);

// Codes of specific taxable purchases: 551..553 and 581..583.
bool IsTokuteiSiireTaxCode(int taxCode);

// A specific-purchase code takes no date before 2015-10-01 and none of the
// rate kinds 1 (3 %), 2 (5 %) and 4 (reduced 8 %). False with the message; a
// pass empties msg.
bool CheckTokuteiSiireTaxCode(QString &msg, int &taxCode, int rateKbn, TDateTime date);

// The credit ratio (percent) of a purchase code of the blocks 510, 560, 710
// and 760: x11..x13 100 % (answer 0), x14..x16 80 % (1), x17..x19 50 % (2);
// any other code 100 % and -1.
int GetKoujyoWariai(int taxCode, Currency &ratio);

// False only when both codes carry a positive credit ratio (100 % for the
// sales classes, GetKoujyoWariai for the purchase classes, 0 for the rest)
// and the ratios differ.
bool IsSameKoujyoWariai(int taxCode1, int taxCode2);

// The debit/credit nature of the code in the tax master; 0 when unknown.
int GetTaxTaishakuKbn(int taxCode);

// The message shown when the tax of an entry cannot be computed.
inline const QString SiwakeZeigakuErrorMessage = QStringLiteral("仕訳の消費税額が計算できません。");

// Computes both sides' net, tax and rate of the entry from its amount, tax,
// calculation kinds and codes, and sets OLDRATE and ZEIGAKU from them. An
// amount beyond the arithmetic shows SiwakeZeigakuErrorMessage and answers
// false (the entry is then half computed and must not be written).
bool KeisanSiwakeZeigaku(TSWKREC &swk, const TACCINF &accInf);
bool KeisanSiwakeZeigaku(TSWKREC &swk);
