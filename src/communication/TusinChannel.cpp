/*
 * Sends one text request over TLS and collects the answer as lines. libcurl only opens the
 * connection; the bytes then go through its raw send and receive calls, and poll waits whenever
 * one of them would block. Failures up to the open socket raise ETusinConnectError, later ones
 * ETusinIoError, so the caller can tell whether the request may have reached the server.
 */
#include "communication/TusinChannel.h"

#include <curl/curl.h>
#include <poll.h>

#include <QElapsedTimer>

namespace {

// 1 << 20 is 1,048,576 bytes. The cap stops a server that never sends a line break from growing
// the buffer without end.
const qsizetype MaxAnswerBytes = 1 << 20;

struct CurlHandle {
    CURL *h = curl_easy_init();
    ~CurlHandle()
    {
        if (h)
            curl_easy_cleanup(h);
    }
};

// True when the socket is ready, false on time-out or a poll error. A wait interrupted by a signal
// starts again with the full AMs.
bool waitSocket(curl_socket_t fd, bool AWrite, int AMs)
{
    pollfd p{};
    p.fd = fd;
    p.events = AWrite ? POLLOUT : POLLIN;
    int rc;
    do {
        rc = ::poll(&p, 1, AMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

} // namespace

const QString &TTusinAnswer::line(int n) const
{
    if (n < 1 || n > Lines.size())
        throw ETusinIoError("the answer ended early");
    return Lines.at(n - 1);
}

// The host goes into a URL unescaped, where a slash, colon or at sign would change its meaning.
// Refusing the colon also rules out IPv6 literals.
bool IsPlainHostName(const QString &AHost)
{
    if (AHost.isEmpty() || AHost.size() > 253)
        return false;
    for (const QChar c : AHost) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '.' || u == '-'))
            return false;
    }
    return true;
}

TTusinTlsChannel::TTusinTlsChannel(const TTusinSettings &ASettings) : FSettings(ASettings) {}

TTusinAnswer TTusinTlsChannel::exchange(const QByteArray &ARequest, int AAnswerLines)
{
    if (!IsPlainHostName(FSettings.Host))
        throw ETusinConnectError("no member server is set");
    CurlHandle c;
    if (!c.h)
        throw ETusinConnectError("no connection handle");
    const QByteArray url = QStringLiteral("https://%1:%2/").arg(FSettings.Host).arg(FSettings.Port).toUtf8();
    const QByteArray ca = FSettings.CaFile.toLocal8Bit();
    curl_easy_setopt(c.h, CURLOPT_URL, url.constData());
    curl_easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, "https");
    // The perform call below stops after the TCP and TLS handshakes and sends no HTTP request of
    // its own.
    curl_easy_setopt(c.h, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c.h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c.h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c.h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(c.h, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(c.h, CURLOPT_CONNECTTIMEOUT_MS, long(FSettings.ConnectTimeoutMs));
    if (curl_easy_perform(c.h) != CURLE_OK)
        throw ETusinConnectError("cannot connect to the member server");
    curl_socket_t fd = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(c.h, CURLINFO_ACTIVESOCKET, &fd) != CURLE_OK || fd == CURL_SOCKET_BAD)
        throw ETusinConnectError("no socket");

    // Write the request.
    qsizetype sent = 0;
    // A send may take only part of the data, so the loop continues from the first unsent byte. The
    // time-out covers each wait, not the whole write.
    while (sent < ARequest.size()) {
        size_t n = 0;
        const CURLcode rc = curl_easy_send(c.h, ARequest.constData() + sent, size_t(ARequest.size() - sent), &n);
        if (rc == CURLE_AGAIN) {
            if (!waitSocket(fd, true, FSettings.ReadTimeoutMs))
                throw ETusinIoError("write time-out");
            continue;
        }
        if (rc != CURLE_OK)
            throw ETusinIoError("write failed");
        sent += qsizetype(n);
    }

    // Read lines until the expected number or the end of the stream.
    TTusinAnswer answer;
    QByteArray pending;
    bool eof = false;
    auto takeLines = [&]() {
        qsizetype pos;
        while (answer.Lines.size() < AAnswerLines && (pos = pending.indexOf('\n')) >= 0) {
            QByteArray raw = pending.left(pos);
            pending.remove(0, pos + 1);
            if (raw.endsWith('\r'))
                raw.chop(1);
            if (answer.Lines.isEmpty() && raw.isEmpty())
                continue; // empty lines before line 1
            answer.Lines.append(QString::fromUtf8(raw));
        }
    };
    char buf[16384];
    qsizetype total = 0;
    while (answer.Lines.size() < AAnswerLines && !eof) {
        size_t n = 0;
        const CURLcode rc = curl_easy_recv(c.h, buf, sizeof buf, &n);
        if (rc == CURLE_AGAIN) {
            if (!waitSocket(fd, false, FSettings.ReadTimeoutMs))
                throw ETusinIoError("read time-out");
            continue;
        }
        if (rc != CURLE_OK)
            throw ETusinIoError("read failed");
        // A successful read of zero bytes means that the server closed the connection. That is no
        // error here: a short answer is returned, and line() raises when a missing line is asked
        // for.
        if (n == 0) {
            eof = true;
        } else {
            total += qsizetype(n);
            if (total > MaxAnswerBytes)
                throw ETusinIoError("answer too long");
            pending.append(buf, qsizetype(n));
        }
        takeLines();
    }
    if (eof && !pending.isEmpty() && answer.Lines.size() < AAnswerLines) {
        // A last line without its line break still counts.
        if (pending.endsWith('\r'))
            pending.chop(1);
        if (!(answer.Lines.isEmpty() && pending.isEmpty()))
            answer.Lines.append(QString::fromUtf8(pending));
    }
    return answer;
}
