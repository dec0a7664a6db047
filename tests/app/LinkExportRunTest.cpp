// The link export on the screens' runner: the export works on the worker with
// an attachment of its own, its boxes and progress reach the screen thread,
// Cancel stops the work, and on a generated data set the link file written
// this way equals the one written without a window, while a Cancel click
// stops the export with code 16 and writes nothing.
#include "app/LinkExportRun.h"

#include "AppTestSupport.h"
#include "LinkExportDriver.h"
#include "controls/WorkRunner.h"
#include "database/DataModule.h"
#include "export/DataExportError.h"
#include "export/SyohizeiDataExport.h"
#include "foundation/MessageSink.h"
#include "platform/os/RegistryStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

// Clicks the Cancel button of the modal progress window as soon as it shows.
void clickCancelWhenShown()
{
    // The zero-time shot cannot fire before an event loop runs, and in these tests the next loop
    // is the one inside RunWithProgress, so the active modal widget is the progress form by then.
    // Call the helper right before RunWithProgress: a loop run in between would find no form and
    // fail the assertion.
    QTimer::singleShot(0, [] {
        auto *form = qobject_cast<TxProgressForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->CancelButton()->click();
    });
}

// Passes every call on and notes that a progress line went out.
class NotingHook : public IWorkProgress {
public:
    explicit NotingHook(IWorkProgress &AInner) : m_inner(AInner) {}
    void SetInfoLabel(const QString &AText) override { m_inner.SetInfoLabel(AText); }
    void SetProgressText(const QString &AText) override
    {
        m_inner.SetProgressText(AText);
        // An empty text merely clears the line and does not count as a report. The flag is set
        // after the inner call has returned, so whoever sees it set knows the text has been passed
        // on.
        if (!AText.isEmpty())
            reported = true;
    }
    bool Cancelled() const override { return m_inner.Cancelled(); }
    // Atomic, so that the reporting loop may read it whichever thread sets the text.
    std::atomic<bool> reported{false};

private:
    // A reference, not a copy: the hook has to be destroyed before the progress object it wraps.
    IWorkProgress &m_inner;
};

class LinkExportRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tvtest::TestDatabases::useEmbeddedEnvironment();
        apptest::app();
    }

    void SetUp() override
    {
        ASSERT_TRUE(env.isValid());
        // These variables point into this test's temporary directory. TearDown unsets them,
        // because the directory goes away with the fixture and a later test must not inherit a
        // path into it.
        qputenv("TV_REGISTRY", env.filePath(QStringLiteral("registry.ini")).toUtf8());
        qputenv("TV_COMMON_APPDATA", env.filePath(QStringLiteral("common")).toUtf8());
        qputenv("TV_PROGRAM_DIR", env.filePath(QStringLiteral("prog")).toUtf8());
        ASSERT_TRUE(QDir().mkpath(env.filePath(QStringLiteral("common/zembra/zovizavidiv2/ini"))));
        // Opens the same registry.ini that TV_REGISTRY names, so the product name and version
        // written here are found through that variable.
        RegistryStore reg(RegistryStore::Root::LocalMachine, env.filePath(QStringLiteral("registry.ini")));
        ASSERT_TRUE(reg.openKey(QStringLiteral("\\SOFTWARE\\ZEMBRA\\TAVRELZAIMU17"), true));
        reg.writeString(QStringLiteral("Product"), QStringLiteral("タヴレル財務"));
        reg.writeString(QStringLiteral("Version"), QStringLiteral("17.0.0"));
        caller = std::make_unique<QWidget>();
        caller->show();
    }

    void TearDown() override
    {
        qunsetenv("TV_REGISTRY");
        qunsetenv("TV_COMMON_APPDATA");
        qunsetenv("TV_PROGRAM_DIR");
    }

    QTemporaryDir env;
    std::unique_ptr<QWidget> caller;
};

TEST_F(LinkExportRunTest, WorkRunsOffTheScreenThreadWithItsOwnAttachment)
{
    QTemporaryDir data;
    tvtest::TestDatabases::createDemoDataSet(QDir(data.path()), 50, 2024, 1);
    linkexport::TLinkExportSession session;
    QString error;
    // The session comes before the run, which is built on the global data module DM, and as the
    // earlier local it is also destroyed after it.
    ASSERT_TRUE(session.Open(data.path(), &error)) << error.toStdString();

    RecordingMessageSink boxes;
    ScopedMessageSink scoped(&boxes);
    TxAnimeProgressDialog dlg;
    TLinkExportRun run(*DM);
    // The work fills these locals on the worker. They are read after RunWithProgress has returned,
    // when the work is over, so they need no lock.
    QThread *workThread = nullptr;
    bool ownAttachment = false;
    int answer = 0;
    qint64 reportedAt = 0;

    RunWithProgress(dlg, caller.get(), [&](IWorkProgress &AProgress) {
        NotingHook hook(AProgress);
        run.Run(hook, [&](TDM &workerDm, const TSiwakeSyuukeiProgress &progress) {
            workThread = QThread::currentThread();
            // A different module address alone would not prove a separate connection, so the
            // database must also be connected and its attachment must differ from the one of the
            // screen thread's module.
            ownAttachment = &workerDm != DM && workerDm.IBDatabaseDAT.isConnected() &&
                            workerDm.IBDatabaseDAT.attachment() != DM->IBDatabaseDAT.attachment();
            // Called on the worker, yet the answer is needed here as a return value, so the worker
            // waits until the screen thread has dealt with the box.
            answer = ShowMessageBox(QStringLiteral("確認"), MsgType::Confirmation, MsgButtons::YesNo);
            // Report until the first progress line went out (>= 100 ms).
            qint64 n = 0;
            while (!hook.reported.load())
                EXPECT_TRUE(progress(++n));
            // The loop ends right after the call that sent a line. If that was progress(70000), n
            // is still 70000 here, and both the window's last text and LinesRead must match that
            // number.
            reportedAt = n;
        });
    });
    EXPECT_NE(workThread, nullptr);
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_TRUE(ownAttachment);
    // The box was shown once, through the sink of the screen thread.
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("確認"));
    EXPECT_EQ(answer, mrYes);
    // The queued progress reached the window before it closed.
    EXPECT_EQ(dlg.ProgressText(), TLinkExportRun::ProgressText(reportedAt));
    EXPECT_EQ(run.LinesRead(), reportedAt);
    EXPECT_EQ(dlg.Handle(), nullptr);
    EXPECT_TRUE(caller->isEnabled());
}

TEST_F(LinkExportRunTest, CancelMakesEveryFurtherProgressCallAnswerStop)
{
    QTemporaryDir data;
    tvtest::TestDatabases::createDemoDataSet(QDir(data.path()), 10, 2024, 1);
    linkexport::TLinkExportSession session;
    ASSERT_TRUE(session.Open(data.path()));

    TxAnimeProgressDialog dlg;
    TLinkExportRun run(*DM);
    qint64 stoppedAt = -1;
    clickCancelWhenShown();
    RunWithProgress(dlg, caller.get(), [&](IWorkProgress &AProgress) {
        run.Run(AProgress, [&](TDM &, const TSiwakeSyuukeiProgress &progress) {
            qint64 n = 0;
            // Nothing but a refused call ends this loop, so the queued click is what lets the test
            // finish. A click handled before the first call gives stoppedAt = 1, the lowest value
            // accepted below.
            while (progress(++n)) {
            }
            stoppedAt = n;
            // The refusal is lasting: asking once more after the stop must not let the work go on.
            EXPECT_FALSE(progress(n + 1));
        });
    });
    EXPECT_GE(stoppedAt, 1);
    EXPECT_TRUE(dlg.Cancel());

    // The work's error reaches the caller with its own type.
    EXPECT_THROW(RunWithProgress(dlg, caller.get(),
                                 [&](IWorkProgress &AProgress) {
                                     // The dialog was cancelled in its previous run and is used
                                     // again here. The work throws without asking for progress, so
                                     // what comes out is its own exception and not the effect of a
                                     // cancel.
                                     run.Run(AProgress, [](TDM &, const TSiwakeSyuukeiProgress &) {
                                         throw std::out_of_range("kept");
                                     });
                                 }),
                 std::out_of_range);
    EXPECT_TRUE(caller->isEnabled());
}

TEST_F(LinkExportRunTest, LinkFileEqualsAPlainRunAndCancelStopsTheExport)
{
    QTemporaryDir data;
    tvtest::TestDatabases::createDemoDataSet(QDir(data.path()), 400, 2024, 5);
    const QString plainFile = data.filePath(QStringLiteral("plain.xml"));
    const QString windowFile = data.filePath(QStringLiteral("window.xml"));
    const QString cancelledFile = data.filePath(QStringLiteral("cancelled.xml"));

    linkexport::TLinkExportSession session;
    QString error;
    ASSERT_TRUE(session.Open(data.path(), &error)) << error.toStdString();
    // This file is the reference for the byte comparison below. Cells 0 to 15 are the first and
    // last of the period panel's sixteen, which is the whole year, and the two later exporters are
    // prepared with the same range.
    const linkexport::TLinkExportOutcome plain = session.Export(plainFile, 0, 15);
    ASSERT_TRUE(plain.written) << plain.message.toStdString();

    {
        TxAnimeProgressDialog dlg;
        dlg.SetCaption(QStringLiteral("連動データの作成中"));
        dlg.SetInfoLabel(QStringLiteral("連動データの作成中です…"));
        dlg.SetCancelBtnShow(false);
        TSyohizeiDataExport exporter(QString(), windowFile, 1);
        session.Prepare(exporter, 0, 15);
        TLinkExportRun run(*DM);
        RunWithProgress(dlg, caller.get(),
                        [&](IWorkProgress &AProgress) { run.WriteLinkFile(AProgress, exporter, windowFile); });
        QFile a(plainFile), b(windowFile);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        EXPECT_EQ(b.readAll(), a.readAll());
    }
    {
        TxAnimeProgressDialog dlg;
        TSyohizeiDataExport exporter(QString(), cancelledFile, 1);
        session.Prepare(exporter, 0, 15);
        TLinkExportRun run(*DM);
        clickCancelWhenShown();
        try {
            RunWithProgress(dlg, caller.get(),
                            [&](IWorkProgress &AProgress) { run.WriteLinkFile(AProgress, exporter, cancelledFile); });
            // Reached when the export returns normally. An exception of another type is not caught
            // below and fails the test as well.
            FAIL() << "the export was not stopped";
        } catch (const EDataExportError &e) {
            EXPECT_EQ(e.ErrorCode(), 16);
            EXPECT_EQ(e.Message(), QStringLiteral("消費税の集計を中止しました。"));
        }
        // Has to be checked before the next export, which writes to this same path.
        EXPECT_FALSE(QFile::exists(cancelledFile));
        // The exporter works on the screen thread's data module again.
        const linkexport::TLinkExportOutcome again = session.Export(cancelledFile, 0, 15);
        EXPECT_TRUE(again.written) << again.message.toStdString();
    }
    EXPECT_TRUE(caller->isEnabled());
}

} // namespace
