#pragma once
// "パスワードの設定" / "パスワードの変更": the system operator's password of
// the password-only log-on.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace UpPassword {
// Only letters A-Z, a-z and digits pass.
QString FilterText(const QString &AText);
// The OK checks: answers the refusal and the field (0 current, 1 first new)
// that gets the focus, or an empty text when ANew1 is accepted.
QString Check(bool AChange, const QString &AStored, const QString &ANow, const QString &ANew1, const QString &ANew2,
              int *AFocusField);
} // namespace UpPassword

class TUpPasswordBox : public QDialog {
    Q_OBJECT
public:
    explicit TUpPasswordBox(QWidget *AParent = nullptr);
    // Empty: the "set" layout; otherwise "change" against this password.
    void SetNowPassword(const QString &AValue);
    QString NewPassword() const { return m_newPassword; }

    QLabel *lblHeader = nullptr;
    QLabel *lblNow = nullptr;
    QLineEdit *txtPasswordNow = nullptr;
    QLineEdit *txtPasswordNew1 = nullptr;
    QLineEdit *txtPasswordNew2 = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    void okClick();
    bool m_passwordEntry = false;
    QString m_nowPassword;
    QString m_newPassword;
};
