/*
 * Checks the byte-level conversions between Shift_JIS, JIS and EUC-JP, together with katakana
 * widening, Base64, MIME header words and web form encoding. Shift_JIS is the common form: JIS and
 * EUC texts are converted to and from it, and the header functions take and return it. Most tests
 * compare exact bytes, because the result is a byte stream and not a QString. The last two deal
 * with broken input, which may raise EPzConvError but no other exception.
 */
#include "foundation/PzConv.h"

#include "platform/os/Cp932.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <random>

namespace {

// The converter works on bytes, so readable test texts are encoded to code page 932 first.
QByteArray sj(const QString &text)
{
    return cp932::encode(text);
}

// For byte sequences that are clearer, or only possible, as hex digits, such as cut-off
// characters.
QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

TEST(PzConvTest, ShiftJisToJisClosesKanjiWithTheChosenEscape)
{
    // A kanji run opens with ESC $ B and is closed again even when the text ends with it, so the
    // output always returns to single-byte mode.
    TxPzConv conv;
    EXPECT_EQ(conv.SJisToJis(sj(QStringLiteral("漢字abc"))), QByteArray("\x1B$B4A;z\x1B(Babc"));
    EXPECT_EQ(conv.SJisToJis(sj(QStringLiteral("abc漢字"))), QByteArray("abc\x1B$B4A;z\x1B(B"));
    // Only the closing escape changes, from ESC ( B to ESC ( J; the kanji bytes stay the same.
    conv.SetJisByteCodeType(btRoman);
    EXPECT_EQ(conv.SJisToJis(sj(QStringLiteral("漢字abc"))), QByteArray("\x1B$B4A;z\x1B(Jabc"));
    EXPECT_TRUE(conv.SJisToJis(QByteArray()).isEmpty());
}

TEST(PzConvTest, JisAndEucRoundTripThroughShiftJis)
{
    TxPzConv conv;
    // With ktNone half-width katakana are not widened, so a conversion there and back can give the
    // same bytes.
    conv.SetJisKanaConvType(ktNone);
    const QString texts[] = {QStringLiteral("消費税の申告書 abc 123"), QStringLiteral("東京都千代田区　①㈱"),
                             QStringLiteral("ア゛ー。「」")};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QByteArray s = sj(text);
        // Both ways back must restore the input exactly, including the circled digit and the
        // bracketed sign.
        EXPECT_EQ(conv.JisToSJis(conv.SJisToJis(s)), s);
        EXPECT_EQ(conv.EucToSJis(conv.SJisToEuc(s)), s);
    }
    // EUC-JP half-width katakana carry the 8E prefix both ways.
    EXPECT_EQ(conv.SJisToEuc(hex("B1DE41")), hex("8EB18EDE41"));
    // Each katakana byte has its own prefix: B1 DE becomes 8E B1 8E DE, while the ASCII byte 41
    // stays bare.
    EXPECT_EQ(conv.EucToSJis(hex("8EB18EDE41")), hex("B1DE41"));
    // EUC is the JIS code with the high bit set in both bytes: 34 41 becomes B4 C1.
    EXPECT_EQ(conv.SJisToEuc(sj(QStringLiteral("漢"))), hex("B4C1"));
}

TEST(PzConvTest, JisToShiftJisCopiesUnknownEscapes)
{
    TxPzConv conv;
    EXPECT_EQ(conv.JisToSJis(QByteArray("\x1B(Iab\x1B$B4A\x1B(Jc")), QByteArray("\x1B(Iab") + sj("漢") + "c");
    // A lone last byte inside kanji is dropped.
    EXPECT_EQ(conv.JisToSJis(QByteArray("\x1B$B4A4")), sj("漢"));
}

TEST(PzConvTest, WideningModes)
{
    // withDaku merges a voiced or semi-voiced mark into the letter before it where a combined
    // letter exists, sepaDaku keeps it as a full-width character of its own. "a" has no combined
    // form, so both columns agree there.
    struct Case {
        const char *name;
        QString half;
        QString withDaku;
        QString sepaDaku;
    } cases[] = {
        {"ga", QStringLiteral("ｶﾞ"), QStringLiteral("ガ"), QStringLiteral("カ゛")},
        {"pa", QStringLiteral("ﾊﾟ"), QStringLiteral("パ"), QStringLiteral("ハ゜")},
        {"vu", QStringLiteral("ｳﾞ"), QStringLiteral("ヴ"), QStringLiteral("ウ゛")},
        {"a with mark stays apart", QStringLiteral("ｱﾞ"), QStringLiteral("ア゛"), QStringLiteral("ア゛")},
        {"lone mark", QStringLiteral("ﾞ"), QStringLiteral("゛"), QStringLiteral("゛")},
        {"ends in ka", QStringLiteral("xｶ"), QStringLiteral("xカ"), QStringLiteral("xカ")},
        {"do and bo", QStringLiteral("ﾄﾞﾎﾞﾂﾞ"), QStringLiteral("ドボヅ"), QStringLiteral("ト゛ホ゛ツ゛")},
        {"kanji kept", QStringLiteral("漢ｷ"), QStringLiteral("漢キ"), QStringLiteral("漢キ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TxPzConv::HanToZenKanaDaku(sj(c.half)), sj(c.withDaku));
        EXPECT_EQ(TxPzConv::HanToZenKanaSepa(sj(c.half)), sj(c.sepaDaku));
    }
    // Every half-width katakana widens to the standard full-width form.
    const QString half = QStringLiteral("｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ");
    const QString full = QStringLiteral("。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜");
    EXPECT_EQ(TxPzConv::HanToZenKanaSepa(sj(half)), sj(full));
    // A trail byte in the katakana range is no katakana (ｱ's byte B1 after 83).
    EXPECT_EQ(TxPzConv::HanToZenKanaDaku(hex("83B1")), hex("83B1"));

    TxPzConv conv;
    conv.SetJisKanaConvType(ktNone);
    // Nothing is widened and no escape is added: the two katakana bytes come out as they went in.
    EXPECT_EQ(conv.SJisToJis(sj(QStringLiteral("ｶﾞ"))), sj(QStringLiteral("ｶﾞ")));
    conv.SetJisKanaConvType(ktZenSepaDaku);
    // The widening happens on the way to JIS, so the text comes back as full-width letters with
    // the mark still apart.
    EXPECT_EQ(conv.JisToSJis(conv.SJisToJis(sj(QStringLiteral("ｶﾞ")))), sj(QStringLiteral("カ゛")));
}

TEST(PzConvTest, Base64FollowsTheRfc)
{
    // Lengths 1, 2 and 3 cover both paddings and none. The zero bytes show that the length counts,
    // not a terminator: FF 00 FF gives "/wD/", and the 00 left over gives "AA==".
    TxPzConv conv;
    struct Case {
        QByteArray plain;
        QByteArray encoded;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
        {QByteArray(3, '\0'), "AAAA"}, {hex("FF00FF00"), "/wD/AA=="}, {hex("4100"), "QQA="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encoded.toStdString());
        EXPECT_EQ(conv.B64Encode(c.plain), c.encoded);
        EXPECT_EQ(conv.B64Decode(c.encoded), c.plain);
    }
    // Line breaks take no place in a group.
    EXPECT_EQ(conv.B64Decode("Zm9v\r\nYmFy"), QByteArray("foobar"));
}

TEST(PzConvTest, MimeHeaderWords)
{
    TxPzConv conv;
    // The subject holds half-width katakana. The header comes back with full-width ones and merged
    // marks, so this round trip does not restore the same bytes.
    const QByteArray subject = sj(QStringLiteral("決算ﾃﾞｰﾀ送付"));
    const QByteArray word = conv.MIMEHeaderEncode(subject);
    EXPECT_TRUE(word.startsWith("=?ISO-2022-JP?B?"));
    EXPECT_TRUE(word.endsWith("?="));
    EXPECT_EQ(conv.MIMEHeaderDecode(word), sj(QStringLiteral("決算データ送付")));
    // The marker is read without regard to case; blanks between words are kept.
    QByteArray lowerWord = word;
    // Only the marker is put in small letters. The Base64 part must keep its case, as case carries
    // data there.
    lowerWord.replace("=?ISO-2022-JP?B?", "=?iso-2022-jp?b?");
    EXPECT_EQ(conv.MIMEHeaderDecode("Re: " + word + " " + lowerWord),
              "Re: " + sj(QStringLiteral("決算データ送付")) + " " + sj(QStringLiteral("決算データ送付")));
    // Text without a double-byte character stays as it is.
    EXPECT_EQ(conv.MIMEHeaderEncode(hex("41B1DE42")), hex("41B1DE42"));
    // A stray "?=" in plain text is copied; an unclosed word is dropped.
    EXPECT_EQ(conv.MIMEHeaderDecode("Why?= no"), QByteArray("Why?= no"));
    EXPECT_EQ(conv.MIMEHeaderDecode("a =?ISO-2022-JP?B?GyRCNEEbKEI"), QByteArray("a "));
}

TEST(PzConvTest, WebForms)
{
    TxPzConv conv;
    // Blanks become a plus and the double-byte character is written as lower-case hex; the other
    // characters in this text pass unchanged.
    EXPECT_EQ(conv.WebEncode(QByteArray("a b&c=d%+") + sj("漢")), QByteArray("a+b&c=d%+%8a%bf"));
    // Decoding accepts hex digits in either case: %8A and %bf together give one character.
    EXPECT_EQ(conv.WebDecode("a+b&c=d%8A%bf"), QByteArray("a b&c=d") + sj("漢"));
    // An encoded plus is a plus, a plain plus a blank.
    EXPECT_EQ(conv.WebDecode("1%2B1+2"), QByteArray("1+1 2"));
    // Two characters that are no hex digits count as zero and give one null byte. An escape cut
    // short throws instead, as the next test shows.
    EXPECT_EQ(conv.WebDecode("%zz"), QByteArray(1, '\0'));
}

TEST(PzConvTest, MalformedInputThrowsADefinedError)
{
    TxPzConv conv;
    // Most cases end in the middle of a character or escape. The others are complete but not
    // valid: F0 9F has no place in EUC, B4 41 has a second byte without the high bit, and F0 lies
    // above the JIS range. Each run is wrapped in a lambda, so the throw happens inside
    // EXPECT_THROW.
    const struct {
        const char *name;
        std::function<QByteArray()> run;
    } cases[] = {
        {"sjis lead byte last (jis)", [&] { return conv.SJisToJis(hex("418A")); }},
        {"sjis lead byte last (euc)", [&] { return conv.SJisToEuc(hex("8A")); }},
        {"sjis outside euc", [&] { return conv.SJisToEuc(hex("F09F")); }},
        {"euc byte last", [&] { return conv.EucToSJis(hex("41B4")); }},
        {"euc byte then ascii", [&] { return conv.EucToSJis(hex("B441")); }},
        {"percent at end", [&] { return conv.WebDecode("ab%4"); }},
        {"jis trail out of range", [&] { return conv.JisToSJis(QByteArray("\x1B$B\x34\xF0")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.run(), EPzConvError);
    }
}

TEST(PzConvTest, RandomBytesNeverCrash)
{
    // The seed is fixed, so each run produces the same bytes and a failure can be repeated.
    std::mt19937 rng(150);
    // 24 characters, the number used in the modulo below; a change to the string must change that
    // too. About one byte in three is drawn from it, so that escapes and header markers turn up
    // far more often than by pure chance.
    const char *alphabet = "=?ISO-2022-JP?B?%+ \x1B$B(J";
    for (int round = 0; round < 5000; ++round) {
        // Lengths run from 0 to 23, so empty input is covered too.
        QByteArray bytes(int(rng() % 24), '\0');
        for (char &b : bytes)
            b = rng() % 3 == 0 ? alphabet[rng() % 24] : char(rng());
        // The three values 0 to 2 are cast to the katakana modes.
        for (int kana = 0; kana < 3; ++kana) {
            TxPzConv conv;
            conv.SetJisKanaConvType(TJisKanaConvType(kana));
            for (auto op : {&TxPzConv::JisToSJis, &TxPzConv::SJisToJis, &TxPzConv::EucToSJis, &TxPzConv::SJisToEuc,
                            &TxPzConv::B64Decode, &TxPzConv::MIMEHeaderEncode, &TxPzConv::MIMEHeaderDecode,
                            &TxPzConv::WebDecode}) {
                // EPzConvError is an accepted outcome for random bytes. Another exception would
                // leave the loop and fail the test.
                try {
                    (conv.*op)(bytes);
                } catch (const EPzConvError &) {
                }
            }
        }
    }
}

} // namespace
