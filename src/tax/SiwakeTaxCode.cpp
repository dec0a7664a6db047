/*
 * Checks and adjusts the tax codes of a journal entry and works out net, tax and rate for its two
 * sides. The checks clear msg first, then answer whether the code may stand; two of them also
 * replace a refused code in place. KeisanSiwakeZeigaku runs keisanSide on LK and then RK, and
 * afterwards settles what the sides share: OLDRATE, their totals and ZEIGAKU. Functions that
 * depend on company settings take a TACCINF and have an overload that passes the global AccInf.
 */
#include "tax/SiwakeTaxCode.h"

#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "tax/TaxKbn.h"
#include "tax/TaxRounding.h"
#include "tax/ZeiRitu.h"

#include <QDate>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

namespace {

bool between(int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}

// An account code of the company matches only when it is set.
bool isAccount(const QString &kamokuCode, const QString &companyCode)
{
    return !companyCode.isEmpty() && kamokuCode == companyCode;
}

// keisanSide asks this to keep tax from being computed on a line that is itself booked to a tax
// account.
bool isSuspenseTaxAccount(const QString &kamokuCode, const TACCINF &accInf)
{
    return isAccount(kamokuCode, accInf.UC_KARIUKEZ) || isAccount(kamokuCode, accInf.UC_KARIHARAIZ);
}

bool isTaisyogaiCode(int taxCode)
{
    return taxCode == 810 || taxCode == 910;
}

// 111..116 of the blocks 110, 310, 610 and 630: codes by business type.
bool isJigyouKbnCode(int taxCode)
{
    for (int block : {110, 310, 610, 630}) {
        if (between(taxCode, block + 1, block + 6))
            return true;
    }
    return false;
}

// The list has gaps, so a code in the 700s can still be refused for the account: 717 or 727, for
// example, is not in it.
bool isKariharaiCode(int taxCode)
{
    return between(taxCode, 711, 716) || between(taxCode, 721, 726) || between(taxCode, 731, 733)
        || between(taxCode, 761, 766) || between(taxCode, 771, 776) || isTaisyogaiCode(taxCode);
}

const QString TokuteiSiireHead =
    QStringLiteral("特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では");

// The first day a specific purchase may be booked.
TDateTime tokuteiSiireStart()
{
    return TDateTime::encode(2015, 10, 1);
}

// Percent of a rate as a ratio of ten-thousandths.
constexpr std::int64_t Pct = 100 * Currency::Scale;

} // namespace

// Changes taxCode in place and answers the same value. With TAXKANNI 1 a bare block code gains the
// business type (110 with TAXJIGYOU 3 becomes 113); with TAXKANNI 0 the type is dropped again (113
// becomes 110). A code that already carries a type keeps it under TAXKANNI 1, even when TAXJIGYOU
// differs, and a TAXJIGYOU outside 1..6 leaves the block code as it is.
int ConvTaxCodeByKazei(int &taxCode, const TACCINF &accInf)
{
    const bool block = taxCode == 110 || taxCode == 310 || taxCode == 610 || taxCode == 630;
    if (accInf.TAXKANNI == 1) {
        if (block && between(accInf.TAXJIGYOU, 1, 6))
            taxCode += accInf.TAXJIGYOU;
    } else if (accInf.TAXKANNI == 0) {
        // Integer division cuts the last digit, which is where the business type sits: 634 / 10 *
        // 10 is 630.
        if (isJigyouKbnCode(taxCode))
            taxCode = taxCode / 10 * 10;
    }
    return taxCode;
}

int ConvTaxCodeByKazei(int &taxCode)
{
    return ConvTaxCodeByKazei(taxCode, AccInf);
}

// The account and the code range are tied both ways: the account restricts its codes, and the 600s
// and 700s demand their account. A true result can still carry a text in msg, a note that the code
// does not fit the TAXKANNI setting, so callers must not take a filled msg for a refusal.
bool CheckKariZeiTaxCode(QString &msg, const QString &kamokuCode, int taxCode, const TACCINF &accInf)
{
    msg.clear();
    if (isAccount(kamokuCode, accInf.UC_KARIHARAIZ)) {
        if (!isKariharaiCode(taxCode)) {
            msg = QStringLiteral("仮払消費税の税コードは[700番台,810,910]を使用してください。");
            return false;
        }
    } else if (between(taxCode, 700, 799)) {
        msg = QStringLiteral("税コードが[700番台]は、科目に仮払消費税を使用してください。");
        return false;
    }

    // From here on the account decides: any other account is done once the 600s are ruled out, and
    // only UC_KARIUKEZ goes on to the choice by TAXKANNI.
    if (!isAccount(kamokuCode, accInf.UC_KARIUKEZ)) {
        if (between(taxCode, 600, 699)) {
            msg = QStringLiteral("税コードが[600番台]は、科目に仮受消費税を使用してください。");
            return false;
        }
        return true;
    }

    const bool perBusiness = between(taxCode, 611, 616) || between(taxCode, 631, 636);
    const bool plain = taxCode == 610 || taxCode == 630;
    const bool common = taxCode == 620 || taxCode == 640 || isTaisyogaiCode(taxCode);
    if (accInf.TAXKANNI == 0) {
        if (plain || common)
            return true;
        if (perBusiness) {
            msg = QStringLiteral("注意：原則課税が選択されています。");
            return true;
        }
    } else if (accInf.TAXKANNI == 1) {
        if (perBusiness || common)
            return true;
        if (plain) {
            msg = QStringLiteral("注意：簡易課税が選択されています。");
            return true;
        }
    }
    msg = QStringLiteral("仮受消費税の税コードは[600番台,810,910]を使用してください。");
    return false;
}

bool CheckKariZeiTaxCode(QString &msg, const QString &kamokuCode, int taxCode)
{
    return CheckKariZeiTaxCode(msg, kamokuCode, taxCode, AccInf);
}

// On a refusal taxCode is overwritten with TaxCodeTaisyogai, so false means both that the code
// given was not allowed and that the caller's variable now holds another one.
bool CheckAiteTaxCode(QString &msg, const QString &kamokuCode, int &taxCode, const TACCINF &accInf)
{
    msg.clear();
    if (isSuspenseTaxAccount(kamokuCode, accInf) && !isTaisyogaiCode(taxCode)) {
        msg = QStringLiteral("仮受消費税、仮払消費税の相手税コードは[810,910]を使用してください。");
        taxCode = TaxCodeTaisyogai;
        return false;
    }
    return true;
}

bool CheckAiteTaxCode(QString &msg, const QString &kamokuCode, int &taxCode)
{
    return CheckAiteTaxCode(msg, kamokuCode, taxCode, AccInf);
}

// Works like CheckAiteTaxCode, for the account UC_SHOKUTI: a refused code is replaced in place.
bool CheckSyokuchiTaxCode(QString &msg, const QString &kamokuCode, int &taxCode, const TACCINF &accInf)
{
    msg.clear();
    if (isAccount(kamokuCode, accInf.UC_SHOKUTI) && !isTaisyogaiCode(taxCode)) {
        msg = QStringLiteral("諸口の消費税コードは、[810,910]を使用してください。");
        taxCode = TaxCodeTaisyogai;
        return false;
    }
    return true;
}

bool CheckSyokuchiTaxCode(QString &msg, const QString &kamokuCode, int &taxCode)
{
    return CheckSyokuchiTaxCode(msg, kamokuCode, taxCode, AccInf);
}

bool IsTokuteiSiireTaxCode(int taxCode)
{
    return between(taxCode, 551, 553) || between(taxCode, 581, 583);
}

// Codes other than the specific purchases pass at once. The date is tested before the rate kind,
// so an entry that fails both gets the message about the date. taxCode is left unchanged.
bool CheckTokuteiSiireTaxCode(QString &msg, int &taxCode, int rateKbn, TDateTime date)
{
    msg.clear();
    if (!IsTokuteiSiireTaxCode(taxCode))
        return true;
    // The start day itself is allowed: 2015-09-30 is refused, 2015-10-01 goes on to the rate
    // check.
    if (date < tokuteiSiireStart()) {
        // A plain western date: the era formatter knows no "yyyy/mm/dd".
        const QString start = QDate(2015, 10, 1).toString(QStringLiteral("yyyy/MM/dd"));
        msg = TokuteiSiireHead + QLatin1Char('[') + start
            + QStringLiteral("]より前の取引を登録できません。");
        return false;
    }
    QString rate;
    switch (rateKbn) {
    case 1:
        rate = QStringLiteral("3%");
        break;
    case 2:
        rate = QStringLiteral("5%");
        break;
    case 4:
        rate = QStringLiteral("軽減8%");
        break;
    default:
        return true;
    }
    msg = TokuteiSiireHead + QStringLiteral("税率[") + rate + QStringLiteral("]は使用できません。");
    return false;
}

// Answers 0, 1 or 2 for a credit of 100, 80 or 50 percent, found by the code's place in its block:
// 512 gives 0, 715 gives 1, 768 gives 2. Any other code gives -1 with ratio still 100, so the
// ratio alone does not tell whether the code belongs to a block.
int GetKoujyoWariai(int taxCode, Currency &ratio)
{
    ratio = Currency::fromUnits(100);
    for (int block : {510, 560, 710, 760}) {
        if (between(taxCode, block + 1, block + 3))
            return 0;
        if (between(taxCode, block + 4, block + 6)) {
            ratio = Currency::fromUnits(80);
            return 1;
        }
        if (between(taxCode, block + 7, block + 9)) {
            ratio = Currency::fromUnits(50);
            return 2;
        }
    }
    return -1;
}

// Only two positive ratios that differ answer false. A code of another class counts as zero and
// therefore agrees with everything.
bool IsSameKoujyoWariai(int taxCode1, int taxCode2)
{
    const auto ratioOf = [](int code) {
        Currency ratio;
        switch (TaxCodeClassKbn(code)) {
        case 1:
            return Currency::fromUnits(100);
        case 2:
            GetKoujyoWariai(code, ratio);
            return ratio;
        default:
            return Currency();
        }
    };
    const Currency r1 = ratioOf(taxCode1);
    const Currency r2 = ratioOf(taxCode2);
    return !(r1 > Currency() && r2 > Currency() && r1 != r2);
}

int GetTaxTaishakuKbn(int taxCode)
{
    TTaxKbnRec rec;
    GetTaxKbnRec(taxCode, rec);
    return rec.TaishakuKbn;
}

namespace {

// One side's net, tax and rate. Throws std::overflow_error (ECurrencyOverflow
// among them) when an amount leaves the currency range.
void keisanSide(TSWKREC &swk, TSwkBalance &side, const TACCINF &accInf)
{
    // The side is reset before any early return, so no net, tax or rate of an earlier calculation
    // survives.
    TTaxKbnRec rec;
    GetTaxKbnRec(side.TAXCODE, rec);
    side.TAXDC = rec.TaishakuKbn;
    side.TAXUH = rec.KariukeKaribaraiKbn;
    side.NUK = Currency();
    side.ZEI = Currency();
    side.RIT = Currency();

    // Both branches yield the side's own ZEIRITUKBN, so the two sides of an entry can be
    // calculated at different rates.
    const Currency rate = GetZeiRitu(side.ZEIRITUKBN != swk.OLDRATE ? side.ZEIRITUKBN : swk.OLDRATE);
    const Currency kingaku = swk.KINGAKU;

    // No tax is split off here: the whole amount becomes net. The rate is still kept for a code
    // that merely has TAXUH 0, unless it is 810 or 910, and KeisanSiwakeZeigaku later reads a
    // positive rate as a sign that the side has a rate kind to offer.
    if (side.TAXUH == 0 || isSuspenseTaxAccount(side.KCODE, accInf)) {
        side.NUK = kingaku;
        side.RIT = (isSuspenseTaxAccount(side.KCODE, accInf) || isTaisyogaiCode(side.TAXCODE)) ? Currency()
                                                                                                : rate;
        return;
    }

    side.RIT = rate;
    // Tax entered by hand is taken as it stands, without rounding or credit ratio; TAXCALCU only
    // decides whether it lies inside the amount or on top of it.
    if (swk.AUTCALCU == 0) {
        switch (swk.TAXCALCU) {
        case 0:
            side.NUK = kingaku - swk.ZEIGAKU;
            side.ZEI = swk.ZEIGAKU;
            break;
        case 1:
            side.NUK = kingaku;
            side.ZEI = swk.ZEIGAKU;
            break;
        default:
            side.NUK = kingaku;
            break;
        }
        return;
    }

    const int mode = side.TAXUH == 1 ? accInf.TAXU_HASUU : accInf.TAXH_HASUU;
    Currency ratio;
    const int wariai = GetKoujyoWariai(side.TAXCODE, ratio);
    const bool reduced = wariai == 1 || wariai == 2;
    // Both parts carry the currency scale, so it cancels out: 80 percent becomes 80 / 100.
    const TTaxRatio byRatio{ratio.raw(), Pct};
    Currency tax;
    switch (swk.TAXCALCU) {
    case 0: // tax included: the tax inside the amount
        // 11000 at 10 % holds 11000 × 10 / 110 = 1000 of tax. With the 80 percent credit the tax
        // becomes 800 and the net 10200, so net and tax still add up to the booked amount.
        tax = TTaxShare(kingaku, {rate.raw(), Pct + rate.raw()}).hasuu(mode);
        if (reduced)
            tax = TTaxShare(tax, byRatio).hasuu(1);
        side.NUK = kingaku - tax;
        side.ZEI = tax;
        break;
    case 1: // tax excluded: the tax on top of the amount
        if (reduced) {
            // The booked amount holds the part of the tax that is not
            // credited: 100 / (100 + rate × 0.2) is 500 / (500 + rate),
            // 100 / (100 + rate × 0.5) is 200 / (200 + rate).
            const std::int64_t k = wariai == 1 ? 500 : 200;
            // Booked 10200 at 10 % with the 80 percent credit: the base is 10200 × 500 / 510 =
            // 10000, its full tax 1000 and the credited part 800. Each step is rounded before the
            // next, so the steps cannot be merged without changing results.
            const Currency base = TTaxShare(kingaku, {k * Currency::Scale, k * Currency::Scale + rate.raw()}).hasuu(1);
            tax = TTaxShare(base, {rate.raw(), Pct}).hasuu(accInf.TAXU_HASUU);
            tax = TTaxShare(tax, byRatio).hasuu(1);
        } else {
            tax = TTaxShare(kingaku, {rate.raw(), Pct}).hasuu(mode);
        }
        side.NUK = kingaku;
        side.ZEI = tax;
        break;
    default: // no tax calculated on the entry
        side.NUK = kingaku;
        break;
    }
}

} // namespace

// Rewrites swk in place. On an overflow it shows a message and answers false, and swk may then be
// partly recalculated, so the caller must not use its amounts.
bool KeisanSiwakeZeigaku(TSWKREC &swk, const TACCINF &accInf)
{
    try {
        // One specific purchase on either side switches the whole entry to no tax calculation, and
        // this must come before keisanSide, which reads TAXCALCU for both sides.
        if (IsTokuteiSiireTaxCode(swk.LK.TAXCODE) || IsTokuteiSiireTaxCode(swk.RK.TAXCODE))
            swk.TAXCALCU = 2;
        swk.KINGAKU = TaxHasuuSyori(0, swk.KINGAKU);
        swk.ZEIGAKU = TaxHasuuSyori(0, swk.ZEIGAKU);
        keisanSide(swk, swk.LK, accInf);
        keisanSide(swk, swk.RK, accInf);

        const bool lRate = swk.LK.RIT > Currency();
        const bool rRate = swk.RK.RIT > Currency();
        // With a rate on both sides but different kinds, OLDRATE keeps its former value; it also
        // stays when neither side has a rate.
        if (lRate && rRate) {
            if (swk.LK.ZEIRITUKBN == swk.RK.ZEIRITUKBN)
                swk.OLDRATE = swk.LK.ZEIRITUKBN;
        } else if (lRate) {
            swk.OLDRATE = swk.LK.ZEIRITUKBN;
        } else if (rRate) {
            swk.OLDRATE = swk.RK.ZEIRITUKBN;
        }

        // Tax on top of one side leaves the other short: 10000 + 1000 against a plain 10000. The
        // smaller side then takes the larger total, 11000, as net with no tax, so both sides
        // balance. Equal totals are left alone.
        if (swk.TAXCALCU == 1) {
            const Currency lTotal = swk.LK.NUK + swk.LK.ZEI;
            const Currency rTotal = swk.RK.NUK + swk.RK.ZEI;
            TSwkBalance *smaller = lTotal < rTotal ? &swk.LK : (rTotal < lTotal ? &swk.RK : nullptr);
            if (smaller) {
                smaller->NUK = std::max(lTotal, rTotal);
                smaller->ZEI = Currency();
            }
        }
        // Has to wait until both sides are done, since keisanSide reads the hand-entered ZEIGAKU
        // for each of them.
        swk.ZEIGAKU = std::max(swk.LK.ZEI, swk.RK.ZEI);
        return true;
    } catch (const std::overflow_error &) {
        ShowMessageBox(SiwakeZeigakuErrorMessage, MsgType::Error);
        return false;
    }
}

bool KeisanSiwakeZeigaku(TSWKREC &swk)
{
    return KeisanSiwakeZeigaku(swk, AccInf);
}
