/*
 * Checks a log-on against the system database and fills the operator fields of the global
 * SystemDef. An attempt connects afresh, runs the LOGONUSERTEST procedure, reads the operator's
 * row and answers an outcome that tells the dialog what to do. Check serves the code and password
 * mode, CheckPasswordOnly the mode with a fixed system operator; both leave the connection open
 * after a log-on. GetEntryPassword and UpdatePassword, which read and write that operator's
 * password, close the connection again before they return. Messages are shown here, so callers
 * need to act on the results alone.
 */
#include "app/LogonLogic.h"

#include "app/AppIniSettings.h"
#include "database/DataModule.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/IBErrorTexts.h"
#include "foundation/Message2Info.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"

#include <QStringList>

namespace LogonLogic {

// This number selects the ini section to read and is also what Check stores as the last connection
// type; the dialog treats anything but 0 as client/server.
int ConType(bool AClientServer) { return AClientServer ? 1 : 0; }

namespace {

// The engine's words for a database another engine instance (the embedded
// engine of another program) holds open.
constexpr int FileInUseCode = 335545107; // isc_already_opened

const QString kConnectFailed = QStringLiteral("財務システムデータベースの接続処理に失敗しました。");

// The composed message box preset as information, one line a reason.
void showLines(const QStringList &ALines)
{
    TMessage2InfoRec rec;
    InitMessage2InfoRec(2, rec);
    // Lines beyond the box's Message2LineCount are dropped without notice, so keep longer lists of
    // reasons within it.
    for (int i = 0; i < ALines.size() && i < Message2LineCount; ++i) rec.Caption[size_t(i)].Text = ALines[i];
    ExecuteMessageBox2(rec);
}

// Runs AWork in the system database's transaction, started here when none is.
template <typename F> void inDefTransaction(TDM &ADM, F AWork)
{
    // A transaction already running belongs to the caller, who then commits or rolls it back. Only
    // one started here is ended here, and the error is passed on either way.
    const bool own = !ADM.IBTransactionDEF.inTransaction();
    if (own) ADM.IBTransactionDEF.start();
    try {
        AWork();
        if (own) ADM.IBTransactionDEF.commit();
    } catch (...) {
        // Asked again because a failed commit may or may not have left the transaction open.
        if (own && ADM.IBTransactionDEF.inTransaction()) ADM.IBTransactionDEF.rollback();
        throw;
    }
}

// Fills the operator fields after a successful test. The row is read in two separate steps, so an
// engine error on the second costs just the two flags and keeps the name; neither error stops the
// log-on. Other exceptions go to the caller.
void readOperator(TDM &ADM, int ALoginCode, int AJobLevel)
{
    // Group and code share one number: group 2 with code 15 gives 20015, while OPCODE2 below keeps
    // the plain 15.
    SystemDef.OPCODE = SystemDef.GROUPID * 10000 + ALoginCode;
    SystemDef.OPNAME.clear();
    bool jimusho = false;
    try {
        inDefTransaction(ADM, [&] {
            fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
            q.setSql(QStringLiteral("SELECT OPNAME,JIMUSHO,OKINIIRI FROM OPERATOR\nWHERE GROUPID=:GROUPID\nAND OPCODE=:OPCODE"));
            q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
            q.paramByName(QStringLiteral("OPCODE")).setInt(ALoginCode);
            for (q.open(); !q.eof(); q.next()) {
                SystemDef.OPNAME = q.fieldByName(QStringLiteral("OPNAME")).asString();
                jimusho = q.fieldByName(QStringLiteral("JIMUSHO")).asInt() == 1;
            }
            q.close();
        });
    } catch (const fb::Error &) {
        // The error can come after the row was read, for instance at the commit, so a name already
        // set is taken back.
        SystemDef.OPNAME.clear();
    }
    SystemDef.OPLevel = AJobLevel;
    SystemDef.OPAccount = jimusho;
    SystemDef.OPCODE2 = ALoginCode;
    SystemDef.OPMyNumberAdm = false;
    SystemDef.OPSyouninsya = false;
    try {
        inDefTransaction(ADM, [&] {
            fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
            q.setSql(QStringLiteral("SELECT MYNUMBER_ADM,SHONIN FROM OPERATOR\nWHERE (GROUPID=:GROUPID) AND (OPCODE=:OPCODE)"));
            q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
            q.paramByName(QStringLiteral("OPCODE")).setInt(ALoginCode);
            for (q.open(); !q.eof(); q.next()) {
                SystemDef.OPMyNumberAdm = q.fieldByName(QStringLiteral("MYNUMBER_ADM")).asInt() == 1;
                SystemDef.OPSyouninsya = q.fieldByName(QStringLiteral("SHONIN")).asInt() == 1;
            }
            q.close();
        });
    } catch (const fb::Error &) {
        // An error must not leave a right half granted, so both flags return to false even if the
        // row had set them.
        SystemDef.OPMyNumberAdm = false;
        SystemDef.OPSyouninsya = false;
    }
}


// LOGONUSERTEST for a code and password: its NUM (-1 when it answers no
// row), LOGINCODE and JOBLEVEL.
struct TLogonTestRow {
    // Starts at -1, the number both callers treat as a wrong entry, so an answer without a row is
    // refused too.
    int num = -1;
    int loginCode = 0;
    int jobLevel = 0;
};

// Runs in its own transaction unless one is open, and commits it, so whatever the procedure does
// in it is kept. Parameter names must match the SQL text letter for letter, including the spelling
// PASWORD.
TLogonTestRow runLogonUserTest(TDM &ADM, int ACode, int AAppVersion, const QString &APassword)
{
    TLogonTestRow row;
    inDefTransaction(ADM, [&] {
        fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
        q.setSql(QStringLiteral("SELECT NUM,LOGINCODE,JOBLEVEL FROM LOGONUSERTEST(:PCNAME,:GROUPID,:OPCODE,:APPVERSION,:PASWORD)"));
        q.paramByName(QStringLiteral("PCNAME")).setString(SystemDef.PCNAME);
        q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
        q.paramByName(QStringLiteral("OPCODE")).setInt(ACode);
        q.paramByName(QStringLiteral("APPVERSION")).setInt(AAppVersion);
        q.paramByName(QStringLiteral("PASWORD")).setString(APassword);
        q.open();
        if (!q.eof()) {
            row.num = q.fieldByName(QStringLiteral("NUM")).asInt();
            row.loginCode = q.fieldByName(QStringLiteral("LOGINCODE")).asInt();
            row.jobLevel = q.fieldByName(QStringLiteral("JOBLEVEL")).asInt();
        }
        q.close();
    });
    return row;
}
} // namespace

// Answers true with the connection open, or false. An exception is explained in a box here; a
// plain false from fnAccDefConnected is passed on without one.
bool ConnectSystemDatabase(TDM &ADM)
{
    try {
        // An open connection, perhaps left by an earlier refused attempt, is dropped first so that
        // the present server settings take effect.
        if (ADM.IBDatabaseDEF.isConnected()) ADM.IBDatabaseDEF.disconnect();
        return ADM.fnAccDefConnected(SystemDef.SERVERNAME, false);
    } catch (const fb::Error &e) {
        // Tested before the general codes, so an error that also carries this code gets the more
        // exact text. It applies to stand-alone only, where the file is opened by this process
        // itself.
        if (AppType == vqatSA && e.hasCode(FileInUseCode)) {
            // The embedded engine keeps the file to the process that opened
            // it: a stand-alone installation serves one program at a time.
            showLines(QStringList{QStringLiteral("ログイン処理に失敗しました。")} + InstallationInUseText.split(QLatin1Char('\r')));
        } else if (e.code() == 335544344 || e.code() == 335544721) {
            // For these two codes a list of likely causes helps more than the engine's text: the
            // data file for stand-alone, otherwise the server's service, the settings and the
            // firewall.
            QStringList lines{QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。")};
            if (AppType == vqatSA) {
                lines << QStringLiteral("１）データファイルが見つからない。")
                      << QStringLiteral("２）別のプロセスがデータファイルを使用中。");
            } else {
                lines << QStringLiteral("１）サーバー上でFireBirdサービスが起動しているか確認して下さい。")
                      << QStringLiteral("２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。")
                      << QStringLiteral("３）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、このアプリケーションがサーバーと通信できる状態か確認して下さい。");
            }
            showLines(lines);
        } else {
            showLines({kConnectFailed, QStringLiteral("[例外内容]"),
                       QStringLiteral("(IBXエラーコード:%1) %2").arg(e.code()).arg(GetIBErrorText(e.code(), e.sqlCode()))});
        }
    } catch (const std::exception &e) {
        showLines({kConnectFailed, QStringLiteral("[例外内容]"), QString::fromUtf8(e.what())});
    }
    return false;
}

// The steps go from cheap to costly: settings, form of the code, server fields, connection, and
// only then the test in the database. A refusal the user can correct answers StayOpen or
// FocusCode; an exception once connected answers Failed, which ends the dialog.
TLogonOutcome Check(TDM &ADM, bool AClientServer, const QString &ACode, const QString &APassword)
{
    const int conType = ConType(AClientServer);
    try {
        AppIniSettings::GetDataBaseInfoIniFile(conType);
    } catch (const std::exception &) {
        ShowMessageBox(QStringLiteral("iniファイルよりデータベース情報の取得に失敗しました。"), MsgType::Error);
        return {TLogonOutcome::StayOpen};
    }
    bool ok = false;
    const int code = ACode.trimmed().toInt(&ok);
    // Codes up to 9 are refused, so 9 fails and 10 passes. This also keeps the system operators'
    // codes 1 and 2 from being used through this mode. An empty text fails the conversion and gets
    // the same message.
    if (!ok || code <= 9) {
        ShowMessageBox(WrongCodeText, MsgType::Error);
        return {TLogonOutcome::FocusCode};
    }
    // Stand-alone needs neither a server name nor a server path. The hint names the dialog's
    // button for vqatCS and the separate settings program for the other type.
    if (AppType != vqatSA) {
        const QString hint = AppType == vqatCS
            ? QStringLiteral("[サーバー設定]ボタンを押して正しい情報を入力して下さい。")
            : QStringLiteral("[データサーバーの設定]を起動し正しい情報を入力して下さい。");
        if (SystemDef.SERVERNAME.trimmed().isEmpty()) {
            ShowMessageBox(QStringLiteral("データサーバーのコンピュータ名が設定されていません。\r") + hint, MsgType::Error);
            return {TLogonOutcome::StayOpen};
        }
        if (SystemDef.IBPATHDEF.trimmed().isEmpty()) {
            ShowMessageBox(QStringLiteral("データサーバー上のデータパスが設定されていません。\r") + hint, MsgType::Error);
            return {TLogonOutcome::StayOpen};
        }
    }
    if (!ConnectSystemDatabase(ADM)) return {TLogonOutcome::StayOpen};

    try {
        // No operator counts as logged on until readOperator sets the code again, so a refused
        // test leaves 0 here.
        SystemDef.OPCODE = 0;
        // The names bind by position to the fields of TLogonTestRow. All three are int, so a
        // changed field order there would compile and mix up the values.
        const auto [num, loginCode, jobLevel] = runLogonUserTest(ADM, code, 2, APassword);
        switch (num) {
        case -3:
            ShowMessageBox(AlreadyLoggedOnText, MsgType::Error);
            return {TLogonOutcome::StayOpen};
        case -1:
            ShowMessageBox(WrongCodeText, MsgType::Error);
            return {TLogonOutcome::FocusCode};
        case 0:
        case 1:
            break;
        default:
            // Other numbers keep the dialog open without a message from here.
            return {TLogonOutcome::StayOpen};
        }
        // Uses the code the procedure answered, not the one typed.
        readOperator(ADM, loginCode, jobLevel);
        SystemDef.SERVER_TEMP.clear();
        if (AppType != vqatSA) SystemDef.SERVER_TEMP = SystemDef.IBPATHDEF.left(2) + ProductConst.ServerTempDir;
        // Stored after the test, so the next dialog starts with a type that worked. It stands
        // inside the try, so an exception here turns the log-on into Failed.
        AppIniSettings::SetConStateIniFile(conType);
        return {TLogonOutcome::LoggedOn};
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TLogonBox.OKBtnClick"), QString(), true);
        ShowMessageBox(QStringLiteral("ログイン処理に失敗しました。\r%1を終了します。").arg(SystemDef.AppName), MsgType::Error);
    } catch (const std::exception &e) {
        ShowDetailMessage(QStringLiteral("ログイン処理に失敗しました。\r%1を終了します。").arg(SystemDef.AppName),
                          QString::fromUtf8(e.what()));
    }
    return {TLogonOutcome::Failed};
}

bool PasswordOnly(int ASeihinKbn) { return ASeihinKbn >= 1 && ASeihinKbn <= 3; }

// Kinds 1 and 2 share code 1, kind 3 has 2. 0 means no system operator, and the password functions
// below refuse it for the kinds that reach their check.
int SystemLoginCode(int ASeihinKbn)
{
    switch (ASeihinKbn) {
    case 1:
    case 2: return 1;
    case 3: return 2;
    default: return 0;
    }
}

namespace {

const QString kReconnectFailed =
    QStringLiteral("システムデータベースの接続処理に失敗しました。\riniファイルの情報が正しいか確認してください。");

// Connects the system database afresh; the box of the password mode on failure.
bool reconnect(TDM &ADM)
{
    try {
        if (ADM.IBDatabaseDEF.isConnected()) ADM.IBDatabaseDEF.disconnect();
        // A false answer and an exception both end at the single box below, unlike
        // ConnectSystemDatabase, which explains the cause.
        if (ADM.fnAccDefConnected(SystemDef.SERVERNAME, false)) return true;
    } catch (const std::exception &) {
    }
    ShowMessageBox(kReconnectFailed, MsgType::Error);
    return false;
}

// For the end of a password step, when its result is already settled: an error while closing must
// not replace that result, so it is swallowed. An open transaction is rolled back before the
// disconnection.
void disconnectQuietly(TDM &ADM)
{
    try {
        if (ADM.IBTransactionDEF.inTransaction()) ADM.IBTransactionDEF.rollback();
        ADM.IBDatabaseDEF.disconnect();
    } catch (const std::exception &) {
    }
}

} // namespace

// True means OK may be used: a password is stored, or the kind needs none and APassword stays
// empty. False with AFailed unset means none is stored yet; false with it set means the read
// failed. AFailed may be null.
bool GetEntryPassword(TDM &ADM, int AOpCode, QString &APassword, bool *AFailed)
{
    if (AFailed) *AFailed = false;
    APassword.clear();
    if (SeihinKbn != 2 && SeihinKbn != 3) return true;
    const auto fail = [&] {
        if (AFailed) *AFailed = true;
        return false;
    };
    if (AOpCode == 0) return fail();
    if (!reconnect(ADM)) return fail();
    try {
        inDefTransaction(ADM, [&] {
            fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
            q.setSql(QStringLiteral("SELECT PASWORD FROM OPERATOR\nWHERE GROUPID=:GROUPID AND OPCODE=:OPCODE"));
            q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
            q.paramByName(QStringLiteral("OPCODE")).setInt(AOpCode);
            for (q.open(); !q.eof(); q.next()) APassword = q.fieldByName(QStringLiteral("PASWORD")).asString();
            q.close();
        });
        // Closed before the dialog waits for input, so the system database is not held open
        // meanwhile.
        disconnectQuietly(ADM);
        return !APassword.isEmpty();
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TLogonBox.GetEntryPassword"), QString(), true);
    } catch (const std::exception &) {
    }
    disconnectQuietly(ADM);
    ShowMessageBox(QStringLiteral("パスワードの確認処理に失敗しました。"), MsgType::Error);
    // A password read before a later error, such as one at the commit, is not handed out.
    APassword.clear();
    return fail();
}

// Answers true when the password is stored, and also for kind 1, which keeps none; that test must
// come first, as kind 1 has a login code of its own. Kind 0 loads the settings of the chosen
// connection type first, while kinds 2 and 3 use those already loaded.
bool UpdatePassword(TDM &ADM, int AOpCode, const QString &APassword, bool AClientServer)
{
    if (SeihinKbn == 1) return true;
    if (AOpCode == 0) return false;
    if (SeihinKbn == 0) {
        try {
            AppIniSettings::GetDataBaseInfoIniFile(ConType(AClientServer));
        } catch (const std::exception &) {
            ShowMessageBox(QStringLiteral("iniファイルよりデータベース情報の取得に失敗しました。"), MsgType::Error);
            return false;
        }
    }
    if (!reconnect(ADM)) return false;
    try {
        inDefTransaction(ADM, [&] {
            fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
            q.setSql(QStringLiteral("SELECT COUNT(GROUPID) AS RECCNT FROM OPERATOR\nWHERE GROUPID=:GROUPID AND OPCODE=:OPCODE"));
            q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
            q.paramByName(QStringLiteral("OPCODE")).setInt(AOpCode);
            q.open();
            const int count = q.eof() ? 0 : q.fieldByName(QStringLiteral("RECCNT")).asInt();
            q.close();
            // An existing row gets just the new password and keeps its name and level; without a
            // row the system operator is created with job level 9. Count and write share one
            // transaction.
            if (count > 0) {
                q.setSql(QStringLiteral("UPDATE OPERATOR SET PASWORD=:PASWORD\nWHERE GROUPID=:GROUPID AND OPCODE=:OPCODE"));
            } else {
                q.setSql(QStringLiteral(
                    "INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA)\n"
                    "VALUES(:GROUPID,:OPCODE,:OPNAME,:JOBLEVEL,:PASWORD,:DATAPAS,:JIMUSHO,:OKINIIRI,:KANSA)"));
                q.paramByName(QStringLiteral("OPNAME")).setString(QStringLiteral("システムユーザー"));
                q.paramByName(QStringLiteral("JOBLEVEL")).setInt(9);
                q.paramByName(QStringLiteral("DATAPAS")).setString(QString());
                q.paramByName(QStringLiteral("JIMUSHO")).setInt(0);
                q.paramByName(QStringLiteral("OKINIIRI")).setInt(0);
                q.paramByName(QStringLiteral("KANSA")).setInt(0);
            }
            // Set after the branch because both statements use these three parameters, and after
            // setSql because they belong to the new text.
            q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
            q.paramByName(QStringLiteral("OPCODE")).setInt(AOpCode);
            q.paramByName(QStringLiteral("PASWORD")).setString(APassword);
            q.execute();
        });
        disconnectQuietly(ADM);
        return true;
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TLogonBox.UpdatePassword"), QString(), true);
    } catch (const std::exception &) {
    }
    disconnectQuietly(ADM);
    ShowMessageBox(QStringLiteral("パスワードの更新処理に失敗しました。"), MsgType::Error);
    return false;
}

// Like Check, but the code is fixed by the product kind, so a refused test sends the focus to the
// password. No connection type is stored, as this mode offers no choice.
TLogonOutcome CheckPasswordOnly(TDM &ADM, int AOpCode, const QString &APassword)
{
    if (!ConnectSystemDatabase(ADM)) return {TLogonOutcome::StayOpen};
    try {
        SystemDef.OPCODE = 0;
        const auto [num, loginCode, jobLevel] = runLogonUserTest(ADM, AOpCode, SystemDef.AppVerMajor, APassword);
        switch (num) {
        case -3:
            ShowMessageBox(AlreadyLoggedOnText, MsgType::Error);
            return {TLogonOutcome::StayOpen};
        case -1:
            ShowMessageBox(WrongPasswordText, MsgType::Error);
            return {TLogonOutcome::FocusPassword};
        case 0:
        case 1:
            break;
        default:
            return {TLogonOutcome::StayOpen};
        }
        // Job level and office flag as an operator's; the code and name are the product's.
        readOperator(ADM, loginCode, jobLevel);
        // These lines must follow readOperator, which sets the same fields from the operator's
        // row. With group 0 the code is PasswordOnlyOpCode2 itself.
        SystemDef.OPCODE = SystemDef.GROUPID * 10000 + PasswordOnlyOpCode2;
        SystemDef.OPCODE2 = PasswordOnlyOpCode2;
        SystemDef.OPNAME = SystemDef.AppName;
        // The right follows the product kind, not the row: true for kinds 1 and 2, false for 3.
        SystemDef.OPMyNumberAdm = SeihinKbn != 3;
        SystemDef.OPSyouninsya = false;
        SystemDef.SERVER_TEMP.clear();
        if (AppType != vqatSA) SystemDef.SERVER_TEMP = SystemDef.IBPATHDEF.left(2) + ProductConst.ServerTempDir;
        return {TLogonOutcome::LoggedOn};
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TLogonBox.OKBtnClick"), QString(), true);
    } catch (const std::exception &) {
    }
    // Reached from both catches; the attempt ends as Failed, and the dialog closes.
    ShowMessageBox(QStringLiteral("パスワードの確認処理に失敗しました。\r%1を終了します。").arg(SystemDef.AppName),
                   MsgType::Error);
    return {TLogonOutcome::Failed};
}

} // namespace LogonLogic
