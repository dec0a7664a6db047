#pragma once
// The page frame of a wizard: a stack of pages shown one at a time that turns
// two ordinary buttons into the back button and the next-or-finish button and
// keeps a header label and an information label in step with the page.
//
// Next: nextClicking(sender, false, allow) first; a handler that clears allow
// keeps the page and nothing more happens. Otherwise the page moves on (on
// the last page it stays and the step counts as finishing), the captions and
// labels follow, and nextClicked(sender, finished). Back: one page back (the
// back button is hidden on the first page), then backClicked(sender).
//
// After either step has changed the page, the focus goes to the page's first
// field (SetFirstField), else to the next button, with its focus mark shown:
// Enter then does what the page asks next, however the page was reached.
#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QStringList>

#include <functional>
#include <utility>

class TxWizard : public QStackedWidget {
    Q_OBJECT
public:
    explicit TxWizard(QWidget *parent = nullptr);

    QAbstractButton *NextButton() const { return m_nextButton; }
    // Takes over the button's click; its caption becomes the finish caption
    // when there is only one page, else the next caption.
    void SetNextButton(QAbstractButton *AButton);
    QAbstractButton *BackButton() const { return m_backButton; }
    // Takes over the button's click, hides it and gives it the back caption.
    void SetBackButton(QAbstractButton *AButton);
    QLabel *LblHeader() const { return m_lblHeader; }
    void SetLblHeader(QLabel *ALabel);
    QLabel *LblInfo() const { return m_lblInfo; }
    void SetLblInfo(QLabel *ALabel);

    // One text per page, by page index; pages beyond a list's end leave the
    // label as it is.
    QStringList HeaderCaption() const { return m_headerCaption; }
    void SetHeaderCaption(const QStringList &ALines) { m_headerCaption = ALines; }
    QStringList InfoCaption() const { return m_infoCaption; }
    void SetInfoCaption(const QStringList &ALines) { m_infoCaption = ALines; }

    QString NextButtonCap() const { return m_nextButtonCap; }
    void SetNextButtonCap(const QString &AValue);
    QString NextButtonFinCap() const { return m_nextButtonFinCap; }
    void SetNextButtonFinCap(const QString &AValue);
    QString BackButtonCap() const { return m_backButtonCap; }
    void SetBackButtonCap(const QString &AValue);

    // The field that takes the focus when APage shows; nullptr (or a field
    // that is hidden or disabled) gives it to the next button.
    using TFirstField = std::function<QWidget *(QWidget *APage)>;
    void SetFirstField(TFirstField AFirstField) { m_firstField = std::move(AFirstField); }
    // Puts the focus on AField with its focus mark shown, as a move by the
    // keyboard would.
    void FocusField(QWidget *AField);

    // The two steps, as the buttons run them.
    void BackStep();
    void NextStep();

signals:
    void backClicked(QObject *sender);
    // FinalState is always false here; clear allowChange to keep the page.
    void nextClicking(QObject *sender, bool finalState, bool &allowChange);
    void nextClicked(QObject *sender, bool finalState);

private:
    void showCaptions(int index);
    void focusPage();

    QPointer<QAbstractButton> m_nextButton;
    QPointer<QAbstractButton> m_backButton;
    QPointer<QLabel> m_lblHeader;
    QPointer<QLabel> m_lblInfo;
    QStringList m_headerCaption;
    QStringList m_infoCaption;
    QString m_nextButtonCap;
    QString m_nextButtonFinCap;
    QString m_backButtonCap;
    TFirstField m_firstField;
};
