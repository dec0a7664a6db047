/*
 * Wraps the two TryStrTo readers and turns a failed read into date 0, so callers get no separate
 * error sign.
 */
#include "foundation/DateTextConv.h"

#include "foundation/DateFormat.h"
#include "foundation/GlobalRecords.h"

TDateTime TextToDate(const QString &text)
{
    TDateTime value;
    return TryStrToDate(text, value, JpFormatSettings) ? value : TDateTime();
}

TDateTime TextToDateTime(const QString &text)
{
    TDateTime value;
    return TryStrToDateTime(text, value, JpFormatSettings) ? value : TDateTime();
}
