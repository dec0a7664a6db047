/*
 * Turns date and time values into text by walking a format string, and turns text back into values
 * with a small scanner. Formatting splits the value once into Parts; appendFormat then writes each
 * run of letters and calls itself for letters that stand for a whole format from the settings.
 * Reading goes through scanDate and scanTime, which move one shared Scanner forward. The public
 * readers accept a text only when the scanner has reached its end, and they leave the caller's
 * value alone on failure.
 */
#include "foundation/DateFormat.h"

#include "foundation/EraCalendar.h"

#include <cmath>

namespace {

QChar upperAscii(QChar c)
{
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
}

bool isAsciiLetter(QChar c)
{
    const QChar u = upperAscii(c);
    return u >= u'A' && u <= u'Z';
}

QString number(int value, int digits)
{
    // Pads but never cuts: 7 with two digits gives "07", while 2024 with two digits would stay
    // "2024", so callers reduce the value first.
    return QString::number(value).rightJustified(digits, u'0');
}

bool startsWithCI(const QString &text, qsizetype pos, QLatin1StringView what)
{
    return QStringView(text).mid(pos).startsWith(what, Qt::CaseInsensitive);
}

// Whether the hour at this point of a format is shown on the 12-hour clock: an AM/PM
// marker follows before the next hour letter.
bool twelveHourClock(const QString &f, qsizetype pos)
{
    while (pos < f.size()) {
        const QChar c = f[pos];
        if (c == u'\'' || c == u'"') {
            // Quoted text is skipped whole, so an h or an am/pm inside a literal has no effect on
            // the clock.
            const qsizetype end = f.indexOf(c, pos + 1);
            if (end < 0)
                return false;
            pos = end + 1;
            continue;
        }
        const QChar u = upperAscii(c);
        // Each hour answers to the marker that follows it: in "h:nn h am/pm" the first hour is on
        // the 24-hour clock and the second on the 12-hour clock.
        if (u == u'H')
            return false;
        if (u == u'A' && (startsWithCI(f, pos, QLatin1StringView("am/pm"))
                          || startsWithCI(f, pos, QLatin1StringView("a/p"))
                          || startsWithCI(f, pos, QLatin1StringView("ampm"))))
            return true;
        ++pos;
    }
    return false;
}

struct Parts {
    QDate date;
    QTime time;
    bool hasTime = false;
    TWarekiRec era;
};

void appendFormat(QString &out, const QString &f, const Parts &p, const TFormatSettings &s, int level)
{
    // Level 0 is the caller's format and level 1 one taken from the settings. Stopping there keeps
    // a short date format that itself contains "c" or "ddddd" from calling itself without end.
    if (level >= 2)
        return;
    QChar lastToken = u' ';
    qsizetype i = 0;
    while (i < f.size()) {
        const QChar starter = f[i];
        QChar token = upperAscii(starter);
        if (isAsciiLetter(starter)) {
            // An m run whose preceding letter run was h means minutes. Separators leave lastToken
            // alone, so "hh:mm" gives minutes, while the last run of "hh:mm:ss mm" is the month
            // again because s came between.
            if (token == u'M' && lastToken == u'H')
                token = u'N';
            lastToken = token;
        }
        // Length of the run of the same letter (either case).
        auto runLength = [&]() {
            qsizetype j = i + 1;
            while (j < f.size() && upperAscii(f[j]) == upperAscii(starter))
                ++j;
            const int n = int(j - i);
            i = j;
            return n;
        };
        switch (token.unicode()) {
        case u'Y': {
            const int n = runLength();
            // For 2024, "yy" gives 24 and three or more letters give 2024; the year 987 is padded
            // to 0987.
            out += n <= 2 ? number(p.date.year() % 100, 2) : number(p.date.year(), 4);
            break;
        }
        case u'G': {
            const int n = runLength();
            // A single g shows just the first character of the era name.
            out += n == 1 ? p.era.Gengo.left(1) : p.era.Gengo;
            break;
        }
        case u'E': {
            const int n = runLength();
            out += number(p.era.ee, n <= 1 ? 1 : 2);
            break;
        }
        case u'M': {
            const int n = runLength();
            if (n <= 2)
                out += number(p.date.month(), n);
            else if (n == 3)
                out += s.ShortMonthNames[p.date.month() - 1];
            else
                out += s.LongMonthNames[p.date.month() - 1];
            break;
        }
        case u'D': {
            const int n = runLength();
            // QDate numbers Monday 1 to Sunday 7, and the remainder turns Sunday into 0, the index
            // of the first day name.
            const int dow = p.date.dayOfWeek() % 7; // Sunday first
            if (n <= 2)
                out += number(p.date.day(), n);
            else if (n == 3)
                out += s.ShortDayNames[dow];
            else if (n == 4)
                out += s.LongDayNames[dow];
            else if (n == 5)
                appendFormat(out, s.ShortDateFormat, p, s, level + 1);
            else
                appendFormat(out, s.LongDateFormat, p, s, level + 1);
            break;
        }
        case u'H': {
            const int n = runLength();
            int hour = p.time.hour();
            // runLength has already moved i past this hour's letters; otherwise the search would
            // stop at once on the hour itself. On the 12-hour clock 13 becomes 1, and both 0 and
            // 12 show as 12.
            if (twelveHourClock(f, i)) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += number(hour, std::min(n, 2));
            break;
        }
        case u'N':
            out += number(p.time.minute(), std::min(runLength(), 2));
            break;
        case u'S':
            out += number(p.time.second(), std::min(runLength(), 2));
            break;
        case u'Z':
            out += number(p.time.msec(), runLength() <= 1 ? 1 : 3);
            break;
        case u'T': {
            const int n = runLength();
            appendFormat(out, n == 1 ? s.ShortTimeFormat : s.LongTimeFormat, p, s, level + 1);
            break;
        }
        case u'C':
            // The length does not matter here, but the call is what moves i past the run; without
            // it the loop would never advance.
            runLength();
            appendFormat(out, s.ShortDateFormat, p, s, level + 1);
            if (p.hasTime) {
                out += u' ';
                appendFormat(out, s.LongTimeFormat, p, s, level + 1);
            }
            break;
        case u'A': {
            const bool pm = p.time.hour() >= 12;
            if (startsWithCI(f, i, QLatin1StringView("am/pm"))) {
                // The marker keeps the letter case the format gives it.
                out += f.mid(pm ? i + 3 : i, 2);
                i += 5;
            } else if (startsWithCI(f, i, QLatin1StringView("a/p"))) {
                // Offset 2 of "a/p" is the p, as offset 3 of "am/pm" is the start of pm.
                out += f.mid(pm ? i + 2 : i, 1);
                i += 3;
            } else if (startsWithCI(f, i, QLatin1StringView("ampm"))) {
                // This marker has no text of its own to copy and takes the words of the settings.
                out += pm ? s.TimePMString : s.TimeAMString;
                i += 4;
            } else {
                out += starter;
                ++i;
            }
            break;
        }
        case u'/':
            if (!s.DateSeparator.isNull())
                out += s.DateSeparator;
            ++i;
            break;
        case u':':
            if (!s.TimeSeparator.isNull())
                out += s.TimeSeparator;
            ++i;
            break;
        case u'\'':
        case u'"': {
            qsizetype end = f.indexOf(starter, i + 1);
            // A quote that is never closed makes the rest of the format literal text. The position
            // then lands beyond the end, which ends the loop.
            if (end < 0)
                end = f.size();
            out += f.mid(i + 1, end - i - 1);
            i = end + 1;
            break;
        }
        default:
            out += starter;
            ++i;
            break;
        }
    }
}

// ---- reading ----------------------------------------------------------------------

enum class DateOrder { MDY, DMY, YMD };

// The first year, month or day letter outside quotes decides the order: "yyyy/mm/dd" gives YMD. An
// era year letter counts as a year, and a format with none of these letters falls back to MDY.
DateOrder dateOrder(const QString &shortDateFormat)
{
    for (qsizetype i = 0; i < shortDateFormat.size(); ++i) {
        const QChar c = shortDateFormat[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = shortDateFormat.indexOf(c, i + 1);
            if (end < 0)
                break;
            i = end;
            continue;
        }
        switch (upperAscii(c).unicode()) {
        case u'Y':
        case u'E':
            return DateOrder::YMD;
        case u'M':
            return DateOrder::MDY;
        case u'D':
            return DateOrder::DMY;
        default:
            break;
        }
    }
    return DateOrder::MDY;
}

class Scanner {
public:
    explicit Scanner(const QString &text) : m_s(text) {}

    qsizetype pos() const { return m_pos; }
    void setPos(qsizetype p) { m_pos = p; }
    bool atEnd()
    {
        skipBlanks();
        return m_pos >= m_s.size();
    }

    void skipBlanks()
    {
        while (m_pos < m_s.size() && (m_s[m_pos] == u' ' || m_s[m_pos] == u'\t'))
            ++m_pos;
    }

    // At most four digits; the count of digits read tells a two-digit year.
    bool number(int &value, int &digits)
    {
        skipBlanks();
        value = 0;
        digits = 0;
        // The bound keeps the value below 10000: "20240501" stops at 2024 and leaves "0501" for
        // the next step, where a separator is expected.
        while (m_pos < m_s.size() && m_s[m_pos] >= u'0' && m_s[m_pos] <= u'9' && value < 1000) {
            value = value * 10 + (m_s[m_pos].unicode() - u'0');
            ++digits;
            ++m_pos;
        }
        return digits > 0;
    }

    bool character(QChar c)
    {
        skipBlanks();
        // A separator that is not set matches nothing. On a mismatch the character stays unread,
        // so the caller can try something else.
        if (c.isNull() || m_pos >= m_s.size() || m_s[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    bool word(const QString &w)
    {
        skipBlanks();
        // An empty word must fail, because every text starts with it and an unset AM text would
        // otherwise match everywhere.
        if (w.isEmpty() || !QStringView(m_s).mid(m_pos).startsWith(w, Qt::CaseInsensitive))
            return false;
        m_pos += w.size();
        return true;
    }

private:
    // Held by reference: the text must outlive the scanner.
    const QString &m_s;
    qsizetype m_pos = 0;
};

bool scanDate(Scanner &sc, const TFormatSettings &s, TDateTime &value)
{
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!sc.number(n1, l1) || !sc.character(s.DateSeparator) || !sc.number(n2, l2))
        return false;
    const DateOrder order = dateOrder(s.ShortDateFormat);
    int y = 0, m = 0, d = 0, yearDigits = 4;
    // The third number is optional. Without it the year is the current one and the two numbers are
    // month and day, in that order for YMD as well.
    if (sc.character(s.DateSeparator)) {
        if (!sc.number(n3, l3))
            return false;
        switch (order) {
        case DateOrder::MDY: m = n1; d = n2; y = n3; yearDigits = l3; break;
        case DateOrder::DMY: d = n1; m = n2; y = n3; yearDigits = l3; break;
        case DateOrder::YMD: y = n1; m = n2; d = n3; yearDigits = l1; break;
        }
    } else {
        y = QDate::currentDate().year();
        if (order == DateOrder::DMY) {
            d = n1;
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    }
    // Only a year typed with one or two digits is moved into a century. With a window of 50 in
    // 2024 the base is 1974: 80 becomes 1980 and stays, while 24 becomes 1924, lies before the
    // base and ends as 2024. A window of 0 uses the current century without the shift.
    if (y <= 99 && yearDigits <= 2) {
        const int centuryBase = QDate::currentDate().year() - s.TwoDigitYearCenturyWindow;
        y += centuryBase / 100 * 100;
        if (s.TwoDigitYearCenturyWindow > 0 && y < centuryBase)
            y += 100;
    }
    if (y < 1 || y > 9999)
        return false;
    const QDate date(y, m, d);
    if (!date.isValid())
        return false;
    value = TDateTime::fromDate(date);
    return true;
}

bool scanAmPm(Scanner &sc, const TFormatSettings &s, int &baseHour)
{
    if (sc.word(s.TimeAMString) || sc.word(QStringLiteral("AM"))) {
        baseHour = 0;
        return true;
    }
    if (sc.word(s.TimePMString) || sc.word(QStringLiteral("PM"))) {
        baseHour = 12;
        return true;
    }
    return false;
}

// Time of day as a day fraction.
bool scanTime(Scanner &sc, const TFormatSettings &s, double &fraction)
{
    // -1 means no AM/PM marker seen yet. It may stand before the hour or after the time, and the
    // second place is tried only when the first had none.
    int baseHour = -1;
    scanAmPm(sc, s, baseHour);
    int hour = 0, min = 0, sec = 0, msec = 0, len = 0;
    if (!sc.number(hour, len))
        return false;
    // Minutes and seconds may be left out, so "9 PM" is a full time, but a separator must be
    // followed by a number.
    if (sc.character(s.TimeSeparator)) {
        if (!sc.number(min, len))
            return false;
        if (sc.character(s.TimeSeparator)) {
            if (!sc.number(sec, len))
                return false;
            if (sc.character(s.DecimalSeparator) && !sc.number(msec, len))
                return false;
        }
    }
    if (baseHour < 0)
        scanAmPm(sc, s, baseHour);
    if (baseHour >= 0) {
        // With a marker the hour must be 1 to 12. Twelve counts as 0 before the base is added, so
        // 12 AM gives 0 and 12 PM gives 12.
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    }
    if (hour > 23 || min > 59 || sec > 59 || msec > 999)
        return false;
    // 6:00 is 21600000 of the day's 86400000 milliseconds, or 0.25; the limits above keep the
    // result below 1.
    fraction = double(((hour * 60 + min) * 60 + sec) * 1000 + msec) / 86400000.0;
    return true;
}

} // namespace

QString FormatDateTime(const QString &format, TDateTime date, const TFormatSettings &settings)
{
    // NaN and infinities have no date to split, so they give an empty text before any conversion.
    if (!std::isfinite(date.value()))
        return {};
    Parts p;
    p.date = date.toDate();
    if (!p.date.isValid() || p.date.year() < 1 || p.date.year() > 9999)
        return {};
    p.time = date.toTime();
    // Midnight counts as having no time, so the "C" format then shows the date alone.
    p.hasTime = p.time != QTime(0, 0);
    DateToWareki(date, p.era);
    QString out;
    appendFormat(out, format.isEmpty() ? QStringLiteral("C") : format, p, settings, 0);
    return out;
}

QString FormatDateTime(const QString &format, TDateTime date)
{
    return FormatDateTime(format, date, FormatSettings);
}

bool TryStrToDate(const QString &text, TDateTime &value, const TFormatSettings &settings)
{
    Scanner sc(text);
    TDateTime d;
    // Trailing blanks are accepted; other text left after the date makes the whole reading fail.
    if (!scanDate(sc, settings, d) || !sc.atEnd())
        return false;
    value = d;
    return true;
}

bool TryStrToTime(const QString &text, TDateTime &value, const TFormatSettings &settings)
{
    Scanner sc(text);
    double t = 0;
    if (!scanTime(sc, settings, t) || !sc.atEnd())
        return false;
    value = TDateTime(t);
    return true;
}

bool TryStrToDateTime(const QString &text, TDateTime &value, const TFormatSettings &settings)
{
    Scanner sc(text);
    TDateTime d;
    if (scanDate(sc, settings, d)) {
        double t = 0;
        if (sc.atEnd() || (scanTime(sc, settings, t) && sc.atEnd())) {
            // Before day 0 the fraction counts away from zero: day -1 at 6:00 is -1.25, not -0.75.
            value = TDateTime(d.value() < 0 ? d.value() - t : d.value() + t);
            return true;
        }
    }
    // The text is read again from its start as a time alone, so "12:30" is accepted without a
    // date.
    return TryStrToTime(text, value, settings);
}
