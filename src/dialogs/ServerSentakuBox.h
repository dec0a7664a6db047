#pragma once
// "共有データの選択": the dialog in which a stand-alone operator picks a data
// area on a shared server, keeps the area list (SERVERDATALIST,
// CHILD_SERVERDATALIST) in step with the folders of the share, and adds,
// deletes, inspects and prints areas. The rules live in
// src/datasets/ServerSentakuLogic.h; the caller creates the dialog once,
// sets Drive and Prepare before each showing and reads Drive, DataPath and
// DataName on OK. Copy and paste between areas go through the staging copy of
// src/datasets/ServerAreaPaste.h. The program installs it as the area chooser
// of "共有取得".
#include "controls/DialogBase.h"
#include "database/DataSetStatus.h"
#include "datasets/DataKensaku.h"
#include "datasets/DataSentakuListCtl.h"
#include "datasets/ServerAreaList.h"
#include "datasets/ServerSentakuLogic.h"
#include "dialogs/DataSentakuShareHooks.h"

#include <QAbstractTableModel>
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
class TDM;
class TDataInfomation;
class TDataListKensakuBox;
class TWorkMark;
class TDataSyosaiInfoBox;
class TPrDataList;
class TInputDlgBox;
class TServerAreaPaste;
class TServerSentakuServices;
class TxCalloutPopup;

// The rows of the area grid: each entry followed by its branches.
class TServerSentakuModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TServerSentakuModel(QObject *AParent = nullptr);
    void setRows(QList<TServerSentakuRow> ARows);
    const QList<TServerSentakuRow> &rows() const { return m_rows; }
    const TServerSentakuRow &row(int ARow) const { return m_rows.at(ARow); }
    void setSortMark(int ACol, int ASortType);

    int rowCount(const QModelIndex &AParent = {}) const override;
    int columnCount(const QModelIndex &AParent = {}) const override;
    QVariant data(const QModelIndex &AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;

private:
    QList<TServerSentakuRow> m_rows;
    int m_sortCol = 0;
    int m_sortType = 0;
};

class TServerSentakuBox : public TBSDI {
    Q_OBJECT
public:
    explicit TServerSentakuBox(TDM &ADM, QWidget *AParent = nullptr);
    ~TServerSentakuBox() override;

    // ---------------------------------------------------------- caller
    void setPrepare(bool AValue);
    void setProcType(int AValue) { FProcType = AValue; }
    QString DataPath() const { return FDataPath; }
    void setDataPath(const QString &AValue) { FDataPath = AValue; }
    QString DataName() const { return FDataName; }
    void setDataName(const QString &AValue) { FDataName = AValue; }
    QString Drive() const { return FDrive; }
    void setDrive(const QString &AValue) { FDrive = AValue; }

    // ------------------------------------------------------ operations
    void F12Click();
    void EscClick();
    void UpdateFunctionKeys();
    int LoadDataList(TVqKyoyuReadMode AReadMode);
    void DisplayDataList(int AIndex);
    void RefreshDataList();
    void cmbDriveChange();
    // "更新" after its confirmation.
    void ListUpdate();
    void ColumnHeaderClick(int ACol);
    void IncSerchTimerTimer();
    void SearchOk(const TDataKensakuRec &AConditions);
    void SearchCancel();
    // F2: marks the focused area as the copy source (FCopy just set) or
    // pastes the marked source onto it (FCopy just cleared).
    bool CopyPasteData();
    bool CopyMarked() const { return FCopy; }
    const QString &CopyDataPath() const { return FCopyDataPath; }
    bool AddArea();
    bool DeleteData(bool AShowError);
    void btnDataInfoClick();
    void PrintDataList();
    // Status of a data folder (TVqDataStatus ordinal).
    int CheckDataStatus(const QString &AFolder, bool AWarnNoData, bool AShowState);
    void SetDataStatus(const QString &AFolder, TVqDataStatus AStatus);

    // ------------------------------------------------------------ rows
    int FocusedRow() const;
    void FocusRow(int ARow, int ACol = dscol::No);
    TDataListRec *GetRowData(int ARow);
    int GetParentRow(int ARow) const;
    const TDataSentakuRecArray &DataList() const { return FDataList; }
    const TDataSentakuRecDispArray &OutputDataList() const { return FOutputDataList; }
    const QString &KyoyuDataPath() const { return FKyoyuDataPath; }
    const TDataKensakuRec &JyokenInForce() const { return FDataKensakuRec[1]; }
    int SortCol() const { return FSortCol; }
    int SortType() const { return FSortType; }
    int FuncMode() const { return FFuncMode; }
    TDataSyosaiInfoBox *DataSyosaiInfoBox() const { return FDataSyosaiInfoBox; }
    TDataListKensakuBox *DataListKensakuBox() const { return FDataListKensakuBox; }
    TInputDlgBox *InputDlg();

    // ------------------------------------------------------- widgets
    QComboBox *cmbDrive() const { return m_cmbDrive; }
    QCheckBox *cboxDataListUpdate() const { return m_cboxDataListUpdate; }
    QPushButton *btnMount() const { return m_btnMount; }
    QPushButton *btnSearchCancel() const { return m_btnSearchCancel; }
    QPushButton *btnSearch() const { return m_btnSearch; }
    QPushButton *btnDataInfo() const { return m_btnDataInfo; }
    QPushButton *btnListUpdate() const { return m_btnListUpdate; }
    QTableView *cxGrid1() const { return m_grid; }
    TServerSentakuModel *model() const { return m_model; }
    QPushButton *FKey(int AKey) const { return m_keys[std::size_t(AKey)]; }
    QLineEdit *txtIncSerch() const { return m_txtIncSerch; }
    QTimer *IncSerchTimer() const { return m_incTimer; }
    QLabel *HintArea() const { return m_hintArea; }
    QWidget *pnlBottom() const { return m_bottom; }

    // Tests take the print job (AMode 0 preview, 1 print) instead of the printer.
    using TPrintOutProc = std::function<void(TPrDataList &AJob, int AMode)>;
    static void setPrintOutForTests(TPrintOutProc AProc);
    // Tests set the paste's copy and list-write hooks.
    using TPasteSetup = std::function<void(TServerAreaPaste &APaste)>;
    static void setPasteSetupForTests(TPasteSetup AProc);

    // Closing releases a pending copy, stores the sort order and hides.
    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void build();
    void PrepareDisplay();
    void SetHints();
    void MakeDriveList();
    void loadConditions();
    void searchClick();
    void listUpdateButton();
    void btnMountClick();
    void FKeyClick(int AKey);
    void routeKey(int AKey);
    void gridKeyPress(QKeyEvent *e, bool &AHandled);
    void InfoRecToListRec(TDataListRec &ARec, bool AClear);
    void WriteListRow(TDataListRec &ARec);
    TServerSentakuRow rowOf(const TDataListRec &AData, int AParent, int AChild, bool ABranch, int AGridNo);
    TServerListReadArgs listReadArgs() const;
    void assignList(TServerListRead ARead);
    // Receives a cloud-shared source's newest copy into its work copy; false
    // ends the copy.
    bool cloudReceive(TDataListRec &AData);

    TDM &m_dm;
    bool FPrepare = false;
    int FProcType = 0;
    int FFuncMode = 0;
    bool FDataRead = false;
    bool FCopy = false;
    QString FCopyDataPath;
    // The source's mark while its status is 6, so that a look tells this
    // copy from one a killed program left.
    std::unique_ptr<TWorkMark> FCopyMark;
    TDataListRec FCopyData;
    QString FDataPath;
    QString FDataName;
    QString FDrive;
    QStringList FDriveList;
    QString FKyoyuDataPath;
    TDataKensakuRec FDataKensakuRec[2];
    int FSortCol = 0;
    int FSortType = 0;
    std::unique_ptr<TDataSentakuListCtl> FDataSentakuList;
    std::unique_ptr<TServerSentakuServices> m_services;
    std::unique_ptr<TDataInfomation> FDataInfomation;
    std::unique_ptr<TDataInfomationRec> FDataInfomationRec;
    TDataSentakuRecArray FDataList;
    TDataListArray FChildList;
    TDataSentakuRecDispArray FOutputDataList;
    TIncSearchKey FKensakuKey;
    TServerKeyState m_keyState;

    TDataListKensakuBox *FDataListKensakuBox = nullptr;
    TDataSyosaiInfoBox *FDataSyosaiInfoBox = nullptr;
    TInputDlgBox *FInputDlgBox = nullptr;

    TServerSentakuModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QComboBox *m_cmbDrive = nullptr;
    QCheckBox *m_cboxDataListUpdate = nullptr;
    QPushButton *m_btnMount = nullptr, *m_btnSearchCancel = nullptr, *m_btnSearch = nullptr, *m_btnDataInfo = nullptr,
                *m_btnListUpdate = nullptr;
    std::array<QPushButton *, dskCount> m_keys{};
    QWidget *m_top = nullptr;
    QWidget *m_bottom = nullptr;
    QLabel *m_hintArea = nullptr;
    QLineEdit *m_txtIncSerch = nullptr;
    TxCalloutPopup *m_callout = nullptr;
    QTimer *m_incTimer = nullptr;
    QString m_gridHint;
};

// The area chooser of the selection dialog's "共有取得": one dialog, created
// on first use and kept.
class TServerSentakuChooser : public IKyoyuAreaChooser {
public:
    explicit TServerSentakuChooser(TDM &ADM) : m_dm(ADM) {}
    ~TServerSentakuChooser() override;
    bool Choose(QWidget *AParent, QString &ADrive, QString &ADataPath, QString &ADataName) override;

private:
    TDM &m_dm;
    QPointer<TServerSentakuBox> m_box;
};
// Installs the chooser over ADM unless one is installed; RemoveServerSentakuChooser
// takes back only the one installed here.
void InstallServerSentakuChooser(TDM &ADM);
void RemoveServerSentakuChooser();
