/*
 * Decodes the first 128 bytes of a database file into a DatabaseHeader without going through the
 * engine, and clears the backup state in a copied file. FinishPhysicalCopy first runs
 * ReadDatabaseHeader on the file, so both refuse the same unreadable or foreign files, and then
 * rewrites just the two flag bytes in place. Failures come back as an empty result or false, with
 * the reason in AError if the caller passed one.
 */
#include "platform/fb/DatabaseHeader.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fb {

namespace {

// The on-disk structure 12 (the engine's version 3) on a little-endian
// machine: a page header of 16 bytes, then the database's fields.
constexpr int PageTypeHeader = 1;
constexpr int OffPageSize = 16;
constexpr int OffOds = 18;
constexpr int OffNextTransaction = 36;
constexpr int OffFlags = 42;
constexpr int OffCreationDate = 44; // days, then ten-thousandths of a second of the day
constexpr int OffCreationTime = 48;
constexpr qint64 TicksPerDay = qint64(24) * 60 * 60 * 10000;
constexpr int OffAttachment = 52;
constexpr int OffPageBuffers = 68;
constexpr int OffAttachmentHigh = 116;
constexpr int OffTransactionHigh = 120;
constexpr int HeaderBytes = 128;
constexpr quint16 ShutdownMask = 0x1080;
constexpr quint16 ShutdownMulti = 0x0080;
constexpr quint16 ShutdownFull = 0x1000;
constexpr quint16 ShutdownSingle = 0x1080;
constexpr quint16 ForcedWritesFlag = 0x0002;
constexpr quint16 Dialect3Flag = 0x0010;
constexpr quint16 ReadOnlyFlag = 0x0020;
constexpr quint16 BackupMask = 0x0C00;
constexpr quint16 BackupStalled = 0x0400;
constexpr quint16 BackupMerge = 0x0800;

template <class T>
T at(const char *AData, int AOffset)
{
    // Copied byte by byte because the buffer promises no alignment for T; the value is taken in
    // the machine's own byte order.
    T v;
    std::memcpy(&v, AData + AOffset, sizeof v);
    return v;
}

} // namespace

std::optional<DatabaseHeader> ReadDatabaseHeader(const QString &ALocalFile, QString *AError)
{
    QFile file(ALocalFile);
    if (!file.open(QIODevice::ReadOnly)) {
        if (AError)
            *AError = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.read(HeaderBytes);
    // The size is tested first, so an empty or short file is refused before any byte of it is
    // looked at.
    if (bytes.size() < HeaderBytes || bytes.at(0) != PageTypeHeader) {
        if (AError)
            *AError = QStringLiteral("%1: no database header").arg(ALocalFile);
        return std::nullopt;
    }
    const char *d = bytes.constData();
    DatabaseHeader h;
    h.pageSize = at<quint16>(d, OffPageSize);
    // The top bit is masked off before the comparison: a stored 0x800C gives 12.
    h.odsMajor = at<quint16>(d, OffOds) & 0x7fff;
    if (h.odsMajor != 12) {
        if (AError)
            *AError = QStringLiteral("%1: on-disk structure %2").arg(ALocalFile).arg(h.odsMajor);
        return std::nullopt;
    }
    // The number is kept in two places, the low 32 bits at 36 and 16 more at 120: low 5 and high 1
    // give 4294967301.
    h.nextTransaction =
        qint64(at<quint32>(d, OffNextTransaction)) | (qint64(at<quint16>(d, OffTransactionHigh)) << 32);
    h.nextAttachment = qint64(at<quint32>(d, OffAttachment)) | (qint64(at<quint32>(d, OffAttachmentHigh)) << 32);
    h.pageBuffers = int(at<quint32>(d, OffPageBuffers));
    // Day 1 with a time of 10000 (one second) gives 864000000 + 10000 = 864010000.
    h.created = qint64(at<qint32>(d, OffCreationDate)) * TicksPerDay + qint64(at<quint32>(d, OffCreationTime));
    const quint16 flags = at<quint16>(d, OffFlags);
    h.forcedWrites = (flags & ForcedWritesFlag) != 0;
    h.dialect = (flags & Dialect3Flag) != 0 ? 3 : 1;
    h.readOnly = (flags & ReadOnlyFlag) != 0;
    switch (flags & BackupMask) {
    case BackupStalled:
        h.backup = DatabaseHeader::Backup::Stalled;
        break;
    case BackupMerge:
        h.backup = DatabaseHeader::Backup::Merge;
        break;
    default:
        h.backup = DatabaseHeader::Backup::Normal;
        break;
    }
    // The two bits are compared together, since 0x1080 is a state of its own (Single) and not
    // Multi and Full at once.
    switch (flags & ShutdownMask) {
    case ShutdownMulti: h.shutdown = DatabaseHeader::Shutdown::Multi; break;
    case ShutdownFull: h.shutdown = DatabaseHeader::Shutdown::Full; break;
    case ShutdownSingle: h.shutdown = DatabaseHeader::Shutdown::Single; break;
    default: h.shutdown = DatabaseHeader::Shutdown::None; break;
    }
    return h;
}

bool FinishPhysicalCopy(const QString &ALocalFile, QString *AError)
{
    const auto fail = [&](const QString &AWords) {
        if (AError)
            *AError = AWords;
        return false;
    };
    QString why;
    const std::optional<DatabaseHeader> h = ReadDatabaseHeader(ALocalFile, &why);
    if (!h)
        return fail(why);
    // A file already set back to normal is refused too, so a second call on the same copy fails.
    if (h->backup != DatabaseHeader::Backup::Stalled)
        return fail(QStringLiteral("%1: not a copy of a database locked for backup").arg(ALocalFile));
    const int fd = ::open(QFile::encodeName(ALocalFile).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("%1: %2").arg(ALocalFile, QString::fromLocal8Bit(std::strerror(errno))));
    quint16 flags = 0;
    bool ok = ::pread(fd, &flags, sizeof flags, OffFlags) == ssize_t(sizeof flags);
    // Only the backup bits go: 0x0412 becomes 0x0012, which keeps forced writes and dialect 3.
    flags = quint16(flags & ~BackupMask);
    ok = ok && ::pwrite(fd, &flags, sizeof flags, OffFlags) == ssize_t(sizeof flags) && ::fsync(fd) == 0;
    // Saved before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (!ok)
        return fail(QStringLiteral("%1: %2").arg(ALocalFile, QString::fromLocal8Bit(std::strerror(err))));
    return true;
}

} // namespace fb
