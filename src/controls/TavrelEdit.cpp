/*
 * A line edit for text and numbers that filters keys, limits length in characters or bytes, groups
 * digits and tells its owner when to move on. A key press passes through event(), keyPressEvent()
 * and handleChar(), and whatever changes the text then reaches onTextChanged(), which applies the
 * bounds, separators and byte limit before it emits OnChange. Two flags tie these steps together:
 * m_commaOut lets a key press ask for one regrouping, and m_inChange keeps the control's own
 * setText calls from starting the work again. Losing the focus formats the number for display.
 */
#include "controls/TavrelEdit.h"

#include "controls/TavrelEditLib.h"
#include "foundation/LCMapText.h"
#include "platform/os/Cp932.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTimer>

#include <cmath>

namespace {

// Given to QLineEdit as its limit when the length is unlimited or is counted in bytes by this
// class.
constexpr int TavrelNoCharLimit = 32767;

// These keys leave m_commaOut off, so a text change that follows them is not regrouped.
bool isMovementKey(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

// A number as a plain text without separators (up to four decimals, as amounts are kept).
QString plainNumber(double v)
{
    QString s = QString::number(v, 'f', 4);
    // Only zeros after a dot may go: 1234.5 gives "1234.5000" and then "1234.5", while 1200 gives
    // "1200.0000", "1200." and then "1200".
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

} // namespace

TTavrelEdit::TTavrelEdit(QWidget *parent) : QLineEdit(parent)
{
    TKeyStyleFilter::attach(this);
    QLineEdit::setMaxLength(TavrelNoCharLimit);
    // textChanged also fires for setText, so texts set by the program pass the same checks as
    // typed ones.
    connect(this, &QLineEdit::textChanged, this, &TTavrelEdit::onTextChanged);
}

double TTavrelEdit::NumericValue() const
{
    return IsNumericStyle(m_editStyle) ? TextToNumber(text()) : 0.0;
}

void TTavrelEdit::setComma(bool on)
{
    if (on == m_comma)
        return;
    // Switching on does not regroup the present text; that waits for the next change made with
    // m_commaOut set.
    m_comma = on;
    if (!on)
        applyCharLimit();
}

void TTavrelEdit::setMaxLength(int chars)
{
    // Zero means no limit, and negative values are taken as zero. A byte limit, when set,
    // overrides this one.
    m_maxLength = std::max(0, chars);
    applyCharLimit();
}

void TTavrelEdit::setMaxLengthB(int bytes)
{
    m_maxLengthB = std::max(0, bytes);
    applyCharLimit();
}

void TTavrelEdit::applyCharLimit()
{
    if (m_maxLengthB > 0 || m_maxLength <= 0)
        QLineEdit::setMaxLength(TavrelNoCharLimit);
    else
        QLineEdit::setMaxLength(m_maxLength + SeparatorCount(text()));
}

void TTavrelEdit::setSeparatedText(const QString &t)
{
    // Separators do not count against MaxLength: the line edit's own limit
    // must make room for them first, or it cuts the digits off.
    if (m_maxLengthB <= 0 && m_maxLength > 0)
        QLineEdit::setMaxLength(m_maxLength + SeparatorCount(t));
    setText(t);
}

int TTavrelEdit::lengthForLimit(const QString &t) const
{
    // Separators are left out of the count only while m_comma is on; otherwise they count like
    // other characters.
    const QString counted = m_comma ? StripSeparators(t) : t;
    return m_maxLengthB > 0 ? AnsiByteLength(counted) : int(counted.size());
}

bool TTavrelEdit::fillsLimit(const QString &textAfter) const
{
    if (m_maxLengthB > 0)
        return lengthForLimit(textAfter) >= m_maxLengthB;
    return m_maxLength > 0 && lengthForLimit(textAfter) >= m_maxLength;
}

void TTavrelEdit::setKanaMode(TKanaMode mode)
{
    m_kanaMode = mode;
    // The filter is made on the first call and kept for good, so later calls only switch it on or
    // off and it is never installed twice.
    if (!m_readingFilter) {
        m_readingFilter = new TKanaReadingFilter(&m_reading, this);
        installEventFilter(m_readingFilter);
    }
    m_readingFilter->setEnabled(mode != kmNone);
}

QString TTavrelEdit::Kana() const
{
    switch (m_kanaMode) {
    case kmHankaku:
        return m_reading.kana();
    case kmZenkaku:
        // The full-width form is converted from the raw reading on each call and cut to 1024
        // characters.
        return LCMapText(LCMAP_KATAKANA | LCMAP_FULLWIDTH, m_reading.raw()).left(1024);
    case kmNone:
        break;
    }
    return m_reading.raw();
}

void TTavrelEdit::setKana(const QString &kana)
{
    m_reading.clear();
    m_reading.setRaw(kana);
}

void TTavrelEdit::setKillPaste(bool on)
{
    m_killPaste = on;
}

void TTavrelEdit::setTransparent(bool on)
{
    if (on == m_transparent)
        return;
    m_transparent = on;
    QPalette pal = palette();
    if (on)
        pal.setBrush(QPalette::Base, Qt::transparent);
    else
        pal.setBrush(QPalette::Base, QGuiApplication::palette().brush(QPalette::Base));
    setPalette(pal);
    update();
}

bool TTavrelEdit::keyStyleMayMove(TKeyStyle style) const
{
    // Left and Right may leave the field only from its ends and with nothing selected, so inside
    // the text they still move the cursor. Down stays when acDownKey is set, because
    // keyPressEvent() reports it to the owner instead.
    switch (style) {
    case ksLeft:
        return !hasSelectedText() && cursorPosition() == 0;
    case ksRight:
        return !hasSelectedText() && cursorPosition() == text().size();
    case ksDown:
        return !m_autoNext.testFlag(acDownKey);
    default:
        return true;
    }
}

QChar TTavrelEdit::zeroKeyChar(TZeroKey key) const
{
    switch (key) {
    case zkDot: return u'.';
    case zkPlus: return u'+';
    case zkMinus: return u'-';
    case zkAsterisk: return u'*';
    case zkSlash: return u'/';
    case zkNone: break;
    }
    return QChar();
}

bool TTavrelEdit::event(QEvent *e)
{
    // Tab has to be caught here, since QWidget::event would use it to move the focus before
    // keyPressEvent() ran. Shift+Tab is let through.
    if (e->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(e);
        m_commaOut = !isMovementKey(ke->key());
        // Tab is reported instead of moving on when the owner asked for it.
        if (ke->key() == Qt::Key_Tab && !(ke->modifiers() & Qt::ShiftModifier) && m_autoNext.testFlag(acTabKey)) {
            m_autoNextResult |= TAutoNextCtls(acTabKey | acSendEnter);
            emit OnKeyPress(QStringLiteral("\t"));
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TTavrelEdit::keyPressEvent(QKeyEvent *e)
{
    // Arrow keys on the keypad carry KeypadModifier, which must not make Down look like a modified
    // key.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->key() == Qt::Key_Down && mods == Qt::NoModifier && m_autoNext.testFlag(acDownKey)) {
        m_autoNextResult |= TAutoNextCtls(acDownKey | acSendEnter);
        e->accept();
        return;
    }
    if (m_killPaste && e->matches(QKeySequence::Paste)) {
        e->accept();
        return;
    }
    const QString typed = e->text();
    // Keys without text and control characters other than Backspace and Escape go straight to
    // QLineEdit, without OnKeyPress.
    if (typed.isEmpty() || (typed.at(0).unicode() < 0x20 && typed.at(0) != u'\b' && typed.at(0) != u'\x1b')) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    // OnKeyPress follows the edit on both paths, so its receivers find the new text and the
    // auto-next flags already in place.
    if (handleChar(e)) {
        e->accept();
        emit OnKeyPress(typed);
        return;
    }
    QLineEdit::keyPressEvent(e);
    emit OnKeyPress(typed);
}

// Returns true when the key is dealt with, which includes being swallowed, and false when
// QLineEdit should still process it.
bool TTavrelEdit::handleChar(QKeyEvent *e)
{
    const QChar ch = e->text().at(0);
    update();
    const bool numeric = IsNumericStyle(m_editStyle);
    const bool dot = StyleHasDot(m_editStyle);
    const bool minus = StyleHasMinus(m_editStyle);

    if (numeric) {
        const bool zeroKeysOn = !((m_zero2Key == zkDot && dot) || (m_zero2Key == zkMinus && minus));
        if (zeroKeysOn && m_zero2Key != zkNone && ch == zeroKeyChar(m_zero2Key)) {
            insertText(QStringLiteral("00"));
            return true;
        }
        if (zeroKeysOn && m_zero3Key != zkNone && ch == zeroKeyChar(m_zero3Key)) {
            insertText(QStringLiteral("000"));
            return true;
        }
        const bool allowed = (ch >= u'0' && ch <= u'9') || ch == u'\b' || ch == u'\x1b' || (dot && ch == u'.')
            || (minus && ch == u'-');
        if (!allowed)
            return true;
        // A minus anywhere in a nonzero number flips its sign: "12.5" becomes "-12.5" and the next
        // minus brings "12.5" back. With zero or an empty field it goes on as an ordinary
        // character.
        if (minus && ch == u'-') {
            const double v = TextToNumber(text());
            if (v != 0.0) {
                // The sign flips; the plain number stays until the field is left.
                m_commaOut = false;
                setText(plainNumber(-v));
                setCursorPosition(int(text().size()));
                return true;
            }
        }
        // A second dot is not inserted; the cursor jumps behind the first, so in "12.5" it lands
        // at position 3. In an empty field the dot is swallowed.
        if (dot && ch == u'.') {
            const int at = int(text().indexOf(u'.'));
            if (text().isEmpty() || at >= 0) {
                setCursorPosition(at >= 0 ? at + 1 : 0);
                return true;
            }
        }
    }

    if (ch == u'\b' || ch == u'\x1b' || ch == QChar(0x30FB)) {
        m_autoNextResult = {};
        if (ch == u'\x1b')
            return false; // the dialog may want Escape
        if (ch == u'\b') {
            const int pos = cursorPosition();
            // Backspace right behind the dot steps over it instead of deleting it, which would
            // join "12.5" into "125".
            if (dot && !hasSelectedText() && pos > 0 && text().at(pos - 1) == u'.') {
                setCursorPosition(pos - 1);
                return true;
            }
            return false;
        }
    }

    // A character that becomes text.
    if (m_maxLengthB > 0) {
        QLineEdit::setMaxLength(TavrelNoCharLimit);
        if (hasSelectedText() && selectedText() == text()) {
            setText(QString(ch));
            setCursorPosition(1);
            return true;
        }
        if (hasSelectedText())
            del();
        // The selection is already gone at this point, so only the text that remains counts
        // against the bytes. A character that does not fit is swallowed.
        if (lengthForLimit(text() + ch) > m_maxLengthB)
            return true;
    }
    m_autoNextResult &= ~TAutoNextCtls(acMaxLength | acSendEnter);
    if (m_autoNext.testFlag(acMaxLength)) {
        // The typed character replaces the selection, so the limit is tested on the text without
        // it.
        QString without = text();
        if (hasSelectedText())
            without.remove(selectionStart(), selectedText().size());
        // With a limit of 4, typing "4" after "123" fills the field. If acSendEnter is set, the
        // flags tell the owner and QLineEdit inserts the character; otherwise it is inserted here
        // before the focus moves, because leaving the field formats the text.
        if (fillsLimit(without + ch)) {
            m_autoNextResult |= acMaxLength;
            if (m_autoNext.testFlag(acSendEnter)) {
                m_autoNextResult |= acSendEnter;
                return false;
            }
            insert(QString(ch));
            focusNextPrevChild(true);
            return true;
        }
    }
    return false;
}

void TTavrelEdit::insertText(const QString &s)
{
    QString chunk = s;
    QString without = text();
    if (hasSelectedText())
        without.remove(selectionStart(), selectedText().size());
    if (m_maxLengthB > 0 || m_maxLength > 0) {
        const int limit = m_maxLengthB > 0 ? m_maxLengthB : m_maxLength;
        // Only what fits goes in: with a limit of 5 and "1234" in the field, "00" is cut to a
        // single "0". Unlike handleChar(), this sets the flags but never moves the focus.
        const int room = std::max(0, limit - lengthForLimit(without));
        chunk = m_maxLengthB > 0 ? cp932::leftBytes(chunk, room) : chunk.left(room);
        if (fillsLimit(without + chunk)) {
            m_autoNextResult |= acMaxLength;
            if (m_autoNext.testFlag(acSendEnter))
                m_autoNextResult |= acSendEnter;
        }
    }
    insert(chunk);
}

void TTavrelEdit::onTextChanged()
{
    // The setText calls below emit textChanged again; the guard stops that recursion and leaves
    // one OnChange for the whole change.
    if (m_inChange)
        return;
    m_inChange = true;
    const bool numeric = IsNumericStyle(m_editStyle);
    // Both bounds at zero mean no bounds. With 0 and 100, an entry of 250 is replaced by 100.
    if (numeric && (m_numericMax != 0.0 || m_numericMin != 0.0)) {
        const double v = TextToNumber(text());
        const double bounded = v > m_numericMax ? m_numericMax : (v < m_numericMin ? m_numericMin : v);
        if (bounded != v) {
            setText(m_outputFormat.isEmpty() ? plainNumber(bounded) : FormatFloatText(m_outputFormat, bounded));
            setCursorPosition(int(text().size()));
        }
    }
    // m_commaOut is used up here, so one key press regroups at most once. A lone "-" is left
    // alone, or a negative number could not be started.
    if (m_comma && m_commaOut && text() != u"-") {
        m_commaOut = false;
        const QString before = text();
        const int pos = cursorPosition();
        const QString after = FormatEditText(before, m_editStyle, m_outputFormat, m_allowBlank);
        if (after != before) {
            // The cursor moves by the separators gained: behind "1234" it is at 4, and behind
            // "1,234" at 5.
            const int grown = SeparatorCount(after) - SeparatorCount(before);
            setSeparatedText(after);
            int newPos = pos + grown;
            if (before.isEmpty())
                newPos = int(after.size());
            setCursorPosition(std::clamp(newPos, 0, int(after.size())));
        }
    }
    if (m_maxLengthB > 0 && AnsiByteLength(text()) > m_maxLengthB) {
        setText(cp932::leftBytes(text(), m_maxLengthB));
        setCursorPosition(int(text().size()));
    }
    // The number of separators may have changed, and the room QLineEdit allows depends on it.
    applyCharLimit();
    m_inChange = false;
    emit OnChange();
}

void TTavrelEdit::formatText()
{
    if (!IsNumericStyle(m_editStyle) || m_outputFormat.isEmpty())
        return;
    const QString formatted = FormatEditText(text(), m_editStyle, m_outputFormat, m_allowBlank);
    // Setting the text runs onTextChanged() and emits OnChange, so an already formatted text is
    // not set again.
    if (formatted != text())
        setSeparatedText(formatted);
    applyCharLimit();
}

void TTavrelEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    m_autoNextResult = {};
    if (IsNumericStyle(m_editStyle) && !m_outputFormat.isEmpty() && !m_comma) {
        const QString plain = StripSeparators(text());
        if (plain != text()) {
            // Dropping the separators for editing does not change the value, so OnChange is held
            // back.
            m_inChange = true;
            setText(plain);
            m_inChange = false;
        }
        // Selecting waits for the event loop, because the mouse press that gave the focus would
        // otherwise clear the selection. By then the focus may have gone elsewhere.
        QTimer::singleShot(0, this, [this] {
            if (hasFocus())
                selectAll();
        });
    }
    m_oldText = text();
}

void TTavrelEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    formatText();
    m_autoNextResult = {};
}

void TTavrelEdit::inputMethodEvent(QInputMethodEvent *e)
{
    const bool composing = !e->preeditString().isEmpty();
    // Signals only when a composition starts or ends, not for each change within it, and before
    // QLineEdit takes in the event's text.
    if (composing != m_imeOn) {
        m_imeOn = composing;
        emit OnImeStatusChange();
    }
    QLineEdit::inputMethodEvent(e);
}

void TTavrelEdit::enterEvent(QEnterEvent *e)
{
    QLineEdit::enterEvent(e);
    emit OnMouseEnter(QGuiApplication::queryKeyboardModifiers(), e->position().toPoint());
}

void TTavrelEdit::contextMenuEvent(QContextMenuEvent *e)
{
    // The standard menu offers Paste, so the whole menu is withheld.
    if (m_killPaste) {
        e->accept();
        return;
    }
    QLineEdit::contextMenuEvent(e);
}

void TTavrelEdit::resizeEvent(QResizeEvent *e)
{
    QLineEdit::resizeEvent(e);
    formatText();
}
