/*
 * Runs text and bytes through the cp932 functions and compares the results with hex literals, so
 * the expected side mostly stays independent of the converter. The same text goes to encode,
 * decode, byteLength and the canEncode checks, which have to agree with one another. Further tests
 * cover text CP932 cannot hold, damaged bytes, cutting to a byte limit and concurrent calls.
 */
#include "platform/os/Cp932.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

struct Mapping {
    const char16_t *text;
    const char *bytes; // hex
};

// Characters whose CP932 form differs from plain Shift_JIS or lies in the
// vendor extensions; a wrong table loses exactly these.
const Mapping kMappings[] = {
    {u"－", "817c"},   // full-width hyphen-minus
    {u"～", "8160"},   // full-width tilde
    {u"①", "8740"},   // circled digit (NEC row 13)
    {u"⑳", "8753"},
    {u"㈱", "878a"},   // parenthesised "kabushiki"
    {u"髙", "fbfc"},   // IBM extension kanji
    {u"∥", "8161"},
    {u"￢", "81ca"},
    {u"ｱ", "b1"},      // half-width katakana: one byte
    {u"A", "41"},
    {u"\\", "5c"},
    {u"あ漢", "82a08abf"},
};

} // namespace

TEST(Cp932, EncodesVendorCharactersToTheirWindowsBytes)
{
    for (const Mapping &m : kMappings) {
        const QString text = QString::fromUtf16(m.text);
        // Starts at the opposite of the expected result, so the check below also proves that
        // encode sets the flag.
        bool lossless = false;
        EXPECT_EQ(cp932::encode(text, &lossless), hex(m.bytes)) << qPrintable(text);
        EXPECT_TRUE(lossless) << qPrintable(text);
        EXPECT_EQ(cp932::decode(hex(m.bytes)), text) << m.bytes;
        EXPECT_EQ(cp932::byteLength(text), hex(m.bytes).size()) << qPrintable(text);
        // One UTF-16 unit is a whole character here, because no row uses a surrogate pair.
        EXPECT_TRUE(cp932::canEncode(text.at(0))) << qPrintable(text);
    }
}

TEST(Cp932, RoundTripsMixedJapaneseText)
{
    const QString text = QStringLiteral("－～①㈱髙 株式会社ﾃｽﾄ 123");
    bool lossless = false;
    const QByteArray bytes = cp932::encode(text, &lossless);
    EXPECT_TRUE(lossless);
    // The joined literals read 817c 8160 8740 878a fbfc: five characters of two bytes each, hence
    // the ten.
    EXPECT_EQ(bytes.left(10), hex("817c8160874087" "8afbfc"));
    EXPECT_EQ(cp932::decode(bytes), text);
    EXPECT_EQ(cp932::byteLength(text), bytes.size());
    EXPECT_TRUE(cp932::canEncodeAll(text));
}

TEST(Cp932, UnmappableCharactersBecomeQuestionMarks)
{
    struct Case {
        const char16_t *text;
        const char *bytes;
    };
    const Case cases[] = {
        {u"a€b", "613f62"},
        {u"é", "3f"},
        {u"한글", "3f3f"},
        {u"x𠮷y", "783f79"},   // a surrogate pair is one character, one "?"
        {u"株€", "8a943f"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        bool lossless = true;
        EXPECT_EQ(cp932::encode(text, &lossless), hex(c.bytes)) << qPrintable(text);
        EXPECT_FALSE(lossless) << qPrintable(text);
        // The length counts the substitute, not the source: x𠮷y is four UTF-16 units but three
        // bytes.
        EXPECT_EQ(cp932::byteLength(text), hex(c.bytes).size()) << qPrintable(text);
        EXPECT_FALSE(cp932::canEncodeAll(text)) << qPrintable(text);
    }
    // 𠮷 is passed as one code point, since it does not fit a single QChar; € does.
    EXPECT_FALSE(cp932::canEncode(U'\U00020BB7'));
    EXPECT_FALSE(cp932::canEncode(QChar(u'€')));
}

TEST(Cp932, LoneSurrogatesAreUnmappable)
{
    QString text = QStringLiteral("a");
    text += QChar(0xD842);   // high surrogate without its low half
    text += QStringLiteral("b");
    // The unit after the first lone surrogate is an ordinary "b", which must survive: the bad half
    // alone turns into "?", giving four bytes for four units.
    text += QChar(0xDFB7);   // low surrogate alone at the end
    bool lossless = true;
    EXPECT_EQ(cp932::encode(text, &lossless), QByteArray("a?b?"));
    EXPECT_FALSE(lossless);
    EXPECT_EQ(cp932::byteLength(text), 4);
    EXPECT_FALSE(cp932::canEncode(QChar(0xD842)));
}

TEST(Cp932, DecodesBrokenBytesToReplacementCharacters)
{
    const QChar bad(QChar::ReplacementCharacter);
    EXPECT_EQ(cp932::decode(hex("4181")), QStringLiteral("A") + bad);          // lead byte cut off
    EXPECT_EQ(cp932::decode(hex("418a94")), QStringLiteral("A株"));
    // 0x80 is no lead byte, so the 0x41 after it must be decoded as "A" and not swallowed as a
    // second byte.
    EXPECT_EQ(cp932::decode(hex("80" "41")), QString(bad) + QStringLiteral("A"));
    EXPECT_TRUE(cp932::decode(QByteArray()).isEmpty());
}

TEST(Cp932, CharacterReferencesKeepWhatCp932Lacks)
{
    struct Case {
        const char16_t *text;
        const char *expected;
    };
    // The numbers are decimal code points: € is U+20AC, 8364, and 𠮷 is U+20BB7, 134071, one
    // reference for its two surrogates.
    const Case cases[] = {
        {u"ABC", "ABC"},
        {u"a€b", "a&#8364;b"},
        {u"𠮷野家", "&#134071;野家"},
        {u"－①髙한", "－①髙&#54620;"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString expected = QString::fromUtf8(c.expected);
        EXPECT_EQ(cp932::replaceWithCharRefs(text), expected) << qPrintable(text);
        bool lossless = false;
        EXPECT_EQ(cp932::encodeWithCharRefs(text), cp932::encode(expected, &lossless)) << qPrintable(text);
        EXPECT_TRUE(lossless);
    }
}

TEST(Cp932, LeftBytesNeverSplitsACharacter)
{
    struct Case {
        const char16_t *text;
        int max;
        const char16_t *expected;
    };
    // With two bytes per kana, a limit of 3 leaves one byte unused after あ, while 4 is filled
    // exactly by あい.
    const Case cases[] = {
        {u"あいう", 3, u"あ"},
        {u"あいう", 4, u"あい"},
        {u"ｱあ", 3, u"ｱあ"},
        {u"ｱあ", 2, u"ｱ"},
        {u"ab𠮷c", 3, u"ab𠮷"},   // the unmappable pair counts one byte, as its "?"
        {u"abc", 0, u""},
        {u"abc", 10, u"abc"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(cp932::leftBytes(text, c.max), QString::fromUtf16(c.expected))
            << qPrintable(text) << " " << c.max;
    }
}

TEST(Cp932, LeadBytes)
{
    // Both ends of the two lead ranges, 81 to 9F and E0 to FC; the values below include their
    // direct neighbours 80, A0, DF and FD.
    for (unsigned b : {0x81u, 0x9Fu, 0xE0u, 0xFCu})
        EXPECT_TRUE(cp932::isLeadByte(b)) << b;
    for (unsigned b : {0x00u, 0x41u, 0x80u, 0xA0u, 0xB1u, 0xDFu, 0xFDu})
        EXPECT_FALSE(cp932::isLeadByte(b)) << b;
}

TEST(Cp932, ConvertsFromSeveralThreadsAtOnce)
{
    const QString text = QStringLiteral("－～①㈱髙€テスト");
    // Worked out before any thread starts, as the reference for the concurrent results. The €
    // makes the substitution path run too, so decoding gives "?" there and not the original text.
    const QByteArray expected = cp932::encode(text);
    const QString decoded = cp932::decode(expected);
    ASSERT_EQ(decoded, QString(text).replace(QStringLiteral("€"), QStringLiteral("?")));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                if (cp932::encode(text) != expected || cp932::decode(expected) != decoded)
                    ++failures;
                if (cp932::byteLength(text) != expected.size())
                    ++failures;
            }
        });
    }
    // The threads use the locals above by reference, so they must end before the count is read and
    // the function returns.
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}
