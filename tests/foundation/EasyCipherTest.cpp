/*
 * Checks a reversible text scrambler that shifts each character's alphabet index by a running sum
 * of key codes. One TEasyEncodeInfo carries a job both ways: EasyEncode turns BasicText into
 * EncodeText under SecretKey, and EasyDecode goes back, bounded by ValidLength. A fixed vector
 * pins the arithmetic, and the other tests cover early ends, length limits, clearing and the
 * default key. That default is process-wide state, so the last test has to restore it.
 */
#include "foundation/EasyCipher.h"

#include <gtest/gtest.h>

namespace {

// Worked by hand with the alphabet A-Z 0-9 a-z (A=0, 0=26, a=36) and the key
// "tolmera" (t=116 o=111 l=108 m=109 e=101 r=114 a=97). Running sums, the
// key wrapping after seven characters: 116 227 335 444 545 659 756 872, that is
// 54 41 25 10 49 39 12 4 modulo 62. Plain "pass1234" = 51 36 54 54 27 28 29 30;
// adding the sums modulo 62 gives 43 15 17 2 14 5 41 34 = "hPRCOFf8".
const QString kKey = QStringLiteral("tolmera");
const QString kPlain = QStringLiteral("pass1234");
const QString kScrambled = QStringLiteral("hPRCOFf8");

TEST(EasyCipherTest, AlphabetHoldsTheSixtyTwoCharactersOnce)
{
    const QString &a = EasyCipherAlphabet();
    ASSERT_EQ(a.size(), 62);
    for (QChar c : a) {
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'));
        // With 62 characters drawn from classes of 26, 10 and 26, no repeats means that none is
        // absent either.
        EXPECT_EQ(a.count(c), 1);
    }
}

TEST(EasyCipherTest, DecodesTheKnownVector)
{
    // Decoding subtracts the running sum and wraps below zero: "h" is 43, 43 - 54 = -11, plus 62
    // gives 51, which is "p".
    TEasyEncodeInfo info;
    info.EncodeLength = 8;
    info.ValidLength = 8;
    info.SecretKey = kKey;
    info.EncodeText = kScrambled;
    EXPECT_TRUE(EasyDecode(info));
    EXPECT_EQ(info.BasicText, kPlain);

    TEasyEncodeInfo enc;
    enc.SecretKey = kKey;
    enc.BasicText = kPlain;
    EXPECT_TRUE(EasyEncode(enc));
    EXPECT_EQ(enc.EncodeText, kScrambled);
}

TEST(EasyCipherTest, ValidLengthAndForeignCharactersEndTheText)
{
    // ValidLength is an upper bound: 20 on eight characters yields just the eight. Ending early,
    // even on a foreign character, still counts as success for EasyDecode, unlike EasyEncode.
    struct Case {
        QString encoded;
        int validLength;
        QString plain;
    } cases[] = {
        {kScrambled, 3, "pas"},
        {kScrambled, 0, ""},
        {kScrambled, 20, kPlain},
        {"hP#COFf8", 8, "pa"},   // "#" is outside the alphabet: the text ends there
        {"", 8, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoded.toStdString() + " / " + std::to_string(c.validLength));
        TEasyEncodeInfo info;
        info.SecretKey = kKey;
        info.ValidLength = c.validLength;
        info.EncodeText = c.encoded;
        EXPECT_TRUE(EasyDecode(info));
        EXPECT_EQ(info.BasicText, c.plain);
    }
}

TEST(EasyCipherTest, RoundTripsAndLimits)
{
    const QString plains[] = {"a", "Zz09", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz",
                              QString(256, QLatin1Char('z'))};
    const QString keys[] = {kKey, "k", QString(300, QLatin1Char('~')), ""};
    for (const QString &key : keys) {
        for (const QString &plain : plains) {
            SCOPED_TRACE(key.left(10).toStdString() + " / " + plain.left(10).toStdString());
            TEasyEncodeInfo info;
            info.SecretKey = key;
            info.BasicText = plain;
            ASSERT_TRUE(EasyEncode(info));
            // Cleared so that the comparison below cannot pass on the text left from encoding.
            info.BasicText.clear();
            info.ValidLength = int(info.EncodeText.size());
            EasyDecode(info);
            EXPECT_EQ(info.BasicText, plain);
        }
    }

    // Only the first 256 characters of the text and of the key take part.
    TEasyEncodeInfo longText;
    longText.SecretKey = kKey;
    // Both the text and ValidLength exceed 256, so the size checked below can come only from the
    // fixed limit.
    longText.ValidLength = 400;
    longText.EncodeText = QString(300, QLatin1Char('A'));
    EasyDecode(longText);
    EXPECT_EQ(longText.BasicText.size(), 256);

    TEasyEncodeInfo a, b;
    // The two keys differ only from character 257 on, so equal results show that the tail is
    // ignored.
    a.SecretKey = QString(256, QLatin1Char('k')) + "one tail";
    b.SecretKey = QString(256, QLatin1Char('k')) + "another";
    a.BasicText = b.BasicText = QString(300, QLatin1Char('q'));
    EXPECT_FALSE(EasyEncode(a));   // more than 256 characters cannot be kept whole
    EasyEncode(b);
    EXPECT_EQ(a.EncodeText, b.EncodeText);
    EXPECT_EQ(a.EncodeText.size(), 256);

    TEasyEncodeInfo bad;
    bad.SecretKey = kKey;
    // "-" is outside the alphabet: encoding stops there and returns false, but keeps the two
    // characters already done.
    bad.BasicText = "ab-c";
    EXPECT_FALSE(EasyEncode(bad));
    EXPECT_EQ(bad.EncodeText.size(), 2);
}

TEST(EasyCipherTest, ClearKeepsTheKey)
{
    TEasyEncodeInfo info{8, 8, kKey, kPlain, kScrambled};
    ClearEasyEncodeInfo(info);
    EXPECT_EQ(info.EncodeLength, 0);
    EXPECT_EQ(info.ValidLength, 0);
    EXPECT_TRUE(info.BasicText.isEmpty());
    EXPECT_TRUE(info.EncodeText.isEmpty());
    EXPECT_EQ(info.SecretKey, kKey);
}

TEST(EasyCipherTest, DefaultKeyIsASetting)
{
    qunsetenv("TV_EASY_CIPHER_KEY");
    ResetEasyCipherDefaultKey();
    EXPECT_EQ(EasyCipherDefaultKey(), kKey);
    // The variable is set after the default was already read once, so this fails if the first
    // answer is cached.
    qputenv("TV_EASY_CIPHER_KEY", "fromenv");
    EXPECT_EQ(EasyCipherDefaultKey(), "fromenv");
    // The environment variable is still set here, so an explicit setting must win over it.
    SetEasyCipherDefaultKey("fromsettings");
    EXPECT_EQ(EasyCipherDefaultKey(), "fromsettings");
    ResetEasyCipherDefaultKey();
    qunsetenv("TV_EASY_CIPHER_KEY");
    EXPECT_EQ(EasyCipherDefaultKey(), kKey);
}

} // namespace
