#pragma once
// The main form: the link wizard's frame with its pages in the order of the
// consumption-tax link (page 1 introduction, 2 data set, 3 period, 4 output
// file (only without a calling program), 5 summary) and their texts.
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QLineEdit;
class TxWizard;
class TComDataExport;

namespace MainFormTexts {
QString Page1Memo(bool AHasCaller, const QString &APgName, const QString &ARendoSakiApp);
QStringList Page1Memo2(const QString &APgName);
inline const QString Page2Heading =
    QStringLiteral("連動元となる対象データを「データ選択を開く」ボタンを押して指定します。");
QString Page4Heading(const QString &ARendoSakiApp);
} // namespace MainFormTexts

class TSeisyouForm : public QWidget {
    Q_OBJECT
public:
    // AExport: the export object of the run (not owned).
    TSeisyouForm(TComDataExport &AExport, bool AHasCaller, QWidget *AParent = nullptr);

    TxWizard *Wizard() const { return m_wizard; }
    // Names of the pages in their order ("page1" ...).
    QStringList PageNames() const;
    QWidget *Page(const QString &AName) const;

    QPlainTextEdit *Memo1 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QLabel *lblPage2 = nullptr;
    QLabel *lblPage4 = nullptr;
    QLineEdit *txtExpFilePath = nullptr;
    QLabel *lblHeader = nullptr;
    QLabel *lblInfo = nullptr;
    QPushButton *btnBack = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnCancel = nullptr;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *AEvent) override;

private:
    TxWizard *m_wizard = nullptr;
};
