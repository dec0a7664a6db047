/*
 * Fills the name tables and defines the process-wide settings. Index 0 is month 1, giving 1月 in
 * both month lists, and Sunday in the day lists, giving 日 and 日曜日.
 */
#include "foundation/FormatSettings.h"

TFormatSettings::TFormatSettings()
{
    static const char16_t *const shortDays[7] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};
    for (int i = 0; i < 12; ++i) {
        ShortMonthNames[i] = QString::number(i + 1) + u'月';
        LongMonthNames[i] = ShortMonthNames[i];
    }
    for (int i = 0; i < 7; ++i) {
        ShortDayNames[i] = QString::fromUtf16(shortDays[i]);
        LongDayNames[i] = ShortDayNames[i] + QStringLiteral("曜日");
    }
}

TFormatSettings TFormatSettings::processDefaults()
{
    return TFormatSettings();
}

TFormatSettings FormatSettings = TFormatSettings::processDefaults();
