/*
 * Loads the stored refund-statement entries and builds the statement's purchase details from
 * journal lines, all inside the run context. A line goes through GetKanpuPlacement, which turns
 * its account group into a block and row, then GetKanpuPosting, which decides amount and signs,
 * and AddKanpuMeisai, which writes the cells. ClearKanpuSiireMeisai has to come before the first
 * line and KeisanKanpuSiireMeisai once after the last, because the finish rewrites the summed
 * cells in place and a second run would fold and scale them again.
 */
#include "tax/KanpuMeisai.h"

#include "database/DataModule.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"
#include "tax/TaxPassError.h"
#include "tax/TaxRounding.h"
#include "trialbalance/KGroupCodeTable.h"

#include <type_traits>

namespace {

const QString kMeisaiNl = QStringLiteral("\n");

// Types 1 and 3 share one record and one set of rows; they part only in GetKanpuPlacement, where
// type 3 has its own expense range.
bool isCorporation(int dataType)
{
    return dataType == 1 || dataType == 3;
}

bool isIndividual(int dataType)
{
    return dataType == 2;
}

// Bounds are inclusive and compared as text, so "****" (no such group in a
// layout) takes no group of digits.
bool inRange(const QString &group, const QString &low, const QString &high)
{
    // The order is by character code: '*' sorts before '0', so group "5200" lies above a high
    // bound of "****" and is left out. A low bound above the high one gives an empty range.
    return QString::compare(low, group) <= 0 && QString::compare(group, high) <= 0;
}

// The KGroupCode bounds belong to the layout in use, so this and the range tests below can answer
// differently for the same group after a change of layout.
bool inFixedAssets(const QString &g)
{
    return inRange(g, KGroupCode1400, KGroupCode1680);
}

bool inDeferredAssets(const QString &g)
{
    return inRange(g, KGroupCode1800, KGroupCode1880);
}

bool inPurchases(const QString &g)
{
    return inRange(g, KGroupCode5100, KGroupCode5880);
}

// Opening and closing inventory and the transfers of the manufacturing cost
// are in the purchase range but are no purchases.
bool isExcludedPurchaseGroup(const QString &g)
{
    // Single codes, not sub-ranges: a group lying between two of these still counts as a purchase.
    return g == KGroupCode5100 || g == KGroupCode5300 || g == KGroupCode5510 || g == KGroupCode5530
        || g == KGroupCode5810 || g == KGroupCode5820;
}

bool inExpenses(const QString &g)
{
    return inRange(g, KGroupCode6100, KGroupCode6180);
}

// Takes the place of inExpenses for data type 3, with bounds from a separate set of codes.
bool inMedicalExpenses(const QString &g)
{
    return inRange(g, KGroupCodeJk6110_1, KGroupCodeJk6880_1);
}

bool inNonOperating(const QString &g)
{
    return inRange(g, KGroupCode7200, KGroupCode7280);
}

bool inOtherProfitLoss(const QString &g)
{
    return inRange(g, KGroupCode8200, KGroupCode8280);
}

TKanpuPlacement place(TKanpuPlacement::Block block, int row, bool asset = false)
{
    return TKanpuPlacement{block, row, asset};
}

// Narrower than IsTokuteiZeiCode of the aggregation: 551 and 581 pass, while 521, 571 or 721 do
// not and so never reach column 3.
bool isTokuteiSiireCode(int taxCode)
{
    return (taxCode >= 551 && taxCode <= 553) || (taxCode >= 581 && taxCode <= 583);
}

// The reference points into ctx itself, so writing through it changes the statement. For an
// individual, GetKanpuPlacement gives rows 1 to 3 of Jigyo and 1 to 2 of Fudosan, which stay below
// the total rows 4 and 3.
TKanpuSiireRow &rowOf(TTaxRunContext &ctx, const TKanpuPlacement &p)
{
    switch (p.block) {
    case TKanpuPlacement::PL:
        return ctx.KanpuMeisai_Hojin.SiireMeisaiPL[p.row];
    case TKanpuPlacement::Sisan:
        return ctx.KanpuMeisai_Hojin.SiireMeisaiSisan[p.row];
    case TKanpuPlacement::Jigyo:
        return ctx.KanpuMeisai_Kojin.SiireMeisaiJigyo[p.row];
    case TKanpuPlacement::Fudosan:
        return ctx.KanpuMeisai_Kojin.SiireMeisaiFudosan[p.row];
    case TKanpuPlacement::None:
        break;
    }
    // GetKanpuPosting returns before calling this when the block is None, so reaching this line
    // means a caller skipped that test.
    throw std::logic_error("no purchase-detail row for this placement");
}

// ------------------------------------------------------------ stored data

template <typename R>
void readHead(R &r, fb::Transaction &tr)
{
    // One statement serves both record types; the two columns that only an individual's record
    // takes are selected for a corporation as well and then not read.
    fb::Query q(tr);
    q.setSql(QStringLiteral("SELECT ZEIKBN,KANPURIYUU01,KANPURIYUU02,KANPURIYUUOTHER,KANPURIYUUOTHERTEXT01,"
                            "KANPURIYUUOTHERTEXT02,KANPURIYUUOTHERTEXT03,")
             + kMeisaiNl
             + QStringLiteral("YUSYUTU_KINYUKIKAN,YUSYUTU_KINYUKIKANKBN,YUSYUTU_KINYUMISE,YUSYUTU_KINYUMISEKBN,"
                              "YUSYUTU_KINYUKOZAKBN,YUSYUTU_KINYUKOZANO,YUSYUTU_TUKANSIMEI,YUSYUTU_TUKANJYUSYO,")
             + kMeisaiNl
             + QStringLiteral("SIIREKIN_ZEIGAKU,SIIREKIN_OTHERSYOTOKU_NAME,TOKUSYUJIJYO_NEN,TOKUSYUJIJYOTEXT01,"
                              "TOKUSYUJIJYOTEXT02,TOKUSYUJIJYOTEXT03,SONOTA")
             + kMeisaiNl + QStringLiteral("FROM KANPU_SINKOKU") + kMeisaiNl + QStringLiteral("WHERE (REC=1)"));
    // Without a row of REC 1 the body does not run and the record keeps the values it had.
    for (q.open(); !q.eof(); q.next()) {
        auto f = [&q](const char *name) { return q.fieldByName(QString::fromLatin1(name)); };
        r.ZeiKbn = f("ZEIKBN").asInt();
        r.KanpuRiyuu01 = f("KANPURIYUU01").asInt();
        r.KanpuRiyuu02 = f("KANPURIYUU02").asInt();
        r.KanpuRiyuuOther = f("KANPURIYUUOTHER").asInt();
        r.KanpuRiyuuOtherText[1] = f("KANPURIYUUOTHERTEXT01").asString();
        r.KanpuRiyuuOtherText[2] = f("KANPURIYUUOTHERTEXT02").asString();
        r.KanpuRiyuuOtherText[3] = f("KANPURIYUUOTHERTEXT03").asString();
        r.YusyutuKinyuKikan = f("YUSYUTU_KINYUKIKAN").asString();
        r.YusyutuKinyuKikanKbn = f("YUSYUTU_KINYUKIKANKBN").asInt();
        r.YusyutuKinyuMise = f("YUSYUTU_KINYUMISE").asString();
        r.YusyutuKinyuMiseKbn = f("YUSYUTU_KINYUMISEKBN").asInt();
        r.YusyutuKinyuKozaKbn = f("YUSYUTU_KINYUKOZAKBN").asInt();
        r.YusyutuKinyuKozaNo = f("YUSYUTU_KINYUKOZANO").asString();
        r.YusyutuTukanSimei = f("YUSYUTU_TUKANSIMEI").asString();
        r.YusyutuTukanJyusyo = f("YUSYUTU_TUKANJYUSYO").asString();
        // Holds only until the finish: KeisanKanpuSiireMeisai sets this amount to zero unless the
        // declaration is hand-written.
        r.SiireMeisaiZeigaku = f("SIIREKIN_ZEIGAKU").asCurrency();
        r.TokusyuJijyoText[1] = f("TOKUSYUJIJYOTEXT01").asString();
        r.TokusyuJijyoText[2] = f("TOKUSYUJIJYOTEXT02").asString();
        r.TokusyuJijyoText[3] = f("TOKUSYUJIJYOTEXT03").asString();
        // Decided at compile time, so the corporation's record need not have these two members.
        if constexpr (std::is_same_v<R, TKanpuMeisai_Kojin>) {
            r.SiireMeisaiOtherName = f("SIIREKIN_OTHERSYOTOKU_NAME").asString();
            r.TokusyuJijyo_ee = f("TOKUSYUJIJYO_NEN").asInt();
        }
    }
    q.close();
}

// Fills element n of a detail array when it has one; false when the section
// is full.
template <typename Arr>
bool putSisan(Arr &lines, int n, fb::Query &q, bool withTorokuNo)
{
    // The array type's own bounds test, not the group-code inRange above. It has to come before
    // lines[n], since n keeps pointing past the end for every surplus row of a full section.
    if (!Arr::inRange(n))
        return false;
    TKanpuSisan &s = lines[n];
    s.Syurui = q.fieldByName(QStringLiteral("SYURUI")).asString();
    s.Keizoku = q.fieldByName(QStringLiteral("KEIZOKU")).asInt();
    s.Hizuke = q.fieldByName(QStringLiteral("HIZUKE")).asDateTime();
    s.Kingaku = q.fieldByName(QStringLiteral("KINGAKU")).asCurrency();
    s.Simei = q.fieldByName(QStringLiteral("SIMEI")).asString();
    s.Jyusyo = q.fieldByName(QStringLiteral("JYUSYO")).asString();
    // Emptied rather than left alone, so a section without registration numbers shows none from an
    // earlier read.
    s.TorokuNo = withTorokuNo ? q.fieldByName(QStringLiteral("TOROKUNO")).asString() : QString();
    return true;
}

template <typename Arr>
bool putTorihiki(Arr &lines, int n, fb::Query &q)
{
    if (!Arr::inRange(n))
        return false;
    TKanpuTorihiki &t = lines[n];
    t.Simei = q.fieldByName(QStringLiteral("SIMEI")).asString();
    t.Jyusyo = q.fieldByName(QStringLiteral("JYUSYO")).asString();
    t.Kingaku = q.fieldByName(QStringLiteral("KINGAKU")).asCurrency();
    t.Shohin = q.fieldByName(QStringLiteral("SHOHIN")).asString();
    t.Zeikan = q.fieldByName(QStringLiteral("ZEIKAN")).asString();
    return true;
}

// Walks rows ordered by REC: rows are numbered from 1 within each REC, and
// a row that put(rec, n, q) does not take keeps its number for the next.
template <typename Put>
void forEachNumberedRow(fb::Query &q, Put &&put)
{
    bool first = true;
    int previousRec = 0;
    int n = 1;
    for (q.open(); !q.eof(); q.next()) {
        const int rec = q.fieldByName(QStringLiteral("REC")).asInt();
        if (first || rec != previousRec)
            n = 1;
        first = false;
        previousRec = rec;
        // Once a section is full, n stays at the first number past the end and each remaining row
        // of that REC is refused in the same way.
        if (put(rec, n))
            ++n;
    }
    q.close();
}

// The detail arrays are as long as the statement has lines for the data type
// (ten or five), so a section's row limit is the array's length.
template <typename R>
void readTorihiki(R &r, fb::Transaction &tr)
{
    fb::Query q(tr);
    q.setSql(QStringLiteral("SELECT REC,ROWNO,SYURUI,KEIZOKU,HIZUKE,KINGAKU,SIMEI,JYUSYO,SHOHIN,ZEIKAN,SONOTA,"
                            "TOROKUNO")
             + kMeisaiNl + QStringLiteral("FROM KANPU_SINKOKU_TORIHIKI") + kMeisaiNl
             + QStringLiteral("ORDER BY REC,ROWNO"));
    // REC selects the section. A REC not listed is refused without an error, and elements that
    // have no stored row are not written.
    forEachNumberedRow(q, [&](int rec, int n) {
        switch (rec) {
        case 10:
            return putSisan(r.KazeiSisanMeisai, n, q, false);
        case 20:
            return putTorihiki(r.YusyutuMeisai, n, q);
        case 30:
            return putSisan(r.TanaSisanMeisai, n, q, true);
        case 40:
            return putSisan(r.KoteiSisanMeisai, n, q, true);
        default:
            return false;
        }
    });
}

// A corrected row of a block: its last row is the block's total, which adds
// every row put into the block.
template <int Rows>
bool putCorrected(TKanpuSiireBlock<Rows> &block, int n, Currency kessan, Currency notKazei, Currency kazei)
{
    // Row number Rows is reserved for the total: with Rows = 4, stored rows 1 to 3 are taken and a
    // fourth is refused.
    if (n < 1 || n >= Rows)
        return false;
    // Column 4 is taken as stored, not formed as column 1 minus column 2 as in formTotals, and
    // column 3 is not written.
    block[n][1] = kessan;
    block[n][2] = notKazei;
    block[n][4] = kazei;
    // Added on top of what the total row holds, so that row must be zero before the first stored
    // row arrives.
    block[Rows][1] += kessan;
    block[Rows][2] += notKazei;
    block[Rows][4] += kazei;
    return true;
}

// The same REC means different blocks by record type: 10 is Jigyo or PL, 20 is Fudosan or Sisan,
// and 30 exists only for an individual.
template <typename R>
bool putCorrectedRow(R &r, int rec, int n, Currency kessan, Currency notKazei, Currency kazei)
{
    if constexpr (std::is_same_v<R, TKanpuMeisai_Kojin>) {
        bool filled = false;
        switch (rec) {
        case 10:
            filled = putCorrected(r.SiireMeisaiJigyo_Syusei, n, kessan, notKazei, kazei);
            break;
        case 20:
            filled = putCorrected(r.SiireMeisaiFudosan_Syusei, n, kessan, notKazei, kazei);
            break;
        case 30:
            filled = putCorrected(r.SiireMeisaiOther_Syusei, n, kessan, notKazei, kazei);
            break;
        default:
            break;
        }
        // Formed afresh from the three total rows instead of being added to, so it is right after
        // each accepted row. Block totals of 300, 200 and 0 give 500.
        if (filled)
            r.SiireMeisaiGokei_Syusei =
                r.SiireMeisaiJigyo_Syusei[4][4] + r.SiireMeisaiFudosan_Syusei[3][4] + r.SiireMeisaiOther_Syusei[4][4];
        return filled;
    } else {
        switch (rec) {
        case 10:
            return putCorrected(r.SiireMeisaiPL_Syusei, n, kessan, notKazei, kazei);
        case 20:
            return putCorrected(r.SiireMeisaiSisan_Syusei, n, kessan, notKazei, kazei);
        default:
            return false;
        }
    }
}

template <typename R>
void readSiirekin(R &r, fb::Transaction &tr)
{
    fb::Query q(tr);
    q.setSql(QStringLiteral("SELECT REC,ROWNO,NYURYOKUKBN,KESSANKIN,NOTKAZEISIIREKIN,KAZEISIIREKIN,SONOTA") + kMeisaiNl
             + QStringLiteral("FROM KANPU_SINKOKU_SIIREKIN") + kMeisaiNl + QStringLiteral("ORDER BY REC,ROWNO"));
    // Amounts go in as stored; the scaling to thousands in the finish does not touch these
    // corrected blocks.
    forEachNumberedRow(q, [&](int rec, int n) {
        return putCorrectedRow(r, rec, n, q.fieldByName(QStringLiteral("KESSANKIN")).asCurrency(),
                               q.fieldByName(QStringLiteral("NOTKAZEISIIREKIN")).asCurrency(),
                               q.fieldByName(QStringLiteral("KAZEISIIREKIN")).asCurrency());
    });
}

template <typename R>
void readAll(R &r, fb::Transaction &tr)
{
    // Each of the three reads writes fields of its own, so their order does not matter; sharing
    // the transaction is what ties them together.
    readHead(r, tr);
    readTorihiki(r, tr);
    readSiirekin(r, tr);
}

// ------------------------------------------------------------ the finish

Currency thousands(Currency yen)
{
    // The quotient is held as a currency (four decimals, ties to even)
    // before the fraction is dropped.
    return TTaxShare(yen, TTaxRatio{1, 1000}).hasuu(0);
}

// Specific purchases then count as not taxable: book 1000, column 2 at 100 and column 3 at 300
// give 400 in column 2, and formTotals makes column 4 600. Column 3 keeps its value, so a second
// call would add it again.
template <int Rows>
void foldColumn3(TKanpuSiireBlock<Rows> &block)
{
    for (int row = 1; row < Rows; ++row)
        block[row][2] += block[row][3];
}

// Has to run before formTotals, so that the total adds the scaled rows: two rows of 1,999 yen
// become 1 and 1 with a total of 2, where scaling their sum of 3,998 would give 3.
template <int Rows>
void toThousands(TKanpuSiireBlock<Rows> &block)
{
    for (int row = 1; row < Rows; ++row) {
        block[row][1] = thousands(block[row][1]);
        block[row][2] = thousands(block[row][2]);
        // Only emptied here; formTotals fills it from the scaled columns.
        block[row][4] = Currency();
    }
}

// Column 4 of every row and the total row (the last one); column 3 keeps
// its yen and does not enter the total.
template <int Rows>
void formTotals(TKanpuSiireBlock<Rows> &block)
{
    // Reset first, so the total comes from the rows alone and not from an earlier run.
    TKanpuSiireRow &total = block[Rows];
    total[1] = Currency();
    total[2] = Currency();
    total[4] = Currency();
    for (int row = 1; row < Rows; ++row) {
        TKanpuSiireRow &r = block[row];
        // Taken from the columns as they stand, so the row adds up as shown: for a corporation,
        // book 2,100 and column 2 at 1,900 are 2 and 1 by now and give 1, though the 200 yen
        // between them would scale to 0.
        r[4] = r[1] - r[2];
        total[1] += r[1];
        total[2] += r[2];
        total[4] += r[4];
    }
}

// Covers the total row and column 3 too, unlike the loops above, which stop before the last row.
template <int Rows>
void clearBlock(TKanpuSiireBlock<Rows> &block)
{
    for (auto &row : block)
        row.clear();
}

} // namespace

// Ranges are tried in order and the first match decides. The code type matters only for an
// individual, and no path leads to the SiireMeisaiOther block.
TKanpuPlacement GetKanpuPlacement(int dataType, int codeType, const QString &kgroup)
{
    const QString &g = kgroup;
    if (isCorporation(dataType)) {
        if (inFixedAssets(g))
            return place(TKanpuPlacement::Sisan, 1, true);
        if (inDeferredAssets(g))
            return place(TKanpuPlacement::Sisan, 2, true);
        // An excluded group ends here with no placement instead of being tried against the later
        // ranges.
        if (inPurchases(g))
            return isExcludedPurchaseGroup(g) ? TKanpuPlacement() : place(TKanpuPlacement::PL, 1);
        if (dataType == 3 ? inMedicalExpenses(g) : inExpenses(g))
            return place(TKanpuPlacement::PL, 2);
        if (inNonOperating(g))
            return place(TKanpuPlacement::PL, 3);
        if (inOtherProfitLoss(g))
            return place(TKanpuPlacement::PL, 4);
        return TKanpuPlacement();
    }
    if (isIndividual(dataType)) {
        // Individuals have no rows for deferred assets, non-operating items or other profit and
        // loss, so those groups get no placement unless a range tested here takes them.
        switch (codeType) {
        case 1:
        case 3:
            if (inFixedAssets(g))
                return place(TKanpuPlacement::Jigyo, 3, true);
            if (inPurchases(g))
                return isExcludedPurchaseGroup(g) ? TKanpuPlacement() : place(TKanpuPlacement::Jigyo, 1);
            if (inExpenses(g))
                return place(TKanpuPlacement::Jigyo, 2);
            break;
        case 2:
            if (inFixedAssets(g))
                return place(TKanpuPlacement::Fudosan, 2, true);
            if (inExpenses(g))
                return place(TKanpuPlacement::Fudosan, 1);
            break;
        // Uses the same rows as code types 1 and 3 but has no purchase test, so a purchase group
        // posts nothing.
        case 4:
            if (inFixedAssets(g))
                return place(TKanpuPlacement::Jigyo, 3, true);
            if (inExpenses(g))
                return place(TKanpuPlacement::Jigyo, 2);
            break;
        default:
            break;
        }
    }
    return TKanpuPlacement();
}

void ReadKanpuSinkoku(TTaxRunContext &ctx, fb::Transaction &tr)
{
    const int dataType = ctx.accInf().DATATYPE;
    if (isCorporation(dataType))
        readAll(ctx.KanpuMeisai_Hojin, tr);
    else if (isIndividual(dataType))
        readAll(ctx.KanpuMeisai_Kojin, tr);
}

// The commit is reached only when the read did not throw.
void ReadKanpuSinkoku(TTaxRunContext &ctx, TDM &dm)
{
    fb::OwnTransaction own(dm.IBTransactionDATSS);
    ReadKanpuSinkoku(ctx, dm.IBTransactionDATSS);
    own.commit();
}

// Clears both records whatever the data type, so nothing remains from a run of the other kind.
// TSiwakeSyuukei::begin relies on this before it sums lines.
void ClearKanpuSiireMeisai(TTaxRunContext &ctx)
{
    clearBlock(ctx.KanpuMeisai_Hojin.SiireMeisaiPL);
    clearBlock(ctx.KanpuMeisai_Hojin.SiireMeisaiSisan);
    clearBlock(ctx.KanpuMeisai_Kojin.SiireMeisaiJigyo);
    clearBlock(ctx.KanpuMeisai_Kojin.SiireMeisaiFudosan);
    clearBlock(ctx.KanpuMeisai_Kojin.SiireMeisaiOther);
    ctx.KanpuMeisai_Kojin.SiireMeisaiGokei = Currency();
}

// Changes no cell itself, so AddKanpuMeisai can post at once while TSiwakeSyuukei::add collects
// the amounts and bounds only the totals. Each early return leaves row null, which both callers
// test.
TKanpuPosting GetKanpuPosting(TTaxRunContext &ctx, int counterIsTaxAccount, int taishaku, const QString &kgroup,
                              int kdac, int taxCode, Currency nuk, Currency zei, int linkKbn)
{
    TKanpuPosting posting;
    const int dataType = ctx.accInf().DATATYPE;
    if (!isCorporation(dataType) && !isIndividual(dataType))
        return posting;
    const int syukeiZeiKbn =
        isIndividual(dataType) ? ctx.KanpuMeisai_Kojin.SyukeiZeiKbn : ctx.KanpuMeisai_Hojin.SyukeiZeiKbn;
    // Tax-excluded books: the closing tax-exclusion entries carry no purchase.
    if (syukeiZeiKbn == 1 && linkKbn == 9)
        return posting;
    if (kdac < 1 || kdac > 4)
        return posting;
    const TKanpuPlacement p = GetKanpuPlacement(dataType, ctx.accInf().CODETYPE, kgroup);
    if (p.block == TKanpuPlacement::None)
        return posting;
    const bool debit = taishaku == 1;
    const bool credit = taishaku == 2;
    if (!debit && !credit)
        return posting;

    // Summed wide: a net and tax that fit one by one may not fit together.
    if (syukeiZeiKbn == 0)
        posting.amount = CurrencySum(nuk) + CurrencySum(zei);
    else if (syukeiZeiKbn == 1)
        posting.amount = CurrencySum(nuk);
    // On tax-included books a net of 1000 and tax of 100 make 1100: a debit adds it to the row, a
    // credit on a row that is no asset takes it off again.
    const int sign = debit ? 1 : -1;
    // Book amount: a credit on an asset only counts against a tax account.
    if (debit || !p.asset || counterIsTaxAccount == 1)
        posting.sign[1] = sign;
    // Needs a counter account that is not a tax account, so a credit on an asset, which reaches
    // column 1 only against a tax account, never posts here.
    if (counterIsTaxAccount == 0 && (taxCode == 540 || taxCode == 810 || taxCode == 910) && (debit || !p.asset))
        posting.sign[2] = sign;
    // Depends on KAZE but not on the counter account; with any other KAZE column 3 stays empty.
    if (ctx.TaxPar.KAZE == 0 && isTokuteiSiireCode(taxCode) && (debit || !p.asset))
        posting.sign[3] = sign;
    // Set last, so a non-null row means that amount and signs are complete. It points into ctx and
    // must not outlive it.
    posting.row = &rowOf(ctx, p);
    return posting;
}

// The rate has no part in the placement or the amount; it is only passed on to name the line in an
// overflow error.
void AddKanpuMeisai(TTaxRunContext &ctx, int counterIsTaxAccount, int taishaku, const QString &kgroup, int kdac,
                    int taxCode, Currency rate, Currency nuk, Currency zei, int linkKbn)
{
    const TKanpuPosting posting =
        GetKanpuPosting(ctx, counterIsTaxAccount, taishaku, kgroup, kdac, taxCode, nuk, zei, linkKbn);
    if (!posting.row)
        return;
    TKanpuSiireRow &row = *posting.row;
    // Columns are worked out on a copy: if column 2 overflows after column 1 was formed, the throw
    // leaves the real row as it was.
    TKanpuSiireRow posted = row;
    try {
        // The sum is formed in the wide type and only value() narrows it, which is where an
        // overflow shows.
        for (int column = 1; column <= 3; ++column) {
            if (posting.sign[column] != 0)
                posted[column] =
                    (CurrencySum(row[column]) + (posting.sign[column] > 0 ? posting.amount : -posting.amount)).value();
        }
    } catch (const ECurrencyOverflow &e) {
        throw TaxSumOverflowError(taxCode, rate, e);
    }
    row = posted;
}

// The order is fixed: fold, then scale (corporations only), then totals, since each step reads
// what the one before wrote.
void KeisanKanpuSiireMeisai(TTaxRunContext &ctx)
{
    if (ctx.TaxPar.ST == QStringLiteral("手書"))
        return;
    // Form generations 1 to 3 take the ratio from the older worksheet, every other value from the
    // newer one.
    const int generation = ctx.TaxPar.SinkokuYousikiKbn;
    const Currency ratio = (generation >= 1 && generation <= 3) ? ctx.Fuhyou2_H260401[-1]._KazeiUriageWariai
                                                                : ctx.Fuhyou2_R011001[-1]._KazeiUriageWariai;
    // The ratio is in percent and the limit is included: 95 folds, 94.99 does not. KAZE is tested
    // as in GetKanpuPosting, where column 3 is filled only at 0.
    const bool fold = ctx.TaxPar.KAZE == 0 && ratio >= Currency::fromUnits(95);
    const int dataType = ctx.accInf().DATATYPE;
    // Done while the amounts are still in yen: 600 in column 2 and 600 in column 3 make 1,200 and
    // then 1 thousand, where scaling each first would give 0.
    if (fold && isCorporation(dataType)) {
        foldColumn3(ctx.KanpuMeisai_Hojin.SiireMeisaiPL);
        foldColumn3(ctx.KanpuMeisai_Hojin.SiireMeisaiSisan);
    } else if (fold && isIndividual(dataType)) {
        foldColumn3(ctx.KanpuMeisai_Kojin.SiireMeisaiJigyo);
        foldColumn3(ctx.KanpuMeisai_Kojin.SiireMeisaiFudosan);
        foldColumn3(ctx.KanpuMeisai_Kojin.SiireMeisaiOther);
    }
    if (isCorporation(dataType)) {
        TKanpuMeisai_Hojin &r = ctx.KanpuMeisai_Hojin;
        toThousands(r.SiireMeisaiPL);
        toThousands(r.SiireMeisaiSisan);
        formTotals(r.SiireMeisaiPL);
        formTotals(r.SiireMeisaiSisan);
        r.SiireMeisaiZeigaku = Currency();
    } else if (isIndividual(dataType)) {
        TKanpuMeisai_Kojin &r = ctx.KanpuMeisai_Kojin;
        // An individual's blocks skip toThousands and stay in yen.
        formTotals(r.SiireMeisaiJigyo);
        formTotals(r.SiireMeisaiFudosan);
        formTotals(r.SiireMeisaiOther);
        // Adds column 4 of the three total rows, so it has to follow formTotals for all three
        // blocks.
        r.SiireMeisaiGokei = r.SiireMeisaiJigyo[4][4] + r.SiireMeisaiFudosan[3][4] + r.SiireMeisaiOther[4][4];
        r.SiireMeisaiZeigaku = Currency();
    }
}
