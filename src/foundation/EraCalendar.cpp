#include "foundation/EraCalendar.h"

#include "foundation/DateFormat.h"

#include <iterator>

namespace {

struct BuiltinEra {
    const char16_t *name;
    const char16_t *sign;
    const char16_t *start;
};

// Newest first; the start dates are kept as texts in the program's date format.
constexpr BuiltinEra BuiltinEras[] = {
    {u"令和", u"R", u"2019/05/01"},
    {u"平成", u"H", u"1989/01/08"},
    {u"昭和", u"S", u"1926/12/25"},
    {u"大正", u"T", u"1912/07/30"},
    {u"明治", u"M", u"1868/09/08"},
};

TGengoArray makeBuiltinTable(const TFormatSettings &settings)
{
    TGengoArray table;
    table.reserve(std::size(BuiltinEras));
    for (const auto &e : BuiltinEras) {
        TGengoRec rec;
        rec.Name = QString::fromUtf16(e.name);
        rec.Sign = QString::fromUtf16(e.sign);
        TryStrToDate(QString::fromUtf16(e.start), rec.StartDate, settings);
        rec.YearOffSet = rec.StartDate.toDate().year();
        table.append(rec);
    }
    return table;
}

// The newer bound of the newest era when a date is matched to its era's range.
const TDateTime &listUpperBound()
{
    static const TDateTime bound = TDateTime::encode(2101, 1, 1);
    return bound;
}

QString listItem(const TGengoRec &rec, int kind)
{
    return (kind == 0 ? rec.Name : rec.Sign) + u'\r';
}

} // namespace

// The process defaults, not the global settings object, so that the table does not
// depend on the order in which globals of other files start.
TGengoArray GengoTable = makeBuiltinTable(TFormatSettings::processDefaults());

TGengoArray BuiltinGengoTable()
{
    return makeBuiltinTable(FormatSettings);
}

void InitGengoTable()
{
    GengoTable = BuiltinGengoTable();
}

void DateToWareki(TDateTime date, TWarekiRec &w, const TGengoArray &table)
{
    w = TWarekiRec();
    const QDate d = date.toDate();
    if (!d.isValid())
        return;
    const int year = d.year();
    w.mm = quint16(d.month());
    w.dd = quint16(d.day());
    // Date 0 is the empty date: no era. Dates before it (the first Meiji years lie
    // there) are real dates and get their era like any other.
    if (date.isZero()) {
        w.ee = quint16(year);
        return;
    }
    // A date early in an era's first year meets that era first and falls through to
    // the older one; a date before the oldest era keeps the oldest era.
    bool found = false;
    for (const TGengoRec &g : table) {
        if (g.Name.isEmpty())
            break;
        const int eraYear = year - g.YearOffSet + 1;
        if (eraYear < 0)
            continue;
        w.Gengo = g.Name;
        w.GengoSign = g.Sign;
        w.ee = quint16(eraYear);
        found = true;
        if (date >= g.StartDate)
            break;
    }
    if (!found)
        w.ee = quint16(year);
}

void DateToWareki(TDateTime date, TWarekiRec &w)
{
    DateToWareki(date, w, GengoTable);
}

TWarekiRec DateToWareki(TDateTime date)
{
    TWarekiRec w;
    DateToWareki(date, w, GengoTable);
    return w;
}

void GetGengoList(int kind, QString &list, const TGengoArray &table)
{
    list.clear();
    if (kind != 0 && kind != 1)
        return;
    for (const TGengoRec &g : table)
        list += listItem(g, kind);
}

void GetGengoList(int kind, QString &list)
{
    GetGengoList(kind, list, GengoTable);
}

void GetGengoListByDate(int kind, QString &list, TDateTime date, const TGengoArray &table)
{
    list.clear();
    if (kind != 0 && kind != 1)
        return;
    qsizetype last = table.size() - 1;
    if (date.value() > 0) {
        for (qsizetype i = 0; i < table.size(); ++i) {
            const TDateTime &upper = i == 0 ? listUpperBound() : table[i - 1].StartDate;
            if (table[i].StartDate <= date && date < upper) {
                last = i;
                break;
            }
        }
    }
    for (qsizetype i = 0; i <= last; ++i)
        list += listItem(table[i], kind);
}

void GetGengoListByDate(int kind, QString &list, TDateTime date)
{
    GetGengoListByDate(kind, list, date, GengoTable);
}
