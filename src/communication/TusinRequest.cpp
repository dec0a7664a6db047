/*
 * Builds the text of the control requests and converts their field values. The functions at the
 * end each fill a TTusinRequest, starting from base(), and check nothing themselves. The checks
 * run in RequestLine, which Build calls first; both return an empty result when a raw value is
 * refused. Other parameter values go out as given, so callers must encode them beforehand.
 */
#include "communication/TusinRequest.h"

// Base64 uses "+", "/" and "=" besides letters and digits. In a query a plus is commonly read as a
// space and an equals sign separates name from value; the slash can stay. "ab+/cQ==" becomes
// "ab%2b/cQ%3d%3d".
QString UrlEscape(const QString &AText)
{
    QString r;
    r.reserve(AText.size() + 8);
    for (const QChar c : AText) {
        if (c == QLatin1Char('+'))
            r += QLatin1String("%2b");
        else if (c == QLatin1Char('='))
            r += QLatin1String("%3d");
        else
            r += c;
    }
    return r;
}

// "A" is "QQ==" in Base64 and goes out as "QQ%3d%3d".
QString Base64Param(const QString &AText)
{
    // Standard Base64 without line breaks is the encoder's output with its
    // CR LF pairs removed.
    return UrlEscape(QString::fromLatin1(AText.toUtf8().toBase64()));
}

// The decoder skips characters outside the Base64 alphabet, so a damaged field gives wrong or
// empty text, not an error.
QString Base64Field(const QString &AText)
{
    return QString::fromUtf8(QByteArray::fromBase64(AText.trimmed().toLatin1()));
}

// Puts a zero in front and keeps the last two characters: 10 becomes "010", then "10". AArea must
// lie in 0 to 99, as 100 would give "00".
QString AreaDigits(int AArea)
{
    return QStringLiteral("0%1").arg(AArea).right(2);
}

// Compares code ranges because QChar's own letter test also accepts non-ASCII letters. A space,
// "&" or line break in such a value would alter the request line.
bool IsTusinToken(const QString &AText)
{
    if (AText.isEmpty())
        return false;
    for (const QChar c : AText) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')))
            return false;
    }
    return true;
}

QString TTusinRequest::RequestLine(QString *ARefused) const
{
    // Stores the name of the refused field if the caller wants it, and returns the empty text that
    // means refusal. The first bad field ends the check.
    auto refuse = [&](const QString &name) {
        if (ARefused)
            *ARefused = name;
        return QString();
    };
    if (!IsTusinToken(Sserial))
        return refuse(QStringLiteral("sSno"));
    if (!IsTusinToken(FName))
        return refuse(QStringLiteral("sFName"));
    QString line = QStringLiteral("GET /request.php?Scode=%1&sSno=%2&sFName=%3")
                       .arg(QString::number(Code).rightJustified(4, QLatin1Char('0')), Sserial, FName);
    for (const TTusinParam &p : Params) {
        // The password is the one parameter that arrives raw, so it is tested here.
        if (p.Name == QLatin1String("fPa") && !IsTusinToken(p.Value))
            return refuse(QStringLiteral("fPa"));
        line += QLatin1Char('&') + p.Name + QLatin1Char('=') + p.Value;
    }
    line += Tail;
    line += QLatin1String(" HTTP/1.0");
    // Clears a name left from an earlier refusal when the caller reuses the string.
    if (ARefused)
        ARefused->clear();
    return line;
}

QByteArray TTusinRequest::Build(const QString &AHost, QString *ARefused) const
{
    const QString line = RequestLine(ARefused);
    if (line.isEmpty())
        return QByteArray();
    QByteArray out = line.toUtf8() + "\r\n";
    out += "Host: " + AHost.toUtf8() + "\r\n";
    out += "User-Agent: Corvane\r\n";
    out += "Connection: Close\r\n";
    // Each header already ends its own line, so the first CR LF here closes the header block.
    // EmptyLines must therefore be at least 1.
    for (int i = 0; i < EmptyLines; ++i)
        out += "\r\n";
    return out;
}

// Leaves EmptyLines at 1 and AnswerLines at 5 unless the caller changes them.
static TTusinRequest base(int ACode, const QString &ASerial, const QString &AId)
{
    TTusinRequest r;
    r.Code = ACode;
    r.Sserial = ASerial;
    r.FName = AId;
    return r;
}

// APartner wins over ARendou, and a relay request without APartner gets no tail. The answer has 8
// + 10 * 12 = 128 lines for the cloud and 8 + 10 * 9 = 98 for the relay.
TTusinRequest ServerInfoRequest(bool ACloud, const QString &ASerial, const QString &AId, bool APartner, bool ARendou)
{
    TTusinRequest r = base(ACloud ? tcCloudInfo : tcRelayInfo, ASerial, AId);
    if (APartner)
        r.Tail = QStringLiteral("&sTRKubn=10");
    else if (ACloud)
        r.Tail = ARendou ? QStringLiteral("&sRendou=1") : QStringLiteral("&sRendou=0");
    // Result line, FTP host, FTP password, an ignored line, ten area blocks.
    r.AnswerLines = 8 + 10 * (ACloud ? 12 : 9);
    return r;
}

TTusinRequest CloudStateRequest(const QString &ASerial, const QString &AId, int AArea, int AShare,
                                const QString &AOpName, const QString &APcName)
{
    TTusinRequest r = base(tcCloudState, ASerial, AId);
    r.Params = {{QStringLiteral("fSname"), AreaDigits(AArea)},
                {QStringLiteral("fShare"), QString::number(AShare)},
                {QStringLiteral("fOpName"), AOpName},
                {QStringLiteral("fPcName"), APcName}};
    return r;
}

TTusinRequest AreaDeleteRequest(bool ACloud, const QString &ASerial, const QString &AId, int AArea)
{
    TTusinRequest r = base(ACloud ? tcCloudDelete : tcRelayDelete, ASerial, AId);
    r.Params = {{QStringLiteral("fSname"), AreaDigits(AArea)}};
    return r;
}

TTusinRequest CloudStampRequest(const QString &ASerial, const QString &AId, const QString &AAreaDigits,
                                const QString &AOpName, const QString &APcName, bool ASendStart)
{
    TTusinRequest r = base(tcCloudStamp, ASerial, AId);
    r.Params = {{QStringLiteral("fSname"), AAreaDigits},
                {QStringLiteral("fOpName"), AOpName},
                {QStringLiteral("fPcName"), APcName}};
    r.EmptyLines = ASendStart ? 2 : 1;
    r.AnswerLines = 6;
    return r;
}

// ACode goes out unchecked, and only tcCloudSendDone adds the last two names. A bad v.Pa shows up
// later, when Build returns nothing.
TTusinRequest SendDoneRequest(int ACode, const QString &ASerial, const QString &AId, const TTusinSendDone &v)
{
    TTusinRequest r = base(ACode, ASerial, AId);
    r.Params = {{QStringLiteral("fSname"), v.AreaDigits},
                {QStringLiteral("fSg"), v.Sg},
                {QStringLiteral("fNe"), QString::number(v.Nendo)},
                {QStringLiteral("fKis"), v.Kis},
                {QStringLiteral("fKie"), v.Kie},
                {QStringLiteral("fPa"), v.Pa},
                {QStringLiteral("fYobi"), v.Yobi}};
    if (ACode == tcCloudSendDone) {
        r.Params.append({QStringLiteral("fOpName"), v.OpName});
        r.Params.append({QStringLiteral("fPcName"), v.PcName});
    }
    r.EmptyLines = 2;
    r.AnswerLines = 6;
    return r;
}

TTusinRequest RelayRecvDoneRequest(const QString &ASerial, const QString &AId, const QString &AAreaDigits)
{
    TTusinRequest r = base(tcRelayRecvDone, ASerial, AId);
    r.Params = {{QStringLiteral("fSname"), AAreaDigits}};
    r.EmptyLines = 2;
    r.AnswerLines = 6;
    return r;
}
