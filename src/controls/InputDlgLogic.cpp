/*
 * Decides on characters and values for the input dialog from the arguments alone, without state or
 * widgets. Typed keys are tested one character at a time and input-method commits are filtered as
 * a string by the same test, so both ways of typing follow one rule. The OK check reports its
 * verdict and message to the caller, which shows the box.
 */
#include "controls/InputDlgLogic.h"

#include "foundation/TextUtils.h"

namespace {

// QChar::isDigit() would also accept full-width digits, so the range is compared directly.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

} // namespace

bool InputTypeAccepts(int AInputType, QChar AChar)
{
    switch (AInputType) {
    case 10:
        return AChar == QLatin1Char('-') || AChar == QLatin1Char('.') || isAsciiDigit(AChar);
    case 20:
        return isAsciiLetter(AChar);
    case 30:
        return isAsciiDigit(AChar) || isAsciiLetter(AChar);
    case 40:
        return !QStringLiteral("\"*,/:;<>?\\|").contains(AChar);
    default:
        return true;
    }
}

QString InputTypeFilter(int AInputType, const QString &AText)
{
    QString out;
    for (QChar c : AText) {
        if (InputTypeAccepts(AInputType, c))
            out.append(c);
    }
    return out;
}

QStringList KinsiWordsFromText(const QString &AText)
{
    if (AText.isEmpty())
        return {};
    QString text = AText;
    // Otherwise a "\r" would stay at the end of each word and no input would match it.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList words = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and ""; only that last empty piece is dropped.
    if (words.last().isEmpty())
        words.removeLast();
    return words;
}

TInputOkOutcome InputDlgOk(int AProcType, bool AInputCheck, const QString &AText, const QStringList &AKinsiWords,
                           const QString &AKinsiMessage)
{
    TInputOkOutcome out;
    // Used for the tests only; an accepted text keeps its outer blanks.
    const QString trimmed = TrimZenHan(AText);
    switch (AProcType) {
    case iptCombo:
        if (AInputCheck && trimmed.isEmpty()) {
            out.message = InputDlgEmptyCombo;
            return out;
        }
        break;
    case iptKingaku:
        out.accepted = true;
        out.inputText = trimmed.isEmpty() ? QStringLiteral("0") : AText;
        return out;
    default:
        if (AInputCheck && trimmed.isEmpty()) {
            out.message = InputDlgEmptyText;
            return out;
        }
        if (AKinsiWords.contains(trimmed)) {
            out.message = AKinsiMessage;
            return out;
        }
        break;
    }
    out.accepted = true;
    out.inputText = AText;
    return out;
}
