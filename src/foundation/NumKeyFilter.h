#pragma once
// Key filters of the numeric edits: a key press is let through or replaced by
// the null character. Backspace is U+0008.
#include <QChar>
#include <QString>

// Kind 0 digits; 1 digits and Backspace; 2 also "."; 3 also "-" (no "."); 4 also
// "-" and "."; any other kind lets every key through.
QChar NumKeyFilter(QChar key, int kind);

// As NumKeyFilter, judged against the edit's current text. allSelected: the
// whole text is selected, so the key replaces it.
//  0: digits; "0" is refused when the text is not empty and reads as 0.
//  1: as 0, and Backspace.
//  2: Backspace, digits, "." once and not first; "0" is refused after a lone "0" or ".".
//  3: Backspace, digits, "-" only as the first character; "0" is refused after a
//     lone "0" or "-".
//  4: as 3 with "." as in 2; "0" is refused after a lone "0", "." or "-".
// Any other kind lets every key through.
QChar NumKeyFilterEx(const QString &currentText, QChar key, int kind, bool allSelected);
