#pragma once
// The main form: the link wizard's frame with its pages in the order of the
// consumption-tax link (page 1 introduction, 2 data set, 3 period, 4 output
// file (only without a calling program), 5 summary) and their texts.
#include "app/LinkWizard.h"

#include <QWidget>

#include <memory>

class QGroupBox;
class QRadioButton;
class QTableWidget;
class TDM;
class TxAnimeProgressDialog;
class TxKikanPanel16;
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
    // Page 2: the chosen data set.
    QTableWidget *listDataInfo = nullptr;
    QPushButton *btnDataSentaku = nullptr;
    // Page 3: the period and the (hidden) tax choice.
    TxKikanPanel16 *xKikanPanel3a = nullptr;
    QRadioButton *rbZeikomi = nullptr;
    QRadioButton *rbZeinuki = nullptr;
    QGroupBox *grpZei = nullptr;
    // Page 4: "参照".
    QPushButton *BitBtn4a = nullptr;
    // Page 5: the summary.
    QPlainTextEdit *Memo5b = nullptr;
    QLabel *lblHeader = nullptr;
    QLabel *lblInfo = nullptr;
    QPushButton *btnBack = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnCancel = nullptr;

    // The wizard's logic on the data module; made once the log-on is done.
    TLinkWizard *Begin(TDM &ADM);
    TLinkWizard *Logic() const { return m_logic.get(); }
    // 0 written, 1 cancelled, 2 failed or ended early.
    int EndState() const { return m_logic ? m_logic->EndState() : 2; }

    // The handlers of the buttons and the wizard.
    void btnDataSentakuClick();
    void btnCancelClick();
    void BitBtn4aClick();
    void Wizard1NextClicking(bool AFinalState, bool &AAllowChange);
    void Wizard1NextClick(bool AFinalState);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *AEvent) override;
    // Enter presses the focused button, else Next; Escape is "ｷｬﾝｾﾙ".
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    void fillDataInfo();
    void fillSummary();
    void runBusy(const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork);
    // AWork on the runner's worker behind a progress window without Cancel.
    void runOnWorker(const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork);

    TxWizard *m_wizard = nullptr;
    TComDataExport &m_export;
    bool m_hasCaller;
    std::unique_ptr<TLinkWizard> m_logic;
    TxAnimeProgressDialog *m_busy = nullptr;
    bool m_endDecided = false;
    bool m_closed = false;
};
