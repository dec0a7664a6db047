#pragma once
// The check box, radio button, mask edit and combo box of every dialog, each
// with the shared key styles (KeyStyles.h); the combo box also finds an item
// by a leading code typed into it.
#include "controls/EditMask.h"
#include "controls/KeyStyles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

// A check box whose key styles come before the dialog's own handling (Enter
// moves on instead of pressing the default button). Space still toggles.
class TxCheckBox : public QCheckBox, public IKeyStyleHost {
    Q_OBJECT
public:
    explicit TxCheckBox(QWidget *parent = nullptr);
    explicit TxCheckBox(const QString &text, QWidget *parent = nullptr);
    TKeyStyles keyStyles() const override { return m_keyStyles; }
    void setKeyStyles(TKeyStyles styles) { m_keyStyles = styles; }
    void keyStyleMove(bool next) override { focusNextPrevChild(next); }

private:
    TKeyStyles m_keyStyles = DefaultKeyStyles;
};

// A radio button; a move by a key style leaves its group (the next control
// that is not a button of the same group).
class TxRadioButton : public QRadioButton, public IKeyStyleHost {
    Q_OBJECT
public:
    explicit TxRadioButton(QWidget *parent = nullptr);
    explicit TxRadioButton(const QString &text, QWidget *parent = nullptr);
    TKeyStyles keyStyles() const override { return m_keyStyles; }
    void setKeyStyles(TKeyStyles styles) { m_keyStyles = styles; }
    void keyStyleMove(bool next) override;

private:
    TKeyStyles m_keyStyles = DefaultKeyStyles;
};

// A line edit with an edit mask in the forms' syntax (see EditMask.h).
class TxMaskEdit : public QLineEdit, public IKeyStyleHost {
    Q_OBJECT
public:
    explicit TxMaskEdit(QWidget *parent = nullptr);
    TKeyStyles keyStyles() const override { return m_keyStyles; }
    void setKeyStyles(TKeyStyles styles) { m_keyStyles = styles; }
    void keyStyleMove(bool next) override { focusNextPrevChild(next); }

    QString EditMask() const { return m_editMask; }
    void setEditMask(const QString &mask);
    // The text as the form keeps it: without the literals when the mask says so.
    QString EditText() const { return EditMaskStoredText(m_editMask, text()); }

private:
    TKeyStyles m_keyStyles = DefaultKeyStyles;
    QString m_editMask;
};

// A combo box. Key styles act only while the list is closed; Delete picks the
// first item. With KeyLen > 0 the text typed into an editable combo is read
// as a code: the first item from the selected one on (wrapping) whose text
// begins with it is remembered and selected, with its whole text shown, when
// the list closes or the focus leaves.
class TxComboBox : public QComboBox, public IKeyStyleHost {
    Q_OBJECT
public:
    explicit TxComboBox(QWidget *parent = nullptr);
    TKeyStyles keyStyles() const override { return m_keyStyles; }
    void setKeyStyles(TKeyStyles styles) { m_keyStyles = styles; }
    bool keyStyleMayMove(TKeyStyle style) const override;
    void keyStyleMove(bool next) override { focusNextPrevChild(next); }

    // An editable combo has no completer here: the code search does the finding.
    void setEditable(bool on);

    int KeyLen() const { return m_keyLen; }
    void setKeyLen(int len) { m_keyLen = len; }
    QString KeyTerm() const { return m_keyTerm; }
    void setKeyTerm(const QString &term) { m_keyTerm = term; }
    int DropDownWidth() const { return m_dropDownWidth; }
    void setDropDownWidth(int width) { m_dropDownWidth = width; }

    // The item the code search found (-1: none).
    int foundItem() const { return m_foundItem; }
    // Selects an item; a non-negative index is also remembered for the search.
    void setItemIndex(int index);

    void showPopup() override;
    void hidePopup() override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void searchCode(const QString &text);
    void applyFound();

    TKeyStyles m_keyStyles = DefaultKeyStyles;
    int m_keyLen = 0;
    QString m_keyTerm = QStringLiteral(":");
    int m_dropDownWidth = 0;
    int m_foundItem = -1;
    int m_itemIndexOnEntry = 0;
    bool m_searching = false;
};

// The code a combo's text stands for: the text before the first KeyTerm when
// that occurs within the first KeyLen characters, else the first KeyLen
// characters, blanks trimmed.
QString ComboSearchCode(const QString &text, int keyLen, const QString &keyTerm);
// The first item from AStart on (wrapping) that begins with ACode, without
// regard to case; -1 when none does or ACode is empty.
int ComboFindCode(const QStringList &items, const QString &code, int start);
