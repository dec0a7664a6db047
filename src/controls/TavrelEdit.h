#pragma once
// Edit for amounts and for names whose reading is kept. In the numeric styles it
// filters the keys, shows the value through OutputFormat (also while typing with
// Comma), rounds down to the format's decimals, holds the value between
// NumericMin and NumericMax, types "00"/"000" with the zero keys and toggles the
// sign with "-". Lengths are limited in characters (MaxLength, separators not
// counted) or in CP932 bytes (MaxLengthB). With AutoNextCtls it moves on by
// itself when the limit is reached, or only reports in AutoNextCtls_Result what
// happened so that the owner decides. With a KanaMode it keeps the kana reading
// of what was typed.
#include "controls/KanaReading.h"
#include "controls/KeyStyles.h"
#include "controls/TavrelEditLogic.h"

#include <QFlags>
#include <QLineEdit>

enum TKanaMode { kmNone, kmZenkaku, kmHankaku };
enum TZeroKey { zkNone, zkDot, zkPlus, zkMinus, zkAsterisk, zkSlash };
enum TAutoNextCtl { acMaxLength = 0x1, acTabKey = 0x2, acDownKey = 0x4, acSendEnter = 0x8 };
Q_DECLARE_FLAGS(TAutoNextCtls, TAutoNextCtl)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAutoNextCtls)

class TTavrelEdit : public QLineEdit, public IKeyStyleHost {
    Q_OBJECT
public:
    explicit TTavrelEdit(QWidget *parent = nullptr);

    TEditStyle EditStyle() const { return m_editStyle; }
    void setEditStyle(TEditStyle style) { m_editStyle = style; }
    QString OutputFormat() const { return m_outputFormat; }
    void setOutputFormat(const QString &format) { m_outputFormat = format; }
    bool Comma() const { return m_comma; }
    void setComma(bool on);
    TZeroKey Zero2Key() const { return m_zero2Key; }
    void setZero2Key(TZeroKey key) { m_zero2Key = key; }
    TZeroKey Zero3Key() const { return m_zero3Key; }
    void setZero3Key(TZeroKey key) { m_zero3Key = key; }
    bool AllowBlank() const { return m_allowBlank; }
    void setAllowBlank(bool on) { m_allowBlank = on; }
    bool EnterKeyNoBeep() const { return m_enterKeyNoBeep; }
    void setEnterKeyNoBeep(bool on) { m_enterKeyNoBeep = on; }
    double NumericMax() const { return m_numericMax; }
    void setNumericMax(double v) { m_numericMax = v; }
    double NumericMin() const { return m_numericMin; }
    void setNumericMin(double v) { m_numericMin = v; }
    double NumericValue() const;

    // Limit in characters, separators not counted (0: none).
    int MaxLength() const { return m_maxLength; }
    void setMaxLength(int chars);
    // Limit in CP932 bytes (0: none); the character limit rests while it is set.
    int MaxLengthB() const { return m_maxLengthB; }
    void setMaxLengthB(int bytes);

    TAutoNextCtls AutoNextCtls() const { return m_autoNext; }
    void setAutoNextCtls(TAutoNextCtls ctls) { m_autoNext = ctls; }
    TAutoNextCtls AutoNextCtls_Result() const { return m_autoNextResult; }
    void ClearAutoNextCtls_Result() { m_autoNextResult = {}; }

    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void setKeyStyles(TKeyStyles styles) { m_keyStyles = styles; }

    TKanaMode KanaMode() const { return m_kanaMode; }
    void setKanaMode(TKanaMode mode);
    // The reading kept so far; the owner clears it.
    QString Kana() const;
    void setKana(const QString &kana);
    bool ImeOnFlg() const { return m_imeOn; }
    bool KillPaste() const { return m_killPaste; }
    void setKillPaste(bool on);
    bool Transparent() const { return m_transparent; }
    void setTransparent(bool on);
    QString OldText() const { return m_oldText; }
    void setOldText(const QString &text) { m_oldText = text; }

    // IKeyStyleHost
    TKeyStyles keyStyles() const override { return m_keyStyles; }
    bool keyStyleMayMove(TKeyStyle style) const override;
    void keyStyleMove(bool next) override { focusNextPrevChild(next); }

signals:
    void OnChange();
    void OnImeStatusChange();
    void OnMouseEnter(Qt::KeyboardModifiers modifiers, QPoint pos);
    // Raised last for every typed character, with the result flags as they now are.
    void OnKeyPress(const QString &text);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void formatText();
    void onTextChanged();
    void insertText(const QString &s);
    void applyCharLimit();
    void setSeparatedText(const QString &t);
    int lengthForLimit(const QString &text) const;
    bool fillsLimit(const QString &textAfter) const;
    QChar zeroKeyChar(TZeroKey key) const;
    bool handleChar(QKeyEvent *event);

    TEditStyle m_editStyle = esNone;
    QString m_outputFormat;
    bool m_comma = false;
    bool m_commaOut = false;
    TZeroKey m_zero2Key = zkNone;
    TZeroKey m_zero3Key = zkNone;
    bool m_allowBlank = false;
    bool m_enterKeyNoBeep = false;
    double m_numericMax = 0;
    double m_numericMin = 0;
    int m_maxLength = 0;
    int m_maxLengthB = 0;
    TAutoNextCtls m_autoNext;
    TAutoNextCtls m_autoNextResult;
    TKeyStyles m_keyStyles = TKeyStyles(ksEnter);
    TKanaMode m_kanaMode = kmNone;
    TKanaReading m_reading;
    TKanaReadingFilter *m_readingFilter = nullptr;
    bool m_imeOn = false;
    bool m_killPaste = false;
    bool m_transparent = false;
    QString m_oldText;
    bool m_inChange = false;
};
