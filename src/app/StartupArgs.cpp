/*
 * Turns a calling program's single comma-separated argument into numbers and a path, and compares
 * dotted version texts at start-up. Parsing stops at the first bad field and reports its number,
 * which StartupFieldMessage turns into the box text. The version half packs each text into one
 * integer, so that a plain comparison orders versions.
 */
#include "app/StartupArgs.h"

TStartupArgs ParseStartupArgs(const QStringList &AArgs)
{
    TStartupArgs a;
    if (AArgs.isEmpty()) return a;
    a.HasArgument = true;
    if (AArgs.size() > 1) {
        a.result = TStartupArgs::TooMany;
        return a;
    }
    const QString &arg = AArgs.first();
    // Split at the first three commas only: a path may hold commas itself.
    QStringList parts;
    qsizetype from = 0;
    // "1,2,3,C:\a,b" gives the parts 1, 2, 3 and "C:\a,b"; with fewer commas the rest becomes the
    // last part and no path is set.
    while (parts.size() < 3) {
        const qsizetype comma = arg.indexOf(QLatin1Char(','), from);
        if (comma < 0) break;
        parts << arg.mid(from, comma - from);
        from = comma + 1;
    }
    parts << arg.mid(from);
    int *fields[3] = {&a.PHandle, &a.MessageID, &a.FunctionID};
    // A missing field reads as empty text, which toInt refuses: "12,5" ends as BadField with
    // BadFieldNo 3, while PHandle and MessageID already hold 12 and 5.
    for (int i = 0; i < 3; ++i) {
        const QString text = i < parts.size() ? parts[i].trimmed() : QString();
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        // Negative numbers cannot travel to the caller: refused like garbage.
        if (!ok || value < 0 || text.startsWith(QLatin1Char('+'))) {
            a.result = TStartupArgs::BadField;
            a.BadFieldNo = i + 1;
            return a;
        }
        *fields[i] = value;
    }
    if (parts.size() > 3) a.ExpFilePath = parts[3];
    return a;
}

QString StartupFieldMessage(int AFieldNo)
{
    static const char *const names[] = {"ウィンドウハンドル", "メッセージ番号", "機能番号"};
    const QString name = AFieldNo >= 1 && AFieldNo <= 3 ? QString::fromUtf8(names[AFieldNo - 1]) : QString();
    return QStringLiteral("引数の%1番目の値(%2)が正しくありません。").arg(AFieldNo).arg(name);
}

int VersionNumber(const QString &AVersion)
{
    const QStringList parts = AVersion.split(QLatin1Char('.'));
    int n[3] = {0, 0, 0};
    // More than three parts leaves all numbers 0, so such a version counts as 0 and is never
    // supported when installed.
    if (parts.size() >= 1 && parts.size() <= 3) {
        for (int i = 0; i < parts.size(); ++i) {
            bool ok = false;
            const int v = parts[i].trimmed().toInt(&ok, 10);
            n[i] = ok ? v : 0;
        }
    }
    // Padding to two digits keeps the weights fixed: "17.0.0" gives 170000 and "9.1" gives
    // "090100", so 90100. The order holds while each part stays within 0 to 99.
    return QString::asprintf("%.2d%.2d%.2d", n[0], n[1], n[2]).toInt();
}

bool IsVersionSupported(const QString &AInstalled, const QString &ARequired)
{
    const int installed = VersionNumber(AInstalled);
    return installed > 0 && installed >= VersionNumber(ARequired);
}
