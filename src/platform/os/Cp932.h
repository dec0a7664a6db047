#pragma once
// Windows code page 932 (the Japanese "ANSI" code page of the shared data and
// files). The mapping is the Windows one, not plain Shift_JIS, so that
// full-width minus U+FF0D, wave dash U+FF5E, circled digits, "㈱" and the
// IBM/NEC extension kanji such as "髙" round-trip. Backed by glibc iconv.
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace cp932 {

// Text to CP932 bytes. A character without a CP932 form becomes "?" and
// *lossless (when given) is set to false; otherwise it is set to true.
QByteArray encode(QStringView text, bool *lossless = nullptr);

// CP932 bytes to text. Invalid or truncated byte sequences decode to U+FFFD.
QString decode(const QByteArray &bytes);
inline QString decode(const char *bytes) { return decode(QByteArray(bytes)); }

// Length in CP932 bytes; an unmappable character counts one byte (its "?").
int byteLength(QStringView text);

// True when the character has a CP932 form. A lone surrogate has none.
bool canEncode(char32_t ch);
bool canEncode(QChar ch);

// True when every character of the text has a CP932 form.
bool canEncodeAll(QStringView text);

// Like encode(), but a character without a CP932 form is written as the
// numeric character reference "&#NNNNN;" (decimal code point) so that XML
// kept in CP932 loses nothing.
QByteArray encodeWithCharRefs(QStringView text);

// The same replacement done on text: characters without a CP932 form become
// "&#NNNNN;", everything else is left as it is.
QString replaceWithCharRefs(QStringView text);

// True when the byte starts a two-byte CP932 character.
bool isLeadByte(unsigned char b);

// The longest prefix of the text that fits into maxBytes CP932 bytes without
// splitting a character (a surrogate pair stays whole).
QString leftBytes(QStringView text, int maxBytes);

} // namespace cp932
