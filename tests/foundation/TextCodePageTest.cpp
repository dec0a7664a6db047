/*
 * Checks how the encoding of a text is guessed from its bytes and how files are read with that
 * guess. DetectTextCodePage sorts a byte sample by marks, escape sequences and byte pairs into a
 * code page number, and LastDetectedCodePage keeps the latest result. GetFileEncoding turns the
 * first 512 bytes of a file into an encoding, and AssignFileAutoEncoding joins path and encoding
 * for reading. The file tests write real files into a temporary folder, and a random run checks
 * that no unexpected number comes out.
 */
#include "foundation/TextCodePage.h"

#include "platform/os/Cp932.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <random>

namespace {

// Samples with zero bytes are written in hex, because a QByteArray made from a plain C string
// would end at the first zero.
QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

struct DetectCase {
    const char *name;
    QByteArray bytes;
    int expected;
};

TEST(TextCodePageTest, DetectsByTheByteRules)
{
    const QByteArray utf8Jp = QStringLiteral("日本語のテキストです。").toUtf8();
    const QByteArray sjisKanji = cp932::encode(QStringLiteral("漢字のテキストです。"));
    // A mark counts only when more bytes follow it. Result 2 means that Japanese encodings remain
    // possible but none is proved: 8E B1 is a valid pair in both Shift_JIS and EUC-JP, while 8E 40
    // fits only Shift_JIS and gives 932. UTF-8 found without a mark gives 65002, with a mark
    // 65001. A pair at the very end is not looked at, so 88 9F there leaves 1252.
    const DetectCase cases[] = {
        {"empty", {}, 0},
        {"plain ascii", "hello, world\r\n", 1252},
        {"control byte", hex("41420341424344"), 0},
        {"byte FF", hex("4142FF41424344"), 0},
        {"utf-16 le mark", hex("FFFE410042"), 1200},
        {"utf-16 be mark", hex("FEFF004100"), 1201},
        {"utf-16 le mark, 2 bytes only", hex("FFFE"), 1252},
        {"utf-8 mark", hex("EFBBBF41"), 65001},
        {"utf-8 mark, 3 bytes only", hex("EFBBBF"), 2},
        {"iso-2022-jp $B", QByteArray("ab\x1B$B4A\x1B(B"), 50220},
        {"iso-2022-jp $@", QByteArray("\x1B$@4A\x1B(Bxx"), 50220},
        {"other escape", QByteArray("\x1B(Iabcdef"), 1252},
        {"shift_jis kanji", sjisKanji, 932},
        {"8E then A1..DF undecided", hex("8EB18EB2414243"), 2},
        {"8E then 40", hex("8E40414243"), 932},
        {"A1..DF then F0", hex("B1F0414243"), 20932},
        {"A1..DF then E5", hex("B1E5414243"), 20932},
        {"A1..DF then 9F", hex("B19F414243"), 932},
        {"A1..DF then A0 decides nothing", hex("B1A0414243"), 1252},
        {"F0..FE", hex("F5A1414243"), 20932},
        {"E0..EF then 50", hex("E050414243"), 932},
        {"E0..EF then FD", hex("E0FD414243"), 20932},
        {"japanese utf-8 without mark", utf8Jp, 65002},
        {"half-width katakana only", hex("B1B2B3B4B5B6B7B8"), 2},
        {"latin-1 letter in utf-8 stays undecided", QByteArray("caf\xC3\xA9 au lait"), 2},
        {"last two bytes never lead", QByteArray("abcd\x88\x9F"), 1252},
    };
    for (const DetectCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetectTextCodePage(c.bytes), c.expected);
    }
}

TEST(TextCodePageTest, LengthLimitsTheSampleAndLastResultIsKept)
{
    // The ASCII part is exactly 11 bytes long, so a limit of 11 stops just before the first kanji.
    // A limit beyond the end takes the whole text.
    const QByteArray bytes = QByteArray("plain text ") + cp932::encode(QStringLiteral("漢字"));
    EXPECT_EQ(DetectTextCodePage(bytes, 11), 1252);
    EXPECT_EQ(LastDetectedCodePage(), 1252);
    EXPECT_EQ(DetectTextCodePage(bytes, 1000), 932);
    EXPECT_EQ(LastDetectedCodePage(), 932);
    // An empty sample leaves the last result alone.
    EXPECT_EQ(DetectTextCodePage(bytes, 0), 0);
    EXPECT_EQ(LastDetectedCodePage(), 932);
}

class TextCodePageFileTest : public ::testing::Test {
protected:
    // The file is closed when f goes out of scope, so the content is on disk once the path is
    // returned. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    QString write(const char *name, const QByteArray &bytes)
    {
        const QString path = QDir(m_tmp.path()).filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir m_tmp;
};

TEST_F(TextCodePageFileTest, FilesAreReadWithTheirEncoding)
{
    const QString text = QStringLiteral("仕訳テキスト、ｶﾀｶﾅ\r\n2行目");
    QByteArray halfKanaSjis = cp932::encode(QStringLiteral("ｱｲｳｴｵｶｷｸｹｺ"));
    // codePage is what GetFileEncoding must report, which differs from the raw detection: an empty
    // file and UTF-8 without a mark both give 65001 here, not 0 and 65002.
    struct FileCase {
        const char *name;
        QByteArray bytes;
        int codePage;
        QString readBack;
    } cases[] = {
        {"empty.txt", {}, 65001, QString()},
        {"bom8.txt", Utf8Preamble + text.toUtf8(), 65001, text},
        {"plain8.txt", text.toUtf8(), 65001, text},
        {"sjis.txt", cp932::encode(text), 932, text},
        // A UTF-16 file is read as UTF-16 by its mark, either byte order.
        {"le16.txt", Utf16LeEncoding().preamble() + Utf16LeEncoding().getBytes(text), 1200, text},
        {"be16.txt", Utf16BeEncoding().preamble() + Utf16BeEncoding().getBytes(text), 1201, text},
        // Shift_JIS half-width katakana only (undecided, not UTF-8) is read as CP932.
        {"halfkana.txt", halfKanaSjis, 932, QStringLiteral("ｱｲｳｴｵｶｷｸｹｺ")},
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.name, c.bytes);
        EXPECT_EQ(GetFileEncoding(path).codePage(), c.codePage);
        const TAutoEncodedTextFile f = AssignFileAutoEncoding(path, 932);
        EXPECT_EQ(f.fileName, path);
        // The mark at the start of a file is not part of the text, and the CR LF inside it stays
        // as it is.
        EXPECT_EQ(f.readAll(), c.readBack);
    }
    // A missing file gives the UTF-8 answer without an exception; only the attempt to read it
    // fails.
    EXPECT_EQ(GetFileEncoding(QDir(m_tmp.path()).filePath("missing.txt")).codePage(), 65001);
    EXPECT_THROW(AssignFileAutoEncoding(QDir(m_tmp.path()).filePath("missing.txt")).readAll(), std::runtime_error);
}

TEST_F(TextCodePageFileTest, OnlyTheFirst512BytesDecide)
{
    // Four characters of two bytes each make 8 bytes. Behind 504 letters they end exactly at byte
    // 512 and are seen; behind 512 letters they start just outside the sample, which then looks
    // like plain ASCII and is taken as UTF-8.
    const QByteArray sjis = cp932::encode(QStringLiteral("漢字かな"));
    const QString late = write("late.txt", QByteArray(512, 'a') + sjis);
    const QString early = write("early.txt", QByteArray(504, 'a') + sjis);
    EXPECT_EQ(GetFileEncoding(late), Utf8Encoding());
    EXPECT_EQ(GetFileEncoding(early), SjisEncoding());

    QByteArray head;
    EXPECT_TRUE(ReadFileHead(late, 512, head));
    EXPECT_EQ(head.size(), 512);
    EXPECT_TRUE(ReadFileHead(early, 4096, head));
    EXPECT_EQ(head.size(), 504 + sjis.size());
    // head still holds bytes from the call before, so the check below shows that a failed read
    // empties it.
    EXPECT_FALSE(ReadFileHead(QDir(m_tmp.path()).filePath("none"), 512, head));
    EXPECT_TRUE(head.isEmpty());
}

TEST(TextCodePageFuzzTest, RandomSamplesNeverCrash)
{
    // The fixed seed gives the same samples on every run, so a failure can be repeated.
    std::mt19937 rng(26);
    const int allowed[] = {0, 2, 932, 1200, 1201, 1252, 20932, 50220, 65001, 65002};
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes(int(rng() % 40), '\0');
        // About a quarter of the bytes become 1B or 24, the escape character and the dollar sign,
        // so that escape sequences turn up often enough, also cut off at the end.
        for (char &b : bytes)
            b = char(rng() % 4 == 0 ? 0x1B + rng() % 2 * 0x09 : rng());
        // Samples have at most 39 bytes but the limit goes up to 47, so limits beyond the end are
        // tried too.
        const int r = DetectTextCodePage(bytes, int(rng() % 48));
        EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), r), std::end(allowed)) << r;
    }
}

} // namespace
