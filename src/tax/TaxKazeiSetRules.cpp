/*
 * Holds the decisions and text conversions behind the tax-method settings as plain functions of
 * their arguments, with no state kept between calls. Edit texts become Currency values and are
 * formatted back, with text that is no number read as 0. TaxKazeiInputCheck puts the period in
 * order and reports the first fault as data, leaving the display to the caller. The cell functions
 * map between panel cells and dates of the fiscal year.
 */
#include "tax/TaxKazeiSetRules.h"

#include "foundation/AccountingPeriod.h"
#include "foundation/NumberText.h"
#include "foundation/Rounding.h"
#include "foundation/TextUtils.h"

#include <utility>

// The flags nest: anbun needs the general method, and junzuruRit needs anbun. With gensoku false,
// kobetu and junzuru have no effect, so stale choices cannot enable their controls.
TTaxKazeiEnables TaxKazeiEnables(bool gensoku, bool kobetu, bool junzuru)
{
    TTaxKazeiEnables e;
    e.minasi = e.kanben = e.kaniFuhyoGokei = !gensoku;
    e.kazeiUri95 = e.koujyoChousei = e.siireMethod = e.tokureiUriage2 = e.tokureiSiire = gensoku;
    e.anbun = gensoku && kobetu;
    e.junzuruRit = e.anbun && junzuru;
    e.uriageMethod = true;
    return e;
}

namespace {

// A typed number, 0 when it is none.
Currency numberOf(const QString &text)
{
    return TryTextToCurr(text.trimmed()).value_or(Currency());
}

// Replaces only ▲; other marks are left to the conversion that follows.
QString minusSigns(QString text)
{
    text.replace(QChar(0x25B2), QLatin1Char('-')); // ▲
    return text;
}

} // namespace

// The limits are tested on the whole part, but the typed text is returned between them: "0.9"
// becomes "0", "99.5" becomes "99" and "45.7" stays "45.7".
QString MinasiRitExitText(const QString &text)
{
    const std::int64_t v = numberOf(text).truncUnits();
    if (v <= 0)
        return QStringLiteral("0");
    if (v >= 99)
        return QStringLiteral("99");
    return text;
}

QString JunzuruRitExitText(const QString &text)
{
    // Cut to one decimal: the tenths toward zero.
    const std::int64_t tenths = numberOf(text).raw() / (Currency::Scale / 10);
    // Tested after the cut, so "0.05" has no tenths left and gives "0.0", while "33.39" gives 333
    // tenths and "33.3".
    if (tenths <= 0)
        return QStringLiteral("0.0");
    if (tenths >= 1000)
        return QStringLiteral("100.0");
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

QString KingakuEnterText(const QString &text)
{
    return CleanNumText(minusSigns(text));
}

// Goes through KingakuEnterText first, so an edit left with "▲1,234" is read as -1234 and shown as
// "-1,234".
QString KingakuExitText(const QString &text)
{
    return KingakuText(numberOf(KingakuEnterText(text)));
}

QString KingakuText(Currency value)
{
    return IntToCommaStr(KingakuHasuuSyori(1, value).truncUnits());
}

// Rounds differently from KingakuExitText: for "1234.5" this gives 1,234, whereas the exit text
// shows "1,235".
Currency KingakuOfText(const QString &text)
{
    return NumTextToCurr(minusSigns(text));
}

QString RitText(Currency value)
{
    // Half away from zero at one decimal.
    std::int64_t tenths = value.raw() / (Currency::Scale / 10);
    // The remainder carries the value's sign, hence one branch for each direction. 33.35 leaves
    // half a tenth over and rises to 33.4; -33.35 goes to -33.4.
    const std::int64_t rest = value.raw() % (Currency::Scale / 10);
    if (rest >= Currency::Scale / 20)
        ++tenths;
    else if (rest <= -Currency::Scale / 20)
        --tenths;
    // The sign is taken apart because -0.5 has a whole part of 0, which would lose it. Taken after
    // rounding, it also keeps -0.04 from showing as "-0.0".
    const QString sign = tenths < 0 ? QStringLiteral("-") : QString();
    const std::int64_t a = tenths < 0 ? -tenths : tenths;
    return sign + QStringLiteral("%1.%2").arg(a / 10).arg(a % 10);
}

Currency RitOfText(const QString &text)
{
    return numberOf(text);
}

QString ChokinNoText(const QString &no1, const QString &no2)
{
    return QStringLiteral("%1-%2").arg(AlignText(no1, 5, QStringLiteral("L")), AlignText(no2, 8, QStringLiteral("L")));
}

// Cuts by position and skips the sixth character unchecked. A shorter text gives short or empty
// parts, and padding is not removed.
void SplitChokinNo(const QString &text, QString &no1, QString &no2)
{
    no1 = text.mid(0, 5);
    no2 = text.mid(6, 8);
}

TTaxKazeiCheckResult TaxKazeiInputCheck(const TTaxKazeiCheckInput &in)
{
    TTaxKazeiCheckResult r;
    // The period is copied first, so the result carries it even when a check fails.
    r.from = in.from;
    r.to = in.to;
    const auto fail = [&r](TTaxKazeiFault fault, int kind, QStringList lines, int page) {
        r.fault = fault;
        r.boxKind = kind;
        r.lines = std::move(lines);
        r.page = page;
        return r;
    };
    if (in.from.isZero())
        return fail(TTaxKazeiFault::KikanFrom, 2,
                    {QStringLiteral("集計期間（自）の値が適正ではありません。"),
                     QStringLiteral("正しい日付を入力して下さい。")},
                    0);
    if (in.to.isZero())
        return fail(TTaxKazeiFault::KikanTo, 2,
                    {QStringLiteral("集計期間（至）の値が適正ではありません。"),
                     QStringLiteral("正しい日付を入力して下さい。")},
                    0);
    // Runs after the zero tests, so an empty date is reported and never swapped. A reversed period
    // is no fault, and later faults still return it in order with swapped set.
    if (r.from > r.to) {
        std::swap(r.from, r.to);
        r.swapped = true;
    }
    // The two calculation methods clash only under the general method; under the simplified one
    // the combination passes.
    if (in.gensoku && in.uriageTsumiage && in.siireWarimodoshi)
        return fail(TTaxKazeiFault::KeisanHousiki, 2,
                    {QStringLiteral("売上計算方式に積上方式を選択すると仕入計算方式に割戻方式は選択できません。")}, 0);
    if ((in.dataType == 1 || in.dataType == 3) && TrimZenHan(in.yagou).isEmpty())
        return fail(TTaxKazeiFault::Yagou, 2,
                    {QStringLiteral("名称または屋号が登録されていません。"),
                     QStringLiteral("名称または屋号には、基本設定の会社名が代入されます。")},
                    1);
    if (in.dataType == 2 && TrimZenHan(in.daihyo).isEmpty())
        return fail(TTaxKazeiFault::Daihyo, 3,
                    {QStringLiteral("代表者氏名が入力されていません。"),
                     QStringLiteral("基本設定の[氏名]を[代表者氏名]として登録しますか？")},
                    1);
    return r;
}

// A computed date on either side of the fiscal year falls back to KAISI, not to the nearer end.
TDateTime TaxKazeiCellStart(const TACCINF &accInf, int stno)
{
    const TDateTime d = GetSimeStartDate(stno, accInf.SIME, accInf.KISHU);
    return (d < accInf.KISHU || d > accInf.KIMATU) ? accInf.KAISI : d;
}

// Here the fallback is KIMATU, even for a date before KISHU.
TDateTime TaxKazeiCellEnd(const TACCINF &accInf, int edno)
{
    const TDateTime d = GetSimeDate(edno, accInf.SIME, accInf.KISHU);
    return (d < accInf.KISHU || d > accInf.KIMATU) ? accInf.KIMATU : d;
}

// The result is not held within the panel's cells, so the caller must expect other values for a
// date outside the fiscal year.
int TaxKazeiDateCell(const TACCINF &accInf, TDateTime date)
{
    return GetSimeMonthDiff(accInf.SIME, accInf.KISHU, date);
}

TKazeiUri95Caption KazeiUri95Caption(bool rule)
{
    const QString head = QStringLiteral("仕入控除税額を計算方式を選択します。|");
    const QString cond = rule ? QStringLiteral("課税売上高が５億円超 又は 課税売上割合が95％未満の場合に")
                              : QStringLiteral("課税売上割合が95％未満の場合に");
    TKazeiUri95Caption c;
    c.label = rule ? QStringLiteral("課税売上高が５億円超 又は\r課税売上割合が95%未満の場合の控除税額計算方法:")
                   : QStringLiteral("課税売上割合が95%未満の場合の控除税額計算方法:");
    // The two-line label starts 10 dots higher than the one-line label.
    c.top = rule ? 96 : 106;
    c.hintKobetu = head + cond
        + QStringLiteral("個別対応方式で控除税額を計算する場合に選択します。\r\n課税売上（免税売上含む）に対応する仕入税額の全額と、"
                         "課税売上（免税売上含む）と非課税売上に共通して対応する仕入税額に課税売上割合（又は準ずる割合）を乗じた額の合計が"
                         "控除対象仕入税額になります。");
    c.hintIkkatu = head + cond
        + QStringLiteral("一括比例配分方式で控除税額を計算する場合に選択します。\r\n仕入税額に課税売上割合を乗じた額が控除対象仕入税額になります。");
    return c;
}
