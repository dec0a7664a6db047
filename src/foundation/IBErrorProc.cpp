#include "foundation/IBErrorProc.h"

#include "foundation/GlobalRecords.h"
#include "foundation/WorkWait.h"
#include "platform/os/Cp932.h"
#include "platform/os/FileSync.h"
#include "platform/os/PathMap.h"
#include "platform/os/ReplacePart.h"
#include "platform/rtl/TextLines.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kErrFbAccess = QStringLiteral("ErrFbAccess");
const QString kFbError = QStringLiteral("FB_ERROR");

// The end of both fatal boxes: the program is about to end.
const QString kFatalTail = QStringLiteral(
    "\r\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。（[OK]後、何回かメッセージが表示される場合があります）\r"
    "アプリケーションが終了しましたら再起動して下さい。\r");
const QString kNetworkLostText =
    QStringLiteral("何らかの原因でネットワークが物理的に切断されている か Firebirdサービス(RDBMS)との通信が切断されました。")
    + kFatalTail;
// A stand-alone installation keeps working copies of shared data; they are
// not saved back when the program ends this way.
const QString kStandAloneNote = QStringLiteral("\r※注意 共有サーバーのデータ利用時は自動保管されません。\r");

// Parts beyond this many are dropped by ShowCommaMessage.
constexpr int kMaxCommaParts = 51;

TErrorLogClock g_clock;
TFatalErrorQuitProc g_quit;
TDataDatabaseNameProc g_databaseName;

QDateTime now()
{
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

QString nowText()
{
    return now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString dataDatabaseName()
{
    return g_databaseName ? g_databaseName() : QString();
}

void quitApplication()
{
    if (g_quit) {
        g_quit();
        return;
    }
    // Leave the event loop once the current event is done, and not while
    // work behind a progress window still needs the main thread.
    ExitApplicationAfterWork();
}

// "folder\name" as the Windows-form name the settings hold, then local.
// Before start-up has set the folder there is no log: "\name" would be the
// root of the file system.
QString localFile(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return QString();
    return PathMap::toLocal(folder + QLatin1Char('\\') + name);
}

// The lines as the log files hold them: code page 932, every line (and every
// line break inside a line) ending in CR LF.
QByteArray logBytes(const QStringList &lines)
{
    QString text = lines.join(QLatin1Char('\n'));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    text += QLatin1String("\r\n");
    return cp932::encode(text);
}

// The users of an installation's group all add to its logs: a new log is
// the group's (0660, the folder's group) from its first byte, made beside its
// name as the one way of writing shared files makes a file and then linked in
// under it, so that nobody meets it with a narrower mode and a log another
// program made meanwhile is added to, never replaced. A log of this user's
// that an older program made without the folder's group or the group's write
// gets them, and loses the others' read: its lines name the installation.
// The file descriptor, or minus the system's error.
constexpr int kSharedLogMode = 0660;

int openSharedLog(const QString &localPath)
{
    const QByteArray name = QFile::encodeName(localPath);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            struct stat st {}, folder {};
            if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) {
                if (::stat(QFile::encodeName(QFileInfo(localPath).absolutePath()).constData(), &folder) == 0
                    && folder.st_gid != st.st_gid && ::fchown(fd, uid_t(-1), folder.st_gid) == 0)
                    st.st_mode &= ~mode_t(S_ISUID | S_ISGID);
                const mode_t wanted = (st.st_mode & 07770) | 0060;
                if ((st.st_mode & 07777) != wanted)
                    (void)::fchmod(fd, wanted);
            }
            return fd;
        }
        if (errno != ENOENT)
            return -errno;
        replacepart::TPart part(localPath, {kSharedLogMode, true});
        if (!part.ok())
            return -part.error();
        if (::link(QFile::encodeName(part.path()).constData(), name.constData()) != 0 && errno != EEXIST) {
            // A file system without second names: the part takes the name,
            // unless a log came there meanwhile.
            if (errno != EPERM && errno != ENOTSUP)
                return -errno;
            struct stat there {};
            if (::lstat(name.constData(), &there) != 0 && errno == ENOENT) {
                if (const int err = part.putInPlace())
                    return -err;
            }
        }
    }
    return -EAGAIN;
}

// Best effort: a log that cannot be written does not replace the error being
// reported by one about its log; its lines go to the standard error output
// instead, as a box without a screen does. A link at the log's name is not
// followed (O_NOFOLLOW): whoever can write the log folder must not make the
// program append to another file.
void appendToFile(const QString &localPath, const QByteArray &bytes)
{
    if (localPath.isEmpty())
        return;
    int err = 0;
    const int fd = openSharedLog(localPath);
    if (fd < 0) {
        err = -fd;
    } else {
        err = filesync::writeAll(fd, bytes.constData(), size_t(bytes.size()));
        ::close(fd);
    }
    if (err) {
        QString text = cp932::decode(bytes);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        std::fprintf(stderr, "%s: %s\n%s", qPrintable(localPath), qPrintable(qt_error_string(err)), qPrintable(text));
    }
}

// The whole file replaced in one step, the way shared files are written: a
// part beside it, the group's as the logs are (0660, the folder's group,
// whatever the replaced one had), renamed over the name, so a link there is
// never written through; a link found there is left alone and the file
// skipped.
void replaceFile(const QString &localPath, const QByteArray &bytes)
{
    if (localPath.isEmpty())
        return;
    struct stat st {};
    if (::lstat(QFile::encodeName(localPath).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return;
    replacepart::TPart part(localPath, {kSharedLogMode, true});
    if (part.write(bytes) == 0 && part.sync() == 0)
        (void)part.putInPlace();
}

QStringList errFbAccessLines(const fb::Error &E, const QString &Context, const QString &explanation)
{
    const QString header = QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
                               .arg(nowText(), SystemDef.PCNAME, QString::number(SystemDef.OPCODE),
                                    QStringLiteral("Serial=") + SystemDef.SERIAL,
                                    QStringLiteral("AppVer=") + SystemDef.AppVersion,
                                    QStringLiteral("DBName=") + SystemDef.SERVERNAME + QLatin1Char(':')
                                        + dataDatabaseName(),
                                    QStringLiteral("DataVer=") + DataVersionText);
    const QString error = QStringLiteral("Error=%1 [%2] (%3) %4,%5")
                              .arg(Context, QString::number(E.code()), QString::number(E.sqlCode()),
                                   explanation, E.message());
    return {header, error};
}

void writeErrFbAccess(const QStringList &lines)
{
    try {
        const QByteArray bytes = logBytes(lines);
        appendToFile(localFile(SystemDef.LOG, kErrFbAccess + QStringLiteral(".log")), bytes);
        replaceFile(localFile(SystemDef.LOG, kErrFbAccess + QStringLiteral(".txt")), bytes);
    } catch (const std::exception &) {
        // Logging must never hide the database error.
    }
}

} // namespace

TErrorLogClock SetErrorLogClock(TErrorLogClock clock)
{
    std::swap(g_clock, clock);
    return clock;
}

TFatalErrorQuitProc SetFatalErrorQuitProc(TFatalErrorQuitProc quit)
{
    std::swap(g_quit, quit);
    return quit;
}

TDataDatabaseNameProc SetDataDatabaseNameProc(TDataDatabaseNameProc name)
{
    std::swap(g_databaseName, name);
    return name;
}

void IBErrorProc(const fb::Error &E, const QString &Context, const QString &Msg, bool Retry)
{
    Q_UNUSED(Retry);
    // The program is already ending; further errors are its echo.
    if (IBFatalErrorFlg)
        return;

    const QString explanation = GetIBErrorText(E.code(), E.sqlCode());
    writeErrFbAccess(errFbAccessLines(E, Context, explanation));

    QString text = Msg;
    if (E.code() == IBNetworkErrorCode) {
        IBFatalErrorFlg = true;
        text = kNetworkLostText;
    } else if (E.code() == IBConsistencyErrorCode) {
        IBFatalErrorFlg = true;
        text = explanation + kFatalTail;
    }

    if (!text.isEmpty()) {
        if (IBFatalErrorFlg) {
            if (AppType == vqatSA)
                text += kStandAloneNote;
            ShowMessageBox(text, MsgType::Error, MsgButtons::Ok);
        } else {
            ShowDetailMessage(text,
                              QStringLiteral("IBXエラーコード:%1").arg(E.code()) + QLatin1Char('\r') + E.message()
                                  + QLatin1Char('\r') + explanation,
                              MsgType::Error);
        }
    }

    if (IBFatalErrorFlg)
        quitApplication();
}

void ShowDetailMessage(const QString &Text, const QString &Detail, MsgType DlgType)
{
    if (Text.isEmpty() && Detail.isEmpty())
        return;
    QString text = Text;
    if (!Detail.isEmpty())
        text += QStringLiteral("\r\r[詳細情報]\r") + Detail;
    ShowMessageBox(text, DlgType, MsgButtons::Ok);
}

void ReportError(const std::exception &E, const QString &Context, const QString &Msg, bool Retry)
{
    if (const auto *dbError = dynamic_cast<const fb::Error *>(&E))
        IBErrorProc(*dbError, Context, Msg, Retry);
    else
        ShowDetailMessage(Msg, QString::fromUtf8(E.what()), MsgType::Error);
}

void ShowFbError(const fb::Error &E, const QString &Text, bool HideMessage)
{
    QString message = Text + QStringLiteral("\r\n")
                      + QStringLiteral("ErrCode<%1>  SQLCODE<%2>").arg(E.code()).arg(E.sqlCode())
                      + QStringLiteral("\r\n");
    if (!HideMessage)
        message += E.message() + QStringLiteral("\r\r\n");
    message += GetIBErrorText(E.code(), E.sqlCode()) + QStringLiteral("\r\n");

    ShowMessageBox(message, MsgType::Error, MsgButtons::Ok);

    try {
        QStringList lines = textlines::split(message);
        lines << QStringLiteral("PG_VERSION[") + SystemDef.AppVersion + QLatin1Char(']')
              << QStringLiteral("DB_VERSION[") + DataVersionText + QLatin1Char(']')
              << QStringLiteral("Serial[") + SystemDef.SERIAL + QLatin1Char(']')
              << QStringLiteral("Server[") + SystemDef.SERVERNAME + QLatin1Char(']')
              << QStringLiteral("DatabaseName[") + dataDatabaseName() + QLatin1Char(']') << nowText()
              << SystemDef.PCNAME << QString::number(SystemDef.OPCODE);
        const QByteArray bytes = logBytes(lines);
        replaceFile(localFile(SystemDef.ROOT, kFbError + QStringLiteral(".TXT")), bytes);
        appendToFile(localFile(SystemDef.ROOT, kFbError + QStringLiteral(".LOG")), bytes);
    } catch (const std::exception &) {
        // The message has been shown; the files are a courtesy.
    }
}

void WriteOperationLog(const QString &AName, const QStringList &ALines)
{
    try {
        QStringList lines;
        lines << QStringLiteral("%1,%2,%3").arg(nowText(), SystemDef.PCNAME, QString::number(SystemDef.OPCODE));
        lines << ALines;
        appendToFile(localFile(SystemDef.LOG, AName), logBytes(lines));
    } catch (const std::exception &) {
        // The operation's own message is what matters.
    }
}

void ShowCommaMessage(const QString &Text, MsgType DlgType)
{
    const QStringList parts = Text.split(QLatin1Char(','));
    QString text;
    for (qsizetype i = 0; i < parts.size() && i < kMaxCommaParts; ++i)
        text += parts.at(i) + QLatin1Char('\r');
    ShowMessageBox(text, DlgType, MsgButtons::Ok);
}
