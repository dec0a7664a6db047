/*
 * Backs up, restores and validates databases through the engine's service interface, and can also
 * run the command-line tool gbak. TEngineTarget decides how names are written, depending on
 * whether the engine is local or on a server. A restore on a local target runs in a separate
 * helper program, while one on a server goes through fb::Services; both feed the same line
 * handler, which turns output into progress and looks for the closing line. Paths set for the
 * helper and for gbak are global and guarded by one mutex. Failures of the service routines come
 * out as fb::Error, whereas RunGbak puts them into its result.
 */
#include "database/BackupEngine.h"

#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "platform/fb/Database.h"
#include "platform/fb/Error.h"
#include "platform/fb/Services.h"
#include "platform/os/ChildProcess.h"
#include "platform/os/PathMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <mutex>

namespace {

// Service log-in refused by the attach parameters / input-output error.
constexpr int BadDpbCode = 335544325;
constexpr int EngineIoErrorCode = 335544344;
// How often a running tool is looked at for a cancel.
constexpr int ToolPollMs = 100;
// Page buffers a data set asks for when it is opened, and the cache of a
// restore and of the validation after it (16 KiB pages: 64 MiB and 16 MiB).
constexpr int DataSetPageBuffers = 4096;
constexpr int RestoreCachePages = 1024;

// Guards both override paths, the helper's as well as the one for gbak.
std::mutex g_gbakMutex;
QString g_gbakOverride;
QString g_helperOverride;
const QString RestoreHelperName = QStringLiteral("seisyou-restore");
const QString MsgNoHelper = QStringLiteral("復元処理のプログラム(%1)が見つかりません。").arg(RestoreHelperName);
const QString MsgHelperStart = QStringLiteral("復元処理のプログラムを起動出来ませんでした。");
const QString MsgHelperAbort = QStringLiteral("復元処理のプログラムが異常終了しました。");
const QString MsgHelperCancelled = QStringLiteral("復元処理を中止しました。");

const QString StepBackup = QStringLiteral("バックアップ");
const QString StepRestore = QStringLiteral("リストア");
// Compared with the output as plain text; EngineRestore treats a run without this line as
// incomplete, even if no error was raised.
const QString RestoreDoneLine = QStringLiteral("finishing, closing, and going home");
const QString MsgRestoreIncomplete = QStringLiteral("バックアップファイルを最後まで読み込めませんでした。");
const QString StepIndex = QStringLiteral("索引の作成");

} // namespace

QString TEngineTarget::serviceName() const
{
    return isLocal() ? QStringLiteral("service_mgr") : fb::Database::serviceName(ServerName, DbPort);
}

QString TEngineTarget::serviceFileName(const QString &APath) const
{
    // A server opens the file itself, so its path is passed on in the server's own form and is not
    // mapped to this computer.
    if (!isLocal())
        return APath;
    // The engine of this process would take a "host:path" name for a server's.
    const QString local = PathMap::toLocal(APath);
    if (!fb::isLocalFileName(local))
        throw fb::Error::usage(
            QStringLiteral("スタンドアロンの環境では、このコンピュータ上のファイルしか使用できません：%1").arg(local));
    return local;
}

QString TEngineTarget::connectName(const QString &APath) const
{
    if (isLocal())
        return PathMap::toLocal(APath);
    // Gives server/port:path, for example srv/3050:D:\data\a.fdb for the server srv and port 3050.
    return QStringLiteral("%1/%2:%3").arg(ServerName).arg(DbPort).arg(APath);
}

fb::ConnectParams TEngineTarget::connectParams(const QString &APath) const
{
    fb::ConnectParams params(connectName(APath), User, Password);
    // Carries the local decision along with the name, so that the connection code does not have to
    // work it out from the path.
    params.localOnly = isLocal();
    return params;
}

// Updates AProgress from one output line and answers whether anything changed. "gbak:writing data
// for table ITEMS" sets the backup step, the table ITEMS and 0 records; "gbak:120 records written"
// then only raises Records to 120. The same line a second time, or one that matches no pattern,
// gives false. AProgress has to be kept between calls, because a record line does not name its
// table.
bool ParseEngineLine(const QString &ALine, TEngineProgress &AProgress)
{
    static const QRegularExpression table(
        QStringLiteral("^\\s*(?:gbak:)?\\s*(writing|restoring)\\s+(?:data\\s+for\\s+)?table\\s+(\\S+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression records(
        QStringLiteral("^\\s*(?:gbak:)?\\s*(\\d+)\\s+records\\s+(?:written|restored)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression index(
        QStringLiteral("^\\s*(?:gbak:)?\\s*(?:activating and creating deferred index|restoring index|creating indexes)"),
        QRegularExpression::CaseInsensitiveOption);

    const TEngineProgress before = AProgress;
    if (const auto m = table.match(ALine); m.hasMatch()) {
        AProgress.Step = m.captured(1).compare(QLatin1String("writing"), Qt::CaseInsensitive) == 0 ? StepBackup
                                                                                                     : StepRestore;
        AProgress.Table = m.captured(2);
        // The count belongs to one table, so a new table starts again from zero.
        AProgress.Records = 0;
    } else if (const auto r = records.match(ALine); r.hasMatch()) {
        AProgress.Records = r.captured(1).toLongLong();
    } else if (index.match(ALine).hasMatch()) {
        AProgress.Step = StepIndex;
        AProgress.Table.clear();
        AProgress.Records = 0;
    }
    return !(AProgress == before);
}

namespace {

fb::Services::LineHandler lineHandler(const TEngineProgressProc &AProgress)
{
    if (!AProgress)
        return {};
    // The state is shared because the handler may be copied: all copies then go on from the same
    // progress. Each call of lineHandler starts a fresh one.
    auto state = std::make_shared<TEngineProgress>();
    return [state, AProgress](const QString &line) {
        if (ParseEngineLine(line, *state))
            AProgress(*state);
    };
}

} // namespace

void EngineBackup(const TEngineTarget &ATarget, const QString &ADataBase, const QString &AFile,
                  const TEngineProgressProc &AProgress)
{
    fb::Services service;
    service.attach(ATarget.serviceName(), ATarget.User, ATarget.Password);
    fb::BackupOptions options; // ignore limbo, no garbage collection, non-transportable
    // Both names go through serviceFileName, so with a server target the backup file is written on
    // the server's side and not on this computer.
    service.backup(ATarget.serviceFileName(ADataBase), ATarget.serviceFileName(AFile), options, lineHandler(AProgress));
    service.detach();
}

namespace {

// A program the installation brings: the test's override, else the
// environment's AEnv, else AName in the first of AFolders that has it.
QString findProgram(const QString &AOverride, const char *AEnv, const QString &AName, const QStringList &AFolders)
{
    {
        // AOverride refers to one of the global paths, so it may be read only under the lock; the
        // copy for the return value is also made before the lock is released.
        std::lock_guard<std::mutex> lock(g_gbakMutex);
        if (!AOverride.isEmpty())
            return AOverride;
    }
    const QString env = qEnvironmentVariable(AEnv);
    // Taken without looking whether the file exists; a wrong path shows up when the program is
    // started.
    if (!env.isEmpty())
        return env;
    for (const QString &folder : AFolders) {
        const QString own = QDir(folder).filePath(AName);
        if (QFileInfo(own).isExecutable())
            return own;
    }
    return QString();
}

// The restore of the engine of this computer, run by the helper: its output
// lines go to AOnLine as they come; its failure becomes the engine's error,
// with ATail, the last lines AOnLine was given, when the helper ended abnormally.
void restoreInHelper(const TEngineTarget &ATarget, const QString &AFile, const QString &ADataBase,
                     const fb::RestoreOptions &AOptions, const std::function<void(const QString &)> &AOnLine,
                     const QStringList &ATail, const std::atomic_bool *ACancel)
{
    const QString helper = RestoreHelperPath();
    if (helper.isEmpty())
        throw fb::Error::usage(MsgNoHelper);
    QStringList args;
    if (AOptions.deactivateIndexes)
        args << QStringLiteral("--no-index");
    if (AOptions.pageSize > 0)
        args << QStringLiteral("--page-size") << QString::number(AOptions.pageSize);
    if (AOptions.pageBuffers > 0)
        args << QStringLiteral("--buffers") << QString::number(AOptions.pageBuffers);
    // The two names follow the options, first the backup file and then the new database.
    args << AFile << ADataBase;

    // Output and error output stay separate channels: the first is read as progress, the second
    // only after a failure.
    QProcess process;
    // Has to come before start(), since a process takes its environment at that moment. The
    // password travels this way and does not appear among the arguments.
    PrepareRestoreHelper(process, ATarget);
    process.start(helper, args);
    if (!process.waitForStarted(10000))
        throw fb::Error::usage(MsgHelperStart + QLatin1Char('\n') + helper + QLatin1Char('\n') + process.errorString());
    const auto readLines = [&process, &AOnLine] {
        // Takes complete lines only; a line still being written waits for the next round.
        while (process.canReadLine()) {
            QByteArray line = process.readLine();
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            AOnLine(QString::fromUtf8(line));
        }
    };
    bool cancelled = false;
    while (process.state() != QProcess::NotRunning) {
        // Waits at most 100 ms for output, so a cancel is noticed about that soon even while the
        // helper is silent.
        process.waitForReadyRead(ToolPollMs);
        readLines();
        if (ACancel && ACancel->load()) {
            process.kill();
            process.waitForFinished(5000);
            cancelled = true;
            break;
        }
    }
    process.waitForFinished(5000);
    // Output can still arrive between the last look and the end of the process. A final line
    // without a line break is not found by canReadLine, so the rest is fetched separately below;
    // otherwise the closing line could be missed.
    readLines();
    if (const QByteArray rest = process.readAllStandardOutput().trimmed(); !rest.isEmpty())
        AOnLine(QString::fromUtf8(rest));
    // Tested before the exit status, because a killed helper would otherwise be reported as one
    // that ended abnormally.
    if (cancelled)
        throw fb::Error::usage(MsgHelperCancelled);
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return;
    // The first line of its error output holds the codes, the engine's text follows.
    const QString err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    const qsizetype nl = err.indexOf(QLatin1Char('\n'));
    QList<int> codes;
    // Every word of the first line must be a number. "335544344 335544734" gives two codes and the
    // text starts on the second line; a single other word empties the list, and the whole output
    // then counts as text.
    for (const QString &c : err.left(nl < 0 ? err.size() : nl).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int code = c.toInt(&ok);
        if (!ok) {
            codes.clear();
            break;
        }
        codes << code;
    }
    QString text = codes.isEmpty() ? err : (nl < 0 ? QString() : err.mid(nl + 1).trimmed());
    // Exit code 1 together with a text is the helper's regular way to report an engine error, and
    // that text is passed on unchanged. In all other cases the abort message with the exit code or
    // the process error goes in front. ATail refers to the caller's list, so by now it holds the
    // lines received during this run.
    if (text.isEmpty() || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 1) {
        QStringList lines{MsgHelperAbort + (process.exitStatus() == QProcess::NormalExit
                                                ? QStringLiteral("（終了コード %1）").arg(process.exitCode())
                                                : QStringLiteral("（%1）").arg(process.errorString()))};
        if (!text.isEmpty())
            lines << text;
        // The last lines tell where an engine that ended its process stood.
        text = (lines + ATail).join(QLatin1Char('\n'));
    }
    // value(0) answers 0 when no codes were read, so an empty list is allowed here.
    throw fb::Error(codes.value(0), 0, text, codes);
}

} // namespace

void EngineRestore(const TEngineTarget &ATarget, const QString &AFile, const QString &ADataBase,
                   bool ARestoreIndex, const TEngineProgressProc &AProgress, const std::atomic_bool *ACancel,
                   int APageSize)
{
    fb::RestoreOptions options;
    // A new file only: the work file of a restore never replaces anything.
    options.replace = false;
    options.deactivateIndexes = !ARestoreIndex;
    // A small cache: with the data set's own, the engine would fill all of
    // it while it writes the pages.
    options.pageBuffers = RestoreCachePages;
    options.pageSize = APageSize;
    // A backup that ends early (cut short, a missing volume) can leave the
    // service without an error status and a partial database behind; only
    // the restore's closing line proves that everything was read.
    bool complete = false;
    // Keeps the last five lines for error messages; a sixth pushes out the oldest.
    QStringList tail;
    const fb::Services::LineHandler progress = lineHandler(AProgress);
    // Sees every output line from either way of restoring. It catches its surroundings by
    // reference, so it must not be used after this function has ended.
    const auto onLine = [&](const QString &line) {
        if (line.contains(RestoreDoneLine))
            complete = true;
        tail.append(line);
        if (tail.size() > 5)
            tail.removeFirst();
        if (progress)
            progress(line);
    };
    // Both names are converted before anything is started, so a name refused by serviceFileName
    // leaves nothing behind.
    const QString file = ATarget.serviceFileName(AFile);
    const QString database = ATarget.serviceFileName(ADataBase);
    if (ATarget.isLocal()) {
        // ACancel is watched in this branch only; the service call below does not receive it.
        restoreInHelper(ATarget, file, database, options, onLine, tail, ACancel);
    } else {
        fb::Services service;
        service.attach(ATarget.serviceName(), ATarget.User, ATarget.Password);
        service.restore(file, database, options, onLine);
        service.detach();
    }
    if (!complete)
        throw fb::Error::usage(MsgRestoreIncomplete + QLatin1Char('\n') + tail.join(QLatin1Char('\n')));
}

QString RestoreHelperPath()
{
    QStringList folders;
    // applicationDirPath needs an application object, so without one only EXEPATH is searched.
    // When both exist, the program's own folder comes first.
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    if (!SystemDef.EXEPATH.isEmpty())
        folders << PathMap::toLocal(SystemDef.EXEPATH);
    return findProgram(g_helperOverride, "TV_RESTORE_HELPER", RestoreHelperName, folders);
}

void SetRestoreHelperPath(const QString &APath)
{
    std::lock_guard<std::mutex> lock(g_gbakMutex);
    // An empty path removes the override and brings back the normal search.
    g_helperOverride = APath;
}

void PrepareRestoreHelper(QProcess &AProcess, const TEngineTarget &ATarget)
{
    // Starts from the current environment, so the child keeps variables such as PATH and only the
    // two log-in entries are set anew.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), ATarget.User);
    env.insert(QStringLiteral("ISC_PASSWORD"), ATarget.Password);
    AProcess.setProcessEnvironment(env);
    // With the null device as input the child finds the end of input at once and cannot sit
    // waiting for an answer.
    AProcess.setStandardInputFile(QProcess::nullDevice());
    tieToProgram(AProcess);
}

void EngineSetDataSetBuffers(const TEngineTarget &ATarget, const QString &ADataBase)
{
    fb::Services service;
    service.attach(ATarget.serviceName(), ATarget.User, ATarget.Password);
    // Sets 4096 buffers for the data set, whereas EngineRestore works with 1024.
    service.setPageBuffers(ATarget.serviceFileName(ADataBase), DataSetPageBuffers);
    service.detach();
}

bool IsNotValidatedCode(int AFbCode)
{
    return AFbCode == BadDpbCode || AFbCode == EngineIoErrorCode;
}

TValidateVerdict EngineValidate(const TEngineTarget &ATarget, const QString &ADataBase, QStringList *ALines)
{
    // Only a local file can be looked for from here; on a server the path belongs to another
    // computer. This early answer leaves ALines as it was.
    if (ATarget.isLocal() && !QFileInfo::exists(PathMap::toLocal(ADataBase)))
        return TValidateVerdict::NotValidated;
    try {
        fb::Services service;
        service.attach(ATarget.serviceName(), ATarget.User, ATarget.Password);
        fb::ValidateOptions options; // full, ignoring checksums
        const fb::ValidationResult result = service.validate(ATarget.serviceFileName(ADataBase), options);
        if (ALines)
            *ALines = result.lines;
        return result.sound ? TValidateVerdict::Sound : TValidateVerdict::Damaged;
    } catch (const fb::Error &e) {
        if (ALines)
            *ALines = e.messageLines();
        // One matching code anywhere in the list is enough: the engine then never got to check the
        // file, which says nothing about its condition. Any other fb::Error counts as damage.
        for (int code : e.codes()) {
            if (IsNotValidatedCode(code))
                return TValidateVerdict::NotValidated;
        }
        return TValidateVerdict::Damaged;
    }
}

// ------------------------------------------------------------- backup tool

QString GbakToolPath()
{
    QStringList folders;
    if (!SystemDef.EXEPATH.isEmpty())
        folders << PathMap::toLocal(SystemDef.EXEPATH);
    const QString found = findProgram(g_gbakOverride, "TV_GBAK", QStringLiteral("gbak"), folders);
    // The search path of the system comes last, after the override, the environment variable and
    // the installation folder.
    return found.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("gbak")) : found;
}

void SetGbakToolPath(const QString &APath)
{
    std::lock_guard<std::mutex> lock(g_gbakMutex);
    g_gbakOverride = APath;
}

bool TGbakResult::ok() const
{
    // The tool says "ERROR" in its log for most failures, but not for all
    // (a killed or crashed tool writes nothing): its exit code counts too.
    return Started && !Cancelled && ExitCode == 0 && !Log.contains(QLatin1String("ERROR"));
}

// Runs gbak to its end or until a cancel and collects the outcome without throwing an error of its
// own. If the tool is not found or does not start, Started keeps its initial value and the log is
// not read. ALogFile has to be the same file that is named in AArgs, because the log is read from
// there afterwards.
TGbakResult RunGbak(const QStringList &AArgs, const QString &APassword, const QString &ALogFile,
                    const std::atomic_bool *ACancel)
{
    TGbakResult result;
    const QString tool = GbakToolPath();
    if (tool.isEmpty())
        return result;
    // A log left from an earlier run would otherwise be read below as the result of this one.
    QFile::remove(ALogFile);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_PASSWORD"), APassword);
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    // Both channels arrive as one stream, so error output ends up in Log as well.
    process.setProcessChannelMode(QProcess::MergedChannels);
    tieToProgram(process);
    process.start(tool, AArgs);
    if (!process.waitForStarted(10000))
        return result;
    result.Started = true;
    QByteArray console;
    while (!process.waitForFinished(ToolPollMs)) {
        console += process.readAll();
        // waitForFinished also answers false when the process has already ended, so the state is
        // checked to keep the loop from running on.
        if (process.state() == QProcess::NotRunning)
            break;
        if (ACancel && ACancel->load()) {
            process.kill();
            process.waitForFinished(5000);
            result.Cancelled = true;
            break;
        }
    }
    console += process.readAll();
    // A crashed or killed tool has no usable exit code; -1 makes sure that ok() does not take it
    // for success.
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    QFile log(ALogFile);
    if (log.open(QIODevice::ReadOnly))
        result.Log = QString::fromLocal8Bit(log.readAll());
    if (!console.trimmed().isEmpty())
        result.Log += QString::fromLocal8Bit(console);
    return result;
}

// The file name stays empty when the folder does not exist or the work place cannot be made, so
// callers have to test for that. Leftovers are cleared before Make, while the new place does not
// exist yet.
TGbakLog::TGbakLog(const QString &ATempFolder) : m_place(ATempFolder)
{
    if (!DirectoryExistsEx(ATempFolder))
        return;
    RemoveLeftWorkPlaces(ATempFolder);
    if (m_place.Make() == 0)
        m_file = PathMap::toLocal(m_place.File(QStringLiteral("gbak.log")));
}

// The order counts: the database comes first and the backup file second, the reverse of a restore.
// The password is missing on purpose, as RunGbak passes it through the environment. The switch -g
// turns off garbage collection during the backup.
QStringList GbakBackupArgs(const QString &AUser, const QString &ALogFile, const QString &ADataBase,
                           const QString &AFile)
{
    return {QStringLiteral("-b"), QStringLiteral("-g"), QStringLiteral("-user"), AUser,
            QStringLiteral("-y"), ALogFile, ADataBase, AFile};
}

// The page size of 16384 bytes and 4096 buffers make a cache of 64 MiB. The two FIX_FSS switches
// name UTF8 as the character set from which gbak converts malformed UNICODE_FSS metadata and data.
QStringList GbakRestoreArgs(const QString &AUser, const QString &ALogFile, const QString &AFile,
                            const QString &ADataBase)
{
    // "-c": the work file is new; nothing existing is ever replaced.
    return {QStringLiteral("-c"),        QStringLiteral("-bu"), QStringLiteral("4096"),
            QStringLiteral("-p"),        QStringLiteral("16384"), QStringLiteral("-user"),
            AUser,                       QStringLiteral("-FIX_FSS_METADATA"), QStringLiteral("UTF8"),
            QStringLiteral("-FIX_FSS_DATA"), QStringLiteral("UTF8"), QStringLiteral("-y"), ALogFile, AFile,
            ADataBase};
}
