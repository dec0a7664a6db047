/*
 * Rounds with KingakuHasuuSyori before truncUnits, so that cutting to whole units does not drop an
 * unrounded fraction.
 */
#include "export/LinkAmountText.h"

#include "foundation/Rounding.h"

QString CurrToLinkText(Currency AValue)
{
    const std::int64_t units = KingakuHasuuSyori(HasuuSisyagonyu, AValue).truncUnits();
    return units == 0 ? QString() : QString::number(units);
}

QString CurrToLinkText0(Currency AValue)
{
    return QString::number(KingakuHasuuSyori(HasuuSisyagonyu, AValue).truncUnits());
}
