#include "foundation/AppendedText.h"

#include "foundation/BufFileStream.h"
#include "platform/os/PathMap.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 SearchWindow = 2048;

QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    bytes.resize(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text[i].unicode(), bytes.data() + 2 * i);
    return bytes;
}

QString localPath(const QString &path)
{
    return PathMap::toLocal(path);
}

// Writes the first keep bytes of source into the open work file; false on
// any failure.
bool copyHead(const QString &source, QFile &out, qint64 keep)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray block;
    qint64 left = keep;
    while (left > 0) {
        block = in.read(qMin(left, AppendedTextCopyBlock));
        if (block.isEmpty())
            return false;
        if (out.write(block) != block.size())
            return false;
        left -= block.size();
    }
    // The work file replaces the original next: its bytes must be on disk first.
    if (!out.flush() || ::fsync(out.handle()) != 0)
        return false;
    return out.error() == QFileDevice::NoError;
}

} // namespace

void AppendFileText(const QString &AFileName, const QString &AText)
{
    QFile file(localPath(AFileName));
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        throw EFileStreamError(QStringLiteral("%1: %2").arg(AFileName, file.errorString()));
    const QByteArray bytes = utf16le(AText);
    if (!file.seek(file.size()) || file.write(bytes) != bytes.size() || !file.flush())
        throw EFileStreamError(QStringLiteral("%1: %2").arg(AFileName, file.errorString()));
}

qint64 FindAppendedText(const QString &AFileName, const QString &AMarker, QString &AText)
{
    AText.clear();
    TBufFileStream stream(localPath(AFileName), QIODevice::ReadOnly, 16);
    const qint64 size = stream.Size();
    const qint64 start = size > SearchWindow ? size - SearchWindow : 0;
    stream.Seek(start, TBufFileStream::soBeginning);

    QByteArray window(int(SearchWindow), '\0');
    qint64 n = 0;
    while (n < SearchWindow) {
        const qint64 got = stream.Read(window.data() + n, SearchWindow - n);
        if (got <= 0)
            break;
        n += got;
    }
    window.truncate(int(n));

    const QByteArray marker = utf16le(AMarker);
    for (qint64 offset = 0; offset + marker.size() <= n; offset += 2) {
        if (std::memcmp(window.constData() + offset, marker.constData(), size_t(marker.size())) != 0)
            continue;
        const qint64 position = start + offset;
        if (position > 0) {
            for (qint64 i = offset; i + 1 < n; i += 2) {
                const char16_t unit = qFromLittleEndian<quint16>(window.constData() + i);
                if (unit == 0)
                    break;
                AText += QChar(unit);
            }
        }
        return position;
    }
    return -1;
}

bool ExtractAppendedText(const QString &AFileName, const QString &AMarker, QString &AText, bool ACut)
{
    QString text;
    const qint64 position = FindAppendedText(AFileName, AMarker, text);
    if (position <= 0) {
        AText.clear();
        return false;
    }
    AText = text;
    if (!ACut)
        return false;

    const QString original = localPath(AFileName);
    // The work file is a new private file of its own (created exclusively,
    // owner-only) beside the original: nothing planted under a known name is
    // written through or taken for it.
    QTemporaryFile work(original + QStringLiteral(".wk_XXXXXX"));
    if (!work.open())
        return false;
    // Earlier versions left their work file under the fixed name: a plain file
    // there is only unlinked; a link or a folder is left as it is.
    const QByteArray stale = QFile::encodeName(localPath(winpath::ChangeFileExt(AFileName, QStringLiteral(".wk_"))));
    struct stat st {};
    if (::lstat(stale.constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(stale.constData());

    // Exactly the bytes before the marker, whatever follows the text (its NUL
    // terminator, stray bytes).
    const qint64 keep = position;
    // The original keeps its name until the shortened copy is complete, so a
    // failure can never leave a truncated file under that name.
    if (keep < 0 || !copyHead(original, work, keep))
        return false;
    work.setPermissions(QFileInfo(original).permissions());
    if (std::rename(QFile::encodeName(work.fileName()).constData(), QFile::encodeName(original).constData()) != 0)
        return false;
    work.setAutoRemove(false);
    return true;
}
