#pragma once
// Conversions of 8-bit Japanese byte strings: Shift_JIS (the internal form)
// to and from JIS (ISO-2022-JP) and EUC-JP, widening of half-width
// katakana, Base64, a simple URL form and MIME header words in ISO-2022-JP.
// Everything takes and returns bytes, never text; an empty input gives an
// empty output.
//
// Malformed input (a lead byte with nothing after it, a character outside
// the range of the target form, a "%" without two characters after it)
// raises EPzConvError; nothing is ever read beyond the input.
#include <QByteArray>

#include <stdexcept>

class EPzConvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The escape that ends a run of kanji in JIS output: ESC "(B" or ESC "(J".
enum TJisByteCodeType { btAscii, btRoman };

// Half-width katakana before Shift_JIS becomes JIS, EUC-JP or a MIME word:
// kept, widened with a following voiced mark merged (ｶﾞ -> ガ), or widened
// one byte at a time (ｶﾞ -> カ゛).
enum TJisKanaConvType { ktNone, ktZenWithDaku, ktZenSepaDaku };

class TxPzConv {
public:
    TxPzConv() = default;

    TJisByteCodeType JisByteCodeType() const { return FJisByteCodeType; }
    void SetJisByteCodeType(TJisByteCodeType AValue) { FJisByteCodeType = AValue; }
    TJisKanaConvType JisKanaConvType() const { return FJisKanaConvType; }
    void SetJisKanaConvType(TJisKanaConvType AValue) { FJisKanaConvType = AValue; }

    // Knows ESC "$B" (into kanji), ESC "(B" and ESC "(J" (out); any other
    // escape is copied as text. A lone last byte inside kanji is dropped.
    QByteArray JisToSJis(const QByteArray &AText) const;
    QByteArray SJisToJis(const QByteArray &AText) const;
    QByteArray EucToSJis(const QByteArray &AText) const;
    QByteArray SJisToEuc(const QByteArray &AText) const;
    // RFC 4648 with "=" padding and no line breaks.
    QByteArray B64Encode(const QByteArray &AText) const;
    // RFC 4648; characters outside the alphabet (line breaks) are skipped
    // and the decoding ends at the first "=".
    QByteArray B64Decode(const QByteArray &AText) const;
    // A text with a double-byte character becomes one "=?ISO-2022-JP?B?...?="
    // word; any other text is returned as it is.
    QByteArray MIMEHeaderEncode(const QByteArray &AText) const;
    // Decodes every encoded word; text outside them (also a stray "?=") is
    // copied. A word without its closing "?=" is dropped.
    QByteArray MIMEHeaderDecode(const QByteArray &AText) const;
    // Bytes of 80 and above as "%xx", a blank as "+".
    QByteArray WebEncode(const QByteArray &AText) const;
    // "%xx" gives its byte (a non-hex digit counts 0), a plain "+" a blank.
    QByteArray WebDecode(const QByteArray &AText) const;

    // The two widening modes, exposed for their own use.
    static QByteArray HanToZenKanaDaku(const QByteArray &AText);
    static QByteArray HanToZenKanaSepa(const QByteArray &AText);

private:
    QByteArray widen(const QByteArray &AText) const;

    TJisByteCodeType FJisByteCodeType = btAscii;
    TJisKanaConvType FJisKanaConvType = ktZenWithDaku;
};
