#pragma once
// "データ選択": the dialog in which the operator chooses the data set to work
// on, started by process name ("VaZizeViderov"). The list, its filter and
// the keys live in DataSentakuLogic.h, the list state and the sequences of
// the keys and buttons in the session and sequence classes of src/datasets
// (DataSentakuSession.h); this class lays the widgets out, shows the rows,
// routes the keys and hands the choice back in SystemDef.IBPATHDAT /
// IBPATHDAT_Kyoyu (or SystemDef.OneTimeDataPath for the destination choices
// of types 2 and 4). The windows the sequences open are TDataSentakuBoxUi's.
#include "controls/DialogBase.h"
#include "datasets/DataSentakuListCtl.h"
#include "datasets/DataSentakuLogic.h"
#include "datasets/DataSentakuSession.h"
#include "dialogs/DataSentakuBoxLayout.h"
#include "foundation/FormClassRegistry.h"

#include <QPointer>

#include <array>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class TDataListKensakuBox;
class TDataPlaceBox;
class TDataSyosaiInfoBox;
class TDataSentakuBoxUi;
class TFileOperationBox;
class TFileOperationBoxEx1;
class TInputDlgBox;
class TDataSentakuModel;
class TDM;
class TxCalloutPopup;

// The data-update gate of a listed data set: whether a data set of that
// version must run the data update before it is used. The backup services
// install the real gate; without one no update is asked for.
class IDbUpdateGate {
public:
    virtual ~IDbUpdateGate() = default;
    virtual bool NeedsUpdate(const QString &AVersion) = 0;
};
// Installs the gate (not owned); answers the previous one.
IDbUpdateGate *SetDbUpdateGate(IDbUpdateGate *AGate);

inline const QString DataSentakuProcessName = QStringLiteral("VaZizeViderov");
// Enters the dialog into the program's registry (also done when the unit loads).
bool RegisterDataSentakuBox();

class TDataSentakuBox : public TBSDI, public IProcShow, private IDataSentakuView {
    Q_OBJECT
public:
    explicit TDataSentakuBox(QWidget *AParent = nullptr);
    TDataSentakuBox(TDM &ADM, QWidget *AParent);
    ~TDataSentakuBox() override;

    // IProcShow
    int ShowDisplay(TIShowType AShowType) override;
    void SetOptions(const QStringList &AOptions) override;

    void setPrepare(bool AValue);
    TdsProcType ProcType() const { return m_s->FProcType; }
    void setProcType(TdsProcType AValue) { m_s->FProcType = AValue; }
    QString DataPath() const { return m_s->FDataPath; }
    QString KyoyuDataPath() const { return m_s->FKyoyuDataPath; }
    const TDataSentakuOptions &Options() const { return m_options; }
    const TDataKensakuRec &JyokenInForce() const { return m_s->FDataKensakuRec[1]; }

    // Server stand-in ("FExist") for the checks and the refresh.
    static void setServerExistsForTests(TDataSentakuChecks::TServerExists AProc);

    // ------------------------------------------------------ operations
    void F12Click();
    void EscClick();
    void UpdateFunctionKeys() override;
    int LoadDataList();
    void DisplayDataList(int AIndex) override;
    void RefreshRow(int ARow);
    // "更新" without asking (the confirmation already answered).
    void ListUpdateClick();
    void ColumnHeaderClick(int ACol);
    // The incremental search's wait has run out.
    void IncSerchTimerTimer();
    int CheckDataExists(const QString &APath);
    int CheckDataStatus(const QString &APath, bool ANeedData, bool AShowMessage);
    int SortCol() const { return m_s->FSortCol; }
    int SortType() const { return m_s->FSortType; }
    int FocusedRow() const override;
    void FocusRow(int ARow) override;
    QString GetLocalDataPath(int ARow) const;
    TDataListRec GetRowRec(int ARow) const;

    // ------------------------------------------ maintenance keys F2 to F7
    // F2: marks the focused row as the copy source, or pastes onto it.
    bool CopyPasteData();
    bool NewData();
    bool AddBranchData();
    bool AddArea();
    bool DeleteData(bool AShowError);
    // F6 / F7 (an empty folder asks with the chooser): 1 done, -1 failed or
    // refused, 0 nothing done.
    int BackupData(const QString &AFolder);
    int RestoreData(const QString &AFolder, bool ACloudRestore);
    void SetDataStatus(const QString &AFolder, int AStatus);
    bool CopyMarked() const { return m_s->FCopy; }
    QString CopyDataPath() const { return m_s->FCopyDataPath; }
    TFileOperationBox *FileOperationBox();
    TFileOperationBoxEx1 *FileOperationBoxEx1();
    TInputDlgBox *InputDlg();

    // ---- shared data, data lock, take-out, migration, detail, cloud, print
    // (each a call of its sequence class in src/datasets)
    int KyoyuDataGet(int ASilent);
    int KyoyuDataPut(int ASilent);
    bool RefreshKyoyuData();
    void SetKyoyuLock(int AFetched, TDataSentakuRec &AEntry);
    bool ReleaseKyoyuData();
    // False when the row could not be locked (another operator holds it).
    bool SetDataLockCell(int ARow, int ALock, int AUser);
    void btnKyoyuDataDownClick();
    void btnKyoyuDataUpClick();
    void cboxKyoyuDataAutoClick();
    // A click on the lock cell ("鍵") of a row.
    void DataLockCellClick(int ARow);
    bool TakeOutBringBack();
    void btnDataConvertClick();
    void btnDataInfoClick();
    void btnCloudShareClick();
    void PrintDataList();
    // Key and mouse input is ignored while the converter runs.
    bool InputBlocked() const;
    TDataSyosaiInfoBox *DataSyosaiInfoBox();
    // Tests replace the paste's file copy.
    using TPasteCopyProc = std::function<bool(const QString &AFrom, const QString &ATo)>;
    static void setPasteCopyProcForTests(TPasteCopyProc AProc);
    // Tests stand in for the creating program of new data (name, show type, options).
    using TNewDataCreator = std::function<int(const QString &AName, int AShowType, const QString &AOptions)>;
    static void setNewDataCreatorForTests(TNewDataCreator AProc);

    // ------------------------------------------------------ widgets
    QTableView *cxGrid1() const { return m_w.Grid; }
    TDataSentakuModel *model() const { return m_w.Model; }
    QPushButton *FKey(int AKey) const { return m_w.Keys[std::size_t(AKey)]; }
    QPushButton *btnKyoyuDataDown() const { return m_w.KyoyuDown; }
    QPushButton *btnKyoyuDataUp() const { return m_w.KyoyuUp; }
    QPushButton *btnDataInfo() const { return m_w.Info; }
    QPushButton *btnListUpdate() const { return m_w.ListUpdate; }
    QPushButton *btnSearch() const { return m_w.Search; }
    QPushButton *btnSearchCancel() const { return m_w.SearchCancel; }
    QPushButton *btnCloudShare() const { return m_w.Cloud; }
    QPushButton *btnDataConvert() const { return m_w.Convert; }
    QWidget *pnlDataMan() const { return m_w.PnlDataMan; }
    QComboBox *cmbDataMan() const { return m_w.CmbDataMan; }
    QCheckBox *cboxKyoyuDataAuto() const { return m_w.CboxAuto; }
    QLineEdit *txtIncSerch() const { return m_w.TxtIncSerch; }
    QTimer *IncSerchTimer() const { return m_w.IncTimer; }
    QLabel *HintArea() const { return m_w.HintArea; }

    // Closes with the result unless the close is refused (FormCloseQuery).
    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    // IDataSentakuView
    int RowCount() const override;
    TDataSentakuRow Row(int ARow) const override;
    int EntryRow(int AListIndex) const override;
    void SetDamaged(int ARow, int AValue) override;
    void BringToFront() override;
    void FocusGrid() override;
    bool GridEnabled() const override;
    void HideWindow() override;
    void ShowWindow() override;
    int TopRow() const override;
    void ScrollToTop(int ARow) override;

    void build();
    void connectButtons();
    void applyLayout();
    void PrepareDisplay();
    void SetHints();
    void LocateLastData();
    void FormClose();
    void gridKeyPress(QKeyEvent *e, bool &AHandled);
    void routeKey(int AKey);
    void searchClick();
    void searchCancelClick();
    void dataPlaceChosen();
    void dataPlaceSettings();
    void fillDataPlaces();
    void FKeyClick(int AKey);
    QList<TDataSentakuRow> entryRows(int AListIndex);
    TDataSentakuRow rowOf(const TDataListRec &AData, int AParent, int AChild, bool ABranch);
    int rowToOutputIndex(int ARow) const;
    void locateFolder(const QString &AFolderText);
    void followFocus(QWidget *AOld, QWidget *ANow);

    TDM &m_dm;
    TDataSentakuOptions m_options;
    // The list state the sequences share, and the windows they open.
    std::unique_ptr<TDataSentakuSession> m_s;
    std::unique_ptr<TDataSentakuBoxUi> m_ui;
    bool FPrepare = false;
    int FFuncMode = 0;
    bool FZenkaiDataLocateFlg = true;
    bool FEscCloseFlg = false;
    TIncSearchKey FKensakuKey;
    TFuncKeyState m_keyState;
    // The focus went from the list to the controls over it and stayed there.
    bool m_rowButtonFocus = false;
    TDataListKensakuBox *FDataListKensakuBox = nullptr;
    TDataPlaceBox *FDataPlaceBox = nullptr;

    TDataSentakuWidgets m_w;
    QObject *m_keyFilter = nullptr;
    QString m_gridHint;
};
