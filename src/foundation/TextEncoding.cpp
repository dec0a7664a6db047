#include "foundation/TextEncoding.h"

#include "platform/os/Cp932.h"

const QByteArray Utf8Preamble = QByteArray("\xEF\xBB\xBF", 3);

int TTextEncoding::codePage() const
{
    return m_kind == Utf8 ? 65001 : 932;
}

QByteArray TTextEncoding::getBytes(QStringView text) const
{
    return m_kind == Utf8 ? text.toUtf8() : cp932::encode(text);
}

QString TTextEncoding::getString(const QByteArray &bytes) const
{
    return m_kind == Utf8 ? QString::fromUtf8(bytes) : cp932::decode(bytes);
}

QByteArray TTextEncoding::preamble() const
{
    return m_kind == Utf8 ? Utf8Preamble : QByteArray();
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
