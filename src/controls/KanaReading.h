#pragma once
// The kana reading of what the operator types into a name field, so that the
// field can fill a reading field beside it.
//
// Input methods on Linux give Qt only the pre-edit text of a composition and
// the committed text, not the reading of the conversion. The capture is an
// approximation: during a composition it keeps the last pre-edit that was all
// kana (before the operator converted it to kanji) and appends that at commit;
// when no kana pre-edit came (a direct commit) the committed text itself is
// appended. Characters typed without the input method are appended as they
// are. Readings of pasted, re-converted or partly committed text are lost.
#include <QObject>
#include <QString>

class QInputMethodEvent;

// Kana as the reading wants it: hiragana to katakana, then half width, at
// most 1024 characters.
QString HalfWidthKanaReading(const QString &text);
// True when every character of a non-empty text is hiragana, katakana (also
// half width) or the prolonged-sound mark.
bool IsAllKana(const QString &text);

// The capture's state, fed with what the control receives.
class TKanaReading {
public:
    // A character typed without the input method (code 32 and above).
    void typed(QChar c);
    // An input-method event: its pre-edit and committed texts.
    void inputMethod(const QString &preedit, const QString &commit);
    void clear();
    // The captured text as it came (kana and whatever was committed).
    QString raw() const { return m_buffer; }
    void setRaw(const QString &raw) { m_buffer = raw; }
    // The reading: HalfWidthKanaReading of raw().
    QString kana() const { return HalfWidthKanaReading(m_buffer); }

private:
    QString m_buffer;
    QString m_lastKanaPreedit;
};

// Feeds a TKanaReading from the key and input-method events of a widget while
// it is enabled; the widget's own handling is not changed.
class TKanaReadingFilter final : public QObject {
public:
    explicit TKanaReadingFilter(TKanaReading *reading, QObject *parent = nullptr)
        : QObject(parent), m_reading(reading)
    {
    }
    void setEnabled(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TKanaReading *m_reading;
    bool m_enabled = false;
};
