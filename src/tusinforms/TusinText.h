#pragma once
// The screens of this folder write their texts as UTF-8 literals.
#include <QString>

inline QString q(const char *AText)
{
    return QString::fromUtf8(AText);
}
