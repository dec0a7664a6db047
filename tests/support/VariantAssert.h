#pragma once
// Comparing the variants the settings stores answer: the same type and the
// same value, with a readable message for amounts and dates.
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

// Readable output of the variants the stores answer.
inline QString describeSettingValue(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("<invalid>");
    if (v.metaType() == QMetaType::fromType<TDateTime>())
        return QStringLiteral("TDateTime(%1)").arg(v.value<TDateTime>().value(), 0, 'f', 6);
    if (v.metaType() == QMetaType::fromType<Currency>())
        return QStringLiteral("Currency(%1)").arg(v.value<Currency>().toString());
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName()), v.toString());
}

// Same type and same value.
inline ::testing::AssertionResult sameSettingValue(const QVariant &actual, const QVariant &expected)
{
    bool equal = actual.metaType() == expected.metaType();
    if (equal) {
        if (actual.metaType() == QMetaType::fromType<TDateTime>())
            equal = actual.value<TDateTime>() == expected.value<TDateTime>();
        else if (actual.metaType() == QMetaType::fromType<Currency>())
            equal = actual.value<Currency>() == expected.value<Currency>();
        else
            equal = actual == expected;
    }
    if (equal)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << describeSettingValue(actual).toStdString() << ", expected "
                                         << describeSettingValue(expected).toStdString();
}
