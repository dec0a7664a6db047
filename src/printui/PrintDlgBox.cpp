/*
 * Edits the caller's TDefaultPrintRec in place through a modal dialog. The caller sets the record,
 * captions and visible areas first and then calls setPrepare, which reads the stored row into the
 * record and the record into the controls. Print, preview and copy take the opposite way: controls
 * to record, switches packed into Sonota, then the result. Closing writes the record's colours and
 * Sonota to the database. The record is shared by pointer, so the load, the colour dialog and the
 * save work on the same values.
 */
#include "printui/PrintDlgBox.h"

#include "controls/xControls.h"
#include "controls/xEdit.h"
#include "controls/xPlButton.h"
#include "database/DataModule.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/TextUtils.h"
#include "platform/fb/Query.h"
#include "platform/fb/TransactionGuard.h"
#include "printui/PrnColorSetBox.h"

#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Shared by all dialogs of the process; while it is empty, btnColorSelectClick falls back to
// exec().
std::function<int(TPrnColorSetBox &)> g_colorSetExec;

const QString kReadFailed = QStringLiteral("ユーザー別帳票色情報の取得に失敗しました。");
const QString kWriteFailed = QStringLiteral("ユーザー別帳票色情報の更新に失敗しました。");

TxPlButton *plButton(QWidget *parent, const QString &caption, int width = 88)
{
    auto *b = new TxPlButton(parent);
    b->CaptionA().setCaption(caption);
    b->setFixedSize(width, 28);
    return b;
}

// The value of name in name=value lines; empty when it is missing.
QString sonotaValue(const QStringList &lines, const QString &name)
{
    // The name must match exactly, case included, and the first match wins. Only the first =
    // separates, so "A=b=c" gives "b=c" for A.
    for (const QString &l : lines)
        if (l.section(u'=', 0, 0) == name)
            return l.section(u'=', 1);
    return QString();
}

} // namespace

void TPrintDlgBox::SetColorSetBoxExec(std::function<int(TPrnColorSetBox &)> AExec)
{
    g_colorSetExec = std::move(AExec);
}

TPrintDlgBox::TPrintDlgBox(TDM *ADM, QWidget *AParent) : TBSDI(AParent, TBSDIBorder::Dialog), m_dm(ADM)
{
    setObjectName(QStringLiteral("PrintDlgBox"));
    ManualFree = true;
    MenuMin = MultiShow = FormSize = Zoom = false;

    pnlClient = new QWidget(this);
    lblMain = new QLabel(QStringLiteral("メッセージ"), pnlClient);
    lblMain->setWordWrap(true);
    lblMain->setMinimumSize(405, 34);
    lblMain->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lblColor = new QLabel(QStringLiteral("色指定:"), pnlClient);
    grpColor = new QGroupBox(pnlClient);
    btnMono = new TxRadioButton(QStringLiteral("白黒印刷"), grpColor);
    btnColor = new TxRadioButton(QStringLiteral("カラー印刷"), grpColor);
    btnColor->setProperty("Tag", 1);
    // Monochrome is the starting choice; the base GamenValueProc only has to switch to colour when
    // the stored text says so.
    btnMono->setChecked(true);
    btnColorSelect = plButton(pnlClient, QStringLiteral("色選択"), 72);
    auto *radios = new QHBoxLayout(grpColor);
    radios->setContentsMargins(8, 2, 8, 2);
    radios->addWidget(btnMono);
    radios->addWidget(btnColor);
    radios->addStretch();
    lblColor->setBuddy(btnMono);

    lblStartPage = new QLabel(QStringLiteral("開始ﾍﾟｰｼﾞ:"), pnlClient);
    auto *page = new TxEdit(pnlClient);
    page->setImeMode(imDisable);
    page->setAlignment(Qt::AlignRight);
    // Nine digits give at most 999999999, which still fits a 32-bit int, so toInt in btnOKClick
    // can't overflow on typed digits.
    page->setMaxLength(9);
    page->setText(QStringLiteral("1"));
    page->setFixedWidth(72);
    // The field is a plain QLineEdit pointer; the local TxEdit pointer is needed for setImeMode
    // above.
    txtStartPage = page;
    lblStartPage->setBuddy(txtStartPage);
    chkBoth = new TxCheckBox(QStringLiteral("両面印刷用に余白を調整する"), pnlClient);

    auto *grid = new QGridLayout(pnlClient);
    grid->setContentsMargins(12, 10, 12, 6);
    grid->addWidget(lblMain, 0, 0, 1, 3);
    grid->addWidget(lblColor, 1, 0, Qt::AlignRight);
    grid->addWidget(grpColor, 1, 1);
    grid->addWidget(btnColorSelect, 1, 2);
    grid->addWidget(lblStartPage, 2, 0, Qt::AlignRight);
    grid->addWidget(txtStartPage, 2, 1, Qt::AlignLeft);
    grid->addWidget(chkBoth, 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    HintArea = new QLabel(this);
    HintArea->setWordWrap(true);
    HintArea->setFrameShape(QFrame::StyledPanel);
    HintArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for three lines of hint text plus 8 pixels: a font 15 pixels high gives 53.
    HintArea->setMinimumHeight(HintArea->fontMetrics().height() * 3 + 8);
    HintObject = HintArea;
    ShowHint = true;

    btnPreview = plButton(this, QStringLiteral("プレビュー"));
    btnCopy = plButton(this, QStringLiteral("コピー"));
    btnOK = plButton(this, QStringLiteral("OK"));
    btnCancel = plButton(this, QStringLiteral("キャンセル"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnPreview);
    buttons->addWidget(btnCopy);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 8);
    lay->addWidget(pnlClient);
    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(12, 0, 12, 0);
    bottom->addWidget(HintArea);
    bottom->addLayout(buttons);
    // Spare height goes between the client panel and the hint area, so the buttons stay at the
    // bottom when InitDisplay enlarges the dialog.
    lay->addStretch();
    lay->addLayout(bottom);
    setMinimumWidth(457);

    // The three buttons share one handler. Each lambda holds its own copy of b, which btnOKClick
    // compares to choose the print result.
    for (TxPlButton *b : {btnPreview, btnCopy, btnOK})
        connect(b, &TxPlButton::clicked, this, [this, b] { btnOKClick(b); });
    connect(btnCancel, &TxPlButton::clicked, this, &TPrintDlgBox::btnCancelClick);
    connect(btnColorSelect, &TxPlButton::clicked, this, &TPrintDlgBox::btnColorSelectClick);

    // A default QColor is invalid, so the palette's text colour stands in until the caller sets
    // another; InitDisplay paints the caption with it.
    FMainCaptionColor = palette().color(QPalette::WindowText);
    // Goes in front of the report name in SetRecordID. Changing it changes the key, and rows
    // stored under the old prefix are no longer found.
    FPrefixID = QStringLiteral("020-");
    InitFlg = true;
}

TPrintDlgBox::~TPrintDlgBox()
{
    // Done here while the child widgets still exist; the base destructors delete them afterwards.
    StopFocusTracking();
}

// The :: in the body selects the free function; without it the method would call itself without
// end.
void TPrintDlgBox::InitDefRecord(TDefaultPrintRec &APrintRec)
{
    ::InitDefRecord(APrintRec);
}

void TPrintDlgBox::SetOKButtonToF12()
{
    Child_OKButton = btnOK;
}

// Set the record, captions and areas before this call, because InitDisplay reads them.
// FirstTimeFlg is cleared last, since InitDisplay tests it to size the dialog once. The steps run
// for false as well as true.
void TPrintDlgBox::SetPrepare(bool AValue)
{
    FPrepare = AValue;
    InitHints();
    InitDisplay();
    FirstTimeFlg = false;
}

// Each hint has a short text, a bar and a longer text that may run over several lines. Keep the
// bar when changing a hint.
void TPrintDlgBox::InitHints()
{
    btnMono->setToolTip(QStringLiteral("白黒で印刷する場合に選択します。|白黒で印刷する場合に選択します。"));
    btnColor->setToolTip(QStringLiteral("色付きで印刷する場合に選択します。|色付きで印刷する場合に選択します。\r\n"
                                        "「色選択」ﾎﾞﾀﾝを押すと好みの色に変更できます。"));
    btnColorSelect->setToolTip(QStringLiteral("「色選択」画面を開きます。|「色選択」画面を開きます。\r\n"
                                              "「ｶﾗｰ印刷」を行う場合の色を指定します。"));
    txtStartPage->setToolTip(QStringLiteral("1ﾍﾟｰｼﾞ目のﾍﾟｰｼﾞ番号を指定します。|1ﾍﾟｰｼﾞ目のﾍﾟｰｼﾞ番号を指定します。"));
    chkBoth->setToolTip(QStringLiteral(
        "偶数ﾍﾟｰｼﾞの余白を右側に取る場合にﾁｪｯｸします。|偶数ﾍﾟｰｼﾞの余白を右側に取る場合にﾁｪｯｸします。\r\n"
        "両面への印刷は「印刷」ﾎﾞﾀﾝ押下後に表示する「印刷」画面で「ﾌﾟﾛﾊﾟﾃｨ」ﾎﾞﾀﾝを押して設定します。"));
    btnPreview->setToolTip(QStringLiteral("帳票の印刷ｲﾒｰｼﾞを画面に表示します。|帳票の印刷ｲﾒｰｼﾞを画面に表示します。"));
    btnCopy->setToolTip(QStringLiteral("帳票の情報をｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰします。|帳票の情報をｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰします。\r\n"
                                       "ｺﾋﾟｰした情報はﾜｰﾌﾟﾛｿﾌﾄ、表計算ｿﾌﾄで貼り付けられます。"));
    btnOK->setToolTip(QStringLiteral("帳票を印刷します。|帳票を印刷します。"));
    btnCancel->setToolTip(QStringLiteral("印刷を取り止めます。|印刷を取り止めます。"));
}

void TPrintDlgBox::InitDisplay()
{
    // Drops the result of an earlier showing. btnCancelClick sets none, so a cancelled dialog
    // reports vqprNone.
    FPrintResult = vqprNone;
    setWindowTitle(FWindowTitle);
    lblMain->setText(FMainCaption);
    QPalette pal = lblMain->palette();
    pal.setColor(QPalette::WindowText, FMainCaptionColor);
    lblMain->setPalette(pal);
    lblColor->setVisible(FColorArea);
    grpColor->setVisible(FColorArea);
    btnColorSelect->setVisible(FColorArea);
    lblStartPage->setVisible(FStartPageArea);
    txtStartPage->setVisible(FStartPageArea);
    chkBoth->setVisible(FBothArea);
    btnPreview->setVisible(FPreviewButton);
    btnCopy->setVisible(FCopyButton);
    // Only the first preparation fits the size; later ones keep the height the dialog has by then.
    if (FirstTimeFlg) {
        int h = 0;
        if (FColorArea)
            h = 250;
        if (FStartPageArea)
            h = 300;
        if (FBothArea)
            h = 300;
        // Runs after the setVisible calls so that hidden rows take no room. The dialog then only
        // grows: with just the colour area, 220 becomes 250 while 320 stays.
        adjustSize();
        if (h > height())
            resize(width(), h);
    }
    // The row must be read before the switches are restored, because it may replace the Sonota
    // text that GamenValueProc takes apart.
    GetStyleColorRec();
    GamenValueProc(QStringLiteral("Fukugen"));
}

// "Fukugen" carries the switches from Sonota to the record and the controls, "Hozon" packs the
// record's switches into Sonota. The case of AMode doesn't matter, and another word does nothing
// here, which leaves room for descendants' own modes.
void TPrintDlgBox::GamenValueProc(const QString &AMode)
{
    if (!FpDefaultPrintRec)
        return;
    const QString mode = AMode.toUpper();
    if (mode == QLatin1String("FUKUGEN")) {
        // "C010=1\r\nC020=1\r\n" gives two entries; the empty piece after the last line break is
        // dropped.
        FSonotaList = FpDefaultPrintRec->Sonota.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
        // A stored switch counts only while its area is shown, so a user is not left with a
        // setting that has no visible control.
        if (FColorArea && sonotaValue(FSonotaList, QStringLiteral("C010")) == QLatin1String("1")) {
            FpDefaultPrintRec->ColorKbn = 1;
            btnColor->setChecked(true);
        }
        if (FBothArea && sonotaValue(FSonotaList, QStringLiteral("C020")) == QLatin1String("1")) {
            FpDefaultPrintRec->Both = true;
            chkBoth->setChecked(true);
        }
    } else if (mode == QLatin1String("HOZON")) {
        // Rebuilt from nothing: a switch that is off, or whose area is hidden, gets no line. A
        // missing line reads back as off, since sonotaValue then returns an empty string.
        FSonotaList.clear();
        if (FColorArea && FpDefaultPrintRec->ColorKbn == 1)
            FSonotaList << QStringLiteral("C010=1");
        if (FBothArea && FpDefaultPrintRec->Both)
            FSonotaList << QStringLiteral("C020=1");
        // A string list's text: every line ended by CR LF.
        QString text;
        for (const QString &l : std::as_const(FSonotaList))
            text += l + QStringLiteral("\r\n");
        FpDefaultPrintRec->Sonota = text;
    }
}

// Reading and writing both build the key here, so they address the same row. With the prefix
// "020-", the name "abc" becomes "020-ABC"; trimmed() takes off the padding of LeftJustify.
void TPrintDlgBox::SetRecordID(const QString &AName)
{
    FRecordID = LeftJustify((FPrefixID + AName).toUpper(), 40).trimmed();
}

void TPrintDlgBox::GetStyleColorRec()
{
    // Without per-user colours, a record, a report name or a data module there is no row to look
    // for, and the record keeps the caller's values.
    if (!FUserColorUse || !FpDefaultPrintRec || FpDefaultPrintRec->PrintName.isEmpty() || !m_dm)
        return;
    SetRecordID(FpDefaultPrintRec->PrintName);
    try {
        fb::readInOwn(m_dm->IBTransactionDEF, [&] {
            fb::Query q(m_dm->IBDatabaseDEF, m_dm->IBTransactionDEF);
            q.setSql(QStringLiteral("SELECT LINECOLOR1,LINECOLOR2,NETCOLOR1,NETCOLOR2,SSTR FROM STYLECOLOR\n"
                                    "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
            q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
            q.paramByName(QStringLiteral("STYLENAME")).setString(FRecordID);
            // No row leaves the record as it was; should several match, the last one read wins.
            for (q.open(); !q.eof(); q.next()) {
                // A stored -1 means no colour of its own: 255 replaces the record's value, -1
                // leaves what the caller put there.
                const auto take = [&](const char *column, int &target) {
                    const int v = int(q.fieldByName(QString::fromLatin1(column)).asInt64());
                    if (v != -1)
                        target = v;
                };
                take("LINECOLOR1", FpDefaultPrintRec->LineColor1);
                take("LINECOLOR2", FpDefaultPrintRec->LineColor2);
                take("NETCOLOR1", FpDefaultPrintRec->NetColor1);
                take("NETCOLOR2", FpDefaultPrintRec->NetColor2);
                // Unlike the colours, Sonota is taken over as it is, so a row found in the table
                // replaces the caller's switches.
                FpDefaultPrintRec->Sonota = q.fieldByName(QStringLiteral("SSTR")).asString();
            }
            q.close();
        });
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TPrintDlgBox.GetStyleColorRec"), kReadFailed, true);
    }
}

// Returns true only after the commit. False covers both the case with nothing to store and a
// failed write, which is reported here.
bool TPrintDlgBox::PutStyleColorRec()
{
    if (!FUserColorUse || !FpDefaultPrintRec || FpDefaultPrintRec->PrintName.isEmpty() || !m_dm)
        return false;
    SetRecordID(FpDefaultPrintRec->PrintName);
    try {
        fb::OwnTransaction own(m_dm->IBTransactionDEF);
        try {
            // The query lives inside the inner try, so it is destroyed before the handler below
            // rolls the transaction back.
            fb::Query q(m_dm->IBDatabaseDEF, m_dm->IBTransactionDEF);
            q.setSql(QStringLiteral("SELECT COUNT(OPCODE) AS RECCNT FROM STYLECOLOR\n"
                                    "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
            q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
            q.paramByName(QStringLiteral("STYLENAME")).setString(FRecordID);
            q.open();
            // COUNT returns one row even when nothing matches, so the value can be read without
            // testing eof().
            const bool exists = q.fieldByName(QStringLiteral("RECCNT")).asInt64() != 0;
            q.close();
            // Both statements use the same parameter names, which lets the binding below serve
            // either one. A new parameter has to go into both.
            if (exists)
                q.setSql(QStringLiteral("UPDATE STYLECOLOR SET OPCODE=:OPCODE,STYLENAME=:STYLENAME,"
                                        "LINECOLOR1=:LINECOLOR1,LINECOLOR2=:LINECOLOR2,LINECOLOR3=:LINECOLOR3,"
                                        "LINECOLOR4=:LINECOLOR4,LINECOLOR5=:LINECOLOR5,NETCOLOR1=:NETCOLOR1,"
                                        "NETCOLOR2=:NETCOLOR2,SSTR=:SSTR\n"
                                        "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
            else
                q.setSql(QStringLiteral("INSERT INTO STYLECOLOR(OPCODE,STYLENAME,LINECOLOR1,LINECOLOR2,LINECOLOR3,"
                                        "LINECOLOR4,LINECOLOR5,NETCOLOR1,NETCOLOR2,SSTR)\n"
                                        "VALUES(:OPCODE,:STYLENAME,:LINECOLOR1,:LINECOLOR2,:LINECOLOR3,:LINECOLOR4,"
                                        ":LINECOLOR5,:NETCOLOR1,:NETCOLOR2,:SSTR)"));
            // The key is bound again because setSql has replaced the counting statement.
            q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
            q.paramByName(QStringLiteral("STYLENAME")).setString(FRecordID);
            // Every colour column starts at -1. LINECOLOR3 to LINECOLOR5 stay there; the other
            // four may be overwritten below.
            for (const char *col : {"LINECOLOR1", "LINECOLOR2", "LINECOLOR3", "LINECOLOR4", "LINECOLOR5",
                                    "NETCOLOR1", "NETCOLOR2"})
                q.paramByName(QString::fromLatin1(col)).setInt(-1);
            // Only a colour of its own is kept; -1 follows the environment colour.
            const auto own_ = [&](const char *col, int value, int environment) {
                if (value != environment)
                    q.paramByName(QString::fromLatin1(col)).setInt(value);
            };
            // With an environment colour of 255, a record value of 255 leaves -1 in the row, while
            // 128 is stored as 128. A colour picked to equal the environment's is therefore not
            // remembered as a separate choice.
            own_("LINECOLOR1", FpDefaultPrintRec->LineColor1, SystemDef.LineColor1);
            own_("LINECOLOR2", FpDefaultPrintRec->LineColor2, SystemDef.LineColor2);
            own_("NETCOLOR1", FpDefaultPrintRec->NetColor1, SystemDef.NetColor1);
            own_("NETCOLOR2", FpDefaultPrintRec->NetColor2, SystemDef.NetColor2);
            q.paramByName(QStringLiteral("SSTR")).setString(FpDefaultPrintRec->Sonota);
            q.execute();
            own.commit();
            return true;
        } catch (...) {
            own.rollback();
            // Passed on after the rollback so that the outer handler can report it; an exception
            // not derived from std::exception leaves the method.
            throw;
        }
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TPrintDlgBox.PutStyleColorRec"), kWriteFailed, true);
    }
    return false;
}

void TPrintDlgBox::onFirstShow()
{
    btnOK->setFocus();
}

void TPrintDlgBox::onClose()
{
    // The remembered row follows the record at closing, whatever closed the dialog.
    hide();
    // Reads the caller's record once more, so the record must live until the dialog has closed.
    PutStyleColorRec();
}

// Without a record the click does nothing and the dialog stays open.
void TPrintDlgBox::btnOKClick(QObject *ASender)
{
    if (!FpDefaultPrintRec)
        return;
    FpDefaultPrintRec->ColorKbn = btnColor->isChecked() ? 1 : 0;
    bool ok = false;
    const int page = txtStartPage->text().trimmed().toInt(&ok);
    // Text that is no number, and 0, become page 1; " 12 " gives 12.
    FpDefaultPrintRec->StartPage = ok && page != 0 ? page : 1;
    FpDefaultPrintRec->Both = chkBoth->isChecked();
    // Comes after the assignments above, because packing reads ColorKbn and Both from the record
    // and not from the controls.
    GamenValueProc(QStringLiteral("Hozon"));
    // Any sender other than preview or copy counts as print. The result is set before done(), so
    // it is in place when the caller looks at it.
    if (ASender == btnPreview)
        FPrintResult = vqprPreview;
    else if (ASender == btnCopy)
        FPrintResult = vqprCopy;
    else
        FPrintResult = vqprPrint;
    done(mrOk);
}

// The controls are not copied to the record, but colours already accepted in the colour dialog
// stay in it.
void TPrintDlgBox::btnCancelClick()
{
    done(mrCancel);
}

void TPrintDlgBox::btnColorSelectClick()
{
    if (!FpDefaultPrintRec)
        return;
    TPrnColorSetBox box(m_dm, this);
    // With per-user colours the choice stays with this report; otherwise OK in the colour dialog
    // also changes the environment colours.
    box.setProcType(FUserColorUse ? 1 : 0);
    box.setLineColor1(FpDefaultPrintRec->LineColor1);
    box.setLineColor2(FpDefaultPrintRec->LineColor2);
    box.setNetColor1(FpDefaultPrintRec->NetColor1);
    box.setNetColor2(FpDefaultPrintRec->NetColor2);
    box.SetDaialogShowPlace(0, 0, 0, 0, dsOwnerCenter);
    // Comes after the mode and the colours, which the box uses to set up its display.
    box.setPrepare(true);
    const int result = g_colorSetExec ? g_colorSetExec(box) : box.exec();
    if (result != mrOk)
        return;
    FpDefaultPrintRec->LineColor1 = box.LineColor1();
    FpDefaultPrintRec->LineColor2 = box.LineColor2();
    FpDefaultPrintRec->NetColor1 = box.NetColor1();
    FpDefaultPrintRec->NetColor2 = box.NetColor2();
    // Stores the colours at once, without waiting for the close. Without UserColorUse it returns
    // without writing, and the colours are just in the record.
    PutStyleColorRec();
}
