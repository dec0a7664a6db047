#pragma once
// The communication form: the area grid of the member server in its relay
// and cloud layouts, its function keys and the area dialog through which an
// operator chooses, releases or deletes a cloud area. Launchable as
// "VqDataTusin" (option "SyoriType"); the cloud-share settings dialog asks it
// for an area through Cloud_Sentaku and Cloud_Sentaku2. ShowDisplay runs the
// relay process of its SyoriType: the checks of kinds 1 to 10, the relay send
// and receive from F12 under the progress window, the overwrite question
// (TfmHikakuMess2); every close connects the data set again.
#include "communication/DataTusinCore.h"
#include "controls/DialogBase.h"
#include "foundation/FormClassRegistry.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TDM;

inline const QString DataTusinProcessName = QStringLiteral("VqDataTusin");

bool RegisterDataTusin();
// Makes the area chooser of the settings dialog a fresh communication form.
void InstallDataTusinAreaChooser();

// What a menu host is told after the form connected the data set again when
// it closed: the company name and period, the operator's default facility,
// then two status refreshes. This program has no menu window and installs
// none; an empty member is not called.
struct TDataTusinMenuNotices {
    std::function<void(const QString &AShougou, const QString &AKikan)> Company;
    std::function<void(const QString &ASisetu)> Facility;
    std::function<void()> Refresh;
};
void SetDataTusinMenuNotices(TDataTusinMenuNotices ANotices);
// Runs on the core of every new form before it is used (tests point it at
// their server); empty: the installed settings.
void SetDataTusinCoreSetup(std::function<void(TDataTusinCore &)> ASetup);

// The ten rows of the area grid over the core's texts.
class TDataTusinAreaModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataTusinAreaModel(TAreaGrid &ACells, QObject *AParent = nullptr);
    int rowCount(const QModelIndex &AParent = {}) const override;
    int columnCount(const QModelIndex &AParent = {}) const override;
    QVariant data(const QModelIndex &AIndex, int ARole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
    void SetCloudLayout(bool ACloud);
    void Refresh();

private:
    TAreaGrid &m_cells;
    bool m_cloud = false;
};

// Draws every cell of the area grid: odd rows by process kind, the focused
// row in orange with its 4-pixel frame (dark blue in kind 2).
class TDataTusinAreaDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TDataTusinAreaDelegate(std::function<int()> AProcType, std::function<int()> AFocusedRow,
                           QObject *AParent = nullptr);
    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override;
    static QColor OddRowColor(int AProcType);
    static QColor FrameColor(int AProcType);
    static QColor TextColor(bool AFocused);

private:
    std::function<int()> m_procType;
    std::function<int()> m_focusedRow;
};

class TfmDataTusin : public TBSDI, public IProcShow {
    Q_OBJECT
public:
    explicit TfmDataTusin(QWidget *AParent = nullptr);
    TfmDataTusin(TDM &ADM, QWidget *AParent = nullptr);
    ~TfmDataTusin() override;

    // The relay process of the kind: -1 stopped by a check or the user (kind
    // 8: its dialog closed), 0 the server information was not read or a
    // dialog of kind 1 or 2 closed without a restore, 1 after a restore.
    int ShowDisplay(TIShowType AShowType) override;
    void SetOptions(const QStringList &AOptions) override;
    // Comparison of the data set with relay area AIndex (0 to 9) before a
    // send overwrites it: 2 no difference, 1 the user agreed, -1 refused.
    int fnSousinHikaku(int AIndex);

    // Kind 2 leaves the menu as it is and forgets the one-time data folder;
    // the kinds without a list preparation show their list here.
    void SetPrepare(bool AValue);
    bool Prepare() const { return FPrepare; }

    TDataTusinCore &Core() { return *m_core; }
    int ProcType() const { return m_core->FProcType; }

    // Area dialog for the data set in APath (kind 25), or for the data set of
    // the next fiscal year (kind 26, only a blank area). Then read FSentaku,
    // FiLine, FShogou and FSKubun.
    int Cloud_Sentaku(const QString &APath);
    int Cloud_Sentaku2(const QString &APath);

    // List preparation of kinds 1, 2, 25 and 26: -1 read, 0 not read.
    int fnServerInfoDisp();
    void DispServerList();
    void SetFKeyCaptions();
    // F5: deletes the focused area on the member server after the password
    // (cloud) or a question (relay); always true.
    bool fnServerDataDelete();
    // Gives the grid its relay or cloud layout (widths at 96 dpi scaled).
    void SetGridLayout(bool ACloud);
    // Moves the focus to row ARow (0 to 9) and lets the keys follow it.
    void SetFocusedRow(int ARow);
    int FocusedRow() const { return m_core->FocusedRow; }

    bool FSentaku = false;
    int FiLine = 0;
    QString FShogou, FSKubun;
    bool syokisw = false;
    QString syorimei;
    bool zendatasw = false;
    QString FHelpFile;

    QLabel *Label1;
    QTableView *cxgDt1;
    TDataTusinAreaModel *Model;
    TDataTusinAreaDelegate *Delegate;
    QPlainTextEdit *HintArea;
    QPushButton *ESC, *F1, *F2, *F3, *F4, *F5, *F6, *F7, *F8, *F12;

protected:
    void keyPressEvent(QKeyEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;
    void onClose() override;

public:
    // Every close: the data set is connected again first (FormCloseQuery).
    void done(int r) override;

private:
    void build();
    // Connects the data set of the process again when it is not connected;
    // closing is always allowed.
    void FormCloseQuery();
    // Kinds 3 to 10 up to the server-information request.
    int runRelayProcess();
    int showRelayDialog(TIShowType AShowType);
    void setKindCaption();
    void f12Transfer();
    int runSentaku(int AKind, const QString &APath);
    void escClick();
    void f1Click(QPushButton *AButton);
    void f4Release(int AIndex);
    void f12Choose(int AIndex);
    void followRow(int ARow);
    bool isAreaDialog() const { return ProcType() == 25 || ProcType() == 26; }

    TDM &m_dm;
    std::unique_ptr<TDataTusinCore> m_core;
    QStringList FOptions;
    bool FPrepare = false;
    bool m_listBlocked = false;
    bool m_closeQueried = false;
    bool m_busy = false;  // the list is read, or a send or receive of F12 runs
    bool m_shown = false; // ShowDisplay showed the form
};
