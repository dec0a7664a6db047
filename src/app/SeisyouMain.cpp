#include "app/SeisyouMain.h"

#include "app/DataHason.h"
#include "app/LinkWizard.h"
#include "app/LogonBox.h"
#include "app/MainForm.h"
#include "app/Startup.h"
#include "app/StartupServices.h"
#include "controls/DialogBase.h"
#include "controls/FocusStyle.h"
#include "controls/ScreenServices.h"
#include "database/AccessGates.h"
#include "database/DataModule.h"
#include "database/DataModuleMisc.h"
#include "database/SysDefSettings.h"
#include "datasets/DataSetStatusServices.h"
#include "dialogs/DataSentakuBox.h"
#include "export/ComDataExport.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ShellHooks.h"
#include "foundation/WorkWait.h"
#include "platform/fb/Database.h"
#include "platform/fb/EmbeddedEnv.h"
#include "platform/fb/ProgramExit.h"
#include "platform/os/ChildProcess.h"
#include "platform/os/IniFile.h"
#include "platform/os/ReplacePart.h"
#include "printui/V64HintFont.h"
#include "printui/V64Preview.h"
#include "tax/DataModuleHooks.h"
#include "tusinforms/DataTusin.h"
#include "tusinforms/TusinSettei.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kEndSignals[3] = {SIGTERM, SIGINT, SIGHUP};

sigset_t endSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndSignals)
        sigaddset(&set, signal);
    return set;
}

// A taken end signal becomes one byte in this socket pair, which the screen
// thread reads. Made once and kept for the process: the thread that takes the
// signals may write at any time.
int g_endSignalFds[2] = {-1, -1};
// Whether the signals go to the program's own thread (SeisyouProgramMain).
bool g_endSignalThread = false;
// Set once the run is over (returned, or its exit step done): nobody reads
// the socket pair any more, so a signal ends the process as its default does.
std::atomic<bool> g_endSignalsUnheard{false};

bool openEndSignalPipe()
{
    if (g_endSignalFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_endSignalFds) != 0)
        g_endSignalFds[0] = g_endSignalFds[1] = -1;
    return g_endSignalFds[0] >= 0;
}

// Also the handler of a process without that thread: it leaves errno as the
// interrupted code had it.
void notifyEndSignal(int)
{
    const int interrupted = errno;
    const char c = 1;
    if (g_endSignalFds[0] >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(g_endSignalFds[0], &c, 1);
    }
    errno = interrupted;
}

// The signal's own end of the process, from the thread that took it.
[[noreturn]] void endByDefault(int ASignal)
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(ASignal, &dfl, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, ASignal);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(ASignal);
    ::_exit(128 + ASignal);
}

// The end signals blocked on this thread and every thread started after it,
// and taken by one thread of their own that passes them on; a signal that
// comes before the run listens waits in the socket pair, one that comes
// after it ends the process. The children start with none blocked.
void takeEndSignalsOnOwnThread()
{
    const sigset_t set = endSignalSet();
    if (!openEndSignalPipe() || ::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return;
    emptySignalMaskInForkedChildren();
    try {
        std::thread([set] {
            for (;;) {
                int signal = 0;
                if (::sigwait(&set, &signal) != 0)
                    continue;
                if (g_endSignalsUnheard)
                    endByDefault(signal);
                notifyEndSignal(signal);
            }
        }).detach();
        g_endSignalThread = true;
    } catch (const std::system_error &) {
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

// SIGTERM, SIGINT and SIGHUP become one call on the screen thread. In the
// program they come from its own thread; in a process that did not start
// that way (a test that runs the program in its own process) a handler that
// only writes the byte is put in, and the old handlers come back when the
// catcher goes.
class TSignalCatcher {
public:
    explicit TSignalCatcher(std::function<void()> AOnSignal) : m_onSignal(std::move(AOnSignal))
    {
        if (!openEndSignalPipe())
            return;
        m_notifier = std::make_unique<QSocketNotifier>(g_endSignalFds[1], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            char c;
            if (::read(g_endSignalFds[1], &c, 1) > 0 && m_onSignal)
                m_onSignal();
        });
        // The shut-down gives the connections back itself; the database
        // client must not cut them first.
        fb::keepConnectionsOnSignals();
        if (g_endSignalThread)
            return;
        for (int i = 0; i < 3; ++i)
            sigaction(kEndSignals[i], nullptr, &m_old[i]);
        m_installed = true;
        rearm();
    }
    ~TSignalCatcher()
    {
        if (m_installed)
            for (int i = 0; i < 3; ++i)
                sigaction(kEndSignals[i], &m_old[i], nullptr);
        m_notifier.reset();
    }

    // The database client puts its own handlers in when it first connects;
    // ours go back in over them.
    void rearm()
    {
        if (!m_installed) return;
        struct sigaction sa {};
        sa.sa_handler = &notifyEndSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (const int signal : kEndSignals)
            sigaction(signal, &sa, nullptr);
    }

private:
    std::function<void()> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_old[3] {};
    bool m_installed = false;
};

// What the wizard needs installed for the run, and taken away after it.
struct TWizardServices {
    TWizardServices()
    {
        RegisterDataSentakuBox();
        RegisterTusinSettei();
        RegisterDataTusin();
        InstallDataTusinAreaChooser();
        InstallDataSetStatusServices();
        InstallTaxDataModuleHooks();
    }
    ~TWizardServices()
    {
        SetTusinSetteiAreaChooser({});
        RemoveTaxDataModuleHooks();
        UninstallDataSetStatusServices();
    }
};

void disconnectSystemDatabase()
{
    if (!DM) return;
    try {
        if (DM->IBTransactionDEF.inTransaction()) DM->IBTransactionDEF.rollback();
        DM->IBDatabaseDEF.disconnect();
    } catch (const std::exception &) {
        // Going away either way.
    }
}

} // namespace

int RunSeisyou(const QString &AProgramFile, const QStringList &AArgs, const TSeisyouRunHooks &AHooks)
{
    // The program's name titles the boxes of this run only: the application
    // name is process-wide and also names the temporary folders made later.
    struct AppNameRestorer {
        const QString saved = QCoreApplication::applicationName();
        ~AppNameRestorer() { QCoreApplication::setApplicationName(saved); }
    } appName;
    TSeisyouStartup startup(AProgramFile);
    std::unique_ptr<TSeisyouForm> form;
    std::unique_ptr<TWizardServices> services;
    std::unique_ptr<TStartupServicesGuard> startupServices;
    bool wizardShown = false;
    bool loggedOn = false;
    bool terminating = false;
    const auto step = [&](const QString &AStep) {
        if (AHooks.onStep) AHooks.onStep(AStep);
    };

    // A signal ends the run the way the user would: the log-on is cancelled,
    // the wizard closed by its close box (whatever box is open is answered
    // with Cancel first).
    QTimer terminator;
    terminator.setInterval(50);
    QObject::connect(&terminator, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
            return;
        }
        if (form && wizardShown && form->isVisible()) form->close();
    });
    TSignalCatcher catcher([&] {
        terminating = true;
        terminator.start();
    });

    // The one way out.
    const auto shutDown = [&]() {
        fb::setExitStep({});
        terminator.stop();
        if (form) {
            if (TLinkWizard *logic = form->Logic()) {
                logic->CloseConnections();
                startup.EndState = logic->EndState();
            }
        }
        if (loggedOn && !(form && form->Logic()) && DM) {
            try {
                DeleteLogonInfo(*DM);
            } catch (const std::exception &) {
            }
        }
        disconnectSystemDatabase();
        SetApplicationMainForm(nullptr);
        form.reset();
        if (TComDataExport *exp = startup.DataExpInfo()) {
            try {
                exp->Close();
            } catch (const std::exception &) {
                // The link settings are a convenience; the outcome stands.
            }
            step(QStringLiteral("Seisyou.ini"));
        }
        ClearShellHooks();
        step(QStringLiteral("hooks cleared"));
        services.reset();
        startupServices.reset();
        startup.Report();
        return startup.EndState;
    };
    // An exit() from under the loop (the display plugin's, when its display
    // goes away) cannot take that way: the objects of the thread and the
    // statics made since the engine came are gone by then, and the screen
    // thread's events never run again. The chosen data set's status goes
    // back ("not in use"), unless another program marked it since. Work still going on is told to stop and is not
    // waited for: it would run on in a process whose libraries' globals are
    // going (a date it formats comes out blank) and may be inside a call on
    // the data module's connections, which therefore stay as they are while
    // the process ends at once after the answer, as a killed one would.
    // Without such work the attachments go back in order: the data sets, the
    // operator's log-on row, the system database. The caller hears the
    // wizard's own end (a written link file stays 0), else what is on the
    // disk: 0 when the export's new link file is in place (none is put in
    // place once the end has begun), else 1; the process ends with it.
    const fb::ScopedExitStep exitStep([&](int AStatus) {
        const QCoreApplication *app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread())
            return;
        setMessageSink(nullptr);
        const bool workEnded = EndWorkers();
        // No file is put in place from now on: the parts being written go.
        replacepart::RemovePartsOfThisProcess();
        TLinkWizard *logic = form ? form->Logic() : nullptr;
        if (DM && logic) {
            try {
                logic->GiveBackDataAtExit();
            } catch (const std::exception &) {
            }
        }
        if (workEnded && DM) {
            for (fb::Database *db : {&DM->IBDatabaseZEN, &DM->IBDatabaseDAT, &DM->IBFileMan})
                db->disconnect();
            if (loggedOn && DM->IBDatabaseDEF.isConnected()) {
                try {
                    DeleteLogonInfo(*DM);
                } catch (const std::exception &) {
                }
            }
            disconnectSystemDatabase();
        }
        startup.EndState = logic ? logic->EndStateAtExit() : 1;
        startup.Report();
        g_endSignalsUnheard = true;
        // The exit code is the answer the caller heard, whatever status the
        // exit() was given.
        if (!workEnded)
            ::_exit(startup.EndState);
        if (startup.EndState != AStatus) {
            std::fflush(nullptr);
            ::_exit(startup.EndState);
        }
    });

    try {
        // The title of every box, the refusals of the start-up included.
        QApplication::setApplicationName(QStringLiteral("連動ﾃﾞｰﾀの作成"));
        if (!startup.Begin(AArgs)) {
            startup.Report();
            return startup.EndState;
        }
        InstallShellHooks(CheckDataHason);
        services = std::make_unique<TWizardServices>();
        form = std::make_unique<TSeisyouForm>(*startup.DataExpInfo(), startup.HasCaller());
        SetApplicationMainForm(form.get());
        if (!startup.InitForm()) return shutDown();
        startupServices = std::make_unique<TStartupServicesGuard>(*DM);
        form->setWindowTitle(startup.DataExpInfo()->RENDOCAPTION);
        if (AHooks.onForm) AHooks.onForm(*form);
        // Centred on the screen here, not by the window manager later, so the
        // log-on dialog can be centred on it before the first paint.
        if (const QScreen *screen = form->screen())
            form->move(screen->availableGeometry().center() - QPoint(form->width() / 2, form->height() / 2));
        form->show();

        {
            TLogonBox box(*DM, form.get());
            // Centred on the wizard behind it.
            box.adjustSize();
            box.move(form->geometry().center() - QPoint(box.width() / 2, box.height() / 2));
            if (box.InitFlg() && !terminating) loggedOn = box.exec() == QDialog::Accepted;
        }
        catcher.rearm();
        if (!loggedOn || terminating) return shutDown();
        TLinkWizard *logic = form->Begin(*DM);
        logic->SetDefConnected(true);
        logic->Trace = step;
        if (!fnGetSYSDEF(*DM)) return shutDown();
        SetGengoRecord(*DM);

        QEventLoop loop;
        QObject::connect(form.get(), &TSeisyouForm::closed, &loop, &QEventLoop::quit);
        if (AHooks.onPage1) QTimer::singleShot(0, form.get(), [&] { AHooks.onPage1(*form); });
        wizardShown = true;
        if (form->isVisible()) loop.exec();
    } catch (const std::exception &e) {
        ShowMessageBox(QString::fromUtf8(e.what()), MsgType::Error);
        if (form && form->Logic()) form->Logic()->SetEndState(2);
        startup.EndState = 2;
    }
    return shutDown();
}

int SeisyouProgramMain(int argc, char *argv[], const TSeisyouRunHooks &AHooks, const QString &AProgramFile)
{
    // Before any other thread starts, so that no call of the screen thread or
    // the engine is interrupted by them.
    takeEndSignalsOnOwnThread();
    QApplication app(argc, argv);
    InstallFocusStyle();
    // Before the first database call: the embedded engine's settings with the
    // program's memory limit (an engine root set in the environment is kept).
    fb::useEngineRoot(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                          .filePath(QStringLiteral("seisyou/firebird")));
    InstallQtTranslation();
    InstallScreenServices();
    InstallV64HintFont();
    InstallV64Screens();
    QStringList args = QApplication::arguments();
    args.removeFirst();
    const int code =
        RunSeisyou(AProgramFile.isEmpty() ? QApplication::applicationFilePath() : AProgramFile, args, AHooks);
    g_endSignalsUnheard = true;
    RemoveScreenServices();
    return code;
}
