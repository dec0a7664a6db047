#pragma once
// The copy of a data set from one shared-server area into another, without
// widgets. Everything that could refuse runs before anything is changed; the
// source folder is copied into the stage of a replacement beside the
// destination (TPasteReplacement), given its new identity there, the list
// rows (SERVERDATALIST, CHILD_SERVERDATALIST) are written in one transaction,
// the stage is committed and then the rows. Any failure leaves the
// destination folder and both list tables as they were; the working statuses
// (6 on the source, 7 on the destination) go back to 1 on every ending. A
// working status is only set while the folder is free, checked and written
// under the lock of its information file, so two installations cannot start
// on the same area; the destination's mark (TPasteMark) tells a running
// paste from a killed one, whose status the next look sets back.
#include "database/DataSetStatus.h"
#include "datasets/DataListRecords.h"
#include "datasets/DataSetMaintenance.h"
#include "foundation/AccEnums.h"

#include <QString>

#include <functional>

class TDM;
class TDataSentakuListCtl;

// The list name of a copy: the name and "～コピー", cut to 40 characters (a
// character outside the basic plane counts once) and trimmed.
QString ServerCopyListName(const QString &AName);

// Sets AStatus into the folder's information file only while the file holds
// vqdsNone (or vqdsHason with AAllowDamaged); true when it was set. The test
// and the write run under the folder's status lock ".status.lck".
bool ClaimDataStatus(TDM &ADM, TVqAppType AAppType, const QString &AFolder, TVqDataStatus AStatus, bool AAllowDamaged);
// Removes the status lock's file that a claim killed while it held the lock
// left in the folder (nobody holds it).
void ClearLeftStatusLock(const QString &AFolder);

class TServerAreaPaste {
public:
    TServerAreaPaste(TDM &ADM, TDataSentakuListCtl &AList, TVqAppType AAppType);

    void setFileCopyProc(TFileCopyProc AProc) { m_fileCopy = std::move(AProc); }
    using TTreeCopyProc = std::function<bool(const QString &AFrom, const QString &ATo)>;
    void setTreeCopyProc(TTreeCopyProc AProc) { m_treeCopy = std::move(AProc); }
    using TStepProc = std::function<void(int AStep)>;
    void setListWriteProc(TStepProc AProc) { m_listWrite = std::move(AProc); }
    // Runs the file copy of a paste (the long step: files only, no database,
    // no boxes); the screens run it on a worker behind a progress window.
    // Without one the copy runs where Paste is called.
    using TCopyRunner = std::function<bool(const std::function<bool()> &ACopy)>;
    void setCopyRunner(TCopyRunner AProc) { m_copyRunner = std::move(AProc); }

    // The comparison before a paste: true to go on (asks when the data sets
    // differ; a destination without data set needs no agreement).
    bool CompareDataInfo(const QString &AOperation, const QString &ASource, const QString &ADest);

    struct TJob {
        QString SourcePath;           // source folder (Windows form, no trailing "\")
        TDataSentakuRec SourceEntry;  // the source's entry with its branches
        TDataListRec CopyData;        // the source as marked, with the copy's list name
        QString DestPath;             // destination folder
        TDataSentakuRec *DestEntry = nullptr; // destination entry (rewritten on success)
        TDataListRec *DestBranch = nullptr;   // set when the destination is a branch row
        bool DestDamaged = false;
        // A cloud-shared source: the received local work copy the data set is
        // copied from (its cloud-share line is cleared first).
        QString CloudWorkCopy;
    };
    // 1 pasted, 0 refused or declined (nothing changed), -1 failed (nothing
    // changed, reported). The source's status is 1 afterwards in every case.
    int Paste(TJob &AJob);

private:
    int pasteClaimed(TJob &AJob, TPasteMark &AMark);

    TDM &m_dm;
    TDataSentakuListCtl &m_list;
    TVqAppType m_appType;
    TFileCopyProc m_fileCopy;
    TTreeCopyProc m_treeCopy;
    TStepProc m_listWrite;
    TCopyRunner m_copyRunner;
};
