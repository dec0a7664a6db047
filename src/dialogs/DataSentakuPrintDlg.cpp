#include "dialogs/DataSentakuPrintDlg.h"

#include "controls/xPlButton.h"
#include "foundation/MessageSink.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
const QString OrientationKey = QStringLiteral("P010");

QStringList sonotaLines(const QString &ASonota)
{
    return ASonota.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
}
} // namespace

int SonotaYousiHoukou(const QString &ASonota)
{
    for (const QString &line : sonotaLines(ASonota)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).trimmed().compare(OrientationKey, Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const int v = line.mid(eq + 1).trimmed().toInt(&ok);
        return ok && v == 1 ? 1 : 0;
    }
    return 0;
}

QString SonotaWithYousiHoukou(const QString &ASonota, int AYousiHoukou)
{
    QStringList out;
    for (const QString &line : sonotaLines(ASonota))
        if (line.section(QLatin1Char('='), 0, 0).trimmed().compare(OrientationKey, Qt::CaseInsensitive) != 0)
            out << line;
    out << QStringLiteral("P010=%1").arg(AYousiHoukou == 1 ? 1 : 0);
    return out.join(QStringLiteral("\r\n"));
}

TDataSentakuPrintDlg::TDataSentakuPrintDlg(QWidget *AParent) : TBSDI(AParent, TBSDIBorder::Dialog)
{
    setObjectName(QStringLiteral("TDataSentakuPrintDlg"));
    setWindowTitle(QStringLiteral("印刷"));
    ManualFree = true;
    MenuMin = MultiShow = FormSize = Zoom = false;

    m_lblMessage = new QLabel(this);
    auto *label = new QLabel(QStringLiteral("用紙向き:"), this);
    auto *group = new QGroupBox(this);
    m_btnYousiTate = new QRadioButton(QStringLiteral("縦"), group);
    m_btnYousiYoko = new QRadioButton(QStringLiteral("横"), group);
    m_btnYousiTate->setChecked(true);
    label->setBuddy(m_btnYousiTate);
    auto *radios = new QHBoxLayout(group);
    radios->addWidget(m_btnYousiTate);
    radios->addWidget(m_btnYousiYoko);
    radios->addStretch();
    auto *orient = new QHBoxLayout;
    orient->addWidget(label);
    orient->addWidget(group, 1);

    m_hintArea = new QLabel(this);
    m_hintArea->setWordWrap(true);
    m_hintArea->setFrameShape(QFrame::StyledPanel);
    m_hintArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_hintArea->setMinimumHeight(m_hintArea->fontMetrics().height() * 3 + 8);
    HintObject = m_hintArea;

    m_btnPreview = new TxPlButton(this);
    m_btnPreview->CaptionA().setCaption(QStringLiteral("ﾌﾟﾚﾋﾞｭｰ"));
    m_btnOK = new TxPlButton(this);
    m_btnOK->CaptionA().setCaption(QStringLiteral("OK"));
    m_btnCancel = new TxPlButton(this);
    m_btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    Child_OKButton = m_btnOK;
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnPreview);
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_lblMessage);
    lay->addLayout(orient);
    lay->addWidget(m_hintArea);
    lay->addLayout(buttons);
    setMinimumWidth(420);
    setTabOrder(m_btnYousiTate, m_btnYousiYoko);
    setTabOrder(m_btnYousiYoko, m_btnPreview);
    setTabOrder(m_btnPreview, m_btnOK);
    setTabOrder(m_btnOK, m_btnCancel);

    connect(m_btnOK, &TxPlButton::clicked, this, [this] { okClicked(vqprPrint); });
    connect(m_btnPreview, &TxPlButton::clicked, this, [this] { okClicked(vqprPreview); });
    connect(m_btnCancel, &TxPlButton::clicked, this, &QDialog::reject);
    InitFlg = true;
}

TDataSentakuPrintDlg::~TDataSentakuPrintDlg() = default;

void TDataSentakuPrintDlg::setPrepare(bool AValue)
{
    if (!AValue)
        return;
    m_result = vqprNone;
    InitHints();
    InitDisplay();
    FirstTimeFlg = false;
}

void TDataSentakuPrintDlg::InitHints()
{
    const QString orient = QStringLiteral(
        "印刷帳票の用紙の向きを選択します。|印刷帳票の用紙の向きを選択します。\r\n[横]を選択したときに限り、帳票上にコード情報を出力します。");
    m_btnYousiTate->setToolTip(orient);
    m_btnYousiYoko->setToolTip(orient);
    const QString preview = QStringLiteral("|[ﾌﾟﾚﾋﾞｭｰ]ﾎﾞﾀﾝを押すと画面上に印刷ｲﾒｰｼﾞを出力します。");
    for (TxPlButton *b : {m_btnPreview, m_btnOK, m_btnCancel})
        b->setToolTip(m_mainHint.section(QLatin1Char('|'), 0, 0) + preview);
}

void TDataSentakuPrintDlg::InitDisplay()
{
    if (!m_title.isEmpty())
        setWindowTitle(m_title);
    m_lblMessage->setText(m_message);
    m_lblMessage->setStyleSheet(QStringLiteral("color: palette(window-text);"));
    m_btnPreview->setVisible(m_previewOn);
    m_hintArea->setText(QString(m_mainHint.section(QLatin1Char('|'), 1)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    FYousiHoukou = FpDefaultPrintRec ? SonotaYousiHoukou(FpDefaultPrintRec->Sonota) : 0;
    m_btnYousiTate->setChecked(true);
    if (FYousiHoukou == 1)
        m_btnYousiYoko->setChecked(true);
}

void TDataSentakuPrintDlg::showEvent(QShowEvent *e)
{
    TBSDI::showEvent(e);
    (m_btnYousiYoko->isChecked() ? m_btnYousiYoko : m_btnYousiTate)->setFocus();
}

void TDataSentakuPrintDlg::okClicked(TVqPrintModalResult AResult)
{
    FYousiHoukou = m_btnYousiYoko->isChecked() ? 1 : 0;
    if (FpDefaultPrintRec)
        FpDefaultPrintRec->Sonota = SonotaWithYousiHoukou(FpDefaultPrintRec->Sonota, FYousiHoukou);
    m_result = AResult;
    done(mrOk);
}
