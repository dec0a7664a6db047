#pragma once
// Edit masks. The masks of the program's forms are written in the other
// toolkit's syntax: "mask;keep-literals;blank", where in the mask '0' is a
// required and '9' an optional digit, '#' an optional digit or sign, 'L'/'l' a
// required/optional letter, 'A'/'a' a required/optional letter or digit,
// 'C'/'c' a required/optional character, '>' and '<' switch to upper and lower
// case and "<>" switches case conversion off, '\' takes the next character
// literally, '_' stands for a blank literal and a leading '!' asks for
// optional characters to be kept as leading blanks. Qt's inputMask uses other
// letters for nearly all of these (its '9' is a required and '0' an optional
// digit). This is the one converter; every mask edit, date edit and grid
// editor goes through it.
#include <QChar>
#include <QString>

struct TQtEditMask {
    QString inputMask;        // for QLineEdit::setInputMask ("" for no mask)
    bool keepLiterals = true; // whether the literals belong to the stored text
    QChar blank = QLatin1Char('_');
};

// The Qt form of a mask. Qt has no leading-blank mode: '!' is dropped (the
// blanks of a partly filled field then stand at its end). An empty mask gives
// an empty inputMask.
TQtEditMask ConvertEditMask(const QString &editMask);

// The text a masked edit stores: the shown text (QLineEdit::text(), with its
// literals) without the literals when the mask does not keep them.
QString EditMaskStoredText(const QString &editMask, const QString &text);
