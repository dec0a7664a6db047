#include "export/SyohizeiUtiwake.h"

#include "foundation/Rounding.h"
#include "tax/TaxArithmetic.h"
#include "tax/ZeiCodeRow.h"

namespace {

// The aggregates of one rate column, addressed by tax code.
class TRateColumn {
public:
    TRateColumn(const TTAXPAR &taxPar, int rate) : m_taxPar(taxPar), m_rate(rate) {}

    int rate() const { return m_rate; }

    Currency N(int code) const { return at(m_taxPar.NUK, code); }
    Currency T(int code) const { return at(m_taxPar.TAX, code); }
    Currency K(int code) const { return at(m_taxPar.KOM, code); }

    // Sums over the codes from..to.
    Currency N(int from, int to) const { return sum(m_taxPar.NUK, from, to); }
    Currency T(int from, int to) const { return sum(m_taxPar.TAX, from, to); }
    Currency K(int from, int to) const { return sum(m_taxPar.KOM, from, to); }

    Currency NK(int code) const { return N(code) + K(code); }

private:
    Currency at(const TTaxAggregate &agg, int code) const
    {
        // Every code the tables name has a row of its own; row 0 gathers the
        // codes without one and must never be read as if it were a code's.
        const int row = GetZeiCodeRow(code);
        return row == 0 ? Currency() : agg[m_rate][row];
    }

    Currency sum(const TTaxAggregate &agg, int from, int to) const
    {
        Currency total;
        for (int code = from; code <= to; ++code)
            total += at(agg, code);
        return total;
    }

    const TTAXPAR &m_taxPar;
    int m_rate;
};

void setTriple(TSyohizeiUtiwakeRec &rec, Currency nuki, Currency gaku, Currency komi)
{
    rec.Zeinuki = nuki;
    rec.Zeigaku = gaku;
    rec.Zeikomi = komi;
}

void addTriple(TSyohizeiUtiwakeRec &rec, Currency nuki, Currency gaku, Currency komi)
{
    rec.Zeinuki += nuki;
    rec.Zeigaku += gaku;
    rec.Zeikomi += komi;
}

// The item that receives an accumulation / back-from-totals pair: the first
// item for 1, the item `offset` further for 0, none for any other setting.
int keisanItem(int keisan, int tsumiageItem, int offset)
{
    if (keisan == 1)
        return tsumiageItem;
    if (keisan == 0)
        return tsumiageItem + offset;
    return -1;
}

// The national tax in the gross and in the tax aggregate of one code pair
// of the tax-exemption adjustment, each part cut to whole yen on its own.
Currency gimuMenjoZeigaku(const TTAXPAR &taxPar, const TRateColumn &col, int code, int taxCode)
{
    const Currency komi = CalcZeigaku(taxPar, col.rate(), ZeigakuKeyKomiKokuzei, col.K(code) + col.K(taxCode))
                              .toCurrency();
    const Currency tax =
        CalcZeigaku(taxPar, col.rate(), ZeigakuKeyTaxKokuzei, col.T(code) + col.T(taxCode)).toCurrency();
    return KingakuHasuuSyori(HasuuKirisute, komi) + KingakuHasuuSyori(HasuuKirisute, tax);
}

// Deduction adjustments of the settings by rate block: the change of the
// taxable-sales ratio, the change of use, the residential rental building.
struct TChouseiFields {
    Currency TTAXPAR::*henDo;
    Currency TTAXPAR::*tenYo;
    Currency TTAXPAR::*kyojuYo;
};

TChouseiFields chouseiFields(int rate)
{
    switch (rate) {
    case 4:
        return {&TTAXPAR::KoujyoZeigakuChousei1_E, &TTAXPAR::KoujyoZeigakuChousei2_E,
                &TTAXPAR::KoujyoZeigakuChousei3_E};
    case 3:
        return {&TTAXPAR::KoujyoZeigakuChousei1_D, &TTAXPAR::KoujyoZeigakuChousei2_D,
                &TTAXPAR::KoujyoZeigakuChousei3_D};
    case 2:
        return {&TTAXPAR::Adjust18c, &TTAXPAR::Adjust19c, &TTAXPAR::KoujyoZeigakuChousei3_C};
    case 1:
        return {&TTAXPAR::Adjust19b, &TTAXPAR::Adjust20b, &TTAXPAR::KoujyoZeigakuChousei3_B};
    default:
        return {&TTAXPAR::Adjust19a, &TTAXPAR::Adjust20a, &TTAXPAR::KoujyoZeigakuChousei3_A};
    }
}

void fillGensokuBlock(const TTAXPAR &tp, int rate, TSyohizeiUtiwakeGensokuBlock &b)
{
    const TRateColumn c(tp, rate);
    const int uri = tp.UriageKeisan;
    const int sii = tp.SiireKeisan;

    // Taxable sales and their returns, with the tax booked on the
    // consumption-tax accounts (610.., 630..).
    if (const int i = keisanItem(uri, 0, 1); i >= 0)
        setTriple(b[i], c.N(110, 116), c.T(110, 116) + c.T(610, 616), c.K(110, 116) + c.K(610, 616));
    b[2].Zeinuki = c.NK(120);
    b[3].Zeinuki = c.NK(140) - c.NK(340);
    b[4].Zeinuki = c.NK(130);
    b[5].Zeinuki = c.NK(150);
    if (const int i = keisanItem(uri, 6, 1); i >= 0)
        setTriple(b[i], c.N(310, 316), c.T(310, 316) + c.T(630, 636), c.K(310, 316) + c.K(630, 636));
    b[8].Zeinuki = c.NK(320);
    b[9].Zeinuki = c.NK(330);
    b[10].Zeinuki = c.NK(350);

    // Purchases and purchase returns: taxable, non-taxable and common use
    // (the codes run taxable, common, non-taxable).
    const int kubunCode[3] = {1, 3, 2};
    for (int k = 0; k < 3; ++k) {
        const int siire = 510 + kubunCode[k];
        const int henkan = 560 + kubunCode[k];
        if (const int i = keisanItem(sii, 11 + k, 3); i >= 0)
            setTriple(b[i], c.N(siire), c.T(siire) + c.T(siire + 200), c.K(siire) + c.K(siire + 200));
        if (const int i = keisanItem(sii, 36 + k, 3); i >= 0)
            setTriple(b[i], c.N(henkan), c.T(henkan) + c.T(henkan + 200), c.K(henkan) + c.K(henkan + 200));
    }

    // Purchases from suppliers without invoices (80 % deduction), the
    // specified purchases and the taxable imports, then their returns. The
    // codes of these rows run taxable, non-taxable, common.
    const int invoiceCode[3] = {4, 6, 5};
    const int tokuteiCode[3] = {1, 3, 2};
    for (int k = 0; k < 3; ++k) {
        const int siire = 510 + invoiceCode[k];
        const int henkan = 560 + invoiceCode[k];
        b[20 + k].Zeigaku = c.T(siire) + c.T(siire + 200);
        b[20 + k].Zeikomi = c.N(siire) + b[20 + k].Zeigaku;
        b[23 + k].Zeikomi = c.K(siire) + c.K(siire + 200);
        b[29 + k].Zeinuki = c.NK(550 + tokuteiCode[k]);
        b[32 + k].Zeigaku = c.N(720 + invoiceCode[k]) + c.T(720 + invoiceCode[k]) + c.K(720 + invoiceCode[k]);

        b[45 + k].Zeigaku = c.T(henkan) + c.T(henkan + 200);
        b[45 + k].Zeikomi = c.N(henkan) + b[45 + k].Zeigaku;
        b[48 + k].Zeikomi = c.K(henkan) + c.K(henkan + 200);
        b[54 + k].Zeinuki = c.NK(580 + tokuteiCode[k]);
        b[57 + k].Zeigaku = c.N(770 + invoiceCode[k]) + c.T(770 + invoiceCode[k]) + c.K(770 + invoiceCode[k]);
    }

    // Bad debts and recovered bad debts.
    if (const int i = keisanItem(uri, 61, 1); i >= 0)
        setTriple(b[i], c.N(410), c.T(410) + c.T(640), c.K(410) + c.K(640));
    if (const int i = keisanItem(uri, 63, 1); i >= 0)
        setTriple(b[i], c.N(210), c.T(210) + c.T(620), c.K(210) + c.K(620));

    // Adjustment when the exemption from the duty to pay begins or ends.
    b[65].Zeigaku = gimuMenjoZeigaku(tp, c, 531, 731);
    b[66].Zeigaku = gimuMenjoZeigaku(tp, c, 533, 733);
    b[67].Zeigaku = gimuMenjoZeigaku(tp, c, 532, 732);

    // Deduction adjustments entered in the tax-method settings.
    const TChouseiFields f = chouseiFields(rate);
    b[68].Zeigaku = tp.*f.henDo;
    b[69].Zeigaku = tp.*f.tenYo;
    b[70].Zeigaku = tp.*f.kyojuYo;
}

void fillKaniBlock(const TTAXPAR &tp, int taxJigyou, int rate, TSyohizeiUtiwakeKaniBlock &b)
{
    const TRateColumn c(tp, rate);
    const int uri = tp.UriageKeisan;

    // Sales of a code with its booked tax (code + 500) into a sales item, and
    // returns (code + 320) into a sales-returns item.
    auto addUriage = [&](int item, int code) {
        addTriple(b[item], c.N(code), c.T(code) + c.T(code + 500), c.K(code) + c.K(code + 500));
    };
    auto addHenkan = [&](int item, int code) {
        addTriple(b[item], c.N(code), c.T(code) + c.T(code + 320), c.K(code) + c.K(code + 320));
    };

    if (tp.KAZE == 0 && taxJigyou == 0) {
        // Without a business type every taxable sale counts as type 4.
        if (const int off = keisanItem(uri, 0, 1); off >= 0) {
            setTriple(b[6 + off], c.N(110, 116), c.T(110, 116) + c.T(610, 616), c.K(110, 116) + c.K(610, 616));
            setTriple(b[21 + off], c.N(310, 316), c.T(310, 316) + c.T(630, 636), c.K(310, 316) + c.K(630, 636));
        }
    } else if (tp.KAZE == 1) {
        if (const int off = keisanItem(uri, 0, 1); off >= 0) {
            for (int t = 0; t < 6; ++t) {
                addUriage(2 * t + off, 111 + t);
                addHenkan(15 + 2 * t + off, 311 + t);
            }
            // Sales booked without a business type go to the main one.
            int t = taxJigyou - 1;
            if (t < 0)
                t = 3;
            if (t <= 5) {
                addUriage(2 * t + off, 110);
                addHenkan(15 + 2 * t + off, 310);
            }
        }
    }

    b[14].Zeinuki = c.NK(120) + c.NK(150) + c.NK(220) + c.NK(250);
    b[29].Zeinuki = c.NK(320) + c.NK(350) + c.NK(420) + c.NK(450);

    if (const int i = keisanItem(uri, 30, 1); i >= 0)
        setTriple(b[i], c.N(410), c.T(410) + c.T(640), c.K(410) + c.K(640));
    if (const int i = keisanItem(uri, 32, 1); i >= 0)
        setTriple(b[i], c.N(210), c.T(210) + c.T(620), c.K(210) + c.K(620));
}

} // namespace

void ClearUtiwakeRec(TSyohizeiUtiwakeRec &ARec)
{
    ARec.Zeinuki = Currency();
    ARec.Zeigaku = Currency();
    ARec.Zeikomi = Currency();
}

void MakeUtiwakeGensoku(const TTAXPAR &ATaxPar, TSyohizeiUtiwakeGensoku &AUtiwake)
{
    for (TSyohizeiUtiwakeGensokuBlock &block : AUtiwake)
        for (TSyohizeiUtiwakeRec &rec : block)
            ClearUtiwakeRec(rec);
    for (int r = UtiwakeRateBlockLow; r <= UtiwakeRateBlockHigh; ++r)
        fillGensokuBlock(ATaxPar, r, AUtiwake[r]);
}

void MakeUtiwakeKani(const TTAXPAR &ATaxPar, int ATaxJIGYOU, TSyohizeiUtiwakeKani &AUtiwake)
{
    for (TSyohizeiUtiwakeKaniBlock &block : AUtiwake)
        for (TSyohizeiUtiwakeRec &rec : block)
            ClearUtiwakeRec(rec);
    for (int r = UtiwakeRateBlockLow; r <= UtiwakeRateBlockHigh; ++r)
        fillKaniBlock(ATaxPar, ATaxJIGYOU, r, AUtiwake[r]);
}
