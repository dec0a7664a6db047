// A program whose end ProgramEndTest watches.
//   engine DATABASE   creates DATABASE through the database layer, writes one
//                     row, and calls exit(1) with errno at EINTR, attached
//   program FILE ARG [ACT...]
//                     the program's own start (SeisyouProgramMain) standing
//                     for FILE, with the program's argument ARG; logs on as
//                     operator 10 and writes "page1" on its standard output
//                     once the wizard's first page shows, then acts:
//     busy DATABASE MS  a worker of the progress runner runs one short query
//                       after another for MS ms on the data module's system
//                       database and then writes "queries over"; once the
//                       engine shows them (seen through an attachment of its
//                       own to DATABASE), exit(1) on the screen thread
//     choose FOLDER     chooses the data set in FOLDER on page 2 as the
//                       selection dialog would (its checks refuse one in
//                       use) and writes "chosen N" (N rows of its summary)
//     close             closes the wizard by its close box
//     autocopy          the shared data's automatic fetch and put-back on
//     quit              the application told to end after the work (as a
//                       fatal database error's end does)
//     await             waits for a line on its standard input (the test's
//                       go-ahead, once it has done its part)
//     exit              exit(1) on the screen thread, as the display plugin
//                       does when its display goes away
//     endinbox          the program's own boxes again (choose answers them);
//                       exit(1) from under the loop of the first box that
//                       shows, after writing "box TEXT" (its first line)
//     endatput landed|refused PATH
//                       exit(1) on the screen thread once the export's save
//                       flushes its new file, before the file is put in
//                       place at PATH: landed lets the save go on once the
//                       end has begun, and the program's own end step runs
//                       once the file is in place; refused lets it go on
//                       once that step has told the work to end; writes
//                       "end at the save" then
//     insave exit|stay  once the export's save flushes its new file, writes
//                       "in the save" and keeps the save there for good (a
//                       disk that does not answer); exit: exit(1) on the
//                       screen thread then; stay: the test kills it
//     finish PATH       Next up to the summary (PATH on the output-file page
//                       when it shows) and Finish
//     linger            once the program's start has returned, writes
//                       "returned" and waits for good (a program that hangs
//                       in its last steps)
//   help FILE ARG     the same start; the log-on box opens a help page and
//                     is cancelled
#include "LogonDriver.h"
#include "app/MainForm.h"
#include "app/SeisyouMain.h"
#include "controls/AnimeProgressDialog.h"
#include "controls/MessageDlg2.h"
#include "controls/Wizard.h"
#include "controls/WorkRunner.h"
#include "database/DataModule.h"
#include "datasets/DataSentakuLogic.h"
#include "foundation/GlobalRecords.h"
#include "foundation/HtmlHelp.h"
#include "foundation/ListMessage.h"
#include "foundation/MessageSink.h"
#include "foundation/ShellHooks.h"
#include "foundation/WorkWait.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/FileSync.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

void exec(fb::Database &ADb, const char *ASql)
{
    fb::Transaction tr(ADb);
    tr.start();
    {
        fb::Query q(tr);
        q.setSql(QString::fromLatin1(ASql));
        q.execute();
    }
    tr.commit();
}

int attachedExit(const char *ADatabase)
{
    fb::Database db;
    db.create(fb::ConnectParams(QString::fromLocal8Bit(ADatabase), QStringLiteral("SYSDBA"), QString()));
    exec(db, "CREATE TABLE T (A INTEGER)");
    exec(db, "INSERT INTO T VALUES (1)");
    // As a signal that interrupted the caller leaves it.
    errno = EINTR;
    std::exit(1);
}

void say(const QString &ALine)
{
    std::printf("%s\n", qPrintable(ALine));
    std::fflush(stdout);
}

// The text that marks the worker's query; the watch binds it, so that its
// own statement does not carry it.
const QString BusyMark = QStringLiteral("endprobe-busy");

// Queries for AMs on the data module's system database on the runner's
// worker; exit(1) on the screen thread once the engine has them.
void busyExit(TSeisyouForm &AForm, const QString &ADatabase, int AMs)
{
    auto *watch = new fb::Database;
    watch->connect(fb::ConnectParams(ADatabase, QStringLiteral("SYSDBA"), QString()));
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [watch] {
        fb::Transaction tr(*watch);
        tr.start();
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$SQL_TEXT CONTAINING :MARK"));
        q.paramByName(QStringLiteral("MARK")).setString(BusyMark);
        q.open();
        if (q.field(0).asInt() > 0) {
            say(QStringLiteral("exit"));
            std::exit(1);
        }
    });
    timer->start();
    TxAnimeProgressDialog dialog;
    dialog.SetCancelBtnShow(false);
    RunWithProgress(dialog, &AForm, [AMs] {
        // As a data set's opening reads it: one short query after another.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < AMs) {
            fb::Transaction tr(DM->IBDatabaseDEF);
            tr.start();
            fb::Query q(tr);
            q.setSql(QStringLiteral("SELECT /* %1 */ R.RDB$RELATION_NAME FROM RDB$RELATIONS R").arg(BusyMark));
            q.open();
            while (q.next()) {
            }
            tr.commit();
        }
        say(QStringLiteral("queries over"));
    });
    say(QStringLiteral("run over"));
}

// The program's own message sink, while choose answers the boxes.
IMessageSink *g_programSink = nullptr;

// Page 2's choice of AFolder; the selection dialog's checks stand in for it.
void choose(TSeisyouForm &AForm, const QString &AFolder)
{
    static RecordingMessageSink sink;
    g_programSink = setMessageSink(&sink);
    SetListMessageProc([](const TListMessage &AMessage) { say(QStringLiteral("box ") + AMessage.Caption); });
    static bool asked = false;
    SyoriKidouProc = [AFolder](const QString &, int, const QString &) {
        if (std::exchange(asked, true))
            return 2;
        TDataSentakuChecks checks(*DM, AppType, dsptSeisyouCall);
        if (checks.CheckDataExists(AFolder) != 1)
            return 2;
        SystemDef.IBPATHDAT = AFolder;
        return 1;
    };
    QTest::keyClick(AForm.btnNext, Qt::Key_Space);
    QTest::keyClick(AForm.btnDataSentaku, Qt::Key_Space);
    say(QStringLiteral("chosen %1").arg(AForm.listDataInfo->rowCount()));
}

// Waits up to 10 s for ADone.
bool waitFor(const std::function<bool()> &ADone)
{
    QElapsedTimer t;
    t.start();
    while (!ADone() && t.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ADone();
}

void endInBox()
{
    if (g_programSink)
        setMessageSink(g_programSink);
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<TMessageBox2 *>(QApplication::activeModalWidget())) {
            say(QStringLiteral("box ") + box->MessageRec().Caption[0].Text);
            std::exit(1);
        }
    });
    timer->start();
}

// What stands at a name: its inode, 0 when nothing does.
ino_t inodeAt(const QByteArray &APath)
{
    struct stat st {};
    return ::stat(APath.constData(), &st) == 0 ? st.st_ino : 0;
}

// Whether AFd is the part of a link file's save (settings files are flushed
// the same way).
bool linkFilePart(int AFd)
{
    char name[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(AFd)).c_str(), name, sizeof name - 1);
    return n > 0 && std::string(name, size_t(n)).find(".xml.~cp_") != std::string::npos;
}

// The save's new file is flushed right before it is put in place; the flush
// is where the end comes.
void endAtPut(bool ALanded, const QString &APath)
{
    static QByteArray target;
    target = QFile::encodeName(APath);
    filesync::setSyncHookForTests([ALanded](int AFd) {
        static std::atomic<bool> once{false};
        if (!linkFilePart(AFd) || once.exchange(true))
            return ::fdatasync(AFd);
        static ino_t before = 0;
        before = inodeAt(target);
        static std::atomic<bool> endBegan{false};
        if (ALanded) {
            // Runs first of the exit handlers (the last one registered): the
            // end has begun, and the program's own step waits until the
            // save has put its file in place.
            std::atexit([] {
                endBegan = true;
                waitFor([] {
                    const ino_t now = inodeAt(target);
                    return now != 0 && now != before;
                });
            });
        }
        say(QStringLiteral("end at the save"));
        QMetaObject::invokeMethod(
            qApp, [] { std::exit(1); }, Qt::QueuedConnection);
        if (ALanded)
            waitFor([] { return endBegan.load(); });
        else
            waitFor([] { return ProgramEnding(); });
        return ::fdatasync(AFd);
    });
}

// The save never gets past its flush; with AExit the program ends meanwhile.
void inSave(bool AExit)
{
    filesync::setSyncHookForTests([AExit](int AFd) -> int {
        if (!linkFilePart(AFd))
            return ::fdatasync(AFd);
        say(QStringLiteral("in the save"));
        if (AExit)
            QMetaObject::invokeMethod(
                qApp, [] { std::exit(1); }, Qt::QueuedConnection);
        for (;;)
            ::pause();
    });
}

// Next up to the summary and Finish.
void finish(TSeisyouForm &AForm, const QString &APath)
{
    const auto page = [&AForm] { return AForm.Wizard()->currentWidget()->objectName(); };
    for (int i = 0; i < 4 && page() != QLatin1String("page5"); ++i) {
        if (page() == QLatin1String("page4"))
            AForm.txtExpFilePath->setText(APath);
        QTest::keyClick(AForm.btnNext, Qt::Key_Space);
    }
    say(QStringLiteral("finish on ") + page());
    QTest::keyClick(AForm.btnNext, Qt::Key_Space);
    say(QStringLiteral("finished"));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "engine") == 0)
        return attachedExit(argv[2]);
    const bool help = argc == 4 && std::strcmp(argv[1], "help") == 0;
    if (!help && (argc < 4 || std::strcmp(argv[1], "program") != 0)) {
        std::fprintf(stderr, "usage: %s engine DATABASE | program FILE ARG [ACT...] | help FILE ARG\n", argv[0]);
        return 64;
    }
    const QString programFile = QString::fromLocal8Bit(argv[2]);
    QStringList acts;
    for (int i = 4; i < argc; ++i)
        acts << QString::fromLocal8Bit(argv[i]);
    TSeisyouRunHooks hooks;
    hooks.onForm = [help](TSeisyouForm &) {
        onLogon([help](TLogonBox &box) {
            if (help) {
                OpenHtmlHelp(QStringLiteral("ruv.html"));
                box.reject();
                return;
            }
            QTest::keyClicks(box.txtOpCode, QStringLiteral("10"));
            box.OKBtn->click();
        });
    };
    hooks.onPage1 = [acts](TSeisyouForm &AForm) {
        say(QStringLiteral("page1"));
        for (int i = 0; i < acts.size(); ++i) {
            if (acts[i] == QLatin1String("busy") && i + 2 < acts.size()) {
                busyExit(AForm, acts[i + 1], acts[i + 2].toInt());
                i += 2;
            } else if (acts[i] == QLatin1String("choose") && i + 1 < acts.size()) {
                choose(AForm, acts[++i]);
            } else if (acts[i] == QLatin1String("close")) {
                AForm.close();
            } else if (acts[i] == QLatin1String("autocopy")) {
                SystemDef.KyoyuDataAutoCopy = 1;
            } else if (acts[i] == QLatin1String("quit")) {
                ExitApplicationAfterWork();
            } else if (acts[i] == QLatin1String("await")) {
                char line[64];
                if (!std::fgets(line, sizeof line, stdin))
                    return;
            } else if (acts[i] == QLatin1String("exit")) {
                std::exit(1);
            } else if (acts[i] == QLatin1String("endinbox")) {
                endInBox();
            } else if (acts[i] == QLatin1String("endatput") && i + 2 < acts.size()) {
                endAtPut(acts[i + 1] == QLatin1String("landed"), acts[i + 2]);
                i += 2;
            } else if (acts[i] == QLatin1String("insave") && i + 1 < acts.size()) {
                inSave(acts[++i] == QLatin1String("exit"));
            } else if (acts[i] == QLatin1String("finish") && i + 1 < acts.size()) {
                finish(AForm, acts[++i]);
            }
        }
    };
    char *programArgv[] = {argv[0], argv[3], nullptr};
    int programArgc = 2;
    const int code = SeisyouProgramMain(programArgc, programArgv, hooks, programFile);
    if (acts.contains(QStringLiteral("linger"))) {
        say(QStringLiteral("returned"));
        for (;;)
            ::pause();
    }
    return code;
}
