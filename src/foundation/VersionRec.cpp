/*
 * Parses dotted version texts into four numbers and orders versions by a single key built from the
 * first three. The comparisons parse both texts on each call, and unreadable parts count as 0.
 */
#include "foundation/VersionRec.h"

#include <QStringList>

namespace {

quint32 versionPart(const QString &part)
{
    bool ok = false;
    const uint value = part.toUInt(&ok, 10);
    return ok ? quint32(value) : 0u;
}

} // namespace

void StrToVersionRec(const QString &text, TVersionRec &v)
{
    // Clears what a reused record held, since a short text fills only its first fields.
    v.Major = v.Minor = v.Revision = v.Build = 0;
    v.StringVersion = text;
    if (text.isEmpty())
        return;
    const QStringList parts = text.split(QLatin1Char('.'));
    quint32 *fields[] = {&v.Major, &v.Minor, &v.Revision, &v.Build};
    for (qsizetype i = 0; i < parts.size() && i < 4; ++i)
        *fields[i] = versionPart(parts.at(i));
}

TVersionRec StrToVersionRec(const QString &text)
{
    TVersionRec v;
    StrToVersionRec(text, v);
    return v;
}

// "1.0.300" and "1.1.44" both give 65836 and so compare as equal, as do versions differing only in
// the build.
std::uint64_t VersionCompareKey(const TVersionRec &v)
{
    // Below 2^49 for any 32-bit parts, so no input can overflow.
    return (std::uint64_t(v.Major) * 256u + v.Minor) * 256u + v.Revision;
}

bool IsVersionGreater(const QString &a, const QString &b)
{
    return VersionCompareKey(StrToVersionRec(a)) > VersionCompareKey(StrToVersionRec(b));
}

bool IsVersionGreaterEqual(const QString &a, const QString &b)
{
    return VersionCompareKey(StrToVersionRec(a)) >= VersionCompareKey(StrToVersionRec(b));
}
