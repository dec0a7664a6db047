/*
 * Converts text to bytes and back in one of four encodings, chosen by the kind an object holds.
 * UTF-8 goes through QString, code page 932 through the cp932 functions, and UTF-16 through a Qt
 * converter made for the single call, so no state passes from one text to the next. The shared
 * instances are built on first use and handed out by reference.
 */
#include "foundation/TextEncoding.h"

#include "platform/os/Cp932.h"

#include <QStringDecoder>
#include <QStringEncoder>

const QByteArray Utf8Preamble = QByteArray("\xEF\xBB\xBF", 3);

int TTextEncoding::codePage() const
{
    switch (m_kind) {
    case Utf8:
        return 65001;
    case Cp932:
        return 932;
    case Utf16Le:
        return 1200;
    case Utf16Be:
        return 1201;
    }
    return 65001;
}

QByteArray TTextEncoding::getBytes(QStringView text) const
{
    switch (m_kind) {
    case Utf8:
        return text.toUtf8();
    case Cp932:
        return cp932::encode(text);
    case Utf16Le: {
        QStringEncoder encoder(QStringConverter::Utf16LE);
        // encode() gives a deferred result tied to the encoder; the conversion to QByteArray
        // happens in this return, while the encoder still exists.
        return encoder.encode(text);
    }
    case Utf16Be: {
        QStringEncoder encoder(QStringConverter::Utf16BE);
        return encoder.encode(text);
    }
    }
    return text.toUtf8();
}

QString TTextEncoding::getString(const QByteArray &bytes) const
{
    switch (m_kind) {
    case Utf8:
        return QString::fromUtf8(bytes);
    case Cp932:
        return cp932::decode(bytes);
    case Utf16Le: {
        QStringDecoder decoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        return decoder.decode(bytes);
    }
    case Utf16Be: {
        QStringDecoder decoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
        return decoder.decode(bytes);
    }
    }
    return QString::fromUtf8(bytes);
}

QByteArray TTextEncoding::preamble() const
{
    switch (m_kind) {
    case Utf8:
        return Utf8Preamble;
    case Cp932:
        return QByteArray();
    case Utf16Le:
        return QByteArray("\xFF\xFE", 2);
    case Utf16Be:
        return QByteArray("\xFE\xFF", 2);
    }
    // Reached only with a kind outside the four listed; it gives no mark, whereas codePage() and
    // the conversions fall back to UTF-8.
    return QByteArray();
}

const TTextEncoding &Utf8Encoding()
{
    static const TTextEncoding encoding(TTextEncoding::Utf8);
    return encoding;
}

const TTextEncoding &SjisEncoding()
{
    static const TTextEncoding encoding(TTextEncoding::Cp932);
    return encoding;
}

const TTextEncoding &Utf16LeEncoding()
{
    static const TTextEncoding encoding(TTextEncoding::Utf16Le);
    return encoding;
}

const TTextEncoding &Utf16BeEncoding()
{
    static const TTextEncoding encoding(TTextEncoding::Utf16Be);
    return encoding;
}
