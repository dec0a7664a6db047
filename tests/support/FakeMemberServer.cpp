/*
 * Serves HTTPS and FTP on the loopback interface for tests, over real sockets and real TLS.
 * start() opens two listeners, each with its own accept thread: HTTP requests are handled in turn
 * on that thread, while each FTP control connection gets a further thread. Both sides do their
 * reading and writing through Conn. HTTP requests read and change the area records under m_mutex,
 * and FTP commands work on real files below the temporary folder. The switches in m_sw bend
 * certificates, answers and transfers into failures a client has to cope with. The waiting loops
 * watch m_stop, which stop() sets before it joins the threads.
 */
#include "FakeMemberServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>

namespace tvtest {

namespace {

// Waiting is counted in steps of 100 ms, the socket time-out set in acceptWithin, so this allows
// 200 attempts without progress.
const int IdleLimitMs = 20000;

// Owns both handles. A copy would free them a second time, so pass it by reference.
struct KeyCert {
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    ~KeyCert()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// Makes a self-signed certificate on a new P-256 key. AOut must still be empty, because its
// pointers are overwritten without being freed.
void makeCert(KeyCert &AOut, const char *ACommonName, const char *AAltNames, long ASerial)
{
    AOut.key = EVP_EC_gen("P-256");
    X509 *x = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, which the extensions below need.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), ASerial);
    // Starting an hour in the past makes the certificate valid at once, even if the clocks
    // compared differ a little; it ends seven days from now.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 7 * 86400);
    X509_set_pubkey(x, AOut.key);
    X509_NAME *n = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(ACommonName), -1, -1, 0);
    // Issuer equal to subject, together with signing by its own key, is what makes the certificate
    // self-signed.
    X509_set_issuer_name(x, n);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate stands as both issuer and subject. The "hash" key identifier is computed
    // from its public key, so the key has to be set before the extensions are built.
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, AAltNames}, std::pair{NID_basic_constraints, "CA:TRUE"},
                              std::pair{NID_subject_key_identifier, "hash"}}) {
        X509_EXTENSION *e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(x, e, -1);
        X509_EXTENSION_free(e);
    }
    // The signature covers the names, dates and extensions, so signing has to come after all of
    // them.
    X509_sign(x, AOut.key, EVP_sha256());
    AOut.cert = x;
}

QByteArray certPem(X509 *ACert)
{
    BIO *b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, ACert);
    char *p = nullptr;
    // The pointer leads into the BIO's own buffer, so the bytes are copied into the array before
    // the BIO is freed.
    const long n = BIO_get_mem_data(b, &p);
    QByteArray r(p, int(n));
    BIO_free(b);
    return r;
}

// The context takes its own references to certificate and key, so it and AKc can be freed in
// either order.
SSL_CTX *serverCtx(const KeyCert &AKc, bool ATls11)
{
    SSL_CTX *c = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(c, AKc.cert);
    SSL_CTX_use_PrivateKey(c, AKc.key);
    // A peer that closes the socket without a TLS close message then counts as a normal end.
    // Without this an upload closed that way would look like a protocol error.
    SSL_CTX_set_options(c, SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (ATls11) {
        // TLS 1.0 and 1.1 rely on old signature hashes that OpenSSL 3 refuses above security level
        // 0. With the maximum at 1.1, a client that insists on TLS 1.2 fails in the handshake.
        SSL_CTX_set_security_level(c, 0);
        SSL_CTX_set_cipher_list(c, "DEFAULT:@SECLEVEL=0");
        SSL_CTX_set_min_proto_version(c, TLS1_VERSION);
        SSL_CTX_set_max_proto_version(c, TLS1_1_VERSION);
    }
    return c;
}

// Returns a listening socket that the caller must close, or -1 with APort left as it was.
int listenLocal(int &APort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so test runs side by side do not collide;
    // getsockname reads the choice back.
    a.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    APort = ntohs(a.sin_port);
    return fd;
}

// Waits for a connection; -1 after AMs or when stopped.
int acceptWithin(int AFd, int AMs, const std::atomic_bool &AStop)
{
    // Polling in slices of 100 ms lets a stop be noticed within about one slice. An AMs of 200
    // gives two polls.
    for (int waited = 0; waited < AMs && !AStop; waited += 100) {
        pollfd p{AFd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            const int c = ::accept4(AFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                // Every wait in Conn depends on these 100 ms time-outs: a blocked call comes back
                // with EAGAIN, which Conn books as 100 ms and then looks at the stop flag. Without
                // them a silent peer would block stop() for good.
                timeval tv{0, 100000};
                ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
                return c;
            }
        }
    }
    return -1;
}

// One connection, plain or TLS, with reads that give up when the server
// stops or the peer stays silent too long.
class Conn {
public:
    // Takes over the descriptor and closes it. The stop flag is held by reference, so it must
    // outlive the connection.
    Conn(int AFd, const std::atomic_bool &AStop) : m_fd(AFd), m_stop(AStop) {}
    ~Conn() { close(); }

    // Runs the server side of the handshake on the open socket. On failure the SSL object is
    // dropped, so secure() stays false, while the descriptor remains open until close().
    bool startTls(SSL_CTX *ACtx)
    {
        m_ssl = SSL_new(ACtx);
        SSL_set_fd(m_ssl, m_fd);
        for (int waited = 0; waited < IdleLimitMs && !m_stop;) {
            const int rc = SSL_accept(m_ssl);
            if (rc == 1)
                return true;
            // SSL_get_error looks at the thread's error queue and errno, so it must directly
            // follow the call it judges. A time-out can show up as WANT_READ or as SYSCALL with
            // EAGAIN, and both mean try again.
            const int e = SSL_get_error(m_ssl, rc);
            if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE &&
                !(e == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK)))
                break;
            waited += 100;
        }
        // The error queue belongs to the thread, and the HTTP thread serves many connections. An
        // entry left behind would make a later SSL_get_error misjudge a healthy connection.
        ERR_clear_error();
        SSL_free(m_ssl);
        m_ssl = nullptr;
        return false;
    }
    bool secure() const { return m_ssl != nullptr; }

    // Bytes read, 0 at the end, -1 on error or time-out.
    long readSome(char *ABuf, long ALen, int AIdleMs = IdleLimitMs)
    {
        // The count starts afresh with each call, so it limits the silence before the next bytes
        // and not the length of a whole transfer.
        for (int waited = 0; waited < AIdleMs && !m_stop;) {
            if (m_ssl) {
                const int rc = SSL_read(m_ssl, ABuf, int(ALen));
                if (rc > 0)
                    return rc;
                const int e = SSL_get_error(m_ssl, rc);
                // The peer has closed the TLS session properly, which is reported like the 0 of a
                // plain recv.
                if (e == SSL_ERROR_ZERO_RETURN)
                    return 0;
                if (e == SSL_ERROR_WANT_READ || (e == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK))) {
                    ERR_clear_error();
                    waited += 100;
                    continue;
                }
                ERR_clear_error();
                return 0; // an unclean end counts as the end
            }
            const ssize_t rc = ::recv(m_fd, ABuf, size_t(ALen), 0);
            if (rc >= 0)
                return long(rc);
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                waited += 100;
                continue;
            }
            return -1;
        }
        // Reached on a stop or after too much silence. STOR tells this -1 from the 0 of a finished
        // upload.
        return -1;
    }

    // Cuts one line from m_buf, reading more as needed, and keeps the rest for the next call:
    // "USER a\r\nPASS" yields "USER a" and leaves "PASS". A last line without a line feed is not
    // delivered; the call returns false.
    bool readLine(QByteArray &ALine)
    {
        for (;;) {
            const qsizetype pos = m_buf.indexOf('\n');
            if (pos >= 0) {
                ALine = m_buf.left(pos);
                m_buf.remove(0, pos + 1);
                if (ALine.endsWith('\r'))
                    ALine.chop(1);
                return true;
            }
            char b[4096];
            const long n = readSome(b, sizeof b);
            if (n <= 0)
                return false;
            m_buf.append(b, n);
        }
    }
    // What arrived beyond the lines read, after a short wait for more.
    QByteArray drain(int AMs)
    {
        char b[4096];
        // One successful read is enough. With the 100 ms that serveHttp passes, a single timed-out
        // attempt ends the wait, so a request with nothing behind its header costs about that
        // long.
        const long n = readSome(b, sizeof b, AMs);
        if (n > 0)
            m_buf.append(b, n);
        QByteArray r = m_buf;
        m_buf.clear();
        return r;
    }

    // True only once all bytes have been handed over. Partial writes move done forward, but waited
    // is not reset by progress, so the limit covers the stalls of the whole call added together.
    bool writeAll(const QByteArray &AData)
    {
        qsizetype done = 0;
        for (int waited = 0; done < AData.size() && waited < IdleLimitMs && !m_stop;) {
            // Pieces of at most 64 KiB fit the int that SSL_write takes and let the stop flag be
            // seen between them.
            const qsizetype chunk = std::min<qsizetype>(AData.size() - done, 1 << 16);
            if (m_ssl) {
                const int rc = SSL_write(m_ssl, AData.constData() + done, int(chunk));
                if (rc > 0) {
                    done += rc;
                    continue;
                }
                const int e = SSL_get_error(m_ssl, rc);
                ERR_clear_error();
                // OpenSSL wants an interrupted write repeated with the same data and length. As
                // done has not moved, the next round computes the same pointer and chunk.
                if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ ||
                    (e == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK))) {
                    waited += 100;
                    continue;
                }
                return false;
            }
            // MSG_NOSIGNAL turns a vanished peer into an error return. SSL_write has no such flag,
            // which is why start() ignores SIGPIPE.
            const ssize_t rc = ::send(m_fd, AData.constData() + done, size_t(chunk), MSG_NOSIGNAL);
            if (rc > 0) {
                done += rc;
                continue;
            }
            if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                waited += 100;
                continue;
            }
            return false;
        }
        return done == AData.size();
    }

    // Can be called again without effect, as the destructor does after an explicit close. With
    // AClean false no TLS close message is sent, so the client sees the connection break off.
    void close(bool AClean = true)
    {
        if (m_ssl) {
            if (AClean)
                SSL_shutdown(m_ssl);
            // SSL_set_fd does not hand over the descriptor, so freeing the SSL object leaves it
            // open and it is closed separately below.
            SSL_free(m_ssl);
            m_ssl = nullptr;
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd;
    const std::atomic_bool &m_stop;
    SSL *m_ssl = nullptr;
    // Bytes received but not yet given out by readLine or drain. Direct calls of readSome bypass
    // it.
    QByteArray m_buf;
};

// Undoes just these two escapes, in either case, and leaves others as they are: "a%20b%3D" becomes
// "a%20b=".
QString unescape(QString AValue)
{
    return AValue.replace(QLatin1String("%2b"), QLatin1String("+"), Qt::CaseInsensitive)
        .replace(QLatin1String("%3d"), QLatin1String("="), Qt::CaseInsensitive);
}

QString b64(const QString &AText)
{
    return QString::fromLatin1(AText.toUtf8().toBase64());
}

QString unb64(const QString &AText)
{
    return QString::fromUtf8(QByteArray::fromBase64(AText.toLatin1()));
}

// A label of exactly AWidth characters in front of a value.
QString label(const QString &AName, int AWidth)
{
    // Pads with blanks or cuts to the width: "Result" at 10 gives "Result:" and three blanks,
    // "FtpAdd" at 7 gives "FtpAdd:" with none.
    return (AName + QLatin1Char(':')).leftJustified(AWidth, QLatin1Char(' '), true);
}

// "yyyymmdd0000" -> "yyyy/mm/dd 00:00:00"
QString fromDigits(const QString &AText)
{
    // "202404010000" gives "2024/04/01 00:00:00". Digits after the eighth are ignored, and an
    // empty text gives "// 00:00:00".
    return AText.mid(0, 4) + QLatin1Char('/') + AText.mid(4, 2) + QLatin1Char('/') + AText.mid(6, 2) +
           QStringLiteral(" 00:00:00");
}

} // namespace

// The destructor frees the contexts before the members release keys and certificates. SSL_CTX_free
// accepts null, so contexts that were not created do no harm.
struct FakeMemberServer::Tls {
    KeyCert good, wrong, mismatch;
    SSL_CTX *goodCtx = nullptr, *wrongCtx = nullptr, *mismatchCtx = nullptr, *tls11Ctx = nullptr;
    ~Tls()
    {
        for (SSL_CTX *c : {goodCtx, wrongCtx, mismatchCtx, tls11Ctx})
            SSL_CTX_free(c);
    }
};

FakeMemberServer::FakeMemberServer() : m_tls(std::make_unique<Tls>())
{
    makeCert(m_tls->good, "localhost", "IP:127.0.0.1,DNS:localhost", 1);
    makeCert(m_tls->wrong, "localhost", "IP:127.0.0.1,DNS:localhost", 2);
    makeCert(m_tls->mismatch, "member.invalid", "DNS:member.invalid", 3);
    m_tls->goodCtx = serverCtx(m_tls->good, false);
    m_tls->wrongCtx = serverCtx(m_tls->wrong, false);
    m_tls->mismatchCtx = serverCtx(m_tls->mismatch, false);
    m_tls->tls11Ctx = serverCtx(m_tls->good, true);
    m_caFile = m_dir.filePath(QStringLiteral("member-ca.pem"));
    QFile f(m_caFile);
    if (f.open(QIODevice::WriteOnly))
        f.write(certPem(m_tls->good.cert) + certPem(m_tls->mismatch.cert));
}

FakeMemberServer::~FakeMemberServer()
{
    // The threads use the members of this object, so they must have ended before those are
    // destroyed.
    stop();
}

// The threads start only when both listeners are open, so the ports are known when this returns
// true. If one listener fails, the other stays in its field until stop() closes it.
bool FakeMemberServer::start()
{
    // OpenSSL writes to its sockets with write(): a client that hangs up
    // mid-answer must not end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    // Must be cleared before the threads start, or their loops would end at once after an earlier
    // stop().
    m_stop = false;
    m_httpFd = listenLocal(m_httpPort);
    m_ftpFd = listenLocal(m_ftpPort);
    if (m_httpFd < 0 || m_ftpFd < 0)
        return false;
    m_httpThread = std::thread([this] { httpLoop(); });
    m_ftpThread = std::thread([this] { ftpLoop(); });
    return true;
}

// The accept threads are joined first because ftpLoop appends to m_conns without a lock; after
// that the list no longer changes and can be walked. The listeners are closed last, when no thread
// polls them. A second call finds nothing left to do.
void FakeMemberServer::stop()
{
    m_stop = true;
    if (m_httpThread.joinable())
        m_httpThread.join();
    if (m_ftpThread.joinable())
        m_ftpThread.join();
    for (std::thread &t : m_conns)
        if (t.joinable())
            t.join();
    m_conns.clear();
    for (int *fd : {&m_httpFd, &m_ftpFd})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

// AArea counts from 1 to 10 and is not checked. The key "serial|id" must be formed as in answer(),
// which builds it from sSno and sFName. The caller gets a copy made under the lock.
FakeArea FakeMemberServer::area(const QString &ASerial, const QString &AId, int AArea)
{
    QMutexLocker l(&m_mutex);
    return m_areas[ASerial + QLatin1Char('|') + AId][AArea - 1];
}

void FakeMemberServer::setArea(const QString &ASerial, const QString &AId, int AArea, const FakeArea &AValue)
{
    QMutexLocker l(&m_mutex);
    m_areas[ASerial + QLatin1Char('|') + AId][AArea - 1] = AValue;
}

// Brings folders 01 to 10 in line with the switches and returns the root. A folder listed in
// MissingFolders is deleted with its contents. PASS calls this too, so a changed list takes effect
// at the next login.
QString FakeMemberServer::ftpRoot(const QString &AId)
{
    const QString root = m_dir.filePath(QStringLiteral("ftp/") + AId);
    QDir().mkpath(root);
    for (int i = 1; i <= 10; ++i) {
        const QString name = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        QMutexLocker l(&m_mutex);
        if (!m_sw.MissingFolders.contains(name))
            QDir(root).mkpath(name);
        else
            QDir(root + QLatin1Char('/') + name).removeRecursively();
    }
    return root;
}

QStringList FakeMemberServer::trace()
{
    QMutexLocker l(&m_mutex);
    return m_trace;
}

void FakeMemberServer::clearTrace()
{
    QMutexLocker l(&m_mutex);
    m_trace.clear();
    m_requests.clear();
}

QList<QByteArray> FakeMemberServer::requests()
{
    QMutexLocker l(&m_mutex);
    return m_requests;
}

// Takes m_mutex itself; the callers here do not hold it at that point.
void FakeMemberServer::addTrace(const QString &ALine)
{
    QMutexLocker l(&m_mutex);
    m_trace.append(ALine);
}

// A set ServerTime is returned unchanged, which makes the stamps in answers and areas predictable.
QString FakeMemberServer::now() const
{
    return m_sw.ServerTime.isEmpty() ? QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
                                     : m_sw.ServerTime;
}

// ------------------------------------------------------------------ HTTP

void FakeMemberServer::httpLoop()
{
    // One request is finished before the next is accepted, so DelayMs also holds up the clients
    // that follow.
    while (!m_stop) {
        const int fd = acceptWithin(m_httpFd, 200, m_stop);
        if (fd >= 0)
            serveHttp(fd);
    }
}

void FakeMemberServer::serveHttp(int AFd)
{
    Conn c(AFd, m_stop);
    // If several switches are set the first one here wins: WrongCertificate, then NameMismatch,
    // then Tls11Only.
    SSL_CTX *ctx = m_sw.WrongCertificate ? m_tls->wrongCtx
                   : m_sw.NameMismatch   ? m_tls->mismatchCtx
                   : m_sw.Tls11Only      ? m_tls->tls11Ctx
                                         : m_tls->goodCtx;
    if (!c.startTls(ctx)) {
        addTrace(QStringLiteral("TLS refused"));
        return;
    }
    QByteArray raw, line, first;
    // Collects the request line and header up to the empty line. A client that stops earlier is
    // still processed with the lines that arrived.
    while (c.readLine(line)) {
        raw += line + "\r\n";
        if (first.isEmpty())
            first = line;
        if (line.isEmpty())
            break;
    }
    if (raw.isEmpty()) {
        addTrace(QStringLiteral("no request"));
        return;
    }
    // Bytes sent behind the header are recorded as well, so a test can see them in requests().
    raw += c.drain(100);
    {
        QMutexLocker l(&m_mutex);
        m_requests.append(raw);
    }
    QString masked = QString::fromUtf8(first);
    // Hides the value in the trace up to the next "&" or blank; m_requests keeps the bytes as
    // received.
    masked.replace(QRegularExpression(QStringLiteral("fPa=[^& ]*")), QStringLiteral("fPa=***"));
    addTrace(QStringLiteral("REQ ") + masked);
    const QRegularExpressionMatch codeMatch = QRegularExpression(QStringLiteral("Scode=(\\d+)")).match(masked);
    // A DropCode of 0 hits every request, any other value only requests whose Scode equals it.
    const bool dropThis = m_sw.DropCode == 0 || (codeMatch.hasMatch() && codeMatch.captured(1).toInt() == m_sw.DropCode);
    // The connection breaks before answer() runs, so the areas stay unchanged.
    if (m_sw.DropBeforeApply && dropThis) {
        c.close(false);
        return;
    }
    bool applied = false;
    const QByteArray out = answer(QString::fromUtf8(first), applied);
    // Here the change has already been made, but the client does not learn of it. Together with
    // the case above this lets a test cover both meanings of a lost answer.
    if (m_sw.DropAfterApply && dropThis) {
        c.close(false);
        return;
    }
    if (m_sw.DelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_sw.DelayMs));
    c.writeAll(out);
    c.close();
}

// Reads the parameters from the request line, applies the change its Scode asks for and returns
// the complete response. Any result other than "000" leaves the area values as they are.
QByteArray FakeMemberServer::answer(const QString &ARequestLine, bool &AApplied)
{
    QString q = ARequestLine;
    q.remove(QRegularExpression(QStringLiteral("^GET /request\\.php\\?")));
    q.remove(QRegularExpression(QStringLiteral(" HTTP/1\\.0$")));
    QMap<QString, QString> p;
    for (const QString &part : q.split(QLatin1Char('&'))) {
        // Parts without "=" or without a name are skipped; if a name comes twice, the later value
        // wins.
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0)
            p.insert(part.left(eq), unescape(part.mid(eq + 1)));
    }
    const int code = p.value(QStringLiteral("Scode")).toInt();
    // A result set for this code goes before the general one, and empty means success.
    QString result = m_sw.ResultFor.value(code, m_sw.Result);
    if (result.isEmpty())
        result = QStringLiteral("000");
    const bool ok = result == QLatin1String("000");
    const int area = p.value(QStringLiteral("fSname")).toInt();
    const QString time = now();

    QStringList lines{QStringLiteral("HTTP/1.0 200 OK"), QStringLiteral("Content-Type: text/plain; charset=UTF-8"),
                      QStringLiteral("Connection: close"), QString()};
    const bool valueLine = code == 1810 || code == 1821 || code == 1824 || code == 1831 || code == 1834;
    if (valueLine) {
        QString value = time;
        // The other codes get digits only: "2024/04/01 09:05:00" becomes "20240401090500". On a
        // failed result the line is still sent, with an empty value.
        if (code != 1834)
            value = QString(time).remove(QRegularExpression(QStringLiteral("[^0-9]")));
        lines << label(QStringLiteral("Value"), 7) + (ok ? value : QString());
    }
    lines << label(QStringLiteral("Result"), 10) + result;

    // Held until the switch is done, since tests read and set areas from their own thread.
    QMutexLocker l(&m_mutex);
    auto &areas = m_areas[p.value(QStringLiteral("sSno")) + QLatin1Char('|') + p.value(QStringLiteral("sFName"))];
    if (ok) {
        AApplied = true;
        // An area outside 1 to 10, including the 0 of a missing or non-numeric fSname, gives null:
        // the answer still says "000" but no area changes.
        FakeArea *a = area >= 1 && area <= 10 ? &areas[area - 1] : nullptr;
        switch (code) {
        case 1721:
        case 1726: {
            const bool cloud = code == 1726;
            lines << label(QStringLiteral("FtpAdd"), 7) + host() << label(QStringLiteral("FtpPas"), 7) + ftpPassword()
                  << QStringLiteral("Areas:10");
            // All ten areas are listed, empty ones too; code 1726 adds three more lines to each.
            for (int i = 0; i < 10; ++i) {
                const FakeArea &x = areas[i];
                const QString folder = QStringLiteral("/%1").arg(i + 1, 2, 10, QLatin1Char('0'));
                lines << label(QStringLiteral("Folder"), 13) + folder << label(QStringLiteral("Name"), 10) + b64(x.DataName)
                      << label(QStringLiteral("Nendo"), 10) + x.Nendo << label(QStringLiteral("Kishu"), 11) + x.Kishu
                      << label(QStringLiteral("Kimatu"), 11) + x.Kimatu << label(QStringLiteral("UpDay"), 10) + x.UpDay
                      << label(QStringLiteral("Pass"), 10) + x.Password << label(QStringLiteral("Version"), 12) + x.Ver
                      << label(QStringLiteral("DnDay"), 10) + x.DnDay;
                if (cloud)
                    lines << label(QStringLiteral("Share"), 13) + x.Share << label(QStringLiteral("OpName"), 14) + x.OpB64
                          << label(QStringLiteral("PcName"), 14) + x.PcB64;
            }
            break;
        }
        case 1731:
            if (a) {
                a->Share = p.value(QStringLiteral("fShare"));
                // The two names are kept only with share "2"; any other value clears them.
                a->OpB64 = a->Share == QLatin1String("2") ? p.value(QStringLiteral("fOpName")) : QString();
                a->PcB64 = a->Share == QLatin1String("2") ? p.value(QStringLiteral("fPcName")) : QString();
            }
            break;
        case 1752:
        case 1754:
            // Resets the record alone. Files in the area's FTP folder stay where they are.
            if (a)
                *a = FakeArea();
            break;
        case 1834:
            if (a) {
                a->Share = QStringLiteral("2");
                a->OpB64 = p.value(QStringLiteral("fOpName"));
                a->PcB64 = p.value(QStringLiteral("fPcName"));
                // The same time as in the Value line, so the client can compare the two.
                a->UpDay = time;
            }
            break;
        case 1810:
        case 1821:
        case 1824:
            if (a) {
                // Stored decoded and encoded again for the list, unlike OpB64 and PcB64, which are
                // kept and returned just as received.
                a->DataName = unb64(p.value(QStringLiteral("fSg")));
                a->Nendo = p.value(QStringLiteral("fNe"));
                a->Kishu = fromDigits(p.value(QStringLiteral("fKis")));
                a->Kimatu = fromDigits(p.value(QStringLiteral("fKie")));
                a->Password = p.value(QStringLiteral("fPa"));
                a->Ver = p.value(QStringLiteral("fYobi"));
                a->UpDay = time;
                // The zero date stands until code 1831 stamps the area.
                a->DnDay = QStringLiteral("0000/00/00 00:00:00");
                // Only 1824 touches the share fields here; 1810 and 1821 leave them as they were.
                if (code == 1824) {
                    a->Share = QStringLiteral("1");
                    a->OpB64.clear();
                    a->PcB64.clear();
                }
            }
            break;
        case 1831:
            if (a)
                a->DnDay = time;
            break;
        default:
            break;
        }
    }
    l.unlock();

    // Garbling replaces the status line and the empty separator line too. The length varies with
    // the original: the 15 characters of the status line give 15 % 7 + 1 = 2 repeats, "#%&#%&".
    if (m_sw.Garbled)
        for (QString &s : lines)
            s = QStringLiteral("#%&").repeated(int(s.size() % 7) + 1);
    if (m_sw.ShortAnswer)
        lines = lines.mid(0, 1);
    // Negative means no cut, and 0 leaves no line at all. This comes after ShortAnswer, so it can
    // only shorten further.
    if (m_sw.DropAfterLines >= 0)
        lines = lines.mid(0, m_sw.DropAfterLines);
    QByteArray out;
    for (int i = 0; i < m_sw.LeadingEmptyLines; ++i)
        out += "\r\n";
    for (const QString &s : lines)
        out += s.toUtf8() + "\r\n";
    return out;
}

// ------------------------------------------------------------------- FTP

void FakeMemberServer::ftpLoop()
{
    // A client may keep its control connection open for long, so each gets a thread of its own.
    // The thread objects stay in m_conns until stop() joins them.
    while (!m_stop) {
        const int fd = acceptWithin(m_ftpFd, 200, m_stop);
        if (fd >= 0)
            m_conns.emplace_back([this, fd] { serveFtp(fd); });
    }
}

void FakeMemberServer::serveFtp(int AFd)
{
    Conn c(AFd, m_stop);
    auto reply = [&](const QByteArray &r) { return c.writeAll(r + "\r\n"); };
    reply("220 member FTP ready");
    QString user, root, cwd = QStringLiteral("/"), renameFrom;
    bool loggedIn = false, protP = false;
    int pasvFd = -1;
    // Read once per session, so a change of this switch applies from the next connection on.
    const FakeFtpTls tlsMode = m_sw.FtpTls;
    // Maps a client path to a real one below root, or returns an empty string and leaves AVirtual
    // alone. With cwd "/01", "a.dat" becomes "/01/a.dat". cleanPath folds "/01/../02" to "/02";
    // what still contains ".." is refused, even within a file name. root is set at login, so
    // commands that use this come after the login check.
    auto resolve = [&](const QString &APath, QString *AVirtual = nullptr) -> QString {
        QString v = APath.startsWith(QLatin1Char('/')) ? APath : cwd + QLatin1Char('/') + APath;
        v = QDir::cleanPath(v);
        if (v.contains(QLatin1String("..")) || !v.startsWith(QLatin1Char('/')))
            return QString();
        if (AVirtual)
            *AVirtual = v;
        return root + v;
    };
    // Accepts the one data connection of a transfer and adds TLS after PROT P. The listener is
    // closed either way, so every transfer needs a new EPSV or PASV. Null means no listener, no
    // client within 10 seconds or a failed handshake.
    auto openData = [&]() -> std::unique_ptr<Conn> {
        if (pasvFd < 0)
            return nullptr;
        const int fd = acceptWithin(pasvFd, 10000, m_stop);
        ::close(pasvFd);
        pasvFd = -1;
        if (fd < 0)
            return nullptr;
        auto d = std::make_unique<Conn>(fd, m_stop);
        if (protP && !d->startTls(m_tls->goodCtx))
            return nullptr;
        return d;
    };
    QByteArray raw;
    // Set by a transfer that ends the session without its final answer.
    bool hangUp = false;
    while (!hangUp && c.readLine(raw)) {
        const QString line = QString::fromUtf8(raw);
        const qsizetype sp = line.indexOf(QLatin1Char(' '));
        const QString cmd = (sp < 0 ? line : line.left(sp)).toUpper();
        const QString arg = sp < 0 ? QString() : line.mid(sp + 1);
        addTrace(QStringLiteral("FTP ") + (cmd == QLatin1String("PASS") ? QStringLiteral("PASS ***") : line));
        if (cmd == QLatin1String("AUTH")) {
            if (tlsMode == FakeFtpTls::Off) {
                reply("502 AUTH not available");
            } else {
                // This answer has to go out unencrypted, because the client starts its handshake
                // only after reading it.
                reply("234 AUTH TLS OK");
                if (!c.startTls(m_tls->goodCtx))
                    break;
            }
        } else if (cmd == QLatin1String("USER")) {
            if (tlsMode == FakeFtpTls::Required && !c.secure()) {
                reply("530 TLS required");
                continue;
            }
            user = arg;
            reply("331 Password required");
        } else if (cmd == QLatin1String("PASS")) {
            if (!user.isEmpty() && arg == ftpPassword()) {
                loggedIn = true;
                // Each user name has its own folder tree, which is brought up to date here.
                root = ftpRoot(user);
                reply("230 Logged in");
            } else {
                reply("530 Login incorrect");
            }
        } else if (cmd == QLatin1String("QUIT")) {
            reply("221 Bye");
            // From here on a login is required; the branches below rely on root being set.
            break;
        } else if (!loggedIn) {
            if (cmd == QLatin1String("PBSZ") || cmd == QLatin1String("PROT"))
                reply("200 OK");
            else
                reply("530 Please log in");
        } else if (cmd == QLatin1String("PBSZ")) {
            reply("200 PBSZ=0");
        } else if (cmd == QLatin1String("PROT")) {
            protP = arg.trimmed().toUpper() == QLatin1String("P");
            reply("200 PROT OK");
        } else if (cmd == QLatin1String("PWD")) {
            reply("257 \"" + cwd.toUtf8() + "\" is the current directory");
        } else if (cmd == QLatin1String("CWD")) {
            QString v;
            const QString real = resolve(arg, &v);
            if (!real.isEmpty() && QFileInfo(real).isDir()) {
                cwd = v;
                reply("250 OK");
            } else {
                reply("550 No such directory");
            }
        } else if (cmd == QLatin1String("TYPE") || cmd == QLatin1String("NOOP") || cmd == QLatin1String("MODE") ||
                   cmd == QLatin1String("STRU")) {
            reply("200 OK");
        } else if (cmd == QLatin1String("SYST")) {
            reply("215 UNIX Type: L8");
        } else if (cmd == QLatin1String("REST")) {
            reply("350 Restarting at " + arg.toUtf8());
        } else if (cmd == QLatin1String("SIZE")) {
            QString v;
            const QString real = resolve(arg, &v);
            const QFileInfo fi(real);
            if (real.isEmpty() || !fi.isFile()) {
                reply("550 No such file");
                continue;
            }
            // SizeOverride goes first. Otherwise WrongSizeAfterStor reports one byte too many, 501
            // for 500, but only for paths noted by STOR.
            qint64 size = fi.size();
            QMutexLocker l(&m_mutex);
            if (m_sw.SizeOverride >= 0)
                size = m_sw.SizeOverride;
            else if (m_sw.WrongSizeAfterStor && m_stored.contains(v))
                size += 1;
            l.unlock();
            reply("213 " + QByteArray::number(size));
        } else if (cmd == QLatin1String("EPSV") || cmd == QLatin1String("PASV")) {
            // A listener from an earlier command that no transfer used is closed, or its
            // descriptor would leak.
            if (pasvFd >= 0)
                ::close(pasvFd);
            // PASV sends the port as two bytes: 50000 becomes 195,80, since 195 * 256 + 80 =
            // 50000.
            int port = 0;
            pasvFd = listenLocal(port);
            if (cmd == QLatin1String("EPSV"))
                reply("229 Entering Extended Passive Mode (|||" + QByteArray::number(port) + "|)");
            else
                reply("227 Entering Passive Mode (127,0,0,1," + QByteArray::number(port / 256) + "," +
                      QByteArray::number(port % 256) + ")");
        } else if (cmd == QLatin1String("RETR")) {
            const QString real = resolve(arg);
            QFile f(real);
            if (real.isEmpty() || !f.open(QIODevice::ReadOnly)) {
                reply("550 No such file");
                continue;
            }
            // Sent before the data connection is accepted, as a client may wait for it before it
            // begins TLS there.
            reply("150 Opening BINARY mode data connection");
            std::unique_ptr<Conn> d = openData();
            if (!d) {
                reply("425 No data connection");
                continue;
            }
            // Negative means no limit. With 300000 the loop sends 262144 and then 37856 bytes and
            // stops, and the final answer is still 226, so only the size gives the cut away.
            qint64 limit = m_sw.DropRetrAfter;
            qint64 sent = 0;
            bool good = true;
            while (good) {
                qint64 want = 1 << 18;
                if (limit >= 0)
                    want = std::min(want, limit - sent);
                if (want <= 0)
                    break;
                const QByteArray chunk = f.read(want);
                if (chunk.isEmpty())
                    break;
                good = d->writeAll(chunk);
                sent += chunk.size();
            }
            // The end of the data connection marks the end of the file, so it is closed before the
            // final answer.
            d->close();
            if (good && m_sw.HangUpAfterRetr) {
                hangUp = true;
                continue;
            }
            reply(good ? "226 Transfer complete" : "426 Transfer aborted");
        } else if (cmd == QLatin1String("STOR")) {
            QString v;
            const QString real = resolve(arg, &v);
            // The parent folder must already exist, so an upload into a folder listed in
            // MissingFolders gets 553.
            if (real.isEmpty() || !QFileInfo(QFileInfo(real).path()).isDir()) {
                reply("553 Cannot store there");
                continue;
            }
            QFile f(real);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                reply("553 Cannot store there");
                continue;
            }
            reply("150 Ok to send data");
            std::unique_ptr<Conn> d = openData();
            if (!d) {
                reply("425 No data connection");
                continue;
            }
            std::unique_ptr<char[]> buf(new char[1 << 18]);
            long n;
            bool good = true;
            const qint64 limit = m_sw.DropStorAfter;
            qint64 taken = 0;
            while ((n = d->readSome(buf.get(), 1 << 18)) > 0) {
                // After one failed write good stays false, but reading goes on so that the client
                // can finish sending and receive the 451.
                good = f.write(buf.get(), n) == n && good;
                taken += n;
                // Checked after the whole block is written, so the file can exceed the limit by
                // part of a block. The session then ends without a final answer.
                if (limit >= 0 && taken >= limit) {
                    hangUp = true;
                    break;
                }
            }
            // Closing writes out buffered data, so that the size noted below is complete. It is
            // noted for a cut upload too.
            f.close();
            d->close();
            {
                QMutexLocker l(&m_mutex);
                m_stored.insert(v, f.size());
            }
            if (hangUp)
                continue;
            // Success needs both complete writes and a proper end of data; n is -1 after an error
            // or time-out.
            reply(good && n == 0 ? "226 Transfer complete" : "451 Store failed");
        } else if (cmd == QLatin1String("DELE")) {
            const QString real = resolve(arg);
            reply(!real.isEmpty() && QFile::remove(real) ? "250 Deleted" : "550 Cannot delete");
        } else if (cmd == QLatin1String("RNFR")) {
            renameFrom = resolve(arg);
            reply(!renameFrom.isEmpty() && QFileInfo::exists(renameFrom) ? "350 Ready for RNTO" : "550 No such file");
        } else if (cmd == QLatin1String("RNTO")) {
            QString v;
            const QString to = resolve(arg, &v);
            // QFile::rename does not replace an existing file, so the target is removed first.
            QFile::remove(to);
            reply(!to.isEmpty() && QFile::rename(renameFrom, to) ? "250 Renamed" : "550 Rename failed");
            QMutexLocker l(&m_mutex);
            // The new name loses its upload mark, so WrongSizeAfterStor does not alter the size
            // reported for a file renamed into place.
            m_stored.remove(v);
        } else {
            reply("502 Command not implemented");
        }
    }
    // Closes a listener that was opened but not used; the control connection is closed by the
    // destructor of c.
    if (pasvFd >= 0)
        ::close(pasvFd);
}

} // namespace tvtest
