/*
 * Holds what the print code shares: rounding, cutting and padding text, reading and formatting
 * numbers, folder paths, chart painting and the error log. Text is fitted by display columns, not
 * by characters. FormatKingaku reads its text, builds a format and hands the value to FormatFloat.
 * The documents override, the chart holder and the log clock are process-wide; the override also
 * moves the error log, whose path is worked out anew at each write.
 */
#include "print/PrintHelpers.h"

#include "foundation/DisplayWidth.h"
#include "foundation/NumberText.h"
#include "foundation/TextUtils.h"
#include "platform/os/SpecialFolders.h"
#include "print/V64ErrorLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>
#include <limits>
#include <stdexcept>

int roundEven(double v)
{
    const double r = std::nearbyint(v);
    // The range test is negated so that NaN, which fails both comparisons, throws as well instead
    // of reaching the cast.
    if (!(r >= double(std::numeric_limits<int>::min()) && r <= double(std::numeric_limits<int>::max())))
        throw std::range_error("value out of the integer range");
    return int(r);
}

int CharDispWidth(QChar c)
{
    return GetCharDispWidth(c);
}

int TextDispWidth(const QString &text)
{
    return GetDispWidth(text);
}

int FitCountLeft(const QString &text, int width)
{
    int w = 0;
    qsizetype i = 0;
    while (i < text.size() && w < width) {
        // A surrogate pair is stepped over as one, so a cut at the returned count never falls
        // between its halves. The count is in QChar units.
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const int cw = GetCharDispWidth(text[i]);
        // A wide character that would cross the limit stays out, so the counted part may be a
        // column narrower than width.
        if (w + cw > width)
            break;
        w += cw;
        i += pair ? 2 : 1;
    }
    return int(i);
}

int FitCountRight(const QString &text, int width)
{
    int w = 0;
    // Walks back from the end; the result is how many QChar units to keep on the right.
    qsizetype i = text.size();
    while (i > 0 && w < width) {
        const bool pair = text[i - 1].isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate();
        const int cw = pair ? 2 : GetCharDispWidth(text[i - 1]);
        if (w + cw > width)
            break;
        w += cw;
        i -= pair ? 2 : 1;
    }
    return int(text.size() - i);
}

QString BlankString(int n)
{
    return BlankText(n);
}

QString FitLeft(const QString &text, int width)
{
    if (width < 1)
        return QString();
    QString s = LeftJustifyWidth(text, width);
    // A wide character that would cross the width leaves a column: fill it.
    const int w = GetDispWidth(s);
    if (w < width)
        s += QString(width - w, QLatin1Char(' '));
    return s;
}

QString FitRight(const QString &text, int width)
{
    if (width < 1)
        return QString();
    QString s = RightJustifyWidth(QString(width, QLatin1Char(' ')) + text, width);
    const int w = GetDispWidth(s);
    // Missing columns are filled in front, so the end of the text stays at the right edge.
    if (w < width)
        s.prepend(QString(width - w, QLatin1Char(' ')));
    return s;
}

double StrToFloatZero(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

qint64 StrToInt64Zero(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// Works on decimal text: the format is cut into prefix, number part and suffix, the value is
// written out, rounded digit by digit, then trimmed and padded to the places asked for. "#,##0.00"
// with 1234.5 has one required whole digit and two required decimals, and gives "1,234.50".
QString FormatFloat(const QString &format, double value)
{
    // Split the format into the literal text before, the number part and the text after.
    auto isPlace = [](QChar c) { return c == u'0' || c == u'#' || c == u',' || c == u'.'; };
    qsizetype first = 0;
    while (first < format.size() && !isPlace(format[first]))
        ++first;
    qsizetype last = first;
    while (last < format.size() && isPlace(format[last]))
        ++last;
    const QString prefix = format.left(first);
    const QString number = format.mid(first, last - first);
    const QString suffix = format.mid(last);

    const qsizetype point = number.indexOf(u'.');
    const QString intPart = point >= 0 ? number.left(point) : number;
    const QString fracPart = point >= 0 ? number.mid(point + 1) : QString();
    // One comma anywhere before the point turns on grouping by threes; its position does not
    // matter.
    const bool thousands = intPart.contains(u',');
    const int minInt = int(intPart.count(u'0'));
    int minFrac = 0;
    int maxFrac = 0;
    for (QChar c : fracPart) {
        if (c == u'0') {
            ++maxFrac;
            // A "0" makes the places before it required too: ".#0" needs two decimals.
            minFrac = maxFrac;
        } else if (c == u'#') {
            ++maxFrac;
        }
    }

    // Round half away from zero at maxFrac decimals, in decimal text.
    const bool negative = value < 0;
    // Fifteen decimals hide the binary error of the double: 2.675 is stored slightly lower, but is
    // written here as 2.675000000000000 and so rounds to 2.68 at two places.
    QString digits = QString::number(std::fabs(value), 'f', 15);
    {
        const qsizetype dot = digits.indexOf(u'.');
        QString ip = digits.left(dot);
        QString fp = digits.mid(dot + 1);
        const bool up = fp.size() > maxFrac && fp[maxFrac] >= u'5';
        fp.truncate(maxFrac);
        QString all = ip + fp;
        if (up) {
            qsizetype i = all.size() - 1;
            while (i >= 0) {
                if (all[i] == u'9') {
                    all[i] = u'0';
                    --i;
                } else {
                    all[i] = QChar(all[i].unicode() + 1);
                    break;
                }
            }
            // The carry ran past the first digit: 9.99 at one decimal is "99", turns into "00" and
            // becomes "100". The split below counts from the right, so this reads 10 and 0.
            if (i < 0)
                all.prepend(u'1');
        }
        ip = all.left(all.size() - maxFrac);
        fp = all.right(maxFrac);
        while (ip.size() > 1 && ip[0] == u'0')
            ip.remove(0, 1);
        // A lone zero before the point is dropped and comes back only if the format requires a
        // whole digit: 0.5 is ".5" with "#.##" and "0.5" with "0.##".
        if (ip == QLatin1String("0"))
            ip.clear();
        while (fp.size() > minFrac && fp.endsWith(u'0'))
            fp.chop(1);
        while (ip.size() < minInt)
            ip.prepend(u'0');
        if (thousands) {
            // Going from right to left keeps the positions still to come valid: "1234567" gets its
            // commas at 4, then at 1.
            for (qsizetype i = ip.size() - 3; i > 0; i -= 3)
                ip.insert(i, u',');
        }
        digits = fp.isEmpty() ? ip : ip + u'.' + fp;
    }
    // A negative value that rounds to nothing loses its sign: -0.004 with "0.00" is "0.00".
    const bool allZero = !digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return prefix + (negative && !allZero ? QStringLiteral("-") : QString()) + digits + suffix;
}

QString FormatKingaku(const QString &text, int maxLen, int uw, bool zeroFormat)
{
    try {
        // maxLen is only tested for zero and does not limit the length of the result.
        if (maxLen != 0 && uw != 0) {
            const double v = StrToFloatZero(text);
            if (v == 0)
                return QStringLiteral("0");
            // A negative uw asks for no decimals, and more than 8 are cut to 8.
            const int places = qBound(0, uw, 8);
            QString fmt = zeroFormat ? QStringLiteral("0,") : QStringLiteral("#,");
            if (places > 0)
                fmt += u'.' + QString(places, zeroFormat ? u'0' : u'#');
            return FormatFloat(fmt, v);
        }
        const qint64 v = StrToInt64Zero(text);
        // Zero is blank here unless zeroFormat is set, while the branch above returns "0" either
        // way.
        if (v == 0)
            return zeroFormat ? QStringLiteral("0") : QString();
        return IntToCommaStr(v);
    } catch (...) {
        return QStringLiteral("Err");
    }
}

QString GetTextField(const QString &text, const QString &delimiter, int index)
{
    return GetDelimitField(text, delimiter, index);
}

namespace {
// Empty means no override.
QString g_documentsOverride;
} // namespace

void SetV64DocumentsFolder(const QString &path)
{
    g_documentsOverride = path;
}

QString SpecialFolderPath(int code)
{
    QString path;
    switch (code) {
    case 0: // desktop
        path = SpecialFolders::desktop();
        break;
    case CSIDL_PERSONAL:
        path = g_documentsOverride.isEmpty() ? SpecialFolders::documents() : g_documentsOverride;
        break;
    case 26: // the user's application data
        path = SpecialFolders::userAppData();
        break;
    case 35: // application data of all users
        path = SpecialFolders::commonAppData();
        break;
    default:
        // An unknown code leaves the path empty.
        break;
    }
    // A path of a single separator is kept, as the root folder would otherwise become an empty
    // path.
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    return path;
}

IV64ChartHolder *ChartHolder = nullptr;

void ChartPartialPaint(QPainter &painter, const QRect &rect, int num)
{
    // Checked before the holder, so a wrong number throws even when there is nothing to paint
    // with.
    if (num < 0 || num > 9)
        throw std::out_of_range("chart number out of range");
    if (ChartHolder)
        ChartHolder->PaintChart(painter, rect, num);
}

bool SaveChartMetafile(const QString &fileName)
{
    // The refusal goes to the error log with the file name, since the caller gets only false.
    WriteErrorLog(QStringLiteral("%1:%2").arg(QStringLiteral("SaveChartMetafile"),
                                              QStringLiteral("no chart can be saved: %1").arg(fileName)));
    return false;
}

bool FileCheck(const QString &)
{
    return true;
}

QString V64ErrorLogPath()
{
    return SpecialFolderPath(CSIDL_PERSONAL) + QStringLiteral("/Vellum64_Error.log");
}

namespace {
// While this is empty the log takes the system's clock; a set clock decides the time stamp of each
// line.
std::function<QDateTime()> g_logClock;
} // namespace

void SetV64ErrorLogClock(std::function<QDateTime()> clock)
{
    g_logClock = std::move(clock);
}

void WriteErrorLog(const QString &text)
{
    QFile f(V64ErrorLogPath());
    // If the log cannot be opened the line is dropped, and the caller is not told.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QDateTime now = g_logClock ? g_logClock() : QDateTime::currentDateTime();
    const QString line = now.toString(QStringLiteral("yy/MM/dd hh:mm:ss  ")) + text
                         + QStringLiteral("\r\n");
    f.write(line.toUtf8());
}
