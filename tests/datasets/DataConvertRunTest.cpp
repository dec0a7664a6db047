// The migration's converter runs and the sequence around the migration.
#include "LiveProcesses.h"
#include "database/DataModuleFixture.h"

#include "datasets/DataConvertRun.h"
#include "foundation/MessageSink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A converter stand-in: writes its arguments one a line and ends with the
// code in its first environment value, or sleeps when asked.
QString writeFakeConverter(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("converter.sh"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The quoted "$@" hands over each argument whole, so one with blanks still lands on a single
    // line. With FAKE_EXIT unset or empty the script ends with 1, and an empty FAKE_SLEEP skips
    // the sleep without ending the script.
    f.write("#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$FAKE_ARGS\"\n"
            "[ -n \"$FAKE_SLEEP\" ] && sleep \"$FAKE_SLEEP\"\n"
            "exit \"${FAKE_EXIT:-1}\"\n");
    // Closing writes out the buffered text, which has to be in the file before the shell reads it.
    f.close();
    // The path is started directly through its #! line, so the owner needs the execute bit.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The spy is attached before Start, so a converter that ends quickly cannot signal unseen. A
// failed Start skips the wait, because no end will follow, and the caller finds the reason in the
// result. A wait that runs out after 10 s marks the test as failed but still returns the result.
TConvertRunResult runAndWait(TConverterProcess &p, const QString &program, const QStringList &args)
{
    QSignalSpy spy(&p, &TConverterProcess::finished);
    if (p.Start(program, args)) {
        EXPECT_TRUE(spy.wait(10000));
    }
    return p.Result();
}

} // namespace

TEST(DataConvertRunTest, ArgumentListsKeepAFolderWithQuotesAndBlanksWhole)
{
    // A backslash, a pair of quotes and a blank are what would split or change this argument if
    // the list were joined into one command line on the way.
    const QString folder = QStringLiteral("C:\\My Data\\\"q\" 0003");
    // Operator code 0 and application type -1 mean not given: the list stops after its twelve
    // entries, with neither -fb15_opcode nor -fb15_apptype.
    const QStringList first = ConvertFirstArgs(42, 3, folder, 1, QStringLiteral("C:\\user\\convert_fb15"), 0, -1);
    EXPECT_EQ(first, (QStringList{"-dummy", "-kaikeidb", "-handle", "42", "-no", "3", "-path", folder, "-apptype", "1",
                                  "-fb15_path", "C:\\user\\convert_fb15"}));
    // The same twelve entries come first here, so mid(12) leaves just the optional tail that 10012
    // and 2 add.
    EXPECT_EQ(ConvertFirstArgs(42, 3, folder, 1, QStringLiteral("F"), 10012, 2).mid(12),
              (QStringList{"-fb15_opcode", "10012", "-fb15_apptype", "2"}));
    // The 0 is still written after -apptype, while the -1 at the end drops -fb15_apptype.
    EXPECT_EQ(ConvertFinalizeArgs(42, 0, 5, -1),
              (QStringList{"-dummy", "-finalize", "-handle", "42", "-apptype", "0", "-fb15_opcode", "5"}));

    // The real child gets every argument as it was given.
    ensureCoreApp();
    QTemporaryDir dir;
    const QString argsFile = dir.filePath(QStringLiteral("args.txt"));
    // The converter inherits this process's environment, so the variables have to be set before
    // the start.
    qputenv("FAKE_ARGS", argsFile.toLocal8Bit());
    // 9 differs from the script's default of 1, so finding it in the result shows that the child's
    // own code came through.
    qputenv("FAKE_EXIT", "9");
    // The environment is shared by all tests of one process, and a sleep left in it would hold
    // this run up.
    qunsetenv("FAKE_SLEEP");
    TConverterProcess p;
    const TConvertRunResult r = runAndWait(p, writeFakeConverter(dir), first);
    EXPECT_TRUE(r.Started);
    EXPECT_EQ(r.ExitCode, 9);
    QFile f(argsFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The script ends its last line with a newline as well, which gives an empty last piece.
    // Skipping empty pieces is fine here since no argument in the list is empty.
    EXPECT_EQ(QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), first);

    // A program that is not there does not start and says why.
    TConverterProcess missing;
    const TConvertRunResult m = runAndWait(missing, dir.filePath(QStringLiteral("none.exe")), first);
    EXPECT_FALSE(m.Started);
    EXPECT_FALSE(m.Error.isEmpty());
}

TEST(DataConvertRunTest, CancelEndsTheConverter)
{
    ensureCoreApp();
    QTemporaryDir dir;
    qputenv("FAKE_ARGS", dir.filePath(QStringLiteral("args.txt")).toLocal8Bit());
    // The script would sleep for 30 s, far beyond the 5 s wait below, so an end within that wait
    // comes from Cancel.
    qputenv("FAKE_SLEEP", "30");
    TConverterProcess p;
    QSignalSpy spy(&p, &TConverterProcess::finished);
    ASSERT_TRUE(p.Start(writeFakeConverter(dir), {}));
    EXPECT_TRUE(p.Running());
    p.Cancel();
    // Waiting for the signal comes before the checks below, as the process ends some time after
    // the request.
    EXPECT_TRUE(spy.wait(5000));
    EXPECT_FALSE(p.Running());
    EXPECT_TRUE(p.Result().Cancelled);
    // Later tests in this process would otherwise start sleeping converters.
    qunsetenv("FAKE_SLEEP");
}

namespace {

// The live converter stand-in whose arguments hold AMark, once it sleeps
// (before, the shell holds its script open and the loader its libraries);
// 0 when none.
int converterOf(const QString &AMark)
{
    // The mark is still among the arguments after the shell is replaced, because the script passes
    // its own name and arguments on as the new program's name. The name in parentheses is that of
    // the running executable, so it turns to sleep once the shell is gone.
    for (const TLiveProcess &p : LiveProcessesWith({AMark.toLocal8Bit()}))
        if (p.Stat.contains("(sleep)") && p.State() == "S")
            return p.Pid;
    return 0;
}

} // namespace

// The child of the test below: a program with a file open as the engine
// keeps its databases (no close-on-exec) and the end signals blocked as the
// program blocks them (taken on a thread of its own) starts the converter
// and waits.
TEST(DataConvertRunTest, DISABLED_ChildStartsTheConverterAndIsKilled)
{
    // The parent test passes the mark through the environment. Without it, as when disabled tests
    // are run by hand, there is nothing to do.
    const QString mark = qEnvironmentVariable("TV_CONVERTER_MARK");
    if (mark.isEmpty())
        GTEST_SKIP();
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&endSignals, signal);
    // New threads take over the mask of the thread that makes them, so it is set before the
    // application object exists. A mask also survives fork and exec, so the converter would start
    // with these signals blocked unless its start clears them.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &endSignals, nullptr), 0);
    ensureCoreApp();
    // Without O_CLOEXEC the descriptor stays open across an exec, which is the case the parent
    // looks for in the converter.
    const int held = ::open(QFile::encodeName(qEnvironmentVariable("TV_CONVERTER_HELD")).constData(), O_RDWR);
    // Above 2 it cannot be taken for a standard stream, which the parent leaves out of its search.
    // A failed open gives -1 and stops here too.
    ASSERT_GT(held, 2);
    TConverterProcess p;
    QSignalSpy spy(&p, &TConverterProcess::finished);
    ASSERT_TRUE(p.Start(qEnvironmentVariable("TV_CONVERTER_PROGRAM"), {mark}));
    spy.wait(60000); // killed before this returns
}

// The test program starts itself a second time with just the disabled test above, so a whole
// program can be killed while this one lives on to look. While the converter sleeps, its open
// files and signal mask are read from /proc; then the child is killed and the converter has to
// disappear soon after.
TEST(DataConvertRunTest, AKilledProgramTakesItsConverterWhichHoldsNoneOfItsFiles)
{
    ensureCoreApp();
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("converter.sh"));
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // exec puts sleep in the shell's place under the same process id, so the id found later is
        // the one the program started. The option -a, which bash offers, sets the first argument
        // to the script's path and arguments, and that keeps the mark findable.
        f.write("#!/bin/bash\nexec -a \"$0 $*\" sleep 30\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    const QString held = dir.filePath(QStringLiteral("tvaccdef2.fdb"));
    {
        // Opening for writing creates the file, which must exist because the child opens it
        // without asking for its creation.
        QFile f(held);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString mark = dir.filePath(QStringLiteral("mark"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TV_CONVERTER_MARK"), mark);
    env.insert(QStringLiteral("TV_CONVERTER_HELD"), held);
    env.insert(QStringLiteral("TV_CONVERTER_PROGRAM"), program);
    child.setProcessEnvironment(env);
    // The error stream is merged in so that the message of the assertion below shows it as well.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The DISABLED_ prefix keeps that test out of ordinary runs; the first option lifts this and
    // the filter leaves it as the one test to run.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=DataConvertRunTest.DISABLED_ChildStartsTheConverterAndIsKilled")});
    ASSERT_TRUE(child.waitForStarted(10000));
    int converter = 0;
    QElapsedTimer t;
    t.start();
    // The 30 s limit is shorter than the child's own 60 s wait, so a child that started its
    // converter is still waiting when the search gives up.
    while ((converter = converterOf(mark)) == 0 && child.state() == QProcess::Running && t.elapsed() < 30000)
        QThread::msleep(5);
    // Letting the child finish first makes its output complete for the failure message.
    if (converter == 0)
        child.waitForFinished(10000);
    ASSERT_NE(converter, 0) << child.readAll().toStdString();

    // Only its standard input and output.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(converter);
    QStringList inherited;
    // Entries here are links named by descriptor number. QDir::System is needed to list those that
    // lead to pipes, sockets or devices.
    for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System))
        if (fd.toInt() > 2)
            inherited << fd + QStringLiteral(" -> ") + QFileInfo(fds + QLatin1Char('/') + fd).symLinkTarget();
    EXPECT_TRUE(inherited.isEmpty()) << inherited.join(QStringLiteral(", ")).toStdString();
    // It takes the end signals as any program does.
    QFile status(QStringLiteral("/proc/%1/status").arg(converter));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    const QByteArray statusText = status.readAll();
    // The field is a bit mask in which signal n is bit n-1. Had the child's mask been passed on,
    // SIGHUP (1), SIGINT (2) and SIGTERM (15) would show as 0000000000004003.
    EXPECT_TRUE(statusText.contains("\nSigBlk:\t0000000000000000\n")) << statusText.toStdString();

    // On Unix this is SIGKILL, which a program cannot catch, so none of its own clean-up code can
    // end the converter.
    child.kill();
    child.waitForFinished(10000);
    QElapsedTimer gone;
    gone.start();
    while (converterOf(mark) != 0 && gone.elapsed() < 500)
        QThread::msleep(5);
    EXPECT_EQ(converterOf(mark), 0) << "the converter outlived the program by 500 ms";
    // A survivor is ended here, so a failed test does not leave it sleeping for the rest of its 30
    // s.
    if (converterOf(mark) != 0)
        ::kill(converter, SIGKILL);
}

TEST(DataConvertRunTest, SequenceReportsEveryFailureAndCleansUp)
{
    // A row scripts the two converter runs and the conversion between them, then states how the
    // sequence must end. Exit code 1 is the good one: the migrated row has it twice. A 9 from the
    // first run gives the plain failure text, while a 3 adds a line with the code, and so does a 0
    // from the second run.
    struct Case {
        const char *name;
        TConvertRunResult first;
        // With false the sequence stops before the finalizing run, so that row expects one run,
        // not two.
        bool converts;
        TConvertRunResult second;
        // A shared entry keeps its folder when the migration fails, and its status goes back to 1.
        bool shared;
        TDataConvertSequence::TOutcome outcome;
        QString message;
        int runs;
        bool removed;
    } cases[] = {
        {"migrated", {true, false, 1, {}}, true, {true, false, 1, {}}, false, TDataConvertSequence::Migrated,
         ConvertTexts::Done, 2, false},
        {"exit 9", {true, false, 9, {}}, true, {}, false, TDataConvertSequence::Failed, ConvertTexts::Failed, 1, true},
        {"exit 3", {true, false, 3, {}}, true, {}, false, TDataConvertSequence::Failed,
         ConvertTexts::Failed + QStringLiteral("\r終了コード: 3"), 1, true},
        {"not started", {false, false, 0, QStringLiteral("No such file")}, true, {}, false, TDataConvertSequence::Failed,
         ConvertTexts::StartFailed + QStringLiteral("\rNo such file"), 1, true},
        {"cancelled", {true, true, 0, {}}, true, {}, false, TDataConvertSequence::Failed, ConvertTexts::Cancelled, 1, true},
        {"migration failed", {true, false, 1, {}}, false, {}, false, TDataConvertSequence::Failed, ConvertTexts::Failed, 1,
         true},
        {"finalize failed", {true, false, 1, {}}, true, {true, false, 0, {}}, false, TDataConvertSequence::Failed,
         ConvertTexts::FinalizeFailed + QStringLiteral("\r終了コード: 0"), 2, true},
        {"finalize not started", {true, false, 1, {}}, true, {false, false, 0, QStringLiteral("gone")}, false,
         TDataConvertSequence::Failed, ConvertTexts::FinalizeStartFailed + QStringLiteral("\rgone"), 2, true},
        {"shared row kept", {true, false, 9, {}}, true, {}, true, TDataConvertSequence::Failed, ConvertTexts::Failed, 1,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink for each row starts the message count at zero.
        RecordingMessageSink sink;
        ScopedMessageSink scoped(&sink);
        QStringList calls;
        QList<QStringList> runs;
        TDataConvertSequence s;
        s.Program = QStringLiteral("/bin/converter");
        s.Handle = 7;
        s.Rec = 3;
        s.DataFolder = QStringLiteral("C:\\DATA\\0003");
        s.LocalFolder = QStringLiteral("C:\\DATA\\0003");
        s.Fb15Folder = QStringLiteral("C:\\user\\convert_fb15");
        s.SharedEntry = c.shared;
        s.Run = [&](const QString &, const QStringList &args) {
            runs << args;
            // The arguments are stored first, so the size is 1 during the first call and selects
            // that result; a later call gets the second.
            return runs.size() == 1 ? c.first : c.second;
        };
        s.Convert = [&](const TConvertFb30Rec &rec) {
            calls << QStringLiteral("convert %1 %2").arg(rec.SelDataNo).arg(rec.Fb15InfoFile);
            return c.converts;
        };
        s.InputBlock = [&](bool on) { calls << (on ? QStringLiteral("block") : QStringLiteral("unblock")); };
        s.RowLock = [&](bool on) { calls << (on ? QStringLiteral("lock") : QStringLiteral("unlock")); };
        s.SetStatus = [&](const QString &, int st) { calls << QStringLiteral("status %1").arg(st); };
        s.RemoveFolder = [&](const QString &f) { calls << QStringLiteral("remove ") + f; };
        EXPECT_EQ(s.Execute(), c.outcome);
        EXPECT_EQ(int(runs.size()), c.runs);
        if (runs.size() == 2) {
            // value(1) yields an empty text when the list is too short, so the comparison fails
            // instead of reading past the end.
            EXPECT_EQ(runs[1].value(1), QStringLiteral("-finalize"));
        }
        // One message is expected on success as well as on failure. The assertion guards the read
        // of the last message.
        ASSERT_EQ(sink.count(), 1);
        EXPECT_EQ(sink.last().text, c.message);
        // Status 9, the input block and the row lock come before any other step. At the end input
        // is released before the row, so the release does not mirror the order of taking.
        EXPECT_EQ(calls.mid(0, 3), (QStringList{"status 9", "block", "lock"}));
        EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList{"unblock", "unlock"}));
        EXPECT_EQ(calls.contains(QStringLiteral("remove C:\\DATA\\0003")), c.removed);
        if (c.outcome == TDataConvertSequence::Migrated || c.shared) {
            EXPECT_TRUE(calls.contains(QStringLiteral("status 1")));
        }
    }
}

TEST(DataConvertRunTest, AThrowingRunStillUnblocksAndUnlocks)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    QStringList calls;
    TDataConvertSequence s;
    s.LocalFolder = QStringLiteral("C:\\DATA\\0004");
    // The return type is written out because a body that just throws would be deduced as void.
    s.Run = [](const QString &, const QStringList &) -> TConvertRunResult { throw std::runtime_error("broken pipe"); };
    s.InputBlock = [&](bool on) { calls << (on ? QStringLiteral("block") : QStringLiteral("unblock")); };
    s.RowLock = [&](bool on) { calls << (on ? QStringLiteral("lock") : QStringLiteral("unlock")); };
    s.RemoveFolder = [&](const QString &f) { calls << QStringLiteral("remove ") + f; };
    EXPECT_EQ(s.Execute(), TDataConvertSequence::Failed);
    // SetStatus is left unset, so no status entry appears and Execute has to manage without it.
    // The folder is removed while input is still blocked and the row still locked.
    EXPECT_EQ(calls, (QStringList{"block", "lock", "remove C:\\DATA\\0004", "unblock", "unlock"}));
    EXPECT_TRUE(sink.last().text.contains(QStringLiteral("broken pipe")));
}
