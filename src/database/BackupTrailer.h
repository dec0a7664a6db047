#pragma once
// The description block at the end of a data set's backup file: company name,
// period, journal counts, data version, merge kind and My Number use, so that
// the restore screens can show what a backup holds without restoring it.
//
// Nine lines of "KEY=value" after the marker line, UTF-16 little-endian,
// appended after the last byte of the backup (see AppendedText.h for where it
// is looked for).
#include <QString>

inline const QString ZaimuInfMarker = QStringLiteral("## CorvaneZone");

struct TZaimuInf {
    QString Shougou;     // company name; empty: no block is written
    QString Kishu;       // start of the fiscal period, as the caller gives it
    QString Kimatu;      // end of the fiscal period
    int SiwakeCnt = 0;   // valid journal entries
    int TotalSiwakeCnt = 0;
    QString DataVersion;
    int GassanKbn = 0;   // merge kind
    int UseMyNumberKbn = 0; // 1: the backup holds My Number values

    bool operator==(const TZaimuInf &) const = default;
};

// The block as written: the marker and the eight lines, each ended by CR LF.
// In a text value each line break (CR LF, CR or LF), any other control
// character but the tab and the Unicode line and paragraph separators are
// written as one space, so that no value can start a line of its own.
QString ZaimuInfText(const TZaimuInf &AInf);
// Parses a block (the text from the marker on); keys compare without regard
// to case, a value is everything after the first "=", numbers that are
// missing or not decimal read as 0. A block in which one of the eight keys
// appears more than once is not trusted: AInf stays cleared and the answer
// is 0. Answers 1 when a company name was found.
int ParseZaimuInfText(const QString &AText, TZaimuInf &AInf);

// Appends the block to the file when the company name is not empty; answers
// whether it was written. Raises EFileStreamError when the file cannot be
// written.
bool AddZaimuInfToBackupFile(const QString &ABackupFile, const TZaimuInf &AInf);
// Reads the block (AInf cleared first); with AFileUpdateFlg a found block is
// also cut off, leaving the pure backup. 1 when a company name was found.
int GetZaimuInfFromBackupFile(const QString &ABackupFile, TZaimuInf &AInf, bool AFileUpdateFlg = false);
