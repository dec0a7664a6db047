#pragma once
// Date, time and number format settings, the set of values that date formatting and
// date reading follow. The program fixes them itself instead of taking them from the
// user's locale, so texts look the same on every machine.
#include <QChar>
#include <QString>
#include <array>

struct TFormatSettings {
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("yyyy/MM/dd");
    QString LongDateFormat = QStringLiteral("yyyy年MM月dd日");
    QString ShortTimeFormat = QStringLiteral("hh:mm");
    QString LongTimeFormat = QStringLiteral("hh:mm:ss");
    QString TimeAMString = QStringLiteral("午前");
    QString TimePMString = QStringLiteral("午後");
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames;   // Sunday first
    std::array<QString, 7> LongDayNames;    // Sunday first
    // Two-digit years read as the year within this many years before the current year
    // (0: always the current century).
    int TwoDigitYearCenturyWindow = 50;
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';

    TFormatSettings();

    // The process-wide defaults: "/", ":", "yyyy/MM/dd", "yyyy年MM月dd日", "hh:mm", "hh:mm:ss".
    static TFormatSettings processDefaults();
};

// The process-wide format settings, set to the defaults when the program starts.
extern TFormatSettings FormatSettings;
