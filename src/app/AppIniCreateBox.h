#pragma once
// "データサーバーの設定": where the data server of a client/server
// installation is and where its data lie. Reads and writes the section of
// ConType of the connection settings file.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace AppIniCreate {
// The drive list: "C:" .. "Z:" and an empty entry for a folder without drive.
QStringList DriveItems();
// The OK step without the dialog: fills SystemDef from the fields, checks
// them for the current AppType and writes its section. Answers the refusal
// text (nothing written) or an empty text (written).
QString Apply(const QString &AHost, const QString &ADrive, const QString &APath, const QString &AUser,
              const QString &APassword);
} // namespace AppIniCreate

class TAppIniCreateBox : public QDialog {
    Q_OBJECT
public:
    explicit TAppIniCreateBox(QWidget *AParent = nullptr);
    bool InitFlg() const { return m_initFlg; }
    int ConType() const { return m_conType; }
    void SetConType(int AValue) { m_conType = AValue; }

    QLineEdit *txtHostName = nullptr;
    QPushButton *btnCompShow = nullptr;
    QComboBox *cmbDrive = nullptr;
    QLineEdit *txtDataPath = nullptr;
    QLineEdit *txtUserName = nullptr;
    QLineEdit *txtPassWord = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    void okClick();
    void compShowClick();
    bool m_initFlg = false;
    int m_conType = 1;
};
