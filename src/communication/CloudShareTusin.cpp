/*
 * Offers the cloud-share operations to the screens by forwarding each call to one lazily made
 * communication core with fixed flags. The core is kept between calls, so they share its settings
 * and state. The install and remove functions manage a single global instance, registered by raw
 * pointer.
 */
#include "communication/CloudShareTusin.h"

#include "foundation/MessageSink.h"

#include <QCoreApplication>

TCloudShareTusin::TCloudShareTusin(TDM *ADM) : FDM(ADM) {}

TCloudShareTusin::~TCloudShareTusin() = default;

// OnCoreMade runs last, so it can replace the hooks set here; it has no effect once the core
// exists.
TDataTusinCore &TCloudShareTusin::Core()
{
    if (!FCore) {
        FCore = std::make_unique<TDataTusinCore>(FDM);
        FCore->Hooks.Agree = CloudShareAgree;
        // Long transfers keep the windows painted; Escape stays swallowed
        // while packing or unpacking.
        FCore->Hooks.Progress = [](qint64, qint64) {
            // Events are handled in the middle of a transfer, so slots of open windows can run
            // before the calling operation returns.
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
            return true;
        };
        if (OnCoreMade)
            OnCoreMade(*FCore);
    }
    return *FCore;
}

int TCloudShareTusin::Receive(const QString &ADataFolder)
{
    return Core().Cloud_Jyusin(ADataFolder, 1, 0);
}

int TCloudShareTusin::Send(const QString &ADataFolder)
{
    return Core().Cloud_Sousin(ADataFolder, QString(), 1);
}

int TCloudShareTusin::ReceiveLatest(const QString &ADataFolder)
{
    return Core().Cloud_Jyusin(ADataFolder, 0, 2);
}

int TCloudShareTusin::ReleaseArea(const QString &ADataFolder)
{
    return Core().Cloud_Kousin(ADataFolder);
}

int TCloudShareTusin::SendBack(const QString &ADataFolder)
{
    return Core().Cloud_Sousin(ADataFolder, QString(), 0);
}

bool CloudShareAgree(const QString &ATitle, const QString &AHeading, const QStringList &ALines, const QString &AAgree)
{
    TMessage2InfoRec rec;
    InitMessage2InfoRec(3, rec);
    rec.DlgType = mtWarning;
    rec.Title = ATitle;
    // Caption 0 is the heading, which leaves room for Message2LineCount - 1 lines; further ones
    // are dropped.
    rec.Caption[0].Text = AHeading;
    rec.Caption[0].Color = Message2Red;
    // Empty lines keep their place: a blank text would end the used lines.
    for (int i = 0; i < ALines.size() && i + 1 < Message2LineCount; ++i)
        rec.Caption[i + 1].Text = ALines[i].isEmpty() ? QStringLiteral(" ") : ALines[i];
    rec.Agree = 1;
    rec.AgreeCaption = AAgree;
    rec.AgreeCheck = false;
    // The message box writes the tick back into rec, so OK without it still counts as a refusal.
    return ExecuteMessageBox2(rec) == mrOk && rec.AgreeCheck;
}

namespace {
std::unique_ptr<TCloudShareTusin> g_service;
}

void InstallCloudShareTusin(TDM *ADM)
{
    // An existing service stays, and g_service then remains empty, which makes the later remove do
    // nothing.
    if (cloudShareService())
        return;
    g_service = std::make_unique<TCloudShareTusin>(ADM);
    setCloudShareService(g_service.get());
}

void RemoveCloudShareTusin()
{
    if (!g_service)
        return;
    // The slot is cleared before the object is destroyed, and only if no one has replaced the
    // service since.
    if (cloudShareService() == g_service.get())
        setCloudShareService(nullptr);
    g_service.reset();
}
