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

namespace {

QByteArray backupBytes(qint64 size)
{
    QByteArray b(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        b[i] = char((i * 31 + 7) & 0xFF);
    return b;
}

QByteArray utf16le(const QString &text)
{
    QByteArray bytes(text.size() * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text[i].unicode(), bytes.data() + 2 * i);
    return bytes;
}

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
    EXPECT_EQ(withBlock.mid(backup.size()), utf16le(QStringLiteral(
        "## CorvaneZone\r\nSHOUGOU=株式会社＝テスト=商事\r\nKISHU=2024/04/01\r\nKIMATU=2025/03/31\r\n"
        "SIWAKE=1234\r\nTOTALSIWAKE=1300\r\nDATAVARSION=17.0.0\r\nGASSAN=2\r\nUSEMYNUMBER=1\r\n")));

    TZaimuInf got;
    EXPECT_EQ(GetZaimuInfFromBackupFile(file, got), 1);
    EXPECT_EQ(got, sample()); // "=" inside a value is kept
    EXPECT_EQ(read(file), withBlock) << "reading without the cut flag changes nothing";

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
    TZaimuInf got = sample();
    EXPECT_EQ(GetZaimuInfFromBackupFile(file, got), 0);
    EXPECT_EQ(got, TZaimuInf());
}

TEST(BackupTrailerParse, KeysInAnyCaseFirstLineWinsBadNumbersAreZero)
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
    const Case cases[] = {
        {"## CorvaneZone\r\nshougou=A社\r\nSiWaKe=7\r\nSHOUGOU=later\r\n", a, 1},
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
    QRandomGenerator rng(24);
    const QByteArray marker = utf16le(ZaimuInfMarker);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = backupBytes(rng.bounded(0, 3000));
        QByteArray tail(rng.bounded(0, 2200), '\0');
        for (char &ch : tail)
            ch = char(rng.bounded(256));
        if (round % 3 == 0 && tail.size() > marker.size()) // a marker in the middle of noise
            tail.replace(rng.bounded(int(tail.size() - marker.size())) & ~1, marker.size(), marker);
        bytes += tail;
        const QString file = write(bytes);
        TZaimuInf got;
        const int r = GetZaimuInfFromBackupFile(file, got, true);
        EXPECT_TRUE(r == 0 || r == 1);
        const QByteArray after = read(file);
        EXPECT_TRUE(bytes.startsWith(after)) << "a cut only ever shortens the file";
        if (!bytes.contains(marker)) {
            EXPECT_EQ(after, bytes);
        }
    }
}

} // namespace
