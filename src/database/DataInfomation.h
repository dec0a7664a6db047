#pragma once
// The data-set information object: what is known of one company data set
// from outside - who uses it, whether it is locked or taken from a shared
// server, its list name, company, fiscal year, period, version and a few
// counts - kept in the data folder's information file "tvacc2.ini" in a
// stand-alone installation, and in the lock columns of the data-set lists and
// the server's list of attached databases in a server installation. It also
// copies a data set between its folder on a shared server and its local
// working folder, and runs the two admission checks before a data set is
// opened (the operator's right to use it and its data password).
//
// Every user sets AppType from the global AppType right after creating it.
// An instance holds no open resource between calls: whatever it connects it
// disconnects again (except GetDataInfoRec on the open data set).
#include "database/DataIniFile.h"
#include "database/DataSetStatus.h"
#include "foundation/AccEnums.h"
#include "foundation/SeihinVersionList.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <stdexcept>

class TDM;

using PDataInfomationRec = TDataInfomationRec *;

// Sections of the data folder's information file.
inline const QString DataIniSectionStatus = QStringLiteral("DATASTS");
inline const QString DataIniSectionInfo = QStringLiteral("DATAINFO");

// Raised by the shared-server copy with a text for the user.
class EDataInfomationError : public std::runtime_error {
public:
    explicit EDataInfomationError(const QString &AMessage);
    QString message() const { return QString::fromUtf8(what()); }
};

// Copies the data-set files of one folder into another: every file of
// AFromFolder that matches the data-set file name with any extension. True
// when all of them arrived; on failure the target keeps what it had. The
// standard copier first finishes or undoes what a killed copy left in either
// folder, copies every file whole into a replacement stage beside the target
// files (foundation/FileReplace.h) and puts them all in place with its one
// commit, under the target's information-file lock: a kill leaves the target
// files all old or all new, and the next look finishes them.
using TDataSetFilesCopyProc = std::function<bool(const QString &AFromFolder, const QString &AToFolder)>;
bool CopyDataSetFiles(const QString &AFromFolder, const QString &AToFolder);
// The standard copier itself (for a replacement that copies some folders).
bool StandardCopyDataSetFiles(const QString &AFromFolder, const QString &AToFolder);
// Removes what an older program's copy left in a data folder: its parts
// "~tvacc2.ini.part", "~tvacc2.fdb.part", ... written beside the target files
// (never the only copy of anything: the source keeps every file).
void RemoveLeftCopyParts(const QString &AFolder);
// Installs another copier (tests inject failures); empty restores the
// standard one. Answers the previous copier (empty for the standard one).
TDataSetFilesCopyProc SetDataSetFilesCopyProc(TDataSetFilesCopyProc AProc);

class TDataInfomation {
public:
    // Works on ADM, or on the application's data module DM when null.
    explicit TDataInfomation(TDM *ADM = nullptr);
    ~TDataInfomation();
    TDataInfomation(const TDataInfomation &) = delete;
    TDataInfomation &operator=(const TDataInfomation &) = delete;

    TVqAppType AppType() const { return FAppType; }
    void setAppType(TVqAppType AValue) { FAppType = AValue; }
    // The last record read by the share-state operations, DataDownLoad and
    // InitIniFile, or written by WriteIniFile.
    const TDataInfomationRec &DataInfoRec() const { return FDataInfoRec; }

    static void InitRecord(TDataInfomationRec &ADataInfoRec);

    // The information of the data set open in the data module; 1 on success,
    // 0 after an error (reported).
    int GetDataInfoRec(TDataInfomationRec &ADataInfoRec);
    // Opens the data set in ADataPath for it and disconnects afterwards; 0
    // with the record unchanged when its database is missing or cannot be
    // connected.
    int GetDataInfoRec(const QString &ADataPath, TDataInfomationRec &ADataInfoRec);

    // Status and identity of the data set in ADataPath: 1 read, 0 none (or,
    // in a server installation, locked by an operator).
    int ReadIniFile(const QString &AHostName, const QString &ADataPath, TDataInfomationRec &ADataInfoRec);
    int ReadIniFile(const QString &ADataPath, TDataInfomationRec &ADataInfoRec);
    // One value of the information file as text; stand-alone only.
    QVariant ReadIniValue(const QString &ADataPath, const QString &ASection, const QString &AKey);

    // Writers of the information file: nothing for an empty path and for the
    // server installation types. Each change is one locked, atomic rewrite;
    // EIniFileException when the file cannot be written (a missing folder).
    void WriteIniFileDataStatus(const QString &ADataPath, TVqDataStatus AStatus);
    void WriteIniFileKyoyuDataStatus(const QString &ADataPath, TVqKyoyuStatus AStatus);
    // "Not in use" only where the file still holds the "in use" mark of this
    // operator: another program may have marked the data set since (its
    // backup's status, say), and that mark stays.
    void ReleaseIniFileDataStatus(const QString &ADataPath);
    void WriteIniFile(const QString &ADataPath, const QString &ASection, const TDataInfomationRec &ADataInfomationRec);
    void WriteIniValue(const QString &ADataPath, const QString &ASection, const QString &AKey, const QVariant &AValue,
                       bool ADelete);
    // Both sections from ARec, keeping the share state the file holds (the
    // data set's own information knows nothing of it): what the data module
    // writes when it opens and closes a data set.
    void WriteIniFileKeepShare(const QString &ADataPath, const TDataInfomationRec &ARec);

    int CopyIniFile(const QString &AMotoDataPath, const QString &ASakiDataPath, const QString &ASection);
    void InitIniFile(const QString &ADataPath, const QString &ASection);

    // Writes list name, update lock and read-only flag back into the data set.
    void UpdateDataInfomation(const QString &AHostName, const QString &ADataPath, PDataInfomationRec ADataInfoRec);
    // Writes AName as the data set's list name, or reads it into an empty AName.
    void UpdateDataListName(const QString &AHostName, const QString &ADataPath, QString &AName);

    // Share state of a shared-server folder; 1 when changed.
    int SetKyouyuState(const QString &AKyoyuPath, TVqKyoyuStatus AKyoyuStatus);
    TVqKyoyuStatus GetKyouyuState(const QString &AKyoyuPath);

    // Puts the local working copy back on the shared server: 1 done, 0 not
    // done (the copy stays taken), -1 refused (taken by another operator).
    int DataUpLoad(const QString &AKyoyuPath, const QString &ALocalPath, int ASilent);
    // Takes a shared-server data set into the local working folder: 1 done
    // (or the folder already is this operator's working copy, which is kept),
    // 0 not done (nothing marked), -1 refused (damaged, or taken elsewhere).
    // Not silent, a damaged or unreachable server raises EDataInfomationError.
    int DataDownLoad(const QString &AKyoyuPath, const QString &ALocalPath, int ASilent);

    // The admission checks; any failure to find out answers false.
    bool IsDataSiyouKengen(const QString &ADataPath);
    bool IsDataPasswordAuth(int AHandle, const QString &ADataPath);

    // The product text of a data version, else "%d.%d".
    QString GetSeihinText(int AMajor, int AMinor, const QString &ADefText = QString()) const;

private:
    bool writesIni() const;
    QString dataFile(const QString &ADataPath) const;
    bool localDataFileExists(const QString &AFolder) const;
    void readDataInfoSection(const IniDocument &ADoc, TDataInfomationRec &ARec) const;
    void readStatusSection(const IniDocument &ADoc, TDataInfomationRec &ARec) const;
    bool isOwnWorkingCopy(const QString &ALocalPath) const;

    TDM &FDM;
    TVqAppType FAppType = vqatSA;
    TDataInfomationRec FDataInfoRec;
    TSeihinVersionList FSeihinVerList;
};
