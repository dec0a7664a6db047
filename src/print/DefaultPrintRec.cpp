/*
 * Resets a print settings record to its defaults, then takes its four colours from SystemDef.
 */
#include "print/DefaultPrintRec.h"

#include "foundation/GlobalRecords.h"

void InitDefRecord(TDefaultPrintRec &rec)
{
    rec = TDefaultPrintRec();
    rec.LineColor1 = SystemDef.LineColor1;
    rec.LineColor2 = SystemDef.LineColor2;
    rec.NetColor1 = SystemDef.NetColor1;
    rec.NetColor2 = SystemDef.NetColor2;
}
