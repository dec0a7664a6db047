#pragma once
// Values the communication-window tests share: a UTF-8 text shorthand and the
// serial number, communication ID and list name of their data set.
#include <QString>

inline QString q(const char *AText)
{
    return QString::fromUtf8(AText);
}

inline const QString Serial = QStringLiteral("S1234");
inline const QString Id = QStringLiteral("ID9");
inline const QString Entry = QStringLiteral("一覧の名前");
