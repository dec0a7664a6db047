#pragma once
// "データサーバーの設定": where the data server of a client/server
// installation is and where its data lie. Reads and writes the section of
// ConType of the connection settings file.
#include "controls/DialogBase.h"
// The widgets are public members: their headers come with the dialog.
#include "controls/xControls.h"
#include "controls/xEdit.h"
#include "controls/xPlButton.h"


namespace AppIniCreate {
// The drive list: "C:" .. "Z:" and an empty entry for a folder without drive.
QStringList DriveItems();
// The OK step without the dialog: fills SystemDef from the fields, checks
// them for the current AppType and writes its section. Answers the refusal
// text (nothing written) or an empty text (written).
QString Apply(const QString &AHost, const QString &ADrive, const QString &APath, const QString &AUser,
              const QString &APassword);
} // namespace AppIniCreate

// Kept by the log-on dialog and shown again (ManualFree).
class TAppIniCreateBox : public TBSDI {
    Q_OBJECT
public:
    explicit TAppIniCreateBox(QWidget *AParent = nullptr);
    // Creation finished (the base's flag, read as the callers know it).
    bool InitFlg() const { return TBSDI::InitFlg; }
    int ConType() const { return m_conType; }
    void SetConType(int AValue) { m_conType = AValue; }

    TxEdit *txtHostName = nullptr;
    TxPlButton *btnCompShow = nullptr;
    TxComboBox *cmbDrive = nullptr;
    TxEdit *txtDataPath = nullptr;
    TxEdit *txtUserName = nullptr;
    TxEdit *txtPassWord = nullptr;
    TxPlButton *OKBtn = nullptr;
    TxPlButton *CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    void okClick();
    void compShowClick();
    int m_conType = 1;
};
