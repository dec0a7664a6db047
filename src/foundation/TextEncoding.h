#pragma once
// The text encodings the shared files use: UTF-8 and code page 932, and
// UTF-16 (either byte order) for files that begin with its byte-order mark.
// One instance of each lives for the whole process (Utf8Encoding(),
// SjisEncoding(), Utf16LeEncoding(), Utf16BeEncoding()); callers convert
// through them instead of naming codecs.
#include <QByteArray>
#include <QString>
#include <QStringView>

class TTextEncoding {
public:
    enum Kind { Utf8, Cp932, Utf16Le, Utf16Be };

    explicit TTextEncoding(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    // 65001, 932, 1200 (UTF-16 little-endian) or 1201 (big-endian).
    int codePage() const;
    // Text to bytes, without a byte-order mark. CP932 writes "?" for a
    // character it cannot hold.
    QByteArray getBytes(QStringView text) const;
    // Bytes to text. A byte-order mark is not looked for: callers that read
    // files check preamble() themselves.
    QString getString(const QByteArray &bytes) const;
    // The byte-order mark a file in this encoding starts with (empty for CP932).
    // Equal kinds are the same encoding.
    bool operator==(const TTextEncoding &) const = default;
    QByteArray preamble() const;

private:
    Kind m_kind;
};

const TTextEncoding &Utf8Encoding();
const TTextEncoding &SjisEncoding();
const TTextEncoding &Utf16LeEncoding();
const TTextEncoding &Utf16BeEncoding();

// The UTF-8 byte-order mark EF BB BF and the UTF-16 one as a character.
extern const QByteArray Utf8Preamble;
inline constexpr char16_t Utf16BomChar = u'\uFEFF';
