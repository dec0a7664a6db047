/*
 * Turns dates into display texts by matching the format against fixed lists of spellings, each
 * tied to a printf-style pattern. Western branches hand unlisted spellings to FormatDateTime,
 * while era branches leave the text empty. Era values come from DateToWareki and the given table,
 * and sprintfText joins them with the prefix. The Hizuke formatters first test decodable, so only
 * real calendar days are split, and end with the trimming that depends on the mode. The shorter
 * overloads read the global setting or table at each call and pass it on.
 */
#include "foundation/DateTexts.h"

#include "foundation/DateFormat.h"
#include "foundation/FormatSettings.h"
#include "foundation/GlobalRecords.h"

#include <cmath>
#include <initializer_list>

namespace {

// One argument of a printf-style pattern: a number or a text.
struct Arg {
    // Both constructors are implicit, so one braced list can mix numbers and texts.
    Arg(int v) : number(v) {}
    Arg(const QString &v) : isText(true), text(v) {}
    bool isText = false;
    int number = 0;
    QString text;
};

// The printf-style patterns the date texts are written in: %d and %s with an optional
// "-" flag, a width and a precision (minimum digits for %d, maximum length for %s).
QString sprintfText(QStringView pattern, std::initializer_list<Arg> args)
{
    // Each conversion takes the next argument and its field goes straight to out, so a % inside an
    // argument is not read as a pattern. A letter other than d is handled like s.
    QString out;
    auto next = args.begin();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // A % at the very end of the pattern has no letter after it and is copied as it stands.
        if (c != u'%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        ++i;
        if (pattern[i] == u'%') {
            out += u'%';
            continue;
        }
        bool left = false;
        if (pattern[i] == u'-') {
            left = true;
            ++i;
        }
        int width = 0;
        while (i < pattern.size() && pattern[i].isDigit())
            width = width * 10 + pattern[i++].digitValue();
        int precision = -1;
        if (i < pattern.size() && pattern[i] == u'.') {
            ++i;
            precision = 0;
            while (i < pattern.size() && pattern[i].isDigit())
                precision = precision * 10 + pattern[i++].digitValue();
        }
        // A conversion that lacks its letter or its argument ends the text; what was built so far
        // is returned.
        if (i >= pattern.size() || next == args.end())
            break;
        const Arg &a = *next++;
        QString field;
        if (pattern[i] == u'd') {
            // Widened to 64 bits because the smallest int has no positive counterpart in int. The
            // sign is added after the zero padding, so -5 with %.2d gives -05.
            field = QString::number(std::abs(qint64(a.number)));
            if (precision > field.size())
                field = field.rightJustified(precision, u'0');
            if (a.number < 0)
                field.prepend(u'-');
        } else {
            field = a.isText ? a.text : QString::number(a.number);
            if (precision >= 0)
                field.truncate(precision);
        }
        // Justifying only pads here: a field longer than its width stays whole, so 2024 with %2d
        // is still 2024.
        out += left ? field.leftJustified(width, u' ') : field.rightJustified(width, u' ');
    }
    return out;
}

bool oneOf(const QString &format, std::initializer_list<const char16_t *> names)
{
    // The match is exact in case and blanks, unlike the format letters of FormatDateTime: YYYY/MM
    // does not match yyyy/mm.
    for (const char16_t *n : names)
        if (format == QStringView(n))
            return true;
    return false;
}

// Removes characters up to the blank at both ends (a full-width blank stays).
QString trimControlAndBlank(const QString &s)
{
    // QString::trimmed would not do here, since it also takes the full-width blank.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

QString removeBlanks(QString s)
{
    s.remove(u' ');
    s.remove(QChar(0x3000));
    return s;
}

// Whether the date can be split into year, month and day.
bool decodable(TDateTime date)
{
    // NaN and infinity stand for no day, so they are turned away before toDate. The upper year
    // limit below keeps %4d fields at four columns.
    if (!std::isfinite(date.value()))
        return false;
    const QDate d = date.toDate();
    return d.isValid() && d.year() >= 1 && d.year() <= 9999;
}

QString eraPrefix(int mode, const TWarekiRec &w)
{
    // Mode 3 lands in the default and gives the era name, which is why HizukeToStr maps 3 to 2
    // before calling.
    switch (mode) {
    case 0:
        return {};
    case 2:
        return w.GengoSign;
    default:
        return w.Gengo;
    }
}

QString finish(QString text, int mode)
{
    // Most era patterns put a blank after the prefix, so with an empty prefix the text starts with
    // one: " 06/03/05" becomes "06/03/05". Blanks that pad a one-digit year at the start go too.
    if (mode == 0)
        return trimControlAndBlank(text);
    return text;
}

const QString Tilde = QStringLiteral("%s ～ %s");

} // namespace

bool IsEraDisplay()
{
    // Read at each call, so a changed setting shows in the next text. Values other than 1 mean the
    // western form.
    return SystemDef.NengoSwitch == 1;
}

QString FormatDateTimeEx(const QString &format, TFormatSettings settings, TDateTime date)
{
    return FormatDateTime(format, date, settings);
}

TDateTime ParseDateTimeText(const QString &text)
{
    TDateTime value;
    // A new TDateTime is returned on failure, so nothing a failed read may have left in value gets
    // out. The process-wide settings apply here, not the Japanese ones that TextToDateTime uses.
    if (!TryStrToDateTime(text, value, TFormatSettings::processDefaults()))
        return TDateTime();
    return value;
}

QString KikanToStr(TDateTime fromDate, TDateTime toDate, bool eraForm, const TGengoArray &table)
{
    // Both ends go through this lambda and so share form and table. The era is looked up for each
    // date, so a period across an era change can show two different signs.
    auto one = [&](TDateTime d) {
        if (!eraForm)
            return FormatDateTime(QStringLiteral("yyyy/mm/dd"), d);
        TWarekiRec w;
        DateToWareki(d, w, table);
        return sprintfText(u"%s %.2d/%.2d/%.2d", {w.GengoSign, w.ee, w.mm, w.dd});
    };
    return sprintfText(Tilde, {one(fromDate), one(toDate)});
}

QString KikanToStr(TDateTime fromDate, TDateTime toDate)
{
    return KikanToStr(fromDate, toDate, IsEraDisplay(), GengoTable);
}

QString HizukeToStr(const QString &format, int prefixMode, TDateTime date, bool eraForm,
                    const TGengoArray &table)
{
    // The era lookup and the split below need a real calendar day. For other dates the given
    // format and prefix mode are ignored.
    if (!decodable(date))
        return FormatDateTime(QStringLiteral("yyyy/mm/dd"), date);
    QString text;
    if (eraForm) {
        TWarekiRec w;
        DateToWareki(date, w, table);
        // Mode 3 is the sign form with its blanks removed at the end, so it takes the prefix of
        // mode 2.
        const QString p = eraPrefix(prefixMode == 3 ? 2 : prefixMode, w);
        // The named list keeps its values alive for every branch below. Patterns take arguments
        // from the front, so a year and month pattern simply leaves the day unused.
        const std::initializer_list<Arg> args = {p, w.ee, w.mm, w.dd};
        // yyyy and yy share a pattern because the year printed is the era year: 2024 is 06 under R
        // either way.
        if (oneOf(format, {u"yyyy/mm/dd", u"yy/mm/dd"}))
            text = sprintfText(u"%s %.2d/%.2d/%.2d", args);
        else if (oneOf(format, {u"yyyy/mm", u"yy/mm"}))
            text = sprintfText(u"%s %.2d/%.2d", args);
        else if (oneOf(format, {u"yyyy", u"yy"}))
            text = sprintfText(u"%s %.2d", args);
        else if (oneOf(format, {u"yyyy/m/d", u"yy/m/d", u"y/m/d"}))
            text = sprintfText(u"%s %2d/%2d/%2d", args);
        else if (oneOf(format, {u"yyyy/m", u"yy/m", u"y/m"}))
            text = sprintfText(u"%s %2d/%2d", args);
        else if (format == u"y")
            text = sprintfText(u"%s %2d", args);
        else if (format == u"yy2/mm/dd")
            text = sprintfText(u"%s%.2d/%.2d/%.2d", args);
    } else {
        const QDate d = date.toDate();
        const int y4 = d.year(), y2 = d.year() % 100, m = d.month(), dd = d.day();
        // Month and day are padded with a blank, so 2024/ 3/ 5 and 2024/12/25 are equally long.
        // These spellings must be caught before the last branch, which leaves the layout to
        // FormatDateTime.
        if (format == u"yyyy/m/d")
            text = sprintfText(u"%4d/%2d/%2d", {y4, m, dd});
        else if (oneOf(format, {u"yy/m/d", u"y/m/d"}))
            text = sprintfText(u"%2d/%2d/%2d", {y2, m, dd});
        else if (format == u"yyyy/m")
            text = sprintfText(u"%4d/%2d", {y4, m});
        else if (oneOf(format, {u"yy/m", u"y/m/"}))
            text = sprintfText(u"%2d/%2d", {y2, m});
        else if (format == u"yy2/mm/dd")
            text = FormatDateTime(QStringLiteral("yy/mm/dd"), date);
        else
            text = FormatDateTime(format, date);
    }
    // This covers the western form too: yyyy/m/d in mode 3 gives 2024/3/5 instead of 2024/ 3/ 5.
    if (prefixMode == 3)
        text = removeBlanks(text);
    return finish(text, prefixMode);
}

QString HizukeToStr(const QString &format, int prefixMode, TDateTime date)
{
    return HizukeToStr(format, prefixMode, date, IsEraDisplay(), GengoTable);
}

QString HizukeToKanjiStr(const QString &format, int prefixMode, TDateTime date, bool eraForm,
                         const TGengoArray &table)
{
    if (!decodable(date))
        return FormatDateTime(QStringLiteral("yyyy年mm月dd日"), date);
    QString text;
    if (eraForm) {
        TWarekiRec w;
        DateToWareki(date, w, table);
        const std::initializer_list<Arg> args = {eraPrefix(prefixMode, w), w.ee, w.mm, w.dd};
        // Blanks in the format are part of the spelling and choose the pattern. In mode 2, 25
        // December 2024 gives "R  6年12月25日" for yy年m月d日 but "R  6年 12月 25日" for yy年 m月 d日.
        if (oneOf(format, {u"yyyy年mm月dd日", u"yy年mm月dd日"}))
            text = sprintfText(u"%s %.2d年%.2d月%.2d日", args);
        else if (oneOf(format, {u"yyyy年mm月", u"yy年mm月"}))
            text = sprintfText(u"%s %.2d年%.2d月", args);
        else if (oneOf(format, {u"yyyy年", u"yy年"}))
            text = sprintfText(u"%s %.2d年", args);
        else if (oneOf(format, {u"yyyy年m月d日", u"yy年m月d日", u"y年m月d日"}))
            text = sprintfText(u"%s %2d年%2d月%2d日", args);
        else if (oneOf(format, {u"yyyy年m月", u"yy年m月", u"y年m月"}))
            text = sprintfText(u"%s %2d年%2d月", args);
        else if (oneOf(format, {u"y年", u"y"}))
            text = sprintfText(u"%s %d年", args);
        else if (oneOf(format, {u"yyyy年 m月 d日", u"yy年 m月 d日", u"y年 m月 d日"}))
            text = sprintfText(u"%s %2d年 %d月 %d日", args);
        else if (oneOf(format, {u"yyyy年 m月", u"yy年 m月", u"y年 m月"}))
            text = sprintfText(u"%s %2d年 %d月", args);
        else if (oneOf(format, {u"yyyy年 mm月 dd日", u"yy年 mm月 dd日"}))
            text = sprintfText(u"%s %.2d年 %.2d月 %.2d日", args);
        else if (oneOf(format, {u"yyyy年 mm月", u"yy年 mm月"}))
            text = sprintfText(u"%s %.2d年 %.2d月", args);
    } else {
        const QDate d = date.toDate();
        // For 2005 y2 is 5, and the pattern decides its look: yy年m月 starts with "05年", yy年m月d日
        // with " 5年". The spellings y年 and y print the full four-digit year.
        const int y4 = d.year(), y2 = d.year() % 100, m = d.month(), dd = d.day();
        if (format == u"yyyy年m月d日")
            text = sprintfText(u"%4d年%2d月%2d日", {y4, m, dd});
        else if (oneOf(format, {u"yy年m月d日", u"y年m月d日"}))
            text = sprintfText(u"%2d年%2d月%2d日", {y2, m, dd});
        else if (format == u"yyyy年m月")
            text = sprintfText(u"%4d年%2d月", {y4, m});
        else if (oneOf(format, {u"yy年m月", u"y年m月"}))
            text = sprintfText(u"%.2d年%2d月", {y2, m});
        else if (oneOf(format, {u"y年", u"y"}))
            text = sprintfText(u"%4d年", {y4});
        else if (format == u"yyyy年 m月 d日")
            text = sprintfText(u"%4d年 %d月 %d日", {y4, m, dd});
        else if (format == u"yyyy年 m月")
            text = sprintfText(u"%4d年 %d月", {y4, m});
        else if (oneOf(format, {u"yy年 m月 d日", u"y年 m月 d日"}))
            text = sprintfText(u"%.2d年 %d月 %d日", {y2, m, dd});
        else if (oneOf(format, {u"yy年 m月", u"y年 m月"}))
            text = sprintfText(u"%.2d年 %d月", {y2, m});
        else
            text = FormatDateTime(format, date);
    }
    return finish(text, prefixMode);
}

QString HizukeToKanjiStr(const QString &format, int prefixMode, TDateTime date)
{
    return HizukeToKanjiStr(format, prefixMode, date, IsEraDisplay(), GengoTable);
}

QString HizukeToWarekiStr(const QString &format, int prefixMode, TDateTime date,
                          const TGengoArray &table)
{
    if (!decodable(date))
        return FormatDateTime(QStringLiteral("yyyy年"), date);
    const QString f = format.isEmpty() ? QStringLiteral("gg ee年") : format;
    // The dotted and purely numeric branches use this to show blanks or nothing for date 0. The 年
    // patterns and gg print what DateToWareki gave for it.
    const bool zero = date.isZero();
    TWarekiRec w;
    DateToWareki(date, w, table);
    const QString p = eraPrefix(prefixMode, w);
    const std::initializer_list<Arg> args = {p, w.ee, w.mm, w.dd};
    const QString none;
    QString text;
    if (oneOf(f, {u"gg ee年", u"ggee年"}))
        text = sprintfText(u"%s %.2d年", args);
    else if (oneOf(f, {u"gg 2e年", u"gg2e年"}))
        text = sprintfText(u"%s %2d年", args);
    else if (oneOf(f, {u"gg e年", u"gge年"}))
        text = sprintfText(u"%s %d年", args);
    else if (oneOf(f, {u"gg ee年mm月dd日", u"ggee年mm月dd日"}))
        text = sprintfText(u"%s %.2d年%.2d月%.2d日", args);
    else if (oneOf(f, {u"gg e年 m月 d日", u"gge年m月d日"}))
        text = sprintfText(u"%s %d年 %d月 %d日", args);
    else if (f == u"e")
        text = zero ? none : sprintfText(u"%d", {w.ee});
    else if (f == u"ee")
        text = zero ? none : sprintfText(u"%.2d", {w.ee});
    else if (f == u"ggee･mm･dd")
        text = zero ? sprintfText(u"%3s･%2s･%2s", {none, none, none})
                    : sprintfText(u"%s%.2d･%.2d･%.2d", args);
    else if (oneOf(f, {u"ggee.mm.dd", u"ggeemmdd"})) {
        // Date 0 keeps the columns: three blanks for sign and year, as wide as R06, then two each
        // for month and day.
        text = zero ? sprintfText(u"%3s.%2s.%2s", {none, none, none})
                    : sprintfText(u"%s%.2d.%.2d.%.2d", args);
        // Built from the dotted text: R06.03.05 becomes R060305. Date 0 leaves seven blanks, which
        // mode 0 trims to an empty text.
        if (f == u"ggeemmdd")
            text.remove(u'.');
    } else if (f == u"ee.mm.dd")
        text = zero ? sprintfText(u"%2s.%2s.%2s", {none, none, none})
                    : sprintfText(u"%.2d.%.2d.%.2d", {w.ee, w.mm, w.dd});
    else if (f == u"gg")
        text = p;
    else if (f == u"ee mm")
        text = zero ? none : sprintfText(u"%.2d %.2d", {w.ee, w.mm});
    // The compact spellings share the spaced patterns and lose their blanks here: for gge年m月d日, "R
    // 6年 3月 5日" becomes "R6年3月5日".
    if (oneOf(f, {u"ggee年", u"gg2e年", u"gge年", u"ggee年mm月dd日", u"gge年m月d日"}))
        text = removeBlanks(text);
    return finish(text, prefixMode);
}

QString HizukeToWarekiStr(const QString &format, int prefixMode, TDateTime date)
{
    return HizukeToWarekiStr(format, prefixMode, date, GengoTable);
}

QString DateToStrByType(int type, TDateTime date)
{
    // Date 0 is also what ParseDateTimeText returns for an unreadable text, so such a date shows
    // as nothing.
    if (date.isZero())
        return {};
    switch (type) {
    case 2:
        return FormatDateTime(QStringLiteral("yy/mm/dd"), date);
    case 4:
        return FormatDateTime(QStringLiteral("yyyy/mm/dd"), date);
    default:
        return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), date);
    }
}
