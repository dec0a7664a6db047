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

// A text value on its one line. A line break would let the value start a
// line of its own and so set another key: each break (CR LF, CR or LF) is
// written as one space, as the data set's information file keeps the name,
// so that the two still compare equal; any other control character but the
// tab (NUL would end the block for its readers) and the Unicode line and
// paragraph separators become a space too. Values without them stay as given.
QString lineValue(const QString &AValue)
{
    QString s = AValue;
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar &c : s)
        if ((c.category() == QChar::Other_Control && c != QLatin1Char('\t')) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return s;
}

const QStringList &blockKeys()
{
    static const QStringList keys = {QStringLiteral("SHOUGOU"), QStringLiteral("KISHU"),
                                     QStringLiteral("KIMATU"),  QStringLiteral("SIWAKE"),
                                     QStringLiteral("TOTALSIWAKE"), QStringLiteral("DATAVARSION"),
                                     QStringLiteral("GASSAN"),  QStringLiteral("USEMYNUMBER")};
    return keys;
}

} // namespace

QString ZaimuInfText(const TZaimuInf &AInf)
{
    QString s;
    s += ZaimuInfMarker + Crlf;
    s += QStringLiteral("SHOUGOU=") + lineValue(AInf.Shougou) + Crlf;
    s += QStringLiteral("KISHU=") + lineValue(AInf.Kishu) + Crlf;
    s += QStringLiteral("KIMATU=") + lineValue(AInf.Kimatu) + Crlf;
    s += QStringLiteral("SIWAKE=") + QString::number(AInf.SiwakeCnt) + Crlf;
    s += QStringLiteral("TOTALSIWAKE=") + QString::number(AInf.TotalSiwakeCnt) + Crlf;
    s += QStringLiteral("DATAVARSION=") + lineValue(AInf.DataVersion) + Crlf;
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
    // A key given twice means the block was forged or damaged (for example
    // by a name written with line breaks before they were written safely):
    // none of it is trusted.
    QList<int> seen(blockKeys().size(), 0);
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        for (qsizetype k = 0; k < blockKeys().size(); ++k)
            if (key.compare(blockKeys()[k], Qt::CaseInsensitive) == 0 && ++seen[k] > 1)
                return 0;
    }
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
