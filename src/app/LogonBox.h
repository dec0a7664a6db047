#pragma once
// The log-on dialog: operator code, password and the connection type
// (stand-alone or client/server, whose data server "サーバー設定" sets).
// Product kinds 1 to 3 ask for the system operator's password only, with
// "パスワードを変更 " for kinds 2 and 3 (this program runs as kind 0).
#include "controls/DialogBase.h"
// The widgets are public members: their headers come with the dialog.
#include "controls/xControls.h"
#include "controls/xEdit.h"
#include "controls/xPlButton.h"


class QGroupBox;
class QLabel;
class TAppIniCreateBox;
class TDM;
class TUpPasswordBox;

// Kept by its creator (ManualFree); exec() answers Accepted after a log-on.
class TLogonBox : public TBSDI {
    Q_OBJECT
public:
    explicit TLogonBox(TDM &ADM, QWidget *AParent = nullptr);
    ~TLogonBox() override;
    // Creation finished (the base's flag, read as the callers know it).
    bool InitFlg() const { return TBSDI::InitFlg; }
    TAppIniCreateBox *AppIniCreateBox() const { return m_appIniCreateBox; }
    // The password dialog; null until first needed.
    TUpPasswordBox *UpPasswordBox() const { return m_upPasswordBox; }
    bool PasswordOnlyMode() const { return m_passwordOnly; }

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *lblGroupID = nullptr;
    TxEdit *txtGroupID = nullptr;
    QLabel *lblOpCode = nullptr;
    TxEdit *txtOpCode = nullptr;
    TxEdit *txtPassword = nullptr;
    QGroupBox *grpConnect = nullptr;
    TxRadioButton *btnSA = nullptr;
    TxRadioButton *btnCS = nullptr;
    TxPlButton *btnServerSettei = nullptr;
    TxPlButton *btnUpPassword = nullptr;
    TxPlButton *OKBtn = nullptr;
    TxPlButton *CancelBtn = nullptr;

protected:
    void onFirstShow() override;
    void showEvent(QShowEvent *AEvent) override;

private:
    void typeClick();
    void okClick();
    // Password-only mode.
    void readEntryPassword();
    void openUpPassword();
    void upPasswordFinished(int AResult);

    TDM &m_dm;
    TAppIniCreateBox *m_appIniCreateBox = nullptr;
    TUpPasswordBox *m_upPasswordBox = nullptr; // a child, made on first use
    bool m_passwordOnly = false;
    int m_systemLoginCode = 0;
    QString m_nowPassword;
    bool m_passwordEntry = true;
};
