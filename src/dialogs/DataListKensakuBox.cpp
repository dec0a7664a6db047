/*
 * Lets the user edit one search-condition record. The caller puts the record in with
 * setDataKensakuRec, calls setPrepar(true) so that the form helper turns it into texts and list
 * positions, and then runs the dialog. OK reads the widgets back through the same helper and
 * leaves the result in the record, while Cancel leaves the record as it was. Saving to the table
 * is a separate step the caller makes afterwards with UpdateRecord.
 */
#include "dialogs/DataListKensakuBox.h"

#include "controls/xControls.h"
#include "controls/xEdit.h"
#include "controls/xPlButton.h"
#include "database/DataModule.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

TDataListKensakuBox::TDataListKensakuBox(TDM &ADM, QWidget *AParent)
    : TBSDI(AParent, TBSDIBorder::Dialog), m_store(ADM)
{
    setObjectName(QStringLiteral("TDataListKensakuBox"));
    setWindowTitle(QStringLiteral("検索条件の設定"));
    ManualFree = true;
    MenuMin = MultiShow = FormSize = Zoom = false;

    auto *form = new QFormLayout;
    m_txtCode = new TxEdit(this);
    m_txtCode->setMaxLength(8);
    m_txtCode->setImeMode(imDisable);
    m_txtCode->setToolTip(QStringLiteral("データコードの先頭から一致するデータを検索します。"));
    m_cmbDataKbn = new TxComboBox(this);
    m_cmbDataKbn->addItems(DataKensakuKindTexts());
    m_txtListName = new TxEdit(this);
    m_txtListName->setMaxLength(40);
    m_txtListName->setImeMode(imHira);
    m_txtListName->setToolTip(QStringLiteral("データリスト名に含まれる文字で検索します。"));
    m_cmbTanto = new TxComboBox(this);
    m_cmbDataVer = new TxComboBox(this);
    m_cboxYukou = new TxCheckBox(QStringLiteral("この検索条件を毎回有効にする"), this);
    const std::pair<const char *, QWidget *> rows[] = {{"コード(&C):", m_txtCode},
                                                       {"データ区分(&K):", m_cmbDataKbn},
                                                       {"データリスト名(&N):", m_txtListName},
                                                       {"担当者(&T):", m_cmbTanto},
                                                       {"データバージョン(&V):", m_cmbDataVer}};
    for (const auto &[text, w] : rows) {
        auto *label = new QLabel(QString::fromUtf8(text), this);
        // The "&" letter in a label becomes an Alt shortcut that moves the focus to its buddy, so
        // each row needs this link: Alt+C goes to the code field.
        label->setBuddy(w);
        form->addRow(label, w);
    }
    form->addRow(QString(), m_cboxYukou);
    m_cmbTanto->setMinimumWidth(220);

    m_hintArea = new QLabel(this);
    m_hintArea->setWordWrap(true);
    m_hintArea->setFrameShape(QFrame::StyledPanel);
    m_hintArea->setMinimumHeight(36);
    HintObject = m_hintArea;

    m_btnOK = new TxPlButton(this);
    m_btnOK->CaptionA().setCaption(QStringLiteral("OK"));
    m_btnCancel = new TxPlButton(this);
    m_btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    m_btnOK->setToolTip(QStringLiteral("検索条件を設定して画面を閉じます。"));
    m_btnCancel->setToolTip(QStringLiteral("検索条件を設定せずに画面を閉じます。"));
    Child_OKButton = m_btnOK;
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(m_hintArea);
    lay->addLayout(buttons);
    connect(m_btnOK, &TxPlButton::clicked, this, &TDataListKensakuBox::okClicked);
    connect(m_btnCancel, &TxPlButton::clicked, this, &QDialog::reject);

    // The lists of persons and versions come through the data module and may throw. The exception
    // is reported here and construction still completes, but InitFlg is not set, and showEvent
    // uses that to refuse the dialog.
    try {
        m_form.loadChoices(ADM, SystemDef.GROUPID);
        m_cmbTanto->addItems(m_form.tantoChoice().Texts);
        m_cmbDataVer->addItems(m_form.versionChoice().Texts);
        InitFlg = true;
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDataListKensakuBox.FormCreate"), QStringLiteral("担当者の取得に失敗しました。"));
    }
}

TDataListKensakuBox::~TDataListKensakuBox() = default;

void TDataListKensakuBox::setPrepar(bool AValue)
{
    if (!AValue)
        return;
    // The record has to be set before this call, since the widgets are filled from m_form and a
    // record set later would not reach them. The combo positions refer to the lists loaded in the
    // constructor.
    m_form.Prepare(m_rec);
    m_cmbDataKbn->setCurrentIndex(m_form.KindIndex);
    m_txtCode->setText(m_form.Code);
    m_txtListName->setText(m_form.ListName);
    m_cmbTanto->setCurrentIndex(m_form.TantoIndex);
    m_cmbDataVer->setCurrentIndex(m_form.VersionIndex);
    m_cboxYukou->setChecked(m_form.Yukou);
    FirstTimeFlg = false;
}

void TDataListKensakuBox::onFirstShow() {}

void TDataListKensakuBox::showEvent(QShowEvent *e)
{
    TBSDI::showEvent(e);
    if (!InitFlg) {
        ShowMessageBox(QStringLiteral("%1画面の初期化に失敗しました。\r処理を終了します。").arg(windowTitle()), MsgType::Error);
        // The reject is queued because exec() shows the dialog before it enters its event loop. A
        // direct call here would come too early to end that loop.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    m_txtCode->setFocus();
}

void TDataListKensakuBox::okClicked()
{
    // The widgets are read at this one point, which is why leaving by Cancel discards whatever was
    // typed. The positions go back into the same fields that setPrepar took them from.
    m_form.KindIndex = m_cmbDataKbn->currentIndex();
    m_form.Code = m_txtCode->text();
    m_form.ListName = m_txtListName->text();
    m_form.TantoIndex = m_cmbTanto->currentIndex();
    m_form.VersionIndex = m_cmbDataVer->currentIndex();
    m_form.Yukou = m_cboxYukou->isChecked();
    // The old record goes in with the edited form and the result replaces it. This has to happen
    // before accept(), because the caller fetches the record as soon as exec() returns.
    m_rec = m_form.Accept(m_rec);
    accept();
}
