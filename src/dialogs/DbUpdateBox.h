#pragma once
// "データベースの更新": shows what the data-version gate found (the pending
// update steps of the system database or a data set), asks for consent on a
// data set and runs the update behind a safety backup. The behaviour is
// TDbUpdateGate's; the form shows its rows and texts and forwards its buttons.
#include "controls/DialogBase.h"
#include "database/DbUpdateGate.h"
#include "dialogs/DataSentakuBox.h"

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTreeWidget;
class QWidget;
class TxAnimeProgressDialog;
class TxCheckBox;

class TDbUpdateBox : public TBSDI {
    Q_OBJECT
public:
    // ASafety: the safety copy (default: the backup worker).
    explicit TDbUpdateBox(TDM &ADM, std::unique_ptr<IDbSafetyCopy> ASafety = nullptr, QWidget *AParent = nullptr);
    ~TDbUpdateBox() override;

    TDbUpdateGate &Gate() { return *m_gate; }

    // Prepares the form for a database type (0 system, 1 data set) and a
    // version text (empty: read from the database).
    void DbUpdateInit(int ADbType, const QString &AVersionText);
    void DbUpdateInit(int ADbType) { DbUpdateInit(ADbType, QString()); }
    int DbSilentUpdateJikkou() { return m_gate->DbSilentUpdateJikkou(); }

    bool DataUpdateJikkoFlg() const { return m_gate->DataUpdateJikkoFlg(); }
    bool DataUpdateKekkaFlg() const { return m_gate->DataUpdateKekkaFlg(); }
    int DataConnectFlg() const { return m_gate->DataConnectFlg(); }
    QString DBVersion() const { return m_gate->DBVersion(); }
    int DbMajor() const { return m_gate->DbMajor(); }
    int DbMinor() const { return m_gate->DbMinor(); }
    int DbRev() const { return m_gate->DbRev(); }

    QLabel *lblTitle1() const { return m_title1; }
    QLabel *lblTitle2() const { return m_title2; }
    QLabel *lblTitle3() const { return m_title3; }
    QLabel *picture() const { return m_picture; }
    QTreeWidget *ListView1() const { return m_list; }
    QTextEdit *RichEdit1() const { return m_detail; }
    TxCheckBox *cboxAgree() const { return m_agree; }
    QPushButton *btnOk() const { return m_ok; }
    QPushButton *btnCancel() const { return m_cancel; }
    QWidget *pnlProgress() const { return m_progressPanel; }
    QProgressBar *ProgressBar1() const { return m_bar; }
    TxAnimeProgressDialog *xAnimeProgressDialog1() const { return m_anime.get(); }

    // Escape and the close box answer cancel (2), but never while an update runs.
    void reject() override;

private:
    void fillList();
    void refreshRow(int ARow);
    void cboxAgreeClick();
    void btnOkClick();
    void onBusy(const QString &ACaption, const QString &AText);

    std::unique_ptr<TDbUpdateGate> m_gate;
    std::unique_ptr<TxAnimeProgressDialog> m_anime;
    QLabel *m_picture;
    QLabel *m_title1;
    QLabel *m_title2;
    QLabel *m_title3;
    QTreeWidget *m_list;
    QTextEdit *m_detail;
    TxCheckBox *m_agree;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QWidget *m_progressPanel;
    QProgressBar *m_bar;
};

// The selection dialog's check of a listed data set's version, answered by
// the gate (never shown).
class TDbUpdateGateCheck : public IDbUpdateGate {
public:
    explicit TDbUpdateGateCheck(TDM &ADM);
    ~TDbUpdateGateCheck() override;
    bool NeedsUpdate(const QString &AVersion) override;
    TDbUpdateGate &Gate() { return *m_gate; }

private:
    std::unique_ptr<TDbUpdateGate> m_gate;
};

// Installs the gate's check into the selection dialog for the program's
// life; RemoveDbUpdateGate takes it out again.
void InstallDbUpdateGate(TDM &ADM);
void RemoveDbUpdateGate();
