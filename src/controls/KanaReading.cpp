/*
 * Collects what is typed into a widget and turns it into a half-width katakana reading. The event
 * filter passes key presses and input-method events to the reading object and returns false, so
 * the widget still handles them. The object only gathers raw text; conversion runs over the whole
 * buffer when the reading is asked for.
 */
#include "controls/KanaReading.h"

#include "foundation/LCMapText.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace {

constexpr int ReadingLimit = 1024;
// LCMapText cuts its answer at 256 units and a kana may turn into two half-width
// units (a voiced mark), so it gets pieces of at most 128.
constexpr int MapChunk = 128;

bool isKana(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x3041 && u <= 0x309F)    // hiragana and the sound marks
           || (u >= 0x30A0 && u <= 0x30FF) // katakana, the middle dot and the prolonged-sound mark
           || (u >= 0xFF66 && u <= 0xFF9F); // half-width katakana
}

} // namespace

QString HalfWidthKanaReading(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size() && out.size() < ReadingLimit;) {
        qsizetype n = qMin<qsizetype>(MapChunk, text.size() - i);
        // A pair whose high half would be unit 128 moves whole to the next piece; this one then
        // has 127 units.
        if (n < text.size() - i && text.at(i + n - 1).isHighSurrogate())
            --n;
        out += LCMapText(LCMAP_KATAKANA | LCMAP_HALFWIDTH, text.mid(i, n));
        i += n;
    }
    // The loop checks the limit only before each piece, so the last one can overshoot it.
    if (out.size() > ReadingLimit) {
        out.truncate(ReadingLimit);
        if (out.back().isHighSurrogate())
            out.chop(1);
    }
    return out;
}

bool IsAllKana(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (!isKana(c))
            return false;
    }
    return true;
}

void TKanaReading::typed(QChar c)
{
    if (c.unicode() >= 32)
        m_buffer += c;
}

void TKanaReading::inputMethod(const QString &preedit, const QString &commit)
{
    if (!commit.isEmpty()) {
        // Pre-edits やまだ and then 山田, committed as 山田, append やまだ.
        m_buffer += m_lastKanaPreedit.isEmpty() ? commit : m_lastKanaPreedit;
        m_lastKanaPreedit.clear();
    }
    // Runs after the commit, so a pre-edit arriving with it counts for the next composition. A
    // kanji pre-edit leaves the remembered kana alone.
    if (IsAllKana(preedit))
        m_lastKanaPreedit = preedit;
    else if (preedit.isEmpty() && commit.isEmpty())
        m_lastKanaPreedit.clear(); // the composition was cancelled
}

void TKanaReading::clear()
{
    m_buffer.clear();
    m_lastKanaPreedit.clear();
}

bool TKanaReadingFilter::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    if (!m_enabled || !m_reading)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        if (text.size() == 1 && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            m_reading->typed(text.at(0));
    } else if (event->type() == QEvent::InputMethod) {
        const auto *ime = static_cast<QInputMethodEvent *>(event);
        m_reading->inputMethod(ime->preeditString(), ime->commitString());
    }
    return false;
}
