/*
 * Turns the field texts of a date and time edit into one TDateTime and back again, using plain
 * functions that hold no state. ExDateCheckInput reads the texts under the given settings and
 * returns either a clamped value or error kinds, a message and the part to focus. ExDateShowValue
 * goes the other way and splits a value into texts and combo indexes. Both take the visible parts
 * from ExDateShownParts and the era order from GengoListItems, so they need the same style, era
 * table and era setting to agree. Era tables run newest first, and a date one day before the base
 * date stands for empty input.
 */
#include "controls/TavrelExDateLogic.h"

#include <QTime>

#include <cmath>

namespace exdatemsg {
QString allEmpty() { return QStringLiteral("入力欄が全て空白です．　　"); }
QString someEmpty() { return QStringLiteral("空白の入力欄があります．　　"); }
// The limit in the text mirrors the hour, minute and second tests in ExDateCheckInput; change them
// together. The 24-hour text below is tied to them in the same way.
QString time12() { return QStringLiteral("時刻の入力可能な値は11時59分59秒までです．　　"); }
QString time24() { return QStringLiteral("時刻の入力可能な値は23時59分59秒までです．　　"); }
QString timeBad() { return QStringLiteral("時刻が正しくありません．　　"); }
// The date in the text repeats ExDateBaseDate and the 1873 test in ExDateCheckInput, so all three
// have to move together.
QString beforeBase() { return QStringLiteral("1873年01月01日(明治6年01月01日)より前の日付は処理できません．　　"); }
QString changeGengo() { return QStringLiteral("2999年以降は元号に変換できません．　　"); }
QString dateBad() { return QStringLiteral("日付が正しくありません（変換できません）．　　"); }
QString dateTimeBad() { return QStringLiteral("日付または時刻が正しくありません．　　"); }
QString setBad() { return QStringLiteral("正しくない日付時刻型の値がセットされました．　　"); }
} // namespace exdatemsg

// Relies on the order of the style enumerators: styles with a date come first, from the most parts
// to the fewest, ending at desYear, and the time-only styles follow from desHourMinuteSecond.
// Inserting or reordering a style changes these comparisons.
TExDateShown ExDateShownParts(TTavrelExDateEditStyle style, bool editGengo, bool editAmpm)
{
    TExDateShown s;
    const bool date = style <= desYear;
    s.year = date;
    s.month = style <= desYearMonth;
    s.day = style <= desYearMonthDay;
    s.hour = style <= desYearMonthDayH || style >= desHourMinuteSecond;
    s.minute = style <= desYearMonthDayHM || style == desHourMinuteSecond || style == desHourMinute;
    s.second = style == desYearMonthDayHMS || style == desHourMinuteSecond;
    s.gengo = date && editGengo;
    s.ampm = s.hour && editAmpm;
    return s;
}

TDateTime ExDateBaseDate()
{
    return TDateTime::encode(1873, 1, 1);
}

// Being below the base date, this marker cannot collide with a date the input check accepts, and
// ExDateShowValue shows no date for it.
TDateTime ExDateEmptyValue()
{
    return ExDateBaseDate().addDays(-1);
}

// Cuts the newest-first table down to the eras between the two limits; a zero limit leaves its
// side open. With five eras, a minimum that falls in index 3 and a maximum in index 1 give a = 3
// and b = 1, so entries 1 to 3 are kept.
TGengoArray SelectGengoRange(const TGengoArray &table, TDateTime minDate, TDateTime maxDate)
{
    if (table.isEmpty())
        return table;
    int a = int(table.size()) - 1;
    if (!minDate.isZero()) {
        for (int i = 0; i < table.size(); ++i) {
            // An era ends where the next newer one starts. The newest has no successor, so
            // 2101-01-01 closes it; a minimum from that day on matches no era and leaves a at the
            // oldest entry.
            const TDateTime next = i == 0 ? TDateTime::encode(2101, 1, 1) : table[i - 1].StartDate;
            if (table[i].StartDate <= minDate && next > minDate) {
                a = i;
                break;
            }
        }
    }
    int b = 0;
    if (!maxDate.isZero()) {
        for (int i = 0; i < table.size(); ++i) {
            if (table[i].StartDate <= maxDate) {
                b = i;
                break;
            }
        }
    }
    // Limits in the wrong order would give an empty or negative count, so the whole table is
    // offered instead.
    if (a < b)
        return table;
    return table.mid(b, a - b + 1);
}

// The order is a contract with the index arithmetic elsewhere: under rsWareki item 0 is
// offered[0], otherwise item 0 is the western calendar and item i is offered[i - 1].
QStringList GengoListItems(TTavrelExRekiSet gengo, const TGengoArray &offered)
{
    QStringList items;
    if (gengo != rsWareki)
        items << QStringLiteral("西暦");
    for (const TGengoRec &r : offered) {
        // A record without a name ends the table, even if more records follow; ExDateToWareki
        // stops at the same place.
        if (r.Name.isEmpty())
            break;
        items << r.Name;
    }
    return items;
}

QStringList AmpmListItems()
{
    return {QStringLiteral("午前"), QStringLiteral("午後")};
}

TDateTime ExDateClamp(TDateTime value, TDateTime minDate, TDateTime maxDate)
{
    // The empty marker lies before the base date, so a minimum would otherwise turn an emptied
    // control into one holding that minimum.
    if (value == ExDateEmptyValue())
        return value;
    if (!minDate.isZero() && value < minDate)
        return minDate;
    if (!maxDate.isZero() && value > maxDate)
        return maxDate;
    return value;
}

namespace {

// Refuses empty text, non-numbers and negative values. The output may be overwritten even when the
// answer is false.
bool toNumber(const QString &text, int &out)
{
    bool ok = false;
    out = text.toInt(&ok);
    return ok && out >= 0;
}

// Works on a copy of the result so far, so flags such as isEmpty set before the failure are kept.
TExDateCheck fail(TExDateCheck r, TTavrelExDateEditError e, const QString &message, TExDatePart focus)
{
    r.ok = false;
    r.errors.add(e);
    r.message = message;
    r.focus = focus;
    return r;
}

} // namespace

// Checks in a fixed order: all fields empty, some empty, year conversion, time, then date. The
// first failing stage decides the message, so a bad hour is reported before an impossible day.
TExDateCheck ExDateCheckInput(const TExDateTexts &t, const TExDateSettings &s)
{
    TExDateCheck r;
    const TExDateShown shown = ExDateShownParts(s.style, s.editGengo, s.editAmpm);
    const QString gengo = shown.gengo ? t.gengo.trimmed() : QString();
    const int ampmIndex = shown.ampm ? t.ampmIndex : 0;

    QString year = t.year.trimmed();
    if (!shown.year) {
        const int y = s.maxDate.isZero() ? s.today.year() : s.maxDate.toDate().year();
        year = s.yeardigit == yddigit2 ? QStringLiteral("%1").arg(y % 100, 2, 10, QChar(u'0')) : QString::number(y);
    }
    // Hidden parts get neutral values so the later steps need no special cases: a year and month
    // style with 2024 and 5 gives 2024-05-01.
    const QString month = shown.month ? t.month.trimmed() : QStringLiteral("1");
    const QString day = shown.day ? t.day.trimmed() : QStringLiteral("1");
    const QString hour = shown.hour ? t.hour.trimmed() : QStringLiteral("0");
    const QString minute = shown.minute ? t.minute.trimmed() : QStringLiteral("0");
    const QString second = shown.second ? t.second.trimmed() : QStringLiteral("0");

    const bool yearEmpty = shown.year && year.isEmpty();
    const bool monthEmpty = shown.month && month.isEmpty();
    const bool dayEmpty = shown.day && day.isEmpty();
    const bool hourEmpty = shown.hour && hour.isEmpty();
    const bool minuteEmpty = shown.minute && minute.isEmpty();
    const bool secondEmpty = shown.second && second.isEmpty();

    // Hidden fields count as empty here. The era and AM/PM combos are left out, so a selection
    // left in them does not stop the input from being empty.
    const bool allEmpty = (!shown.year || yearEmpty) && (!shown.month || monthEmpty) && (!shown.day || dayEmpty)
        && (!shown.hour || hourEmpty) && (!shown.minute || minuteEmpty) && (!shown.second || secondEmpty);
    if (allEmpty) {
        r.isEmpty = true;
        if (!s.canEmpty)
            return fail(r, derAllEmpty, exdatemsg::allEmpty(), TExDatePart::None);
        r.ok = true;
        r.emptied = true;
        r.value = ExDateEmptyValue();
        return r;
    }

    const bool gengoEmpty = shown.gengo && gengo.isEmpty();
    const bool ampmEmpty = shown.ampm && ampmIndex < 0;
    // An empty era does not trigger this branch by itself, since the conversion below has a
    // fallback for it. Once another part is empty, the era is reported too.
    if (yearEmpty || monthEmpty || dayEmpty || ampmEmpty || hourEmpty || minuteEmpty || secondEmpty) {
        r.isEmpty = false;
        const struct {
            bool empty;
            TTavrelExDateEditError error;
            TExDatePart part;
        } parts[] = {
            {gengoEmpty, derYearEmpty, TExDatePart::Gengo},   {yearEmpty, derYearEmpty, TExDatePart::Year},
            {monthEmpty, derMonthEmpty, TExDatePart::Month},  {dayEmpty, derDayEmpty, TExDatePart::Day},
            {ampmEmpty, derAMPMEmpty, TExDatePart::Ampm},     {hourEmpty, derHourEmpty, TExDatePart::Hour},
            {minuteEmpty, derMinuteEmpty, TExDatePart::Minute}, {secondEmpty, derSecondEmpty, TExDatePart::Second},
        };
        r.focus = TExDatePart::None;
        // Collects the error of each empty part, while the focus goes to the first one in table
        // order.
        for (const auto &p : parts) {
            if (!p.empty)
                continue;
            r.errors.add(p.error);
            if (r.focus == TExDatePart::None)
                r.focus = p.part;
        }
        r.message = exdatemsg::someEmpty();
        return r;
    }

    // The western year from the era chosen in the combo.
    int y = 0;
    if (shown.year) {
        int typed = 0;
        if (!toNumber(year, typed))
            return fail(r, derDateError, exdatemsg::dateBad(), TExDatePart::Year);
        const QStringList items = GengoListItems(s.gengo, s.offered);
        // Text not in the list, including the blank text of a hidden era combo, falls back to item
        // 0: the newest offered era under rsWareki, the western calendar otherwise.
        int era = int(items.indexOf(gengo));
        if (era < 0)
            era = 0;
        // Shifts the index so that 0 means western in both list layouts and era - 1 indexes the
        // offered table.
        if (s.gengo == rsWareki)
            ++era;
        if (era > 0 && era <= s.offered.size())
            y = typed + s.offered[era - 1].YearOffSet - 1;
        else if (s.yeardigit == yddigit2)
            y = typed + s.today.year() / 100 * 100;
        else
            y = typed;
    }

    double timeOfDay = 0.0;
    if (shown.hour) {
        int h = 0, mi = 0, se = 0;
        const bool twelve = shown.ampm && (ampmIndex == 0 || ampmIndex == 1);
        if (!toNumber(hour, h))
            return fail(r, derTimeError, exdatemsg::timeBad(), TExDatePart::Hour);
        if (!toNumber(minute, mi) || !toNumber(second, se))
            return fail(r, derTimeError, exdatemsg::timeBad(), TExDatePart::Minute);
        if (twelve && h >= 12)
            return fail(r, derTimeError, exdatemsg::time12(), TExDatePart::Hour);
        if (!twelve && h >= 24)
            return fail(r, derTimeError, exdatemsg::time24(), TExDatePart::Hour);
        if (mi > 59 || se > 59)
            return fail(r, derTimeError, twelve ? exdatemsg::time12() : exdatemsg::time24(), TExDatePart::Minute);
        // The 12-hour clock runs from 0 to 11, so noon is PM 0 and midnight AM 0, while a typed 12
        // was refused above. PM 3:30 becomes 15:30, or 55800000 / 86400000 = about 0.6458 of a
        // day.
        const QTime time(h + (ampmIndex == 1 ? 12 : 0), mi, se);
        if (!time.isValid())
            return fail(r, derTimeError, exdatemsg::timeBad(), shown.ampm ? TExDatePart::Ampm : TExDatePart::Hour);
        timeOfDay = time.msecsSinceStartOfDay() / 86400000.0;
    }

    double datePart = 0.0;
    if (shown.year) {
        int mo = 0, d = 0;
        if (!toNumber(month, mo) || !toNumber(day, d))
            return fail(r, derDateError, exdatemsg::dateBad(), TExDatePart::Year);
        // The range tests come before the calendar test, so a year out of range gets its own
        // message even if the day is impossible too.
        if (y < 1873)
            return fail(r, derBeforeBaseDate, exdatemsg::beforeBase(), TExDatePart::Year);
        if (y >= 2999 && (s.gengo == rsWareki || s.gengo == rsBoth))
            return fail(r, derChangeGengo, exdatemsg::changeGengo(), TExDatePart::Year);
        const QDate date(y, mo, d);
        if (!date.isValid())
            return fail(r, derDateError, exdatemsg::dateBad(), TExDatePart::Year);
        datePart = TDateTime::fromDate(date).value();
    }

    r.ok = true;
    // A value outside the limits is moved to the nearer limit and still counts as good input.
    r.value = ExDateClamp(TDateTime(datePart + timeOfDay), s.minDate, s.maxDate);
    return r;
}

// The newest era that has begun by the date wins, because the table runs newest first. The year is
// the inverse of the input formula: 2024 with YearOffSet 2019 gives 6. If no era fits, the name is
// empty and the western year is returned.
void ExDateToWareki(const QDate &date, const TGengoArray &offered, QString &name, int &eraYear)
{
    const TDateTime d = TDateTime::fromDate(date);
    for (const TGengoRec &r : offered) {
        if (r.Name.isEmpty())
            break;
        if (r.StartDate <= d) {
            name = r.Name;
            eraYear = date.year() - r.YearOffSet + 1;
            return;
        }
    }
    name.clear();
    eraYear = date.year();
}

TExDateShow ExDateShowValue(TDateTime value, const TExDateSettings &s)
{
    TExDateShow out;
    const TExDateShown shown = ExDateShownParts(s.style, s.editGengo, s.editAmpm);
    if (shown.year && value >= ExDateBaseDate()) {
        const QDate date = value.toDate();
        if (date.isValid()) {
            out.showDate = true;
            out.year = date.year();
            out.month = date.month();
            out.day = date.day();
            QString yearText;
            if (s.gengo == rsWareki || s.gengo == rsBoth) {
                ExDateToWareki(date, s.offered, out.gengoName, out.gengoYear);
                if (!out.gengoName.isEmpty()) {
                    const QStringList items = GengoListItems(s.gengo, s.offered);
                    out.gengoIndex = int(items.indexOf(out.gengoName));
                    yearText = QString::number(out.gengoYear);
                } else {
                    // No era covers the date. Under rsBoth the western item at index 0 can be
                    // selected; under rsWareki there is no such item, so -1 leaves the era blank.
                    out.gengoIndex = s.gengo == rsBoth ? 0 : -1;
                    out.gengoYear = out.year;
                    yearText = QString::number(out.year);
                }
            } else {
                out.gengoIndex = 0;
                out.gengoName = QStringLiteral("西暦");
                out.gengoYear = out.year;
                yearText = s.yeardigit == yddigit2 ? QStringLiteral("%1").arg(out.year % 100, 2, 10, QChar(u'0'))
                                                   : QString::number(out.year);
            }
            out.texts.gengo = out.gengoIndex >= 0 ? out.gengoName : QString();
            out.texts.year = yearText;
            out.texts.month = QString::number(out.month);
            out.texts.day = QString::number(out.day);
        }
    }
    if (shown.hour) {
        // trunc rounds toward zero, so the difference is negative for negative values; abs lets
        // one test serve both signs. A whole-day value, midnight included, leaves showTime false.
        const double frac = std::abs(value.value() - std::trunc(value.value()));
        if (frac > 0.0) {
            const QTime time = value.toTime();
            out.showTime = true;
            out.hour = time.hour();
            out.minute = time.minute();
            out.second = time.second();
            // out.hour keeps the 24-hour value and h is just for the text: 15 shows as PM 3 and 12
            // as PM 0, the form the input check accepts.
            int h = out.hour;
            if (shown.ampm) {
                out.ampmIndex = h > 11 ? 1 : 0;
                if (h > 11)
                    h -= 12;
            }
            out.texts.ampmIndex = out.ampmIndex;
            out.texts.hour = QString::number(h);
            out.texts.minute = QString::number(out.minute);
            out.texts.second = QString::number(out.second);
        }
    }
    return out;
}

// Counts completed years and months, ignoring the time of day. With ageType 0, 2000-05-20 to
// 2024-03-10 lowers m2 to 2, giving 24 years and -3 months, which becomes 23 years and 9 months.
bool GetAge(TDateTime date1, TDateTime date2, int ageType, int &gAge, int &gMonth)
{
    const QDate a = date1.toDate();
    const QDate b = date2.toDate();
    if (!a.isValid() || !b.isValid()) {
        gAge = gMonth = 0;
        return false;
    }
    const int y1 = a.year(), m1 = a.month(), d1 = a.day();
    int y2 = b.year(), m2 = b.month(), d2 = b.day();
    if (ageType == 0) {
        if (d2 < d1)
            --m2;
    } else {
        // Other age types include the end day, and a month's last day completes that month. From
        // 2024-04-01 to 2025-03-31, m2 becomes 4 and d2 becomes 0, giving exactly 1 year; ageType
        // 0 gives 11 months.
        if (d2 == b.daysInMonth()) {
            ++m2;
            d2 = 0;
            if (m2 == 13) {
                m2 = 1;
                ++y2;
            }
        }
        if (d2 + 1 < d1)
            --m2;
    }
    gMonth = m2 - m1;
    gAge = y2 - y1;
    // Borrows a year for negative months. -12 does occur: from 2020-12-20 to 2021-01-10, m2 drops
    // to 0, and the result is 0 years and 0 months.
    if (gMonth >= -12 && gMonth <= -1) {
        --gAge;
        gMonth += 12;
    }
    if (gAge < 0) {
        gAge = gMonth = 0;
        return false;
    }
    return true;
}
