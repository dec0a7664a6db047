/*
 * Shows one data set's details, takes the user's changes and runs the database rebuild. The caller
 * fills the properties, then setPrepar(true) lets InitDisplay read the data set's information and
 * pass it with the properties to DecideSyosaiInfoDisplay. The outcome, m_display, is copied into
 * the widgets and later steers the F7 caption, the OK check and the rebuild. OK writes the widgets
 * back to the properties, while Cancel leaves them as they were. A successful rebuild loads the
 * display again, so the box shows the state after it.
 */
#include "dialogs/DataSyosaiInfoBox.h"

#include "controls/AnimeProgressDialog.h"
#include "controls/ReadOnlyMemo.h"
#include "controls/TavrelEdit.h"
#include "controls/xControls.h"
#include "controls/xPlButton.h"
#include "controls/WorkRunner.h"
#include "database/AccessGates.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "foundation/AppInfo.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/TextUtils.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

// Only builds and connects the widgets; the values come from InitDisplay, so the box is empty
// until setPrepar(true).
TDataSyosaiInfoBox::TDataSyosaiInfoBox(TDM &ADM, QWidget *AParent) : TBSDI(AParent, TBSDIBorder::Dialog), m_dm(ADM)
{
    setObjectName(QStringLiteral("TDataSyosaiInfoBox"));
    setWindowTitle(QStringLiteral("データの詳細情報"));
    ManualFree = true;
    MenuMin = MultiShow = FormSize = Zoom = false;
    // The lambda reads the user and password when a rebuild starts, not now, so later changes of
    // SystemDef are taken up.
    m_jobFactory = [] { return std::make_shared<TFbRebuildJob>(SystemDef.IBUSER, SystemDef.PASWORD); };

    auto value = [this] {
        auto *l = new QLabel(this);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    // With a buddy, the letter after "&" in the caption moves the focus to that widget: Alt+U goes
    // to the update lock. Without one the caption is plain text.
    auto caption = [this](const char *text, QWidget *buddy = nullptr) {
        auto *l = new QLabel(QString::fromUtf8(text), this);
        if (buddy)
            l->setBuddy(buddy);
        return l;
    };

    // Management information.
    auto *kanri = new QGroupBox(QStringLiteral("管理情報"), this);
    auto *g1 = new QGridLayout(kanri);
    m_lblStatus = value();
    // Read-only, yet a stop of the Tab walk: a long path is scrolled and
    // copied from here, and its hint names the data folder. The memo shows
    // the focus that a caret would.
    m_txtDataPath = new TxReadOnlyMemo(this);
    {
        // One font for the whole path: with the Latin font first, a "\" next to
        // Japanese text fell back to a Japanese font that draws it as a yen sign.
        QFont pathFont = m_txtDataPath->font();
        pathFont.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
                              QStringLiteral("IPAGothic"), pathFont.family()});
        m_txtDataPath->setFont(pathFont);
    }
    // Room for two lines plus 12 pixels: a font height of 20 gives 52. It has to follow setFont,
    // since the height comes from the font's metrics.
    m_txtDataPath->setFixedHeight(m_txtDataPath->fontMetrics().height() * 2 + 12);
    m_txtDataPath->setTabChangesFocus(true);
    m_cboxDataUpdateLock = new TxCheckBox(QStringLiteral("禁止する"), this);
    m_cboxDataReadOnly = new TxCheckBox(QStringLiteral("禁止する"), this);
    m_lblUpdateLock = caption("データの更新(&U):", m_cboxDataUpdateLock);
    m_lblReadOnly = caption("仕訳の入力(&J):", m_cboxDataReadOnly);
    m_cboxStatusClear = new TxCheckBox(QStringLiteral("データの状態を回復する"), this);
    m_cboxStatusClear->setStyleSheet(QStringLiteral("color: red;"));
    m_seigen = new QWidget(this);
    auto *seigenLay = new QHBoxLayout(m_seigen);
    seigenLay->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel(m_seigen);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    auto *seigenText = new QLabel(QStringLiteral("現在、オペレータ毎のデータ選択は制限されていません。"), m_seigen);
    seigenText->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    seigenLay->addWidget(icon);
    seigenLay->addWidget(seigenText, 1);
    g1->addWidget(caption("状態:"), 0, 0);
    g1->addWidget(m_lblStatus, 0, 1);
    g1->addWidget(caption("データの場所:"), 1, 0, Qt::AlignTop);
    g1->addWidget(m_txtDataPath, 1, 1);
    g1->addWidget(m_lblUpdateLock, 2, 0);
    g1->addWidget(m_cboxDataUpdateLock, 2, 1);
    g1->addWidget(m_lblReadOnly, 3, 0);
    g1->addWidget(m_cboxDataReadOnly, 3, 1);
    g1->addWidget(m_cboxStatusClear, 4, 0, 1, 2);
    g1->addWidget(m_seigen, 5, 0, 1, 2);
    g1->setColumnStretch(1, 1);

    // Basic information.
    auto *kihon = new QGroupBox(QStringLiteral("基本情報"), this);
    auto *g2 = new QGridLayout(kihon);
    m_lblCode = value();
    m_lblDataKbn = value();
    m_lblName = value();
    m_lblKana = value();
    m_txtListName = new TTavrelEdit(this);
    m_txtListName->setMaxLength(40);
    m_lblNendo = value();
    m_lblKikan = value();
    m_lblTanto = value();
    m_lblBumonKanri = value();
    m_lblSitenKanri = value();
    m_lblSiwakeKensu = value();
    // The order here is the order on screen, one grid row for each pair.
    const std::pair<const char *, QWidget *> rows[] = {
        {"コード:", m_lblCode},          {"データ区分:", m_lblDataKbn},   {"会社名:", m_lblName},
        {"フリガナ:", m_lblKana},        {"データリスト名(&L):", m_txtListName}, {"年度:", m_lblNendo},
        {"会計期間:", m_lblKikan},       {"担当者:", m_lblTanto},         {"部門管理:", m_lblBumonKanri},
        {"支店管理:", m_lblSitenKanri},  {"仕訳件数:", m_lblSiwakeKensu}};
    int r = 0;
    for (const auto &[text, w] : rows) {
        // The cast is null for the value labels, so only the line edit becomes a buddy and gets
        // its shortcut. r is raised in the second call, after both cells of the row have used it.
        g2->addWidget(caption(text, qobject_cast<QLineEdit *>(w)), r, 0);
        g2->addWidget(w, r++, 1);
    }
    g2->setColumnStretch(1, 1);
    m_txtListName->setMinimumWidth(320);
    // InitDisplay reads this width back when it shortens a long company name.
    m_lblName->setMinimumWidth(320);

    // Bottom panel.
    m_hintArea = new QLabel(this);
    m_hintArea->setWordWrap(true);
    m_hintArea->setFrameShape(QFrame::StyledPanel);
    m_hintArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_hintArea->setMinimumHeight(40);
    HintObject = m_hintArea;
    auto *keys = new QHBoxLayout;
    for (int i = 0; i < 7; ++i) {
        m_f[i] = new QPushButton(QStringLiteral("F%1:").arg(i + 1), this);
        m_f[i]->setAutoDefault(false);
        // A click must not take the focus from the list name. Otherwise the focus change would
        // turn the caption to the rebuild text between press and release, and the click would
        // start a rebuild in the middle of typing.
        m_f[i]->setFocusPolicy(Qt::NoFocus);
        keys->addWidget(m_f[i]);
    }
    m_btnOK = new TxPlButton(this);
    m_btnOK->CaptionA().setCaption(QStringLiteral("OK"));
    m_btnCancel = new TxPlButton(this);
    m_btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    Child_OKButton = m_btnOK;
    m_btnOK->setDefault(true);
    keys->addStretch();
    keys->addWidget(m_btnOK);
    keys->addWidget(m_btnCancel);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(kanri);
    lay->addWidget(kihon);
    lay->addWidget(m_hintArea);
    lay->addLayout(keys);

    connect(m_btnOK, &TxPlButton::clicked, this, &TDataSyosaiInfoBox::okClicked);
    connect(m_btnCancel, &TxPlButton::clicked, this, &QDialog::reject);
    // The caption is the switch: the rebuild starts only while the button shows exactly the text
    // SetFKeyCaption gives it. Change the text in both places or F7 stops working.
    connect(m_f[6], &QPushButton::clicked, this, [this] {
        if (m_f[6]->text() == QStringLiteral("F7:再構築"))
            ExecSaikotiku();
    });
    // F7 is offered only while no text is being entered in the list name.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        // The signal comes for the whole application, also while this kept box is hidden.
        if (isVisible())
            SetFKeyCaption();
    });
    InitFlg = true;
}

TDataSyosaiInfoBox::~TDataSyosaiInfoBox()
{
    StopFocusTracking();
}

// Has to be called with true before each showing, after the other setters; false does nothing.
void TDataSyosaiInfoBox::setPrepar(bool AValue)
{
    if (!AValue)
        return;
    InitDisplay();
    FirstTimeFlg = false;
}

// Runs for each setPrepar(true) and again after a successful rebuild. All widgets are set anew
// from the properties, so entries not yet taken over by OK are replaced.
void TDataSyosaiInfoBox::InitDisplay()
{
    // Without a row an empty one is used, so the code below need not test the pointer.
    TDataListRec row = FDataListRec ? *FDataListRec : TDataListRec();
    TDataInfomation reader(&m_dm);
    reader.setAppType(AppType);
    // Emptied before reading, so that nothing of the data set shown before can remain when the
    // file lacks a value.
    FDataInfomationRec = TDataInfomationRec();
    reader.ReadIniFile(SyosaiDataFolder(FDataPath, row), FDataInfomationRec);

    // The decision gets everything as plain values and knows no widget; a new rule for the display
    // needs its input added here.
    TSyosaiInfoInput in;
    in.AppType = AppType;
    in.ProcType = FProcType;
    in.FormEnabled = FFormEnabled;
    in.DataPath = FDataPath;
    in.ListName = FListName;
    in.UpdateLock = FUpdateLock;
    in.ReadOnly = FReadOnly;
    in.ListRow = row;
    in.Info = FDataInfomationRec;
    in.OpCode = SystemDef.OPCODE;
    in.GroupId = SystemDef.GROUPID;
    in.AccessUnrestricted = IsDataAccessSeigenNasi();
    in.DataSeigenNasi = SystemDef.DataSeigenNasi;
    in.SeihinKbn = SeihinKbn;
    in.AppDataFolder = SystemDef.APPDATA;
    in.AppTitle = AppInfo.AppTitle;
    m_display = DecideSyosaiInfoDisplay(in);
    // The decision may differ from what the caller asked for and is written back, because
    // showEvent and FormEnabled() use this field. A caller reusing the box must therefore set it
    // again before the next setPrepar.
    FFormEnabled = m_display.FormEnabled;
    // The box is reused, so results of the last use are cleared here. ExecSaikotiku depends on
    // this and sets its flag after calling InitDisplay.
    FStatusClear = false;
    FSaikotikuZumi = false;
    const TSyosaiInfoDisplay &d = m_display;

    m_lblStatus->setText(d.StatusText);
    m_txtDataPath->setPlainText(d.DataPathText);
    m_txtDataPath->setToolTip(d.DataPathHint);
    m_cboxStatusClear->setVisible(d.StatusClearVisible);
    m_cboxStatusClear->setChecked(false);
    m_cboxDataUpdateLock->setChecked(d.UpdateLockChecked);
    m_cboxDataReadOnly->setChecked(d.ReadOnlyChecked);
    m_seigen->setVisible(d.SeigenNoticeVisible);
    m_lblCode->setText(d.Code);
    m_lblDataKbn->setText(d.DataKbn);
    // Cut to the minimum width, because the real width is not settled before the first showing;
    // the full name is in the tooltip.
    m_lblName->setText(m_lblName->fontMetrics().elidedText(d.Name, Qt::ElideRight, m_lblName->minimumWidth()));
    m_lblName->setToolTip(d.Name);
    m_lblKana->setText(d.Kana);
    m_txtListName->setText(d.ListNameText);
    m_lblNendo->setText(d.Nendo);
    m_lblKikan->setText(d.Kikan);
    m_lblTanto->setText(d.Tanto);
    m_lblBumonKanri->setText(d.BumonKanri);
    m_lblSitenKanri->setText(d.SitenKanri);
    m_lblSiwakeKensu->setText(d.SiwakeKensu);

    m_cboxDataUpdateLock->setEnabled(d.UpdateLockEnabled);
    m_lblUpdateLock->setEnabled(d.UpdateLockEnabled);
    m_cboxDataReadOnly->setEnabled(d.ReadOnlyEnabled);
    m_lblReadOnly->setEnabled(d.ReadOnlyEnabled);
    m_txtListName->setEnabled(d.ListNameEnabled);
    m_txtListName->setReadOnly(d.ListNameReadOnly);
    m_txtListName->setFrame(!d.ListNameReadOnly);
    // Read-only: flat, in the colour of the panel behind it.
    m_txtListName->setStyleSheet(d.ListNameReadOnly ? QStringLiteral("QLineEdit { background: palette(window); }") : QString());
    // A name that cannot be changed leaves the Tab walk, but can still be clicked to select and
    // copy it.
    m_txtListName->setFocusPolicy(d.ListNameReadOnly ? Qt::ClickFocus : Qt::StrongFocus);
    m_btnOK->setVisible(d.OkVisible);

    m_cboxStatusClear->setToolTip(QStringLiteral("データの状態を回復します。|データの状態を「－」に戻します。"));
    m_cboxDataUpdateLock->setToolTip(QStringLiteral("データの更新を禁止します。|データの更新を禁止します。"));
    m_cboxDataReadOnly->setToolTip(QStringLiteral("仕訳の入力を禁止します。|仕訳の入力を禁止します。"));
    m_txtListName->setToolTip(d.ListNameReadOnly ? QStringLiteral("データリスト名です。|データリスト名は変更できません。")
                                                 : QStringLiteral("データリスト名を入力します。|データ選択画面に表示する名称を入力します。"));
    m_btnOK->setToolTip(QStringLiteral("設定を登録して画面を閉じます。|設定を登録して画面を閉じます。"));
    m_btnCancel->setToolTip(QStringLiteral("設定を登録せずに画面を閉じます。|設定を登録せずに画面を閉じます。"));
    SetFKeyCaption();
}

// F1 to F6 only show their number. F7 offers the rebuild when the display allows it and the user
// is not typing: with the focus in an editable list name it reads "F7:", and after moving to
// Cancel "F7:再構築". Focus in a read-only name does not count as typing.
void TDataSyosaiInfoBox::SetFKeyCaption()
{
    for (int i = 0; i < 6; ++i)
        m_f[i]->setText(QStringLiteral("F%1:").arg(i + 1));
    const bool typing = m_txtListName->hasFocus() && !m_txtListName->isReadOnly();
    m_f[6]->setText(m_display.SaikotikuFlg && !typing ? QStringLiteral("F7:再構築") : QStringLiteral("F7:"));
}

void TDataSyosaiInfoBox::showEvent(QShowEvent *e)
{
    TBSDI::showEvent(e);
    // The focus starts in the list name if it can be edited, otherwise on Cancel, since OK may be
    // hidden.
    if (m_txtListName->isEnabled() && !m_txtListName->isReadOnly() && FFormEnabled)
        m_txtListName->setFocus();
    else
        m_btnCancel->setFocus();
    SetFKeyCaption();
}

void TDataSyosaiInfoBox::keyReleaseEvent(QKeyEvent *e)
{
    const int k = e->key();
    // The keys act on release and press the matching button: F7 gives index 6. Going through
    // click() keeps the caption test in force, so F7 does nothing while a name is typed.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F7) {
        m_f[k - Qt::Key_F1]->click();
        return;
    }
    // F8 ends here and does not reach the base class.
    if (k == Qt::Key_F8)
        return;
    TBSDI::keyReleaseEvent(e);
}

// The only place where the user's changes reach the properties; until then they live in the
// widgets alone.
void TDataSyosaiInfoBox::okClicked()
{
    const bool editable = m_txtListName->isEnabled() && !m_txtListName->isReadOnly();
    // Tested only when the name can be edited, since the user could not correct a read-only one.
    // Both answers keep the box open: Yes fills in the company name, No leaves the field empty,
    // and OK has to be pressed again.
    if (editable && TrimZenHan(m_txtListName->text()).isEmpty()) {
        if (ShowMessageBox(QStringLiteral("データリスト名が入力されていません。会社名を設定しますか？"), MsgType::Confirmation,
                           MsgButtons::YesNo)
            == mrYes)
            m_txtListName->setText(m_display.Name);
        m_txtListName->setFocus();
        return;
    }
    FListName = m_txtListName->text();
    // The check box counts only when the display offers the reset.
    FStatusClear = m_display.StatusClearShow && m_cboxStatusClear->isChecked();
    FUpdateLock = m_cboxDataUpdateLock->isChecked() ? 1 : 0;
    FReadOnly = m_cboxDataReadOnly->isChecked() ? 1 : 0;
    accept();
}

// Goes through Confirm, Begin, the job and Finish. A refusal at either of the first two ends it
// with the display unchanged; once Begin has succeeded, Finish is reached whether the job worked,
// failed or never started.
void TDataSyosaiInfoBox::ExecSaikotiku()
{
    TSaikotikuRun::Params p;
    p.AppType = AppType;
    p.ProcType = FProcType;
    p.SaikotikuFlg = m_display.SaikotikuFlg;
    p.ListRow = FDataListRec ? *FDataListRec : TDataListRec();
    // The same folder rule as in InitDisplay, so the rebuild works on the data set whose
    // information is shown.
    p.DataFolder = SyosaiDataFolder(FDataPath, p.ListRow);
    p.Status = FDataInfomationRec.Status;
    p.DataPlaceRec = SystemDef.DataPlaceRec;
    p.TempFolder = SystemDef.APPTEMP;
    p.ServerName = SystemDef.SERVERNAME;
    TSaikotikuRun run(m_dm, p);
    if (!run.Confirm())
        return;
    TRebuildRequest request;
    if (!run.Begin(request))
        return;

    TxAnimeProgressDialog progress(this);
    progress.SetCaption(QStringLiteral("再構築中"));
    progress.SetInfoLabel(QStringLiteral("再構築中、しばらくお待ちください…"));
    progress.SetAviFile(QCoreApplication::applicationDirPath() + QStringLiteral("/progress.avi"));
    progress.SetCancelBtnShow(false);
    TRebuildTask task;
    bool ok = false;
    QString error;
    // The outcome is stored before Finish() ends the window's loop, so it is ready when the code
    // below goes on. The lambda refers to locals, which the wait below keeps alive until the task
    // has ended.
    connect(&task, &TRebuildTask::finished, &progress, [&](bool AOk, const QString &AError, bool) {
        ok = AOk;
        error = AError;
        progress.Finish();
    });
    try {
        progress.ExecuteUntilFinished(this, [&] {
            // Throwing leaves the window's loop at once; no finished signal would come to end it.
            // The handler below turns this into a normal failure with a text, which Finish then
            // receives.
            if (!task.start(m_jobFactory(), request))
                throw std::runtime_error("rebuild job could not start");
        });
    } catch (const std::exception &e) {
        ok = false;
        error = QString::fromUtf8(e.what());
    }
    // The window's loop may end before the job (the application is ending):
    // the files are not put back under a job that still writes them.
    ServeEventsUntil([&task] { return !task.running(); });
    progress.Hide();
    raise();
    activateWindow();
    // Finish also gets the failures and decides whether the data set counts as rebuilt. The flag
    // is set after InitDisplay, which would clear it.
    if (run.Finish(ok, error)) {
        InitDisplay();
        FSaikotikuZumi = true;
    }
}
