#pragma once
// The single-line edit of every dialog: the shared key styles, the text read
// and written as an amount or an integer, a length limit in display columns,
// a paste guard for fields without the input method, the caret on entry and
// the kana reading of what was typed (see KanaReading.h for how the reading
// is approximated with the input methods of this platform).
#include "controls/KanaReading.h"
#include "controls/KeyStyles.h"
#include "platform/rtl/Currency.h"

#include <QLineEdit>

// Caret on entry.
enum TCursorPos {
    cpAllSel,
    cpLeft,
    cpRight,
};

// The input-method modes the forms name; on this platform only imDisable has
// an effect (the input method is switched off for the control), the others
// leave it to the user.
enum TImeMode {
    imDisable,
    imClose,
    imOpen,
    imDontCare,
    imSAlpha,
    imAlpha,
    imHira,
    imSKata,
    imKata,
};

class TxEdit : public QLineEdit, public IKeyStyleHost {
    Q_OBJECT
public:
    explicit TxEdit(QWidget *parent = nullptr);

    TKeyStyles keyStyles() const override { return m_keyStyles; }
    void setKeyStyles(TKeyStyles styles) { m_keyStyles = styles; }

    TCursorPos CursorPos() const { return m_cursorPos; }
    void setCursorPos(TCursorPos pos) { m_cursorPos = pos; }

    // The text as an amount (0 when it is no number). Setting writes the
    // amount in plain decimal form; setting 0 empties the text.
    Currency Curr() const;
    void setCurr(Currency value);
    // The text as an integer (0 when it is no number). Setting 0 empties the text.
    int Long() const;
    void setLong(int value);

    // The captured reading as half-width katakana. Setting a non-empty value
    // replaces the captured reading; an empty one is ignored.
    QString kana() const { return m_reading.kana(); }
    void setKana(const QString &value);
    bool KanaSw() const { return m_kanaSw; }
    void setKanaSw(bool on);

    // With KillPaste and the input method disabled, pasting is refused
    // (context menu, Ctrl+V, Shift+Insert, middle button).
    bool KillPaste() const { return m_killPaste; }
    void setKillPaste(bool on) { m_killPaste = on; }
    TImeMode ImeMode() const { return m_imeMode; }
    void setImeMode(TImeMode mode);

    // Limit in display columns (GetDispWidth); 0: none. With a limit the
    // edit's own character limit is off; without one MaxLength applies again.
    int MaxLengthB() const { return m_maxLengthB; }
    void setMaxLengthB(int value);
    // The character limit; 0: none. Kept while MaxLengthB rules. (Use this
    // one, not QLineEdit::setMaxLength, on a TxEdit.)
    int MaxLength() const { return m_maxLength; }
    void setMaxLength(int value);

    bool keyStyleMayMove(TKeyStyle style) const override;
    // Moves the focus; after Enter the edit's returnPressed follows, as a
    // form's key handler expects to see the key after the move.
    void keyStyleMove(bool next) override;
    void keyStyleMoved(TKeyStyle style) override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool pasteRefused() const;
    // Removes the selection, then inserts the characters of text that fit the
    // width limit: typed and committed characters one by one (a character that
    // does not fit is dropped), pasted text up to the first that does not fit.
    void insertLimited(const QString &text, bool stopAtFirstMisfit);
    void pasteLimited(const QString &text);
    void applyMaxLength();

    TKeyStyles m_keyStyles = DefaultKeyStyles;
    TCursorPos m_cursorPos = cpAllSel;
    bool m_kanaSw = false;
    TKanaReading m_reading;
    TKanaReadingFilter *m_readingFilter;
    bool m_killPaste = true;
    TImeMode m_imeMode = imDontCare;
    int m_maxLengthB = 0;
    int m_maxLength = 0;
};
