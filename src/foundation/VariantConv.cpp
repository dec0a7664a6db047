/*
 * Reads variants by way of their text form, so a number stored as text and a real number take the
 * same path. Invalid and null values become an empty text, which the numeric readers answer with
 * the caller's default.
 */
#include "foundation/VariantConv.h"

#include "foundation/NumberText.h"

#include <QLocale>

namespace {

QString variantText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    return v.toString();
}

} // namespace

bool IsBlankVariant(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return true;
    return v.metaType().id() == QMetaType::QString && v.toString().isEmpty();
}

QString VariantToStr(const QVariant &v, const QString &def)
{
    return IsBlankVariant(v) ? def : v.toString();
}

int VariantToInt(const QVariant &v, int def)
{
    bool ok = false;
    // No rounding takes place: a double 2.5 reads as "2.5", which is no integer, and gives def.
    const int value = variantText(v).toInt(&ok, 10);
    return ok ? value : def;
}

Currency VariantToCurr(const QVariant &v, Currency def)
{
    return TryTextToCurr(variantText(v)).value_or(def);
}

double VariantToFloat(const QVariant &v, double def)
{
    // The process format reads "." as the decimal separator, whatever the user locale.
    QLocale c = QLocale::c();
    // With this option "1,234" is refused and gives def instead of 1234.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(variantText(v).trimmed(), &ok);
    return ok ? value : def;
}
