#pragma once
// The transport of one control request: a fresh TLS connection (TLS 1.2 or
// later, the server's certificate and host name verified), the request
// written, the answer read as text lines, the connection closed.
#include "communication/TusinSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

// No connection could be made (no host set, refused, time-out, TLS or
// certificate failure). Nothing was sent.
class ETusinConnectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The connection broke while the request was written or the answer read
// (closed early, read time-out, an answer too short).
class ETusinIoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An answer: line 1 is the first non-empty line the server sent.
struct TTusinAnswer {
    QStringList Lines;
    // Line n (1-based); raises ETusinIoError when the answer has no such line.
    const QString &line(int n) const;
    // Characters AFrom.. (1-based, ACount long) of line n, as the positions
    // of the answer format count them.
    QString part(int n, int AFrom, int ACount = -1) const { return line(n).mid(AFrom - 1, ACount); }
    // Result code of line n: its characters 11 to 13.
    QString result(int n) const { return part(n, 11, 3); }
};

class ITusinChannel {
public:
    virtual ~ITusinChannel() = default;
    // Sends ARequest and reads up to AAnswerLines lines (fewer when the
    // server closes first). Raises ETusinConnectError or ETusinIoError.
    virtual TTusinAnswer exchange(const QByteArray &ARequest, int AAnswerLines) = 0;
};

// The channel over libcurl.
class TTusinTlsChannel : public ITusinChannel {
public:
    explicit TTusinTlsChannel(const TTusinSettings &ASettings);
    TTusinAnswer exchange(const QByteArray &ARequest, int AAnswerLines) override;

private:
    TTusinSettings FSettings;
};

// True for a host name or IPv4 address of letters, digits, dots and hyphens.
bool IsPlainHostName(const QString &AHost);
