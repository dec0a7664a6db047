/*
 * Shows a list of lines under a red caption, either as a plain message or as a question that needs
 * a ticked agreement. InstallListMessageBox registers one handler for each use, and both build the
 * same modal box on the screen thread.
 */
#include "dialogs/ListMessageBox.h"

#include "foundation/ScreenThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TListMessageBox::TListMessageBox(const TListMessage &AMessage, QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(AMessage.Title);
    m_caption = new QLabel(QString(AMessage.Caption).replace(QLatin1Char('\r'), QLatin1Char('\n')), this);
    m_caption->setStyleSheet(QStringLiteral("color: red;"));
    m_caption->setWordWrap(true);
    m_lines = new QPlainTextEdit(AMessage.Lines.join(QLatin1Char('\n')), this);
    m_lines->setReadOnly(true);
    // Asks for room for all lines plus two spare rows: three lines reserve five line heights.
    m_lines->setMinimumSize(500, m_lines->fontMetrics().height() * (int(AMessage.Lines.size()) + 2));
    // The agreement text alone decides the form: when it is empty there is neither a check box nor
    // a cancel button.
    const bool asks = !AMessage.Agree.isEmpty();
    auto *buttons = new QDialogButtonBox(asks ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel : QDialogButtonBox::Ok, this);
    if (asks)
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_caption);
    lay->addWidget(m_lines, 1);
    if (asks) {
        // OK only once the operator has ticked the agreement.
        auto *agree = new QCheckBox(AMessage.Agree, this);
        QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
        ok->setEnabled(false);
        // Clearing the tick disables OK again.
        connect(agree, &QCheckBox::toggled, ok, &QPushButton::setEnabled);
        lay->addWidget(agree);
    }
    lay->addWidget(buttons);
}

void InstallListMessageBox()
{
    SetListMessageProc([](const TListMessage &AMessage) {
        RequireScreenThread("a list box");
        TListMessageBox box(AMessage, QApplication::activeWindow());
        box.exec();
    });
    // Only OK answers true; cancel, Escape and the close box all count as a refusal. The message
    // handler above drops the result.
    SetListAskProc([](const TListMessage &AMessage) {
        RequireScreenThread("a list box");
        TListMessageBox box(AMessage, QApplication::activeWindow());
        return box.exec() == QDialog::Accepted;
    });
}
