#pragma once
// Which encoding a text file is in, judged from its first bytes by a fixed
// series of byte tests (journal-entry text files, print data and definition
// files come as Shift_JIS, UTF-8 and now and then other Japanese encodings).
//
// Detection values: 0 no text (a byte 00..07 or FF, or nothing to look at),
// 1200 / 1201 UTF-16 by its byte-order mark, 65001 UTF-8 with its mark, 50220
// ISO-2022-JP, 932 Shift_JIS, 20932 EUC-JP, 2 Shift_JIS or EUC-JP undecided,
// 65002 UTF-8 without a mark, 1252 nothing decided (plain ASCII, say).
//
// Files are read as UTF-16 when their mark says so, as code page 932 when
// the head is Shift_JIS (or undecided and not valid UTF-8), and as UTF-8 in
// every other case.
#include "foundation/TextEncoding.h"

#include <QByteArray>
#include <QString>

inline constexpr int TextCodePageSampleSize = 512;

// The result of the last detection of a non-empty sample (1252 at start).
int LastDetectedCodePage();

// The detection over the first ALength bytes of ABytes (never beyond its end).
int DetectTextCodePage(const QByteArray &ABytes, int ALength);
inline int DetectTextCodePage(const QByteArray &ABytes) { return DetectTextCodePage(ABytes, int(ABytes.size())); }

// False when the file does not exist or cannot be opened; otherwise ABytes
// holds its first min(AMaxBytes, size) bytes.
bool ReadFileHead(const QString &AFileName, int AMaxBytes, QByteArray &ABytes);

// The encoding to read the file with, from its first 512 bytes; UTF-8 also
// when the file cannot be read.
TTextEncoding GetFileEncoding(const QString &AFileName);

// A text file bound to its name and the encoding to read it with; nothing is
// opened until readAll().
struct TAutoEncodedTextFile {
    QString fileName;
    TTextEncoding encoding{TTextEncoding::Utf8};

    // The whole file as text, a leading byte-order mark of its encoding
    // dropped. Throws std::runtime_error when the file cannot be read.
    QString readAll() const;
};

// Binds AFileName with the encoding of GetFileEncoding. ACodePage has no
// effect; it is kept for the callers that pass one.
TAutoEncodedTextFile AssignFileAutoEncoding(const QString &AFileName, int ACodePage = 0);
