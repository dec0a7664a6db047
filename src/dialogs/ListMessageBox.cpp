#include "dialogs/ListMessageBox.h"

#include <QApplication>
#include <QDialogButtonBox>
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
    m_lines->setMinimumSize(500, m_lines->fontMetrics().height() * (int(AMessage.Lines.size()) + 2));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_caption);
    lay->addWidget(m_lines, 1);
    lay->addWidget(buttons);
}

void InstallListMessageBox()
{
    SetListMessageProc([](const TListMessage &AMessage) {
        TListMessageBox box(AMessage, QApplication::activeWindow());
        box.exec();
    });
}
