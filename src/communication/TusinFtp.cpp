/*
 * Runs FTP commands and file transfers through one libcurl handle. Each command passes perform() a
 * path and a setup function; perform() resets the handle, sets the common options, lets the setup
 * add its own and runs the result. Connect comes first, since it clears the cancel and TLS flags,
 * then ChangeDir, which sets the folder that the other commands put before their names. A transfer
 * watches the cancel flag through its progress callback.
 */
#include "communication/TusinFtp.h"

#include "communication/TusinChannel.h"

#include <curl/curl.h>

#include <QFile>

#include <cstring>

namespace {

// Owns a list of raw FTP commands. libcurl keeps only the pointer, so the list must outlive the
// perform() call that uses it.
struct Slist {
    curl_slist *p = nullptr;
    ~Slist() { curl_slist_free_all(p); }
    void add(const QByteArray &s) { p = curl_slist_append(p, s.constData()); }
};

// Feeds an upload. Zero tells libcurl that the file has ended, so a read error must return the
// abort code instead, or a cut-off file would pass as complete.
size_t readFile(char *ptr, size_t size, size_t n, void *state)
{
    auto *f = static_cast<QFile *>(state);
    const qint64 got = f->read(ptr, qint64(size * n));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

// libcurl fails the transfer when the count returned differs from the count offered, so a full
// disk ends the download.
size_t writeFile(char *ptr, size_t size, size_t n, void *state)
{
    auto *f = static_cast<QFile *>(state);
    const qint64 put = f->write(ptr, qint64(size * n));
    return put < 0 ? 0 : size_t(put);
}

// Takes the place of libcurl's default, which writes received data to standard output.
size_t discard(char *, size_t size, size_t n, void *)
{
    return size * n;
}

// Borrows the callback and the flag for the length of one perform() call.
struct ProgressState {
    const TTusinFtpProgress *cb;
    std::atomic_bool *cancel;
    bool upload;
};

// Any non-zero result makes libcurl abort. The flag is tested before the callback, so Cancel works
// without one. A callback answering false sets the flag too, which is how Store and Retrieve know
// to report "cancelled".
int progressFn(void *state, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *s = static_cast<ProgressState *>(state);
    if (*s->cancel)
        return 1;
    if (s->cb && *s->cb) {
        const bool go = s->upload ? (*s->cb)(ulnow, ultotal) : (*s->cb)(dlnow, dltotal);
        if (!go) {
            *s->cancel = true;
            return 1;
        }
    }
    return 0;
}

} // namespace

TTusinFtp::TTusinFtp(const TTusinSettings &ASettings, const QString &AHost, const QString &AUser,
                     const QString &APassword)
    : FSettings(ASettings), FHost(AHost), FUser(AUser), FPassword(APassword)
{
    // A failed init leaves a null handle, which perform() reports on the first command.
    FCurl = curl_easy_init();
}

TTusinFtp::~TTusinFtp()
{
    Quit();
}

// Nothing separates port and path, so APath must begin with a slash: port 21 and "/01/a" end in
// ":21/01/a". FFolder supplies that slash once ChangeDir has succeeded.
QString TTusinFtp::url(const QString &APath) const
{
    return QStringLiteral("ftp://%1:%2%3").arg(FHost).arg(FSettings.FtpPort).arg(APath);
}

bool TTusinFtp::perform(const QString &APath, const std::function<void(void *)> &ASetup, bool AKeepError)
{
    CURL *c = static_cast<CURL *>(FCurl);
    if (!c) {
        FLastError = QStringLiteral("no connection handle");
        return false;
    }
    if (!IsPlainHostName(FHost)) {
        FLastError = QStringLiteral("no FTP host");
        return false;
    }
    // Drops the options of the previous command, such as its upload mode or command list, but
    // keeps the open connection, so the next command can go on in the same session.
    curl_easy_reset(c);
    const QByteArray u = url(APath).toUtf8();
    const QByteArray user = FUser.toUtf8(), pass = FPassword.toUtf8(), ca = FSettings.CaFile.toLocal8Bit();
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(FSettings.ConnectTimeoutMs));
    // libcurl wants whole seconds here: 2500 ms becomes 2, and 400 ms becomes 1 rather than 0. For
    // the low-speed time below, 0 would switch the stall check off.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, FSettings.ReadTimeoutMs / 1000)));
    // A stalled data connection fails after the read time-out.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(std::max(1, FSettings.ReadTimeoutMs / 1000)));
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    // Sends the full path with the file command itself, without changing directory first.
    // ChangeDir overrides this, because it needs the server to confirm the folder.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    // CURLUSESSL_ALL fails the command when the server refuses TLS; CURLUSESSL_TRY goes on
    // unencrypted.
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     long(FSettings.FtpTls == TTusinFtpTls::Required ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    // Comes after the common options so that a command can replace them, as Retrieve does with the
    // write function.
    ASetup(c);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &FLastCode);
    if (rc != CURLE_OK) {
        if (!AKeepError)
            FLastError = QString::fromUtf8(curl_easy_strerror(rc));
        return false;
    }
    FLastError.clear();
    return true;
}

bool TTusinFtp::Connect()
{
    // Only this line clears the flag. After a cancel, each further Store or Retrieve on this
    // object aborts until Connect is called again.
    FCancel = false;
    FSecure = false;
    // The server's "234" answer to AUTH TLS tells that the session is secured.
    auto watch = [](CURL *, curl_infotype type, char *data, size_t size, void *state) -> int {
        // The data is not null-terminated, so the length is checked before the comparison.
        if (type == CURLINFO_HEADER_IN && size >= 4 && std::memcmp(data, "234 ", 4) == 0)
            *static_cast<bool *>(state) = true;
        return 0;
    };
    using WatchFn = int (*)(CURL *, curl_infotype, char *, size_t, void *);
    const WatchFn fn = watch;
    return perform(QStringLiteral("/"), [&](void *c) {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, fn);
        curl_easy_setopt(c, CURLOPT_DEBUGDATA, &FSecure);
        // libcurl calls the debug function only in verbose mode. The next command's reset removes
        // the watcher, so FSecure keeps what was seen during Connect.
        curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    });
}

// "01" and "/01" both become "/01/". FFolder changes only on success, so after a failure names
// still refer to the previous folder.
bool TTusinFtp::ChangeDir(const QString &AFolder)
{
    QString folder = AFolder;
    if (!folder.startsWith(QLatin1Char('/')))
        folder.prepend(QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // A directory URL makes curl walk into it with CWD.
    const QString path = folder;
    const bool ok = perform(path, [](void *c) {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    });
    if (ok)
        FFolder = folder;
    return ok;
}

// Without a body libcurl asks for the file's size instead of fetching it. -1 also stands for a
// failed connection or a size the server did not tell.
qint64 TTusinFtp::Size(const QString &AName)
{
    const bool ok = perform(FFolder + AName, [](void *c) { curl_easy_setopt(c, CURLOPT_NOBODY, 1L); });
    if (!ok)
        return -1;
    curl_off_t len = -1;
    if (curl_easy_getinfo(static_cast<CURL *>(FCurl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) != CURLE_OK)
        return -1;
    return qint64(len);
}

// The two commands go out in this order before the transfer stage, and an error reply to either
// fails the call. They bypass the URL, so each name carries the folder itself.
bool TTusinFtp::Rename(const QString &AFrom, const QString &ATo)
{
    Slist q;
    q.add("RNFR " + (FFolder + AFrom).toUtf8());
    q.add("RNTO " + (FFolder + ATo).toUtf8());
    return perform(FFolder, [&](void *c) {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(c, CURLOPT_QUOTE, q.p);
    });
}

bool TTusinFtp::Delete(const QString &AName)
{
    Slist q;
    q.add("DELE " + (FFolder + AName).toUtf8());
    return perform(FFolder, [&](void *c) {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(c, CURLOPT_QUOTE, q.p);
    });
}

bool TTusinFtp::Store(const QString &ALocalFile, const QString &AName, const TTusinFtpProgress &AProgress)
{
    QFile f(ALocalFile);
    if (!f.open(QIODevice::ReadOnly)) {
        FLastError = QStringLiteral("the local file cannot be read");
        return false;
    }
    ProgressState ps{&AProgress, &FCancel, true};
    const bool ok = perform(FFolder + AName, [&](void *c) {
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, readFile);
        curl_easy_setopt(c, CURLOPT_READDATA, &f);
        // The size also gives the progress callback its total.
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(f.size()));
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progressFn);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ps);
    });
    // Replaces libcurl's general abort message.
    if (!ok && FCancel)
        FLastError = QStringLiteral("cancelled");
    return ok;
}

bool TTusinFtp::Retrieve(const QString &AName, const QString &ALocalFile, qint64 AExpectedSize,
                         const TTusinFtpProgress &AProgress)
{
    QFile f(ALocalFile);
    // Truncating empties an existing local file before the server is asked, so its old content is
    // lost even when the download fails.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FLastError = QStringLiteral("the local file cannot be written");
        return false;
    }
    ProgressState ps{&AProgress, &FCancel, false};
    bool ok = perform(FFolder + AName, [&](void *c) {
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeFile);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &f);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progressFn);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ps);
    });
    // Closing writes out buffered data, so a write error may show only now; the check must follow
    // it.
    f.close();
    if (ok && f.error() != QFile::NoError) {
        ok = false;
        FLastError = QStringLiteral("the local file cannot be written");
    }
    // A negative AExpectedSize skips this check. With 1000 expected and 900 received, the download
    // fails and the file is removed below.
    if (ok && AExpectedSize >= 0 && f.size() != AExpectedSize) {
        ok = false;
        FLastError = QStringLiteral("the download is %1 bytes, %2 expected").arg(f.size()).arg(AExpectedSize);
    }
    if (!ok) {
        if (FCancel)
            FLastError = QStringLiteral("cancelled");
        QFile::remove(ALocalFile);
    }
    return ok;
}

// May be called twice, as the destructor does after an explicit Quit. Later commands fail for lack
// of a handle, and Connect does not make a new one.
void TTusinFtp::Quit()
{
    if (FCurl) {
        // Cleaning up the handle sends QUIT on its open connection.
        curl_easy_cleanup(static_cast<CURL *>(FCurl));
        FCurl = nullptr;
    }
}
