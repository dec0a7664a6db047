/*
 * Asks how the data list is to be printed and gathers what the print job needs. The dialog extends
 * the common print dialog with a choice of portrait or landscape, kept as a "P010=" line inside
 * the free text Sonota of the print record. That line is read when the display is set up and
 * written back when the base class reports a save. The ask function runs the dialog and returns
 * the choice, or nothing on cancel; the job function then joins record, choice and lists.
 */
#include "dialogs/DataSentakuPrintDlg.h"

#include "controls/xControls.h"
#include "controls/xPlButton.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "print/DefaultPrintRec.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>

namespace {
const QString OrientationKey = QStringLiteral("P010");

// "\r\n" stands first in the pattern so that it counts as one break. Empty lines are dropped, and
// so they also vanish from a text that is written back.
QStringList sonotaLines(const QString &ASonota)
{
    return ASonota.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
}
} // namespace

TDataListPrintRec DataListPrintRecOf(const TDefaultPrintRec &ARec)
{
    TDataListPrintRec rec;
    rec.PrintName = ARec.PrintName;
    rec.ColorKbn = ARec.ColorKbn;
    rec.PrintFontType = ARec.PrintFontType;
    rec.TitleFontSize = ARec.TitleFontSize;
    rec.HeaderFontSize = ARec.HeaderFontSize;
    rec.DetailFontSize = ARec.DetailFontSize;
    rec.Sonota = ARec.Sonota;
    return rec;
}

// Returns 1 for landscape and 0 for everything else. The first P010 line decides: "p010 = 1" gives
// 1, while "P010=2", "P010=x" or no such line gives 0.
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

// Removes every P010 line and appends a single new one, keeping the others in order. "A=5\nP010=0"
// with 1 becomes "A=5\r\nP010=1". Any value other than 1 is stored as 0.
QString SonotaWithYousiHoukou(const QString &ASonota, int AYousiHoukou)
{
    QStringList out;
    // Without a "=" section() returns the whole line, so a bare "P010" is removed too.
    for (const QString &line : sonotaLines(ASonota))
        if (line.section(QLatin1Char('='), 0, 0).trimmed().compare(OrientationKey, Qt::CaseInsensitive) != 0)
            out << line;
    out << QStringLiteral("P010=%1").arg(AYousiHoukou == 1 ? 1 : 0);
    return out.join(QStringLiteral("\r\n"));
}

// Uses the panel and the buttons of the base class, which therefore must exist once its
// constructor is done.
TDataSentakuPrintDlg::TDataSentakuPrintDlg(QWidget *AParent, TDM *ADM) : TPrintDlgBox(ADM, AParent)
{
    setObjectName(QStringLiteral("TDataSentakuPrintDlg"));
    // The list is always offered for preview.
    FPreviewButton = true;
    lblYousi = new QLabel(QStringLiteral("用紙向き:"), pnlClient);
    auto *group = new QGroupBox(pnlClient);
    btnYousiTate = new TxRadioButton(QStringLiteral("縦"), group);
    btnYousiYoko = new TxRadioButton(QStringLiteral("横"), group);
    btnYousiTate->setChecked(true);
    lblYousi->setBuddy(btnYousiTate);
    auto *radios = new QHBoxLayout(group);
    radios->setContentsMargins(8, 2, 8, 2);
    radios->addWidget(btnYousiTate);
    radios->addWidget(btnYousiYoko);
    radios->addStretch();
    // Only a grid layout has the row and column places used here. With another layout the new
    // controls stay children of the panel but are not arranged.
    if (auto *grid = qobject_cast<QGridLayout *>(pnlClient->layout())) {
        grid->addWidget(lblYousi, 4, 0, Qt::AlignRight);
        grid->addWidget(group, 4, 1, 1, 2);
    }
    setTabOrder(btnYousiTate, btnYousiYoko);
    setTabOrder(btnYousiYoko, btnPreview);
    setTabOrder(btnPreview, btnOK);
    setTabOrder(btnOK, btnCancel);
    Child_OKButton = btnOK;
}

TDataSentakuPrintDlg::~TDataSentakuPrintDlg() = default;

// The three areas are switched off before the base call, so the base prepares itself with them
// already off.
void TDataSentakuPrintDlg::SetPrepare(bool AValue)
{
    FColorArea = false;
    FStartPageArea = false;
    FBothArea = false;
    TPrintDlgBox::SetPrepare(AValue);
}

void TDataSentakuPrintDlg::InitHints()
{
    TPrintDlgBox::InitHints();
    const QString orient = QStringLiteral(
        "印刷帳票の用紙の向きを選択します。|印刷帳票の用紙の向きを選択します。\r\n[横]を選択したときに限り、帳票上にコード情報を出力します。");
    btnYousiTate->setToolTip(orient);
    btnYousiYoko->setToolTip(orient);
    const QString preview = QStringLiteral("|[ﾌﾟﾚﾋﾞｭｰ]ﾎﾞﾀﾝを押すと画面上に印刷ｲﾒｰｼﾞを出力します。");
    // The buttons take the part of the main hint before "|" and add a second part of their own
    // about the preview.
    for (TxPlButton *b : {btnPreview, btnOK, btnCancel})
        b->setToolTip(FMainHint.section(QLatin1Char('|'), 0, 0) + preview);
}

void TDataSentakuPrintDlg::InitDisplay()
{
    // The orientation is remembered with the report's row.
    FUserColorUse = true;
    TPrintDlgBox::InitDisplay();
    // The hint area shows the part after "|", with line breaks reduced to "\n".
    HintArea->setText(QString(FMainHint.section(QLatin1Char('|'), 1)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Read after the base call. Without a record the choice falls back to portrait.
    FYousiHoukou = FpDefaultPrintRec ? SonotaYousiHoukou(FpDefaultPrintRec->Sonota) : 0;
    btnYousiTate->setChecked(true);
    if (FYousiHoukou == 1)
        btnYousiYoko->setChecked(true);
}

// Only the mode "HOZON", in upper or lower case, writes the orientation back; in other modes the
// record's text is left alone. The base runs first, so this line is added to whatever Sonota holds
// after it.
void TDataSentakuPrintDlg::GamenValueProc(const QString &AMode)
{
    TPrintDlgBox::GamenValueProc(AMode);
    if (AMode.toUpper() != QLatin1String("HOZON") || !FpDefaultPrintRec)
        return;
    FYousiHoukou = btnYousiYoko->isChecked() ? 1 : 0;
    FpDefaultPrintRec->Sonota = SonotaWithYousiHoukou(FpDefaultPrintRec->Sonota, FYousiHoukou);
}

void TDataSentakuPrintDlg::onFirstShow()
{
    (btnYousiYoko->isChecked() ? btnYousiYoko : btnYousiTate)->setFocus();
}

// ARec is reset first, so values the caller put in it are lost, even if the dialog is then
// cancelled.
std::optional<TDataListPrintChoice> AskDataListPrint(QWidget *AParent, TDM *ADM, TDefaultPrintRec &ARec,
                                                     const QString &ATitle, const QString &AMessage)
{
    // The orientation lives on in the report's remembered row.
    InitDefRecord(ARec);
    ARec.PrintName = QStringLiteral("DataSentakuList");
    TDataSentakuPrintDlg dlg(AParent, ADM);
    // The dialog lives on the stack, so closing it must not delete it.
    dlg.ManualFree = true;
    dlg.setProcType(0);
    dlg.setPrintRec(&ARec);
    dlg.setTitle(ATitle);
    dlg.setMessage(AMessage);
    const QString hint = QStringLiteral("［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。印刷ｲﾒｰｼﾞを確認する場合は［ﾌﾟﾚﾋﾞｭｰ］を押します。");
    dlg.setMainHint(hint + QLatin1Char('|') + hint);
    dlg.setPreviewButton(true);
    dlg.setCopyButton(false);
    dlg.setPrepare(true);
    if (dlg.exec() != mrOk)
        return std::nullopt;
    // Both values are read while the dialog still exists; it is destroyed on return.
    return TDataListPrintChoice{dlg.PrintResult(), dlg.YousiHoukou()};
}

// The folder and the two colours are taken from SystemDef at this moment, so later changes there
// need a new job.
TPrDataList DataListPrintJob(const TDefaultPrintRec &ARec, int APrintType, int AYousiHoukou,
                             const TDataSentakuRecArray &AAll, const TDataSentakuRecDispArray &AShown)
{
    TPrDataList pr;
    pr.DefaultPrintRec = DataListPrintRecOf(ARec);
    pr.PrintType = APrintType;
    pr.AllSentakuListRec = AAll;
    pr.SentakuListRec = AShown;
    pr.YousiHoukou = AYousiHoukou;
    pr.AppData = SystemDef.APPDATA;
    pr.NetColor1 = SystemDef.NetColor1;
    pr.NetColor2 = SystemDef.NetColor2;
    return pr;
}
