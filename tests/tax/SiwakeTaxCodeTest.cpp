/*
 * Checks the rules that tie a journal entry's tax codes to its accounts, dates and tax method, and
 * the arithmetic that splits an amount into net and tax. The code checks take a code and a company
 * record and hand back a verdict, a message and at times a replaced code; the calculation rewrites
 * an entry in place. The fixture fills two process-wide lists, tax codes and rates, before a test
 * and empties them after it, so the lookups depend on that setup. Most tests walk a table of
 * hand-worked rows and pass the company record explicitly; the last one goes through the global
 * record instead.
 */
#include "tax/SiwakeTaxCode.h"

#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "tax/TaxKbn.h"
#include "tax/ZeiRitu.h"
#include "support/TaxTestValues.h"

#include <gtest/gtest.h>

namespace {

// Accounts of the fixture company.
const QString Kariharai = QStringLiteral("1550"); // suspense tax paid
const QString Kariuke = QStringLiteral("3350");   // suspense tax received
const QString Syokuti = QStringLiteral("9999");   // sundry
const QString Hiyou = QStringLiteral("7100");     // an expense
const QString Genkin = QStringLiteral("1110");    // cash

// Builds one master row. The class is derived from the code number by TaxCodeClassKbn rather than
// passed in, so a row added to the fixture cannot carry a class that disagrees with its code.
TTaxKbnRec code(int c, int uh, int dac)
{
    TTaxKbnRec r;
    r.TCODE = c;
    r.TNAME = QStringLiteral("code %1").arg(c);
    r.SinkokuKbn = 1;
    r.KariukeKaribaraiKbn = uh;
    r.TaishakuKbn = dac;
    r.ClassKbn = TaxCodeClassKbn(c);
    return r;
}

// The defaults describe the general method with no business type; kanni 1 selects the simplified
// method, where jigyou matters. The two rounding fields are not set here, so tests that depend on
// rounding go through rounding() further down.
TACCINF company(int kanni = 0, int jigyou = 0)
{
    TACCINF acc;
    acc.DataVerMajor = 17;
    acc.UC_KARIHARAIZ = Kariharai;
    acc.UC_KARIUKEZ = Kariuke;
    acc.UC_SHOKUTI = Syokuti;
    acc.TAXKANNI = kanni;
    acc.TAXJIGYOU = jigyou;
    return acc;
}

// The lists set up here are global state, not members. A test that needs another code or rate has
// to change them after SetUp, and TearDown then drops the change.
class SiwakeTaxCodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With an empty loader installed first, the rows assigned next are the master that the
        // tests work from. Codes left out of it, such as 999, serve as unknown codes.
        SetTaxKbnListLoader({});
        // uh 1 received, 2 paid; dac 1 debit, 2 credit.
        TaxKbnList = {code(110, 1, 2), code(111, 1, 2), code(511, 2, 1), code(514, 2, 1), code(517, 2, 1),
                      code(551, 2, 1), code(611, 1, 2), code(711, 2, 1), code(810, 0, 0), code(910, 0, 0)};
        // The calculation tests need these rates: without them a rate kind such as 0 or 4 could
        // not be turned into the 10 % or 8 % they expect.
        InitZeiRituList(company());
    }
    void TearDown() override
    {
        TaxKbnList.clear();
        ZeiRituList.clear();
    }
};

// These texts are compared in full, so any change of wording must be made here as well. Which one
// is expected depends on both account and code: on the received account 711 gives Msg700, because
// the 700s belong to the paid account, while 110 gives the account's own MsgKariuke.
const QString MsgKariharai = QStringLiteral("仮払消費税の税コードは[700番台,810,910]を使用してください。");
const QString Msg700 = QStringLiteral("税コードが[700番台]は、科目に仮払消費税を使用してください。");
const QString Msg600 = QStringLiteral("税コードが[600番台]は、科目に仮受消費税を使用してください。");
const QString MsgKariuke = QStringLiteral("仮受消費税の税コードは[600番台,810,910]を使用してください。");
// The two notes come with a result of true: the code is accepted, but it fits the other tax method
// better. A caller that looks at the message only on failure would miss them.
const QString NoteGensoku = QStringLiteral("注意：原則課税が選択されています。");
const QString NoteKani = QStringLiteral("注意：簡易課税が選択されています。");

} // namespace

// Only the block codes 110, 310, 610 and 630 take the business type, by adding it: 630 with type 6
// becomes 636. A code that already has a type keeps it, so 111 stays 111 for a company of type 3.
// In the other direction the last digits 1 to 6 fall back to the block, while 117 and 637 lie
// outside that range and stay.
TEST_F(SiwakeTaxCodeTest, ConvTaxCodeByKazeiFollowsTheMethod)
{
    const struct {
        int kanni, jigyou, code, expected;
    } cases[] = {
        // simplified, business type 3: the block codes get the type
        {1, 3, 110, 113}, {1, 3, 310, 313}, {1, 3, 610, 613}, {1, 3, 630, 633},
        {1, 3, 111, 111}, {1, 3, 510, 510}, {1, 3, 810, 810}, {1, 6, 630, 636},
        // a business type outside 1..6 adds nothing
        {1, 0, 110, 110}, {1, 7, 110, 110},
        // general: the per-type codes fall back to the block
        {0, 3, 113, 110}, {0, 3, 316, 310}, {0, 3, 611, 610}, {0, 3, 636, 630},
        {0, 3, 110, 110}, {0, 3, 117, 117}, {0, 3, 511, 511}, {0, 3, 637, 637},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kanni << "/" << c.jigyou << " " << c.code);
        int taxCode = c.code;
        // The function changes its argument and returns the same value, so the result and the
        // variable are both compared.
        EXPECT_EQ(ConvTaxCodeByKazei(taxCode, company(c.kanni, c.jigyou)), c.expected);
        EXPECT_EQ(taxCode, c.expected);
    }
}

// The account decides first which codes are allowed, and the tax method then decides whether an
// accepted code earns a note. The rows sit on the edges of the ranges: 716 passes and 717 fails,
// 733 passes and 734 fails, 776 passes and 777 fails.
TEST_F(SiwakeTaxCodeTest, CheckKariZeiTaxCodeByAccountCodeAndMethod)
{
    const struct {
        // The reference is bound to the account constants at namespace scope, which outlive the
        // table. The message is held by value because many rows give it as an empty initializer.
        const QString &account;
        int kanni;
        int code;
        bool ok;
        const QString msg;
    } cases[] = {
        // suspense tax paid: 700s of the listed ranges, 810, 910
        {Kariharai, 0, 711, true, {}},      {Kariharai, 0, 716, true, {}},
        {Kariharai, 0, 717, false, MsgKariharai}, {Kariharai, 0, 726, true, {}},
        {Kariharai, 0, 733, true, {}},      {Kariharai, 0, 734, false, MsgKariharai},
        {Kariharai, 1, 766, true, {}},      {Kariharai, 0, 776, true, {}},
        {Kariharai, 0, 777, false, MsgKariharai}, {Kariharai, 0, 810, true, {}},
        {Kariharai, 0, 910, true, {}},      {Kariharai, 0, 511, false, MsgKariharai},
        {Kariharai, 0, 610, false, MsgKariharai},
        // suspense tax received, general method
        {Kariuke, 0, 610, true, {}},        {Kariuke, 0, 611, true, NoteGensoku},
        {Kariuke, 0, 616, true, NoteGensoku}, {Kariuke, 0, 620, true, {}},
        {Kariuke, 0, 630, true, {}},        {Kariuke, 0, 636, true, NoteGensoku},
        {Kariuke, 0, 640, true, {}},        {Kariuke, 0, 810, true, {}},
        {Kariuke, 0, 910, true, {}},        {Kariuke, 0, 650, false, MsgKariuke},
        {Kariuke, 0, 110, false, MsgKariuke}, {Kariuke, 0, 711, false, Msg700},
        // suspense tax received, simplified method
        {Kariuke, 1, 611, true, {}},        {Kariuke, 1, 636, true, {}},
        {Kariuke, 1, 610, true, NoteKani},  {Kariuke, 1, 630, true, NoteKani},
        {Kariuke, 1, 620, true, {}},        {Kariuke, 1, 640, true, {}},
        {Kariuke, 1, 617, false, MsgKariuke}, {Kariuke, 1, 910, true, {}},
        // sundry and other accounts
        {Syokuti, 0, 610, false, Msg600},   {Hiyou, 0, 711, false, Msg700},
        {Hiyou, 0, 699, false, Msg600},     {Hiyou, 1, 511, true, {}},
        {Hiyou, 0, 110, true, {}},          {Hiyou, 0, 810, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.account.toStdString() << " " << c.kanni << " " << c.code);
        // The message starts with a leftover text so that an accepted code must actively clear it.
        // If the check left it untouched, the rows that expect an empty message would fail.
        QString msg = QStringLiteral("stale");
        // The business type is 2 throughout, yet 611 and 636 are accepted without a note under the
        // simplified method. The check therefore asks for some type digit, not for the company's
        // own.
        EXPECT_EQ(CheckKariZeiTaxCode(msg, c.account, c.code, company(c.kanni, 2)), c.ok);
        EXPECT_EQ(msg, c.msg);
    }
}

// A refused code is overwritten with 810, so the caller ends up with a usable code even when the
// result is false; 0 is refused and replaced in the same way. Each check acts on its own accounts
// only: the counter check lets 511 pass for the sundry account, and the sundry check lets 611 pass
// for the received account.
TEST_F(SiwakeTaxCodeTest, CounterAndSundryCodesFallBackTo810)
{
    const QString aite = QStringLiteral("仮受消費税、仮払消費税の相手税コードは[810,910]を使用してください。");
    const QString syokuti = QStringLiteral("諸口の消費税コードは、[810,910]を使用してください。");
    const struct {
        bool sundry; // CheckSyokuchiTaxCode, else CheckAiteTaxCode
        const QString &account;
        int code;
        bool ok;
        int codeAfter;
        const QString msg;
    } cases[] = {
        {false, Kariuke, 810, true, 810, {}},     {false, Kariuke, 910, true, 910, {}},
        {false, Kariuke, 110, false, 810, aite},  {false, Kariharai, 711, false, 810, aite},
        {false, Kariharai, 0, false, 810, aite},  {false, Hiyou, 511, true, 511, {}},
        {false, Syokuti, 511, true, 511, {}},
        {true, Syokuti, 810, true, 810, {}},      {true, Syokuti, 910, true, 910, {}},
        {true, Syokuti, 511, false, 810, syokuti}, {true, Syokuti, 0, false, 810, syokuti},
        {true, Kariuke, 611, true, 611, {}},      {true, Hiyou, 511, true, 511, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sundry << " " << c.account.toStdString() << " " << c.code);
        QString msg = QStringLiteral("stale");
        // The checks take the code by reference and may replace it, so each row works on a copy.
        int taxCode = c.code;
        const bool ok = c.sundry ? CheckSyokuchiTaxCode(msg, c.account, taxCode, company())
                                 : CheckAiteTaxCode(msg, c.account, taxCode, company());
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(taxCode, c.codeAfter);
        EXPECT_EQ(msg, c.msg);
    }
}

// The date in the message is the plain "2015/10/01", not an empty "[]".
TEST_F(SiwakeTaxCodeTest, SpecificPurchaseCodesByDateAndRate)
{
    const QString head = QStringLiteral("特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では");
    const QString early = head + QStringLiteral("[2015/10/01]より前の取引を登録できません。");
    // The label goes through fromUtf8 because one of the rates, the reduced 8 %, has Japanese
    // characters in a narrow literal.
    const auto rate = [&](const char *r) {
        return head + QStringLiteral("税率[") + QString::fromUtf8(r) + QStringLiteral("]は使用できません。");
    };
    // The two dates enclose the boundary: 23:59 on the day before is still refused, and the start
    // of 2015/10/01 is already accepted.
    const TDateTime before = TDateTime::fromDateTime(QDate(2015, 9, 30), QTime(23, 59));
    const TDateTime from = TDateTime::encode(2015, 10, 1);
    const TDateTime later = TDateTime::encode(2024, 4, 1);
    const struct {
        int code;
        int rateKbn;
        TDateTime date;
        bool ok;
        QString msg;
    } cases[] = {
        {551, 0, before, false, early}, {583, 3, before, false, early},
        {552, 1, before, false, early}, // the date is told first
        {551, 0, from, true, {}},       {553, 3, from, true, {}},
        {551, 1, from, false, rate("3%")}, {582, 2, later, false, rate("5%")},
        {581, 4, later, false, rate("軽減8%")},
        {550, 1, before, true, {}},     {554, 4, before, true, {}},
        {511, 1, before, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.rateKbn);
        // The expected value is worked out from the two ranges instead of being stored in the
        // table, so the neighbours 550 and 554 also prove that the ranges end where they should.
        EXPECT_EQ(IsTokuteiSiireTaxCode(c.code),
                  (c.code >= 551 && c.code <= 553) || (c.code >= 581 && c.code <= 583));
        QString msg = QStringLiteral("stale");
        int taxCode = c.code;
        EXPECT_EQ(CheckTokuteiSiireTaxCode(msg, taxCode, c.rateKbn, c.date), c.ok);
        EXPECT_EQ(msg, c.msg);
        // Unlike the counter and sundry checks, this one leaves a refused code as it was: 551 is
        // still 551 after the refusal.
        EXPECT_EQ(taxCode, c.code);
    }
}

// The last digit of a purchase code selects the credit ratio: 1 to 3 give kind 0 at 100 %, 4 to 6
// kind 1 at 80 %, 7 to 9 kind 2 at 50 %. For 764 the digit is 4, hence kind 1 and 80.
TEST_F(SiwakeTaxCodeTest, CreditRatioOfPurchaseCodes)
{
    for (int block : {510, 560, 710, 760}) {
        for (int x = 1; x <= 9; ++x) {
            const int c = block + x;
            SCOPED_TRACE(c);
            // The start value 7 is no valid ratio, so a call that forgot to write its output would
            // be noticed.
            Currency ratio = yen(7);
            const int kind = GetKoujyoWariai(c, ratio);
            EXPECT_EQ(kind, x <= 3 ? 0 : (x <= 6 ? 1 : 2));
            EXPECT_EQ(ratio, yen(x <= 3 ? 100 : (x <= 6 ? 80 : 50)));
        }
    }
    // Codes without a ratio digit return -1 but still set the ratio to 100, so a caller can
    // compute with it without looking at the kind. The block code 510 itself belongs here, as do
    // 521 and 570.
    for (int c : {510, 520, 521, 570, 610, 110, 810, 0}) {
        SCOPED_TRACE(c);
        Currency ratio = yen(7);
        EXPECT_EQ(GetKoujyoWariai(c, ratio), -1);
        EXPECT_EQ(ratio, yen(100));
    }

    // The comparison is by ratio, not by kind: 110 has kind -1 and 511 kind 0, yet both stand at
    // 100 and match. The codes 0, 810 and 910 are exempt and match any partner in the table, even
    // 514 at 80 %, although their own ratio would be 100.
    const struct {
        int a, b;
        bool same;
    } pairs[] = {
        {511, 514, false}, {514, 764, true},  {517, 514, false}, {517, 719, true},
        {110, 511, true},  {110, 514, false}, {110, 610, true},  {520, 511, true}, // 520: 100 %
        {810, 514, true},  {514, 910, true},  {0, 517, true},    {810, 910, true},
    };
    for (const auto &p : pairs) {
        SCOPED_TRACE(testing::Message() << p.a << "/" << p.b);
        // Both orders are tried, since the answer must not depend on which side of the entry a
        // code stands on.
        EXPECT_EQ(IsSameKoujyoWariai(p.a, p.b), p.same);
        EXPECT_EQ(IsSameKoujyoWariai(p.b, p.a), p.same);
    }
}

// The value comes straight from the master row. A code that is missing there, 999, gives 0, the
// same as 810, whose row holds 0, so the result cannot tell an unknown code from one without a
// side.
TEST_F(SiwakeTaxCodeTest, DebitCreditNatureFromTheMaster)
{
    EXPECT_EQ(GetTaxTaishakuKbn(110), 2);
    EXPECT_EQ(GetTaxTaishakuKbn(511), 1);
    EXPECT_EQ(GetTaxTaishakuKbn(810), 0);
    EXPECT_EQ(GetTaxTaishakuKbn(999), 0);
}

namespace {

// One entry: the debit side on `lAccount` with `lCode`, the credit side on
// `rAccount` with `rCode`; both sides at the entry's rate kind unless given.
TSWKREC entry(const QString &lAccount, int lCode, const QString &rAccount, int rCode, Currency kingaku,
              int autcalcu, int taxcalcu, int oldrate, Currency zeigaku = {})
{
    TSWKREC s;
    s.LK.KCODE = lAccount;
    s.LK.TAXCODE = lCode;
    s.LK.ZEIRITUKBN = oldrate;
    s.RK.KCODE = rAccount;
    s.RK.TAXCODE = rCode;
    s.RK.ZEIRITUKBN = oldrate;
    s.KINGAKU = kingaku;
    s.ZEIGAKU = zeigaku;
    // AUTCALCU 1 computes the tax, and 0 takes the amount booked in ZEIGAKU. TAXCALCU 0 means that
    // the tax is inside the amount, 1 that it comes on top; the tests below expect no tax for 2
    // and 3.
    s.AUTCALCU = autcalcu;
    s.TAXCALCU = taxcalcu;
    s.OLDRATE = oldrate;
    return s;
}

// Mode 0 drops the fraction, 1 rounds half up and 2 rounds up: 95.4545 gives 95, 95 and 96, and
// 100.5 gives 100, 101 and 101. Sales and purchases have separate modes, so a test can show which
// one was used.
TACCINF rounding(int uriage, int siire)
{
    TACCINF acc = company();
    acc.TAXU_HASUU = uriage;
    acc.TAXH_HASUU = siire;
    return acc;
}

} // namespace

// A purchase on the debit side (the purchase rounding applies), cash on the
// credit side with code 810. Rate kinds: 0 10 %, 4 reduced 8 %, 3 8 %, 2 5 %.
TEST_F(SiwakeTaxCodeTest, PurchaseTaxByRateAndRounding)
{
    const struct {
        int taxcalcu;
        int rateKbn;
        std::int64_t kingaku;
        int mode;
        std::int64_t tax; // by hand
        int rit;
    } cases[] = {
        // tax included: kingaku × rate / (100 + rate)
        {0, 0, 1100, 0, 100, 10}, {0, 0, 1100, 2, 100, 10}, // 100 exactly
        {0, 0, 1000, 0, 90, 10},  {0, 0, 1000, 1, 91, 10},  {0, 0, 1000, 2, 91, 10}, // 90.909
        {0, 0, 1050, 0, 95, 10},  {0, 0, 1050, 1, 95, 10},  {0, 0, 1050, 2, 96, 10}, // 95.4545
        {0, 0, 1051, 0, 95, 10},  {0, 0, 1051, 1, 96, 10},  {0, 0, 1051, 2, 96, 10}, // 95.5454
        {0, 4, 1000, 0, 74, 8},   {0, 4, 1000, 1, 74, 8},   {0, 4, 1000, 2, 75, 8},  // 74.074
        {0, 3, 1080, 0, 80, 8},   {0, 3, 1080, 2, 80, 8},                           // 80 exactly
        {0, 3, 1020, 0, 75, 8},   {0, 3, 1020, 1, 76, 8},                           // 75.555
        {0, 2, 1000, 0, 47, 5},   {0, 2, 1000, 1, 48, 5},   {0, 2, 1000, 2, 48, 5},  // 47.619
        {0, 0, -1000, 1, -91, 10},                                                  // -90.909
        // tax excluded: kingaku × rate / 100
        {1, 0, 1000, 0, 100, 10}, {1, 0, 1000, 2, 100, 10},
        {1, 0, 1004, 0, 100, 10}, {1, 0, 1004, 1, 100, 10}, {1, 0, 1004, 2, 101, 10}, // 100.4
        {1, 0, 1005, 0, 100, 10}, {1, 0, 1005, 1, 101, 10}, {1, 0, 1005, 2, 101, 10}, // 100.5
        {1, 4, 1006, 0, 80, 8},   {1, 4, 1006, 1, 80, 8},   {1, 4, 1006, 2, 81, 8},   // 80.48
        {1, 4, 1007, 1, 81, 8},                                                     // 80.56
        {1, 3, 1000, 1, 80, 8},
        {1, 2, 1010, 0, 50, 5},   {1, 2, 1010, 1, 51, 5},   {1, 2, 1010, 2, 51, 5},   // 50.5
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "calcu " << c.taxcalcu << " rate " << c.rateKbn << " "
                                        << c.kingaku << " mode " << c.mode);
        // The sales rounding is set apart so that using it would show.
        TSWKREC s = entry(Hiyou, 511, Genkin, 810, yen(c.kingaku), 1, c.taxcalcu, c.rateKbn);
        // Mode 0 is paired with sales mode 2, the other modes with 0. For 1000 with tax included,
        // picking the wrong field would give 91 instead of 90.
        ASSERT_TRUE(KeisanSiwakeZeigaku(s, rounding(c.mode == 0 ? 2 : 0, c.mode)));
        EXPECT_EQ(s.LK.ZEI, yen(c.tax));
        EXPECT_EQ(s.LK.RIT, yen(c.rit));
        // These two values are copied from the master row of 511, which the fixture sets to 2
        // (paid) and 1 (debit).
        EXPECT_EQ(s.LK.TAXUH, 2);
        EXPECT_EQ(s.LK.TAXDC, 1);
        EXPECT_EQ(s.RK.ZEI, yen(0));
        EXPECT_EQ(s.RK.RIT, yen(0));
        // The entry's tax is the larger of the two sides, and the cash side has 0. For the row of
        // -1000 the debit side therefore holds -91 while the entry shows 0.
        EXPECT_EQ(s.ZEIGAKU, std::max(yen(c.tax), yen(0)));
        EXPECT_EQ(s.OLDRATE, c.rateKbn);
        if (c.taxcalcu == 0) { // the tax is inside the amount
            // Net plus tax must come to the same total on both sides. Included, 1000 splits into
            // 910 and 90 against 1000 in cash; excluded, 1000 and 100 stand against 1100.
            EXPECT_EQ(s.LK.NUK, yen(c.kingaku - c.tax));
            EXPECT_EQ(s.RK.NUK, yen(c.kingaku));
        } else { // on top: the cash side pays amount and tax
            EXPECT_EQ(s.LK.NUK, yen(c.kingaku));
            EXPECT_EQ(s.RK.NUK, yen(c.kingaku + c.tax));
        }
    }
}

// Sales on the credit side take the sales rounding; the smaller side of a
// tax-excluded entry is the debit side here.
TEST_F(SiwakeTaxCodeTest, SalesTaxTakesTheSalesRounding)
{
    const struct {
        int taxcalcu;
        std::int64_t kingaku;
        int uriage, siire;
        std::int64_t tax;
    } cases[] = {
        {0, 1000, 0, 2, 90}, {0, 1000, 2, 0, 91}, {0, 1051, 1, 0, 96}, // 90.909, 95.5454
        {1, 1005, 0, 2, 100}, {1, 1005, 1, 0, 101},                    // 100.5
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.taxcalcu << " " << c.kingaku << " " << c.uriage);
        // Account 4100 is neither a suspense account nor the sundry one, so its tax is computed;
        // code 110 is a received, credit-side code in the fixture's master.
        TSWKREC s = entry(Genkin, 810, QStringLiteral("4100"), 110, yen(c.kingaku), 1, c.taxcalcu, 0);
        ASSERT_TRUE(KeisanSiwakeZeigaku(s, rounding(c.uriage, c.siire)));
        EXPECT_EQ(s.RK.ZEI, yen(c.tax));
        EXPECT_EQ(s.RK.TAXUH, 1);
        EXPECT_EQ(s.RK.TAXDC, 2);
        EXPECT_EQ(s.ZEIGAKU, yen(c.tax));
        EXPECT_EQ(s.LK.ZEI, yen(0));
        // With the tax on top, the cash side has to grow by it to keep the entry balanced: 1005
        // and 100 make 1105.
        EXPECT_EQ(s.LK.NUK, c.taxcalcu == 1 ? yen(c.kingaku + c.tax) : yen(c.kingaku));
    }
}

// Purchases credited at 80 % (514) and 50 % (517), 10 %.
TEST_F(SiwakeTaxCodeTest, ReducedCreditPurchases)
{
    // The factors undo the tax that is not credited and so already sits in the amount. At 80 %
    // that is a fifth of the 10 %, or 2 %, and 1 / 1.02 is 500/510; at 50 % it is 5 %, and 1 /
    // 1.05 is 200/210. For 1050 with 517 the base is 1000, the full tax 100 and the credited half
    // 50.
    const struct {
        int code;
        int taxcalcu;
        std::int64_t kingaku;
        int uriage, siire;
        std::int64_t tax; // by hand
    } cases[] = {
        // included: tax by the purchase rounding, then × ratio rounded half up
        {514, 0, 1100, 0, 0, 80},  // 100 × 0.8
        {514, 0, 1000, 2, 0, 72},  // 90 × 0.8 = 72
        {514, 0, 1000, 0, 1, 73},  // 91 × 0.8 = 72.8
        {517, 0, 1100, 0, 0, 50},  // 100 × 0.5
        {517, 0, 1000, 0, 1, 46},  // 91 × 0.5 = 45.5
        {517, 0, 1000, 2, 0, 45},  // 90 × 0.5
        // excluded: base = amount × 500/510 (80 %) or × 200/210 (50 %) half up,
        // tax = base × 10 % by the sales rounding, then × ratio half up
        {514, 1, 1000, 0, 2, 78},  // base 980.39 → 980; 98; 78.4
        {514, 1, 1005, 0, 2, 78},  // base 985.29 → 985; 98.5 → 98; 78.4
        {514, 1, 1005, 1, 0, 79},  // 98.5 → 99; 79.2
        {514, 1, 1005, 2, 0, 79},  // 98.5 → 99; 79.2
        {517, 1, 1050, 0, 2, 50},  // base 1000; 100; 50
        {517, 1, 1000, 0, 2, 48},  // base 952.38 → 952; 95.2 → 95; 47.5 → 48
        {517, 1, 1000, 2, 0, 48},  // 95.2 → 96; 48
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " calcu " << c.taxcalcu << " " << c.kingaku << " U"
                                        << c.uriage << " H" << c.siire);
        TSWKREC s = entry(Hiyou, c.code, Genkin, 810, yen(c.kingaku), 1, c.taxcalcu, 0);
        ASSERT_TRUE(KeisanSiwakeZeigaku(s, rounding(c.uriage, c.siire)));
        EXPECT_EQ(s.LK.ZEI, yen(c.tax));
        EXPECT_EQ(s.ZEIGAKU, yen(c.tax));
        // The part that is not credited stays in the cost: 1100 with 514 holds 100 of tax, of
        // which 80 is split off, leaving 1020 rather than 1000.
        EXPECT_EQ(s.LK.NUK, c.taxcalcu == 0 ? yen(c.kingaku - c.tax) : yen(c.kingaku));
        EXPECT_EQ(s.RK.NUK, c.taxcalcu == 0 ? yen(c.kingaku) : yen(c.kingaku + c.tax));
    }
}

TEST_F(SiwakeTaxCodeTest, EntriesWithoutCalculatedTax)
{
    const TACCINF acc = rounding(1, 1);
    {
        SCOPED_TRACE("a specific purchase forces no tax calculation");
        TSWKREC s = entry(Hiyou, 551, Genkin, 810, yen(1100), 1, 0, 0);
        ASSERT_TRUE(KeisanSiwakeZeigaku(s, acc));
        EXPECT_EQ(s.TAXCALCU, 2);
        EXPECT_EQ(s.LK.NUK, yen(1100));
        EXPECT_EQ(s.LK.ZEI, yen(0));
        // The side keeps its rate of 10 although no tax is computed, so a rate above zero does not
        // imply a tax amount.
        EXPECT_EQ(s.LK.RIT, yen(10));
        EXPECT_EQ(s.ZEIGAKU, yen(0));
        // The same code on the credit side, now with calculation off and 100 already booked: the
        // booked tax is dropped as well, and TAXCALCU changes from 1 to 2.
        TSWKREC r = entry(Genkin, 810, Hiyou, 551, yen(1100), 0, 1, 0, yen(100));
        ASSERT_TRUE(KeisanSiwakeZeigaku(r, acc));
        EXPECT_EQ(r.TAXCALCU, 2);
        EXPECT_EQ(r.RK.ZEI, yen(0));
    }
    {
        SCOPED_TRACE("calculation off, tax included: the booked tax is inside");
        // The booked 99 differs on purpose from the 100 that a calculation would give, so a
        // recalculated tax would show up in the results.
        TSWKREC s = entry(Hiyou, 511, Genkin, 810, yen(1100), 0, 0, 0, yen(99));
        ASSERT_TRUE(KeisanSiwakeZeigaku(s, acc));
        EXPECT_EQ(s.LK.NUK, yen(1001));
        EXPECT_EQ(s.LK.ZEI, yen(99));
        EXPECT_EQ(s.RK.NUK, yen(1100));
        EXPECT_EQ(s.ZEIGAKU, yen(99));
    }
    {
        SCOPED_TRACE("calculation off, tax excluded, unequal sides: the cash side takes the total");
        TSWKREC s = entry(Hiyou, 511, Genkin, 810, yen(1000), 0, 1, 0, yen(99));
        ASSERT_TRUE(KeisanSiwakeZeigaku(s, acc));
        EXPECT_EQ(s.LK.NUK, yen(1000));
        EXPECT_EQ(s.LK.ZEI, yen(99));
        EXPECT_EQ(s.RK.NUK, yen(1099));
        EXPECT_EQ(s.RK.ZEI, yen(0));
        EXPECT_EQ(s.ZEIGAKU, yen(99));
    }
    {
        SCOPED_TRACE("both sides taxed, tax excluded: the smaller total gives up its tax");
        // Both sides owe 100.5, which the purchase mode rounds to 101 and the sales mode to 100.
        // The totals are then 1106 and 1105; the credit side, being smaller, loses its tax and
        // takes 1106 as its net amount.
        TSWKREC s = entry(Hiyou, 511, QStringLiteral("4100"), 110, yen(1005), 1, 1, 0);
        ASSERT_TRUE(KeisanSiwakeZeigaku(s, rounding(0, 1))); // debit 101, credit 100
        EXPECT_EQ(s.LK.NUK, yen(1005));
        EXPECT_EQ(s.LK.ZEI, yen(101));
        EXPECT_EQ(s.RK.NUK, yen(1106));
        EXPECT_EQ(s.RK.ZEI, yen(0));
        EXPECT_EQ(s.ZEIGAKU, yen(101));
    }
    {
        SCOPED_TRACE("calculation off, other kind: no tax");
        // TAXCALCU 3 ignores the booked 99 and also resets the entry's own tax to 0.
        TSWKREC s = entry(Hiyou, 511, Genkin, 810, yen(1000), 0, 3, 0, yen(99));
        ASSERT_TRUE(KeisanSiwakeZeigaku(s, acc));
        EXPECT_EQ(s.LK.NUK, yen(1000));
        EXPECT_EQ(s.LK.ZEI, yen(0));
        EXPECT_EQ(s.ZEIGAKU, yen(0));
    }
    {
        SCOPED_TRACE("amounts are cut to whole yen first");
        // Raw values count ten-thousandths of a yen, so this is 1100.9999 yen with 0.0055 yen of
        // tax. Cutting gives 1100, whereas rounding would give 1101.
        TSWKREC s = entry(Hiyou, 511, Genkin, 810, Currency::fromRaw(11009999), 1, 0, 0,
                          Currency::fromRaw(55));
        ASSERT_TRUE(KeisanSiwakeZeigaku(s, acc));
        EXPECT_EQ(s.KINGAKU, yen(1100));
        EXPECT_EQ(s.LK.ZEI, yen(100));
        EXPECT_EQ(s.RK.NUK, yen(1100));
    }
}

// The suspense tax accounts and the codes 810 and 910 carry no rate; a code
// without a suspense kind keeps the rate without tax.
TEST_F(SiwakeTaxCodeTest, SidesWithoutTaxAndTheirRates)
{
    // Account and code are looked at separately: 711 is a paid code in the master, but on the
    // suspense account itself it yields neither tax nor rate. The unknown codes 0 and 999 yield no
    // tax either, yet keep the 10 % of rate kind 0.
    const struct {
        const QString &lAccount;
        int lCode;
        const QString &rAccount;
        int rCode;
        int lRit, rRit;
    } cases[] = {
        {Kariharai, 711, Genkin, 810, 0, 0}, // a suspense account is never computed
        {Genkin, 910, Kariuke, 611, 0, 0},
        {Hiyou, 810, Genkin, 910, 0, 0},
        {Hiyou, 0, Genkin, 999, 10, 10},     // unknown codes: no suspense kind, the rate
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lAccount.toStdString() << " " << c.lCode);
        TSWKREC s = entry(c.lAccount, c.lCode, c.rAccount, c.rCode, yen(1100), 1, 0, 0);
        ASSERT_TRUE(KeisanSiwakeZeigaku(s, rounding(1, 1)));
        EXPECT_EQ(s.LK.NUK, yen(1100));
        EXPECT_EQ(s.RK.NUK, yen(1100));
        EXPECT_EQ(s.LK.ZEI, yen(0));
        EXPECT_EQ(s.RK.ZEI, yen(0));
        EXPECT_EQ(s.LK.RIT, yen(c.lRit));
        EXPECT_EQ(s.RK.RIT, yen(c.rRit));
        EXPECT_EQ(s.ZEIGAKU, yen(0));
    }
}

TEST_F(SiwakeTaxCodeTest, OldRateFollowsTheSidesThatHaveARate)
{
    // A side counts as having a rate unless its code is 810 or 910. If just one side has a rate,
    // or both agree, the entry takes over that rate kind; if they differ, or neither has one, it
    // keeps its old kind.
    const struct {
        int oldrate;
        int lKbn, rKbn;
        int lCode, rCode;
        int expectedOldrate;
        int lRit;
        std::int64_t tax;
    } cases[] = {
        {0, 4, 0, 511, 810, 4, 8, 74},   // the debit side's reduced rate: 1000 × 8/108
        {4, 4, 0, 810, 110, 0, 0, 0},    // only the credit side has a rate (10 %)
        {0, 4, 4, 511, 110, 4, 8, 74},   // both agree
        {2, 4, 3, 511, 110, 2, 8, 74},   // both have one and differ: unchanged
        {3, 0, 0, 810, 910, 3, 0, 0},    // neither: unchanged
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldrate << " " << c.lKbn << "/" << c.rKbn);
        TSWKREC s = entry(Hiyou, c.lCode, QStringLiteral("4100"), c.rCode, yen(1000), 1, 0, c.oldrate);
        // entry() gives both sides the entry's rate kind, so they are set apart here before the
        // calculation runs.
        s.LK.ZEIRITUKBN = c.lKbn;
        s.RK.ZEIRITUKBN = c.rKbn;
        ASSERT_TRUE(KeisanSiwakeZeigaku(s, rounding(0, 0)));
        EXPECT_EQ(s.OLDRATE, c.expectedOldrate);
        // Each side is computed with its own rate kind, not with the entry's: in the row where the
        // sides differ, the entry stays at kind 2 (5 %) while the debit side still uses the
        // reduced 8 %.
        EXPECT_EQ(s.LK.RIT, yen(c.lRit));
        EXPECT_EQ(s.LK.ZEI, yen(c.tax));
    }
}

TEST_F(SiwakeTaxCodeTest, AnAmountBeyondTheArithmeticIsReported)
{
    RecordingMessageSink sink;
    // Declared after the recorder it points to, this object is destroyed first, so the pointer
    // stays valid for its whole lifetime.
    ScopedMessageSink scoped(&sink);
    // 900 trillion yen plus 10 % no longer fits a currency amount.
    TSWKREC s = entry(Hiyou, 511, Genkin, 810, yen(900'000'000'000'000), 1, 1, 0);
    EXPECT_FALSE(KeisanSiwakeZeigaku(s, rounding(0, 0)));
    // This has to stop the test on failure, because the next line reads the last message and needs
    // one to be there.
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text, SiwakeZeigakuErrorMessage);

    // The recorder is emptied so that the count of 0 at the end speaks for the second entry alone.
    sink.clear();
    TSWKREC fine = entry(Hiyou, 511, Genkin, 810, yen(100'000'000'000'000), 1, 1, 0);
    EXPECT_TRUE(KeisanSiwakeZeigaku(fine, rounding(0, 0)));
    EXPECT_EQ(fine.RK.NUK, yen(110'000'000'000'000));
    EXPECT_EQ(sink.count(), 0);
}

TEST_F(SiwakeTaxCodeTest, ProcessWideCompanyInformation)
{
    // The overloads without a company argument read the global AccInf, so it is saved here and put
    // back on the last line. Keep to EXPECT in between: a failing ASSERT would return early and
    // leave the changed record to later tests.
    const TACCINF saved = AccInf;
    AccInf = company(1, 4);
    int taxCode = 110;
    EXPECT_EQ(ConvTaxCodeByKazei(taxCode), 114);
    QString msg;
    EXPECT_TRUE(CheckKariZeiTaxCode(msg, Kariuke, 610));
    EXPECT_EQ(msg, NoteKani);
    taxCode = 511;
    EXPECT_FALSE(CheckSyokuchiTaxCode(msg, Syokuti, taxCode));
    // The sundry check has just replaced the code with 810, which the counter check would accept,
    // so it must be set back to 511 first.
    taxCode = 511;
    EXPECT_FALSE(CheckAiteTaxCode(msg, Kariharai, taxCode));
    // Rounding up turns 90.909 into 91, where dropping the fraction would give 90; this shows that
    // the calculation reads the global record too.
    AccInf.TAXH_HASUU = 2;
    TSWKREC s = entry(Hiyou, 511, Genkin, 810, yen(1000), 1, 0, 0);
    EXPECT_TRUE(KeisanSiwakeZeigaku(s));
    EXPECT_EQ(s.LK.ZEI, yen(91));
    AccInf = saved;
}
