/*
 * Checks text encryption through the free functions and through AesGcmStringCrypt directly.
 * EncryptStringEx and DecryptStringEx hand a text to the IStringCrypt object that SetStringCrypt
 * installed and return a text with an available flag, while EncryptString and DecryptString return
 * the text alone. The installed object is shared by the whole process, so the fixture sets a keyed
 * one before each of its tests and drops it afterwards; plain tests that install one drop it
 * themselves. After SetStringCrypt(nullptr) the default is built from the environment.
 */
#include "foundation/StringCrypt.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

// Counts calls and answers what it is told, to see what reaches the library.
class FakeCrypt : public IStringCrypt {
public:
    int calls = 0;
    // The value Execute returns; 1 means success, so the fake succeeds until a test changes this.
    int answer = 1;
    QString output = "out";
    int Execute(const QString &, int, QString &out) override
    {
        ++calls;
        out = output;
        return answer;
    }
};

class StringCryptTest : public ::testing::Test {
protected:
    void SetUp() override { SetStringCrypt(std::make_shared<AesGcmStringCrypt>("unit-test key")); }
    void TearDown() override { SetStringCrypt(nullptr); }
};

TEST_F(StringCryptTest, RoundTrips)
{
    // The trailing blank must survive, so texts are not trimmed. The 150 digits stay under the
    // limit: 150 bytes take 200 base64 characters, the prefix 4 more, which leaves 52 for nonce
    // and tag.
    const QString texts[] = {"123456789012", "a", "Pass8chr", QStringLiteral("マイナンバー管理"),
                             QStringLiteral("😀 and blanks "), QString(150, QLatin1Char('9'))};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.left(12).toStdString());
        const StringCryptResult sealed = EncryptStringEx(text, "tolmera", 8);
        ASSERT_TRUE(sealed.available);
        EXPECT_TRUE(sealed.text.startsWith(QLatin1String("TV1:")));
        EXPECT_LE(sealed.text.size(), IStringCrypt::MaxChars);
        // A short text can turn up in base64 by chance; only longer ones prove it is hidden.
        if (text.size() >= 6) {
            EXPECT_FALSE(sealed.text.contains(text));
        }
        // Key and length arguments do not take part.
        const StringCryptResult plain = DecryptStringEx(sealed.text, "other", 99);
        EXPECT_TRUE(plain.available);
        EXPECT_EQ(plain.text, text);
        EXPECT_EQ(DecryptString(EncryptString(text, "", 0), "", 0), text);
    }
}

TEST_F(StringCryptTest, FreshNonceEveryTime)
{
    // Equal inputs must give different sealed texts, since AES-GCM loses its protection when a
    // nonce repeats under one key. Sealed values therefore cannot be compared to find equal plain
    // texts.
    const QString a = EncryptString("123456789012", "tolmera", 12);
    const QString b = EncryptString("123456789012", "tolmera", 12);
    EXPECT_NE(a, b);
    EXPECT_EQ(DecryptString(a, "tolmera", 12), DecryptString(b, "tolmera", 12));
}

TEST_F(StringCryptTest, UnreadableValuesAreNotAvailable)
{
    const QString sealed = EncryptString("123456789012", "tolmera", 12);
    ASSERT_FALSE(sealed.isEmpty());

    QString tampered = sealed;
    // The middle lies behind the prefix and before any padding, so the changed text is still valid
    // base64 and only the authentication can refuse it. Choosing between A and B makes sure the
    // character really changes.
    const qsizetype mid = tampered.size() / 2;
    tampered[mid] = tampered[mid] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');

    // Each value fails at a different point: authentication, prefix, base64 decoding, minimum
    // length, format version. The last one loses exactly one base64 group of four characters, so
    // it still decodes but its end is missing.
    const QString values[] = {
        tampered,
        "Zx81AbQ93kLm",                   // a value written by the earlier library
        "TV1:not base64!",
        "TV1:" + QString::fromLatin1(QByteArray(10, 'x').toBase64()), // shorter than nonce and tag
        "TV2:" + sealed.mid(4),           // another format version
        sealed.left(sealed.size() - 4),
    };
    for (const QString &v : values) {
        SCOPED_TRACE(v.toStdString());
        const StringCryptResult r = DecryptStringEx(v, "tolmera", 8);
        EXPECT_FALSE(r.available);
        EXPECT_TRUE(r.text.isEmpty());
    }

    // Another key cannot open it either.
    SetStringCrypt(std::make_shared<AesGcmStringCrypt>("another key"));
    EXPECT_FALSE(DecryptStringEx(sealed, "tolmera", 12).available);
}

TEST_F(StringCryptTest, OutputLimitOf256Characters)
{
    // 200 bytes of UTF-8 seal into more than 256 characters of base64.
    const StringCryptResult r = EncryptStringEx(QString(200, QLatin1Char('x')), "k", 0);
    // The 200 bytes alone need 268 base64 characters, before prefix, nonce and tag are added. An
    // oversized result is refused whole and not cut, because a cut one could not be opened again.
    EXPECT_FALSE(r.available);
    EXPECT_TRUE(r.text.isEmpty());
    EXPECT_FALSE(EncryptStringEx(QString(257, QLatin1Char('1')), "k", 0).available);

    auto fake = std::make_shared<FakeCrypt>();
    // The fake reports success with 257 characters, one too many, so the refusal below comes from
    // DecryptStringEx and not from the library object.
    fake->output = QString(257, QLatin1Char('o'));
    SetStringCrypt(fake);
    EXPECT_FALSE(DecryptStringEx("x", "", 0).available);
}

TEST(StringCryptPlainTest, BlankTextsNeverReachTheLibrary)
{
    auto fake = std::make_shared<FakeCrypt>();
    SetStringCrypt(fake);
    // A null string, blanks and control characters all count as blank, in both directions.
    for (const QString &blank : {QString(), QString("   "), QString("\t\r\n")}) {
        const StringCryptResult e = EncryptStringEx(blank, "tolmera", 8);
        const StringCryptResult d = DecryptStringEx(blank, "tolmera", 8);
        EXPECT_TRUE(e.text.isEmpty());
        EXPECT_TRUE(d.text.isEmpty());
        EXPECT_FALSE(e.available);
        EXPECT_FALSE(d.available);
    }
    EXPECT_EQ(fake->calls, 0);

    // Only the answer 1 counts as success.
    EXPECT_EQ(EncryptString(" x ", "", 0), "out");
    fake->answer = 2;
    // The fake still fills in "out" here; the caller gets an empty text because the answer is not
    // 1.
    EXPECT_EQ(EncryptString("x", "", 0), "");
    EXPECT_EQ(fake->calls, 2);
    SetStringCrypt(nullptr);
}

TEST(StringCryptPlainTest, WithoutAKeyNothingIsAvailable)
{
    AesGcmStringCrypt none;
    // Starts filled so that the test can see Execute clear the output when it fails.
    QString out = "stale";
    EXPECT_FALSE(none.hasKey());
    EXPECT_EQ(none.Execute("123", IStringCrypt::OpEncrypt, out), 0);
    EXPECT_TRUE(out.isEmpty());

    AesGcmStringCrypt empty("");
    EXPECT_FALSE(empty.hasKey());

    AesGcmStringCrypt keyed("k1");
    EXPECT_EQ(keyed.Execute("123", 159, out), 0);   // unknown operation
    // The sealed text in out is the input of the decryption below, so the test stops here if
    // sealing fails.
    ASSERT_EQ(keyed.Execute("123", IStringCrypt::OpEncrypt, out), 1);
    QString back;
    EXPECT_EQ(keyed.Execute(out, IStringCrypt::OpDecrypt, back), 1);
    EXPECT_EQ(back, "123");
    keyed.setKey("");
    EXPECT_EQ(keyed.Execute(out, IStringCrypt::OpDecrypt, back), 0);
}

TEST(StringCryptPlainTest, KeyFromTheEnvironment)
{
    // The variable may be set on the machine running the tests, so it is removed before the case
    // without a key.
    qunsetenv(AesGcmStringCrypt::KeyEnvironmentVariable);
    EXPECT_FALSE(AesGcmStringCrypt::fromEnvironment()->hasKey());
    SetStringCrypt(nullptr);
    EXPECT_FALSE(EncryptStringEx("123", "tolmera", 8).available);

    qputenv(AesGcmStringCrypt::KeyEnvironmentVariable, "env key");
    SetStringCrypt(nullptr); // the default is made again from the environment
    const QString sealed = EncryptString("123", "tolmera", 8);
    ASSERT_FALSE(sealed.isEmpty());
    // A separate object given the same key text can open the value, so nothing but that text has
    // to be shared between sender and receiver.
    AesGcmStringCrypt sameKey("env key");
    QString back;
    EXPECT_EQ(sameKey.Execute(sealed, IStringCrypt::OpDecrypt, back), 1);
    EXPECT_EQ(back, "123");
    // The variable goes before the object is dropped, so a default made for a later test does not
    // pick up this key.
    qunsetenv(AesGcmStringCrypt::KeyEnvironmentVariable);
    SetStringCrypt(nullptr);
}

} // namespace
