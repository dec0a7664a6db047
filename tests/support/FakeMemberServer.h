#pragma once
// A member server for the communication tests, run in-process: the control
// requests over TLS (HTTP/1.0 lines) and an FTP server in passive mode with
// optional AUTH TLS, both on 127.0.0.1 with system-chosen ports. The
// certificates are self-signed and made when the server is created; caFile()
// trusts the server's own certificate (and the one of the name-mismatch
// switch), never the "wrong" one.
//
// It keeps ten areas per serial and ID and changes them as the requests
// imply, stores the area files under a temporary folder per ID, and records
// every request line and FTP command in a trace (passwords masked).
#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tvtest {

struct FakeArea {
    QString DataName; // plain text
    QString Nendo;
    QString Kishu = QStringLiteral("0000/00/00 00:00:00");
    QString Kimatu = QStringLiteral("0000/00/00 00:00:00");
    QString UpDay = QStringLiteral("0000/00/00 00:00:00");
    QString Password;
    QString Ver;
    QString DnDay = QStringLiteral("0000/00/00 00:00:00");
    QString Share = QStringLiteral("1");
    QString OpB64; // Base64 of operator and computer as sent
    QString PcB64;
};

enum class FakeFtpTls { Off, Offered, Required };

struct FakeSwitches {
    QString Result;                // result of every request ("" = "000")
    QMap<int, QString> ResultFor;  // result of one request code
    bool DropBeforeApply = false;  // close without an answer, nothing changed
    bool DropAfterApply = false;   // apply, then close without an answer
    int DropCode = 0;              // the drops hit only this request code (0: all)
    int DropAfterLines = -1;       // send this many answer lines, then close
    bool Garbled = false;          // lines of noise in place of the answer
    bool ShortAnswer = false;      // only the status line
    int DelayMs = 0;               // wait before answering
    int LeadingEmptyLines = 0;
    bool WrongCertificate = false; // a certificate nobody trusts
    bool NameMismatch = false;     // a trusted certificate for another name
    bool Tls11Only = false;
    QString ServerTime;            // "yyyy/mm/dd hh:nn:ss" of stamps; "" = now
    // FTP
    FakeFtpTls FtpTls = FakeFtpTls::Off;
    bool WrongSizeAfterStor = false; // SIZE of a just stored file is one more
    qint64 DropRetrAfter = -1;       // RETR sends this many bytes, then "226"
    bool HangUpAfterRetr = false;    // RETR sends the whole file, then closes the control connection unanswered
    qint64 DropStorAfter = -1;       // STOR takes this many bytes, then closes both connections unanswered
    qint64 SizeOverride = -1;        // SIZE answers this for every file
    QStringList MissingFolders;      // area folders ("05") that do not exist
};

class FakeMemberServer {
public:
    FakeMemberServer();
    ~FakeMemberServer();

    bool start();
    void stop();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int httpPort() const { return m_httpPort; }
    int ftpPort() const { return m_ftpPort; }
    QString caFile() const { return m_caFile; }
    QString ftpPassword() const { return QStringLiteral("FtpPass01"); }

    // Switches; change them only between requests.
    FakeSwitches &switches() { return m_sw; }

    FakeArea area(const QString &ASerial, const QString &AId, int AArea);
    void setArea(const QString &ASerial, const QString &AId, int AArea, const FakeArea &AValue);
    // Folder of an ID's area files (its area folders "01".."10" inside).
    QString ftpRoot(const QString &AId);

    QStringList trace();
    void clearTrace();
    // The raw bytes of every control request received.
    QList<QByteArray> requests();

private:
    struct Tls;
    void httpLoop();
    void ftpLoop();
    void serveHttp(int AFd);
    void serveFtp(int AFd);
    QByteArray answer(const QString &ARequestLine, bool &AApplied);
    void addTrace(const QString &ALine);
    QString now() const;

    FakeSwitches m_sw;
    QTemporaryDir m_dir;
    QString m_caFile;
    std::unique_ptr<Tls> m_tls;
    int m_httpFd = -1, m_ftpFd = -1;
    int m_httpPort = 0, m_ftpPort = 0;
    std::atomic_bool m_stop{false};
    std::thread m_httpThread, m_ftpThread;
    std::vector<std::thread> m_conns;
    QMutex m_mutex;
    QMap<QString, std::array<FakeArea, 10>> m_areas;
    QStringList m_trace;
    QList<QByteArray> m_requests;
    QMap<QString, qint64> m_stored; // files stored last (for the size switch)
};

} // namespace tvtest
