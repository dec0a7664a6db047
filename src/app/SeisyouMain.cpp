#include "app/SeisyouMain.h"

#include "app/DataHason.h"
#include "app/LogonBox.h"
#include "app/MainForm.h"
#include "app/Startup.h"
#include "app/StartupServices.h"
#include "controls/DialogBase.h"
#include "database/DataModule.h"
#include "database/DataModuleMisc.h"
#include "database/SysDefSettings.h"
#include "export/ComDataExport.h"
#include "foundation/GlobalRecords.h"
#include "foundation/ShellHooks.h"

#include <QApplication>
#include <QTimer>
#include <memory>

namespace {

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
    TSeisyouStartup startup(AProgramFile);
    if (!startup.Begin(AArgs)) {
        startup.Report();
        return startup.EndState;
    }
    InstallShellHooks(CheckDataHason);
    QApplication::setApplicationName(QStringLiteral("連動ﾃﾞｰﾀの作成"));
    auto form = std::make_unique<TSeisyouForm>(*startup.DataExpInfo(), startup.HasCaller());
    SetApplicationMainForm(form.get());
    const auto finish = [&](bool ALoggedOn) {
        if (ALoggedOn && DM) DeleteLogonInfo(*DM);
        disconnectSystemDatabase();
        SetApplicationMainForm(nullptr);
        form.reset();
        ClearShellHooks();
        startup.Report();
        return startup.EndState;
    };
    if (!startup.InitForm()) return finish(false);
    const TStartupServicesGuard services(*DM);
    form->setWindowTitle(startup.DataExpInfo()->RENDOCAPTION);
    if (AHooks.onForm) AHooks.onForm(*form);
    form->show();
    SystemDef.AppName = QStringLiteral("星匠連動コンポーネント");

    bool logOn = false;
    {
        TLogonBox box(*DM, form.get());
        if (box.InitFlg()) logOn = box.exec() == QDialog::Accepted;
    }
    if (!logOn) return finish(false);
    if (!fnGetSYSDEF(*DM)) return finish(true);
    SetGengoRecord(*DM);

    QEventLoop loop;
    QObject::connect(form.get(), &TSeisyouForm::closed, &loop, &QEventLoop::quit);
    if (AHooks.onPage1) QTimer::singleShot(0, form.get(), [&] { AHooks.onPage1(*form); });
    if (form->isVisible()) loop.exec();
    return finish(true);
}
