/*
 * Keeps a date and its masked text in step while the user types, spins or moves between the parts.
 * The typed text is a draft: it becomes m_date when the focus leaves, on Enter, on a spin or
 * through D_ZDate(), by way of DateEditParse, and showDate then applies the range and rewrites the
 * text. m_dftDate is the date to fall back on; it is taken on focus entry and by setD_ZDate. Text
 * positions come from the logic unit, so mask and part positions must agree.
 */
#include "controls/xDateEdit.h"

#include "controls/EditMask.h"
#include "foundation/MessageSink.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

namespace {

// The masks give texts of 10 and 8 characters, the lengths DatePartPositions counts on.
QString maskOf(TDateFmt fmt)
{
    return fmt == YYYY ? QStringLiteral("0000/99/99;1; ") : QStringLiteral("00/99/99;1; ");
}

} // namespace

TxDateEdit::TxDateEdit(QWidget *parent)
    : QLineEdit(parent), m_date(QDate::currentDate()),
      m_errMsg(QStringLiteral("日付範囲チェックエラーは出しません。"))
{
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setInputMask(ConvertEditMask(maskOf(m_dateFmt)).inputMask);
    m_dftDate = m_date;
    showDate();
}

void TxDateEdit::setDateFmt(TDateFmt fmt)
{
    if (fmt == m_dateFmt)
        return;
    m_dateFmt = fmt;
    // The parts sit elsewhere under the new mask, so the text is written again from m_date; typing
    // not yet read is lost.
    setInputMask(ConvertEditMask(maskOf(fmt)).inputMask);
    showDate();
}

void TxDateEdit::setD_Kisyu(const QDate &d)
{
    m_kisyu = d;
}

void TxDateEdit::setD_Kimatu(const QDate &d)
{
    m_kimatu = d;
}

void TxDateEdit::setSelPnt(TSelPnt part)
{
    m_selPnt = part;
    m_move = part == Year;
}

void TxDateEdit::writeText(const QString &text)
{
    setText(text);
}

void TxDateEdit::showDate()
{
    // The fallback is not checked against the range itself. With the initial range, 1999/12/31
    // gives way to m_dftDate, and a current date outside the range would still be shown by the
    // constructor.
    if (m_limitChack && (m_date < m_kisyu || m_date > m_kimatu))
        m_date = m_dftDate;
    writeText(DateEditText(m_date, m_dateFmt));
}

void TxDateEdit::setD_ZDate(const QDate &date)
{
    if (!date.isValid())
        return;
    if (m_limitChack && (date < m_kisyu || date > m_kimatu))
        return;
    // An unchanged date returns before the write, so typed text stays in place and no signal goes
    // out.
    if (date == m_date)
        return;
    m_date = date;
    // The fallback moves along, or a later failed read would bring back the date from before this
    // call.
    m_dftDate = date;
    writeText(DateEditText(m_date, m_dateFmt));
    emit OnChangeDate(this);
}

void TxDateEdit::reportBadText(const QString &text)
{
    ShowMessageBox(QStringLiteral("入力値[") + text + QStringLiteral("]が不正です。"), MsgType::Error);
}

std::optional<QDate> TxDateEdit::D_ZDate()
{
    // displayText() keeps the mask's blanks. text() drops them, which would shift the parts away
    // from their fixed positions.
    const QString typed = displayText();
    const std::optional<QDate> parsed = DateEditParse(typed, m_dateFmt);
    if (!parsed) {
        reportBadText(typed);
        return std::nullopt;
    }
    m_date = *parsed;
    // The range check may replace the date just read, so the answer can differ from the typed one.
    showDate();
    return m_date;
}

QString TxDateEdit::Text()
{
    // Typed text not yet read is overwritten here.
    writeText(DateEditText(m_date, m_dateFmt));
    return displayText();
}

void TxDateEdit::selectPart(TSelPnt part)
{
    const TDatePartPos p = DatePartPositions(m_dateFmt);
    switch (part) {
    case Year:
        setSelection(p.ys, p.ye - p.ys);
        break;
    case Month:
        setSelection(p.ms, p.me - p.ms);
        break;
    case Day:
        setSelection(p.ds, p.de - p.ds);
        break;
    }
}

TSelPnt TxDateEdit::selectedPart() const
{
    // The start of a selection decides, so with the whole text selected the part is Year.
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    return DatePartAt(start, m_dateFmt);
}

void TxDateEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    m_dftDate = m_date;
    // The line edit places the caret itself after the focus event.
    QTimer::singleShot(0, this, [this] {
        // The focus may have moved on before the timer fires, and selecting then would mark an
        // edit that is no longer in use.
        if (hasFocus())
            selectPart(m_selPnt);
    });
}

void TxDateEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    const std::optional<QDate> parsed = DateEditParse(displayText(), m_dateFmt);
    // The signal follows each successful read, even of an unchanged date. It comes after showDate,
    // so a slot that asks value() gets the date the range check left.
    if (parsed) {
        m_date = *parsed;
        showDate();
        emit OnChangeDate(this);
        return;
    }
    // A failed read here shows no message; the remembered date returns in the error format.
    m_date = m_dftDate;
    writeText(DateEditErrorText(m_date, m_dateFmt));
    // Only a move to another control of the window brings the focus back.
    QWidget *now = QApplication::focusWidget();
    // The return waits for the event loop because the focus change is still under way.
    if (now && now->window() == window())
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void TxDateEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Arrow keys on the number pad carry the keypad modifier and are to count as plain arrows.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_keyStyles.testFlag(ksEnter)) {
        event->accept();
        // Without NeedDate a bad text does not hold the focus at this point; reading it is left to
        // focusOutEvent.
        if (!m_needDate) {
            moveFocus(true);
            return;
        }
        const QString typed = displayText();
        const std::optional<QDate> parsed = DateEditParse(typed, m_dateFmt);
        if (!parsed) {
            QApplication::beep();
            reportBadText(typed);
            m_date = m_dftDate;
            writeText(DateEditText(m_date, m_dateFmt));
            selectPart(m_selPnt);
            return;
        }
        m_date = *parsed;
        showDate();
        emit OnChangeDate(this);
        // Leaving runs focusOutEvent, which reads and signals again, so a slot can be called twice
        // for one Enter.
        moveFocus(true);
        return;
    }
    if (mods != Qt::NoModifier || isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool up = key == Qt::Key_Up;
        event->accept();
        // The key style goes before the spin: with ksUp set, Up moves to the previous control and
        // the date stays.
        if (m_keyStyles.testFlag(up ? ksUp : ksDown)) {
            moveFocus(!up);
            return;
        }
        if (!m_spin)
            return;
        const TSelPnt part = selectedPart();
        // The spin starts from the typed text, or from m_date when that cannot be read. It keeps
        // to the range even with LimitChack off.
        const QDate from = DateEditParse(displayText(), m_dateFmt).value_or(m_date);
        const std::optional<QDate> next = DateEditSpin(from, part, up ? 1 : -1, m_kisyu, m_kimatu);
        if (!next) {
            QApplication::beep();
        } else {
            m_date = *next;
            showDate();
            emit OnChangeDate(this);
        }
        // Writing the text drops the selection, so the part is selected again and the next press
        // spins the same one.
        selectPart(part);
        return;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // The parts are chosen whole; the caret does not wander inside them.
        event->accept();
        const TSelPnt part = selectedPart();
        if (key == Qt::Key_Left) {
            const TSelPnt to = part == Day ? Month : Year;
            // m_move turns true when the key is pressed on the outermost part, where the selection
            // has nowhere further to go.
            m_move = part == Year;
            selectPart(to);
        } else {
            const TSelPnt to = part == Year ? Month : Day;
            m_move = part == Day;
            selectPart(to);
        }
        return;
    }
    default:
        QLineEdit::keyPressEvent(event);
    }
}
