/*
 * Declares a box whose properties work in both directions: they carry the caller's values in
 * before setPrepar(true) and the user's choices out after the box closes. The setters only store,
 * so nothing is read or displayed until setPrepar(true). Since one box serves many data sets, each
 * use goes through the full round of setting, preparing, showing and reading.
 */
#pragma once
// "データの詳細情報": the management and basic information of one data set;
// hands back the list name, the two locks and the status reset through its
// properties (the caller stores them) and rebuilds the data set's database
// on F7. Created once by its caller and kept.
#include "controls/DialogBase.h"
#include "datasets/DataSyosaiInfo.h"

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class TDM;
class TTavrelEdit;
class TxCheckBox;
class TxPlButton;
class TxReadOnlyMemo;

class TDataSyosaiInfoBox : public TBSDI {
    Q_OBJECT
public:
    using TJobFactory = std::function<std::shared_ptr<IRebuildJob>()>;

    // ADM is kept as a reference and must outlive the box.
    explicit TDataSyosaiInfoBox(TDM &ADM, QWidget *AParent = nullptr);
    ~TDataSyosaiInfoBox() override;

    void setPrepar(bool AValue);
    void setProcType(int AValue) { FProcType = AValue; }
    bool FormEnabled() const { return FFormEnabled; }
    void setFormEnabled(bool AValue) { FFormEnabled = AValue; }
    QString DataPath() const { return FDataPath; }
    void setDataPath(const QString &AValue) { FDataPath = AValue; }
    QString ListName() const { return FListName; }
    void setListName(const QString &AValue) { FListName = AValue; }
    // True only after OK with the reset checked; each setPrepar(true) clears it.
    bool StatusClear() const { return FStatusClear; }
    int Data_UpdateLock() const { return FUpdateLock; }
    void setData_UpdateLock(int AValue) { FUpdateLock = AValue; }
    int Data_ReadOnly() const { return FReadOnly; }
    void setData_ReadOnly(int AValue) { FReadOnly = AValue; }
    // Tells of a successful rebuild since the last setPrepar(true). It stays true after Cancel, so
    // the caller should read it whichever way the box was closed.
    bool SaikotikuZumi() const { return FSaikotikuZumi; }
    PDataListRec DataListRec() const { return FDataListRec; }
    // The pointer is kept, not owned, and read again when a rebuild starts. Null is allowed and
    // stands for an empty row.
    void setDataListRec(PDataListRec AValue) { FDataListRec = AValue; }
    // The rebuild's backup and restore (default: the database services).
    void setRebuildJobFactory(TJobFactory AFactory) { m_jobFactory = std::move(AFactory); }

    // This and the widget getters below give a view into the box; the widgets stay its children
    // and must not be deleted.
    const TSyosaiInfoDisplay &Display() const { return m_display; }
    QLabel *lblStatus() const { return m_lblStatus; }
    TxReadOnlyMemo *txtDataPath() const { return m_txtDataPath; }
    TxCheckBox *cboxDataUpdateLock() const { return m_cboxDataUpdateLock; }
    TxCheckBox *cboxDataReadOnly() const { return m_cboxDataReadOnly; }
    TxCheckBox *cboxStatusClear() const { return m_cboxStatusClear; }
    QLabel *lblName() const { return m_lblName; }
    TTavrelEdit *txtListName() const { return m_txtListName; }
    QPushButton *F7() const { return m_f[6]; }
    TxPlButton *btnOK() const { return m_btnOK; }
    TxPlButton *btnCancel() const { return m_btnCancel; }

protected:
    void showEvent(QShowEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;

private:
    void InitDisplay();
    void SetFKeyCaption();
    void ExecSaikotiku();
    void okClicked();

    TDM &m_dm;
    int FProcType = 0;
    QString FDataPath;
    // Input and result at once: InitDisplay replaces the caller's value with the decided one.
    bool FFormEnabled = true;
    QString FListName;
    bool FStatusClear = false;
    int FUpdateLock = 0;
    int FReadOnly = 0;
    bool FSaikotikuZumi = false;
    // As last read by InitDisplay; its Status is handed to the rebuild.
    TDataInfomationRec FDataInfomationRec;
    PDataListRec FDataListRec = nullptr;
    // The last decided display, valid after setPrepar(true).
    TSyosaiInfoDisplay m_display;
    // Called once for each rebuild to get a job; it must not be empty.
    TJobFactory m_jobFactory;

    QLabel *m_lblStatus;
    TxReadOnlyMemo *m_txtDataPath;
    TxCheckBox *m_cboxDataUpdateLock;
    TxCheckBox *m_cboxDataReadOnly;
    QLabel *m_lblUpdateLock;
    QLabel *m_lblReadOnly;
    TxCheckBox *m_cboxStatusClear;
    QWidget *m_seigen;
    QLabel *m_lblCode, *m_lblDataKbn, *m_lblName, *m_lblKana, *m_lblNendo, *m_lblKikan, *m_lblTanto,
        *m_lblBumonKanri, *m_lblSitenKanri, *m_lblSiwakeKensu;
    TTavrelEdit *m_txtListName;
    QLabel *m_hintArea;
    // F1 to F7 at index 0 to 6.
    QPushButton *m_f[7];
    TxPlButton *m_btnOK;
    TxPlButton *m_btnCancel;
};
