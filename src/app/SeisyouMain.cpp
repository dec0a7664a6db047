#include "app/SeisyouMain.h"

#include "app/DataHason.h"
#include "app/LinkWizard.h"
#include "app/LogonBox.h"
#include "app/MainForm.h"
#include "app/Startup.h"
#include "app/StartupServices.h"
#include "controls/DialogBase.h"
#include "database/AccessGates.h"
#include "database/DataModule.h"
#include "database/DataModuleMisc.h"
#include "database/SysDefSettings.h"
#include "datasets/DataSetStatusServices.h"
#include "dialogs/DataSentakuBox.h"
#include "tusinforms/DataTusin.h"
#include "tusinforms/TusinSettei.h"
#include "export/ComDataExport.h"
#include "platform/fb/Database.h"
#include "foundation/GlobalRecords.h"
#include "foundation/ShellHooks.h"
#include "platform/os/IniFile.h"
#include "tax/DataModuleHooks.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM, SIGINT and SIGHUP become one call on the screen thread (through a
// socket pair: the handler only writes a byte). The old handlers come back
// when the catcher goes.
class TSignalCatcher {
public:
    explicit TSignalCatcher(std::function<void()> AOnSignal) : m_onSignal(std::move(AOnSignal))
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_fds) != 0) return;
        m_notifier = std::make_unique<QSocketNotifier>(s_fds[1], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            char c;
            if (::read(s_fds[1], &c, 1) > 0 && m_onSignal) m_onSignal();
        });
        // The shut-down gives the connections back itself; the database
        // client must not cut them first.
        fb::keepConnectionsOnSignals();
        for (int i = 0; i < 3; ++i) sigaction(kSignals[i], nullptr, &m_old[i]);
        m_installed = true;
        rearm();
    }
    ~TSignalCatcher()
    {
        if (m_installed)
            for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &m_old[i], nullptr);
        m_notifier.reset();
        if (s_fds[0] >= 0) {
            ::close(s_fds[0]);
            ::close(s_fds[1]);
            s_fds[0] = s_fds[1] = -1;
        }
    }

    // The database client puts its own handlers in when it first connects;
    // ours go back in over them.
    void rearm()
    {
        if (!m_installed) return;
        struct sigaction sa {};
        sa.sa_handler = &TSignalCatcher::handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, nullptr);
    }

private:
    static void handler(int)
    {
        const char c = 1;
        if (s_fds[0] >= 0) [[maybe_unused]] auto r = ::write(s_fds[0], &c, 1);
    }
    static constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};
    static inline int s_fds[2] = {-1, -1};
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
        terminator.stop();
        if (form) {
            if (TLinkWizard *logic = form->Logic()) {
                logic->CloseConnections();
                startup.EndState = logic->EndState;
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
        SystemDef.AppName = QStringLiteral("星匠連動コンポーネント");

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
        if (form && form->Logic()) form->Logic()->EndState = 2;
        startup.EndState = 2;
    }
    return shutDown();
}
