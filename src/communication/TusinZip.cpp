/*
 * Packs one file into an encrypted ZIP archive and takes it out again, on top of libzip. Packing
 * only registers the source, the AES-128 method and the password; reading, compressing and writing
 * happen in zip_close(), so read and write errors surface there. Unpacking checks the entry count,
 * name and encryption first, then copies the data to a .part file beside the target and renames it
 * at the end. Progress reaches the caller from inside the running call.
 */
#include "communication/TusinZip.h"

#include "foundation/MessageSink.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace {

void zipError(const QString &AText)
{
    ShowMessageBox(AText, MsgType::Error, MsgButtons::Ok);
}

// libzip takes a plain C callback, so the caller's std::function travels as the state pointer. It
// must outlive zip_close(); AProgress does, being a reference held for the whole call.
void progressThunk(zip_t *, double AValue, void *AState)
{
    (*static_cast<const TTusinZipProgress *>(AState))(AValue);
}

// The split covers both separators, so "a/b" and "a\b" give two parts and are refused, while ".."
// gives one part and needs the last test. The colon rules out drive prefixes such as "C:x".
bool safeEntryName(const QString &AName)
{
    if (AName.isEmpty() || AName.startsWith(QLatin1Char('/')) || AName.startsWith(QLatin1Char('\\')) ||
        AName.contains(QLatin1Char(':')))
        return false;
    const QStringList parts = AName.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    if (parts.size() != 1)
        return false; // the package holds one plain file name
    return parts.first() != QLatin1String("..") && parts.first() != QLatin1String(".");
}

} // namespace

bool TusinZipCreate(const QString &AFile, const QString &AZipFile, const QString &APassword,
                    const TTusinZipProgress &AProgress)
{
    zip_t *za = nullptr;
    try {
        int err = 0;
        za = zip_open(QFile::encodeName(AZipFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        if (!za) {
            zipError(QStringLiteral("圧縮エラー(NZ)"));
            return false;
        }
        const QFileInfo fi(AFile);
        // A folder or a missing file gives no source, leaves idx at -1 and ends in the common
        // failure branch below. Length -1 means up to the end of the file.
        zip_source_t *src = fi.isFile() ? zip_source_file(za, QFile::encodeName(AFile).constData(), 0, -1) : nullptr;
        zip_int64_t idx = -1;
        if (src) {
            idx = zip_file_add(za, fi.fileName().toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // Once added, the source belongs to the archive; after a failed add it is still ours
            // to free.
            if (idx < 0)
                zip_source_free(src);
        }
        const QByteArray pw = APassword.toUtf8();
        // idx is tested first, so the casts to unsigned never see -1. Deflate level 1 trades size
        // for speed.
        if (idx < 0 || zip_file_set_encryption(za, zip_uint64_t(idx), ZIP_EM_AES_128, pw.constData()) != 0 ||
            zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 1) != 0) {
            zip_discard(za);
            QFile::remove(AZipFile);
            zipError(QStringLiteral("圧縮エラー(AF)"));
            return false;
        }
        if (AProgress)
            zip_register_progress_callback_with_state(za, 0.01, progressThunk, nullptr,
                                                      const_cast<TTusinZipProgress *>(&AProgress));
        // A failed zip_close() leaves the archive open, so it still has to be discarded.
        if (zip_close(za) != 0) {
            zip_discard(za);
            QFile::remove(AZipFile);
            zipError(QStringLiteral("圧縮エラー(WZAC)"));
            return false;
        }
        return true;
    } catch (const std::exception &) {
        if (za)
            zip_discard(za);
        zipError(QStringLiteral("圧縮エラー(EX)"));
        return false;
    }
}

bool TusinZipExtract(const QString &AZipFile, const QString &ADestFolder, const QString &APassword,
                     const QString &AEntryName, const TTusinZipProgress &AProgress)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(AZipFile).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za) {
        zipError(QStringLiteral("解凍エラー(OZ)"));
        return false;
    }
    std::unique_ptr<zip_t, void (*)(zip_t *)> guard(za, [](zip_t *z) { zip_discard(z); });
    int extracted = 0;
    try {
        const zip_int64_t count = zip_get_num_entries(za, 0);
        zip_stat_t st;
        zip_stat_init(&st);
        const bool oneEntry = count == 1 && zip_stat_index(za, 0, 0, &st) == 0 && (st.valid & ZIP_STAT_NAME);
        const QString name = oneEntry ? QString::fromUtf8(st.name) : QString();
        if (!oneEntry || !safeEntryName(name) || name != AEntryName) {
            zipError(QStringLiteral("解凍エラー(UZ:0)"));
            return false;
        }
        // Only the packages' own encryption is accepted: a plain entry opens
        // with any password, so it would prove nothing about the sender.
        if (!(st.valid & ZIP_STAT_ENCRYPTION_METHOD) || st.encryption_method != ZIP_EM_AES_128) {
            zipError(QStringLiteral("解凍エラー(UZ:-1)"));
            return false;
        }
        const QByteArray pw = APassword.toUtf8();
        zip_file_t *zf = zip_fopen_index_encrypted(za, 0, 0, pw.constData());
        if (!zf) {
            zipError(QStringLiteral("解凍エラー(UZ:-1)"));
            return false;
        }
        const QString target = QDir(ADestFolder).filePath(name);
        const QString work = target + QStringLiteral(".part");
        QFile out(work);
        bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        std::unique_ptr<char[]> buf(new char[1 << 20]);
        zip_uint64_t done = 0;
        while (ok) {
            const zip_int64_t n = zip_fread(zf, buf.get(), 1 << 20);
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            ok = out.write(buf.get(), n) == n;
            done += zip_uint64_t(n);
            // An unknown or zero size gives no reports, which also avoids dividing by zero; 1 MiB
            // done of 4 MiB reports 0.25.
            if (AProgress && (st.valid & ZIP_STAT_SIZE) && st.size > 0)
                AProgress(double(done) / double(st.size));
        }
        // Closing checks the entry's authentication code and CRC.
        ok = zip_fclose(zf) == 0 && ok;
        if (ok && (st.valid & ZIP_STAT_SIZE))
            ok = done == st.size;
        // Closing flushes what QFile still buffers, so a write error may show only now and is
        // looked up afterwards.
        out.close();
        ok = ok && out.error() == QFile::NoError;
        if (ok) {
            // QFile::rename() does not replace an existing file, so an earlier target has to go
            // first.
            QFile::remove(target);
            ok = QFile::rename(work, target);
        }
        if (!ok) {
            QFile::remove(work);
            zipError(QStringLiteral("解凍エラー(UZ:-1)"));
            return false;
        }
        extracted = 1;
    } catch (const std::exception &) {
        zipError(QStringLiteral("解凍エラー(EX)"));
        return false;
    }
    return extracted > 0;
}
