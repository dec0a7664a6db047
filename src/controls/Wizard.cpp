/*
 * Moves a stacked widget through its pages from the clicks of two buttons it is handed. Each step
 * changes the page, then the labels and button captions, then the focus, and emits its closing
 * signal last, so handlers find the new page in place. Buttons and labels are optional and held by
 * guarded pointers, which turn null when the widget is deleted; hence the null tests before each
 * use.
 */
#include "controls/Wizard.h"

#include "controls/ButtonKeys.h"

#include <QAbstractButton>
#include <QLabel>

TxWizard::TxWizard(QWidget *parent)
    : QStackedWidget(parent), m_nextButtonCap(QStringLiteral("次へ(&N) >")),
      m_nextButtonFinCap(QStringLiteral("完了(&F)")), m_backButtonCap(QStringLiteral("< 戻る(&B)"))
{
    InstallButtonKeys();
}

void TxWizard::SetNextButtonCap(const QString &AValue)
{
    // Only stored: a button already attached keeps its text until a step or SetNextButton writes
    // it again.
    m_nextButtonCap = AValue;
}

void TxWizard::SetNextButtonFinCap(const QString &AValue)
{
    m_nextButtonFinCap = AValue;
}

void TxWizard::SetBackButtonCap(const QString &AValue)
{
    m_backButtonCap = AValue;
}

void TxWizard::SetNextButton(QAbstractButton *AButton)
{
    // Cuts every connection from the old button to this wizard. Without it a replaced button would
    // still turn pages, and setting the same button twice would move two pages per click.
    if (m_nextButton)
        disconnect(m_nextButton, nullptr, this, nullptr);
    m_nextButton = AButton;
    if (!AButton)
        return;
    connect(AButton, &QAbstractButton::clicked, this, &TxWizard::NextStep);
    AButton->setText(count() == 1 ? m_nextButtonFinCap : m_nextButtonCap);
}

void TxWizard::SetBackButton(QAbstractButton *AButton)
{
    if (m_backButton)
        disconnect(m_backButton, nullptr, this, nullptr);
    m_backButton = AButton;
    if (!AButton)
        return;
    connect(AButton, &QAbstractButton::clicked, this, &TxWizard::BackStep);
    AButton->hide();
    AButton->setText(m_backButtonCap);
}

void TxWizard::SetLblHeader(QLabel *ALabel)
{
    m_lblHeader = ALabel;
    // An empty stack has index -1, which the range test keeps away from the list.
    if (ALabel && !m_headerCaption.isEmpty() && currentIndex() >= 0 && currentIndex() < m_headerCaption.size())
        ALabel->setText(m_headerCaption.at(currentIndex()));
}

void TxWizard::SetLblInfo(QLabel *ALabel)
{
    m_lblInfo = ALabel;
    if (ALabel && !m_infoCaption.isEmpty() && currentIndex() >= 0 && currentIndex() < m_infoCaption.size())
        ALabel->setText(m_infoCaption.at(currentIndex()));
}

void TxWizard::showCaptions(int index)
{
    if (m_lblHeader && index >= 0 && index < m_headerCaption.size())
        m_lblHeader->setText(m_headerCaption.at(index));
    if (m_lblInfo && index >= 0 && index < m_infoCaption.size())
        m_lblInfo->setText(m_infoCaption.at(index));
}

void TxWizard::FocusField(QWidget *AField)
{
    if (!AField)
        return;
    // Styles draw the focus mark only in a window whose focus the keyboard
    // moved; a page reached by Enter counts as such a move.
    AField->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    AField->setFocus(Qt::OtherFocusReason);
}

void TxWizard::focusPage()
{
    QWidget *field = m_firstField ? m_firstField(currentWidget()) : nullptr;
    // isVisibleTo asks whether the field would show once the window does, so this also works
    // before the window is on screen.
    if (!field || !field->isVisibleTo(window()) || !field->isEnabled())
        field = m_nextButton;
    FocusField(field);
}

void TxWizard::BackStep()
{
    const int before = currentIndex();
    if (count() <= 1 || currentIndex() <= 0) {
        if (m_backButton)
            m_backButton->hide();
    } else {
        setCurrentIndex(currentIndex() - 1);
        showCaptions(currentIndex());
        if (m_nextButton)
            m_nextButton->setText(m_nextButtonCap);
    }
    if (currentIndex() == 0 && count() > 1 && m_backButton)
        m_backButton->hide();
    // A click that moved nothing leaves the focus alone, yet backClicked is still emitted.
    if (currentIndex() != before)
        focusPage();
    emit backClicked(m_backButton);
}

void TxWizard::NextStep()
{
    bool finish = false;
    bool allow = true;
    // The handler answers through the reference, so it must have run by the time emit returns.
    emit nextClicking(m_nextButton, false, allow);
    if (!allow)
        return;
    if (count() <= 1 || currentIndex() + 1 >= count()) {
        finish = true;
    } else {
        setCurrentIndex(currentIndex() + 1);
        showCaptions(currentIndex());
        if (m_backButton)
            m_backButton->show();
    }
    // Tested after the move, so the finish caption appears on arrival at the last page. With three
    // pages, the step from index 1 to 2 sets it but still reports false; the next click reports
    // true.
    if (currentIndex() + 1 == count() && m_nextButton)
        m_nextButton->setText(m_nextButtonFinCap);
    if (!finish)
        focusPage();
    emit nextClicked(m_nextButton, finish);
}
