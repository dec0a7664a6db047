#pragma once
// The password window that guards deleting or releasing an area on the
// member server. OK closes it only when the check box is ticked and the
// typed password equals the area's password; the expected password is held
// privately and never shown.
#include "controls/DialogBase.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Keys the password edits take: Enter, Backspace, copy and paste, half-width
// letters and digits.
bool TusinPasswordKeyPasses(int AKey, Qt::KeyboardModifiers AModifiers, const QString &AText);
// True when the password holds a half- or full-width blank.
bool TusinPasswordHasBlank(const QString &AText);
// Puts both rules on a password edit: keys filtered, and leaving it with a
// blank inside shows the note and brings the focus back.
void InstallTusinPasswordFilter(QLineEdit *AEdit);

class TfmTusinSettiPas : public TBSDI {
    Q_OBJECT
public:
    explicit TfmTusinSettiPas(QWidget *AOwner = nullptr);
    ~TfmTusinSettiPas() override;

    // The area's password the input must equal.
    void SetExpectedPassword(const QString &AValue) { m_expected = AValue; }
    // "削除" (default) or "解除": caption, check box and first hint line.
    void SetAction(const QString &ACaption, const QString &ACheckText, const QString &AHint);

    void SetPrepare(bool) {}
    int ProcType = 0;

    QCheckBox *CheckBox1;
    QLineEdit *txtConPasswd;
    QPushButton *btnOK, *btnESC;
    QPlainTextEdit *HintArea;

private:
    void okClick();

    QString m_expected;
};
