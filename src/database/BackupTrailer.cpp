#include "database/BackupTrailer.h"

#include "foundation/AppendedText.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QString Crlf = QStringLiteral("\r\n");

int decimalOrZero(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

} // namespace

QString ZaimuInfText(const TZaimuInf &AInf)
{
    QString s;
    s += ZaimuInfMarker + Crlf;
    s += QStringLiteral("SHOUGOU=") + AInf.Shougou + Crlf;
    s += QStringLiteral("KISHU=") + AInf.Kishu + Crlf;
    s += QStringLiteral("KIMATU=") + AInf.Kimatu + Crlf;
    s += QStringLiteral("SIWAKE=") + QString::number(AInf.SiwakeCnt) + Crlf;
    s += QStringLiteral("TOTALSIWAKE=") + QString::number(AInf.TotalSiwakeCnt) + Crlf;
    s += QStringLiteral("DATAVARSION=") + AInf.DataVersion + Crlf;
    s += QStringLiteral("GASSAN=") + QString::number(AInf.GassanKbn) + Crlf;
    s += QStringLiteral("USEMYNUMBER=") + QString::number(AInf.UseMyNumberKbn) + Crlf;
    return s;
}

int ParseZaimuInfText(const QString &AText, TZaimuInf &AInf)
{
    AInf = TZaimuInf();
    const QStringList lines = AText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    auto value = [&lines](const QString &key, QString &out) {
        for (const QString &line : lines) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            if (line.left(eq).compare(key, Qt::CaseInsensitive) == 0) {
                out = line.mid(eq + 1);
                return;
            }
        }
    };
    QString n;
    value(QStringLiteral("SHOUGOU"), AInf.Shougou);
    value(QStringLiteral("KISHU"), AInf.Kishu);
    value(QStringLiteral("KIMATU"), AInf.Kimatu);
    value(QStringLiteral("DATAVARSION"), AInf.DataVersion);
    n.clear();
    value(QStringLiteral("SIWAKE"), n);
    AInf.SiwakeCnt = decimalOrZero(n);
    n.clear();
    value(QStringLiteral("TOTALSIWAKE"), n);
    AInf.TotalSiwakeCnt = decimalOrZero(n);
    n.clear();
    value(QStringLiteral("GASSAN"), n);
    AInf.GassanKbn = decimalOrZero(n);
    n.clear();
    value(QStringLiteral("USEMYNUMBER"), n);
    AInf.UseMyNumberKbn = decimalOrZero(n);
    return AInf.Shougou.isEmpty() ? 0 : 1;
}

bool AddZaimuInfToBackupFile(const QString &ABackupFile, const TZaimuInf &AInf)
{
    if (AInf.Shougou.isEmpty())
        return false;
    AppendFileText(ABackupFile, ZaimuInfText(AInf));
    return true;
}

int GetZaimuInfFromBackupFile(const QString &ABackupFile, TZaimuInf &AInf, bool AFileUpdateFlg)
{
    QString text;
    ExtractAppendedText(ABackupFile, ZaimuInfMarker, text, AFileUpdateFlg);
    return ParseZaimuInfText(text, AInf);
}
