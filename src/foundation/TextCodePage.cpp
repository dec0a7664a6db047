/*
 * Guesses the encoding of a text file from its first bytes and reads the file with it.
 * DetectTextCodePage looks for a byte order mark, then lets firstPass sort the bytes and
 * secondPass turn a double-byte verdict into UTF-8 where the first non-ASCII bytes show it.
 * GetFileEncoding maps the number to an encoding, and whatever it has no case for, an unreadable
 * or empty file included, becomes UTF-8. The last verdict is kept in an atomic shared by the
 * process.
 */
#include "foundation/TextCodePage.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace {

std::atomic<int> g_lastDetected{1252};

bool in(unsigned char b, unsigned char lo, unsigned char hi)
{
    return b >= lo && b <= hi;
}

// The scan goes on while the result is 1252 (nothing found yet) or 2 (bytes that fit more than one
// encoding); any other value ends it. B1 B2 41 gives 2, 82 A0 41 gives 932.
int firstPass(const unsigned char *b, int n)
{
    int r = 1252;
    int i = 0;
    // Stopping two bytes early keeps b[i + 2] in range, so the last two bytes never begin a test.
    while ((r == 1252 || r == 2) && i < n - 2) {
        const unsigned char x = b[i];
        const unsigned char c = b[i + 1];
        int step = 1;
        if (x == 0x1B) {
            if (c == 0x24) {
                if (b[i + 2] == 0x42 || b[i + 2] == 0x40)
                    r = 50220;
                step = 3;
            } else {
                step = 2;
            }
        } else if (x <= 0x07 || x == 0xFF) {
            r = 0;
        } else if (in(x, 0x81, 0x8D) || in(x, 0x8F, 0x9F)) {
            r = 932;
        } else if (x == 0x8E) {
            if (in(c, 0x40, 0x7E) || in(c, 0x80, 0xA0) || in(c, 0xE0, 0xFC))
                r = 932;
            else if (in(c, 0xA1, 0xDF))
                r = 2;
            step = 2;
        } else if (in(x, 0xA1, 0xDF)) {
            if (in(c, 0xF0, 0xFE) || in(c, 0xE0, 0xEF))
                r = 20932;
            else if (in(c, 0xA1, 0xDF))
                r = 2;
            else if (c <= 0x9F)
                r = 932;
            step = 2;
        } else if (in(x, 0xF0, 0xFE)) {
            r = 20932;
        } else if (in(x, 0xE0, 0xEF)) {
            if (in(c, 0x40, 0x7E) || in(c, 0x80, 0xA0))
                r = 932;
            else if (in(c, 0xFD, 0xFE))
                r = 20932;
            else if (in(c, 0xA1, 0xFC))
                r = 2;
            step = 2;
        }
        i += step;
    }
    return r;
}

// A Japanese UTF-8 text shows a three-byte sequence at its first byte above
// 7F; the first pass cannot tell it from the double-byte encodings.
int secondPass(const unsigned char *b, int n, int r)
{
    // Only the first byte above 7F decides. E3 81 82 followed by two more bytes is 932 after the
    // first pass and 65002 here; with fewer bytes after it the loop does not reach it.
    for (int i = 0; i < n - 4; ++i) {
        const unsigned char x = b[i];
        if (x < 0x80)
            continue;
        if (x == 0xE0)
            return in(b[i + 1], 0xA0, 0xBF) && in(b[i + 2], 0x80, 0xBF) ? 65002 : r;
        if (in(x, 0xE1, 0xEF))
            return in(b[i + 1], 0x80, 0xBF) && in(b[i + 2], 0x80, 0xBF) ? 65002 : r;
        return r;
    }
    return r;
}

// Valid UTF-8, allowing a sequence cut off by the end of the sample.
bool isUtf8Sample(const QByteArray &bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int n = int(bytes.size());
    int i = 0;
    while (i < n) {
        const unsigned char x = b[i];
        int len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (x < 0x80) {
            ++i;
            continue;
        } else if (in(x, 0xC2, 0xDF)) {
            len = 2;
        } else if (in(x, 0xE0, 0xEF)) {
            len = 3;
            // The narrower second-byte ranges shut out overlong forms (E0, F0), surrogates (ED)
            // and values above 10FFFF (F4).
            if (x == 0xE0)
                lo = 0xA0;
            else if (x == 0xED)
                hi = 0x9F;
        } else if (in(x, 0xF0, 0xF4)) {
            len = 4;
            if (x == 0xF0)
                lo = 0x90;
            else if (x == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        for (int k = 1; k < len; ++k) {
            if (i + k >= n)
                return true;
            const unsigned char c = b[i + k];
            if (k == 1 ? !in(c, lo, hi) : !in(c, 0x80, 0xBF))
                return false;
        }
        i += len;
    }
    return true;
}

} // namespace

int LastDetectedCodePage()
{
    return g_lastDetected.load();
}

int DetectTextCodePage(const QByteArray &ABytes, int ALength)
{
    const int n = std::clamp(ALength, 0, int(ABytes.size()));
    // An empty sample answers 0 and leaves the last detected code page as it was.
    if (n == 0)
        return 0;
    const auto *b = reinterpret_cast<const unsigned char *>(ABytes.constData());
    int r = 1252;
    if (n > 2 && b[0] == 0xFF && b[1] == 0xFE)
        r = 1200;
    else if (n > 2 && b[0] == 0xFE && b[1] == 0xFF)
        r = 1201;
    else if (n >= 4 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        r = 65001;
    else {
        r = firstPass(b, n);
        if (r == 2 || r == 932 || r == 20932)
            r = secondPass(b, n, r);
    }
    g_lastDetected.store(r);
    return r;
}

bool ReadFileHead(const QString &AFileName, int AMaxBytes, QByteArray &ABytes)
{
    ABytes.clear();
    QFile file(AFileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    // A file that opens but is empty still answers true, with no bytes.
    ABytes = file.read(std::max(0, AMaxBytes));
    return true;
}

TTextEncoding GetFileEncoding(const QString &AFileName)
{
    QByteArray head;
    if (!ReadFileHead(AFileName, TextCodePageSampleSize, head))
        return Utf8Encoding();
    switch (DetectTextCodePage(head)) {
    case 932:
        return SjisEncoding();
    case 1200:
        return Utf16LeEncoding();
    case 1201:
        return Utf16BeEncoding();
    // C2 B1 41 is valid UTF-8 and is read so; B1 B2 41 starts with a continuation byte and goes to
    // Shift_JIS.
    case 2:
        // Half-width katakana pairs are as likely Shift_JIS; UTF-8 only when the bytes are.
        return isUtf8Sample(head) ? Utf8Encoding() : SjisEncoding();
    default:
        return Utf8Encoding();
    }
}

QString TAutoEncodedTextFile::readAll() const
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("ファイルを開けません。(%1)").arg(fileName).toStdString());
    QByteArray bytes = file.readAll();
    const QByteArray mark = encoding.preamble();
    // The mark is dropped so that it does not show up as a character at the start of the text.
    if (!mark.isEmpty() && bytes.startsWith(mark))
        bytes.remove(0, mark.size());
    return encoding.getString(bytes);
}

TAutoEncodedTextFile AssignFileAutoEncoding(const QString &AFileName, int /*ACodePage*/)
{
    // A missing file is not reported here: it gets UTF-8, and readAll throws later.
    return TAutoEncodedTextFile{AFileName, GetFileEncoding(AFileName)};
}
