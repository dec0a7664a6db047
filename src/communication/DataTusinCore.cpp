/*
 * Talks to the member server: builds requests, checks result codes and keeps the answers in member
 * arrays with one entry per area. Request is the common way out, and fnServerInfo, fnCloudJyoutai
 * and fnJyusinKanryou each put their own error messages on top of it. The process kind, identity
 * and AccInf must be set before these calls, because the requests are made from them. A finished
 * receive stamps the server first and then writes the same time into the local data set.
 */
#include "communication/DataTusinCore.h"

#include "database/DataModule.h"
#include "database/DatabaseServices.h"
#include "foundation/DateTexts.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/WorkPlace.h"

#include <QDateTime>

namespace {

const QString MsgNoConnect = QStringLiteral("　\r\nサーバーに接続出来ません。\r\n ");
const QString Msg920 = QStringLiteral("　\r\nサーバーに接続出来ません、通信IDを確認して下さい。\r\n ");
const QString MsgDoneNoConnect = QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n ");
const QString MsgDoneError = QStringLiteral("　\r\n受信完了処理エラー\r\n ");
const QString MsgTimeWrite = QStringLiteral("ローカルデータの最終更新日付更新エラー");

QString serverError(const QString &ACode)
{
    return QStringLiteral("　\r\nサーバーエラー(") + ACode + QStringLiteral(")") + QStringLiteral("\r\n ");
}

void error(const QString &AText)
{
    ShowMessageBox(AText, MsgType::Error, MsgButtons::Ok);
}

// "yyyy?mm?dd?hh:nn..." -> "yyyy/mm/dd hh:nn" (the stored form of a time).
QString storedTime(const QString &AText)
{
    // Cuts by position, so any separators do: "2024-05-01T10:20:30" gives "2024/05/01 10:20". The
    // seconds are lost.
    return AText.mid(0, 4) + QLatin1Char('/') + AText.mid(5, 2) + QLatin1Char('/') + AText.mid(8, 2) +
           QLatin1Char(' ') + AText.mid(11, 5);
}

// Era date "yy/mm/dd" with the era sign of a stored time's date.
QString eraDate(const QString &AStored)
{
    return HizukeToStr(QStringLiteral("yy/mm/dd"), 2, ParseDateTimeText(AStored.left(10)));
}

QString displayTime(const QString &AStored)
{
    // Takes a text in the form storedTime gives; in era display only the date part changes.
    if (!IsEraDisplay())
        return AStored;
    return eraDate(AStored) + QLatin1Char(' ') + AStored.mid(11, 5);
}

} // namespace

// Without ADM the global DM is used, which must exist by then. FDM is bound to it for the life of
// the core.
TDataTusinCore::TDataTusinCore(TDM *ADM) : FDM(ADM ? *ADM : *DM), FDataInfomation(&FDM)
{
    Settings = ReadTusinSettings();
    Sserial = Settings.Sserial;
    Sfolder = Settings.Sfolder;
    // The channel is made through a replaceable function, so another transport can be put in
    // without touching the requests.
    ChannelFactory = [](const TTusinSettings &s) { return std::make_unique<TTusinTlsChannel>(s); };
}

TDataTusinCore::~TDataTusinCore()
{
    fnJyusinDiscard();
}

// A work folder comes before both other places; without one, the process kind decides.
QString TDataTusinCore::DataFolder() const
{
    if (!FWorkFolder.isEmpty())
        return FWorkFolder;
    return IsCloud() ? HIBPATHDAT : SystemDef.IBPATHDAT;
}

QString TDataTusinCore::PackagePassword(const QString &APassword) const
{
    return Settings.PackagePrefix + APassword;
}

// The plain texts serve the comparison with the decoded names of an area, the Base64 forms go into
// requests. Both are set together so that they cannot drift apart.
void TDataTusinCore::SetIdentity(const QString &AOpText, const QString &APcName)
{
    fOpNameM = AOpText;
    fPcNameM = APcName;
    fOpName = Base64Param(AOpText);
    fPcName = Base64Param(APcName);
}

std::unique_ptr<ITusinChannel> TDataTusinCore::channel()
{
    return ChannelFactory(Settings);
}

TTusinAnswer TDataTusinCore::Request(const TTusinRequest &ARequest)
{
    TTusinRequest r = ARequest;
    // The core's own serial replaces whatever the request carried; the caller's object is not
    // changed.
    r.Sserial = Sserial;
    QString refused;
    const QByteArray bytes = r.Build(Settings.Host, &refused);
    // An empty build result means that a value was refused. It is thrown as a connection error, so
    // callers handle it like a server they cannot reach and nothing is sent.
    if (bytes.isEmpty())
        throw ETusinConnectError("a request value is not allowed on the wire (" + refused.toStdString() + ")");
    return channel()->exchange(bytes, r.AnswerLines);
}

// Reads the areas by position: parts start at 9, with 12 per area in cloud mode and 9 otherwise.
// The third cloud area thus starts at 9 + 2 * 12 = 33.
QString TDataTusinCore::ReadServerInfo(const TTusinAnswer &A)
{
    const bool cloud = IsCloud();
    Ftp_Add = A.part(6, 8);
    Ftp_Pass = A.part(7, 8);
    A.line(8);
    int n = 9;
    for (int i = 0; i < 10; ++i) {
        Fol_Name[i] = A.part(n++, 14);
        Data_Name[i] = Base64Field(A.part(n++, 11));
        const bool keep = !Data_Name[i].trimmed().isEmpty();
        const QString nendo = A.part(n++, 11);
        const QString s = A.part(n++, 12);
        const QString e = A.part(n++, 12);
        const QString u = A.part(n++, 11);
        const QString pw = A.part(n++, 11);
        const QString ver = A.part(n++, 13);
        const QString d = A.part(n++, 11);
        // These three parts exist only in cloud answers; reading them in the other mode would
        // shift every later area.
        QString share, op, pc;
        if (cloud) {
            share = A.part(n++, 14);
            op = A.part(n++, 15);
            pc = A.part(n++, 15);
        }
        // An area without a name is skipped only after all its parts were read, so n still points
        // at the next area.
        if (!keep)
            continue;
        Kaikei_Nend[i] = nendo;
        Sta_Kikan[i] = storedTime(s);
        Sta_Kikan2[i] = IsEraDisplay() ? eraDate(Sta_Kikan[i]) : Sta_Kikan[i];
        End_Kikan[i] = storedTime(e);
        End_Kikan2[i] = IsEraDisplay() ? eraDate(End_Kikan[i]) : End_Kikan[i];
        Up_Day[i] = storedTime(u);
        // Up_Day ends at the minute, but Cloud_Jyusin compares seconds: the date and blank are
        // kept and "10:20:30" is taken from the raw text.
        if (cloud)
            Wp_Day[i] = Up_Day[i].left(11) + u.mid(11, 8);
        Up_Day2[i] = displayTime(Up_Day[i]);
        Pas_Word[i] = pw;
        Data_Ver[i] = ver;
        // A text comparison orders times of one fixed format. Outside cloud mode the download time
        // is shown only when it is later than the upload; otherwise the display is "-".
        if (cloud || u < d) {
            Dn_Day[i] = storedTime(d);
            Dn_Day2[i] = Dn_Day[i].left(4) == QLatin1String("0000") ? QStringLiteral("-") : displayTime(Dn_Day[i]);
        } else {
            Dn_Day2[i] = QStringLiteral("-");
        }
        if (cloud) {
            Data_Share[i] = share;
            // The names describe a current user, so those of an earlier answer are cleared and
            // filled only for state "2".
            Op_Name[i].clear();
            Pc_Name[i].clear();
            if (share == QLatin1String("2")) {
                Op_Name[i] = Base64Field(op);
                Pc_Name[i] = Base64Field(pc);
            }
        }
    }
    return QString();
}

// Asks for the area list and fills the arrays. Each failure is reported here, so callers just stop
// on false.
bool TDataTusinCore::fnServerInfo()
{
    const int k = FProcType;
    const bool relay = k == 1 || k == 2;
    const bool cloud = k == 20 || k == 21 || k == 22 || k == 25 || k == 26;
    const bool partner = MervaDataFlg == 1 || MervaDataFlg == 2;
    try {
        // Other process kinds have no information request: nothing is sent.
        if (!relay && !cloud)
            throw ETusinConnectError("no information request for this process kind");
        const TTusinAnswer a =
            Request(ServerInfoRequest(cloud, Sserial, AccInf.WEB_HOLDER, partner, SeihinKbn == 2 || bRendou));
        const QString code = a.result(5);
        if (code == QLatin1String("920")) {
            error(Msg920);
            return false;
        }
        if (code != QLatin1String("000")) {
            error(serverError(code));
            return false;
        }
        ReadServerInfo(a);
        return true;
    } catch (const std::exception &) {
        // Every exception, including an unreadable answer, ends here and switches F5 and F12 off;
        // a server error code above leaves both as they are.
        error(MsgNoConnect);
        F5Enabled = false;
        F12Enabled = false;
        return false;
    }
}

// Sets one area's state. Result codes are reported here, but exceptions pass to the caller, which
// must catch them.
bool TDataTusinCore::fnCloudJyoutai(int AArea, int AShare)
{
    const TTusinAnswer a = Request(CloudStateRequest(Sserial, AccInf.WEB_HOLDER, AArea, AShare, fOpName, fPcName));
    const QString code = a.result(5);
    if (code == QLatin1String("000"))
        return true;
    error(code == QLatin1String("920") ? Msg920 : serverError(code));
    return false;
}

// Takes the server's time by position, whatever the separators. For an invalid time tHizuke keeps
// its old value, although sHizuke and sWHizuke already hold the new text.
bool TDataTusinCore::ReadStampTime(const TTusinAnswer &A)
{
    sHizuke = A.part(5, 8);
    const QString &s = sHizuke;
    sWHizuke = s.mid(0, 4) + QLatin1Char('/') + s.mid(5, 2) + QLatin1Char('/') + s.mid(8, 2) + QLatin1Char(' ') +
               s.mid(11, 2) + QLatin1Char(':') + s.mid(14, 2) + QLatin1Char(':') + s.mid(17, 2);
    const QDateTime t = QDateTime::fromString(sWHizuke, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    if (!t.isValid())
        return false;
    tHizuke = TDateTime::fromDateTime(t);
    return true;
}

// Completes a receive: the server stamps the area and answers its time, which is then stored
// locally. The next Cloud_Jyusin recognises its own copy by these equal times.
bool TDataTusinCore::fnJyusinKanryou()
{
    auto hide = [this] {
        if (Hooks.HideProgress)
            Hooks.HideProgress();
    };
    TTusinAnswer a;
    try {
        a = Request(CloudStampRequest(Sserial, AccInf.WEB_HOLDER, AreaDigits(AccInf.CLOUD_LINE), fOpName, fPcName,
                                      false));
    } catch (const ETusinConnectError &) {
        // The progress display is hidden before each message of the request and answer steps, so
        // that it does not stay behind the box.
        hide();
        error(MsgDoneNoConnect);
        return false;
    } catch (const std::exception &) {
        hide();
        error(MsgDoneError);
        return false;
    }
    try {
        // The result first: an error answer need not carry a time.
        const QString code = a.result(6);
        if (code != QLatin1String("000")) {
            hide();
            error(QStringLiteral("　\r\n完了処理サーバーエラー(") + code + QStringLiteral(")\r\n "));
            return false;
        }
        if (!ReadStampTime(a))
            throw ETusinIoError("no server time");
    } catch (const std::exception &) {
        hide();
        error(MsgDoneError);
        return false;
    }
    if (fnCloudTimeWrite(tHizuke))
        return true;
    error(MsgTimeWrite);
    // The stamp marked the area in use by this workstation; without the time
    // in the data set the next open would take it for someone else's use.
    try {
        // Sends state 1, the same as Cloud_Kousin. The answer stays false even if this works,
        // because the local time is still missing.
        fnCloudJyoutai(AccInf.CLOUD_LINE, 1);
    } catch (const std::exception &) {
        // Reported above; the area stays as the server has it.
    }
    return false;
}
