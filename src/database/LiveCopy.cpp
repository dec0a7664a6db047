#include "database/LiveCopy.h"

#include "database/DataSetHold.h"
#include "database/ShutdownLook.h"
#include "foundation/GlobalRecords.h"
#include "platform/fb/BackupLock.h"
#include "platform/fb/Database.h"
#include "platform/fb/DatabaseHeader.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/Services.h"
#include "platform/fb/Transaction.h"
#include "platform/os/InstanceLock.h"
#include "platform/os/PathMap.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TLiveCopyStepHook g_liveCopyHook;

const QLatin1String LcMarkEnd(".nb_.lock");
// Another copy of the same source holds its mark (the engine locks a file
// for one physical backup at a time): how long a copy waits for it.
constexpr int LcMarkWaitMs = 60000;
constexpr unsigned long LcMarkPollMs = 50;
// Room kept free beyond the copy itself.
constexpr qint64 LcSpareBytes = qint64(1) << 20;

void lcStep(const char *AStep)
{
    if (g_liveCopyHook)
        g_liveCopyHook(AStep);
}

QString lcSystemWords(const QString &AFile, int AError)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(AFile), QString::fromLocal8Bit(std::strerror(AError)));
}

// One statement in a transaction of its own.
void lcRunStatement(fb::Database &ADb, const QString &ASql)
{
    fb::Transaction tr(ADb);
    tr.start();
    fb::Query q(ADb, tr);
    q.setSql(ASql);
    q.executeImmediate();
    q.close();
    tr.commit();
}

// The name "~<name>.lc_" beside AName, in the form AName is given in.
QString lcBackupBeside(const QString &AName)
{
    const qsizetype slash = std::max(AName.lastIndexOf(QLatin1Char('/')), AName.lastIndexOf(QLatin1Char('\\')));
    return AName.left(slash + 1) + QLatin1Char('~') + AName.mid(slash + 1) + QStringLiteral(".lc_");
}

// The backup file goes whatever becomes of the logical copy.
class TLiveCopyBackup {
public:
    explicit TLiveCopyBackup(const QString &AEngineTo)
        : m_file(lcBackupBeside(AEngineTo)), m_local(PathMap::toLocal(m_file))
    {
        removeIfThere();
    }
    ~TLiveCopyBackup() { removeIfThere(); }
    TLiveCopyBackup(const TLiveCopyBackup &) = delete;
    TLiveCopyBackup &operator=(const TLiveCopyBackup &) = delete;
    // As the engine names it.
    const QString &file() const { return m_file; }

private:
    void removeIfThere() const
    {
        if (QFileInfo::exists(m_local))
            QFile::remove(m_local);
    }

    QString m_file;
    QString m_local;
};

// A source the engine cannot lock for a physical copy here (read-only, a
// server's file, a folder where no mark can be made): backed up and restored
// by the engine of ATarget (AFrom and ATo as it names them), fully validated,
// given the source's cache and write mode (ALocalTo: the copy as this
// computer reaches it).
void lcCopyLogically(const TEngineTarget &ATarget, const QString &AFrom, const QString &ATo, const QString &ALocalTo,
                     const fb::DatabaseHeader &ASource, QStringList *AProblems)
{
    TLiveCopyBackup backup(ATo);
    bool told = false;
    EngineBackup(ATarget, AFrom, backup.file(), [&told](const TEngineProgress &) {
        if (!told)
            lcStep("backup");
        told = true;
    });
    EngineRestore(ATarget, backup.file(), ATo, true, {}, nullptr, ASource.pageSize);
    if (EngineValidate(ATarget, ATo, AProblems) != TValidateVerdict::Sound) {
        if (AProblems->isEmpty())
            *AProblems << QStringLiteral("%1: validation failed").arg(QDir::toNativeSeparators(ATo));
        return;
    }
    // The restore leaves its own cache setting and the engine's write mode.
    fb::Services service;
    service.attach(ATarget.serviceName(), ATarget.User, ATarget.Password);
    service.setPageBuffers(ATarget.serviceFileName(ATo), ASource.pageBuffers);
    const std::optional<fb::DatabaseHeader> copy = fb::ReadDatabaseHeader(ALocalTo);
    if (!copy || copy->forcedWrites != ASource.forcedWrites)
        service.setForcedWrites(ATarget.serviceFileName(ATo), ASource.forcedWrites);
    service.detach();
}

// The bytes of AFrom into the new file ATo (made here, never one that is
// there), written through to the disk. The kernel copies them where it can.
bool lcCopyFileData(const QString &AFrom, const QString &ATo, QString *AWords)
{
    const int in = ::open(QFile::encodeName(AFrom).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *AWords = lcSystemWords(AFrom, errno);
        return false;
    }
    const int out = ::open(QFile::encodeName(ATo).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        *AWords = lcSystemWords(ATo, errno);
        ::close(in);
        return false;
    }
    // The source's mode (its group's write among it), whatever the umask.
    struct stat st {};
    if (::fstat(in, &st) == 0)
        ::fchmod(out, (st.st_mode & 0777) | S_IRUSR | S_IWUSR);
    bool kernel = true;
    std::vector<char> buffer;
    int error = 0;
    for (;;) {
        if (kernel) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(64) << 20, 0);
            if (n > 0)
                continue;
            if (n == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
                error = errno;
                break;
            }
            kernel = false; // not between these file systems: through a buffer
            buffer.resize(size_t(1) << 20);
        }
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                error = w < 0 ? errno : ENOSPC;
                break;
            }
            done += w;
        }
        if (error != 0)
            break;
    }
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    ::close(in);
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error != 0)
        *AWords = lcSystemWords(error == 0 ? AFrom : ATo, error);
    return error == 0;
}

QString lcRoomWords(const QStorageInfo &ADisk, qint64 ANeeded)
{
    return QStringLiteral("コピー先の空き容量が不足しているため、データのコピーは行えません。\r"
                          "ディスク：%1\r必要な空き容量：%2 MB 以上\r現在の空き容量：%3 MB")
        .arg(QDir::toNativeSeparators(ADisk.rootPath()))
        .arg((ANeeded + (1 << 20) - 1) >> 20)
        .arg(ADisk.bytesAvailable() >> 20);
}

// The mark of a copy that locks ALocalDb for its physical backup, had for
// the copy's length; false with AWords when another copy holds it longer
// than a copy takes or it cannot be made (AMade false then).
bool lcTakeMark(TFileLock &AMark, bool *AMade, QString *AWords)
{
    const QDeadlineTimer deadline(LcMarkWaitMs);
    for (;;) {
        switch (AMark.acquire()) {
        case TFileLock::Result::Taken:
            *AMade = true;
            return true;
        case TFileLock::Result::Failed:
            *AMade = false;
            *AWords = lcSystemWords(AMark.path(), AMark.error());
            return false;
        case TFileLock::Result::Held:
            break;
        }
        if (deadline.hasExpired()) {
            *AMade = true;
            *AWords =
                QStringLiteral("%1: another copy of this database runs").arg(QDir::toNativeSeparators(AMark.path()));
            return false;
        }
        QThread::msleep(LcMarkPollMs);
    }
}

// What a killed copy left on ALocalDb ended, when its mark is there and
// nobody holds it; the engine's words when the file stays locked for backup.
// A look (ANoAnswer given, its list) makes the engine's call within the time
// limit (EndBackupLockWithinTime) and leaves a file left shut down alone
// (the engine may be stuck on it); on no answer the words that name the programs
// to close go into ANoAnswer too.
QString lcEndKilledBackup(const QString &ALocalDb, const TEngineTarget &ATarget, QStringList *ANoAnswer = nullptr)
{
    TFileLock mark(CopyBackupMarkOf(ALocalDb));
    // Held: its copy runs; failed: no mark to act on.
    if (mark.acquire(TFileLock::Open::Existing) != TFileLock::Result::Taken)
        return QString();
    if (!QFileInfo(ALocalDb).isFile()) {
        mark.release();
        return QString();
    }
    if (ANoAnswer) {
        // The header on the disk keeps the shutdown of the lock's moment (the
        // engine writes the header's later changes to the delta file until the
        // lock ends): a file counts as left shut down while its shutdown mark
        // is there too (the look's bring-online did not answer, or a job has it).
        if (LeftShutDown(ALocalDb)
            && (QFileInfo::exists(ShutdownMarkOf(ALocalDb)) || QFileInfo(ShutdownMarkOf(ALocalDb)).isSymLink())) {
            mark.release();
            return QDir::toNativeSeparators(ALocalDb) + QStringLiteral(" is shut down");
        }
        const TEngineLookAnswer answer = EndBackupLockWithinTime(ATarget, ALocalDb);
        if (answer.Result == TEngineLookAnswer::Kind::NoAnswer) {
            // Left for the next look; the user is told what keeps the engine.
            mark.release();
            const QString text = EngineNoAnswerText(ALocalDb, ProgramsOnDataBase(ALocalDb));
            *ANoAnswer << text;
            return QDir::toNativeSeparators(ALocalDb) + QLatin1Char(' ') + text;
        }
        if (answer.Result == TEngineLookAnswer::Kind::Failed) {
            mark.release();
            return QDir::toNativeSeparators(ALocalDb) + QLatin1Char(' ') + answer.Words;
        }
    } else {
        try {
            fb::EndLeftBackupLock(ATarget.connectParams(ALocalDb), ALocalDb);
        } catch (const fb::Error &e) {
            mark.release();
            return QDir::toNativeSeparators(ALocalDb) + QLatin1Char(' ') + e.message();
        }
    }
    // The engine makes its delta file before it marks the lock in the header
    // and removes it after it marked the end: a kill in between leaves one
    // that it no longer reads and that keeps the next lock from being had.
    const QString delta = ALocalDb + QStringLiteral(".delta");
    if (QFileInfo::exists(delta) && !QFile::remove(delta)) {
        mark.release();
        return QDir::toNativeSeparators(delta) + QLatin1Char(' ') + QStringLiteral("cannot be removed");
    }
    mark.release(true);
    return QString();
}

// The physical copy: the engine locks the source's file for a backup (its
// pages then change only in the delta file beside it, so the file holds one
// moment of the database, every transaction committed before the lock), the
// file is copied, the lock ends, and the copy's header is set back to normal.
// Page size, cache, write mode and owner travel with the pages.
bool lcCopyPhysically(const TEngineTarget &ATarget, const QString &AFrom, const QString &ATo, TFileLock &AMark,
                      QString *AWords)
{
    fb::Database source;
    try {
        source.connect(ATarget.connectParams(AFrom));
    } catch (...) {
        // Nothing is locked yet (another program has the file, say): the
        // mark goes, and the next copy or look has nothing to end.
        AMark.release(true);
        throw;
    }
    lcRunStatement(source, QStringLiteral("ALTER DATABASE BEGIN BACKUP"));
    lcStep("backup");
    // A failed end leaves the mark unheld for the next look.
    const bool copied = lcCopyFileData(AFrom, ATo, AWords);
    lcRunStatement(source, QStringLiteral("ALTER DATABASE END BACKUP"));
    source.disconnect();
    AMark.release(true);
    if (!copied)
        return false;
    if (!fb::FinishPhysicalCopy(ATo, AWords))
        return false;
    // The copy checked more cheaply than by a validation: a sound header of
    // the source's page size that the engine attaches to.
    const std::optional<fb::DatabaseHeader> header = fb::ReadDatabaseHeader(ATo, AWords);
    if (!header)
        return false;
    fb::Database copy;
    copy.connect(ATarget.connectParams(ATo));
    fb::Transaction tr(copy, fb::TransactionKind::Snapshot);
    tr.setReadOnly(true);
    tr.start();
    fb::Query q(copy, tr);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS"));
    q.open();
    q.close();
    tr.commit();
    copy.disconnect();
    return true;
}

} // namespace

void SetLiveCopyStepHookForTests(TLiveCopyStepHook AHook)
{
    g_liveCopyHook = std::move(AHook);
}

bool IsCopyLockDelta(const QString &AName)
{
    return AName.endsWith(QLatin1String(".fdb.delta"), Qt::CaseInsensitive);
}

bool LocalEngineCopiesDataSets()
{
    return AppType == vqatSA;
}

QString CopyBackupMarkOf(const QString &ALocalDb)
{
    const QFileInfo db(ALocalDb);
    return db.absolutePath() + QStringLiteral("/~") + db.fileName() + LcMarkEnd;
}

QStringList EndKilledCopyBackups(const QString &AFolder, QStringList *ANoAnswer)
{
    QStringList stays;
    QStringList noAnswer;
    const QDir dir(PathMap::toLocal(AFolder));
    const TEngineTarget engine{QString(), SystemDef.IBUSER, SystemDef.PASWORD};
    for (const QString &name :
         dir.entryList({QStringLiteral("~*") + LcMarkEnd}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString words = lcEndKilledBackup(dir.filePath(name.mid(1).chopped(LcMarkEnd.size())), engine, &noAnswer);
        if (!words.isEmpty())
            stays << words;
    }
    if (ANoAnswer)
        *ANoAnswer << noAnswer;
    return stays;
}

TLiveCopyResult CopyLiveDataBase(const TEngineTarget &ATarget, const QString &AFrom, const QString &ATo,
                                 QString *AError)
{
    // The files as this computer reaches them (the header, the room), and as
    // the engine names them: the local files, or a server's names as given.
    const QString from = PathMap::toLocal(AFrom);
    const QString to = PathMap::toLocal(ATo);
    const QString engineFrom = ATarget.isLocal() ? from : AFrom;
    const QString engineTo = ATarget.isLocal() ? to : ATo;
    bool madeTo = false;
    const auto failed = [&](const QString &AWords) {
        if (AError)
            *AError = AWords;
        if (madeTo && QFileInfo::exists(to))
            QFile::remove(to);
        return TLiveCopyResult::Failed;
    };
    // A file whose header cannot be read may still be another engine's
    // live database (another on-disk structure): never copied as a file.
    QString why;
    const std::optional<fb::DatabaseHeader> source = fb::ReadDatabaseHeader(from, &why);
    if (!source)
        return failed(why);
    if (QFileInfo::exists(to))
        return failed(QStringLiteral("%1: the copy's file is there already").arg(QDir::toNativeSeparators(to)));
    madeTo = true;
    const QStorageInfo disk(QFileInfo(to).absolutePath());
    const qint64 needed = QFileInfo(from).size() + LcSpareBytes;
    if (disk.isValid() && disk.bytesAvailable() < needed)
        return failed(lcRoomWords(disk, needed));
    try {
        if (ATarget.isLocal() && !source->readOnly) {
            // A copy killed before left the file locked: ended first, by this
            // process's engine. A bound would protect nothing here: the copy
            // attaches to the same file in this process right after, and an
            // engine stuck on it stops that as well (the copy runs behind the
            // progress window); this process may also have the file open itself.
            if (const QString left = lcEndKilledBackup(from, ATarget); !left.isEmpty())
                return failed(left);
            TFileLock mark(CopyBackupMarkOf(from), 0660);
            bool made = false;
            QString words;
            if (lcTakeMark(mark, &made, &words)) {
                if (!lcCopyPhysically(ATarget, from, to, mark, &words))
                    return failed(words);
                return TLiveCopyResult::Copied;
            }
            if (made)
                return failed(words);
            // No mark can be made beside it (a folder only read): neither
            // could the engine's delta file be.
        }
        QStringList problems;
        lcCopyLogically(ATarget, engineFrom, engineTo, to, *source, &problems);
        if (!problems.isEmpty())
            return failed(problems.join(QLatin1Char('\n')));
    } catch (const std::exception &e) {
        return failed(QString::fromUtf8(e.what()));
    }
    return TLiveCopyResult::Copied;
}
