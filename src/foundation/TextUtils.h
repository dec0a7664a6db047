#pragma once
// Trimming, padding, cutting and splitting of the mixed half-width and
// full-width texts of screens, print lines and file formats. Lengths and
// positions count UTF-16 units unless a routine says characters (a surrogate
// pair is then one character). Blanks are U+0020 and the full-width U+3000.
#include <QChar>
#include <QString>
#include <QStringList>

// The platform trim: removes the characters up to U+0020 (blanks and control
// characters) from both ends.
QString TrimText(const QString &text);

// Without leading and trailing U+0020 and U+3000 (and nothing else).
QString TrimZenHan(const QString &text);
// Every U+0020 and U+3000 removed.
QString DeleteSpaces(const QString &text);
// Every tab, CR and LF removed.
QString DeleteTabCrLf(const QString &text);

// The longest run of blanks BlankText gives.
constexpr int MaxBlankText = 510;
// n half-width blanks for n up to 510; an empty text above that (or for n < 1).
QString BlankText(int n);

// The text cut or padded on the right with blanks to n characters (a surrogate
// pair counts as one); with trimFlag 1 the result is then trimmed. The padding
// comes from BlankText(n), so a text shorter than n is not padded for n > 510.
QString LeftJustify(const QString &text, int n, int trimFlag = 0);
// The last n characters of n blanks followed by the text; trimFlag 1 trims.
QString RightJustify(const QString &text, int n, int trimFlag = 0);
// LeftJustify(text, length of text, 1): the text trimmed.
QString LeftJustifyTrim(const QString &text);

// align "R": RightJustify in width without trimming; "L": LeftJustify likewise;
// "C": centred by adding blanks in turn behind and in front; any other align
// gives the text unchanged.
QString AlignText(const QString &text, int width, const QString &align);

// The last n units of the text padded on the left with "0".
QString ZeroPadLeft(const QString &text, int n);

// Units fromCol..toCol (1-based, inclusive) clamped to the text; empty when
// toCol lies before fromCol.
QString CopyByColumn(const QString &text, int fromCol, int toCol);

// Part n (1-based) of the text split at separator; line breaks already in the
// text split as well (CR, LF and CR LF). Empty when there is no such part.
QString GetTextPart(const QString &text, const QString &separator, int n);

// Everything from the first "//" on is cut off as a comment; then the text is
// split at every delimiter into parts (at most capacity of them: the last slot
// takes the remainder). Answers the index of the last part filled, 0 for an
// empty text (no parts).
int SplitText(const QString &text, const QString &delimiter, QStringList &parts, int capacity);
// The trimmed field index (0-based) of the text split with SplitText (room for
// 101 fields); empty beyond the last field.
QString GetDelimitField(const QString &text, const QString &delimiter, int index);

// True for a high surrogate, or a unit in 129..159 or 224..252 (the lead-byte
// ranges of the Japanese code page, kept from the byte-string days).
bool IsLeadChar(QChar c);
// True when the unit at the 1-based position is the first unit of a two-unit
// character, walking from the start so that trail units are never taken for lead
// units. pos < 1 or beyond the text answers for the last unit.
bool IsLeadCharPos(const QString &text, int pos);

// Full-width small Latin letters (U+FF41..U+FF5A) turned into full-width capitals.
QString ZenkakuAlphaUpper(const QString &text);

// The units of the text in reverse order.
QString ReverseText(const QString &text);
