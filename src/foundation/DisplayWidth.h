#pragma once
// Display width: the columns a text takes on screens and print lines, where a
// full-width character takes two columns and a half-width one a single column.
#include <QChar>
#include <QString>

// Columns of one UTF-16 unit: a high surrogate 2 (the pair's width), a low
// surrogate 0, U+0020..U+007E and half-width katakana U+FF61..U+FF9F 1, every
// other unit 2.
int GetCharDispWidth(QChar c);
// Sum of GetCharDispWidth over the text.
int GetDispWidth(const QString &text);

// The text cut or padded with blanks to width columns. A character that would
// cross the last column is left out (the result is then one column short) and a
// surrogate pair is never split. trimFlag 1 trims the result.
QString LeftJustifyWidth(const QString &text, int width, int trimFlag = 0);

// The rightmost part of the text of at most width columns, by the same rules,
// without padding. Used to take what follows the first w columns:
// RightJustifyWidth(text, GetDispWidth(text) - w).
QString RightJustifyWidth(const QString &text, int width, int trimFlag = 0);
