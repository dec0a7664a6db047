/*
 * Lets the operator edit two print margins and two spacing corrections in a modal dialog built
 * from number edits with arrow buttons. Typed keys pass through TEditV64::keyPressEvent to
 * FilterNumberKey before they reach the text, while the arrows write through
 * TV64UpDown::SetPosition, which keeps to the limits by itself. Typed numbers are brought within
 * the limits only when focus leaves an edit, through the dialog's event filter and EditExit. The
 * caller sets the values, runs the dialog and reads the values back after it is accepted, because
 * Button1Click copies the edits into the fields that the getters return.
 */
#include "printui/V64Margin.h"

#include "print/PrintFonts.h"

#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

QChar FilterNumberKey(const QString &text, QChar key, bool allSelected)
{
    if (key == u'\r' || key == u'\n')
        return key;
    const bool digit = key >= u'0' && key <= u'9';
    if (!(key == QChar(0x08) || key == u'-' || digit))
        return QChar();
    // The key will replace the whole text, so the rules below about what is already there do not
    // apply.
    if (allSelected)
        return key;
    if (key == u'-')
        return !text.contains(u'-') && text.isEmpty() ? key : QChar();
    // Stops "00" and "-0". Another digit after a lone 0 passes: "0" then 5 gives "05", which Long
    // reads as 5.
    if (key == u'0' && (text == QLatin1String("0") || text == QLatin1String("-")))
        return QChar();
    return key;
}

// ---- TEditV64 ----

TEditV64::TEditV64(QWidget *parent) : TxEdit(parent)
{
    setKeyStyles(TKeyStyles(ksEnter | ksUp));
    setCursorPos(cpAllSel);
}

int TEditV64::Long() const
{
    bool ok = false;
    const int value = text().trimmed().toInt(&ok);
    return ok ? value : 0;
}

void TEditV64::SetLong(int value)
{
    if (value != 0)
        setText(QString::number(value));
}

Currency TEditV64::Curr() const
{
    return TxEdit::Curr();
}

void TEditV64::SetCurr(Currency value)
{
    if (!value.isZero())
        setText(value.toString());
}

void TEditV64::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    // Only single characters typed without Ctrl or Alt are judged, so shortcuts such as copy and
    // paste reach the base edit.
    if (KeyFilter && typed.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const QChar key = typed.at(0);
        const bool printable = key.unicode() >= 32 || key == QChar(0x08);
        if (printable && key != u'\r') {
            // With an empty text both sizes are 0, so it counts as fully selected and a first
            // minus or digit is let through.
            const bool all = selectedText().size() == text().size();
            if (KeyFilter(text(), key, all).isNull()) {
                // Accepting the dropped key keeps it from travelling on to the parent widget.
                event->accept();
                return;
            }
        }
    }
    TxEdit::keyPressEvent(event);
}

// ---- TV64UpDown ----

TV64UpDown::TV64UpDown(TEditV64 *buddy, int min, int max, int step, QWidget *parent)
    : QWidget(parent), m_buddy(buddy), m_min(min), m_max(max), m_step(step)
{
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {m_up, m_down}) {
        b->setFixedSize(15, 10);
        b->setAutoRepeat(true);
        // Without focus on the arrows a click leaves the caret in the edit, so stepping does not
        // set off the leaving rule.
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(m_up);
    l->addWidget(m_down);
    setFixedSize(15, 20);
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

void TV64UpDown::SetPosition(int value)
{
    // A step past the end stops at the limit: with a maximum of 100, 95 plus a step of 10 shows
    // 100, not 105.
    m_position = qBound(m_min, value, m_max);
    m_buddy->setText(QString::number(m_position));
}

void TV64UpDown::stepBy(int steps)
{
    // The buddy's text counts: the operator may have typed since.
    bool ok = false;
    const int shown = m_buddy->text().trimmed().toInt(&ok);
    // A text that is no number, such as a lone minus, falls back on the last position set. With
    // step 10, a typed 37 goes up to 47.
    SetPosition((ok ? shown : m_position) + steps * m_step);
}

// ---- Tfmyohaku ----

namespace {

TEditV64 *makeEdit(QWidget *parent, int x, int y)
{
    auto *e = new TEditV64(parent);
    e->setGeometry(x, y, 30, 20);
    e->setMaxLength(3);
    e->setText(QStringLiteral("0"));
    e->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->SetKeyEdit3D(false);
    e->setImeMode(imDisable);
    e->KeyFilter = FilterNumberKey;
    return e;
}

QLabel *label(const QString &text, QWidget *parent, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->move(x, y);
    l->adjustSize();
    return l;
}

} // namespace

Tfmyohaku::Tfmyohaku(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("設定"));
    QFont f(V64FontFamily(QStringLiteral("ＭＳ Ｐゴシック")));
    f.setPixelSize(12);
    setFont(f);

    auto *margins = new QGroupBox(QStringLiteral("余白設定"), this);
    margins->setGeometry(8, 6, 219, 124);
    label(QStringLiteral("逆方向はマイナス （max=100）"), margins, 10, 16);
    auto *memo = new QPlainTextEdit(margins);
    memo->setReadOnly(true);
    memo->setFocusPolicy(Qt::NoFocus);
    memo->setFrameStyle(QFrame::NoFrame);
    memo->setGeometry(76, 56, 136, 64);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->document()->setDocumentMargin(0);
    memo->setPlainText(QStringLiteral("  ・┈┈→\n  ┊\n  ↓ (1/10)mm"));
    memo->setStyleSheet(QStringLiteral("background: transparent"));
    ED_LEFT = makeEdit(margins, 88, 33);
    UD_LEFT = new TV64UpDown(ED_LEFT, -100, 100, 10, margins);
    UD_LEFT->move(118, 33);
    ED_TOP = makeEdit(margins, 28, 68);
    UD_TOP = new TV64UpDown(ED_TOP, -100, 100, 10, margins);
    UD_TOP->move(58, 68);

    GroupBox3 = new QGroupBox(QStringLiteral("行間隔・文字間隔"), this);
    GroupBox3->setGeometry(8, 136, 219, 100);
    label(QStringLiteral("縦補正"), GroupBox3, 40, 28);
    label(QStringLiteral("横補正"), GroupBox3, 40, 52);
    ED_ROW = makeEdit(GroupBox3, 89, 25);
    UD_ROW = new TV64UpDown(ED_ROW, -50, 50, 1, GroupBox3);
    UD_ROW->move(119, 25);
    ED_COL = makeEdit(GroupBox3, 89, 49);
    UD_COL = new TV64UpDown(ED_COL, -50, 50, 1, GroupBox3);
    UD_COL->move(119, 49);
    label(QStringLiteral("(1/10) ％"), GroupBox3, 140, 40);
    label(QStringLiteral("(max=50)"), GroupBox3, 140, 74);

    OkButton = new QPushButton(QStringLiteral("ＯＫ"), this);
    // Neither default nor auto-default, so QDialog does not press OK when Enter reaches the
    // dialog.
    OkButton->setAutoDefault(false);
    OkButton->setDefault(false);
    connect(OkButton, &QPushButton::clicked, this, [this] {
        // The edits must be taken over before accept ends the dialog, since the caller then reads
        // the fields and not the edits.
        Button1Click();
        accept();
    });

    for (TEditV64 *e : {ED_TOP, ED_LEFT, ED_ROW, ED_COL})
        e->installEventFilter(this);
    // Tab order: top, left (margins), then row, column, OK.
    setTabOrder(ED_TOP, ED_LEFT);
    setTabOrder(ED_LEFT, ED_ROW);
    setTabOrder(ED_ROW, ED_COL);
    setTabOrder(ED_COL, OkButton);
    // Also gives the dialog its first size and the OK button its first place.
    ShowSpacing(true);
}

void Tfmyohaku::ShowSpacing(bool visible)
{
    GroupBox3->setVisible(visible);
    // 320 and 220 pixels with the title bar: 286 and 186 of client area.
    const int h = visible ? 286 : 186;
    OkButton->setGeometry(80, h - 40, 75, 28);
    setFixedSize(235, h);
}

bool Tfmyohaku::SpacingVisible() const
{
    // isHidden reads the group's own flag; isVisible would answer false whenever the dialog itself
    // is not on screen.
    return !GroupBox3->isHidden();
}

void Tfmyohaku::SetTOPMargin(int value)
{
    // An equal value leaves the edit as it is.
    if (value == m_top)
        return;
    UD_TOP->SetPosition(value);
    m_top = value;
}

void Tfmyohaku::SetLEFTMargin(int value)
{
    if (value == m_left)
        return;
    UD_LEFT->SetPosition(value);
    m_left = value;
}

void Tfmyohaku::SetTATEHOSEI(int value)
{
    // The edit shows the distance from 1000: 1005 becomes 5 and 950 becomes -50. A value outside
    // the range, such as an unset 0, shows 0, while the field keeps the value as given until OK.
    UD_ROW->SetPosition(value >= 950 && value <= 1050 ? value - 1000 : 0);
    m_vratio = value;
}

void Tfmyohaku::SetYOKOHOSEI(int value)
{
    UD_COL->SetPosition(value >= 950 && value <= 1050 ? value - 1000 : 0);
    m_hratio = value;
}

void Tfmyohaku::EditExit(TEditV64 *edit)
{
    const bool margin = edit == ED_TOP || edit == ED_LEFT;
    const int limit = margin ? 100 : 50;
    // A text that is no number counts as 0 and stays in the edit as it is; only numbers beyond the
    // limit are rewritten, such as 120 to 100 in a margin.
    int v = edit->Long();
    if (v < -limit) {
        edit->setText(QString::number(-limit));
        v = -limit;
    } else if (v > limit) {
        edit->setText(QString::number(limit));
        v = limit;
    }
    // Margins are stored even if the dialog is cancelled later, so the equality test in
    // SetTOPMargin and SetLEFTMargin compares with the edited number. The spacing corrections wait
    // for Button1Click.
    if (edit == ED_TOP)
        m_top = v;
    else if (edit == ED_LEFT)
        m_left = v;
}

void Tfmyohaku::Button1Click()
{
    m_top = ED_TOP->Long();
    m_left = ED_LEFT->Long();
    // Also done while the spacing group is hidden, so the caller decides whether the two
    // corrections count. An edit showing -5 gives 995.
    m_vratio = ED_ROW->Long() + 1000;
    m_hratio = ED_COL->Long() + 1000;
}

bool Tfmyohaku::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut)
        if (auto *e = qobject_cast<TEditV64 *>(watched))
            EditExit(e);
    // The event is passed on, so the edit still does its own work on losing focus.
    return QDialog::eventFilter(watched, event);
}
