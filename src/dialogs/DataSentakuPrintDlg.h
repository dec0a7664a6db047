#pragma once
// "データリストの印刷": the print dialog of the data-set list and of the
// shared-server list: print, preview or cancel, and the paper orientation
// ("縦" / "横"), which lives on in the print record's other settings as
// "P010=%d". Created for one run by its caller.
#include "controls/DialogBase.h"
#include "datasets/PrDataList.h"

class QLabel;
class QRadioButton;
class TxPlButton;

// The orientation kept in an other-settings text (missing or bad: 0).
int SonotaYousiHoukou(const QString &ASonota);
// The other-settings text with "P010=%d" as its one orientation line.
QString SonotaWithYousiHoukou(const QString &ASonota, int AYousiHoukou);

class TDataSentakuPrintDlg : public TBSDI {
    Q_OBJECT
public:
    explicit TDataSentakuPrintDlg(QWidget *AParent = nullptr);
    ~TDataSentakuPrintDlg() override;

    void setPrepare(bool AValue);
    void setProcType(int AValue) { FProcType = AValue; }
    void setPrintRec(TDataListPrintRec *ARec) { FpDefaultPrintRec = ARec; }
    void setTitle(const QString &AValue) { m_title = AValue; }
    void setMessage(const QString &AValue) { m_message = AValue; }
    void setMainHint(const QString &AValue) { m_mainHint = AValue; }
    void setPreviewButton(bool AValue) { m_previewOn = AValue; }
    void setCopyButton(bool AValue) { m_copyOn = AValue; }
    int YousiHoukou() const { return FYousiHoukou; }
    void setYousiHoukou(int AValue) { FYousiHoukou = AValue; }
    TVqPrintModalResult PrintResult() const { return m_result; }

    QRadioButton *btnYousiTate() const { return m_btnYousiTate; }
    QRadioButton *btnYousiYoko() const { return m_btnYousiYoko; }
    TxPlButton *btnOK() const { return m_btnOK; }
    TxPlButton *btnPreview() const { return m_btnPreview; }
    TxPlButton *btnCancel() const { return m_btnCancel; }
    QLabel *lblMessage() const { return m_lblMessage; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void InitDisplay();
    void InitHints();
    void okClicked(TVqPrintModalResult AResult);

    int FProcType = 0;
    int FYousiHoukou = 0;
    TDataListPrintRec *FpDefaultPrintRec = nullptr;
    TVqPrintModalResult m_result = vqprNone;
    QString m_title, m_message, m_mainHint;
    bool m_previewOn = true;
    bool m_copyOn = false;
    QLabel *m_lblMessage;
    QRadioButton *m_btnYousiTate;
    QRadioButton *m_btnYousiYoko;
    QLabel *m_hintArea;
    TxPlButton *m_btnOK;
    TxPlButton *m_btnPreview;
    TxPlButton *m_btnCancel;
};
