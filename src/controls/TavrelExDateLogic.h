#pragma once
// The widget-free rules of the era-aware date and time edit: which parts a style
// shows, which eras the era list offers, how the typed texts become a value (with
// the error, its message and the part that gets the focus), how a value is shown,
// and the age between two dates.
#include "foundation/EraCalendar.h"
#include "platform/rtl/DateTime.h"

#include <QDate>
#include <QString>
#include <QStringList>

enum TTavrelExDateEditStyle {
    desYearMonthDayHMS,
    desYearMonthDayHM,
    desYearMonthDayH,
    desYearMonthDay,
    desYearMonth,
    desYear,
    desHourMinuteSecond,
    desHourMinute,
    desHour,
};

enum TTavrelExRekiSet { rsSeireki, rsWareki, rsBoth };
enum TTavrelExYeardigitSet { yddigit2, yddigit4 };

enum TTavrelExDateEditError {
    derAllEmpty,
    derYearEmpty,
    derMonthEmpty,
    derDayEmpty,
    derAMPMEmpty,
    derHourEmpty,
    derMinuteEmpty,
    derSecondEmpty,
    derBeforeBaseDate,
    derDateTimeError,
    derDateError,
    derTimeError,
    derSetDateTimeError,
    derSetDateError,
    derSetTimeError,
    derChangeGengo,
};

// A set of errors, one bit per member in declaration order.
class TTavrelExDateEditErrors {
public:
    TTavrelExDateEditErrors() = default;
    TTavrelExDateEditErrors(std::initializer_list<TTavrelExDateEditError> list)
    {
        for (auto e : list)
            add(e);
    }
    bool contains(TTavrelExDateEditError e) const { return m_bits & bit(e); }
    void add(TTavrelExDateEditError e) { m_bits |= bit(e); }
    void clear() { m_bits = 0; }
    bool isEmpty() const { return m_bits == 0; }
    quint16 bits() const { return m_bits; }
    bool operator==(const TTavrelExDateEditErrors &) const = default;

private:
    static quint16 bit(TTavrelExDateEditError e) { return quint16(1u << int(e)); }
    quint16 m_bits = 0;
};

// The parts of the control.
enum class TExDatePart { None, Gengo, Year, Month, Day, Ampm, Hour, Minute, Second };

struct TExDateShown {
    bool gengo = false, year = false, month = false, day = false;
    bool ampm = false, hour = false, minute = false, second = false;
    bool operator==(const TExDateShown &) const = default;
};

TExDateShown ExDateShownParts(TTavrelExDateEditStyle style, bool editGengo, bool editAmpm);

// Start of the values this control handles; one day earlier means "no value".
TDateTime ExDateBaseDate();
TDateTime ExDateEmptyValue();

// The eras the era list offers, newest first: from the era holding minDate (0:
// none) to the newest era starting on or before maxDate.
TGengoArray SelectGengoRange(const TGengoArray &table, TDateTime minDate, TDateTime maxDate);

// Items of the era combo: "西暦" first unless rsWareki, then the era names.
QStringList GengoListItems(TTavrelExRekiSet gengo, const TGengoArray &offered);

// The AM/PM items.
QStringList AmpmListItems();

// What the control holds when it is checked.
struct TExDateTexts {
    QString gengo{};    // text of the era combo
    int ampmIndex = -1; // chosen AM/PM item, -1 none
    QString year{}, month{}, day{}, hour{}, minute{}, second{};
};

struct TExDateSettings {
    TTavrelExDateEditStyle style = desYearMonthDay;
    TTavrelExRekiSet gengo = rsWareki;
    bool editGengo = true;
    bool editAmpm = false;
    TTavrelExYeardigitSet yeardigit = yddigit4;
    bool canEmpty = true;
    TDateTime minDate; // 0: none
    TDateTime maxDate; // 0: none
    TGengoArray offered;  // eras of the combo, newest first
    QDate today = QDate::currentDate();
};

struct TExDateCheck {
    bool ok = false;
    bool emptied = false;  // every field empty and that is allowed: the control empties
    bool isEmpty = false;
    TTavrelExDateEditErrors errors;
    QString message;
    TExDatePart focus = TExDatePart::None; // None: the first shown part
    TDateTime value; // clamped; ExDateEmptyValue() when emptied
};

TExDateCheck ExDateCheckInput(const TExDateTexts &texts, const TExDateSettings &settings);

// The value between the bounds; the empty value stays.
TDateTime ExDateClamp(TDateTime value, TDateTime minDate, TDateTime maxDate);

// A value in the form the parts show it. showDate/showTime: whether the date and
// the time parts are to be written (false: left as they are).
struct TExDateShow {
    bool showDate = false;
    bool showTime = false;
    int gengoIndex = -1;
    QString gengoName;
    int gengoYear = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int ampmIndex = -1;
    TExDateTexts texts;
};
TExDateShow ExDateShowValue(TDateTime value, const TExDateSettings &settings);

// Era name and era year of a date among the offered eras (newest first): the first
// era starting on or before the date; none: empty name and the western year.
void ExDateToWareki(const QDate &date, const TGengoArray &offered, QString &name, int &eraYear);

// Years and months from date1 to date2. ageType 0 counts a month only when its day
// is reached; any other type counts the last day of a month as a complete month.
bool GetAge(TDateTime date1, TDateTime date2, int ageType, int &gAge, int &gMonth);

// The messages.
namespace exdatemsg {
QString allEmpty();
QString someEmpty();
QString time12();
QString time24();
QString timeBad();
QString beforeBase();
QString changeGengo();
QString dateBad();
QString dateTimeBad();
QString setBad();
} // namespace exdatemsg
