/*
 * Decides whether a key press may enter a numeric edit and answers either the same key or the null
 * character. NumKeyFilter looks at the kind and the key alone, while NumKeyFilterEx also weighs
 * the text already in the edit. Neither keeps state or changes the text, so the caller has to act
 * on the returned character.
 */
#include "foundation/NumKeyFilter.h"

namespace {

constexpr QChar kBackspace(0x0008);
constexpr QChar kNull(0x0000);

bool isKeyDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Takes any spelling of zero, such as "00" or "0.0"; a text that is no number answers false.
bool readsAsZero(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value == 0.0;
}

bool isOneOf(const QString &text, std::initializer_list<const char *> values)
{
    for (const char *v : values)
        if (text == QLatin1String(v))
            return true;
    return false;
}

} // namespace

QChar NumKeyFilter(QChar key, int kind)
{
    if (kind < 0 || kind > 4)
        return key;
    if (isKeyDigit(key))
        return key;
    if (kind >= 1 && key == kBackspace)
        return key;
    if ((kind == 2 || kind == 4) && key == QLatin1Char('.'))
        return key;
    if ((kind == 3 || kind == 4) && key == QLatin1Char('-'))
        return key;
    return kNull;
}

QChar NumKeyFilterEx(const QString &currentText, QChar key, int kind, bool allSelected)
{
    switch (kind) {
    case 0:
    case 1:
        if (kind == 1 && key == kBackspace)
            return key;
        if (!isKeyDigit(key))
            return kNull;
        // After "0" a second "0" is refused, but after "10" it passes because the text reads as
        // ten.
        if (key == QLatin1Char('0') && !currentText.isEmpty() && readsAsZero(currentText))
            return kNull;
        return key;
    case 2:
    case 3:
    case 4: {
        if (key == kBackspace)
            return key;
        if (isKeyDigit(key)) {
            // With everything selected the typed "0" replaces the text, so it cannot repeat a
            // zero.
            if (key == QLatin1Char('0') && !allSelected) {
                // The whole text is compared, so "0.0" still takes another "0".
                const bool refused = kind == 2   ? isOneOf(currentText, {"0", "."})
                                     : kind == 3 ? isOneOf(currentText, {"0", "-"})
                                                 : isOneOf(currentText, {"0", ".", "-"});
                if (refused)
                    return kNull;
            }
            return key;
        }
        if (key == QLatin1Char('.') && (kind == 2 || kind == 4))
            return (!currentText.isEmpty() && !currentText.contains(QLatin1Char('.'))) ? key : kNull;
        if (key == QLatin1Char('-') && (kind == 3 || kind == 4))
            return (allSelected || currentText.isEmpty()) ? key : kNull;
        return kNull;
    }
    default:
        return key;
    }
}
