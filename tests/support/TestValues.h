#pragma once
// Shorthands many test sources use; one definition here, so that the sources of
// a test program can be compiled together in one batch.
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

namespace tvtest {

// A date from year, month and day.
inline TDateTime D(int y, int m, int d)
{
    return TDateTime::encode(y, m, d);
}

// An amount from its decimal text ("95.3", "-0.0001").
inline Currency cur(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

// An amount in tenths of a yen.
inline Currency tenths(qint64 v)
{
    return Currency::fromRaw(v * 1000);
}

// Writes a file whole, making its folder when it is missing.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace tvtest
