/*
 * Makes the engine calls that free a database file left shut down or locked, and finds the
 * processes that hold such a file. Both calls go through lookWithinTime, which runs them in a
 * helper process or through a callback in this one and gives the same kind of answer either way.
 * When the answer is NoAnswer, ProgramsOnDataBase and EngineNoAnswerText can supply the message
 * for the user. The header and stage checks at the end only read the disk and do not depend on the
 * calls.
 */
#include "database/ShutdownLook.h"

#include "database/DbAdminSettings.h"
#include "platform/fb/BackupLock.h"
#include "platform/fb/DatabaseHeader.h"
#include "platform/fb/Error.h"
#include "platform/fb/Services.h"
#include "platform/os/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <atomic>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int LookDefaultSeconds = 5;
const QString LookSecondsValue = QStringLiteral("EngineLookSeconds");
std::atomic_int g_lookTimeoutForTests{0};

// The engine's words for a file another instance of it keeps open.
constexpr int LookFileInUseCode = 335545107; // isc_already_opened
constexpr int LookIoErrorCode = 335544344;   // isc_io_error

bool lookOtherEngineHasIt(const QList<int> &ACodes, const QString &AWords)
{
    // The first code is enough by itself. The I/O code also covers other failures, so it counts
    // only when the engine's words name the lock operation.
    return ACodes.contains(LookFileInUseCode)
           || (ACodes.contains(LookIoErrorCode) && AWords.contains(QLatin1String("\"lock\" operation")));
}

TEngineLookAnswer onlineHere(const TEngineTarget &ATarget, const QString &ALocalDb)
{
    // A new answer already says Done, so only the catch block has to change it. Errors of another
    // type than fb::Error pass through to the caller.
    TEngineLookAnswer answer;
    try {
        fb::Services services;
        services.attach(ATarget.serviceName(), ATarget.User, ATarget.Password);
        services.bringOnline(ATarget.serviceFileName(ALocalDb));
    } catch (const fb::Error &e) {
        answer.Result = TEngineLookAnswer::Kind::Failed;
        answer.Codes = e.codes();
        answer.Words = e.message();
    }
    return answer;
}

TEngineLookAnswer endBackupLockHere(const TEngineTarget &ATarget, const QString &ALocalDb)
{
    TEngineLookAnswer answer;
    try {
        fb::EndLeftBackupLock(ATarget.connectParams(ALocalDb), ALocalDb);
    } catch (const fb::Error &e) {
        answer.Result = TEngineLookAnswer::Kind::Failed;
        answer.Codes = e.codes();
        answer.Words = e.message();
    }
    return answer;
}

// The helper's error output: its codes on the first line, the engine's words below.
void readHelperError(const QByteArray &AErr, TEngineLookAnswer *AAnswer)
{
    // For example, "335544344 335545107", a line break and "text" give two codes and the words
    // "text". With a first line alone, the words stay empty.
    const QString err = QString::fromUtf8(AErr).trimmed();
    const qsizetype nl = err.indexOf(QLatin1Char('\n'));
    for (const QString &c : err.left(nl < 0 ? err.size() : nl).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int code = c.toInt(&ok);
        if (!ok) {
            // One part that is no number means the output does not have the expected form. Codes
            // gathered so far are dropped and the whole output is kept as words, so nothing the
            // helper said is lost.
            AAnswer->Codes.clear();
            AAnswer->Words = err;
            return;
        }
        AAnswer->Codes << code;
    }
    AAnswer->Words = nl < 0 ? QString() : err.mid(nl + 1).trimmed();
}

// The engine's name of its lock table of a file: "fb_lock_" and the file's
// device and inode numbers as bytes in hexadecimal.
QString lockTableName(const struct stat &AFile)
{
    // Widening both numbers to 64 bits makes each copy exactly 8 bytes, giving 16 bytes and 32
    // hexadecimal digits. The bytes keep their order in memory: on a little-endian machine device
    // 0x801 begins with "0108".
    quint64 dev = AFile.st_dev, ino = AFile.st_ino;
    QByteArray id(16, '\0');
    std::memcpy(id.data(), &dev, 8);
    std::memcpy(id.data() + 8, &ino, 8);
    return QStringLiteral("fb_lock_") + QString::fromLatin1(id.toHex());
}

QString programName(const QString &AProc)
{
    // The link to the program file gives the full name. It may be unreadable for a process of
    // another user; "comm" then serves, though the kernel cuts that name to 15 characters.
    const QString exe = QFileInfo(QFile::symLinkTarget(AProc + QStringLiteral("/exe"))).fileName();
    if (!exe.isEmpty())
        return exe;
    QFile comm(AProc + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll()).trimmed();
    return QString();
}

} // namespace

int EngineLookTimeoutMs()
{
    // A test's limit comes before the registry and is not held to the range checked below.
    if (const int ms = g_lookTimeoutForTests.load(); ms > 0)
        return ms;
    RegistryStore reg(RegistryStore::Root::LocalMachine);
    if (reg.openKeyReadOnly(DbAdminSettingsKey())) {
        // A number value or a text of one.
        bool ok = false;
        const int seconds = reg.readText(LookSecondsValue).value_or(QString()).trimmed().toInt(&ok);
        // 0, 3601 or a text such as "abc" falls through to the default. The upper bound also keeps
        // the product within an int: 3600 seconds are 3600000 ms.
        if (ok && seconds > 0 && seconds <= 3600)
            return seconds * 1000;
    }
    return LookDefaultSeconds * 1000;
}

void SetEngineLookTimeoutForTests(int AMs) { g_lookTimeoutForTests = AMs; }

namespace {

// One engine call of the look on the local database ALocalDb within
// EngineLookTimeoutMs(): in the restore helper's mode AMode, or by AHere in
// this process without a helper, for a server, or when the helper finds the
// file kept open by another instance of the engine (the engine as installed
// opens a file for one process: this one may be it).
TEngineLookAnswer lookWithinTime(const TEngineTarget &ATarget, const QString &ALocalDb, const QString &AMode,
                                 const std::function<TEngineLookAnswer()> &AHere)
{
    const QString helper = RestoreHelperPath();
    // The time limit binds only the helper; AHere runs until the engine answers.
    if (helper.isEmpty() || !ATarget.isLocal())
        return AHere();
    QString file;
    try {
        // Working out the engine's name of the file can itself fail, which is answered as Failed
        // before any process is started.
        file = ATarget.serviceFileName(ALocalDb);
    } catch (const fb::Error &e) {
        return {TEngineLookAnswer::Kind::Failed, e.codes(), e.message()};
    }
    QProcess process;
    PrepareRestoreHelper(process, ATarget);
    TEngineLookAnswer answer;
    process.start(helper, {AMode, file});
    // A false result means either a helper that did not start or one still running at the limit;
    // the process state tells the two apart.
    if (!process.waitForFinished(EngineLookTimeoutMs())) {
        if (process.state() == QProcess::NotRunning) {
            // It never started: the engine of this process does it.
            return AHere();
        }
        // Stuck in the engine: only its end frees it.
        process.kill();
        // The wait lets the killed helper be collected. It can add up to 5 seconds, so with the
        // default limit the call may take about 10.
        process.waitForFinished(5000);
        answer.Result = TEngineLookAnswer::Kind::NoAnswer;
        return answer;
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return answer;
    answer.Result = TEngineLookAnswer::Kind::Failed;
    readHelperError(process.readAllStandardError(), &answer);
    // After a crash, or when the helper failed without a word, the message is built from its file
    // name and the process error. Codes already read are kept, so the test below still sees them.
    if (process.exitStatus() != QProcess::NormalExit || (answer.Codes.isEmpty() && answer.Words.isEmpty()))
        answer.Words = QStringLiteral("%1: %2").arg(QFileInfo(helper).fileName(), process.errorString());
    if (lookOtherEngineHasIt(answer.Codes, answer.Words))
        return AHere();
    return answer;
}

} // namespace

TEngineLookAnswer BringOnlineWithinTime(const TEngineTarget &ATarget, const QString &ALocalDb)
{
    // The callback holds references to the parameters; they stay valid because lookWithinTime
    // calls it, if at all, before returning.
    return lookWithinTime(ATarget, ALocalDb, QStringLiteral("--online"), [&] { return onlineHere(ATarget, ALocalDb); });
}

TEngineLookAnswer EndBackupLockWithinTime(const TEngineTarget &ATarget, const QString &ALocalDb)
{
    return lookWithinTime(ATarget, ALocalDb, QStringLiteral("--end-backup"),
                          [&] { return endBackupLockHere(ATarget, ALocalDb); });
}

QList<TProgramOnFile> ProgramsOnDataBase(const QString &ALocalDb)
{
    QList<TProgramOnFile> found;
    struct stat db {};
    // A file that cannot be examined gives an empty list, the same as a file nobody uses.
    if (::stat(QFile::encodeName(ALocalDb).constData(), &db) != 0)
        return found;
    const QString lockName = lockTableName(db);
    const qint64 self = ::getpid();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        // Only folders with a number for a name are processes; others, such as "sys", fail the
        // conversion.
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == self)
            continue;
        const QString fdFolder = proc.filePath(entry) + QStringLiteral("/fd");
        // Another user's process cannot be looked into: it is left out.
        const QStringList fds = QDir(fdFolder).entryList(QDir::Files | QDir::System | QDir::Hidden);
        bool uses = false;
        for (const QString &fd : fds) {
            const QString link = fdFolder + QLatin1Char('/') + fd;
            struct stat st {};
            // stat follows the link to the open file itself. Comparing device and inode finds the
            // database even when the process opened it by another path.
            if (::stat(QFile::encodeName(link).constData(), &st) == 0 && st.st_dev == db.st_dev
                && st.st_ino == db.st_ino) {
                uses = true;
                break;
            }
            // The lock table is a file of its own with another inode, so it is recognised by the
            // name built from the database's identity.
            if (QFileInfo(QFile::symLinkTarget(link)).fileName() == lockName) {
                uses = true;
                break;
            }
        }
        if (uses)
            found.append({pid, programName(proc.filePath(entry))});
    }
    return found;
}

QString EngineNoAnswerText(const QString &ADb, const QList<TProgramOnFile> &APrograms)
{
    QString text = QStringLiteral("中断された処理で停止されたデータを使用可能に戻せませんでした。\r"
                                  "データベースが応答しません。\r")
                   + QDir::toNativeSeparators(ADb) + QLatin1Char('\r');
    if (APrograms.isEmpty())
        return text + QStringLiteral("このデータを使用しているプログラムを終了してから、もう一度操作してください。");
    text += QStringLiteral("次のプログラムを終了してから、もう一度操作してください。");
    // A program "abc" with process 4711 adds a line "abc（プロセスID 4711）".
    for (const TProgramOnFile &p : APrograms)
        text += QStringLiteral("\r%1（プロセスID %2）").arg(p.Name).arg(p.Pid);
    return text;
}

bool LeftShutDown(const QString &ALocalDb)
{
    const std::optional<fb::DatabaseHeader> header = fb::ReadDatabaseHeader(ALocalDb);
    // A header that cannot be read gives false, just like a database that is not shut down.
    return header && header->shutdown != fb::DatabaseHeader::Shutdown::None;
}

bool PendingReplacementNames(const QString &ALocalFolder, const QString &AName)
{
    const QDir dir(ALocalFolder);
    const QLatin1String infix(".~sw_");
    for (const QString &name : dir.entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden | QDir::System)) {
        // The last infix is taken, so an item whose own name contains it stays whole. In
        // "~ABC.~sw_1" it stands at 4, and the 3 characters from 1 are "ABC". A position of 1 or
        // less means no infix or no item name.
        const qsizetype at = name.lastIndexOf(infix);
        if (at <= 1)
            continue;
        if (name.mid(1, at - 1) == AName)
            return true;
        const QString stage = dir.filePath(name);
        const QFileInfo info(stage);
        // A mark that is a plain file can match by its name only, and links are not followed into
        // other folders.
        if (!info.isDir() || info.isSymLink())
            continue;
        // New items lie in the stage under their names, old ones a level below.
        const QDir inside(stage);
        // exists() follows links and is false for one whose target is gone; the second test still
        // finds that link.
        if (QFileInfo::exists(inside.filePath(AName)) || QFileInfo(inside.filePath(AName)).isSymLink())
            return true;
        for (const QString &sub : inside.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            if (QFileInfo::exists(QDir(inside.filePath(sub)).filePath(AName)))
                return true;
    }
    return false;
}
