#pragma once
// The rules of the input dialog apart from its widgets: which characters the
// text edit's filter lets through, the forbidden-word list, and what the OK
// button does with the typed value.
#include <QChar>
#include <QString>
#include <QStringList>

// Input kinds of the dialog; any other value acts as a plain text.
enum TInputProcType { iptText = 0, iptPassword = 1, iptCombo = 2, iptKingaku = 3, iptDates = 4 };

// Whether a typed character passes the filter of InputType: 0 everything;
// 10 "-", "." and digits; 20 letters A-Z, a-z; 30 digits and letters; 40
// everything but the eleven characters " * , / : ; < > ? \ |; any other value
// everything. Only ASCII digits and letters count as such. Backspace and
// Enter are keys, not characters, and always pass.
bool InputTypeAccepts(int AInputType, QChar AChar);
// The text with the refused characters dropped.
QString InputTypeFilter(int AInputType, const QString &AText);

// The words of KinsiWords written as one text, one word a line ("\r\n" or
// "\n"); a final line break makes no empty word.
QStringList KinsiWordsFromText(const QString &AText);

// What OK does with the value of a text, combo or amount input.
struct TInputOkOutcome {
    bool accepted = false;
    QString inputText;   // the value when accepted
    QString message;     // the information box when refused
};

// Kind 2: with AInputCheck a blank combo text is refused. Kind 3: a blank
// amount becomes "0". Other kinds (not 4): with AInputCheck a blank text is
// refused; a text that, trimmed of half- and full-width blanks, equals one
// of the forbidden words exactly (letter case counts) is refused with
// AKinsiMessage; otherwise the text as typed.
TInputOkOutcome InputDlgOk(int AProcType, bool AInputCheck, const QString &AText, const QStringList &AKinsiWords,
                           const QString &AKinsiMessage);

inline const QString InputDlgEmptyText = QStringLiteral("入力してから[OK]ボタンを押して下さい。");
inline const QString InputDlgEmptyCombo = QStringLiteral("入力または選択してから[OK]ボタンを押して下さい。");
