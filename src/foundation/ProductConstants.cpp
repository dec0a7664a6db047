/*
 * Holds the writable record of product names, folders, counts and colours, and the helpers that
 * fill and read it. ProductConst starts with the built-in values; SetProductConstants then
 * overwrites fields from the application information, expanding the template pattern through
 * FormatNumberPattern. MervaDataFlg is read during that call, so it must be set before.
 * ResetProductConstants brings back the built-in state as a whole.
 */
#include "foundation/ProductConstants.h"

#include "foundation/AppInfo.h"
#include "foundation/GlobalRecords.h"

TProductConstants ProductConst = DefaultProductConstants();

TProductConstants DefaultProductConstants()
{
    TProductConstants c;
    c.CompanyName = QStringLiteral("zembra");
    c.CompanyURL = QStringLiteral("https://example.invalid/");
    c.OptionURL = QString();
    c.Since = QString();
    c.AppName = QStringLiteral("zovizavidiv2");
    c.HomeDir = QStringLiteral("zembra\\zovizavidiv2");
    c.EChoboDir = QStringLiteral("tvxview");
    c.MorlidexDir = QStringLiteral("zembra\\Morlidex");
    c.ShareDir = QStringLiteral("zovizavidiv2");
    c.ServerDir = QStringLiteral("\\zovizavidiv2\\data");
    c.ServerTempDir = QStringLiteral("\\zovizavidiv2\\temp");
    c.DataDefFile = QStringLiteral("tvaccdef2.fdb");
    c.DataFile = QStringLiteral("tvacc2.fdb");
    c.DataBackupFile = QStringLiteral("tvacc2.fbk");
    c.DataIniFile = QStringLiteral("tvacc2.ini");
    // The built-in template names end in ".fbK" exactly so.
    for (std::size_t i = 0; i < DataInitKinds.size(); ++i)
        c.DataInitFiles[i] = QStringLiteral("init_acc%1.fbK").arg(DataInitKinds[i]);
    c.EChoboExe = QStringLiteral("tvxview6.exe");
    c.ZoziveroDataDir = QStringLiteral("cb_data");
    c.ZoziveroDataBackupFile = QStringLiteral("tvcashbook.fbk");
    c.DataBackupFile2 = QStringLiteral("tvacc2.fbk");
    c.DataListCnt = 120;
    c.OptionBlind = false;
    // Blue is the high byte: entry 7, 0x8EC7FF, has blue 8E, green C7 and red FF.
    c.Colors = {0xDBDBDB, 0xDBDBDB, 0xFFFFFF, 0xDBDBDB, 0xFFFFFF, 0xFFFFFF,
                0xE1F0FF, 0x8EC7FF, 0x246BFF, 0xFFF0E1, 0xD3EDD9};
    return c;
}

void ResetProductConstants()
{
    ProductConst = DefaultProductConstants();
}

QString TProductConstants::dataInitFile(int kind) const
{
    // DataInitFiles runs parallel to DataInitKinds, so the index found in one picks the name in
    // the other.
    for (std::size_t i = 0; i < DataInitKinds.size(); ++i) {
        if (DataInitKinds[i] == kind)
            return DataInitFiles[i];
    }
    return QString();
}

void SetProductConstants(const TAppInfoRec &info)
{
    TProductConstants &c = ProductConst;
    c.CompanyName = info.CompanyName;
    c.CompanyURL = info.CompanyURL;
    c.Since = info.Since;
    c.AppName = info.AppName;
    c.HomeDir = info.HomeDir;
    c.ShareDir = info.ShareDir;
    c.ServerDir = info.ServerDir;
    c.ServerTempDir = info.ServerTempDir;
    c.DataDefFile = info.DataDefFile;
    c.DataFile = info.DataFile;
    c.DataBackupFile = info.DataBackupFile;
    for (std::size_t i = 0; i < DataInitKinds.size(); ++i) {
        // A pattern "acc%d.fbk" gives "acc11.fbk" for kind 11; kind 24 is passed over and keeps
        // the name it has.
        if (DataInitKinds[i] != FixedDataInitKind)
            c.DataInitFiles[i] = FormatNumberPattern(info.DataInitFile, DataInitKinds[i]);
    }
    c.DataIniFile = info.DataIniFile;
    c.EChoboDir = info.EChoboDir;
    c.MorlidexDir = info.MorlidexDir;
    c.ZoziveroDataDir = info.ZoziveroDataDir;
    c.ZoziveroDataBackupFile = info.ZoziveroDataBackupFile;
    c.OptionBlind = info.ZoziveroBlind == 1;
    c.DataListCnt = info.DataListCnt;
    // For other flag values Colors is not written at all.
    if (MervaDataFlg == 1 || MervaDataFlg == 2) {
        for (std::size_t i = 0; i < ThemeColorIndexes.size(); ++i)
            c.Colors[static_cast<std::size_t>(ThemeColorIndexes[i])] = PartnerThemeColors[i];
    }
}

// Scans once from left to right: i marks the next character to copy or expand, and j runs ahead
// over a specifier. Every branch moves i forward, so the loop ends on malformed patterns too.
QString FormatNumberPattern(const QString &pattern, int value)
{
    QString out;
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = pattern.at(i);
        if (ch != u'%') {
            out += ch;
            ++i;
            continue;
        }
        if (i + 1 < n && pattern.at(i + 1) == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        // %[-][width][.precision]d
        qsizetype j = i + 1;
        bool left = false;
        if (j < n && pattern.at(j) == u'-') {
            left = true;
            ++j;
        }
        // The bound keeps the width at 9999 or less; in "%12345d" the 5 is left over and the whole
        // sequence is copied as text. A leading zero is just a width digit, so "%05d" pads with
        // blanks.
        int width = 0;
        while (j < n && pattern.at(j).isDigit() && width < 1000)
            width = width * 10 + pattern.at(j++).digitValue();
        int precision = -1;
        if (j < n && pattern.at(j) == u'.') {
            ++j;
            precision = 0;
            while (j < n && pattern.at(j).isDigit() && precision < 1000)
                precision = precision * 10 + pattern.at(j++).digitValue();
        }
        if (j < n && (pattern.at(j) == u'd' || pattern.at(j) == u'D')) {
            // Widened first, because the magnitude of the smallest int does not fit an int.
            QString digits = QString::number(qAbs(static_cast<qint64>(value)));
            if (precision > digits.size())
                digits = QString(precision - digits.size(), u'0') + digits;
            // The sign goes on after the zeros and before the blanks: -7 with "%5.3d" gives "
            // -007".
            if (value < 0)
                digits.prepend(u'-');
            if (width > digits.size()) {
                const QString pad(width - digits.size(), u' ');
                digits = left ? digits + pad : pad + digits;
            }
            out += digits;
            i = j + 1;
        } else {
            // Not a number specifier: keep the text as written.
            out += pattern.mid(i, j - i);
            // Resuming at j lets a "%" that broke off the specifier start a new one: "%5%d" with 3
            // gives "%53".
            i = j;
        }
    }
    return out;
}

QString SbcKindName(int kind)
{
    // Checked before the cast, since kind 0 would turn into a huge unsigned index.
    if (kind < 1 || kind > static_cast<int>(SbcKindNames.size()))
        return QString();
    return SbcKindNames[static_cast<std::size_t>(kind - 1)].toString();
}
