#pragma once
// A text block appended at the end of a file (a backup file carries its data
// set's description this way): appending it, finding it again by its marker,
// and cutting it off so that the file is what it was before.
//
// The block is stored as UTF-16 code units without a byte-order mark and is
// found only when it lies within the last 2048 bytes of the file. Paths are in
// Windows form or local.
#include <QString>

// Appends AText to the existing file; raises EFileStreamError when the file
// is missing or cannot be written.
void AppendFileText(const QString &AFileName, const QString &AText);

// Looks for AMarker in the last 2048 bytes (at every two-byte step from the
// start of that window) and answers its byte position in the file, or -1.
// When the position is above 0, AText gets the text from the marker on up to
// the first NUL or the end of the file; otherwise it is empty. Raises
// EFileStreamError when the file cannot be read.
qint64 FindAppendedText(const QString &AFileName, const QString &AMarker, QString &AText);

// FindAppendedText; a marker at position 0 counts as not found (AText empty).
// With ACut the found block is cut off the end of the file: the part before
// it is written to a new private work file beside it ("NAME.wk_" and six
// random characters, created exclusively, mode 0600 until it takes the
// original's mode), which then replaces the file in one step. If anything
// fails the file stays as it was and the work file is removed. Answers true
// when the file was cut.
bool ExtractAppendedText(const QString &AFileName, const QString &AMarker, QString &AText, bool ACut);

// Bytes copied per block while cutting.
inline constexpr qint64 AppendedTextCopyBlock = 1048576;
