#pragma once
// The cloud-share setting of a data set: the line number ACCDEF1.CLOUD_LINE
// in the data set's company record and, in a stand-alone installation, the
// mark CLOUD_SHARE in the data folder's information file. The data set is
// always opened on a connection of its own, so the setting lands in the data
// set named by the folder whatever data set the data module has open, and
// the data module's connection is never touched.
#include <QString>

class TDM;

class TCloudShareIO {
public:
    // Works on ADM, or on the application's data module DM when null (only
    // its naming of databases and the information file are used).
    explicit TCloudShareIO(TDM *ADM = nullptr);

    // The cloud-share line of the data set in AIBPathDat on AServerName; 0
    // when none, for data sets of version 11.0.0 and older, and after an
    // error (reported).
    int GetCloudShareLine(const QString &AServerName, const QString &AIBPathDat);
    // Writes the line (and the information file's mark); true also for an
    // older data set, which has no such setting. False after an error.
    bool UpdateCloudShareLine(const QString &AServerName, const QString &AIBPathDat, int ACloud_Line);
    bool ClearCloudShareLine(const QString &AServerName, const QString &AIBPathDat);

    // A failure of the two above for lack of room in the data folder goes on
    // to the caller, which tells it with the room there is, instead of being
    // reported here.
    bool RaiseRoomRunOut = false;

private:
    TDM *FDM;
};
