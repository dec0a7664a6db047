#pragma once
// The state of one data selection window without its widgets: the list as
// read, the entries the filter lets through, the sort, the data place and the
// marked copy source, with the list operations every sequence shares (read,
// write a row, refresh a row from its folder, status, guards). The window
// shows the rows through IDataSentakuView and opens its choosers and
// progress windows through IDataSentakuUi; the sequences (copy and paste,
// new data, delete, backup, shared data ...) run on the session and talk to
// the operator only through the message sink and these two interfaces.
#include "datasets/DataSentakuListCtl.h"
#include "datasets/DataSentakuLogic.h"
#include "datasets/DataConvertRun.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct TFolderWork;

class TDM;
class TDataInfomation;
class TDataSetMaintenance;
class TWorkMark;
struct TDataInfomationRec;

// The grid of the window: the rows as shown, the focus and the repaint.
class IDataSentakuView {
public:
    virtual ~IDataSentakuView() = default;
    virtual int RowCount() const = 0;
    virtual TDataSentakuRow Row(int ARow) const = 0;
    // The first grid row of a list entry.
    virtual int EntryRow(int AListIndex) const = 0;
    virtual int FocusedRow() const = 0;
    virtual void FocusRow(int ARow) = 0;
    virtual void SetDamaged(int ARow, int AValue) = 0;
    // Shows the list again: all rows (-1) or the rows of one output entry.
    virtual void DisplayDataList(int AIndex) = 0;
    virtual void UpdateFunctionKeys() = 0;
    // False while the list does not answer (a transfer runs).
    virtual bool GridEnabled() const = 0;
    // Raises the window and activates it.
    virtual void BringToFront() = 0;
    virtual void FocusGrid() = 0;
    // The window leaves the screen while a chooser of its own is open.
    virtual void HideWindow() = 0;
    virtual void ShowWindow() = 0;
    // The first visible row (scroll position) and scrolling a row to the top.
    virtual int TopRow() const = 0;
    virtual void ScrollToTop(int ARow) = 0;
};

// What the detail window ("情報") shows and what the operator changed there.
struct TDataSentakuDetailEdit {
    TDataListRec *Rec = nullptr; // the row's record (the window reads it)
    QString Folder;
    bool Enabled = true;         // false: a shared data set not fetched here
    // Filled by the window.
    bool Accepted = false;
    QString ListName;
    int UpdateLock = 0;
    int ReadOnly = 0;
    bool StatusClear = false; // the working status is to be cleared
    bool Rebuilt = false;     // the data set was rebuilt in the window
};

// The windows a sequence opens besides message boxes.
class IDataSentakuUi {
public:
    // A progress window; hidden when the object goes.
    class IProgress {
    public:
        virtual ~IProgress() = default;
        virtual void Info(const QString &AText) = 0;
        virtual void Hide() = 0;
        // The progress line and the Cancel button of a cancellable window.
        virtual void Text(const QString &AText) { Info(AText); }
        virtual bool Cancelled() const { return false; }
    };
    // One step per turn of a cancellable progress window, so Cancel is seen:
    // AStep gets the step's number (from 0) and answers false when done.
    // What AStep throws ends the run and comes out of this call.
    using TStep = std::function<bool(int AStep, IProgress &AProgress)>;
    virtual void RunSteps(const QString &ACaption, const QString &AInfo, const TStep &AStep) = 0;
    virtual ~IDataSentakuUi() = default;
    virtual std::unique_ptr<IProgress> Progress(const QString &ACaption, const QString &AInfo) = 0;
    // Runs AWork on a worker behind a progress window that stays drawn (its
    // caption, line and turning spinner) until the work has ended; the
    // window has no Cancel. AWork builds into its own values (the session's
    // lists are the screen thread's) and reaches windows only through the
    // message sink; what it raises comes out of this call.
    virtual void RunWork(const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork) = 0;
    // Every control of the window off (and back to its earlier state) while a
    // cloud transfer runs; AListOnly: only the grid and the key row.
    virtual void SetBusy(bool AOn, bool AListOnly = false) = 0;
    // The window's handle passed to programs started for it.
    virtual qint64 WindowHandle() const = 0;

    // F6 / F7 choosers: false when cancelled. ADefaultPlace: the restore
    // reads the program's own place of the row.
    virtual bool ChooseBackupFolder(QString &AFolder) = 0;
    virtual bool ChooseRestoreSource(QString &AFolder, bool &ADefaultPlace) = 0;
    // F4 area name (AName comes in as the proposal); false when cancelled.
    virtual bool AskAreaName(QString &AName) = 0;
    // F3 take-out box: -1 cancelled, 0 take out, 1 bring back.
    virtual int ChooseTakeOutKind(bool ALocked) = 0;
    // The shared-area chooser; false when none is installed.
    virtual bool HasKyoyuAreaChooser() const = 0;
    virtual bool ChooseKyoyuArea(QString &ADrive, QString &APath, QString &AName) = 0;
    // The cloud settings form and send (see IDataSentakuCloud); false: none installed.
    virtual bool HasCloud() const = 0;
    virtual int CloudSet(const QString &AFolder, int &ACloudLine, bool &AKara) = 0;
    virtual int CloudSend(const QString &AFolder) = 0;
    // The migration's converter run, its conversion step and the input block.
    virtual TConvertRunResult RunConverter(const QString &AProgram, const QStringList &AArgs) = 0;
    virtual bool ConvertFb30(const TConvertFb30Rec &ARec) = 0;
    virtual void BlockInput(bool AOn) = 0;
    // Key and mouse input of the window is blocked (the converter runs).
    virtual bool InputBlocked() const = 0;
    // The detail window of a row.
    virtual void ShowDetail(TDataSentakuDetailEdit &AEdit) = 0;
};

// Hooks for tests: the paste's file copy and the creating program of new data.
using TDataSentakuPasteCopy = std::function<bool(const QString &AFrom, const QString &ATo)>;
void SetDataSentakuPasteCopy(TDataSentakuPasteCopy AProc);
using TDataSentakuNewDataCreator = std::function<int(const QString &AName, int AShowType, const QString &AOptions)>;
void SetDataSentakuNewDataCreator(TDataSentakuNewDataCreator AProc);
const TDataSentakuNewDataCreator &DataSentakuNewDataCreator();
void SetDataSentakuServerExists(TDataSentakuChecks::TServerExists AProc);
const TDataSentakuChecks::TServerExists &DataSentakuServerExists();

// The operator's code as a lock holder in the list.
int DataSentakuLockCode();
// The maintenance run's information line and hiding go to a progress window.
void DataSentakuAttachProgress(TDataSetMaintenance &AMaintenance, IDataSentakuUi::IProgress &AProgress);

class TDataSentakuSession {
public:
    TDataSentakuSession(TDM &ADM, TVqAppType AAppType);
    ~TDataSentakuSession();

    TDM &DM;
    TVqAppType AppType;
    IDataSentakuView *View = nullptr;
    IDataSentakuUi *Ui = nullptr;

    TdsProcType FProcType = dsptStartCall;
    std::unique_ptr<TDataSentakuListCtl> FDataSentakuList;
    TDataSentakuRecArray FDataList;
    TDataListArray FChildList;
    TDataSentakuRecDispArray FOutputDataList;
    TDataKensakuRec FDataKensakuRec[2];
    int FSortCol = 0;
    int FSortType = 0;
    int FDataPlaceRec = 0;
    QString FDataPlacePath;
    // The chosen folder (local and shared) and the one chosen last time.
    QString FDataPath;
    QString FKyoyuDataPath;
    QString FZenkaiDataPath;
    // The marked copy source, and its mark while its status is 6 (stand-alone).
    bool FCopy = false;
    QString FCopyDataPath;
    TDataSentakuRec FCopyData;
    std::unique_ptr<TWorkMark> FCopyMark;

    // ------------------------------------------------------------ the list
    // Reads the list; ALookAtRows (the dialog's list read, stand-alone): every
    // row's folder is looked at first (ClearKilledWork), as its refresh does.
    int LoadDataList(bool ALookAtRows = false);
    // Writes a row (a branch row into the branch table); raises for a row without folder.
    void WriteListRow(const TDataListRec &ARec);
    // Takes the information into a row, or empties the row (AClear) keeping
    // its number, folder and share mark.
    void InfoRecToListRec(TDataListRec &ARec, const TDataInfomationRec &AInfo, bool AClear);
    // Reads the branch rows of a merged entry again from its folders.
    void RebuildBranchRows(int AListIndex);
    // A row (or all, -1) read again from its folder and shown.
    void RefreshRow(int ARow);
    void RefreshOne(int ARow);
    // The row written again from the data set in ALocal (and its information
    // file from the data set, unless AWork could not clear its marks); false
    // when the data set cannot be read.
    bool refreshFromDataSet(TDataInfomation &AInfo, TDataListRec &ARec, const QString &ALocal,
                            const TFolderWork &AWork);
    // The list read's look at a row's folder: true when the row was written again.
    bool lookAtRow(TDataInfomation &AInfo, TDataListRec &ARec);
    void ReloadAndLocate(const QString &AFolder);

    // -------------------------------------------------------- grid rows
    TDataListRec GetRowRec(int ARow) const;
    QString GetLocalDataPath(int ARow) const;
    int RowToOutputIndex(int ARow) const;
    // The entry of a grid row (null outside the list); AEntryRow its first row.
    TDataSentakuRec *RowEntry(int ARow, int *AEntryRow = nullptr);
    // The row's own record (the branch of a branch row).
    TDataListRec *RowRecord(int ARow);
    void MarkDamaged(int ARow);
    bool HasDamagedBranch(int AListIndex) const;

    // ------------------------------------------------------------ checks
    std::unique_ptr<TDataSentakuChecks> Checks() const;
    int CheckDataStatus(const QString &APath, bool ANeedData, bool AShowMessage);
    int CheckDataExists(const QString &APath);
    bool ValidateLocal(const QString &AFolder);
    bool HasRight(const QString &AFolder);
    void SetDataStatus(const QString &AFolder, int AStatus);
    // The folders a data set may lie in (the data root and the data place).
    QStringList DataRoots() const;
    std::unique_ptr<TDataSetMaintenance> Maintenance();
    // Ends a marked copy: the source's status back to 1.
    void EndCopy();
    // The same without the window's refresh (the window closes).
    void ReleaseCopySource();

    // Points a paste or restore job at the entry (and branch) of a grid row.
    template <class TJob>
    void AimJobAt(TJob &AJob, const QString &AFolder, const TDataSentakuRow &ARow, bool ADamaged)
    {
        AJob.DestPath = AFolder;
        TDataSentakuRec &entry = FDataList[ARow.ParentIndex];
        AJob.DestEntry = &entry;
        if (ARow.Branch && ARow.ChildIndex < entry.ChildData.size())
            AJob.DestBranch = &entry.ChildData[ARow.ChildIndex];
        AJob.DestDamaged = ADamaged;
    }
};
