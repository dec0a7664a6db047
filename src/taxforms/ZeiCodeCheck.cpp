/*
 * Prepares the aggregated tax codes for the chosen method and then runs the calculator of the form
 * generation. CheckZeiCodeAndKeisan is the entry: it folds codes the method cannot use into a
 * business type, resets the form records and calls KeisanFuhyo. That function picks the calculator
 * by generation and KAZE and, for the general method, also fills the purchase tax of the refund
 * statement. The folds rewrite the aggregates in ctx.TaxPar in place, so they must be finished
 * before the calculation, and the original split is gone afterwards.
 */
#include "taxforms/ZeiCodeCheck.h"

#include "foundation/IBErrorProc.h"
#include "foundation/MessageSink.h"
#include "tax/TaxRounding.h"
#include "taxforms/Fuhyo2_R011001.h"
#include "taxforms/GensokuKeisan.h"
#include "taxforms/GensokuKeisan_H260401.h"
#include "taxforms/GensokuKeisan_R011001.h"
#include "taxforms/KaniKeisan.h"
#include "taxforms/KaniKeisan_H260401.h"
#include "taxforms/KaniKeisan_R011001.h"
#include "taxforms/TaxFormsLog.h"
#include "tax/ZeiCodeRow.h"

#include <array>

namespace {

// The general-method code of each group; g + 1 .. g + 6 are business types 1..6.
constexpr std::array<int, 4> CodeGroups = {110, 310, 610, 630};

// The business type a simplified company is computed with when none is set.
constexpr int DefaultJigyoKbn = 4;

const QString ImportNotice = QStringLiteral(
    "課税輸入に関する消費税区分として以下が入力されてるため、概算で計算します。\r\n"
    "　521～523　課税輸入\r\n"
    "　571～573　課税輸入返還\r\n"
    "　721～723　課税輸入\r\n"
    "　771～773　課税輸入返還\r\n"
    "\r\n"
    "実額で計算する場合、国税分の消費税仕訳は「仮払消費税」に以下の消費税区分を\r\n"
    "使用してください。\r\n"
    "　724～726　課税輸入(国税)\r\n"
    "　774～776　課税輸入返還(国税)\r\n"
    "\r\n"
    "本体分の仕訳、及び地方消費税分の仕訳は「810:対象外」をご利用ください。");

const QString SixthTypeNotice = QStringLiteral(
    "《消費税コードエラー（第六種事業コードの混在）》,,"
    "　簡易課税コード[116、316、616、636]が含まれています。,"
    "　消費税コードを第五事業へ読み替えて集計を行います。,"
    "    116 ---> 115,    316 ---> 315,    616 ---> 615,    636 ---> 635");

// Sum over the rate columns and the three aggregates of some codes' rows.
Currency sumOfRows(const TTAXPAR &tp, std::initializer_list<int> codes)
{
    // The total mixes amounts with booked tax, so it serves to tell whether the codes were used,
    // not as a figure for a form.
    Currency total;
    for (int c = TaxRateColumnLow; c <= TaxRateColumnHigh; ++c) {
        for (int code : codes) {
            const int row = GetZeiCodeRow(code);
            total += tp.NUK[c][row] + tp.TAX[c][row] + tp.KOM[c][row];
        }
    }
    return total;
}

QString generalCodeNotice(int jigyoKbn)
{
    // Each arg call applies to its own literal before the pieces are joined, so the digit
    // completes the target code: type 4 turns 11%1 into 114.
    return QStringLiteral("《消費税コードエラー（原則課税コードの混在）》,,　原則課税コード[110、310、610、630]が含まれています。,")
        + QStringLiteral("  消費税コードを%1へ読み替えて集計を行います。,").arg(JigyoKbnName(jigyoKbn))
        + QStringLiteral("    110～116 ---> 11%1,").arg(jigyoKbn)
        + QStringLiteral("    310～316 ---> 31%1,").arg(jigyoKbn)
        + QStringLiteral("    610～616 ---> 61%1,").arg(jigyoKbn)
        + QStringLiteral("    630～636 ---> 63%1").arg(jigyoKbn);
}

void resetRecords(TTaxRunContext &ctx)
{
    // Lines 46 and 47 (business type 6 of the table) are not part of the reset.
    TSinkokusyo &s = ctx.Sinkokusyo;
    const Currency keptUriage6 = s._JigyoKubunUriage6;
    const Currency keptWariai6 = s._JigyoKubunWariai6;
    s = TSinkokusyo{};
    s._JigyoKubunUriage6 = keptUriage6;
    s._JigyoKubunWariai6 = keptWariai6;

    ctx.Fuhyou1 = TFUHYOU1{};
    // Built apart from the old record because two of its values are carried over and must be read
    // before the overwrite; the four adjustments come from the settings.
    TFUHYOU22 f22;
    f22._19a = ctx.TaxPar.Adjust19a;
    f22._19b = ctx.TaxPar.Adjust19b;
    f22._20a = ctx.TaxPar.Adjust20a;
    f22._20b = ctx.TaxPar.Adjust20b;
    f22._Kouj_Str = ctx.Fuhyou22._Kouj_Str;
    f22._KojoZeigakuKeisanHouhou = ctx.Fuhyou22._KojoZeigakuKeisanHouhou;
    ctx.Fuhyou22 = f22;
    ctx.Fuhyou4 = TFUHYOU4{};
    ctx.Fuhyou5 = TFUHYOU5{};
    ctx.Fuhyou5._JigyoSyuruiKbn = Currency::fromUnits(1);
    ctx.Fuhyou5._JigyoSyuruiKbn2 = Currency::fromUnits(1);
    ctx.FuhyouSyuukei_H260401 = TFuhyouSyuukei_H260401{};
    ctx.FuhyouSyuukei_R011001 = TFuhyouSyuukei_R011001{};
}

} // namespace

QString JigyoKbnName(int jigyoKbn)
{
    static const std::array<QString, 6> names = {
        QStringLiteral("第一種事業"), QStringLiteral("第二種事業"), QStringLiteral("第三種事業"),
        QStringLiteral("第四種事業"), QStringLiteral("第五種事業"), QStringLiteral("第六種事業"),
    };
    // Types outside 1 to 6 give an empty string; the check also guards the array index below.
    if (jigyoKbn < 1 || jigyoKbn > 6)
        return QString();
    return names[static_cast<std::size_t>(jigyoKbn - 1)];
}

// Moves the general code and the other five business types of each group into the given type,
// separately for each rate column and aggregate, so the totals stay the same. With type 2, amounts
// of 100 on 110, 50 on 111 and 30 on 112 end as 180 on 112 and zero on the others. jigyoKbn must
// be 1 to 6, as it is added to the group code to find the target row. A second call with the same
// type changes nothing.
void YomikaeZeiCode(TTaxRunContext &ctx, int jigyoKbn)
{
    TTAXPAR &tp = ctx.TaxPar;
    for (int c = TaxRateColumnLow; c <= TaxRateColumnHigh; ++c) {
        for (TTaxAggregate *agg : {&tp.KOM, &tp.NUK, &tp.TAX}) {
            TTaxAggregateRow &rows = (*agg)[c];
            for (int g : CodeGroups) {
                const int target = GetZeiCodeRow(g + jigyoKbn);
                Currency moved = rows[GetZeiCodeRow(g)];
                rows[GetZeiCodeRow(g)] = Currency();
                for (int k = 1; k <= 6; ++k) {
                    if (k == jigyoKbn)
                        continue;
                    // Each source row is cleared once it is added, otherwise its amount would
                    // count under two types.
                    const int row = GetZeiCodeRow(g + k);
                    moved += rows[row];
                    rows[row] = Currency();
                }
                // Added rather than assigned, since the target row keeps what was booked on it
                // directly.
                rows[target] += moved;
            }
        }
    }
}

namespace {

// The purchase tax of the refund statement: corporations show thousands of
// yen with the fraction dropped, individuals yen.
void setKanpuSiireZeigaku(TTaxRunContext &ctx, Currency x)
{
    switch (ctx.accInf().DATATYPE) {
    case 1:
    case 3: {
        // The exact share is turned into a currency before the fraction is dropped: 1,234,567 yen
        // becomes 1,234.567 and is stored as 1,234.
        const Currency thousands = TaxHasuuSyori(0, TTaxShare(x, {1, 1000}).toCurrency());
        ctx.KanpuMeisai_Hojin.SiireMeisaiZeigaku = thousands;
        ctx.KanpuMeisai_Hojin.SiireMeisaiZeigaku_Syusei = thousands;
        break;
    }
    case 2:
        ctx.KanpuMeisai_Kojin.SiireMeisaiZeigaku = x;
        ctx.KanpuMeisai_Kojin.SiireMeisaiZeigaku_Syusei = x;
        break;
    // Other data types leave both statements as they are.
    default:
        break;
    }
}

// The forms before the current ones keep TUMIAGE as it is.
void keisanOldGeneration(TTaxRunContext &ctx, ITaxPassSteps &steps)
{
    TTAXPAR &tp = ctx.TaxPar;
    const int generation = tp.SinkokuYousikiKbn;
    // The simplified method returns early, so the refund statement's purchase tax is set for the
    // general method alone.
    if (tp.KAZE == 1) {
        if (generation == 0)
            KeisanKani(ctx);
        else
            KeisanKani_H260401(ctx);
        return;
    }
    if (tp.KAZE != 0)
        return;

    Currency x;
    if (generation == 0) {
        KeisanGensoku(ctx);
        // Generation 0 takes the tax from attached form 2-2 and does not run the purchase-details
        // step.
        x = ctx.Fuhyou22._09 + ctx.Fuhyou22._11;
    } else {
        KeisanGensoku_H260401(ctx);
        steps.KeisanKanpuSiireMeisai(ctx);
        const TFuhyou2_H260401 &total = ctx.Fuhyou2_H260401[-1];
        x = total._KazeiSiireSyohizeigaku + total._KazeiKamotuSyohizeigaku;
        // The comparison is strict: at exactly the threshold the Tokutei purchase tax is left out.
        if (total._KazeiUriageWariai < KazeiUriageWariai95)
            x += total._TokuteiKazeiSiireShohizeigaku;
    }
    setKanpuSiireZeigaku(ctx, x);
}

} // namespace

void KeisanFuhyo(TTaxRunContext &ctx, ITaxPassSteps &steps)
{
    TTAXPAR &tp = ctx.TaxPar;
    const int generation = tp.SinkokuYousikiKbn;
    // Generations outside 0 to 3 all go on to the current calculators below.
    if (generation >= 0 && generation <= 3) {
        keisanOldGeneration(ctx, steps);
        return;
    }

    // From 2023-10-01 the accumulation method is decided per journal line.
    if (generation >= 7 && tp.KAISI >= TDateTime::encode(2023, 10, 1))
        tp.TUMIAGE = false;
    // TUMIAGE has to be settled before this point, as the calculators receive it through ctx.
    if (tp.KAZE == 0)
        KeisanGensoku_R011001(ctx);
    else if (tp.KAZE == 1)
        KeisanKani_R011001(ctx);
    // Only the general method goes on to the refund statement.
    if (tp.KAZE != 0)
        return;

    // The purchase tax of the refund statement.
    steps.KeisanKanpuSiireMeisai(ctx);
    // The same record type as in the older generations, but here the purchase tax also includes
    // the TekikakuIgai amount.
    const TFuhyou2_H260401 &total = ctx.Fuhyou2_R011001[-1];
    Currency x = total._KazeiSiireSyohizeigaku + total._TekikakuIgaiKazeiSiireShohizeigaku
        + total._KazeiKamotuSyohizeigaku;
    if (total._KazeiUriageWariai < KazeiUriageWariai95)
        x += total._TokuteiKazeiSiireShohizeigaku;
    setKanpuSiireZeigaku(ctx, x);
}

void CheckZeiCodeAndKeisan(TTaxRunContext &ctx, bool showMessage, ITaxPassSteps &steps, QStringList *notices)
{
    TTAXPAR &tp = ctx.TaxPar;
    if (tp.KAZE == 0) {
        // Only a warning: the general method changes no figures here.
        if (tp.KazeiYunyuZeigakuAriKbn != 0 && showMessage)
            ShowMessageBox(ImportNotice, MsgType::Warning, MsgButtons::Ok);
    } else if (tp.KAZE == 1) {
        // The type is put right before any fold, because YomikaeZeiCode computes its target rows
        // from it.
        if (tp.SelJigyoKbn < 1 || tp.SelJigyoKbn > 6) {
            // No business type to fold into: the same rule as a company without
            // one, said out loud.
            const int given = tp.SelJigyoKbn;
            // Written back to the settings, so the fold and the calculators use the same type; the
            // value given is kept for the log and the notice.
            tp.SelJigyoKbn = DefaultJigyoKbn;
            qCWarning(lcTaxForms) << "simplified method with business type" << given
                                  << "computed as business type" << DefaultJigyoKbn;
            if (notices) {
                notices->append(QStringLiteral("簡易課税の事業区分（%1）が正しくないため、%2として計算しました。")
                                    .arg(given)
                                    .arg(JigyoKbnName(DefaultJigyoKbn)));
            }
        }
        // A total other than zero on the general codes folds all seven codes of each group,
        // including amounts already booked under another business type. The fold does not depend
        // on showMessage, which controls the box alone.
        if (!sumOfRows(tp, {110, 310, 610, 630}).isZero()) {
            if (showMessage)
                ShowCommaMessage(generalCodeNotice(tp.SelJigyoKbn), MsgType::Warning);
            YomikaeZeiCode(ctx, tp.SelJigyoKbn);
        }
        // Must follow the fold above, which can itself fill the sixth type: with type 6 selected,
        // an amount on 110 moves to 116 there and to 115 here.
        if (tp.SinkokuYousikiKbn == 1 && !sumOfRows(tp, {116, 316, 616, 636}).isZero()) {
            if (showMessage)
                ShowCommaMessage(SixthTypeNotice, MsgType::Warning);
            // The 2014 forms of generation 1 know no sixth business type.
            for (int c = TaxRateColumnLow; c <= TaxRateColumnHigh; ++c) {
                for (TTaxAggregate *agg : {&tp.KOM, &tp.NUK, &tp.TAX}) {
                    TTaxAggregateRow &rows = (*agg)[c];
                    for (int g : {110, 310, 610, 630}) {
                        // Add first, then clear; the other order would lose the amount.
                        rows[GetZeiCodeRow(g + 5)] += rows[GetZeiCodeRow(g + 6)];
                        rows[GetZeiCodeRow(g + 6)] = Currency();
                    }
                }
            }
        }
    }

    // Under the two-tenths rule every sale counts as business type 2, in the
    // general pass as well.
    if (tp.SinkokuYousikiKbn >= 7 && tp.ZeigakuKoujyo2WariTokurei == 1)
        YomikaeZeiCode(ctx, 2);

    // The reset clears what an earlier calculation left in the form records. It leaves the folded
    // aggregates in TaxPar alone, so it can come after the folds but has to precede KeisanFuhyo.
    resetRecords(ctx);
    KeisanFuhyo(ctx, steps);
}
