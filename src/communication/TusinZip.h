#pragma once
// The communication packages: one backup file in a ZIP archive, encrypted
// with WinZip-compatible AES (128-bit keys). Failures are shown through the
// message sink ("圧縮エラー(..)", "解凍エラー(..)") and answer false. The
// password goes into the encryption only: no archive field, file or log
// holds it.
#include <QString>

#include <functional>

// Progress of a pack or unpack, 0.0 to 1.0.
using TTusinZipProgress = std::function<void(double)>;

// Writes AZipFile holding the one file AFile under its own name.
bool TusinZipCreate(const QString &AFile, const QString &AZipFile, const QString &APassword,
                    const TTusinZipProgress &AProgress = {});
// Extracts the one entry AEntryName of AZipFile into ADestFolder. An archive
// with any other entry (a second file, a folder, an absolute name, ".."
// parts) is refused before anything is written, and so is an entry that is
// not encrypted with AES-128 (refused like a wrong password); the entry is
// first written under a work name and takes its own name only when it was
// read whole and its check passed.
bool TusinZipExtract(const QString &AZipFile, const QString &ADestFolder, const QString &APassword,
                     const QString &AEntryName, const TTusinZipProgress &AProgress = {});
