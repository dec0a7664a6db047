// seisyou-restore: the embedded engine's restore of a stand-alone
// installation, in a process of its own. A full disk can make the engine end
// the process that runs it; here that ends this helper and not the program,
// which reads the outcome from the exit code.
//
//   seisyou-restore [--no-index] [--page-size N] [--buffers N] BACKUP DATABASE
//   seisyou-restore --online DATABASE
//   seisyou-restore --end-backup DATABASE
//
// The second form brings a database a killed job left shut down back online,
// the third ends the lock for a physical backup a killed copy left on it
// (fb::EndLeftBackupLock), for the look at its folder, which kills the helper
// when the engine does not answer in time (a killed program can leave the
// engine's lock table of the file stuck): the program's own engine would wait
// for good.
//
// User and password come from ISC_USER and ISC_PASSWORD (never from the
// command line). The service's verbose lines go to stdout as they come; a
// failure writes its ISC codes on the first line of stderr and the engine's
// text below, and exits with 1. DATABASE must not exist (a restore's).
#include "platform/fb/BackupLock.h"
#include "platform/fb/Error.h"
#include "platform/fb/Services.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <unistd.h>

namespace {

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitEngineAbort = 3;

void writeError(const QList<int> &ACodes, const QString &AText)
{
    QStringList codes;
    for (int c : ACodes)
        codes << QString::number(c);
    std::fprintf(stderr, "%s\n%s\n", codes.join(QLatin1Char(' ')).toUtf8().constData(), AText.toUtf8().constData());
    std::fflush(stderr);
}

// The engine's codes and words, or the error's own, for the program; the
// exit code of a failure.
int failed(const std::exception &AError)
{
    if (const auto *engine = dynamic_cast<const fb::Error *>(&AError))
        writeError(engine->codes(), engine->message());
    else
        writeError({}, QString::fromLocal8Bit(AError.what()));
    return ExitFailed;
}

// The services' own online of ADataBase; one online already counts as
// failed with the engine's code, for the program to tell.
int bringOnline(const QString &ADataBase)
{
    fb::Services service;
    int rc = 0;
    try {
        service.attach(QStringLiteral("service_mgr"), QString::fromLocal8Bit(qgetenv("ISC_USER")),
                       QString::fromLocal8Bit(qgetenv("ISC_PASSWORD")));
        service.bringOnline(ADataBase);
    } catch (const std::exception &e) {
        rc = failed(e);
    }
    service.detach();
    return rc;
}

// The end of a killed copy's lock of ADataBase for backup, when it is there.
int endBackupLock(const QString &ADataBase)
{
    fb::ConnectParams params(ADataBase, QString::fromLocal8Bit(qgetenv("ISC_USER")),
                             QString::fromLocal8Bit(qgetenv("ISC_PASSWORD")));
    params.localOnly = true;
    try {
        fb::EndLeftBackupLock(params, ADataBase);
    } catch (const std::exception &e) {
        return failed(e);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // What the engine throws past its own handlers ends this process at once,
    // without a core file; the parent takes the exit code as the failure.
    std::set_terminate([] {
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(ExitEngineAbort);
    });
    // A line at a time: the parent shows the progress while the restore runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    if (argc == 3 && (QByteArray(argv[1]) == "--online" || QByteArray(argv[1]) == "--end-backup")) {
        const QString db = QString::fromLocal8Bit(argv[2]);
        const int rc = QByteArray(argv[1]) == "--online" ? bringOnline(db) : endBackupLock(db);
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(rc);
    }

    fb::RestoreOptions options;
    options.replace = false;
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--no-index") {
            options.deactivateIndexes = true;
        } else if ((a == "--page-size" || a == "--buffers") && i + 1 < argc) {
            bool ok = false;
            const int n = QByteArray(argv[++i]).toInt(&ok);
            if (!ok || n <= 0) {
                writeError({}, QStringLiteral("bad number: %1").arg(QString::fromLocal8Bit(argv[i])));
                return ExitUsage;
            }
            (a == "--page-size" ? options.pageSize : options.pageBuffers) = n;
        } else {
            files << QString::fromLocal8Bit(a);
        }
    }
    if (files.size() != 2) {
        writeError({},
                   QStringLiteral("usage: seisyou-restore [--no-index] [--page-size N] [--buffers N] BACKUP DATABASE"));
        return ExitUsage;
    }

    int rc = 0;
    fb::Services service;
    try {
        service.attach(QStringLiteral("service_mgr"), QString::fromLocal8Bit(qgetenv("ISC_USER")),
                       QString::fromLocal8Bit(qgetenv("ISC_PASSWORD")));
        service.restore(files.at(0), files.at(1), options, [](const QString &line) {
            std::fputs(line.toUtf8().constData(), stdout);
            std::fputc('\n', stdout);
        });
        // The process ends soon after: not while the engine still closes the file.
        service.waitIdle();
    } catch (const std::exception &e) {
        rc = failed(e);
    }
    std::fflush(stdout);
    service.detach();
    // The restored file is closed and written. An orderly exit would unload
    // the engine while its last threads wind down, which can crash the
    // process after a restore that went well: end it here instead.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(rc);
}
