/*
 * Shifts each character along a 62-character ring by the running sum of the key characters, so
 * every shift builds on the ones before it. Encoding and decoding share runCipher and differ in
 * direction. ValidLength must be set before EasyDecode: ClearEasyEncodeInfo puts it to 0 and
 * EasyEncode does not fill it.
 */
#include "foundation/EasyCipher.h"

#include <QtGlobal>
#include <optional>

namespace {

constexpr int kMaxChars = 256;
constexpr int kAlphabetSize = 62;

// The optional keeps "not set" apart from "set to an empty key": an empty override still wins over
// the environment.
std::optional<QString> &keyOverride()
{
    static std::optional<QString> key;
    return key;
}

// Runs the cipher over at most count characters of input: direction +1
// scrambles, -1 unscrambles. Stops at the first character outside the alphabet.
QString runCipher(const QString &input, const QString &secretKey, qsizetype count, int direction, bool *complete)
{
    const QString &alphabet = EasyCipherAlphabet();
    const QString text = input.left(kMaxChars);
    const QString key = secretKey.left(kMaxChars);
    const qsizetype n = qMin<qsizetype>(count, text.size());
    QString out;
    qint64 sum = 0;
    qsizetype k = 0;
    if (complete)
        *complete = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (k >= key.size())
            k = 0;
        // An empty key adds nothing (there is no character to take).
        sum += key.isEmpty() ? 0 : key[k].unicode();
        const qsizetype j = alphabet.indexOf(text[i]);
        if (j < 0) {
            if (complete)
                *complete = false;
            break;
        }
        // With key AB the sums are 65 and 131, so AA becomes DH. Decoding E with key A gives 4 -
        // 65 = -61; % keeps the sign, so 62 is added to reach 1, which is B.
        qint64 idx = (j + direction * sum) % kAlphabetSize;
        if (idx < 0)
            idx += kAlphabetSize;
        out += alphabet[idx];
        ++k;
    }
    return out;
}

} // namespace

const QString &EasyCipherAlphabet()
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz");
    return alphabet;
}

QString EasyCipherDefaultKey()
{
    if (keyOverride())
        return *keyOverride();
    const QString fromEnv = qEnvironmentVariable("TV_EASY_CIPHER_KEY");
    return fromEnv.isEmpty() ? QStringLiteral("tolmera") : fromEnv;
}

void SetEasyCipherDefaultKey(const QString &key)
{
    keyOverride() = key;
}

void ResetEasyCipherDefaultKey()
{
    keyOverride().reset();
}

void ClearEasyEncodeInfo(TEasyEncodeInfo &info)
{
    info.EncodeLength = 0;
    info.ValidLength = 0;
    info.BasicText.clear();
    info.EncodeText.clear();
}

bool EasyDecode(TEasyEncodeInfo &info)
{
    info.BasicText = runCipher(info.EncodeText, info.SecretKey, qMax(info.ValidLength, 0), -1, nullptr);
    return true;
}

bool EasyEncode(TEasyEncodeInfo &info)
{
    bool complete = true;
    info.EncodeText = runCipher(info.BasicText, info.SecretKey, kMaxChars, +1, &complete);
    // runCipher looks at the first 256 characters only, so complete alone would not show that a
    // longer text was cut.
    return complete && info.BasicText.size() <= kMaxChars;
}
