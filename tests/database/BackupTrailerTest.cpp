// The description block at the end of a backup file.
#include "database/BackupTrailer.h"
#include "foundation/AppendedText.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <ostream>

// Readable failure output for the block's values.
void PrintTo(const TZaimuInf &AInf, std::ostream *AOut)
{
    *AOut << '{' << AInf.Shougou.toStdString() << '|' << AInf.Kishu.toStdString() << '|' << AInf.Kimatu.toStdString()
          << '|' << AInf.SiwakeCnt << '|' << AInf.TotalSiwakeCnt << '|' << AInf.DataVersion.toStdString() << '|'
          << AInf.GassanKbn << '|' << AInf.UseMyNumberKbn << '}';
}

namespace {

// Fills the buffer with a repeating pattern: 7, 38, 69 and so on, wrapping from 255 at index 8 to
// 30 at index 9. As 31 is odd, all 256 byte values occur before it repeats, so a lost, added or
// altered byte shows up in a comparison.
QByteArray backupBytes(qint64 size)
{
    QByteArray b(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        b[i] = char((i * 31 + 7) & 0xFF);
    return b;
}

// Encodes each UTF-16 code unit as two bytes, low byte first on any host and with no byte order
// mark: "A" becomes 41 00. The tests use it to build expected bytes without calling the code under
// test.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes(text.size() * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text[i].unicode(), bytes.data() + 2 * i);
    return bytes;
}

// A complete set of values. It is the input for written blocks and also the prefill for results,
// where a value left over from before the call would be noticed. The name holds both a full-width
// and an ASCII equals sign.
TZaimuInf sample()
{
    TZaimuInf inf;
    inf.Shougou = QStringLiteral("株式会社＝テスト=商事");
    inf.Kishu = QStringLiteral("2024/04/01");
    inf.Kimatu = QStringLiteral("2025/03/31");
    inf.SiwakeCnt = 1234;
    inf.TotalSiwakeCnt = 1300;
    inf.DataVersion = QStringLiteral("17.0.0");
    inf.GassanKbn = 2;
    inf.UseMyNumberKbn = 1;
    return inf;
}

class BackupTrailerTest : public ::testing::Test {
protected:
    QString write(const QByteArray &bytes)
    {
        // The path is the same on every call and the file is truncated, so tests that loop replace
        // the previous round's file. The file object closes on return, which flushes the bytes
        // before the caller uses the path.
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("tvacc2.fbk"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QTemporaryDir m_dir;
};

TEST_F(BackupTrailerTest, WrittenBlockIsReadBackAndCutToTheExactBackupLength)
{
    const QByteArray backup = backupBytes(100000);
    const QString file = write(backup);
    ASSERT_TRUE(AddZaimuInfToBackupFile(file, sample()));

    const QByteArray withBlock = read(file);
    EXPECT_EQ(withBlock.left(backup.size()), backup);
    // Pins the stored layout byte for byte: a marker line, then eight KEY=value lines in this
    // order, each ended by CR LF. DATAVARSION is the spelling in the file, so correcting it would
    // break this format.
    EXPECT_EQ(withBlock.mid(backup.size()), utf16le(QStringLiteral(
        "## CorvaneZone\r\nSHOUGOU=株式会社＝テスト=商事\r\nKISHU=2024/04/01\r\nKIMATU=2025/03/31\r\n"
        "SIWAKE=1234\r\nTOTALSIWAKE=1300\r\nDATAVARSION=17.0.0\r\nGASSAN=2\r\nUSEMYNUMBER=1\r\n")));

    TZaimuInf got;
    EXPECT_EQ(GetZaimuInfFromBackupFile(file, got), 1);
    EXPECT_EQ(got, sample()); // "=" inside a value is kept
    EXPECT_EQ(read(file), withBlock) << "reading without the cut flag changes nothing";

    // With the cut flag the values are still returned, but the file shrinks back to the backup
    // alone. The next read therefore finds no block, returns 0 and clears the values that got
    // still holds from this call.
    EXPECT_EQ(GetZaimuInfFromBackupFile(file, got, true), 1);
    EXPECT_EQ(read(file), backup);
    EXPECT_EQ(GetZaimuInfFromBackupFile(file, got), 0);
    EXPECT_EQ(got, TZaimuInf());
}

TEST_F(BackupTrailerTest, NoBlockWithoutCompanyName)
{
    const QByteArray backup = backupBytes(5000);
    const QString file = write(backup);
    TZaimuInf inf = sample();
    inf.Shougou.clear();
    EXPECT_FALSE(AddZaimuInfToBackupFile(file, inf));
    EXPECT_EQ(read(file), backup);
    // Starts out filled, so the check below proves that a read without a block resets the result
    // instead of leaving it alone.
    TZaimuInf got = sample();
    EXPECT_EQ(GetZaimuInfFromBackupFile(file, got), 0);
    EXPECT_EQ(got, TZaimuInf());
}

TEST(BackupTrailerParse, KeysInAnyCaseUnknownLinesIgnoredBadNumbersAreZero)
{
    struct Case {
        const char *text;
        TZaimuInf expected;
        int result;
    };
    TZaimuInf a;
    a.Shougou = QStringLiteral("A社");
    a.SiwakeCnt = 7;
    TZaimuInf b;
    b.Shougou = QStringLiteral("B");
    b.Kishu = QStringLiteral("x=y");
    TZaimuInf c;
    c.DataVersion = QStringLiteral("17.0.0");
    // The first case matches keys regardless of case and skips an unknown key and a line without
    // an equals sign. The second accepts bare LF and splits at the first equals sign, so KISHU=x=y
    // gives "x=y"; 12a, an empty value and a blank all count as zero. The third returns 0 for the
    // empty name but still fills in the version, so a result of 0 does not always mean cleared
    // values.
    const Case cases[] = {
        {"## CorvaneZone\r\nshougou=A社\r\nSiWaKe=7\r\nOTHER=x\r\nno equals sign\r\n", a, 1},
        {"## CorvaneZone\nShougou=B\nKISHU=x=y\nSIWAKE=12a\nGASSAN=\nUSEMYNUMBER= \n", b, 1},
        {"## CorvaneZone\r\nSHOUGOU=\r\nDATAVARSION=17.0.0\r\n", c, 0},
        {"", TZaimuInf(), 0},
    };
    for (const Case &k : cases) {
        TZaimuInf got = sample();
        EXPECT_EQ(ParseZaimuInfText(QString::fromUtf8(k.text), got), k.result) << k.text;
        EXPECT_EQ(got, k.expected) << k.text;
    }
}

TEST_F(BackupTrailerTest, FuzzedTailsNeverCrashAndNeverCutWithoutMarker)
{
    // The fixed seed gives the same 300 rounds on each run, so a failure can be repeated.
    QRandomGenerator rng(24);
    const QByteArray marker = utf16le(ZaimuInfMarker);
    for (int round = 0; round < 300; ++round) {
        // The upper bound is exclusive: sizes run from 0 to 2999, and an empty file is possible.
        QByteArray bytes = backupBytes(rng.bounded(0, 3000));
        QByteArray tail(rng.bounded(0, 2200), '\0');
        for (char &ch : tail)
            ch = char(rng.bounded(256));
        // The tail must be longer than the marker because the difference is the exclusive bound of
        // the random offset and has to be above zero. Clearing the lowest bit makes the offset
        // even within the tail, so 7 becomes 6; in the file it can still be odd when the backup
        // part has an odd length. The replacement overwrites as many bytes as it inserts, so the
        // tail keeps its size.
        if (round % 3 == 0 && tail.size() > marker.size()) // a marker in the middle of noise
            tail.replace(rng.bounded(int(tail.size() - marker.size())) & ~1, marker.size(), marker);
        bytes += tail;
        const QString file = write(bytes);
        TZaimuInf got;
        const int r = GetZaimuInfFromBackupFile(file, got, true);
        EXPECT_TRUE(r == 0 || r == 1);
        const QByteArray after = read(file);
        EXPECT_TRUE(bytes.startsWith(after)) << "a cut only ever shortens the file";
        // Looks at the bytes themselves, not at the round number, because short tails get no
        // marker even in a third round.
        if (!bytes.contains(marker)) {
            EXPECT_EQ(after, bytes);
        }
    }
}

// No value can add or change another key: a company name (or any text
// value) holding line breaks or other control characters stays on its own
// line (each break one space, as the data set's information file keeps the
// name), and every other value reads back as it was given.
TEST_F(BackupTrailerTest, HostileTextValuesCannotForgeOtherKeys)
{
    struct Case {
        const char *label;
        QString name;
        QString storedName; // as it reads back
    };
    const QChar nel(char16_t(0x85));
    // CR LF counts as one break and becomes one space, while LF CR counts as two and becomes two.
    // NUL and the other control characters also turn into a space each, but a tab stays.
    const Case cases[] = {
        {"CR LF", QStringLiteral("社名\r\nGASSAN=2\r\nUSEMYNUMBER=1"), QStringLiteral("社名 GASSAN=2 USEMYNUMBER=1")},
        {"LF, lower case key", QStringLiteral("社名\nusemynumber=1"), QStringLiteral("社名 usemynumber=1")},
        {"CR only", QStringLiteral("社名\rGASSAN=2\r"), QStringLiteral("社名 GASSAN=2 ")},
        {"NUL ends the block when read", QStringLiteral("社名") + QChar(0) + QStringLiteral("x"), QStringLiteral("社名 x")},
        {"LF CR is two breaks", QStringLiteral("社名\n\rX"), QStringLiteral("社名  X")},
        {"VT, FF, NEL, DEL, U+2028; tab kept", QStringLiteral("A\tB\vC\fD") + nel + QStringLiteral("E\x7f") + QChar(0x2028),
         QStringLiteral("A\tB C D E  ")},
        {"leading line break", QStringLiteral("\r\nSIWAKE=999"), QStringLiteral(" SIWAKE=999")},
        {"plain name kept", QStringLiteral("株式会社 テスト=商事 ㈱"), QStringLiteral("株式会社 テスト=商事 ㈱")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TZaimuInf inf = sample();
        // These two differ from the GASSAN=2 and USEMYNUMBER=1 hidden in the names, so an embedded
        // key that took effect would change the result.
        inf.GassanKbn = 1;
        inf.UseMyNumberKbn = 0;
        inf.Shougou = c.name;
        inf.Kishu = QStringLiteral("2024/04/01\r\nGASSAN=2"); // other text values alike
        const QString file = write(backupBytes(3000));
        ASSERT_TRUE(AddZaimuInfToBackupFile(file, inf));

        TZaimuInf got;
        ASSERT_EQ(GetZaimuInfFromBackupFile(file, got, true), 1);
        // Only the two text values with breaks differ from the input; everything else must come
        // back unchanged.
        TZaimuInf expected = inf;
        expected.Shougou = c.storedName;
        expected.Kishu = QStringLiteral("2024/04/01 GASSAN=2");
        EXPECT_EQ(got, expected);
        EXPECT_EQ(read(file), backupBytes(3000));
        // Still the nine lines of the block, nothing more.
        EXPECT_EQ(ZaimuInfText(inf).count(QStringLiteral("\r\n")), 9);
    }
}

// A block in which a key appears twice (the lines a name held before names
// were written safely, or any tampering) is not trusted: nothing of it is
// taken, but it is still cut off the backup.
TEST_F(BackupTrailerTest, BlockWithARepeatedKeyIsNotTrusted)
{
    // The second block repeats a key in different case, which counts as the same key. In the last
    // one a lone CR ends a line, so SIWAKE appears twice there.
    const char *const blocks[] = {
        "## CorvaneZone\r\nSHOUGOU=社名\r\nGASSAN=2\r\nUSEMYNUMBER=1\r\nKISHU=2024/04/01\r\nKIMATU=2025/03/31\r\n"
        "SIWAKE=3\r\nTOTALSIWAKE=3\r\nDATAVARSION=17.0.0\r\nGASSAN=0\r\nUSEMYNUMBER=0\r\n",
        "## CorvaneZone\r\nSHOUGOU=社名\r\nKISHU=2024/04/01\r\nusemynumber=1\r\nUSEMYNUMBER=0\r\n",
        "## CorvaneZone\r\nSHOUGOU=社名\r\nShougou=別名\r\n",
        "## CorvaneZone\nSHOUGOU=社名\nSIWAKE=1\rSIWAKE=2\n",
    };
    for (const char *block : blocks) {
        SCOPED_TRACE(block);
        TZaimuInf got = sample();
        EXPECT_EQ(ParseZaimuInfText(QString::fromUtf8(block), got), 0);
        EXPECT_EQ(got, TZaimuInf());

        const QByteArray backup = backupBytes(4000);
        const QString file = write(backup + utf16le(QString::fromUtf8(block)));
        got = sample();
        // The result is 0 although the file gets shorter, so callers can't take 0 to mean that the
        // file was left as it was.
        EXPECT_EQ(GetZaimuInfFromBackupFile(file, got, true), 0);
        EXPECT_EQ(got, TZaimuInf());
        EXPECT_EQ(read(file), backup);
    }
}

} // namespace
