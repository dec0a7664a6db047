#pragma once
// The log-on dialog: operator code, password and the connection type
// (stand-alone or client/server, whose data server "サーバー設定" sets).
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;
class TAppIniCreateBox;
class TDM;

class TLogonBox : public QDialog {
    Q_OBJECT
public:
    explicit TLogonBox(TDM &ADM, QWidget *AParent = nullptr);
    bool InitFlg() const { return m_initFlg; }
    TAppIniCreateBox *AppIniCreateBox() const { return m_appIniCreateBox; }

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *txtGroupID = nullptr;
    QLineEdit *txtOpCode = nullptr;
    QLineEdit *txtPassword = nullptr;
    QGroupBox *grpConnect = nullptr;
    QRadioButton *btnSA = nullptr;
    QRadioButton *btnCS = nullptr;
    QPushButton *btnServerSettei = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    void typeClick();
    void okClick();
    TDM &m_dm;
    TAppIniCreateBox *m_appIniCreateBox = nullptr;
    bool m_initFlg = false;
};
