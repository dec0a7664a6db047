#pragma once
// The services the program installs at start-up so that the engine reaches
// the screen: the message box, folder and computer choosers and input-method
// hook (screen services), the password prompt of the access gates, the list
// message box of a refused data set, the data-version check of the selection
// dialog, the My Number store the backup worker uses and the cloud-share
// service over the member-server communication with the selection dialog's
// cloud settings and send (RunCloudSet and the service's send). Installed once the data module exists; removed at shut-down.
//
// A service someone already installed stays as it is: the program's main
// installs the screen services before the argument is read (its boxes need
// them), tests install recording stand-ins. Removing takes out only what
// InstallStartupServices put in.
class TDM;

void InstallStartupServices(TDM &ADM);
void RemoveStartupServices();

// Installs the services for its lifetime.
class TStartupServicesGuard {
public:
    explicit TStartupServicesGuard(TDM &ADM) { InstallStartupServices(ADM); }
    ~TStartupServicesGuard() { RemoveStartupServices(); }
    TStartupServicesGuard(const TStartupServicesGuard &) = delete;
    TStartupServicesGuard &operator=(const TStartupServicesGuard &) = delete;
};
