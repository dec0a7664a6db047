#pragma once
// A small file system in place of a folder, for the jobs that meet a full
// disk: a tmpfs mounted there holding what the folder held and a given room
// more, filled to the last byte by a test's hook at the step it aims at. And
// the check of a box that tells a full disk.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QString>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>

class TSmallDisk {
public:
    TSmallDisk() = default;
    TSmallDisk(const TSmallDisk &) = delete;
    TSmallDisk &operator=(const TSmallDisk &) = delete;
    ~TSmallDisk() { Unmount(); }

    // Puts a file system of its own in place of the folder ALocal, holding
    // what the folder held and AFreeKb more. Skips when none can be mounted
    // (no right to), fails under CI, which runs as root: callers look at
    // IsSkipped() and HasFatalFailure() after it.
    void Mount(const QString &ALocal, qint64 AFreeKb)
    {
        const QString aside = ALocal + QStringLiteral(".x");
        ASSERT_TRUE(QDir().rename(ALocal, aside));
        ASSERT_TRUE(QDir().mkpath(ALocal));
        const QByteArray path = QFile::encodeName(ALocal);
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=256m") != 0) {
            const std::string why = std::string("cannot mount a small file system: ") + std::strerror(errno);
            QDir().rmdir(ALocal);
            QDir().rename(aside, ALocal);
            if (qgetenv("CI") == "true")
                FAIL() << why;
            GTEST_SKIP() << why;
        }
        m_mounted = ALocal;
        m_aside = aside;
        for (const QString &f : QDir(aside).entryList(QDir::Files | QDir::Hidden))
            ASSERT_TRUE(QFile::copy(aside + QLatin1Char('/') + f, ALocal + QLatin1Char('/') + f));
        struct statvfs st {};
        ASSERT_EQ(::statvfs(path.constData(), &st), 0);
        const qint64 used = qint64(st.f_blocks - st.f_bfree) * qint64(st.f_frsize);
        const QByteArray size = "size=" + QByteArray::number((used + AFreeKb * 1024) / 1024) + "k";
        ASSERT_EQ(::mount("tmpfs", path.constData(), "tmpfs", MS_REMOUNT, size.constData()), 0) << std::strerror(errno);
        const qint64 free = QStorageInfo(ALocal).bytesAvailable() / 1024;
        ASSERT_LE(qAbs(free - AFreeKb), 8) << free;
    }
    // The folder as it was before Mount.
    void Unmount()
    {
        if (m_mounted.isEmpty())
            return;
        ::umount2(QFile::encodeName(m_mounted).constData(), MNT_DETACH);
        QDir().rmdir(m_mounted);
        QDir().rename(m_aside, m_mounted);
        m_mounted.clear();
    }

    // Fills the disk of ALocal up to AKeepBytes free (rounded down to its
    // blocks) with the file "filler" there.
    static void Fill(const QString &ALocal, qint64 AKeepBytes = 0)
    {
        QFile f(ALocal + QStringLiteral("/filler"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
        for (qint64 chunk = 1 << 20; chunk > 0; chunk /= 2)
            while (QStorageInfo(ALocal).bytesAvailable() - AKeepBytes >= chunk
                   && f.write(QByteArray(int(chunk), '\0')) == chunk) {
            }
        if (AKeepBytes == 0)
            while (f.write(QByteArray(1, '\0')) == 1) {
            }
        EXPECT_EQ(QStorageInfo(ALocal).bytesAvailable(), AKeepBytes);
    }
    static void MakeRoom(const QString &ALocal) { ASSERT_TRUE(QFile::remove(ALocal + QStringLiteral("/filler"))); }

private:
    QString m_mounted, m_aside;
};

// The text of a box that tells a full disk: it starts with AStart, names the
// folder and its free space (within a megabyte of AFreeMb), and gives the
// system's error under "[詳細]", never the information file's lock.
inline void ExpectRoomText(const QString &AText, const QString &AStart, const QString &AFolder, qint64 AFreeMb)
{
    SCOPED_TRACE(AText.toStdString());
    EXPECT_TRUE(AText.startsWith(AStart));
    EXPECT_TRUE(AText.contains(QStringLiteral("フォルダ：") + AFolder + QLatin1Char('\r')));
    const QRegularExpression mb(QStringLiteral("現在の空き容量：(\\d+) MB"));
    const auto m = mb.match(AText);
    EXPECT_TRUE(m.hasMatch());
    EXPECT_LE(qAbs(m.captured(1).toLongLong() - AFreeMb), m.hasMatch() ? 1 : -1);
    EXPECT_TRUE(AText.contains(QStringLiteral("[詳細]\r")));
    EXPECT_FALSE(AText.contains(QStringLiteral("ロックできませんでした")));
}
