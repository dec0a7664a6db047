#pragma once
// The process-wide records and flags every part of the system reads: the
// system settings, the open data set's information, how the installation
// reaches its data, and a few flags. They are the system's shared state; the
// log-on, the settings reader and the company-information reader fill them.
#include "foundation/AccEnums.h"
#include "foundation/AccInfRec.h"
#include "foundation/AccMiscRecs.h"
#include "foundation/BalanceRecs.h"
#include "foundation/FormatSettings.h"
#include "foundation/JournalRecs.h"
#include "foundation/MasterRecs.h"
#include "foundation/SystemDefRec.h"
#include "foundation/TextEncoding.h"
#include "foundation/VersionRec.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

extern TSystemDef SystemDef;
extern TACCINF AccInf; // cleared when no data set is open
extern TVqAppType AppType;
// Product kind of the shared units, 0..3; this program keeps it at 0.
extern std::uint8_t SeihinKbn;
// Edition mark: 1 for the partner edition ("MervaData" in the application
// information file). The shared code also tests for 2, which nothing sets.
extern std::uint8_t MervaDataFlg;
// Server-based solution: 0 none, 1..3 the names of SbcKindNames.
extern std::uint8_t SbcKind;
// 1 when the open data set may only be read.
extern int DataAccessKbn;
// Set once a fatal database error has been reported; never cleared. Atomic:
// the report may come from a worker while the screen thread reads it.
extern std::atomic<bool> IBFatalErrorFlg;
// Format settings for reading date texts.
extern TFormatSettings JpFormatSettings;
// The open data set's data version ("17.0.0" style), for the error logs.
extern QString DataVersionText;
extern TSWKUPLIST SwkUpList;
extern int DbPort;        // 3051
extern QString DbCharSet; // "UTF8"
// A scratch list for callers that need one.
extern QStringList SharedStrings;

inline constexpr int DefaultDbPort = 3051;
inline const QString DefaultDbCharSet = QStringLiteral("UTF8");

// The format settings for reading date texts: the process defaults with the
// upper-case date formats "YYYY/MM/DD" and "YYYY年MM月DD日".
TFormatSettings MakeJpFormatSettings();

// Puts every record, flag and value of this module (and the product
// constants and application information) back to its start-up value, as at
// process start: records zeroed, AppType stand-alone, DbPort 3051, DbCharSet
// "UTF8", the format settings set, the scratch list empty.
void resetGlobals();

// Clears the information of the open data set.
void ClearAccInf();
