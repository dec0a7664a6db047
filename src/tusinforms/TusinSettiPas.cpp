/*
 * Asks for a ticked check box and a matching password before a deletion or release goes on, and
 * supplies the typing rules for password edits. The filter object put on an edit refuses keys
 * through TusinPasswordKeyPasses and looks for blanks when the focus leaves. The caller sets the
 * expected password, and for a release also the texts through SetAction, before running the
 * dialog. okClick then either shows a note and stays open or accepts.
 */
#include "tusinforms/TusinSettiPas.h"

#include "foundation/MessageSink.h"
#include "tusinforms/TusinText.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

void info(const QString &AText)
{
    ShowMessageBox(AText, MsgType::Information, MsgButtons::Yes);
}

} // namespace

bool TusinPasswordKeyPasses(int AKey, Qt::KeyboardModifiers AModifiers, const QString &AText)
{
    // With Ctrl held the decision is made on the key alone, since the text may then be a control
    // character. Ctrl+C and Ctrl+V pass, Ctrl+A does not.
    if (AModifiers & Qt::ControlModifier)
        return AKey == Qt::Key_C || AKey == Qt::Key_V;
    if (AText.isEmpty())
        return true; // movement and function keys type nothing
    if (AText.size() != 1)
        return false;
    const QChar c = AText.at(0);
    // Enter, Backspace, Tab, Escape and Delete type control characters; the
    // dialog and the edit need them.
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
        return true;
    // Plain code ranges keep out full-width forms such as U+FF11, which QChar::isLetterOrNumber
    // would accept.
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool TusinPasswordHasBlank(const QString &AText)
{
    return AText.contains(QLatin1Char(' ')) || AText.contains(QChar(0x3000));
}

// The edit's own filter: the dialog base also filters the whole application,
// so the dialog's eventFilter would see each of the edit's events twice.
namespace {

// Holds both rules for one edit. The edit is also the parent, so the filter is deleted together
// with it.
class TPasswordEditFilter : public QObject {
public:
    explicit TPasswordEditFilter(QObject *AOwner) : QObject(AOwner) {}

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        // The cast relies on the filter being installed on line edits alone, as
        // InstallTusinPasswordFilter does.
        auto *edit = static_cast<QLineEdit *>(AWatched);
        if (AEvent->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(AEvent);
            // True from an event filter swallows the event, hence the negation.
            return !TusinPasswordKeyPasses(k->key(), k->modifiers(), k->text());
        }
        // Pasted text does not pass the key check character by character, so blanks are looked for
        // here. m_checking stops a second note if the focus moves again while the first is open.
        if (AEvent->type() == QEvent::FocusOut && !m_checking && TusinPasswordHasBlank(edit->text())) {
            // A pasted blank: the password cannot hold one.
            m_checking = true;
            info(q("パスワードはスペース（空白）なしの英数６桁以内で入力して下さい。"));
            m_checking = false;
            // The focus change is still under way here, so the return waits for the event loop.
            // With the edit as context, the call is dropped if the edit is destroyed first.
            QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
        }
        return false;
    }

private:
    bool m_checking = false;
};

} // namespace

// Call it once per edit: a further call would add a second filter with its own m_checking, and the
// note could appear twice.
void InstallTusinPasswordFilter(QLineEdit *AEdit)
{
    AEdit->installEventFilter(new TPasswordEditFilter(AEdit));
}

TfmTusinSettiPas::TfmTusinSettiPas(QWidget *AOwner) : TBSDI(AOwner, TBSDIBorder::Dialog)
{
    setObjectName(QStringLiteral("fmTusinSettiPas"));
    setWindowTitle(q("削除"));
    HistAdd = false;
    AccDefRead = false;
    FormSize = false;
    setMinimumSize(452, 242);

    CheckBox1 = new QCheckBox(q("削除処理を実行します"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    txtConPasswd = new QLineEdit(this);
    txtConPasswd->setObjectName(QStringLiteral("txtConPasswd"));
    // The limit also cuts pasted text, which the key filter does not measure.
    txtConPasswd->setMaxLength(6);
    txtConPasswd->setEchoMode(QLineEdit::Password);
    // Composed input arrives as input method events rather than key presses and would pass by the
    // key filter.
    txtConPasswd->setAttribute(Qt::WA_InputMethodEnabled, false);
    txtConPasswd->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhHiddenText | Qt::ImhSensitiveData);
    InstallTusinPasswordFilter(txtConPasswd);
    btnOK = new QPushButton(q("ＯＫ"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnESC = new QPushButton(q("ESC:ｷｬﾝｾﾙ"), this);
    btnESC->setObjectName(QStringLiteral("btnESC"));
    // Without auto-default, Enter on a focused button does not click it.
    btnOK->setAutoDefault(false);
    btnESC->setAutoDefault(false);
    HintArea = new QPlainTextEdit(this);
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);
    HintArea->setFixedHeight(48);
    HintArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HintArea->setPlainText(q("「削除処理を実行します」 にチェックをして、パスワードを入力します。"));

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(CheckBox1);
    auto *grid = new QGridLayout;
    auto *caption = new QLabel(q("パスワード:"), this);
    caption->setBuddy(txtConPasswd);
    grid->addWidget(caption, 0, 0);
    grid->addWidget(txtConPasswd, 0, 1);
    grid->addWidget(new QLabel(q("（英数半角６桁以内）"), this), 0, 2);
    grid->addWidget(new QLabel(q("例： ab12cd"), this), 1, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    outer->addLayout(grid);
    outer->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnESC);
    outer->addLayout(buttons);
    outer->addWidget(HintArea);

    connect(btnOK, &QPushButton::clicked, this, &TfmTusinSettiPas::okClick);
    connect(btnESC, &QPushButton::clicked, this, &QDialog::reject);
    InitFlg = true;
}

TfmTusinSettiPas::~TfmTusinSettiPas()
{
    StopFocusTracking();
}

// ACheckText also steers the note in okClick, which compares it with the deletion text.
void TfmTusinSettiPas::SetAction(const QString &ACaption, const QString &ACheckText, const QString &AHint)
{
    setWindowTitle(ACaption);
    CheckBox1->setText(ACheckText);
    HintArea->setPlainText(AHint);
}

void TfmTusinSettiPas::okClick()
{
    if (!CheckBox1->isChecked()) {
        // The action is recognised by the check box text: anything other than the deletion text
        // gets the release note.
        info(CheckBox1->text() == q("削除処理を実行します") ? q("「削除処理を実行します」をチェックしてください。")
                                                               : q("「解除処理を実行します」をチェックしてください。"));
        return;
    }
    // Compared exactly, including case: "ab12cd" does not match "AB12CD". The check box comes
    // first, so an unticked box says nothing about the password.
    if (txtConPasswd->text() != m_expected) {
        info(q("パスワードが違います。"));
        txtConPasswd->setFocus();
        return;
    }
    accept();
}

