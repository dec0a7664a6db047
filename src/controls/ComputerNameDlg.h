#pragma once
// The small dialog that asks for the name of a server computer: the
// instruction as visible text above the entry, OK (the default button, taken
// by Enter once a name is typed) and キャンセル (Escape).
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class TComputerNameDlg : public QDialog {
    Q_OBJECT
public:
    TComputerNameDlg(const QString &APrompt, const QString &AName, QWidget *parent = nullptr);

    QString Name() const;
    QLabel *PromptLabel() const { return m_prompt; }
    QLineEdit *NameEdit() const { return m_edit; }
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }

private:
    QLabel *m_prompt;
    QLineEdit *m_edit;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
