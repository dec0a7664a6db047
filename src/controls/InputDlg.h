#pragma once
// The small modal dialog that asks the operator for one value: a text
// (optionally masked like a password, with a character filter and a list of
// forbidden words), a choice from a combo box, an amount, or a pair of
// dates. The caller sets the properties, calls SetPrepare(true) and shows the
// dialog modally; on OK (ModalResult() 1) it reads InputText or the dates.
// The same dialog may be prepared and shown again: its combo items and
// forbidden words stay for its whole life.
#include "controls/DialogBase.h"
#include "controls/InputDlgLogic.h"
#include "platform/rtl/DateTime.h"

#include <QColor>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class TTavrelEdit;
class TTavrelExDateEdit;
class TxCheckBox;
class TxComboBox;
class TxEdit;
class TxPlButton;

class TInputDlgBox : public TBSDI {
    Q_OBJECT
public:
    explicit TInputDlgBox(QWidget *AParent = nullptr);
    ~TInputDlgBox() override;

    // Puts the properties on the widgets (see the class comment).
    void SetPrepare(bool AValue);
    bool Prepare() const { return m_prepare; }

    int ProcType = iptText;
    QString WindowTitle;
    QString MainCaption;
    QColor MainCaptionColor;
    QString InputText;
    TDateTime InputDate1, MinDate1, MaxDate1;
    TDateTime InputDate2, MinDate2, MaxDate2;
    QString InputHint;
    int InputMaxLength = 0;
    // The input method is switched off (and paste and the context menu of the
    // text edit refused).
    bool InputImeOff = false;
    // The input must not be empty (kind 1 sets it).
    bool InputCheck = false;
    int InputType = 0;
    int KingakuTani = 0; // 0 "円", 1 "千円"
    QString KinsiWordsMessage;

    // Copied; kept for the dialog's life.
    void SetComboItems(const QStringList &AItems) { m_comboItems = AItems; }
    QStringList ComboItems() const { return m_comboItems; }
    // One word a line.
    void SetKinsiWords(const QString &AText) { m_kinsiWords = KinsiWordsFromText(AText); }
    QStringList KinsiWords() const { return m_kinsiWords; }

    // 1 after OK, 2 after Cancel, Escape or closing.
    int ModalResult() const { return result() == QDialog::Accepted ? 1 : 2; }

    // The parts, for callers and tests.
    QLabel *lblMain() const { return m_lblMain; }
    QWidget *pnlText() const { return m_pnlText; }
    QWidget *pnlCombo() const { return m_pnlCombo; }
    QWidget *pnlKingaku() const { return m_pnlKingaku; }
    QWidget *pnlDate() const { return m_pnlDate; }
    TxEdit *txtInput() const { return m_txtInput; }
    TxCheckBox *btnFuseji() const { return m_btnFuseji; }
    TxComboBox *cmbInput() const { return m_cmbInput; }
    TTavrelEdit *txtKingaku() const { return m_txtKingaku; }
    QLabel *lblKingakuTani() const { return m_lblKingakuTani; }
    TTavrelExDateEdit *txtHizuke1() const { return m_txtHizuke1; }
    TTavrelExDateEdit *txtHizuke2() const { return m_txtHizuke2; }
    QPlainTextEdit *HintArea() const { return m_hintArea; }
    TxPlButton *btnOK() const { return m_btnOK; }
    TxPlButton *btnCancel() const { return m_btnCancel; }

    void btnOKClick();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void onClose() override;

private:
    void showPanel(QWidget *APanel);
    void btnFusejiClick();
    bool filterTextEdit(QEvent *AEvent);

    bool m_prepare = false;
    QStringList m_comboItems;
    QStringList m_kinsiWords;

    QLabel *m_lblMain;
    QWidget *m_pnlText;
    TxEdit *m_txtInput;
    TxCheckBox *m_btnFuseji;
    QWidget *m_pnlCombo;
    TxComboBox *m_cmbInput;
    QWidget *m_pnlKingaku;
    TTavrelEdit *m_txtKingaku;
    QLabel *m_lblKingakuTani;
    QWidget *m_pnlDate;
    TTavrelExDateEdit *m_txtHizuke1;
    TTavrelExDateEdit *m_txtHizuke2;
    QWidget *m_pnlBottom;
    QPlainTextEdit *m_hintArea;
    TxPlButton *m_btnF1;
    TxPlButton *m_btnOK;
    TxPlButton *m_btnCancel;
};
