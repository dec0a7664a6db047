#pragma once
// Values the tax tests write and print: amounts in whole yen or as decimal
// text, readable amounts and dates in failure output, and the rate columns
// of the aggregates.
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <ostream>

inline void PrintTo(const Currency &c, std::ostream *os)
{
    *os << c.toString().toStdString();
}

inline void PrintTo(const TDateTime &d, std::ostream *os)
{
    *os << d.toDate().toString(Qt::ISODate).toStdString();
}

// Whole yen.
inline Currency yen(std::int64_t units)
{
    return Currency::fromUnits(units);
}

// A decimal text ("95.3", "0.8").
inline Currency dec(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

// Rate columns of the aggregates.
enum : int { Col3 = 0, Col5 = 1, Col8 = 2, ColK8 = 3, Col10 = 4 };
