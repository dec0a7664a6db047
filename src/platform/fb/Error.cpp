/*
 * Keeps the message in UTF-8 as well, because what() returns a pointer that must outlive the call.
 */
#include "platform/fb/Error.h"

namespace fb {

Error::Error(int code, int sqlCode, const QString &message, QList<int> codes)
    : m_code(code), m_sqlCode(sqlCode), m_message(message), m_codes(std::move(codes)),
      m_what(message.toUtf8())
{
    if (m_codes.isEmpty() && code != 0)
        m_codes.append(code);
}

} // namespace fb
