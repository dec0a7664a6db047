/*
 * Fills the context's special-calculation worksheets from the TAX_TOKUREI_* tables and tells
 * whether old rates are in use. ReadTokureiKeisan runs three readers; each resets its record,
 * takes the common row, lets readList build the business rows with their split between reduced and
 * standard rate, and adds those results to a total. Rate index 3 is the reduced 8 % and 4 the 10
 * %. The settings in TaxPar must be in place first, because the tax conversions use them.
 * IsOldRateYunyuSiwake queries the journal itself, whereas SetOldZeirituTorihiki looks only at the
 * aggregates already in TaxPar.
 */
#include "tax/TokureiKeisan.h"

#include "database/DataModule.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"
#include "tax/TaxArithmetic.h"
#include "tax/TaxRounding.h"

#include <utility>

namespace {

const QString kTokureiNl = QStringLiteral("\n");

// Holds the one hook that SetTokureiAfterCountHook and readList share for the whole process. As a
// function-local static it is built on the first call, independent of the order in which globals
// are initialised.
TTokureiAfterCountHook &afterCountHook()
{
    static TTokureiAfterCountHook hook;
    return hook;
}

Currency cur(fb::Query &q, const char *name)
{
    return q.fieldByName(QString::fromLatin1(name)).asCurrency();
}

// Index 0 is the reduced rate and index 1 the standard rate; callers rely on this order and pass
// the _K8 value first.
TTokureiPair pair(Currency reduced, Currency standard)
{
    TTokureiPair p;
    p[0] = reduced;
    p[1] = standard;
    return p;
}

TTokureiPair operator+(const TTokureiPair &a, const TTokureiPair &b)
{
    return pair(a[0] + b[0], a[1] + b[1]);
}

void addTo(TTokureiPair &total, Currency reduced, Currency standard)
{
    total[0] += reduced;
    total[1] += standard;
}

// The share n/d of an amount in tenths of a percent, cut toward zero, as a
// percentage with one decimal (n/d × 1000 held as a currency first).
double keigenWariai(Currency n, Currency d)
{
    // Works in tenths of a percent so that one cut leaves one decimal: 1 of 3 gives 333.33, cut to
    // 333, hence 33.3. The caller must keep d from being zero.
    const Currency permille =
        TTaxShare(Currency::fromUnits(1000), TTaxRatio{n.raw(), d.raw()}).hasuu(0);
    return static_cast<double>(permille.truncUnits()) / 10.0;
}

// amount × n / d and amount − amount × n / d, each held as a currency.
Currency shareOf(Currency amount, Currency n, Currency d)
{
    return TTaxShare(amount, TTaxRatio{n.raw(), d.raw()}).toCurrency();
}

Currency restOf(Currency amount, Currency n, Currency d)
{
    // Uses d - n as the numerator instead of subtracting shareOf's result, so neither part
    // inherits the other's rounding.
    return TTaxShare(amount, TTaxRatio{d.raw() - n.raw(), d.raw()}).toCurrency();
}

Currency intZeigaku(const TTAXPAR &tp, int rateIdx, const QString &key, Currency amount)
{
    // Cuts to whole yen on each call, so totals built from these results are sums of amounts
    // already cut.
    return CalcZeigaku(tp, rateIdx, key, amount).truncYen();
}

// Splits a sales row's tax-included amount into the tax-excluded reduced-rate
// and standard-rate amounts: half and half for a fifty-percent row, else by
// the ratio n/d when d is positive, else not at all.
template <typename Row>
void splitSales(const TTAXPAR &tp, Row &row, Currency a, Currency n, Currency d)
{
    Currency reduced;
    Currency standard;
    // The fifty-percent mark wins over any ratio in the row. Otherwise 1,000,000 with n 300,000
    // and d 400,000 gives 75.0 and parts of 750,000 and 250,000, from which the tax is then taken
    // out.
    if (row.Wariai50Kbn == 1) {
        row.KeigenWariai = 50.0;
        reduced = shareOf(a, Currency::fromUnits(1), Currency::fromUnits(2));
        standard = restOf(a, Currency::fromUnits(1), Currency::fromUnits(2));
    } else if (d > Currency()) {
        row.KeigenWariai = keigenWariai(n, d);
        reduced = shareOf(a, n, d);
        standard = restOf(a, n, d);
    } else {
        // Without a positive denominator the row keeps the values it was created with, and no
        // division by zero can happen.
        return;
    }
    row.KazeiSisanJyoutogaku_K8 = intZeigaku(tp, 3, ZeigakuKeyKomi2Nuki, reduced);
    row.KazeiSisanJyoutogaku_10 = intZeigaku(tp, 4, ZeigakuKeyKomi2Nuki, standard);
}

// Counts a worksheet list, then reads it. The list is built from the rows as
// they are read, so a row added in between cannot run past the counted end.
template <typename Row, typename Fill>
QList<Row> readList(fb::Transaction &tr, const QString &table, const QString &columns, Fill fill)
{
    QList<Row> list;
    fb::Query q(tr);
    q.setSql(QStringLiteral("SELECT COUNT(FREC) AS RECCNT") + kTokureiNl + QStringLiteral("FROM ") + table);
    q.open();
    // Only a capacity hint; the list grows past it when more rows turn up.
    list.reserve(q.fieldByName(QStringLiteral("RECCNT")).asInt());
    q.close();
    if (afterCountHook())
        afterCountHook()(table);
    q.setSql(QStringLiteral("SELECT ") + columns + kTokureiNl + QStringLiteral("FROM ") + table + kTokureiNl
             + QStringLiteral("ORDER BY FREC"));
    for (q.open(); !q.eof(); q.next()) {
        // A new row for each record, so a field that fill leaves alone holds its default and not
        // the previous business's figure.
        Row row;
        row.JigyoName = q.fieldByName(QStringLiteral("FJIGYOUNAME")).asString();
        // Has to be read before fill runs, because the sales-side callbacks hand the row to
        // splitSales, which tests this mark.
        row.Wariai50Kbn = q.fieldByName(QStringLiteral("FWARIAI50")).asInt();
        fill(row, q);
        list.append(row);
    }
    q.close();
    return list;
}

template <typename Rec>
void readSalesCommon(Rec &rec, fb::Transaction &tr, int keisanHyou)
{
    fb::Query q(tr);
    q.setSql(QStringLiteral("SELECT FTAISYOUKIKAN_START,FTAISYOUKIKAN_END,FGOKEI_K8,FGOKEI_10,FKOMOKU010_K8,"
                            "FKOMOKU010_10")
             + kTokureiNl + QStringLiteral("FROM TAX_TOKUREI_URIAGE_COMMON") + kTokureiNl
             + (keisanHyou == 1 ? QStringLiteral("WHERE (FKEISANHYOU=1)") : QStringLiteral("WHERE (FKEISANHYOU=2)")));
    // Should several rows match, the last one read wins; with none, the record keeps the defaults
    // set by readSalesSheet.
    for (q.open(); !q.eof(); q.next()) {
        rec.TekiyoHizuke_Start = q.fieldByName(QStringLiteral("FTAISYOUKIKAN_START")).asDateTime();
        rec.TekiyoHizuke_End = q.fieldByName(QStringLiteral("FTAISYOUKIKAN_END")).asDateTime();
        rec.KazeiSisanJyoutoGokei_KbnKeiriKanou = pair(cur(q, "FKOMOKU010_K8"), cur(q, "FKOMOKU010_10"));
        rec.KazeiSisanJyoutoGokei_ZenJigyo = pair(cur(q, "FGOKEI_K8"), cur(q, "FGOKEI_10"));
    }
    q.close();
}

// A sales-side worksheet: its common row, its business rows, and the sum of
// the rows' split sales as the total of the businesses that cannot keep
// their sales apart.
template <typename Rec, typename Fill>
void readSalesSheet(Rec &rec, fb::Transaction &tr, int keisanHyou, const QString &table, const QString &columns,
                    Fill fill)
{
    using Row = typename decltype(rec.JigyoKeisanList)::value_type;
    // The reset matters on a second run: the loop below adds to a total that would otherwise still
    // hold the earlier figures.
    rec = Rec();
    readSalesCommon(rec, tr, keisanHyou);
    rec.JigyoKeisanList = readList<Row>(tr, table, columns, fill);
    for (const Row &row : std::as_const(rec.JigyoKeisanList))
        addTo(rec.KazeiSisanJyoutoGokei_KbnKeiriKonnan, row.KazeiSisanJyoutogaku_K8, row.KazeiSisanJyoutogaku_10);
}

void readUriage010(TTaxRunContext &ctx, fb::Transaction &tr)
{
    using Row = TTokureiKeisan_Uriage010_JigyoRec_R011001;
    const TTAXPAR &tp = ctx.TaxPar;
    readSalesSheet(
        ctx.TokureiKeisan_Uriage010, tr, 1, QStringLiteral("TAX_TOKUREI_URIAGE_10EIGYOUBI"),
        QStringLiteral("FJIGYOUNAME,FWARIAI50,FKOMOKU010,FKOMOKU020,FKOMOKU021,FKOMOKU030,FKOMOKU040"),
        [&tp](Row &row, fb::Query &q) {
            row.KazeisisanJyoutoZeikomigaku = cur(q, "FKOMOKU010");
            row.EigyoHizuke_Start = q.fieldByName(QStringLiteral("FKOMOKU020")).asDateTime();
            row.EigyoHizuke_End = q.fieldByName(QStringLiteral("FKOMOKU021")).asDateTime();
            row.KazeisisanJyoutoZeikomigaku_EigyoKikan = cur(q, "FKOMOKU030");
            row.KazeisisanJyoutoZeikomigaku_EigyoKikan_K8 = cur(q, "FKOMOKU040");
            // The ratio is FKOMOKU040 over FKOMOKU030 and is applied to FKOMOKU010: 50,000 of
            // 200,000 gives 25.0, so 1,100,000 splits into 275,000 and 825,000.
            splitSales(tp, row, row.KazeisisanJyoutoZeikomigaku, row.KazeisisanJyoutoZeikomigaku_EigyoKikan_K8,
                       row.KazeisisanJyoutoZeikomigaku_EigyoKikan);
        });
}

void readUriage020(TTaxRunContext &ctx, fb::Transaction &tr)
{
    using Row = TTokureiKeisan_Uriage020_JigyoRec_R011001;
    const TTAXPAR &tp = ctx.TaxPar;
    readSalesSheet(
        ctx.TokureiKeisan_Uriage020, tr, 2, QStringLiteral("TAX_TOKUREI_URIAGE_SIIREWARIAI"),
        QStringLiteral("FJIGYOUNAME,FWARIAI50,FKOMOKU010,FKOMOKU020,FKOMOKU030,FKOMOKU040,FKOMOKU050"),
        [&tp](Row &row, fb::Query &q) {
            row.KazeisiireSiharaitaikagaku = cur(q, "FKOMOKU010");
            row.TokuteiKazeisiireSiharaitaikagaku = cur(q, "FKOMOKU020");
            row.KazeikamotuZeikomiHikitorigaku = cur(q, "FKOMOKU030");
            // Must be summed before splitSales, which takes it as the denominator. Parts of
            // 500,000, 0 and 100,000 make 600,000, and 150,000 in FKOMOKU040 then gives a reduced
            // share of 25.0.
            row.KazeisiireSiharaitaikagakuGokei = row.KazeisiireSiharaitaikagaku
                + row.TokuteiKazeisiireSiharaitaikagaku + row.KazeikamotuZeikomiHikitorigaku;
            row.KazeisiireSiharaitaikagakuGokei_K8 = cur(q, "FKOMOKU040");
            row.KazeisisanJyoutoZeikomigaku = cur(q, "FKOMOKU050");
            splitSales(tp, row, row.KazeisisanJyoutoZeikomigaku, row.KazeisiireSiharaitaikagakuGokei_K8,
                       row.KazeisiireSiharaitaikagakuGokei);
        });
}

void readSiire010(TTaxRunContext &ctx, fb::Transaction &tr)
{
    TTokureiKeisan_Siire010_R011001 &rec = ctx.TokureiKeisan_Siire010;
    rec = TTokureiKeisan_Siire010_R011001();
    const TTAXPAR &tp = ctx.TaxPar;
    {
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT FTAISYOUKIKAN_START,FTAISYOUKIKAN_END,FGOKEI_K8,FGOKEI_10,FKOMOKU010_K8,"
                                "FKOMOKU010_10,")
                 + kTokureiNl
                 + QStringLiteral("FKOMOKU020_K8,FKOMOKU020_10,FKOMOKU030_K8,FKOMOKU030_10,FKOMOKU040_K8,"
                                  "FKOMOKU040_10,FKOMOKU050_K8,FKOMOKU050_10")
                 + kTokureiNl + QStringLiteral("FROM TAX_TOKUREI_SIIRE_COMMON") + kTokureiNl
                 + QStringLiteral("WHERE (FKEISANHYOU=1)"));
        for (q.open(); !q.eof(); q.next()) {
            rec.TekiyoHizuke_Start = q.fieldByName(QStringLiteral("FTAISYOUKIKAN_START")).asDateTime();
            rec.TekiyoHizuke_End = q.fieldByName(QStringLiteral("FTAISYOUKIKAN_END")).asDateTime();
            rec.JigyoKeisanNouzeiMenjyoSyohizeigakuChosei = pair(cur(q, "FKOMOKU010_K8"), cur(q, "FKOMOKU010_10"));
            const Currency siireK8 = cur(q, "FKOMOKU020_K8");
            const Currency siire10 = cur(q, "FKOMOKU020_10");
            rec.KazeisiireSiharaitaikagaku = pair(siireK8, siire10);
            rec.KazeisiireSyohizeigaku = pair(intZeigaku(tp, 3, ZeigakuKeyKomiKokuzei, siireK8),
                                              intZeigaku(tp, 4, ZeigakuKeyKomiKokuzei, siire10));
            const Currency tokutei10 = cur(q, "FKOMOKU030_10");
            // Specific taxable purchases have no reduced-rate part here, so index 0 is fixed at
            // zero. Their tax is worked out with the tax-excluded key, unlike that of the
            // purchases above.
            rec.TokuteiKazeisiireSiharaitaikagaku = pair(Currency(), tokutei10);
            rec.TokuteiKazeisiireSyohizeigaku =
                pair(Currency(), intZeigaku(tp, 4, ZeigakuKeyNukiKokuzei, tokutei10));
            rec.KazeikamotuSyohizeigaku = pair(cur(q, "FKOMOKU040_K8"), cur(q, "FKOMOKU040_10"));
            rec.NouzeiMenjyoSyohizeigakuChosei = pair(cur(q, "FKOMOKU050_K8"), cur(q, "FKOMOKU050_10"));
            rec.KazeiSiireZeigakuGokei_KbnKeiriKanou = rec.KazeisiireSyohizeigaku + rec.TokuteiKazeisiireSyohizeigaku
                + rec.KazeikamotuSyohizeigaku + rec.NouzeiMenjyoSyohizeigakuChosei;
            // Taken as stored and not recomputed from the two partial totals.
            rec.KazeiSiireZeigakuGokei_ZenJigyo = pair(cur(q, "FGOKEI_K8"), cur(q, "FGOKEI_10"));
        }
        q.close();
    }
    using Row = TTokureiKeisan_Siire010_JigyoRec_R011001;
    rec.JigyoKeisanList = readList<Row>(
        tr, QStringLiteral("TAX_TOKUREI_SIIRE_URIAGEWARIAI"),
        QStringLiteral("FJIGYOUNAME,FWARIAI50,FKOMOKU010,FKOMOKU020,FKOMOKU030,FKOMOKU040"),
        [&tp](Row &row, fb::Query &q) {
            row.KazeisisanJyoutoZeikomigaku_10 = cur(q, "FKOMOKU010");
            row.KazeisisanJyoutoZeikomigaku_K8 = cur(q, "FKOMOKU020");
            row.KazeisiireSiharaitaikagaku = cur(q, "FKOMOKU030");
            row.KazeikamotuZeikomiHikitorigaku = cur(q, "FKOMOKU040");
            // The purchases the ratio applies to: taxable purchases and the
            // goods taken from a bonded area, as on the sales-side worksheet.
            row.KazeisiireSiharaitaikagakuGokei = row.KazeisiireSiharaitaikagaku + row.KazeikamotuZeikomiHikitorigaku;
            // The ratio is the _K8 field over the _10 field, so _10 acts as the whole that
            // contains _K8: 200,000 of 800,000 gives 25.0, and purchases of 400,000 are taxed as
            // 100,000 reduced and 300,000 standard.
            const Currency s = row.KazeisisanJyoutoZeikomigaku_10;
            const Currency sk = row.KazeisisanJyoutoZeikomigaku_K8;
            if (s > Currency()) {
                const Currency p = row.KazeisiireSiharaitaikagakuGokei;
                row.KeigenWariai = keigenWariai(sk, s);
                row.KazeisiireZeigaku_K8 = intZeigaku(tp, 3, ZeigakuKeyKomiKokuzei, shareOf(p, sk, s));
                row.KazeisiireZeigaku_10 = intZeigaku(tp, 4, ZeigakuKeyKomiKokuzei, restOf(p, sk, s));
            }
        });
    for (const Row &row : std::as_const(rec.JigyoKeisanList))
        addTo(rec.KazeiSiireZeigakuGokei_KbnKeiriKonnan, row.KazeisiireZeigaku_K8, row.KazeisiireZeigaku_10);
}

} // namespace

bool IsOldRateYunyuSiwake(TDM &dm, int sinkokuYousikiKbn, const TTAXPAR &taxPar)
{
    if (sinkokuYousikiKbn < 4)
        return false;
    fb::OwnTransaction own(dm.IBTransactionDAT);
    // Declared outside the inner block, so that the query is gone before the commit while the
    // answer survives.
    bool found = false;
    {
        fb::Query q(dm.IBDatabaseDAT, dm.IBTransactionDAT);
        q.setSql(QStringLiteral("SELECT COUNT(*) AS RECCNT FROM SIWAKE") + kTokureiNl
                 + QStringLiteral("WHERE (DELFLG=0)AND(TAISHAKU=1)") + kTokureiNl
                 + QStringLiteral("AND((HIZUKE>=:HIZUKE1) AND (HIZUKE<=:HIZUKE2))") + kTokureiNl
                 // The rate kinds of 3 % and 5 %, and the taxable-import codes.
                 + QStringLiteral("AND(OLDRATE IN (1,2))") + kTokureiNl
                 + QStringLiteral("AND(TAXCODE IN (521,522,523,721,722,723,571,572,573,771,772,773))"));
        q.paramByName(QStringLiteral("HIZUKE1")).setDate(taxPar.KAISI.toDate());
        q.paramByName(QStringLiteral("HIZUKE2")).setDate(taxPar.OWARI.toDate());
        q.open();
        found = q.fieldByName(QStringLiteral("RECCNT")).asInt64() > 0;
        q.close();
    }
    // Reached only when the query succeeded; an exception leaves the function without this commit.
    own.commit();
    return found;
}

// The records are replaced one after another, so an exception in a later reader leaves the earlier
// ones already rebuilt and the context half updated.
bool ReadTokureiKeisan(TTaxRunContext &ctx, fb::Transaction &tr)
{
    readUriage010(ctx, tr);
    readUriage020(ctx, tr);
    readSiire010(ctx, tr);
    return true;
}

bool ReadTokureiKeisan(TTaxRunContext &ctx, TDM &dm)
{
    fb::OwnTransaction own(dm.IBTransactionDAT);
    // The transaction argument selects the overload above, so this is no recursion.
    ReadTokureiKeisan(ctx, dm.IBTransactionDAT);
    own.commit();
    return true;
}

// Hands back the former hook so that a caller can reinstall it when done; the change applies to
// every later read in the process.
TTokureiAfterCountHook SetTokureiAfterCountHook(TTokureiAfterCountHook hook)
{
    return std::exchange(afterCountHook(), std::move(hook));
}

int SetOldZeirituTorihiki(TTaxRunContext &ctx)
{
    TTAXPAR &tp = ctx.TaxPar;
    // Start values for every pass, so that the result of an earlier calculation cannot survive.
    tp.KeikaSotiKbn = -1;
    tp.OldZeirituTorihiki = 0;
    // Indexed by rate column, so TaxRateColumnLow..TaxRateColumnHigh must stay within 0..4.
    bool flagged[5] = {false, false, false, false, false};
    const Currency zero;
    for (int c = TaxRateColumnLow; c <= TaxRateColumnHigh; ++c) {
        for (int row = TaxCodeRowLow; row <= TaxCodeRowHigh; ++row) {
            // The simplified method deducts purchases by deemed rates, so only
            // sales-side rows tell whether old rates were used.
            if (tp.KAZE == 1 && GetZeiCodeRowKbn(row) != 1)
                continue;
            // One positive figure settles a column, and the break ends its row scan. Negative
            // amounts do not count, so a column holding nothing else stays unflagged.
            if (tp.KOM[c][row] > zero || tp.NUK[c][row] > zero || tp.TAX[c][row] > zero) {
                flagged[c] = true;
                break;
            }
        }
    }
    // Columns 0, 1 and 2 are 3 %, 5 % and the former 8 %; the reduced 8 % and the 10 % in columns
    // 3 and 4 do not count as old rates.
    const bool oldRates = flagged[0] || flagged[1] || flagged[2];
    if (!oldRates)
        tp.KeikaSotiKbn = 4;
    else
        tp.OldZeirituTorihiki = 1;
    return tp.KeikaSotiKbn;
}
