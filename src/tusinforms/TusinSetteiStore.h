#pragma once
// The communication ID and password of the open data set as the accounting
// product keeps them: kinds 1, 3 to 6 in ACCDEF1 (kind 5 with the cloud area),
// the cash-book kind 2 in TUSIN_ID. The ID is kept as its twelve letters and
// digits without the hyphens of the edit.
#include <QString>

#include <optional>

class TDM;
struct TACCINF;

// The edit's text for a stored ID: "abcd-1234-5678" for exactly twelve
// characters (blanks removed first), else empty.
QString TusinIdForDisplay(const QString &AStored);
// The stored form of the edit's text: hyphens removed (kind 2 also trimmed).
QString TusinIdForStore(const QString &AMaskText, int AProcType);
// True when the edit holds all twelve characters (fourteen with hyphens, no
// blank).
bool TusinIdComplete(const QString &AMaskText);

// Reads row 1 of the kind's table from the data module's data set; false
// without a row or on a database error (reported).
bool ReadTusinSettei(TDM &ADM, int AProcType, QString &APassword, QString &AStoredId);
// Writes row 1 (ACloudLine only for kind 5) and copies the values into
// AAccInf as the programs read them; false on a database error (reported,
// rolled back).
bool WriteTusinSettei(TDM &ADM, int AProcType, const QString &APassword, const QString &AStoredId,
                      std::optional<int> ACloudLine, TACCINF &AAccInf, const QString &AErrorText);
// Only ID and password of ACCDEF1 (the save before the area is chosen).
bool WriteTusinIdOnly(TDM &ADM, const QString &APassword, const QString &AStoredId, TACCINF &AAccInf);

// The database the approved-journal check opens for the data folder: named as
// the data module names it ("host/3051:path" against a server).
QString SyouninKakuninDatabase(const QString &AFolder);
// True when the data set in AFolder holds approved journal entries; checked
// over a connection of its own.
bool SyouninKakunin(const QString &AFolder);
