#include "controls/ComputerNameDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TComputerNameDlg::TComputerNameDlg(const QString &APrompt, const QString &AName, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("コンピュータ名の入力"));
    m_prompt = new QLabel(APrompt, this);
    m_prompt->setWordWrap(true);
    m_edit = new QLineEdit(AName, this);
    m_edit->setMaxLength(255);
    m_prompt->setBuddy(m_edit);
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // An empty name is no answer: OK (and Enter) wait for one.
    const auto update = [this] { m_ok->setEnabled(!Name().isEmpty()); };
    connect(m_edit, &QLineEdit::textChanged, this, update);
    update();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    // Wide enough for a usual instruction on one or two lines; the height
    // follows the wrapped text.
    setMinimumWidth(qMax(360, m_prompt->fontMetrics().averageCharWidth() * 48));
    adjustSize();
    m_edit->selectAll();
    m_edit->setFocus();
}

QString TComputerNameDlg::Name() const { return m_edit->text().trimmed(); }
