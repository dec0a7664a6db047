/*
 * Keeps the global rate list for the open data set and answers lookups by rate kind or date.
 * InitZeiRituList picks the five-rate or the three-rate table by data version and sets the index
 * bounds with it; lookups go through findKind, which builds the list if it is still empty. The
 * newest-first order carries meaning, since the date search takes the first match.
 */
#include "tax/ZeiRitu.h"

#include "foundation/GlobalRecords.h"
#include "foundation/VersionRec.h"

#include <QDate>

TZeiRituList ZeiRituList;
int ZeirituIdxMin = 0;
int ZeirituIdxMax = 0;

namespace {

TZeiRituRec rate(const char *name, int ritu, int rateKbn, int sinkokuKbn, const char *start,
                 int verMajor, int verMinor, bool genkou, bool hyoujun, int idx)
{
    TZeiRituRec r;
    r.Name = QString::fromLatin1(name);
    r.Ritu = Currency::fromUnits(ritu);
    r.RateKbn = rateKbn;
    r.SinkokuKbn = sinkokuKbn;
    r.StartDate = QString::fromLatin1(start);
    r.VerMajor = verMajor;
    r.VerMinor = verMinor;
    r.GenkouKbn = genkou;
    r.HyoujunKbn = hyoujun;
    r.ZeirituIdx = idx;
    r.UseKbn = true;
    return r;
}

TZeiRituList fiveRates()
{
    return {
        rate("10%", 10, 0, 4, "2019/10/01", 11, 1, true, true, 4),
        rate("8*%", 8, 4, 3, "2019/10/01", 11, 1, true, false, 3),
        rate("8%", 8, 3, 2, "2014/04/01", 6, 1, false, true, 2),
        rate("5%", 5, 2, 1, "1997/04/01", 1, 0, false, true, 1),
        rate("3%", 3, 1, 0, "1989/04/01", 1, 0, false, true, 0),
    };
}

TZeiRituList threeRates()
{
    return {
        rate("8%", 8, 0, 2, "2014/04/01", 6, 1, true, true, 2),
        rate("5%", 5, 2, 1, "1997/04/01", 1, 0, false, true, 1),
        rate("3%", 3, 1, 0, "1989/04/01", 1, 0, false, true, 0),
    };
}

void ensureList()
{
    if (ZeiRituList.isEmpty())
        InitZeiRituList();
}

// The pointer refers into the global list and is no longer valid once InitZeiRituList has rebuilt
// it.
const TZeiRituRec *findKind(int rateKbn)
{
    ensureList();
    for (const TZeiRituRec &r : std::as_const(ZeiRituList)) {
        if (r.RateKbn == rateKbn)
            return &r;
    }
    return nullptr;
}

bool startedBy(const TZeiRituRec &r, TDateTime date)
{
    const QDate start = QDate::fromString(r.StartDate, QStringLiteral("yyyy/MM/dd"));
    return start.isValid() && TDateTime::fromDate(start) <= date.datePart();
}

} // namespace

void InitZeiRituList(const TACCINF &accInf)
{
    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(accInf.DataVerMajor)
                                .arg(accInf.DataVerMinor)
                                .arg(accInf.DataVerRev);
    if (IsVersionGreaterEqual(version, ZeiRitu5DataVersion)) {
        ZeiRituList = fiveRates();
        ZeirituIdxMax = 4;
    } else {
        ZeiRituList = threeRates();
        ZeirituIdxMax = 2;
    }
    ZeirituIdxMin = 0;
}

void InitZeiRituList()
{
    InitZeiRituList(AccInf);
}

Currency GetZeiRitu(int rateKbn)
{
    if (const TZeiRituRec *r = findKind(rateKbn))
        return r->Ritu;
    // findKind has filled the list by now, so first() has an entry to return.
    return ZeiRituList.first().Ritu;
}

int GetZeiRituKbnByDate(int rateKbn, TDateTime date)
{
    const TZeiRituRec *own = findKind(rateKbn);
    if (own && !own->HyoujunKbn)
        return rateKbn;
    const TZeiRituRec *inForce = nullptr;
    // The first started entry wins. With five rates, kind 0 on 2015-04-01 passes over 10 % and the
    // reduced 8 %, both from 2019-10-01, and becomes kind 3.
    for (const TZeiRituRec &r : std::as_const(ZeiRituList)) {
        if (startedBy(r, date)) {
            inForce = &r;
            break;
        }
    }
    // A date before 1989-04-01 finds no rate and keeps the kind.
    if (!inForce || inForce->RateKbn == rateKbn)
        return rateKbn;
    // An old rate survives in later periods: kind 2 in 2020 has long started, so it stays 2
    // although 10 % is newer.
    if (own && startedBy(*own, date))
        return rateKbn;
    return inForce->RateKbn;
}

void GetZeiRituText(int rateKbn, QString &text, Currency amount)
{
    text.clear();
    if (amount.isZero())
        return;
    if (const TZeiRituRec *r = findKind(rateKbn))
        text = QString(r->Name).remove(u'%');
}
