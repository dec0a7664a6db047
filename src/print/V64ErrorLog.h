#pragma once
// The print library's error log "Vellum64_Error.log" in the user's documents
// folder: UTF-8, appended, one line per failure with its time.
#include <QDateTime>
#include <QString>

#include <functional>

// The log's full path (the documents folder of SpecialFolderPath(5)).
QString V64ErrorLogPath();
// Appends "yy/mm/dd hh:nn:ss  " followed by the text as one line; a failure to
// write is swallowed (the log must never stop a print).
void WriteErrorLog(const QString &text);
// The clock of the time stamp; tests set their own, an empty one restores the system clock.
void SetV64ErrorLogClock(std::function<QDateTime()> clock);
