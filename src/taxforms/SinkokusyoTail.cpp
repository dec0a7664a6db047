/*
 * Closes a return whose tax lines are already posted: it cuts the net local tax base to hundreds,
 * sets the interim payments against national and local tax, and derives the final balance. The
 * two-tenths rule has to run before that, since it replaces the tax the balance rests on, either
 * through form 4 with a changed rate or through form 6. Both tails share the same posting helpers,
 * and the balance comes last because it reads the results of the other two.
 */
#include "taxforms/SinkokusyoTail.h"

#include "tax/TaxArithmetic.h"
#include "taxforms/Fuhyo6_R051001.h"
#include "taxforms/KaniKeisan_R011001.h"
#include "taxforms/TaxFormTerms.h"

namespace {

// Attached forms submitted under the two-tenths rule.
constexpr int TeisyutuFuhyoNiwariOldRate = 2; // simplified forms with an 80 % deemed rate
constexpr int TeisyutuFuhyoNiwari = 4;        // attached form 6

} // namespace

bool IsNiwariTokurei(const TTAXPAR &taxPar)
{
    return taxPar.SinkokuYousikiKbn >= 7 && taxPar.ZeigakuKoujyo2WariTokurei == 1;
}

void KeisanNiwariTokurei(TTaxRunContext &ctx)
{
    TTAXPAR &tp = ctx.TaxPar;
    if (!IsNiwariTokurei(tp))
        return;
    // A priority flag of 1 passes 1 whatever OldZeirituTorihiki holds; otherwise that value is
    // passed as it stands. The form number tested below depends on this call.
    SetTeisyutuFuhyo(tp, tp.OldZeirituTorihikiYusen == 1 ? 1 : tp.OldZeirituTorihiki);
    if (tp.TeisyutuFuhyo == TeisyutuFuhyoNiwariOldRate) {
        // Every sale stands in business type 2 by now (the tax-code check).
        tp.SIR_RATE2 = Currency::fromRaw(Currency::Scale * 8 / 10);
        // The rate has to be set before these passes. In a simplified run form 4 has already been
        // worked out once, and the second pass posts over the earlier return lines.
        KeisanFuhyo4(ctx, -3);
        KeisanFuhyo4(ctx, -1);
    } else if (tp.TeisyutuFuhyo == TeisyutuFuhyoNiwari) {
        KeisanFuhyo6(ctx, -1);
    }
}

namespace {

// Lines 10 to 12: the interim payments against the net tax.
void postInterimNational(TSinkokusyo &s, const TTAXPAR &tp)
{
    // At most one of the two results is non-zero. An interim payment of 30,050 counts as 30,000:
    // against a net tax of 50,000 it leaves 20,000 to pay, against 10,000 it gives 20,000 back.
    s._TyuukanNoufuZeigaku = Trunc100(tp.NOUFU1);
    s._NoufuZeigaku = NotBelowZero(s._SasihikiZeigaku - s._TyuukanNoufuZeigaku);
    s._TyuukanNoufuKanpuZeigaku = NotBelowZero(s._TyuukanNoufuZeigaku - s._SasihikiZeigaku);
}

// Lines 21 to 23: the interim payments against the local tax.
void postInterimLocal(TSinkokusyo &s, const TTAXPAR &tp)
{
    s._TyuukanNoufuJyoutoWari = Trunc100(tp.NOUFU4);
    // Equal amounts take the second branch and give zero on both lines.
    if (s._TyuukanNoufuJyoutoWari > s._JyoutoWariNouzeigaku) {
        s._NoufuJyoutoWari = Currency();
        s._TyuukanNoufuKanpuJyoutoWari = s._TyuukanNoufuJyoutoWari - s._JyoutoWariNouzeigaku;
    } else {
        s._NoufuJyoutoWari = s._JyoutoWariNouzeigaku - s._TyuukanNoufuJyoutoWari;
        s._TyuukanNoufuKanpuJyoutoWari = Currency();
    }
}

// Lines 14, 25 and 26: an amended hand-written return shows what it adds to
// the tax already determined; an interim return never shows a refund.
void postTotal(TSinkokusyo &s, const TTAXPAR &tp, bool amended)
{
    if (amended) {
        // The national refund line alone picks the branch, for the local line too. A refund counts
        // as negative net tax: 20,000 refunded, 10,000 interim and 50,000 already determined give
        // -80,000.
        if (!s._KoujyoHusokuKanpuZeigaku.isZero()) {
            s._SasihikiNoufuZeigaku =
                Trunc100(-s._KikakuteiZeigaku - s._KoujyoHusokuKanpuZeigaku - s._TyuukanNoufuZeigaku);
            s._SasihikiNoufuJyoutoWari =
                Trunc100(-s._KikakuteiJyoutoWari - s._JyoutoWariKanpugaku - s._TyuukanNoufuJyoutoWari);
        } else {
            s._SasihikiNoufuZeigaku = Trunc100(s._SasihikiZeigaku - s._TyuukanNoufuZeigaku - s._KikakuteiZeigaku);
            s._SasihikiNoufuJyoutoWari =
                Trunc100(s._JyoutoWariNouzeigaku - s._TyuukanNoufuJyoutoWari - s._KikakuteiJyoutoWari);
        }
        s._GoukeiZeigaku = s._SasihikiNoufuZeigaku + s._SasihikiNoufuJyoutoWari;
    } else {
        s._SasihikiNoufuZeigaku = Currency();
        s._SasihikiNoufuJyoutoWari = Currency();
        // Amounts to pay count as positive and all four kinds of refund as negative, so a total
        // below zero is money back. National 20,000 to pay with a local refund of 5,000 gives
        // 15,000.
        s._GoukeiZeigaku = (s._NoufuZeigaku + s._NoufuJyoutoWari)
            - (s._KoujyoHusokuKanpuZeigaku + s._TyuukanNoufuKanpuZeigaku + s._JyoutoWariKanpugaku
               + s._TyuukanNoufuKanpuJyoutoWari);
    }
    if (tp.SINKOKU_KUB == 1 && s._GoukeiZeigaku < Currency())
        s._GoukeiZeigaku = Currency();
}

} // namespace

void KeisanSinkokusyoTail(TTaxRunContext &ctx, bool kani)
{
    const TTAXPAR &tp = ctx.TaxPar;
    TSinkokusyo &s = ctx.Sinkokusyo;
    const Currency zero;

    postInterimNational(s, tp);
    if (kani)
        s._SisanJyoutoTaikagaku = tp.KIJUNURI;
    s._TihouSasihikiZeigaku = Trunc100(s._TihouSasihikiZeigaku);

    if (IsNiwariTokurei(tp)) {
        // The local tax follows the national lines of the rule's return.
        const TTaxColumnSums s10(tp, 4);
        // Only form 6 needs its local lines rebuilt from the national ones; the form 4 route has
        // already posted its own.
        if (tp.TeisyutuFuhyo == TeisyutuFuhyoNiwari) {
            // Just one side is filled below, so amounts from the ordinary calculation would
            // otherwise stay on the other.
            s._TihouKoujyoHusokuKanpuZeigaku = Currency();
            s._TihouSasihikiZeigaku = Currency();
            s._JyoutoWariKanpugaku = Currency();
            s._JyoutoWariNouzeigaku = Currency();
            if (s._KoujyoHusokuKanpuZeigaku > zero) {
                s._TihouKoujyoHusokuKanpuZeigaku = s._KoujyoHusokuKanpuZeigaku;
                s._JyoutoWariKanpugaku = s10.IntZ(ZeigakuKeyJyotowari, s._TihouKoujyoHusokuKanpuZeigaku);
            } else {
                s._TihouSasihikiZeigaku = s._SasihikiZeigaku;
                s._JyoutoWariNouzeigaku = Trunc100(s10.Z(ZeigakuKeyJyotowari, s._TihouSasihikiZeigaku));
            }
        }
        s._KazeiSisanTaikagaku = Currency();
        // A simplified return loses its business-type table but keeps the _SisanJyoutoTaikagaku
        // set above; for the general method that field is cleared instead.
        if (kani) {
            s._JigyoKubunUriage1 = s._JigyoKubunWariai1 = Currency();
            s._JigyoKubunUriage2 = s._JigyoKubunWariai2 = Currency();
            s._JigyoKubunUriage3 = s._JigyoKubunWariai3 = Currency();
            s._JigyoKubunUriage4 = s._JigyoKubunWariai4 = Currency();
            s._JigyoKubunUriage5 = s._JigyoKubunWariai5 = Currency();
            s._JigyoKubunUriage6 = s._JigyoKubunWariai6 = Currency();
        } else {
            s._SisanJyoutoTaikagaku = Currency();
        }
    }

    // Waits until the block above is done, because it reads the _JyoutoWariNouzeigaku that may
    // just have been replaced.
    postInterimLocal(s, tp);
    postTotal(s, tp, IsHandWritten(tp) && tp.SINKOKU_KUB == 2);
}

void KeisanOldSinkokusyoTail(TTaxRunContext &ctx, bool kani)
{
    const TTAXPAR &tp = ctx.TaxPar;
    TSinkokusyo &s = ctx.Sinkokusyo;

    postInterimNational(s, tp);
    if (kani)
        s._SisanJyoutoTaikagaku = tp.KIJUNURI;
    s._TihouSasihikiZeigaku = Trunc100(s._TihouSasihikiZeigaku);
    // Replaces the local tax posted by the caller. A base of 12,345 has been cut to 12,300 above;
    // a quarter is 3,075, which is cut to 3,000.
    if (tp.SinkokuYousikiKbn == 0) {
        // The oldest forms take the local tax as a quarter of the national base.
        s._JyoutoWariKanpugaku = MulDivTrunc(s._TihouKoujyoHusokuKanpuZeigaku, 25, 100);
        s._JyoutoWariNouzeigaku = Trunc100(MulDivTrunc(s._TihouSasihikiZeigaku, 25, 100));
    }
    postInterimLocal(s, tp);
    // Here the text in SINKOKU_NAM marks an amended return, while KeisanSinkokusyoTail tests
    // SINKOKU_KUB for 2. The interim test inside postTotal uses SINKOKU_KUB for both.
    postTotal(s, tp, IsHandWritten(tp) && tp.SINKOKU_NAM == QStringLiteral("修正"));
}
