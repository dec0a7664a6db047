/*
 * Converts between UTF-16 text and CP932 bytes and answers how many bytes a text will need.
 * Conversions run through a per-thread pair of iconv descriptors, while length and mapping
 * questions use a shared table that is filled once from iconv. Encoding and counting both treat a
 * surrogate pair as one character, replaced by one "?" or one character reference, so byteLength()
 * and leftBytes() agree with what encode() writes.
 */
#include "platform/os/Cp932.h"

#include <QtEndian>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace cp932 {
namespace {

constexpr const char *kCodePage = "CP932";
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char *kUtf16 = "UTF-16LE";
#else
constexpr const char *kUtf16 = "UTF-16BE";
#endif

// iconv descriptors carry conversion state and must not be shared between
// threads, so every thread keeps its own pair.
class Converter {
public:
    // A missing converter ends the program here through qFatal, so the other methods and the
    // destructor can rely on both descriptors.
    Converter()
        : m_toCp(iconv_open(kCodePage, kUtf16))
        , m_fromCp(iconv_open(kUtf16, kCodePage))
    {
        if (m_toCp == invalid() || m_fromCp == invalid())
            qFatal("iconv cannot convert between %s and %s", kUtf16, kCodePage);
    }
    ~Converter()
    {
        iconv_close(m_toCp);
        iconv_close(m_fromCp);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Encodes; unmappable characters (or lone surrogates) are passed to
    // onFailure, which appends their replacement.
    template <typename OnFailure>
    QByteArray encode(QStringView text, OnFailure onFailure)
    {
        QByteArray out;
        if (text.isEmpty())
            return out;
        out.reserve(text.size() * 2);
        // Null arguments put the descriptor back in its initial state, so nothing left from an
        // earlier call on this thread affects this text.
        iconv(m_toCp, nullptr, nullptr, nullptr, nullptr);
        auto *in = const_cast<char *>(reinterpret_cast<const char *>(text.utf16()));
        size_t inLeft = size_t(text.size()) * 2;
        char buf[1024];
        while (inLeft > 0) {
            char *outPtr = buf;
            size_t outLeft = sizeof buf;
            size_t r = iconv(m_toCp, &in, &inLeft, &outPtr, &outLeft);
            out.append(buf, outPtr - buf);
            if (r != size_t(-1))
                break;
            // The 1024-byte buffer is full; its bytes are already in out and iconv has moved in
            // and inLeft on, so the loop resumes where it stopped.
            if (errno == E2BIG)
                continue;
            // EILSEQ / EINVAL: the character at 'in' has no CP932 form (or is
            // a broken surrogate); skip it whole.
            const qsizetype pos = text.size() - qsizetype(inLeft / 2);
            // With 5 units of text and 6 bytes left, pos is 5 - 3 = 2. One unit is skipped by
            // default, two for a complete pair, so that its low half is not reported as a second
            // failure.
            qsizetype len = 1;
            char32_t cp = text.at(pos).unicode();
            if (text.at(pos).isHighSurrogate() && pos + 1 < text.size()
                && text.at(pos + 1).isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(text.at(pos), text.at(pos + 1));
                len = 2;
            }
            onFailure(out, cp);
            in += len * 2;
            inLeft -= size_t(len) * 2;
            iconv(m_toCp, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

    QString decode(const QByteArray &bytes)
    {
        QString out;
        if (bytes.isEmpty())
            return out;
        iconv(m_fromCp, nullptr, nullptr, nullptr, nullptr);
        auto *in = const_cast<char *>(bytes.constData());
        size_t inLeft = size_t(bytes.size());
        char16_t buf[512];
        while (inLeft > 0) {
            char *outPtr = reinterpret_cast<char *>(buf);
            size_t outLeft = sizeof buf;
            size_t r = iconv(m_fromCp, &in, &inLeft, &outPtr, &outLeft);
            out.append(QStringView(buf, (reinterpret_cast<char16_t *>(outPtr) - buf)));
            if (r != size_t(-1))
                break;
            if (errno == E2BIG)
                continue;
            // Invalid or truncated sequence: one replacement per bad byte.
            out.append(QChar(QChar::ReplacementCharacter));
            // Moving on by one byte only lets the byte after a bad lead byte be decoded on its
            // own; a text that ends in a lone 0x81 gives one U+FFFD.
            ++in;
            --inLeft;
            iconv(m_fromCp, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t m_toCp;
    iconv_t m_fromCp;
};

Converter &converter()
{
    thread_local Converter c;
    return c;
}

// CP932 byte length of every BMP code unit (0 = no CP932 form), built once
// from iconv itself so that it always agrees with encode(). Code points
// above the BMP never have a CP932 form.
const std::array<quint8, 0x10000> &lengthTable()
{
    static std::array<quint8, 0x10000> table{};
    static std::once_flag once;
    // call_once makes other threads wait until the table is complete; after that it is only read,
    // so no lock is needed.
    std::call_once(once, [] {
        iconv_t cd = iconv_open(kCodePage, kUtf16);
        if (cd == reinterpret_cast<iconv_t>(-1))
            qFatal("iconv cannot convert to %s", kCodePage);
        for (quint32 u = 0; u < 0x10000; ++u) {
            // Half a pair is no character, so its entry stays 0, as does that of a unit iconv
            // refuses.
            if (u >= 0xD800 && u <= 0xDFFF)
                continue;
            char16_t ch = char16_t(u);
            auto *in = reinterpret_cast<char *>(&ch);
            size_t inLeft = 2;
            char buf[8];
            char *outPtr = buf;
            size_t outLeft = sizeof buf;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // The space used in buf is the length: 1 for "A", 2 for "髙".
            if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1) && inLeft == 0)
                table[u] = quint8(outPtr - buf);
        }
        iconv_close(cd);
    });
    return table;
}

bool isAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QByteArray charRef(char32_t cp)
{
    return "&#" + QByteArray::number(quint32(cp)) + ';';
}

} // namespace

QByteArray encode(QStringView text, bool *lossless)
{
    bool ok = true;
    QByteArray out = converter().encode(text, [&ok](QByteArray &o, char32_t) {
        o.append('?');
        ok = false;
    });
    if (lossless)
        *lossless = ok;
    return out;
}

QString decode(const QByteArray &bytes)
{
    return converter().decode(bytes);
}

int byteLength(QStringView text)
{
    // ASCII takes one byte per unit, so this path needs no table.
    if (isAscii(text))
        return int(text.size());
    const auto &table = lengthTable();
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // one "?" for the whole pair
            ++n;
            continue;
        }
        const quint8 len = table[c.unicode()];
        // An unmappable unit counts as the one "?" that encode() writes: "A髙" followed by an emoji
        // gives 1 + 2 + 1 = 4.
        n += len ? len : 1;
    }
    return n;
}

bool canEncode(char32_t ch)
{
    // The range test has to come first, as the table ends at U+FFFF.
    return ch < 0x10000 && lengthTable()[ch] != 0;
}

bool canEncode(QChar ch)
{
    return canEncode(char32_t(ch.unicode()));
}

bool canEncodeAll(QStringView text)
{
    if (isAscii(text))
        return true;
    // Pairs need no special case: both halves have the entry 0, and no character above the BMP has
    // a CP932 form.
    const auto &table = lengthTable();
    for (QChar c : text)
        if (table[c.unicode()] == 0)
            return false;
    return true;
}

QByteArray encodeWithCharRefs(QStringView text)
{
    return converter().encode(text, [](QByteArray &o, char32_t cp) { o.append(charRef(cp)); });
}

QString replaceWithCharRefs(QStringView text)
{
    if (canEncodeAll(text))
        return text.toString();
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A pair is joined first, so that the reference carries the real code point and not two
        // surrogate values.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += QString::fromLatin1(charRef(QChar::surrogateToUcs4(c, text.at(i + 1))));
            ++i;
        } else if (canEncode(c)) {
            out += c;
        } else {
            out += QString::fromLatin1(charRef(c.unicode()));
        }
    }
    return out;
}

bool isLeadByte(unsigned char b)
{
    // The gap between the two ranges includes the single-byte half-width katakana. The answer only
    // holds for a byte at the start of a character, since trail bytes can have the same values.
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

QString leftBytes(QStringView text, int maxBytes)
{
    if (maxBytes <= 0)
        return QString();
    const auto &table = lengthTable();
    int n = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        qsizetype units = 1;
        int len;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            units = 2;
            len = 1;
        } else {
            len = table[c.unicode()] ? table[c.unicode()] : 1;
        }
        // Stops at the first character that does not fit, even if a shorter one follows: with
        // maxBytes 3, "髙髙" gives one "髙", since 2 + 2 > 3.
        if (n + len > maxBytes)
            break;
        n += len;
        i += units;
    }
    return text.left(i).toString();
}

} // namespace cp932
