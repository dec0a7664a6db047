#pragma once
// The cloud-share transfers of a data set between its local folder and its
// area on the member server. The member-server communication installs the
// real service; without one, callers treat the data set as not transferable.
#include <QString>

// Results: 0 done, 1 to 9 not done (the reason has been shown), anything
// else done.
class ICloudShareService {
public:
    virtual ~ICloudShareService() = default;
    // The link wizard: receives the data set before use (with the log-on
    // check of the member server) and sends it back after use.
    virtual int Receive(const QString &ADataFolder) = 0;
    virtual int Send(const QString &ADataFolder) = 0;
    // The selection dialog, before it copies or backs up a cloud-shared data
    // set: receives the area's newest copy into the folder without the
    // log-on check, keeping the local copy when it is current.
    virtual int ReceiveLatest(const QString &ADataFolder) = 0;
    // Marks the data set's area as not in use again (after ReceiveLatest).
    virtual int ReleaseArea(const QString &ADataFolder) = 0;
    // The selection dialog, after it replaced a cloud-shared data set (a
    // restore) or turned the cloud share on: sends the folder to its area
    // without the log-on check.
    virtual int SendBack(const QString &ADataFolder) = 0;
};

// The installed service (not owned); null when none.
ICloudShareService *cloudShareService();
// Installs AService (null removes it) and answers the one installed before.
ICloudShareService *setCloudShareService(ICloudShareService *AService);
