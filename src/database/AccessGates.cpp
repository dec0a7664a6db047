/*
 * Answers yes-or-no questions and looks up defaults for the operator, using the global records
 * SystemDef and AccInf and, where these are not enough, the database. Most checks settle the cheap
 * cases from the globals first and query only afterwards. Queries on the data set run inside
 * fb::readInOwn on IBTransactionDAT, while the menu check uses the shared query IBSQLDEF with
 * IBTransactionDEF. The database checks catch exceptions and turn them into false or an empty
 * text. GetOpeDefSisetu is the one routine here that writes to SystemDef, so later code depends on
 * it having run.
 */
#include "database/AccessGates.h"

#include "database/DataModule.h"
#include "database/DataModuleMisc.h"
#include "database/SqlLike.h"
#include "database/SitenList.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/MessageSink.h"
#include "foundation/TextUtils.h"
#include "platform/fb/TransactionGuard.h"

#include <exception>
#include <stdexcept>

// --------------------------------------------------------------- gates

bool IsConnectDataType(int ADataType, int ACodeType, bool AMessageOut)
{
    const int major = SystemDef.AppVerMajor;
    const int minor = SystemDef.AppVerMinor;
    const int rev = SystemDef.AppVerRev;
    // Versions before 3 (or not fully known) handle every kind.
    if (major < 3 || minor < 0 || rev < 0)
        return true;

    // The upper limit matters only for data kind 2: code kind 4 is accepted from major version 6
    // on, while version 5 stops at 3. Data kinds 1 and 3 accept code kind 1 alone, and other data
    // kinds are refused.
    const int maxPrivateCodeKind = major >= 6 ? 4 : 3;
    bool allowed = false;
    switch (ADataType) {
    case 1:
    case 3:
        allowed = ACodeType == 1;
        break;
    case 2:
        allowed = ACodeType >= 1 && ACodeType <= maxPrivateCodeKind;
        break;
    default:
        allowed = false;
        break;
    }
    if (!allowed && AMessageOut)
        ShowMessageBox(QStringLiteral("お使いのプログラムバージョンでは、このデータを処理することが出来ません。"),
                       MsgType::Warning, MsgButtons::Ok);
    return allowed;
}

bool IsDataPassword(int /*AHandle*/)
{
    // These cases come before the prompt is fetched, so data that needs no password opens even
    // where no dialog exists.
    if (SeihinKbn == 1 || SeihinKbn == 3 || AccInf.DataPassword.isEmpty())
        return true;

    // Without a dialog the password cannot be checked: refuse.
    IPasswordPrompt *prompt = passwordPrompt();
    if (!prompt)
        return false;

    TInputDlgRequest request;
    request.ProcType = 1;
    request.WindowTitle = QStringLiteral("パスワードの確認");
    request.MainCaption = QStringLiteral("パスワードを入力して下さい。");
    request.MainCaptionColor = TInputCaptionColor::WindowText;
    request.InputText = QString();
    request.InputMaxLength = 8;
    request.InputImeOff = true;
    request.InputType = 30;
    request.InputHint = QStringLiteral(
        "パスワード(英数字8文字以内)を入力し、[OK]ボタンを押して下さい。3回続けて失敗すると「データ選択」画面に戻ります。");
    request.ScreenCenter = true;

    for (int attempt = 1; attempt <= 3; ++attempt) {
        // The first round shows the neutral caption; from the second on the caption turns red and
        // the input is emptied, so the wrong entry is not offered again.
        if (attempt > 1) {
            request.MainCaption = QStringLiteral("正しいパスワードを入力して下さい。");
            request.MainCaptionColor = TInputCaptionColor::Red;
            request.InputText = QString();
        }
        QString typed;
        // Cancelling ends the check at once and does not count as one of the three attempts.
        if (!prompt->execute(request, typed))
            return false;
        // Only the typed text is trimmed; the stored password is compared as it stands, and upper
        // and lower case differ.
        if (TrimZenHan(typed) == AccInf.DataPassword)
            return true;
    }
    return false;
}

bool IsDataAccessSeigenNasi()
{
    return SystemDef.DataSeigenNasi == 1 || SystemDef.OPAccount || SystemDef.OPLevel == 9;
}

bool fnGetExistsOpeDefSisetu(TDM &ADM)
{
    if (IsDataAccessSeigenNasi())
        return true;
    bool found = false;
    try {
        fb::readInOwn(ADM.IBTransactionDAT, [&] {
            fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
            // The inner join makes a row count only when OPLICENSE also holds a row for the same
            // operator code. The columns themselves are not used; what matters is whether a first
            // row exists.
            q.setSql(QStringLiteral("SELECT OD.OPCODE,OD.SCODE FROM OPDEFSISETU OD\n"
                                    "INNER JOIN OPLICENSE OL ON (OD.OPCODE=OL.OPCODE)\n"
                                    "WHERE OD.OPCODE=:OPCODE"));
            q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
            q.open();
            found = !q.eof();
            q.close();
        });
    } catch (const fb::Error &e) {
        // The caller refuses the data set with its own message; the log
        // keeps the reason.
        IBErrorProc(e, QStringLiteral("TDM.fnGetExistsOpeDefSisetu"), QString());
        // Answered as false outright, because found may already be true when the error comes after
        // the query, for example while the transaction is being ended.
        return false;
    } catch (const std::exception &) {
        return false;
    }
    return found;
}

QString GetOpeDefSisetu(TDM &ADM)
{
    const bool medical = AccInf.ZaimuDataType == vqztJorvaKesh;
    QString result;

    // Runs the prepared statement and copies each row into SystemDef, so with several rows the
    // last one wins. Without a row SystemDef and result stay untouched. Every statement used below
    // must therefore deliver the column names SCODE, SNAME, JIGYOKBN and XSTR, if need be as
    // constants under an alias.
    const auto applyRows = [&](fb::Query &q) {
        bool any = false;
        for (q.open(); !q.eof(); q.next()) {
            any = true;
            QString scode = q.fieldByName(QStringLiteral("SCODE")).asString();
            // A blank code is turned into exactly one space, so DEFOPSCODE and OPSCODE are never
            // empty after a row was applied.
            if (scode.trimmed().isEmpty())
                scode = QStringLiteral(" ");
            SystemDef.DEFOPSCODE = scode;
            SystemDef.OPSCODE = SystemDef.DEFOPSCODE;
            SystemDef.ACCCLAS = q.fieldByName(QStringLiteral("JIGYOKBN")).asInt();
            SystemDef.OPSitenColor =
                GetSitenExInfoValue(q.fieldByName(QStringLiteral("XSTR")).asString(), QStringLiteral("COLOR")).toInt();
            result = q.fieldByName(QStringLiteral("SNAME")).asString();
        }
        q.close();
        return any;
    };

    try {
        fb::readInOwn(ADM.IBTransactionDAT, [&] {
            fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
            // Unrestricted operators need no row of their own: they get the lowest facility code,
            // or the company name from ACCDEF1 when no facilities are managed. Everyone else gets
            // the facility noted in OPDEFSISETU.
            if (IsDataAccessSeigenNasi()) {
                if (!medical) {
                    if (AccInf.SITEN_KANRI != 0)
                        q.setSql(QStringLiteral("SELECT SCODE,SNAME,1 AS JIGYOKBN,XSTR FROM SISETUMST\n"
                                                "WHERE SCODE=(SELECT MIN(SCODE) FROM SISETUMST WHERE SCODE<>'')"));
                    else
                        q.setSql(QStringLiteral("SELECT '' AS SCODE,SHOUGOU AS SNAME,1 AS JIGYOKBN,0 AS XSTR FROM ACCDEF1"));
                } else {
                    // The exception leaves the lambda and is reported by the catch below with its
                    // own text, so no statement runs for such data.
                    if (AccInf.SITEN_KANRI == 0)
                        throw std::runtime_error(
                            "このデータは医療法人データですが、施設管理がおこなわれていません。\rデータが損傷している可能性があります。");
                    // Medical data also passes over code 00: with the codes 00, 01 and 02 this
                    // picks 01, where the statement for other data would pick 00.
                    q.setSql(QStringLiteral(
                        "SELECT SCODE,SNAME,JK_JIGYOU AS JIGYOKBN,XSTR FROM SISETUMST\n"
                        "WHERE SCODE=(SELECT MIN(SCODE) FROM SISETUMST WHERE (SCODE<>'') AND (SCODE<>'00'))"));
                }
            } else {
                q.setSql((medical ? QStringLiteral("SELECT O.SCODE,S.SNAME,S.JK_JIGYOU AS JIGYOKBN,S.XSTR FROM OPDEFSISETU O\n")
                                  : QStringLiteral("SELECT O.SCODE,S.SNAME,1 AS JIGYOKBN,S.XSTR FROM OPDEFSISETU O\n")) +
                         QStringLiteral("INNER JOIN SISETUMST S ON (O.SCODE=S.SCODE)\n"
                                        "WHERE OPCODE=:OPCODE"));
                q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
            }
            const bool any = applyRows(q);
            // Code 00 is the second choice for medical data when the first statement found
            // nothing. The same query object can be used again because applyRows closed it.
            if (medical && !any) {
                q.setSql(QStringLiteral("SELECT SCODE,SNAME,JK_JIGYOU AS JIGYOKBN,XSTR FROM SISETUMST\n"
                                        "WHERE SCODE='00'"));
                applyRows(q);
            }
        });
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDM.GetOpeDefSisetu"),
                    QStringLiteral("通常使用するデータ（本・支店）の取得に失敗しました。"), true);
        return QString();
    }
    return result;
}

bool IsAuthSitenZentai(TDM &ADM, int AOPCODE)
{
    // Without managed facilities there is nothing to compare, so neither list is read.
    if (AccInf.SITEN_KANRI == 0)
        return true;
    try {
        TSitenList all(ADM);
        all.SetTransaction(ADM.IBTransactionDAT);
        all.SetReadType(TVqSitenListSet{vqslSiten});
        all.Execute(-1);
        const int allCount = all.ItemCount();

        TSitenList own(ADM);
        own.SetTransaction(ADM.IBTransactionDAT);
        own.SetReadType(TVqSitenListSet{vqslSiten});
        own.Execute(AOPCODE);
        // Only the sizes are compared, which is enough as long as the operator's list is a part of
        // the full one: 5 of 5 grants, 4 of 5 refuses.
        return allCount == own.ItemCount();
    } catch (const std::exception &) {
        // The list has reported the error; a list that could not be read
        // grants nothing.
        return false;
    }
}

QVariant GetSitenExInfoValue(const QString &AKeyValueList, const QString &AKey)
{
    // Only the key searched for is raised to upper case; the list is passed on as it is.
    const QString key = AKey.toUpper();
    const QString value = GetExField_Value(AKeyValueList, key);
    if (key == QLatin1String("COLOR")) {
        bool ok = false;
        int colour = value.trimmed().toInt(&ok);
        // Text such as "abc", a missing entry, 0 and negative numbers all end in the default, so
        // callers always get a positive colour.
        if (!ok || colour <= 0)
            colour = DefaultSitenColor;
        return colour;
    }
    return value;
}

bool IsUseMenu(TDM &ADM, const QString &AMenuID, const QString &AOption)
{
    // Data type and job level share one number: type 2 with level 5 gives 2005. Levels have to
    // stay below 1000, or they would run into the next data type.
    const int levelNo = int(AccInf.ZaimuDataType) * 1000 + SystemDef.OPLevel;
    // This query belongs to the data module and is shared, so each path, including the error path,
    // has to close it before leaving.
    fb::Query &q = ADM.IBSQLDEF;
    bool result = false;
    try {
        fb::OwnTransaction own(ADM.IBTransactionDEF);
        try {
            q.setSql(QStringLiteral("SELECT COUNT(PROC_ID) AS REC_CNT FROM JOBCONTROL2\n"
                                    "WHERE LEVELNO=:LEVELNO"));
            q.paramByName(QStringLiteral("LEVELNO")).setInt(levelNo);
            q.open();
            const int rows = q.fieldByName(QStringLiteral("REC_CNT")).asInt();
            q.close();
            // An empty level means that no limits were set up, so the second query is skipped and
            // the menu is allowed.
            if (rows == 0) {
                result = true;
            } else {
                QString sql = QStringLiteral("SELECT PROC_ID,PROC_OPTION FROM JOBCONTROL2\n"
                                             "WHERE (LEVELNO=:LEVELNO) AND (PROC_ID=:PROC_ID)");
                const bool withOption = !TrimZenHan(AOption).isEmpty();
                if (withOption)
                    sql += QStringLiteral("\nAND (PROC_OPTION LIKE :PROC_OPTION ESCAPE '\\')");
                q.setSql(sql);
                q.paramByName(QStringLiteral("LEVELNO")).setInt(levelNo);
                q.paramByName(QStringLiteral("PROC_ID")).setString(AMenuID);
                // The percent signs make it a search for AOption anywhere in PROC_OPTION. The
                // ESCAPE clause names the backslash, and EscapeLikeText has to mark wildcards in
                // AOption with it so that they match only themselves.
                if (withOption)
                    q.paramByName(QStringLiteral("PROC_OPTION"))
                        .setString(QLatin1Char('%') + EscapeLikeText(AOption) + QLatin1Char('%'));
                q.open();
                result = !q.eof();
                q.close();
            }
            own.commit();
        } catch (...) {
            // The inner handler tidies up query and transaction before own is destroyed, then
            // passes the error to the outer one, which reports it.
            q.close();
            fb::commitQuietly(own);
            throw;
        }
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDM.SetJobControl"), QStringLiteral("メニュー制御情報の取得に失敗しました。"));
        return false;
    }
    return result;
}

bool IsOpenLimitDialog_ConnectData(TDM &ADM, int AType)
{
    if (AType != 1 || AppType == vqatSA)
        return true;
    // Starts at -1, which is not 0, so an answer that was never read cannot be taken for "nobody
    // else is busy".
    int count = -1;
    try {
        fb::readInOwn(ADM.IBTransactionDAT, [&] {
            fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
            // The operator's own row is left out, so a year-end job of his own does not block him.
            q.setSql(QStringLiteral("SELECT COUNT(OPCODE) AS RECCNT FROM OPINF\n"
                                    "WHERE (OPCODE<>:OPCODE) AND ((JOBNAME=:JOBNAME1)OR(JOBNAME=:JOBNAME2))"));
            q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
            q.paramByName(QStringLiteral("JOBNAME1")).setString(QStringLiteral("翌年度更新"));
            q.paramByName(QStringLiteral("JOBNAME2")).setString(QStringLiteral("繰越残高調整"));
            q.open();
            count = q.fieldByName(QStringLiteral("RECCNT")).asInt();
            q.close();
        });
    } catch (const std::exception &) {
        // Whether another operator is in a year-end job is unknown: refuse.
        return false;
    }
    return count == 0;
}

bool IsBetaTestData(const QString &AVerTest)
{
    return MervaDataFlg != 0 && AVerTest.isEmpty() && AccInf.SERIAL.right(4) == QLatin1String("Beta");
}

bool IsCloudShare(bool AMorlidex_StartControl)
{
    // Product kinds 0 and 2 qualify at first; a set AMorlidex_StartControl then takes kind 2 away
    // again, while kind 0 is not affected by it.
    bool result = MervaDataFlg == 0 && (SeihinKbn == 0 || SeihinKbn == 2) && AppType != vqatSBC;
    if (result && AMorlidex_StartControl && SeihinKbn == 2)
        result = false;
    return result;
}

bool IsCloudShare(const TACCINF &AACCINF, bool AMorlidex_StartControl)
{
    // The installation is asked first; the fields of the data set count only when that answer is
    // yes.
    if (!IsCloudShare(AMorlidex_StartControl))
        return false;
    return AACCINF.GassanDataKbn == 0 && AACCINF.CLOUD_LINE != 0;
}
