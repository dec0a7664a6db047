#pragma once
// "パスワードの設定" / "パスワードの変更": the system operator's password of
// the password-only log-on.
#include "controls/DialogBase.h"
// The widgets are public members: their headers come with the dialog.
#include "controls/xControls.h"
#include "controls/xEdit.h"
#include "controls/xPlButton.h"

class QLabel;

namespace UpPassword {
// Only letters A-Z, a-z and digits pass.
QString FilterText(const QString &AText);
// The OK checks: answers the refusal and the field (0 current, 1 first new)
// that gets the focus, or an empty text when ANew1 is accepted.
QString Check(bool AChange, const QString &AStored, const QString &ANow, const QString &ANew1, const QString &ANew2,
              int *AFocusField);
} // namespace UpPassword

// Kept by its creator and shown again (ManualFree).
class TUpPasswordBox : public TBSDI {
    Q_OBJECT
public:
    explicit TUpPasswordBox(QWidget *AParent = nullptr);
    // Empty: the "set" layout; otherwise "change" against this password.
    void SetNowPassword(const QString &AValue);
    QString NewPassword() const { return m_newPassword; }

    QLabel *lblHeader = nullptr;
    QLabel *lblNow = nullptr;
    TxEdit *txtPasswordNow = nullptr;
    TxEdit *txtPasswordNew1 = nullptr;
    TxEdit *txtPasswordNew2 = nullptr;
    TxPlButton *btnOk = nullptr;
    TxPlButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    void okClick();
    bool m_passwordEntry = false;
    QString m_nowPassword;
    QString m_newPassword;
};
