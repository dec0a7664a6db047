#pragma once
// The check of a file or folder deleted into the user's trash (the
// freedesktop one: "files" holds it, "info" its ".trashinfo").
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QUrl>

#include <sys/stat.h>

// AEntry lies in the trash ATrash, whose folders are the user's alone, with
// an information file naming AOriginal and a deletion time of the last minute.
inline void ExpectInTrash(const QString &ATrash, const QString &AEntry, const QString &AOriginal)
{
    SCOPED_TRACE((ATrash + QStringLiteral(": ") + AEntry).toStdString());
    for (const QString &folder : {ATrash, ATrash + QStringLiteral("/files"), ATrash + QStringLiteral("/info")}) {
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0) << folder.toStdString();
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder.toStdString();
        EXPECT_EQ(st.st_mode & 077, 0u) << folder.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(ATrash + QStringLiteral("/files/") + AEntry));
    QFile info(ATrash + QStringLiteral("/info/") + AEntry + QStringLiteral(".trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = info.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QByteArray("[Trash Info]"));
    ASSERT_TRUE(lines[1].startsWith("Path="));
    EXPECT_EQ(QUrl::fromPercentEncoding(lines[1].mid(5)).toStdString(), AOriginal.toStdString());
    EXPECT_FALSE(lines[1].contains(' ')) << "the path is percent-encoded";
    ASSERT_TRUE(lines[2].startsWith("DeletionDate="));
    const QDateTime deleted = QDateTime::fromString(QString::fromLatin1(lines[2].mid(13)), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    ASSERT_TRUE(deleted.isValid()) << lines[2].toStdString();
    EXPECT_LE(qAbs(deleted.secsTo(QDateTime::currentDateTime())), 60);
}
