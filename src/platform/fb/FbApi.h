#pragma once
// Internal plumbing shared by the classes of the database layer: access to the
// client library's master interface, a status holder that turns a failed call
// into fb::Error, and a small wrapper over the parameter-block builder.
// Not part of the public interface.
#include "platform/fb/Error.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>

namespace fb::detail {

Firebird::IMaster *master();
Firebird::IUtil *util();
// The dispatcher (the y-valve provider); one reference kept for the process.
Firebird::IProvider *dispatcher();

// A database or service name without a server part ("host:", "host/port:",
// "inet://") is one the engine of this process serves. The client would try
// its loopback provider after the engine, which dials a server on this
// computer with the caller's user and password; such names get this
// configuration (isc_dpb_config, isc_spb_config) so that only the engine
// opens them.
bool namesLocalEngine(const QString &name);
inline constexpr char EngineOnlyConfig[] = "Providers = Engine12";

// Registers the exit handler of ProgramExit.h (again) when the engine loaded
// a library since it last did; called after every attach.
void armExitHandler();

// Builds an fb::Error from a status vector.
Error errorFromStatus(const Firebird::IStatus *status);

// One status object for a sequence of calls; check() throws on error.
class Status {
public:
    Status();
    ~Status();
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;

    Firebird::CheckStatusWrapper *operator&() { return &m_wrapper; }
    Firebird::CheckStatusWrapper *get() { return &m_wrapper; }
    bool failed() const;
    void check();
    void clear() { m_wrapper.init(); }

private:
    Firebird::CheckStatusWrapper m_wrapper;
};

// Parameter block (DPB, SPB, TPB) built by the client library.
class Xpb {
public:
    Xpb(unsigned kind);
    ~Xpb();
    Xpb(const Xpb &) = delete;
    Xpb &operator=(const Xpb &) = delete;

    Xpb &tag(unsigned char tag);
    Xpb &string(unsigned char tag, const QByteArray &value);
    Xpb &integer(unsigned char tag, int value);
    Xpb &byte(unsigned char tag, unsigned char value);
    unsigned length();
    const unsigned char *buffer();

private:
    Status m_status;
    Firebird::IXpbBuilder *m_builder = nullptr;
};

// Reads a little-endian integer of 1..8 bytes from an info buffer.
qint64 readInt(const unsigned char *p, int bytes);

} // namespace fb::detail
