/*
 * Checks the exact text of the control requests without any server. Free texts pass through
 * Base64Param, which encodes them as Base64 and escapes the result, while serial, ID and password
 * go into the line as they are. Functions such as ServerInfoRequest return a TTusinRequest;
 * RequestLine() gives its first line and Build() the complete bytes, or nothing when a raw value
 * is refused.
 */
#include "communication/TusinRequest.h"

#include <gtest/gtest.h>

// The slash stays, and so do % and &: "%2b&" comes back unchanged. The function therefore suits
// Base64 text and is no general URL encoder, and escaping a value twice does no harm.
TEST(TusinRequestTest, UrlEscapeReplacesOnlyPlusAndEquals)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"abcXYZ019/", "abcXYZ019/"},
        {"a+b=c", "a%2bb%3dc"},
        {"++==", "%2b%2b%3d%3d"},
        {"", ""},
        {"%2b&", "%2b&"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UrlEscape(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(TusinRequestTest, Base64ParametersAreUtf8AndEscaped)
{
    // The text is 4 ASCII bytes plus 2 characters of 3 bytes each, 10 in all. Base64 makes 16
    // characters of them ending in "==", and each = becomes %3d.
    EXPECT_EQ(Base64Param(QStringLiteral("0025山田")), QStringLiteral("MDAyNeWxseeUsA%3d%3d"));
    // Long texts carry no line breaks.
    const QString p = Base64Param(QString(200, QLatin1Char('x')));
    // 200 bytes give 268 Base64 characters, well past the 76 at which MIME encoders wrap. A line
    // break here would cut the request line in two.
    EXPECT_FALSE(p.contains(QLatin1Char('\r')) || p.contains(QLatin1Char('\n')));
    // Base64Field takes the unescaped form, as server answers carry it, and decodes it as UTF-8.
    EXPECT_EQ(Base64Field(QStringLiteral("MDAyNeWxseeUsA==")), QStringLiteral("0025山田"));
    EXPECT_EQ(AreaDigits(1), QStringLiteral("01"));
    EXPECT_EQ(AreaDigits(10), QStringLiteral("10"));
}

TEST(TusinRequestTest, GoldenRequestLinesPerCode)
{
    const QString op = Base64Param(QStringLiteral("0025山田"));
    const QString pc = Base64Param(QStringLiteral("PC-01"));
    // One record serves both completion codes: the 1824 line carries OpName and PcName, the 1821
    // line leaves them out.
    TTusinSendDone done;
    done.AreaDigits = QStringLiteral("03");
    done.Sg = Base64Param(QStringLiteral("会社"));
    done.Nendo = 7;
    done.Kis = QStringLiteral("202404010000");
    done.Kie = QStringLiteral("202503310000");
    done.Pa = QStringLiteral("pw12");
    done.Yobi = QStringLiteral("1701");
    done.OpName = op;
    done.PcName = pc;
    const QString head = QStringLiteral("GET /request.php?Scode=%1&sSno=S1&sFName=ID9");
    // The first flag of ServerInfoRequest chooses between 1726 and 1721. The fourth argument adds
    // sTRKubn=10, which in a 1726 line takes the place of sRendou; the last flag shows only as
    // sRendou, so it changes nothing in a 1721 line.
    const struct {
        TTusinRequest req;
        QString line;
        // Number of CRLFs after the last header line. One ends the headers; some codes send a
        // second, and for CloudStampRequest the last argument decides.
        int emptyLines;
    } cases[] = {
        {ServerInfoRequest(true, "S1", "ID9", false, true), head.arg(1726) + "&sRendou=1 HTTP/1.0", 1},
        {ServerInfoRequest(true, "S1", "ID9", false, false), head.arg(1726) + "&sRendou=0 HTTP/1.0", 1},
        {ServerInfoRequest(true, "S1", "ID9", true, true), head.arg(1726) + "&sTRKubn=10 HTTP/1.0", 1},
        {ServerInfoRequest(false, "S1", "ID9", false, true), head.arg(1721) + " HTTP/1.0", 1},
        {ServerInfoRequest(false, "S1", "ID9", true, false), head.arg(1721) + "&sTRKubn=10 HTTP/1.0", 1},
        {CloudStateRequest("S1", "ID9", 10, 2, op, pc),
         head.arg(1731) + "&fSname=10&fShare=2&fOpName=MDAyNeWxseeUsA%3d%3d&fPcName=" + pc + " HTTP/1.0", 1},
        {AreaDeleteRequest(true, "S1", "ID9", 1), head.arg(1754) + "&fSname=01 HTTP/1.0", 1},
        {AreaDeleteRequest(false, "S1", "ID9", 2), head.arg(1752) + "&fSname=02 HTTP/1.0", 1},
        {CloudStampRequest("S1", "ID9", "04", op, pc, true),
         head.arg(1834) + "&fSname=04&fOpName=" + op + "&fPcName=" + pc + " HTTP/1.0", 2},
        {CloudStampRequest("S1", "ID9", "04", op, pc, false),
         head.arg(1834) + "&fSname=04&fOpName=" + op + "&fPcName=" + pc + " HTTP/1.0", 1},
        {SendDoneRequest(1824, "S1", "ID9", done),
         head.arg(1824) + "&fSname=03&fSg=" + done.Sg +
             "&fNe=7&fKis=202404010000&fKie=202503310000&fPa=pw12&fYobi=1701&fOpName=" + op + "&fPcName=" + pc +
             " HTTP/1.0",
         2},
        {SendDoneRequest(1821, "S1", "ID9", done),
         head.arg(1821) + "&fSname=03&fSg=" + done.Sg + "&fNe=7&fKis=202404010000&fKie=202503310000&fPa=pw12&fYobi=1701 HTTP/1.0",
         2},
        {RelayRecvDoneRequest("S1", "ID9", "05"), head.arg(1831) + "&fSname=05 HTTP/1.0", 2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.req.RequestLine(), c.line);
        const QByteArray all = c.req.Build(QStringLiteral("member.example"));
        QByteArray expected = c.line.toUtf8() + "\r\nHost: member.example\r\nUser-Agent: Corvane\r\nConnection: Close\r\n";
        for (int i = 0; i < c.emptyLines; ++i)
            expected += "\r\n";
        // Compares all bytes, so header order, spelling and the number of closing empty lines are
        // fixed as well.
        EXPECT_EQ(all, expected) << c.line.toStdString();
    }
}

// These values are not encoded, so a & would start another parameter and a CRLF another header.
// Empty values are refused too. The full-width ＩＤ counts as letters in Unicode, so the check has
// to be limited to ASCII.
TEST(TusinRequestTest, RawValuesThatAreNotLettersAndDigitsAreRefused)
{
    const struct {
        const char *serial, *id, *password, *refused;
    } cases[] = {
        {"S1", "ID9", "pw", ""},
        {"", "ID9", "pw", "sSno"},
        {"S1&x=1", "ID9", "pw", "sSno"},
        {"S1", "ID 9", "pw", "sFName"},
        {"S1", "", "pw", "sFName"},
        {"S1", "ＩＤ", "pw", "sFName"},
        {"S1", "ID9", "p&w", "fPa"},
        {"S1", "ID9", "p\r\nHost: x", "fPa"},
        {"S1", "ID9", "", "fPa"},
    };
    for (const auto &c : cases) {
        TTusinSendDone d;
        d.AreaDigits = QStringLiteral("01");
        d.Pa = QString::fromUtf8(c.password);
        const TTusinRequest r = SendDoneRequest(1821, QString::fromUtf8(c.serial), QString::fromUtf8(c.id), d);
        QString refused;
        // Build() stores the name of the refused parameter through the pointer; the string stays
        // empty when the request is accepted.
        const QByteArray bytes = r.Build(QStringLiteral("h"), &refused);
        EXPECT_EQ(refused, QString::fromUtf8(c.refused)) << c.serial << "|" << c.id << "|" << c.password;
        // The first character of c.refused is non-zero just when a refusal is expected, and then
        // no bytes at all may come back.
        EXPECT_EQ(bytes.isEmpty(), *c.refused != 0);
    }
}
