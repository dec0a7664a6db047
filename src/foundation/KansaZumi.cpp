/*
 * Compares an entry's date with the audit fix date, once unset dates, an open lock and exempt
 * operators have answered false.
 */
#include "foundation/KansaZumi.h"

#include "foundation/GlobalRecords.h"

bool IsKansaZumiHizuke(TDateTime AHizuke, int AKessan)
{
    if (AHizuke.isZero() || AccInf.KANSA_DATE.isZero() || AccInf.KANSA_FIXDATE.isZero() || AccInf.KANSA_LOCK == 0)
        return false;
    if ((SystemDef.OPAccount || SystemDef.OPLevel == 9) && SeihinKbn != 3)
        return false;
    const int day = AHizuke.days();
    const int fixDay = AccInf.KANSA_FIXDATE.days();
    if (AccInf.KANSA_FIXKessanSiwake)
        return day <= fixDay;
    // On the fix day itself, settlement entries stay open.
    return day < fixDay || (day == fixDay && AKessan == 0);
}
