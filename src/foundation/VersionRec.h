#pragma once
// Product and data versions: dotted texts such as "17.0.0" or "17.2.1.305"
// (major, minor, revision and an optional build).
#include <QString>
#include <cstdint>

struct TVersionRec {
    quint32 Major = 0;
    quint32 Minor = 0;
    quint32 Revision = 0;
    quint32 Build = 0;
    QString StringVersion;
};

// Fills the record from the dotted parts of the text in order. A part that is
// not a number gives 0, missing parts stay 0, parts after the fourth are ignored.
void StrToVersionRec(const QString &text, TVersionRec &v);
TVersionRec StrToVersionRec(const QString &text);

// The comparison key (Major * 256 + Minor) * 256 + Revision; the build takes no
// part. Minor and revision numbers above 255 carry into the next place. Kept in
// 64 bits so that any major number compares instead of overflowing.
std::uint64_t VersionCompareKey(const TVersionRec &v);

// a > b and a >= b by the comparison key.
bool IsVersionGreater(const QString &a, const QString &b);
bool IsVersionGreaterEqual(const QString &a, const QString &b);
