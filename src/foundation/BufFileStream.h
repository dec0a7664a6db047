#pragma once
// A file stream with a read buffer, for reading a file in small pieces.
//
// Reads are served from a buffer of a fixed size; a read never asks for more
// than the buffer holds. Writes go straight to the file. Positions and counts
// are bytes.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <stdexcept>

// A file that cannot be opened, read or written, or a read larger than the
// buffer.
class EFileStreamError : public std::runtime_error {
public:
    explicit EFileStreamError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

class TBufFileStream {
public:
    enum TSeekOrigin { soBeginning, soCurrent, soEnd };

    // Opens a local file in the given mode with a buffer of ABufSizeKB * 1024
    // bytes; raises EFileStreamError when the file cannot be opened.
    TBufFileStream(const QString &AFileName, QIODevice::OpenMode AMode, int ABufSizeKB);
    ~TBufFileStream();
    TBufFileStream(const TBufFileStream &) = delete;
    TBufFileStream &operator=(const TBufFileStream &) = delete;

    // Copies up to ACount bytes into ABuffer and answers how many; 0 at the
    // end of the file. ACount above the buffer size raises EFileStreamError
    // ("バッファの大きさを越えています。").
    qint64 Read(char *ABuffer, qint64 ACount);
    // Writes through to the file; answers the bytes written.
    qint64 Write(const char *ABuffer, qint64 ACount);
    // Positions the reader; empties the buffer. Answers the new position.
    qint64 Seek(qint64 AOffset, TSeekOrigin AOrigin);

    qint64 Size() const { return FFile.size(); }
    qint64 Position() const { return FFilePos; }
    qint64 BufSize() const { return FBufSize; }

    static const QString BufferOverflowMessage;

private:
    qint64 fill(qint64 offset);

    QFile FFile;
    QByteArray FBuf;
    qint64 FBufSize = 0;
    qint64 FBufPos = 0;  // next unread byte in the buffer
    qint64 FBufEnd = 0;  // valid bytes in the buffer
    qint64 FFilePos = 0; // logical position of the reader
};
