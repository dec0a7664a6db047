#pragma once
// The program's own reversible string cipher, used for the data-set password
// kept in the data set. It only scrambles (a running key sum over a
// 62-character alphabet); values already stored in data sets depend on every
// detail, so the steps must stay exactly as they are. Never log its input or
// output.
#include <QString>

struct TEasyEncodeInfo {
    int EncodeLength = 0;
    int ValidLength = 0;   // number of characters to decode
    QString SecretKey;
    QString BasicText;     // the plain value
    QString EncodeText;    // the scrambled value
};

// The cipher alphabet: the Latin capitals, the digits, the small Latin letters.
const QString &EasyCipherAlphabet();

// Setting: the key the data-set password is scrambled with. Its default is the
// product's key "tolmera" (needed to read existing data sets); the environment
// variable TV_EASY_CIPHER_KEY or SetEasyCipherDefaultKey overrides it.
QString EasyCipherDefaultKey();
void SetEasyCipherDefaultKey(const QString &key);
// Back to the environment value or the default.
void ResetEasyCipherDefaultKey();

// Lengths to 0 and both texts emptied; the key stays.
void ClearEasyEncodeInfo(TEasyEncodeInfo &info);

// BasicText from EncodeText and SecretKey: at most ValidLength characters (and
// at most 256); a character outside the alphabet ends the text there. Answers True.
bool EasyDecode(TEasyEncodeInfo &info);

// The inverse step: EncodeText from BasicText and SecretKey, at most 256
// characters; a character outside the alphabet ends the text there. Answers
// True when the whole text could be scrambled.
bool EasyEncode(TEasyEncodeInfo &info);
