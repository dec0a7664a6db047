#pragma once
// "データの持ち出し／持ち帰り": the choice between taking the focused data
// set of a client/server installation out to this computer and bringing it
// back. Created for one use by the selection dialog.
#include "controls/DialogBase.h"

class QLabel;
class QRadioButton;
class TxPlButton;

class TDataMochidashiBox : public TBSDI {
    Q_OBJECT
public:
    explicit TDataMochidashiBox(QWidget *AParent = nullptr);
    ~TDataMochidashiBox() override;

    void setPrepar(bool AValue);
    void setProcType(int AValue) { FProcType = AValue; }
    // 0 take out, 1 bring back.
    int DataSyoriKbn() const { return FDataSyoriKbn; }
    void setDataSyoriKbn(int AValue) { FDataSyoriKbn = AValue; }
    // 1 when the data set is marked as taken out.
    int DataLockKbn() const { return FDataLockKbn; }
    void setDataLockKbn(int AValue) { FDataLockKbn = AValue; }

    QRadioButton *btnMochidashi() const { return m_btnMochidashi; }
    QRadioButton *btnMochikaeri() const { return m_btnMochikaeri; }
    TxPlButton *btnOK() const { return m_btnOK; }
    TxPlButton *btnCancel() const { return m_btnCancel; }

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void okClicked();

    bool FPrepare = false;
    int FProcType = 0;
    int FDataSyoriKbn = 0;
    int FDataLockKbn = 0;
    QRadioButton *m_btnMochidashi;
    QRadioButton *m_btnMochikaeri;
    QLabel *m_hintArea;
    TxPlButton *m_btnOK;
    TxPlButton *m_btnCancel;
};
