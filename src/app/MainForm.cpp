#include "app/MainForm.h"

#include "controls/Wizard.h"
#include "export/ComDataExport.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace MainFormTexts {

QString Page1Memo(bool AHasCaller, const QString &APgName, const QString &ARendoSakiApp)
{
    return AHasCaller ? QStringLiteral("『%1』から『%2』へデータの連動を行います。").arg(APgName, ARendoSakiApp)
                      : QStringLiteral("『%1』から『%2』へデータを連動させるための中間ファイルを作成します。")
                            .arg(APgName, ARendoSakiApp);
}

QStringList Page1Memo2(const QString &APgName)
{
    return {QStringLiteral("『%1』が起動している場合は終了してください。").arg(APgName), QString(), QString(), QString(),
            QString(), QString(), QStringLiteral("作成を始めるには[次へ]をクリックしてください。")};
}

QString Page4Heading(const QString &ARendoSakiApp)
{
    return QStringLiteral("連動先となる『%1』で使用する中間ファイルを指定します。").arg(ARendoSakiApp);
}

} // namespace MainFormTexts

namespace {

QPlainTextEdit *memo()
{
    auto *m = new QPlainTextEdit;
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    m->setFocusPolicy(Qt::NoFocus);
    m->viewport()->setAutoFillBackground(false);
    return m;
}

QWidget *page(const QString &AName, QLabel *AHeading = nullptr)
{
    auto *w = new QWidget;
    w->setObjectName(AName);
    auto *l = new QVBoxLayout(w);
    if (AHeading) {
        AHeading->setWordWrap(true);
        l->addWidget(AHeading);
    }
    return w;
}

} // namespace

TSeisyouForm::TSeisyouForm(TComDataExport &AExport, bool AHasCaller, QWidget *AParent) : QWidget(AParent)
{
    setWindowTitle(AExport.RENDOCAPTION);
    auto *top = new QVBoxLayout(this);
    lblHeader = new QLabel;
    QFont bold = lblHeader->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    lblHeader->setFont(bold);
    lblInfo = new QLabel;
    lblInfo->setWordWrap(true);
    top->addWidget(lblHeader);
    top->addWidget(lblInfo);
    m_wizard = new TxWizard;
    top->addWidget(m_wizard, 1);

    // Page 1: what the run does.
    QWidget *p1 = page(QStringLiteral("page1"));
    Memo1 = memo();
    Memo2 = memo();
    Memo1->setPlainText(MainFormTexts::Page1Memo(AHasCaller, AExport.PGNAME, AExport.RENDOSAKIAPP));
    Memo2->setPlainText(MainFormTexts::Page1Memo2(AExport.PGNAME).join(QLatin1Char('\n')));
    p1->layout()->addWidget(Memo1);
    p1->layout()->addWidget(Memo2);
    m_wizard->addWidget(p1);

    lblPage2 = new QLabel(MainFormTexts::Page2Heading);
    QWidget *p2 = page(QStringLiteral("page2"), lblPage2);
    static_cast<QVBoxLayout *>(p2->layout())->addStretch();
    m_wizard->addWidget(p2);

    QWidget *p3 = page(QStringLiteral("page3"));
    static_cast<QVBoxLayout *>(p3->layout())->addStretch();
    m_wizard->addWidget(p3);

    // Page 4 (output file) only when no calling program names the file.
    lblPage4 = new QLabel(MainFormTexts::Page4Heading(AExport.RENDOSAKIAPP));
    txtExpFilePath = new QLineEdit(AExport.ExpFilePath);
    if (!AHasCaller) {
        QWidget *p4 = page(QStringLiteral("page4"), lblPage4);
        p4->layout()->addWidget(txtExpFilePath);
        static_cast<QVBoxLayout *>(p4->layout())->addStretch();
        m_wizard->addWidget(p4);
    } else {
        lblPage4->setParent(this);
        lblPage4->hide();
        txtExpFilePath->setParent(this);
        txtExpFilePath->hide();
    }

    QWidget *p5 = page(QStringLiteral("page5"));
    static_cast<QVBoxLayout *>(p5->layout())->addStretch();
    m_wizard->addWidget(p5);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnBack = new QPushButton;
    btnNext = new QPushButton;
    btnCancel = new QPushButton(QStringLiteral("キャンセル"));
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);
    m_wizard->SetLblHeader(lblHeader);
    m_wizard->SetLblInfo(lblInfo);
    QStringList headers{QStringLiteral("連動データの作成"), QStringLiteral("対象データの選択"),
                        QStringLiteral("対象期間の指定")};
    QStringList infos{QString(), MainFormTexts::Page2Heading, QString()};
    if (!AHasCaller) {
        headers << QStringLiteral("中間ファイルの指定");
        infos << MainFormTexts::Page4Heading(AExport.RENDOSAKIAPP);
    }
    headers << QStringLiteral("作成内容の確認");
    infos << QString();
    m_wizard->SetHeaderCaption(headers);
    m_wizard->SetInfoCaption(infos);
    m_wizard->SetBackButton(btnBack);
    m_wizard->SetNextButton(btnNext);
    m_wizard->setCurrentIndex(0);
    lblHeader->setText(headers.first());
    lblInfo->setText(infos.first());
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    resize(640, 480);
}

QStringList TSeisyouForm::PageNames() const
{
    QStringList names;
    for (int i = 0; i < m_wizard->count(); ++i) names << m_wizard->widget(i)->objectName();
    return names;
}

QWidget *TSeisyouForm::Page(const QString &AName) const
{
    for (int i = 0; i < m_wizard->count(); ++i)
        if (m_wizard->widget(i)->objectName() == AName) return m_wizard->widget(i);
    return nullptr;
}

void TSeisyouForm::closeEvent(QCloseEvent *AEvent)
{
    QWidget::closeEvent(AEvent);
    emit closed();
}
