// Buffered file reading and the text block appended at the end of a file.
#include "foundation/AppendedText.h"
#include "foundation/BufFileStream.h"
#include "foundation/MessageSink.h"
#include "platform/os/PathMap.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

const QString Marker = QStringLiteral("## CorvaneZone");

QByteArray utf16le(const QString &text)
{
    QByteArray bytes(text.size() * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text[i].unicode(), bytes.data() + 2 * i);
    return bytes;
}

// Bytes that cannot be mistaken for the marker.
QByteArray filler(qint64 size)
{
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(0x80 + (i * 7) % 0x70);
    return bytes;
}

class AppendedTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        PathMap::clear();
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }

    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    RecordingMessageSink sink;
    ScopedMessageSink installSink{&sink};
};

TEST_F(AppendedTextTest, BufferedReadsGiveTheFileInAnyPieceSizes)
{
    const QByteArray content = filler(5000);
    const QString file = write(QStringLiteral("data.bin"), content);
    TBufFileStream stream(file, QIODevice::ReadOnly, 1);
    EXPECT_EQ(stream.BufSize(), 1024);

    QByteArray got;
    const int pieces[] = {1, 700, 1024, 3, 1000, 999, 512};
    char buffer[1024];
    for (int i = 0; got.size() < content.size(); ++i) {
        const qint64 n = stream.Read(buffer, pieces[i % 7]);
        ASSERT_GT(n, 0);
        got.append(buffer, int(n));
        EXPECT_EQ(stream.Position(), got.size());
    }
    EXPECT_EQ(got, content);
    EXPECT_EQ(stream.Read(buffer, 10), 0);

    // Seeking from the current position counts from what was read, not from
    // what the buffer holds.
    stream.Seek(100, TBufFileStream::soBeginning);
    stream.Read(buffer, 10);
    EXPECT_EQ(stream.Seek(-5, TBufFileStream::soCurrent), 105);
    ASSERT_EQ(stream.Read(buffer, 4), 4);
    EXPECT_EQ(QByteArray(buffer, 4), content.mid(105, 4));
    EXPECT_EQ(stream.Seek(-3, TBufFileStream::soEnd), 4997);
    EXPECT_EQ(stream.Read(buffer, 10), 3);
}

TEST_F(AppendedTextTest, ReadsLargerThanTheBufferAndMissingFilesRaise)
{
    const QString file = write(QStringLiteral("small.bin"), filler(10));
    TBufFileStream stream(file, QIODevice::ReadOnly, 1);
    char buffer[2048];
    try {
        stream.Read(buffer, 1025);
        FAIL() << "no error for a read above the buffer size";
    } catch (const EFileStreamError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("バッファの大きさを越えています。"));
    }
    EXPECT_THROW(TBufFileStream(path(QStringLiteral("missing.bin")), QIODevice::ReadOnly, 1), EFileStreamError);
    EXPECT_THROW(AppendFileText(path(QStringLiteral("missing.bin")), Marker), EFileStreamError);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing.bin"))));
}

TEST_F(AppendedTextTest, AppendedBlockIsFoundAtItsBytePosition)
{
    // 100 bytes in all: the marker and ten more characters at the end.
    const QString block = Marker + QStringLiteral("SHOUGOU=あい");
    ASSERT_EQ(block.size(), Marker.size() + 10);
    const qint64 head = 100 - 2 * block.size();
    const QString file = write(QStringLiteral("t.fbk"), filler(head));
    AppendFileText(file, block);
    ASSERT_EQ(QFileInfo(file).size(), 100);
    EXPECT_EQ(read(file).mid(head), utf16le(block)); // no byte-order mark

    QString text;
    EXPECT_EQ(FindAppendedText(file, Marker, text), head);
    EXPECT_EQ(text, block);

    EXPECT_EQ(FindAppendedText(file, QStringLiteral("## Other"), text), -1);
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(AppendedTextTest, TextEndsAtTheFirstNulAndMarkerAtByteZeroIsNotFound)
{
    const QString file = write(QStringLiteral("nul.fbk"),
                               filler(64) + utf16le(Marker + QStringLiteral("A=1")) + QByteArray(2, '\0') +
                                   utf16le(QStringLiteral("tail")));
    QString text;
    EXPECT_EQ(FindAppendedText(file, Marker, text), 64);
    EXPECT_EQ(text, Marker + QStringLiteral("A=1"));

    const QByteArray onlyBlock = utf16le(Marker + QStringLiteral("\r\nSHOUGOU=x\r\n"));
    const QString atZero = write(QStringLiteral("zero.fbk"), onlyBlock);
    EXPECT_EQ(FindAppendedText(atZero, Marker, text), 0);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(ExtractAppendedText(atZero, Marker, text, true));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(read(atZero), onlyBlock);
}

TEST_F(AppendedTextTest, OnlyTheLast2048BytesAreSearchedInTwoByteSteps)
{
    QString text;
    // A block longer than the window is not found.
    const QString longBlock = Marker + QString(1100, QLatin1Char('x'));
    const QString tooLong = write(QStringLiteral("long.fbk"), filler(50) + utf16le(longBlock));
    EXPECT_EQ(FindAppendedText(tooLong, Marker, text), -1);

    // A backup of odd size: the window then starts at an odd offset, so the
    // block stays on a step and is found.
    const QString block = Marker + QStringLiteral("\r\nKISHU=2024/04/01\r\n");
    const QString odd = write(QStringLiteral("odd.fbk"), filler(4097) + utf16le(block));
    EXPECT_EQ(FindAppendedText(odd, Marker, text), 4097);
    EXPECT_EQ(text, block);

    // In a file smaller than the window the steps start at byte 0: a block
    // at an odd offset is off every step.
    const QString small = write(QStringLiteral("small.fbk"), filler(3) + utf16le(block));
    EXPECT_EQ(FindAppendedText(small, Marker, text), -1);
}

TEST_F(AppendedTextTest, CuttingLeavesExactlyTheBytesBeforeTheBlock)
{
    const QByteArray backup = filler(3 * 1048576 + 321); // more than one copy block
    const QString block = Marker + QStringLiteral("\r\nSHOUGOU=株式会社テスト\r\nSIWAKE=12\r\n");
    const QString file = write(QStringLiteral("tvacc2.fbk"), backup);
    AppendFileText(file, block);
    const qint64 before = QFileInfo(file).size();
    // A work file left from an earlier run is replaced.
    write(QStringLiteral("tvacc2.wk_"), QByteArray("stale"));

    QString text;
    EXPECT_TRUE(ExtractAppendedText(file, Marker, text, true));
    EXPECT_EQ(text, block);
    EXPECT_EQ(QFileInfo(file).size(), before - 2 * text.size());
    EXPECT_EQ(read(file), backup);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("tvacc2.wk_"))));

    // Without the cut flag the file is only read.
    const QString second = write(QStringLiteral("second.fbk"), backup.left(1000));
    AppendFileText(second, block);
    const QByteArray withBlock = read(second);
    EXPECT_FALSE(ExtractAppendedText(second, Marker, text, false));
    EXPECT_EQ(text, block);
    EXPECT_EQ(read(second), withBlock);
}

TEST_F(AppendedTextTest, WindowsFormNamesGoThroughThePathMap)
{
    PathMap::setMapping(QStringLiteral("X:"), dir.path());
    const QByteArray backup = filler(300);
    write(QStringLiteral("b.fbk"), backup);
    AppendFileText(QStringLiteral("X:\\b.fbk"), Marker + QStringLiteral("k=v"));
    QString text;
    EXPECT_TRUE(ExtractAppendedText(QStringLiteral("X:\\b.fbk"), Marker, text, true));
    EXPECT_EQ(text, Marker + QStringLiteral("k=v"));
    EXPECT_EQ(read(path(QStringLiteral("b.fbk"))), backup);
    PathMap::clear();
}

// A write failure half way through the shortened copy (the file-size limit
// stands in for a full disk) must leave the original complete.
TEST_F(AppendedTextTest, FailedCutLeavesTheOriginalIntact)
{
    const QByteArray backup = filler(2 * 1048576 + 17);
    const QString block = Marker + QStringLiteral("\r\nSHOUGOU=x\r\n");
    const QString file = write(QStringLiteral("tvacc2.fbk"), backup);
    AppendFileText(file, block);
    const QByteArray original = read(file);

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 1048576 + 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    QString text;
    const bool cut = ExtractAppendedText(file, Marker, text, true);

    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(cut);
    EXPECT_EQ(text, block);
    EXPECT_EQ(read(file), original);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("tvacc2.wk_"))));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("tvacc2.fbk")});
}

} // namespace

namespace {

// Whatever follows the text of the block (its NUL terminator, stray bytes, an
// odd trailing byte) goes with it: the cut answers exactly the bytes before
// the marker.
TEST_F(AppendedTextTest, CutIgnoresWhatFollowsTheBlockText)
{
    const QByteArray backup = filler(100);
    const QString block = Marker + QStringLiteral("\r\nSHOUGOU=株式会社テスト\r\n");
    const struct {
        const char *label;
        QByteArray tail;
    } cases[] = {
        {"NUL terminator", QByteArray(2, '\0')},
        {"NUL and garbage", QByteArray(2, '\0') + QByteArray("garbage!")},
        {"odd trailing byte", QByteArray(1, 'x')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = write(QStringLiteral("tvacc2.fbk"), backup + utf16le(block) + c.tail);
        QString text;
        EXPECT_TRUE(ExtractAppendedText(file, Marker, text, true));
        EXPECT_EQ(text, block);
        EXPECT_EQ(read(file), backup);
    }
}

} // namespace

namespace {

// The work file of a cut is a new private file: whatever was planted under
// the old fixed work name ("NAME.wk_") is neither written through nor
// removed with its contents, and the cut still succeeds with the original's
// mode kept.
TEST_F(AppendedTextTest, EntriesPlantedAtTheFixedWorkNameAreNotUsed)
{
    const QByteArray backup = filler(5000);
    const QString block = Marker + QStringLiteral("\r\nSHOUGOU=x\r\n");
    const QByteArray victimBytes("victim\n");
    const QString victim = write(QStringLiteral("victim.txt"), victimBytes);
    const QString planted = path(QStringLiteral("tvacc2.wk_"));
    const struct {
        const char *label;
        std::function<void()> plant;
        std::function<bool()> intact;
    } cases[] = {
        {"link to another file", [&] { ASSERT_TRUE(QFile::link(victim, planted)); },
         [&] { return QFileInfo(planted).isSymLink(); }},
        {"folder with a file",
         [&] {
             ASSERT_TRUE(QDir().mkpath(planted));
             write(QStringLiteral("tvacc2.wk_/inside.txt"), QByteArray("mine"));
         },
         [&] { return read(path(QStringLiteral("tvacc2.wk_/inside.txt"))) == QByteArray("mine"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = write(QStringLiteral("tvacc2.fbk"), backup);
        AppendFileText(file, block);
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ReadGroup));
        c.plant();

        QString text;
        EXPECT_TRUE(ExtractAppendedText(file, Marker, text, true));
        EXPECT_EQ(read(file), backup);
        EXPECT_EQ(int(QFileInfo(file).permissions()) & 0x7077, 0x6040); // rw- r-- ---, as before
        EXPECT_EQ(read(victim), victimBytes);
        EXPECT_TRUE(c.intact());
        // No work file is left behind.
        const QStringList left = QDir(dir.path()).entryList({QStringLiteral("tvacc2.fbk.wk_*")}, QDir::AllEntries);
        EXPECT_TRUE(left.isEmpty()) << qPrintable(left.join(u','));

        QFile::remove(planted);
        QDir(planted).removeRecursively();
    }
}

} // namespace
