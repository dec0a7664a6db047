#pragma once
// The transfer layer of the packages: FTP in passive binary mode over
// libcurl, with 64-bit sizes, streamed files, progress and cancel, and
// explicit TLS as the settings ask ("try": used and verified when the server
// offers it; "required": no transfer without it).
//
// One object keeps one control connection for the commands of one transfer.
// Every command answers true on success; lastError() then tells what failed
// (never a password).
#include "communication/TusinSettings.h"

#include <QString>

#include <atomic>
#include <functional>

// Bytes done and bytes in all (0 when unknown); answering false cancels.
using TTusinFtpProgress = std::function<bool(qint64 ADone, qint64 ATotal)>;

class TTusinFtp {
public:
    TTusinFtp(const TTusinSettings &ASettings, const QString &AHost, const QString &AUser, const QString &APassword);
    ~TTusinFtp();
    TTusinFtp(const TTusinFtp &) = delete;
    TTusinFtp &operator=(const TTusinFtp &) = delete;

    // Logs on.
    bool Connect();
    // Makes AFolder ("/01") the folder of the following names; false when
    // the server has no such folder.
    bool ChangeDir(const QString &AFolder);
    // Size of a file of the current folder; -1 when it is missing.
    qint64 Size(const QString &AName);
    bool Rename(const QString &AFrom, const QString &ATo);
    bool Delete(const QString &AName);
    // Stores the whole local file under AName (no append, no restart).
    bool Store(const QString &ALocalFile, const QString &AName, const TTusinFtpProgress &AProgress = {});
    // Retrieves AName into ALocalFile (replaced). AExpectedSize (from Size)
    // must arrive whole; a short or failed download leaves no local file.
    bool Retrieve(const QString &AName, const QString &ALocalFile, qint64 AExpectedSize,
                  const TTusinFtpProgress &AProgress = {});
    // Ends the session.
    void Quit();
    // Stops a running Store or Retrieve from any thread.
    void Cancel() { FCancel = true; }
    bool Cancelled() const { return FCancel; }
    // Whether the control connection runs over TLS.
    bool Secure() const { return FSecure; }
    const QString &lastError() const { return FLastError; }

private:
    struct Impl;
    bool perform(const QString &APath, const std::function<void(void *)> &ASetup, bool AKeepError = false);
    QString url(const QString &APath) const;

    TTusinSettings FSettings;
    QString FHost, FUser, FPassword;
    QString FFolder;
    void *FCurl = nullptr;
    std::atomic_bool FCancel{false};
    bool FSecure = false;
    QString FLastError;
    long FLastCode = 0;
};
