/*
 * Converts settings between their stored text and typed values, steered by the table and the type
 * name together. kindOf reduces that pair to a Kind, and SettingTextToValue and SettingValueToText
 * each switch on it, so a new type needs a branch in both. Writing leans on the VariantTo...
 * converters, which accept several source types and fall back to empty or zero. BindSettingText
 * passes the optional text on to a query parameter.
 */
#include "foundation/SettingText.h"

#include "foundation/DateFormat.h"
#include "foundation/DateTextConv.h"
#include "foundation/DateTexts.h"
#include "foundation/NumberText.h"
#include "platform/fb/Query.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QMetaType>

#include <cmath>

namespace {

enum class Kind { Text, Bool, Date, Integer, Money, Float, DateTime, Unknown };

// The same type name can be valid for one table and Unknown for another: Float is accepted for
// AccReg alone, DateTime for AccReg and SisetReg.
Kind kindOf(TSettingTable table, const QString &typeName)
{
    if (typeName == settingtype::Text)
        return Kind::Text;
    if (typeName == settingtype::Bool)
        return Kind::Bool;
    if (typeName == settingtype::Date)
        return Kind::Date;
    if (typeName == settingtype::Integer)
        return Kind::Integer;
    if (typeName == settingtype::Money)
        return Kind::Money;
    if (typeName == settingtype::Float)
        return table == TSettingTable::AccReg ? Kind::Float : Kind::Unknown;
    if (typeName == settingtype::DateTime)
        return (table == TSettingTable::AccReg || table == TSettingTable::SisetReg) ? Kind::DateTime
                                                                                   : Kind::Unknown;
    return Kind::Unknown;
}

// The accepted spelling depends on the table: SysReg takes exactly "TRUE", so "true" reads as
// false there, while AccReg and MsdHoukoku ignore case. Those three do not trim, so " TRUE" is
// false.
bool readBool(TSettingTable table, const QString &text)
{
    switch (table) {
    case TSettingTable::SysReg:
        return text == QLatin1String("TRUE");
    case TSettingTable::SisetReg:
        return TextToBool(text);
    case TSettingTable::AccReg:
    case TSettingTable::MsdHoukoku:
        break;
    }
    return text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

// All or nothing: "12.5", trailing letters or a number beyond 64 bits give 0, not a partial value.
qint64 readInteger(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
}

double readFloat(const QString &text)
{
    // The process number format: "." decimals, whatever the user's locale says.
    QLocale c = QLocale::c();
    // With group separators rejected, "1,234" fails and gives 0 instead of 1234.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(text.trimmed(), &ok);
    return ok ? value : 0.0;
}

// Bool is left out on purpose of the callers' order: VariantToInt64 handles it separately, and the
// date and currency converters give their zero value for it.
bool isNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Separates integers from floating types so they can be converted without passing through double,
// which loses digits above 2^53.
bool isIntegral(const QVariant &v)
{
    return isNumber(v) && v.metaType().id() != QMetaType::Double && v.metaType().id() != QMetaType::Float;
}

bool isText(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QString;
}

} // namespace

bool IsSettingTypeKnown(TSettingTable ATable, const QString &ATypeName)
{
    return kindOf(ATable, ATypeName) != Kind::Unknown;
}

QVariant SettingTextToValue(TSettingTable ATable, const QString &ATypeName, const QString &AText)
{
    // Every table but SISETREG reads an empty text as one blank; the blank
    // then reads as 0, false or the zero date below.
    QString text = AText;
    if (text.isEmpty() && ATable != TSettingTable::SisetReg)
        text = QStringLiteral(" ");

    switch (kindOf(ATable, ATypeName)) {
    // A Text setting returns the substituted blank itself, so an empty text comes back as " " for
    // every table but SISETREG.
    case Kind::Text: return text;
    case Kind::Bool: return readBool(ATable, text);
    case Kind::Date: return QVariant::fromValue(TextToDate(text));
    case Kind::Integer: return QVariant::fromValue<qlonglong>(readInteger(text));
    case Kind::Money: return QVariant::fromValue(TryTextToCurr(text).value_or(Currency()));
    case Kind::Float: return readFloat(text);
    case Kind::DateTime: return QVariant::fromValue(TextToDateTime(text));
    case Kind::Unknown: break;
    }
    // An unknown type is reported through the returned value, not by an exception;
    // IsSettingTypeKnown answers the question beforehand.
    return SettingDataTypeError;
}

// Keeps "no text" and "empty text" apart: nullopt binds NULL, while an empty string goes to
// setString.
void BindSettingText(fb::Param AParam, const std::optional<QString> &AText)
{
    if (AText)
        AParam.setString(*AText);
    else
        AParam.setNull();
}

std::optional<QString> SettingValueToText(TSettingTable ATable, const QString &ATypeName,
                                          const QVariant &AValue)
{
    switch (kindOf(ATable, ATypeName)) {
    case Kind::Text:
        return VariantToText(AValue);
    case Kind::Bool:
        // Upper case matters, because readBool compares SysReg texts exactly.
        return AValue.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Kind::Date:
        // Date 0 is stored as an empty text.
        return DateToStrByType(4, VariantToDateTime(AValue));
    case Kind::Integer:
        return QString::number(VariantToInt64(AValue));
    case Kind::Money:
        return VariantToCurrency(AValue).toString();
    case Kind::Float: {
        // Text input goes through the reader used for stored values, so unreadable text is written
        // as 0.
        const double d = isText(AValue) ? readFloat(AValue.toString()) : AValue.toDouble();
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 is written as 0.3.
        return QString::number(d, 'g', 15);
    }
    case Kind::DateTime:
        return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), VariantToDateTime(AValue));
    case Kind::Unknown:
        break;
    }
    return std::nullopt;
}

QString VariantToText(const QVariant &AValue)
{
    if (!AValue.isValid() || AValue.isNull())
        return QString();
    const QMetaType type = AValue.metaType();
    // Currency and TDateTime are not built-in QVariant types, so they are formatted here before
    // the general toString.
    if (type == QMetaType::fromType<Currency>())
        return AValue.value<Currency>().toString();
    if (type == QMetaType::fromType<TDateTime>())
        return FormatDateTime(QStringLiteral("c"), AValue.value<TDateTime>());
    // QVariant's own toString would give lower-case "true" and "false".
    if (type.id() == QMetaType::Bool)
        return AValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return AValue.toString();
}

TDateTime VariantToDateTime(const QVariant &AValue)
{
    if (!AValue.isValid() || AValue.isNull())
        return TDateTime();
    const QMetaType type = AValue.metaType();
    if (type == QMetaType::fromType<TDateTime>())
        return AValue.value<TDateTime>();
    if (type.id() == QMetaType::QDate)
        return TDateTime::fromDate(AValue.toDate());
    if (type.id() == QMetaType::QDateTime)
        return TDateTime::fromDateTime(AValue.toDateTime());
    if (isText(AValue))
        return TextToDateTime(AValue.toString());
    // A number is taken directly as the numeric value of the date.
    if (isNumber(AValue))
        return TDateTime(AValue.toDouble());
    return TDateTime();
}

Currency VariantToCurrency(const QVariant &AValue)
{
    if (!AValue.isValid() || AValue.isNull())
        return Currency();
    if (AValue.metaType() == QMetaType::fromType<Currency>())
        return AValue.value<Currency>();
    if (isText(AValue))
        return TryTextToCurr(AValue.toString()).value_or(Currency());
    // Must come before isNumber, which accepts integers too and would send them through double.
    if (isIntegral(AValue))
        return Currency::fromUnits(AValue.toLongLong());
    if (isNumber(AValue))
        return Currency::fromDouble(AValue.toDouble());
    return Currency();
}

qint64 VariantToInt64(const QVariant &AValue)
{
    if (!AValue.isValid() || AValue.isNull())
        return 0;
    if (AValue.metaType() == QMetaType::fromType<Currency>()) {
        // Whole units, half to even like any other fraction below; exact on
        // the ten-thousandths so that large amounts lose nothing.
        const qint64 raw = AValue.value<Currency>().raw();
        // Example: 2.5 is raw 25000, so units is 2 and twice equals Scale; 2 is even and stays.
        // 3.5 gives the odd 3 and moves to 4, and -3.5 moves to -4.
        qint64 units = raw / Currency::Scale;
        const qint64 rest = raw % Currency::Scale;
        const qint64 twice = 2 * (rest < 0 ? -rest : rest);
        if (twice > Currency::Scale || (twice == Currency::Scale && units % 2 != 0))
            units += raw < 0 ? -1 : 1;
        return units;
    }
    // Text is not rounded: "2.5" gives 0 here, although the double 2.5 gives 2.
    if (isText(AValue))
        return readInteger(AValue.toString());
    if (isIntegral(AValue))
        return AValue.toLongLong();
    // nearbyint follows the current floating-point rounding mode, by default half to even, which
    // matches the currency branch.
    if (isNumber(AValue))
        return static_cast<qint64>(std::nearbyint(AValue.toDouble()));
    if (AValue.metaType().id() == QMetaType::Bool)
        return AValue.toBool() ? 1 : 0;
    return 0;
}
