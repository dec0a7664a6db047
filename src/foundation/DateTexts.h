#pragma once
// Date texts as screens, lists and reports show them: western ("2024/03/05") or era form
// ("R 06/03/05"), picked by the operator's era display setting.
//
// Each formatter comes twice: one that takes the form (eraForm) and the era table as
// arguments, and one that reads SystemDef.NengoSwitch and GengoTable.
//
// Era prefix modes: 0 none (the result is trimmed), 1 era name, 2 era sign,
// 3 (HizukeToStr only) era sign with every half- and full-width blank removed;
// any other mode gives the era name. The formatters never throw.
#include "foundation/EraCalendar.h"
#include "platform/rtl/DateTime.h"

#include <QString>

struct TFormatSettings;

// The process-wide era display setting (SystemDef.NengoSwitch = 1).
bool IsEraDisplay();

// Text of the date by the format and settings (the settings are copied).
QString FormatDateTimeEx(const QString &format, TFormatSettings settings, TDateTime date);

// Reads "year/month/day hours:minutes:seconds" (parts of it); 0 when it cannot.
TDateTime ParseDateTimeText(const QString &text);

// "%s ～ %s" of the two dates, each "yyyy/mm/dd" or in era form "R 06/03/05".
QString KikanToStr(TDateTime fromDate, TDateTime toDate, bool eraForm, const TGengoArray &table);
QString KikanToStr(TDateTime fromDate, TDateTime toDate);

// Numeric formats: "yyyy/mm/dd", "yy/mm", "y/m/d", "yy2/mm/dd", ...
QString HizukeToStr(const QString &format, int prefixMode, TDateTime date, bool eraForm,
                    const TGengoArray &table);
QString HizukeToStr(const QString &format, int prefixMode, TDateTime date);

// Formats with 年 月 日: "yyyy年mm月dd日", "yy年m月", "y年", ...
QString HizukeToKanjiStr(const QString &format, int prefixMode, TDateTime date, bool eraForm,
                         const TGengoArray &table);
QString HizukeToKanjiStr(const QString &format, int prefixMode, TDateTime date);

// Always the era form: "gg ee年" (the default), "ggee･mm･dd", "ggeemmdd", "ee", ...
QString HizukeToWarekiStr(const QString &format, int prefixMode, TDateTime date,
                          const TGengoArray &table);
QString HizukeToWarekiStr(const QString &format, int prefixMode, TDateTime date);

// Date 0 gives an empty text; type 2 "yy/mm/dd", type 4 "yyyy/mm/dd", any other
// "yyyy/mm/dd hh:nn", by the process-wide format settings.
QString DateToStrByType(int type, TDateTime date);
