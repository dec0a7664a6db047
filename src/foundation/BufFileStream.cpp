/*
 * Serves small reads out of one memory block that is refilled from the file when it runs short.
 * While reading, the QFile's own position runs ahead by whatever is buffered, and FFilePos counts
 * what callers have taken. Seek brings the two together by emptying the buffer.
 */
#include "foundation/BufFileStream.h"

#include <cstring>

const QString TBufFileStream::BufferOverflowMessage = QStringLiteral("バッファの大きさを越えています。");

TBufFileStream::TBufFileStream(const QString &AFileName, QIODevice::OpenMode AMode, int ABufSizeKB)
    : FFile(AFileName)
{
    if (!FFile.open(AMode))
        throw EFileStreamError(QStringLiteral("%1: %2").arg(AFileName, FFile.errorString()));
    // A negative size becomes 0, and then a read of even one byte raises.
    FBufSize = qint64(qMax(ABufSizeKB, 0)) * 1024;
    FBuf.resize(FBufSize);
}

TBufFileStream::~TBufFileStream() = default;

// Reads from the file into the buffer from offset on; answers the bytes read.
qint64 TBufFileStream::fill(qint64 offset)
{
    const qint64 n = FFile.read(FBuf.data() + offset, FBufSize - offset);
    if (n < 0)
        throw EFileStreamError(QStringLiteral("%1: %2").arg(FFile.fileName(), FFile.errorString()));
    return n;
}

qint64 TBufFileStream::Read(char *ABuffer, qint64 ACount)
{
    if (ACount > FBufSize)
        throw EFileStreamError(BufferOverflowMessage);
    if (ACount <= 0)
        return 0;
    qint64 unread = FBufEnd - FBufPos;
    if (unread <= 0) {
        FBufPos = 0;
        FBufEnd = fill(0);
        if (FBufEnd == 0)
            return 0;
    } else if (unread < ACount) {
        // Keep what is left and top the buffer up behind it.
        std::memmove(FBuf.data(), FBuf.constData() + FBufPos, size_t(unread));
        FBufPos = 0;
        // With a 1024-byte buffer, 24 bytes unread and 100 asked for, the 24 move to the front and
        // up to 1000 more are read behind them.
        FBufEnd = unread + fill(unread);
    }
    const qint64 n = qMin(ACount, FBufEnd - FBufPos);
    std::memcpy(ABuffer, FBuf.constData() + FBufPos, size_t(n));
    FBufPos += n;
    FFilePos += n;
    return n;
}

qint64 TBufFileStream::Write(const char *ABuffer, qint64 ACount)
{
    const qint64 n = FFile.write(ABuffer, ACount);
    if (n < 0)
        throw EFileStreamError(QStringLiteral("%1: %2").arg(FFile.fileName(), FFile.errorString()));
    return n;
}

qint64 TBufFileStream::Seek(qint64 AOffset, TSeekOrigin AOrigin)
{
    qint64 target = AOffset;
    // Relative to what the caller has read; the file's own position already includes the bytes
    // read ahead.
    if (AOrigin == soCurrent)
        target = FFilePos + AOffset;
    else if (AOrigin == soEnd)
        target = FFile.size() + AOffset;
    if (!FFile.seek(target))
        throw EFileStreamError(QStringLiteral("%1: %2").arg(FFile.fileName(), FFile.errorString()));
    FBufPos = 0;
    FBufEnd = 0;
    FFilePos = target;
    return target;
}
