#pragma once
// The cloud-share service of the screens over the member-server
// communication: the wizard's receive before use and send after use, the
// selection dialog's receive, release and send-back. One communication core
// serves every call of the run; it is made at the first call, which only a
// data set with a cloud area (CLOUD_LINE above 0) makes.
#include "communication/DataTusinCore.h"
#include "datasets/CloudShareService.h"

#include <functional>
#include <memory>

class TCloudShareTusin : public ICloudShareService {
public:
    // Works on ADM, or on the application's data module when null.
    explicit TCloudShareTusin(TDM *ADM = nullptr);
    ~TCloudShareTusin() override;

    int Receive(const QString &ADataFolder) override;       // Cloud_Jyusin(folder, 1, 0)
    int Send(const QString &ADataFolder) override;          // Cloud_Sousin(folder, "", 1)
    int ReceiveLatest(const QString &ADataFolder) override; // Cloud_Jyusin(folder, 0, 2)
    int ReleaseArea(const QString &ADataFolder) override;   // Cloud_Kousin(folder)
    int SendBack(const QString &ADataFolder) override;      // Cloud_Sousin(folder, "", 0)

    // The core, made now when it does not exist yet.
    TDataTusinCore &Core();
    bool HasCore() const { return bool(FCore); }
    // Runs on the core when it is made (after the screen hooks are set).
    std::function<void(TDataTusinCore &)> OnCoreMade;

private:
    TDM *FDM;
    std::unique_ptr<TDataTusinCore> FCore;
};

// The agree dialog of the name checks as a composed message: the heading in
// red, the lines, an agreement box that gates OK. True for OK with the box
// ticked.
bool CloudShareAgree(const QString &ATitle, const QString &AHeading, const QStringList &ALines,
                     const QString &AAgree);

// The program's service, installed at start when none is installed; Remove
// takes back only the one Install put there.
void InstallCloudShareTusin(TDM *ADM = nullptr);
void RemoveCloudShareTusin();
