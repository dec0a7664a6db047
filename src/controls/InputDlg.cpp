/*
 * Builds every input control once and lets the caller switch between them by ProcType. The
 * constructor stacks four panels on the same rectangle; SetPrepare copies the public properties
 * into the matching controls and shows that one panel, and showEvent then puts the focus there.
 * While the operator types, eventFilter drops characters that InputType refuses. btnOKClick checks
 * the value and writes it back to InputText or to the two dates, so those properties carry both
 * the start value and the result. SetPrepare(true) has to run after the properties change and
 * before the dialog is shown, because the widgets do not follow the properties by themselves.
 */
#include "controls/InputDlg.h"

#include "controls/TavrelEdit.h"
#include "controls/TavrelEditLogic.h"
#include "controls/TavrelExDateEdit.h"
#include "controls/xControls.h"
#include "controls/xEdit.h"
#include "controls/xPlButton.h"
#include "foundation/MessageSink.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

// The designed layout (client coordinates; the input panels share one place).
constexpr QSize ClientSize(427, 251);
constexpr QRect MainCaptionRect(16, 16, 393, 49);
// The height of 52 is set by the date panel: its second row starts at 28 and is 24 high. The panel
// ends at 66 + 52 = 118, just above the bottom panel at 123.
constexpr QRect InputPanelRect(16, 66, 393, 52);
constexpr QRect TextEditRect(0, 0, 250, 24);
constexpr QRect FusejiRect(262, 2, 131, 22);
constexpr QRect ComboRect(0, 0, 265, 24);
constexpr QRect KingakuRect(0, 0, 120, 24);
constexpr QRect KingakuTaniRect(126, 0, 60, 24);
constexpr QRect DateLabel1Rect(0, 0, 30, 24);
constexpr QRect DateEdit1Rect(34, 0, 300, 24);
constexpr QRect DateLabel2Rect(0, 28, 30, 24);
constexpr QRect DateEdit2Rect(34, 28, 300, 24);
// 123 + 128 = 251, the client height, so a change to either must be made in ClientSize too.
constexpr QRect BottomPanelRect(0, 123, 427, 128);
constexpr QRect HintAreaRect(16, 4, 395, 72);
constexpr QRect F1Rect(16, 88, 88, 28);
constexpr QRect OkRect(226, 88, 88, 28);
constexpr QRect CancelRect(322, 88, 88, 28);

constexpr int ComboDropDownCount = 16;
// The limit for an amount when InputMaxLength is 0 or less.
constexpr int KingakuMaxLength = 11;

const QString HintFuseji =
    QStringLiteral("パスワードを伏字にせず入力します。|チェックを入れるとパスワードを伏字にしないで入力が行えます。");
const QString HintOk = QStringLiteral("内容を確定します。|内容を確定します。");
const QString HintCancel = QStringLiteral("画面を閉じます。|画面を閉じます。");
const QString DateCaption = QStringLiteral("日付時刻入力");

// All four panels get the same place, so they would cover each other if more than one were
// visible; showPanel takes care of that. The parent owns the panel.
QWidget *panel(QWidget *parent)
{
    auto *p = new QWidget(parent);
    p->setGeometry(InputPanelRect);
    return p;
}

TxPlButton *plButton(const QString &caption, QWidget *parent)
{
    auto *b = new TxPlButton(parent);
    b->CaptionA().setCaption(caption);
    return b;
}

// Tells typed characters from editing keys. Backspace, Enter and Ctrl combinations give no text or
// a control character, which is not printable, so the character filter leaves them alone.
bool isTextKey(const QKeyEvent *key)
{
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

// Members are initialised in the order the class declares them, not in the order written here.
// Each panel must therefore stay declared before the controls that take it as parent, or they
// would be given an uninitialised pointer.
TInputDlgBox::TInputDlgBox(QWidget *AParent)
    : TBSDI(AParent, TBSDIBorder::Dialog), m_lblMain(new QLabel(this)), m_pnlText(panel(this)),
      m_txtInput(new TxEdit(m_pnlText)),
      m_btnFuseji(new TxCheckBox(QStringLiteral("伏字にせず入力"), m_pnlText)), m_pnlCombo(panel(this)),
      m_cmbInput(new TxComboBox(m_pnlCombo)), m_pnlKingaku(panel(this)), m_txtKingaku(new TTavrelEdit(m_pnlKingaku)),
      m_lblKingakuTani(new QLabel(QStringLiteral("円"), m_pnlKingaku)), m_pnlDate(panel(this)),
      m_txtHizuke1(new TTavrelExDateEdit(m_pnlDate)), m_txtHizuke2(new TTavrelExDateEdit(m_pnlDate)),
      m_pnlBottom(new QWidget(this)), m_hintArea(new QPlainTextEdit(m_pnlBottom)),
      m_btnF1(plButton(QStringLiteral("F1:ヘルプ"), m_pnlBottom)),
      m_btnOK(plButton(QStringLiteral("OK"), m_pnlBottom)),
      m_btnCancel(plButton(QStringLiteral("キャンセル"), m_pnlBottom))
{
    setObjectName(QStringLiteral("InputDlgBox"));
    setFixedSize(ClientSize);
    // The prompt keeps one dialog and shows it again.
    ManualFree = true;
    MenuMin = false;
    MultiShow = false;
    FormSize = false;
    Zoom = false;
    HintObject = m_hintArea;
    Child_OKButton = m_btnOK;
    MainCaptionColor = palette().color(QPalette::WindowText);

    m_lblMain->setObjectName(QStringLiteral("lblMain"));
    m_lblMain->setGeometry(MainCaptionRect);
    m_lblMain->setWordWrap(true);
    m_lblMain->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_pnlText->setObjectName(QStringLiteral("pnlText"));
    m_txtInput->setObjectName(QStringLiteral("txtInput"));
    m_txtInput->setGeometry(TextEditRect);
    // Enter and Up move between the controls (the edit's key styles).
    m_txtInput->setCursorPos(cpAllSel);
    // Makes the edit's events pass through eventFilter before the edit handles them; the filter
    // for InputType depends on it.
    m_txtInput->installEventFilter(this);
    m_btnFuseji->setObjectName(QStringLiteral("btnFuseji"));
    m_btnFuseji->setGeometry(FusejiRect);
    // Without focus of its own, a click on the check box leaves the caret in the password edit and
    // the operator can go on typing.
    m_btnFuseji->setFocusPolicy(Qt::NoFocus);
    m_btnFuseji->setToolTip(HintFuseji);
    connect(m_btnFuseji, &TxCheckBox::toggled, this, &TInputDlgBox::btnFusejiClick);

    m_pnlCombo->setObjectName(QStringLiteral("pnlCombo"));
    m_cmbInput->setObjectName(QStringLiteral("cmbInput"));
    m_cmbInput->setGeometry(ComboRect);
    // SetPrepare uses lineEdit() without a check, and a combo box has one only while it is
    // editable. NoInsert keeps Enter from adding the typed text to the list.
    m_cmbInput->setEditable(true);
    m_cmbInput->setInsertPolicy(QComboBox::NoInsert);
    m_cmbInput->setMaxVisibleItems(ComboDropDownCount);

    m_pnlKingaku->setObjectName(QStringLiteral("pnlKingaku"));
    m_txtKingaku->setObjectName(QStringLiteral("txtKingaku"));
    m_txtKingaku->setGeometry(KingakuRect);
    m_txtKingaku->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_txtKingaku->setEditStyle(esNumericMinus);
    m_txtKingaku->setOutputFormat(QStringLiteral("#,##0"));
    m_txtKingaku->setComma(true);
    // The dot key types three zeros.
    m_txtKingaku->setZero3Key(zkDot);
    m_txtKingaku->setKeyStyles(TKeyStyles(ksEnter | ksUp));
    m_txtKingaku->setMaxLength(KingakuMaxLength);
    m_txtKingaku->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_txtKingaku->setText(QStringLiteral("0"));
    m_lblKingakuTani->setGeometry(KingakuTaniRect);

    m_pnlDate->setObjectName(QStringLiteral("pnlDate"));
    auto *label1 = new QLabel(QStringLiteral("(自)"), m_pnlDate);
    label1->setGeometry(DateLabel1Rect);
    auto *label2 = new QLabel(QStringLiteral("(至)"), m_pnlDate);
    label2->setGeometry(DateLabel2Rect);
    m_txtHizuke1->setGeometry(DateEdit1Rect);
    m_txtHizuke2->setGeometry(DateEdit2Rect);
    for (TTavrelExDateEdit *edit : {m_txtHizuke1, m_txtHizuke2}) {
        edit->setEditStyle(desYearMonthDay);
        edit->setYeardigit(yddigit4);
        edit->setCanEmpty(true);
        edit->setEnterNext(true);
        edit->setDisplayError(true);
        edit->setDialogCaption(DateCaption);
    }

    m_pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    m_pnlBottom->setGeometry(BottomPanelRect);
    m_hintArea->setObjectName(QStringLiteral("HintArea"));
    m_hintArea->setGeometry(HintAreaRect);
    m_hintArea->setReadOnly(true);
    m_hintArea->setFocusPolicy(Qt::NoFocus);
    m_btnF1->setGeometry(F1Rect);
    m_btnF1->hide();
    m_btnF1->setHasFocus(false);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setGeometry(OkRect);
    m_btnOK->setToolTip(HintOk);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->setGeometry(CancelRect);
    m_btnCancel->setToolTip(HintCancel);
    connect(m_btnOK, &TxPlButton::clicked, this, &TInputDlgBox::btnOKClick);
    connect(m_btnCancel, &TxPlButton::clicked, this, &QDialog::reject);

    // A first state for the time before SetPrepare: the text panel alone, without the check box
    // that only a password needs.
    showPanel(m_pnlText);
    m_btnFuseji->hide();
    setTabOrder(m_txtInput, m_btnOK);
    setTabOrder(m_btnOK, m_btnCancel);
    // The date edits exist only now: the base's set-up of them runs again.
    InitKikanControls();
    // Set as the last step. showEvent takes a false value as a failed set-up, reports it and
    // closes the dialog.
    InitFlg = true;
}

TInputDlgBox::~TInputDlgBox() = default;

// Hides the other panels as well as showing the wanted one; controls on a hidden panel also drop
// out of the Tab order. A widget that is not one of the four would leave them all hidden.
void TInputDlgBox::showPanel(QWidget *APanel)
{
    for (QWidget *p : {m_pnlText, m_pnlCombo, m_pnlKingaku, m_pnlDate})
        p->setVisible(p == APanel);
}

// False only records the flag and leaves the widgets as they are. True reads the properties
// afresh, so it can be called again for another kind of input; whatever one kind changes on a
// shared control has to be set back here for the next.
void TInputDlgBox::SetPrepare(bool AValue)
{
    m_prepare = AValue;
    if (!AValue)
        return;
    setWindowTitle(WindowTitle);
    m_lblMain->setText(MainCaption);
    QPalette pal = m_lblMain->palette();
    pal.setColor(QPalette::WindowText, MainCaptionColor.isValid() ? MainCaptionColor
                                                                  : palette().color(QPalette::WindowText));
    m_lblMain->setPalette(pal);

    switch (ProcType) {
    case iptCombo:
        showPanel(m_pnlCombo);
        // Clearing first keeps a second preparation from doubling the items. The edit text is set
        // after the items because filling an empty combo box selects its first item and would
        // overwrite it.
        m_cmbInput->clear();
        m_cmbInput->addItems(m_comboItems);
        m_cmbInput->setEditText(InputText);
        m_cmbInput->setToolTip(InputHint);
        // A limit of 0 would block all typing, so 0 or less is turned into 32767, the line edit's
        // own default. The limit also cuts text already there: with 5, an InputText of eight
        // characters keeps its first five.
        m_cmbInput->lineEdit()->setMaxLength(InputMaxLength > 0 ? InputMaxLength : 32767);
        m_cmbInput->setAttribute(Qt::WA_InputMethodEnabled, !InputImeOff);
        // The line edit inside the combo box is a widget with its own attribute, so both are
        // switched.
        m_cmbInput->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, !InputImeOff);
        break;
    case iptKingaku:
        showPanel(m_pnlKingaku);
        m_txtKingaku->setText(InputText);
        m_txtKingaku->setToolTip(InputHint);
        m_txtKingaku->setMaxLength(InputMaxLength > 0 ? InputMaxLength : KingakuMaxLength);
        // The unit changes the label only. With KingakuTani 1, an entered 5 comes back as "5", and
        // the caller has to apply the thousands.
        m_lblKingakuTani->setText(KingakuTani == 1 ? QStringLiteral("千円") : QStringLiteral("円"));
        break;
    case iptDates:
        showPanel(m_pnlDate);
        for (TTavrelExDateEdit *edit : {m_txtHizuke1, m_txtHizuke2}) {
            edit->setEditGengo(true);
            edit->setGengo(rsWareki);
            edit->setToolTip(InputHint);
        }
        m_txtHizuke1->setMinDate(MinDate1);
        m_txtHizuke1->setMaxDate(MaxDate1);
        m_txtHizuke2->setMinDate(MinDate2);
        m_txtHizuke2->setMaxDate(MaxDate2);
        // A zero date stands for "no date" and is shown as an empty field instead of being
        // converted to a calendar date.
        if (InputDate1.isZero())
            m_txtHizuke1->SetEditEmpty();
        else
            m_txtHizuke1->setDateTime(InputDate1);
        if (InputDate2.isZero())
            m_txtHizuke2->SetEditEmpty();
        else
            m_txtHizuke2->setDateTime(InputDate2);
        break;
    default:
        showPanel(m_pnlText);
        m_txtInput->setText(InputText);
        m_txtInput->setToolTip(InputHint);
        m_txtInput->setMaxLength(InputMaxLength);
        // An earlier password preparation may have left the edit masked and the check box visible;
        // both are put back before the password case sets them again.
        m_txtInput->setEchoMode(QLineEdit::Normal);
        // Off also refuses paste and the context menu (the edit's paste guard).
        m_txtInput->setImeMode(InputImeOff ? imDisable : imDontCare);
        m_btnFuseji->hide();
        // Turns on the caller's own InputCheck property, which stays on until the caller clears
        // it. The check box keeps its state from an earlier showing, and no toggled signal comes
        // without a change, so the echo mode is brought in line by a direct call.
        if (ProcType == iptPassword) {
            InputCheck = true;
            m_btnFuseji->show();
            btnFusejiClick();
        }
        break;
    }
    m_btnFuseji->setToolTip(HintFuseji);
    m_btnOK->setToolTip(HintOk);
    m_btnCancel->setToolTip(HintCancel);
    FirstTimeFlg = false;
}

void TInputDlgBox::btnFusejiClick()
{
    m_txtInput->setEchoMode(m_btnFuseji->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void TInputDlgBox::showEvent(QShowEvent *e)
{
    TBSDI::showEvent(e);
    if (!InitFlg) {
        ShowMessageBox(InitFailedMessage(windowTitle()), MsgType::Error, MsgButtons::Yes);
        // Queued so that the dialog closes from the event loop, after this show event has
        // finished.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    raise();
    activateWindow();
    // Runs at each showing, since a dialog shown again would otherwise keep the focus where it was
    // left, for instance on the OK button.
    switch (ProcType) {
    case iptCombo:
        m_cmbInput->setFocus();
        break;
    case iptKingaku:
        m_txtKingaku->setFocus();
        break;
    case iptDates:
        m_txtHizuke1->setFocus();
        break;
    default:
        m_txtInput->setFocus();
        break;
    }
}

void TInputDlgBox::btnOKClick()
{
    // Clears the result of an earlier showing. Each early return below then leaves ModalResult()
    // at 2, not at an old 1.
    setResult(0);
    if (ProcType == iptDates) {
        // Both dates are read before either property is written, so a second field without a
        // usable value leaves InputDate1 unchanged too. The dialog then stays open. InputCheck and
        // the forbidden words play no part for dates.
        const std::optional<TDateTime> d1 = m_txtHizuke1->Date();
        if (!d1)
            return;
        const std::optional<TDateTime> d2 = m_txtHizuke2->Date();
        if (!d2)
            return;
        InputDate1 = *d1;
        InputDate2 = *d2;
        accept();
        return;
    }

    QWidget *field = m_txtInput;
    QString text = m_txtInput->text();
    if (ProcType == iptCombo) {
        field = m_cmbInput;
        text = m_cmbInput->currentText();
    } else if (ProcType == iptKingaku) {
        field = m_txtKingaku;
        // The formatted amount goes back into the edit first and is read from there, so the
        // operator sees the same text that is checked and returned.
        m_txtKingaku->setText(FormatEditText(m_txtKingaku->text(), esNumericMinus, QStringLiteral("#,##0"), true));
        text = m_txtKingaku->text();
    }
    // The field is needed only to return the focus after a refusal. InputText is written on
    // acceptance alone, so a refused entry never replaces the last value.
    const TInputOkOutcome out = InputDlgOk(ProcType, InputCheck, text, m_kinsiWords, KinsiWordsMessage);
    if (!out.accepted) {
        ShowMessageBox(out.message, MsgType::Information, MsgButtons::Ok);
        field->setFocus();
        return;
    }
    InputText = out.inputText;
    accept();
}

void TInputDlgBox::onClose()
{
    // The combo items and the forbidden words stay: the dialog may be
    // prepared and shown again (the password check asks up to three times).
}

// Returning true swallows the event before the edit sees it. Typed keys are refused as a whole,
// while input-method text is shortened and passed on.
bool TInputDlgBox::filterTextEdit(QEvent *AEvent)
{
    // Enter, the paste guard and the width limit are the edit's own; the
    // dialog adds only the character filter of InputType.
    if (InputType == 0)
        return false;
    switch (AEvent->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(AEvent);
        if (isTextKey(key)) {
            // With InputType 20, for example, the key "5" ends here and the edit stays unchanged.
            for (QChar c : key->text()) {
                if (!InputTypeAccepts(InputType, c))
                    return true;
            }
        }
        return false;
    }
    case QEvent::InputMethod: {
        auto *im = static_cast<QInputMethodEvent *>(AEvent);
        // Committed text arrives in one piece, so only the refused characters are taken out: with
        // InputType 10, "1a2" becomes "12". The replacement range is handed over again because
        // setCommitString would otherwise reset it to zero. Text still being composed is not
        // filtered.
        if (!im->commitString().isEmpty()) {
            const QString kept = InputTypeFilter(InputType, im->commitString());
            if (kept != im->commitString())
                im->setCommitString(kept, im->replacementStart(), im->replacementLength());
        }
        return false;
    }
    default:
        return false;
    }
}

// The character filter comes first; whatever it does not swallow, including a shortened commit,
// still goes to the base class.
bool TInputDlgBox::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == m_txtInput && filterTextEdit(AEvent))
        return true;
    return TBSDI::eventFilter(AWatched, AEvent);
}
