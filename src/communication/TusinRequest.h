#pragma once
// Wire format of the member server's control requests: one GET line with the
// request code and its parameters, three header lines and one or two empty
// lines; the answer is a fixed sequence of text lines (TusinAnswer.h).
#include <QByteArray>
#include <QList>
#include <QString>

enum TTusinCode : int {
    tcRelayInfo = 1721,
    tcCloudInfo = 1726,
    tcCloudState = 1731,
    tcRelayDelete = 1752,
    tcCloudDelete = 1754,
    tcFixedRelayDone = 1810,
    tcRelaySendDone = 1821,
    tcCloudSendDone = 1824,
    tcRelayRecvDone = 1831,
    tcCloudStamp = 1834,
};

// Replaces every "+" by "%2b" and every "=" by "%3d"; nothing else changes.
QString UrlEscape(const QString &AText);
// UTF-8, Base64, then UrlEscape (the Base64 parameter of a request).
QString Base64Param(const QString &AText);
// A Base64 field of an answer as text (UTF-8).
QString Base64Field(const QString &AText);
// The area number in two digits: 1 -> "01", 10 -> "10".
QString AreaDigits(int AArea);
// True for a non-empty text of ASCII letters and digits only: what serial,
// communication ID and communication password may hold on the wire.
bool IsTusinToken(const QString &AText);

struct TTusinParam {
    QString Name;  // "fSname", "fOpName", ...
    QString Value; // already encoded
};

// One control request. Build() checks the raw values that go unchanged onto
// the wire (serial, ID, password) and refuses anything else.
struct TTusinRequest {
    int Code = 0;
    QString Sserial;
    QString FName; // communication ID
    QList<TTusinParam> Params;
    // Text written after the parameters ("&sRendou=1", "&sTRKubn=10").
    QString Tail;
    // Empty lines after the headers: 1, or 2 for the send-start stamp and
    // the completions.
    int EmptyLines = 1;
    // Number of answer lines a full answer has (line 1 = the first
    // non-empty line); the read stops there.
    int AnswerLines = 5;

    // "GET /request.php?Scode=..." up to " HTTP/1.0"; empty when a raw value
    // is refused (ARefused names it).
    QString RequestLine(QString *ARefused = nullptr) const;
    // The whole request; empty when refused.
    QByteArray Build(const QString &AHost, QString *ARefused = nullptr) const;
};

// Requests of the codes, with the values of the form (fOpName, fPcName,
// fSg already Base64 parameters; fPa the raw password, checked by Build).
TTusinRequest ServerInfoRequest(bool ACloud, const QString &ASerial, const QString &AId, bool APartner,
                                bool ARendou);
TTusinRequest CloudStateRequest(const QString &ASerial, const QString &AId, int AArea, int AShare,
                                const QString &AOpName, const QString &APcName);
TTusinRequest AreaDeleteRequest(bool ACloud, const QString &ASerial, const QString &AId, int AArea);
// The use stamp 1834; ASendStart writes two empty lines.
TTusinRequest CloudStampRequest(const QString &ASerial, const QString &AId, const QString &AAreaDigits,
                                const QString &AOpName, const QString &APcName, bool ASendStart);

struct TTusinSendDone {
    QString AreaDigits;
    QString Sg;    // Base64 parameter of the trimmed entry name
    int Nendo = 0;
    QString Kis;   // "yyyymmdd0000"
    QString Kie;
    QString Pa;    // communication password, raw
    QString Yobi;  // "%2.2d%2.2d" of the version
    QString OpName, PcName; // 1824 only
};
// 1810, 1821 or 1824.
TTusinRequest SendDoneRequest(int ACode, const QString &ASerial, const QString &AId, const TTusinSendDone &AValues);
TTusinRequest RelayRecvDoneRequest(const QString &ASerial, const QString &AId, const QString &AAreaDigits);
