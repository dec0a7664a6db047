/*
 * Converts Japanese text between Shift_JIS, JIS with escape sequences and EUC-JP, and wraps bytes
 * for Base64, mail headers and URLs. Shift_JIS is the middle form, with jisToSJisChar and
 * sJisToJisChar doing the arithmetic on one character. SJisToJis and SJisToEuc first pass the text
 * through widen, where FJisKanaConvType decides what happens to half-width kana; FJisByteCodeType
 * picks the escape that ends a double-byte run. The character loops step over whole pairs, because
 * a trail byte may look like an ASCII character or a half-width kana.
 */
#include "foundation/PzConv.h"

#include <array>

namespace {

constexpr char Esc = '\x1B';

bool isLead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isHanKana(unsigned char b)
{
    return b >= 0xA1 && b <= 0xDF;
}

unsigned char at(const QByteArray &s, qsizetype i)
{
    return static_cast<unsigned char>(s.at(i));
}

// Shift_JIS codes of the full-width forms of A1..DF (JIS X 0201 to JIS X 0208).
constexpr std::array<unsigned short, 63> kZenKana = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, // 。「」、・ヲァィゥェォャ
    0x8385, 0x8387, 0x8362, 0x815B,                                                                 // ュョッー
    0x8341, 0x8343, 0x8345, 0x8347, 0x8349,                                                         // アイウエオ
    0x834A, 0x834C, 0x834E, 0x8350, 0x8352,                                                         // カキクケコ
    0x8354, 0x8356, 0x8358, 0x835A, 0x835C,                                                         // サシスセソ
    0x835E, 0x8360, 0x8363, 0x8365, 0x8367,                                                         // タチツテト
    0x8369, 0x836A, 0x836B, 0x836C, 0x836D,                                                         // ナニヌネノ
    0x836E, 0x8371, 0x8374, 0x8377, 0x837A,                                                         // ハヒフヘホ
    0x837D, 0x837E, 0x8380, 0x8381, 0x8382,                                                         // マミムメモ
    0x8384, 0x8386, 0x8388,                                                                         // ヤユヨ
    0x8389, 0x838A, 0x838B, 0x838C, 0x838D,                                                         // ラリルレロ
    0x838F, 0x8393,                                                                                 // ワン
    0x814A, 0x814B,                                                                                 // ゛゜
};

void appendWide(QByteArray &out, unsigned short code)
{
    out.append(char(code >> 8));
    out.append(char(code & 0xFF));
}

unsigned char checkedByte(int value, const char *what)
{
    if (value < 0 || value > 0xFF)
        throw EPzConvError(what);
    return static_cast<unsigned char>(value);
}

// One JIS X 0208 pair as Shift_JIS; empty when the row byte is out of range.
QByteArray jisToSJisChar(unsigned char j1, unsigned char j2)
{
    if (j1 < 0x21 || j1 > 0x7E)
        return QByteArray();
    int trail;
    // Two JIS rows share one lead byte: the odd row takes trails 40..9E, the even one 9F..FC. The
    // change from 1F to 20 leaves out 7F, which is no trail byte. 24 22 gets trail A0, and 25 22
    // gets 41.
    if (j1 % 2 == 0)
        trail = j2 + 0x7E;
    else
        trail = j2 < 0x60 ? j2 + 0x1F : j2 + 0x20;
    // Rows up to 5E use leads 81..9F; row 5F continues at E0, which steps over the half-width
    // kana.
    const int lead = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
    QByteArray out;
    out.append(char(checkedByte(lead, "JIS の文字が範囲外です。")));
    out.append(char(checkedByte(trail, "JIS の文字が範囲外です。")));
    return out;
}

void sJisToJisChar(unsigned char s1, unsigned char s2, int &j1, int &j2)
{
    // Undoes jisToSJisChar. The doubled lead is the even row, and a trail up to 9E means the odd
    // row before it: 83 41 gives 26, then 25, and 41 - 1F = 22. Nothing is range-checked here; a
    // trail below 1F makes j2 negative, so the callers test the results.
    j1 = (s1 < 0xA0 ? s1 - 0x70 : s1 - 0xB0) * 2;
    if (s2 <= 0x9E)
        --j1;
    if (s2 < 0x7F)
        j2 = s2 - 0x1F;
    else if (s2 < 0x9F)
        j2 = s2 - 0x20;
    else
        j2 = s2 - 0x7E;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

int b64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // Makes B64Decode pass over the character, so line breaks inside the data are allowed.
    return -1;
}

// Has to stay in capitals, because MIMEHeaderDecode compares it with upper-cased input.
const QByteArray kMimeStart = QByteArrayLiteral("=?ISO-2022-JP?B?");

} // namespace

QByteArray TxPzConv::HanToZenKanaDaku(const QByteArray &AText)
{
    QByteArray out;
    const qsizetype n = AText.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = at(AText, i);
        // Looked at before the kana test, since the second byte of a pair can itself lie in
        // A1..DF. At the end of the text mid answers just the one byte left.
        if (isLead(b)) {
            out.append(AText.mid(i, 2));
            i += 2;
            continue;
        }
        if (!isHanKana(b)) {
            out.append(char(b));
            ++i;
            continue;
        }
        // B6 has index 21 and gives 834A; with the mark DE after it the result is 834B.
        unsigned short code = kZenKana[b - 0xA1];
        ++i;
        if (i < n) {
            const unsigned char mark = at(AText, i);
            const unsigned char c2 = code & 0xFF;
            const bool hagyo = b >= 0xCA && b <= 0xCE;
            // A mark that does not fit the kana stays unread here and is widened on its own in the
            // next round. B3 is handled apart because 8394 does not directly follow its plain form
            // 8345.
            if (mark == 0xDE && (b == 0xB3 || (b >= 0xB6 && b <= 0xC4) || hagyo)) {
                if (b == 0xB3)
                    code = 0x8394; // ヴ
                else if ((c2 >= 0x4A && c2 <= 0x67) || (c2 >= 0x6E && c2 <= 0x7A))
                    code = code + 1;
                ++i;
            } else if (mark == 0xDF && hagyo) {
                // The form with DF lies two codes after the plain one: 836E becomes 8370.
                code = code + 2;
                ++i;
            }
        }
        appendWide(out, code);
    }
    return out;
}

// Marks get no special treatment: B6 DE becomes 834A 814A, two characters where HanToZenKanaDaku
// makes one.
QByteArray TxPzConv::HanToZenKanaSepa(const QByteArray &AText)
{
    QByteArray out;
    const qsizetype n = AText.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = at(AText, i);
        if (isLead(b)) {
            out.append(AText.mid(i, 2));
            i += 2;
        } else {
            if (isHanKana(b))
                appendWide(out, kZenKana[b - 0xA1]);
            else
                out.append(char(b));
            ++i;
        }
    }
    return out;
}

QByteArray TxPzConv::widen(const QByteArray &AText) const
{
    switch (FJisKanaConvType) {
    case ktZenWithDaku:
        return HanToZenKanaDaku(AText);
    case ktZenSepaDaku:
        return HanToZenKanaSepa(AText);
    case ktNone:
        break;
    }
    return AText;
}

QByteArray TxPzConv::JisToSJis(const QByteArray &AText) const
{
    QByteArray out;
    const qsizetype n = AText.size();
    bool kanji = false;
    for (qsizetype i = 0; i < n;) {
        // Tested before a pair is read, since the switch back to single bytes follows directly on
        // double-byte text. An unknown escape is treated as ordinary data.
        if (i + 2 < n && AText.at(i) == Esc) {
            const QByteArray seq = AText.mid(i + 1, 2);
            if (seq == "$B") {
                kanji = true;
                i += 3;
                continue;
            }
            if (seq == "(B" || seq == "(J") {
                kanji = false;
                i += 3;
                continue;
            }
        }
        // A byte without a partner at the end is dropped, and a pair whose row is outside 21..7E
        // adds nothing.
        if (kanji) {
            if (i + 1 < n)
                out.append(jisToSJisChar(at(AText, i), at(AText, i + 1)));
            i += 2;
        } else {
            out.append(AText.at(i));
            ++i;
        }
    }
    return out;
}

QByteArray TxPzConv::SJisToJis(const QByteArray &AText) const
{
    const QByteArray text = widen(AText);
    const QByteArray close = FJisByteCodeType == btRoman ? QByteArrayLiteral("\x1B(J") : QByteArrayLiteral("\x1B(B");
    QByteArray out;
    bool kanji = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = at(text, i);
        if (isLead(b)) {
            if (i + 1 >= n)
                throw EPzConvError("Shift_JIS の文字が途中で終わっています。");
            if (!kanji) {
                out.append("\x1B$B");
                kanji = true;
            }
            int j1, j2;
            sJisToJisChar(b, at(text, i + 1), j1, j2);
            out.append(char(checkedByte(j1, "Shift_JIS の文字が範囲外です。")));
            out.append(char(checkedByte(j2, "Shift_JIS の文字が範囲外です。")));
            i += 2;
        } else {
            if (kanji) {
                out.append(close);
                kanji = false;
            }
            out.append(char(b));
            ++i;
        }
    }
    // Text that ends in a double-byte character is closed too, so the output always ends in
    // single-byte mode.
    if (kanji)
        out.append(close);
    return out;
}

QByteArray TxPzConv::EucToSJis(const QByteArray &AText) const
{
    QByteArray out;
    const qsizetype n = AText.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = at(AText, i);
        if (b >= 0xA1 && b <= 0xFE) {
            if (i + 1 >= n || at(AText, i + 1) < 0x80)
                throw EPzConvError("EUC-JP の文字が途中で終わっています。");
            // Taking 80 off each byte gives the JIS pair: A4 A2 is 24 22, which becomes 82 A0.
            out.append(jisToSJisChar(b - 0x80, at(AText, i + 1) - 0x80));
            i += 2;
        } else if (b == 0x8E && i + 1 < n && isHanKana(at(AText, i + 1))) {
            out.append(AText.at(i + 1));
            i += 2;
        } else {
            out.append(char(b));
            ++i;
        }
    }
    return out;
}

QByteArray TxPzConv::SJisToEuc(const QByteArray &AText) const
{
    const QByteArray text = widen(AText);
    QByteArray out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = at(text, i);
        if (isLead(b)) {
            if (i + 1 >= n)
                throw EPzConvError("Shift_JIS の文字が途中で終わっています。");
            int j1, j2;
            sJisToJisChar(b, at(text, i + 1), j1, j2);
            // Values from 80 on would not fit a byte once 80 is added: lead F1 gives row 81 or 82
            // and is refused.
            if (j1 < 0 || j1 >= 0x80 || j2 < 0 || j2 >= 0x80)
                throw EPzConvError("EUC-JP にない文字です。");
            out.append(char(j1 + 0x80));
            out.append(char(j2 + 0x80));
            i += 2;
        } else {
            if (isHanKana(b))
                out.append('\x8E');
            out.append(char(b));
            ++i;
        }
    }
    return out;
}

QByteArray TxPzConv::B64Encode(const QByteArray &AText) const
{
    return AText.toBase64();
}

QByteArray TxPzConv::B64Decode(const QByteArray &AText) const
{
    QByteArray out;
    unsigned int acc = 0;
    int bits = 0;
    for (const char c : AText) {
        if (c == '=')
            break;
        const int v = b64Value(c);
        if (v < 0)
            continue;
        // Spent bits simply fall off the top of the unsigned value, as only the low ones are read.
        // "QQ==" gives 16, then 1040; 1040 >> 4 is 65, and the four bits left over are dropped.
        acc = (acc << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((acc >> bits) & 0xFF));
        }
    }
    return out;
}

QByteArray TxPzConv::MIMEHeaderEncode(const QByteArray &AText) const
{
    // Only double-byte characters count here, so plain ASCII text goes out unchanged.
    bool hasLead = false;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        if (isLead(at(AText, i))) {
            hasLead = true;
            break;
        }
    }
    if (!hasLead)
        return AText;
    return kMimeStart + B64Encode(SJisToJis(widen(AText))) + "?=";
}

QByteArray TxPzConv::MIMEHeaderDecode(const QByteArray &AText) const
{
    QByteArray out;
    QByteArray buffer;
    bool collecting = false;
    const qsizetype n = AText.size();
    for (qsizetype i = 0; i < n;) {
        // Compared in capitals, so a lower-case charset name matches too; near the end mid answers
        // a shorter text, which cannot match.
        if (AText.mid(i, kMimeStart.size()).toUpper() == kMimeStart) {
            collecting = true;
            i += kMimeStart.size();
            continue;
        }
        // "?" is not a Base64 character, so this end mark cannot occur inside the data.
        if (collecting && AText.mid(i, 2) == "?=") {
            out.append(JisToSJis(B64Decode(buffer)));
            buffer.clear();
            collecting = false;
            i += 2;
            continue;
        }
        if (collecting)
            buffer.append(AText.at(i));
        else
            out.append(AText.at(i));
        ++i;
    }
    return out;
}

QByteArray TxPzConv::WebEncode(const QByteArray &AText) const
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    for (const char ch : AText) {
        // Unsigned, so that b >> 4 stays within 0..15 as an index into hex; byte A0 becomes "%a0".
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80) {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        } else if (b == ' ') {
            out.append('+');
        } else {
            out.append(ch);
        }
    }
    return out;
}

QByteArray TxPzConv::WebDecode(const QByteArray &AText) const
{
    QByteArray out;
    const qsizetype n = AText.size();
    for (qsizetype i = 0; i < n;) {
        const char c = AText.at(i);
        if (c == '%') {
            // Both digits must be present, so "%4" at the end of the text is an error.
            if (i + 2 >= n)
                throw EPzConvError("\"%\" の後に16進数が2桁ありません。");
            out.append(char(hexValue(AText.at(i + 1)) * 16 + hexValue(AText.at(i + 2))));
            i += 3;
        } else {
            out.append(c == '+' ? ' ' : c);
            ++i;
        }
    }
    return out;
}
