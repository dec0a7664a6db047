#include "platform/fb/FbApi.h"

#include <cerrno>
#include <ibase.h>

#include <QStringList>

namespace fb::detail {

Firebird::IMaster *master()
{
    static Firebird::IMaster *m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil *util()
{
    static Firebird::IUtil *u = master()->getUtilInterface();
    return u;
}

Firebird::IProvider *dispatcher()
{
    // Kept for the life of the process; the library shuts down at exit.
    static Firebird::IProvider *p = master()->getDispatcher();
    return p;
}

bool namesLocalEngine(const QString &name)
{
    // The client takes every remote form by its ':'.
    return !name.contains(QLatin1Char(':'));
}

Error errorFromStatus(const Firebird::IStatus *status)
{
    const intptr_t *vector = status->getErrors();
    QList<int> codes;
    for (const intptr_t *p = vector; p && *p != isc_arg_end;) {
        const intptr_t kind = p[0];
        if (kind == isc_arg_gds)
            codes.append(int(p[1]));
        // Interpreted strings carry a length and a pointer; the rest one value.
        p += (kind == isc_arg_cstring) ? 3 : 2;
    }
    const int sqlCode = int(isc_sqlcode(vector));

    QStringList lines;
    char buffer[1024];
    const ISC_STATUS *cursor = vector;
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0)
        lines.append(QString::fromUtf8(buffer));
    if (lines.isEmpty())
        lines.append(QStringLiteral("unknown database error"));
    return Error(codes.isEmpty() ? 0 : codes.first(), sqlCode, lines.join(u'\n'), codes);
}

Status::Status() : m_wrapper(master()->getStatus())
{
    // Every engine call starts with a status. The engine's check of a shared
    // file it opens (at an attach or the last detach) repeats while errno
    // reads EINTR, even when the check succeeded: an interruption left over
    // from an earlier call of this thread, such as the program's own SIGTERM
    // interrupting the event loop, would keep it there for good.
    errno = 0;
}

Status::~Status()
{
    m_wrapper.dispose();
}

bool Status::failed() const
{
    return (m_wrapper.getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

void Status::check()
{
    if (failed()) {
        Error e = errorFromStatus(&m_wrapper);
        m_wrapper.init();
        throw e;
    }
}

Xpb::Xpb(unsigned kind)
{
    m_builder = util()->getXpbBuilder(&m_status, kind, nullptr, 0);
    m_status.check();
}

Xpb::~Xpb()
{
    if (m_builder)
        m_builder->dispose();
}

Xpb &Xpb::tag(unsigned char tag)
{
    m_builder->insertTag(&m_status, tag);
    m_status.check();
    return *this;
}

Xpb &Xpb::string(unsigned char tag, const QByteArray &value)
{
    m_builder->insertBytes(&m_status, tag, value.constData(), unsigned(value.size()));
    m_status.check();
    return *this;
}

Xpb &Xpb::integer(unsigned char tag, int value)
{
    m_builder->insertInt(&m_status, tag, value);
    m_status.check();
    return *this;
}

Xpb &Xpb::byte(unsigned char tag, unsigned char value)
{
    m_builder->insertBytes(&m_status, tag, &value, 1);
    m_status.check();
    return *this;
}

unsigned Xpb::length()
{
    const unsigned n = m_builder->getBufferLength(&m_status);
    m_status.check();
    return n;
}

const unsigned char *Xpb::buffer()
{
    const unsigned char *b = m_builder->getBuffer(&m_status);
    m_status.check();
    return b;
}

qint64 readInt(const unsigned char *p, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    // Sign-extend values shorter than eight bytes.
    if (bytes < 8 && (p[bytes - 1] & 0x80))
        v |= ~quint64(0) << (bytes * 8);
    return qint64(v);
}

} // namespace fb::detail
