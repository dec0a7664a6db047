/*
 * Keeps a My Number and its password encrypted in ACCREG rows of a data set and records what is
 * done with them in MYNUMBER_LOG. An operation on a named file opens a Session, which settles the
 * connection that FDb and FTr point to, and then works in a transaction on it. GetMyNumberInfo
 * comes first: it fills FUseKbn, FPassword and FMyNumber, on which PasteMyNumber and
 * DeleteMyNumber depend. In the same way ExecuteLog or SetItemList supplies the entries and the
 * SHOUGOU text that MergeLog needs. The free routines ask for the password, verify check digits
 * and format numbers.
 */
#include "database/MyNumberIO.h"

#include "database/AccReg.h"
#include "database/AccessGates.h"
#include "database/DataModule.h"
#include "database/QueryFactory.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/ProductConstants.h"
#include "foundation/StringCrypt.h"
#include "foundation/TextUtils.h"
#include "platform/fb/Query.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/os/PathMap.h"

#include <QFileInfo>

#include <memory>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

// The group and the three codes below name the ACCREG rows. The use row is set to 0 when the
// number is removed, while the key and value rows are deleted.
const QString kGroup = QStringLiteral("基本設定");
const QString kUse = QStringLiteral("＃USE");
const QString kKey = QStringLiteral("＃KEY");
const QString kValue = QStringLiteral("＃VALUE");
const QString kInt = QStringLiteral("整数");
const QString kText = QStringLiteral("文字");
const QString kCryptKey = QStringLiteral("tolmera");
const QString kClear = QStringLiteral("MYNUMBER_CLEAR");

const QString MsgMyNumberGet = QStringLiteral("マイナンバー情報の取得に失敗しました。");
const QString MsgMyNumberPut = QStringLiteral("マイナンバー情報の書き込みに失敗しました。");
const QString MsgNoCrypt = QStringLiteral(
    "暗号化が利用できないため、マイナンバー情報を書き込めませんでした。\r暗号化キーの設定を確認して下さい。");
const QString MsgUndecryptable = QStringLiteral(
    "マイナンバー情報を復号できませんでした。\r暗号化キーの設定を確認して下さい。");
const QString MsgExecuteLog = QStringLiteral("管理ログリストの取得に失敗しました。");
const QString MsgAddLog = QStringLiteral("管理ログリストの追加に失敗しました。");
const QString MsgMergeLog = QStringLiteral("管理ログリストのマージに失敗しました。");
const QString MsgDeleteLog = QStringLiteral("管理ログリストの削除に失敗しました。");
const QString MsgClearLog = QStringLiteral("ログのクリアに失敗しました。");
const QString MsgOtherDataSet = QStringLiteral("別のデータが接続されているため、マイナンバー情報を処理できません。");

// Firebird's error code for a duplicate key; addLogIn answers it with a new time stamp instead of
// giving up.
constexpr int UniqueKeyViolation = 335544665;
constexpr int MaxAddAttempts = 4;

// Overwrites the characters before the text is dropped.
void wipe(QString &AText)
{
    // data() detaches a shared buffer first, so another string holding the same text keeps it.
    // GetMyNumberInfo relies on this: wiping plain.text leaves the member just assigned from it
    // intact.
    if (!AText.isEmpty()) {
        QChar *data = AText.data();
        std::fill(data, data + AText.size(), QChar(u'\0'));
    }
    AText.clear();
    AText.squeeze();
}

// The middle part of a log comment: InitLogRecord puts "マイナンバー情報" before it and "されました。" after it,
// so vqlsAdd gives "マイナンバー情報が登録されました。". For the two password states InitLogRecord replaces the
// whole sentence.
QString phraseOf(TVqLogState AState)
{
    switch (AState) {
    case vqlsNone:
        return QStringLiteral("**");
    case vqlsAdd:
        return QStringLiteral("が登録");
    case vqlsUpdate:
    case vqlsUpdatePassword:
        return QStringLiteral("が変更");
    case vqlsDelete:
        return QStringLiteral("が削除");
    case vqlsShow:
        return QStringLiteral("が参照");
    case vqlsPrint:
        return QStringLiteral("が印刷");
    case vqlsHozon:
        return QStringLiteral("を含むデータが保存");
    case vqlsFukugen:
        return QStringLiteral("を含むデータが復元");
    case vqlsHozonDelMyNumber:
        return QStringLiteral("を含めずにデータが保存");
    case vqlsInitPassword:
        return QStringLiteral("が既定値に設定");
    }
    // Reached only by a value outside the listed states.
    return QStringLiteral("**");
}

// Compares resolved paths, so two spellings of one file, or a link to it, count as the same. A
// file that does not exist resolves to an empty path; without the check for that, two missing
// files would compare equal.
bool sameLocalFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

} // namespace

// The data set of one operation. The data-set file itself goes through the
// data module: connected here when it is not the connected one, and
// disconnected at the end when connected here. Any other file (a work copy
// of a backup or restore) gets a connection of its own for the operation.
class TMyNumberIO::Session {
public:
    // Splits ADataPath at its last backslash and picks one of three ways: a private connection for
    // a file not named like the data-set file, the data module's connection if it already has this
    // file open, or a new connection of the data module. The caller must test ok() before using
    // FDb or FTr. With ATestFile a missing file ends here with ok() false and no message from this
    // class.
    Session(TMyNumberIO &AIO, const QString &AHostName, const QString &ADataPath, bool ATestFile) : m_io(AIO)
    {
        TDM &dm = m_io.FDM;
        const QString host = AHostName.isEmpty() ? SystemDef.SERVERNAME : AHostName;
        const int slash = int(ADataPath.lastIndexOf(QLatin1Char('\\')));
        const QString fileName = ADataPath.mid(slash + 1);
        m_folder = slash >= 0 ? ADataPath.left(slash) : QString();
        // This type serves only the existence test below: the loopback address is looked up as a
        // stand-alone installation, other hosts by the program's own type.
        const TVqAppType fileType = host == QStringLiteral("127.0.0.1") ? vqatSA : AppType;
        if (ATestFile && !dm.AccFileExists(ADataPath, fileType))
            return;
        const bool server = TDM::UseServerName(AppType, host);
        const QString engineName = TDM::EngineDatabaseName(server, host, m_folder, fileName);
        if (fileName.compare(ProductConst.DataFile, Qt::CaseInsensitive) != 0) {
            try {
                fb::ConnectParams params(engineName, SystemDef.IBUSER, SystemDef.PASWORD);
                params.charSet = DbCharSet;
                params.localOnly = !server;
                m_db.connect(params);
                m_tr = std::make_unique<fb::Transaction>(m_db);
                // From here to the destructor the methods of TMyNumberIO work on this file, since
                // they go through FDb and FTr.
                m_io.FDb = &m_db;
                m_io.FTr = m_tr.get();
                m_ok = true;
            } catch (const std::exception &e) {
                ReportError(e, QStringLiteral("TMyNumberIO.Connect"), MsgMyNumberGet, false);
            }
            return;
        }
        if (dm.IBDatabaseDAT.isConnected()) {
            const QString current = dm.IBDatabaseDAT.name();
            // The engine name may be spelled differently for the same local file, so the files
            // themselves are compared too. With a server only the names can be compared.
            if (current == engineName || (!server && sameLocalFile(current, engineName)))
                m_ok = true;
            else
                ShowMessageBox(MsgOtherDataSet, MsgType::Error);
            // A connection found open is left open: m_connectedHere stays false, so the destructor
            // does not touch it.
            return;
        }
        m_ok = dm.fnAccDatConnected(AHostName, m_folder, false);
        m_connectedHere = m_ok;
    }
    // Undoes only what the constructor did. Work still uncommitted on a connection opened here is
    // rolled back, so an operation must commit before its Session ends.
    ~Session()
    {
        TDM &dm = m_io.FDM;
        if (m_tr) {
            fb::rollbackQuietly(*m_tr);
            // The pointers go back to the data module before the private transaction and database
            // are gone; otherwise later calls would use destroyed objects.
            m_io.FDb = &dm.IBDatabaseDAT;
            m_io.FTr = &dm.IBTransactionDAT;
            m_tr.reset();
            try {
                // An exception must not leave a destructor, so a failed disconnect is dropped.
                m_db.disconnect();
            } catch (const std::exception &) {
            }
        }
        if (m_connectedHere) {
            fb::rollbackQuietly(dm.IBTransactionDAT);
            dm.fnAccDatDisConnected(m_folder, false, false, false);
        }
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool ok() const { return m_ok; }

private:
    TMyNumberIO &m_io;
    QString m_folder;
    fb::Database m_db;
    std::unique_ptr<fb::Transaction> m_tr;
    bool m_ok = false;
    bool m_connectedHere = false;
};

// ------------------------------------------------------------ free routines

bool IsMyNumberPasswordAuth(const QString &APassword)
{
    // The prompt is shown only when OPMyNumberAdm is set; otherwise the answer is true at once.
    if (!SystemDef.OPMyNumberAdm)
        return true;
    // Refused before asking, so an empty entry cannot match a password that was never set.
    if (APassword.isEmpty())
        return false;
    IPasswordPrompt *prompt = passwordPrompt();
    if (!prompt)
        return false;

    TInputDlgRequest request;
    request.ProcType = 1;
    request.WindowTitle = QStringLiteral("マイナンバー管理パスワードの確認");
    request.MainCaption = QStringLiteral("マイナンバー管理パスワードを入力して下さい。");
    request.MainCaptionColor = TInputCaptionColor::WindowText;
    request.InputMaxLength = 8;
    request.InputImeOff = true;
    request.InputType = 30;
    request.InputHint = QStringLiteral(
        "パスワード(英数字8文字以内)を入力し、[OK]ボタンを押して下さい。3回続けて失敗すると呼出し元の画面に戻ります。");
    request.ScreenCenter = true;

    // Up to three tries. From the second on the caption turns red and the input is emptied; a
    // cancelled prompt ends the loop at once with false.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (attempt > 1) {
            request.MainCaption = QStringLiteral("正しいパスワードを入力して下さい。");
            request.MainCaptionColor = TInputCaptionColor::Red;
            request.InputText = QString();
        }
        QString typed;
        if (!prompt->execute(request, typed)) {
            wipe(typed);
            return false;
        }
        QString trimmed = TrimZenHan(typed);
        const bool match = trimmed == APassword;
        // Both strings are wiped before the result is acted on, so a match and a mismatch alike
        // leave no typed text in them.
        wipe(trimmed);
        wipe(typed);
        if (match)
            return true;
    }
    return false;
}

// Checks length, digits and check digit. A personal number (vqmnKojin) has 12 digits with the
// check digit last; the other kind has 13 with the check digit first. Full-width digits and
// hyphens are refused, so a formatted number must go through FormatMyNumber with an empty format
// first.
bool CheckMyNumberDigit(TVqMyNumber AType, const QString &AMyNumber)
{
    const int length = AType == vqmnKojin ? 12 : 13;
    if (AMyNumber.size() != length)
        return false;
    for (const QChar c : AMyNumber)
        if (c < u'0' || c > u'9')
            return false;
    auto digit = [&](int i) { return AMyNumber.at(i).unicode() - u'0'; };
    int sum = 0;
    if (AType == vqmnKojin) {
        // Counts from the digit left of the check digit, with weights 2 to 7 and then 2 to 6. For
        // 123456789018 the sum is 212, the remainder by 11 is 3, and 11 - 3 = 8 matches the last
        // digit.
        for (int n = 1; n <= 11; ++n)
            sum += digit(11 - n) * (n <= 6 ? n + 1 : n - 5);
        const int r = sum % 11;
        // Remainders 0 and 1 would give 11 and 10, which are not single digits, so both stand for
        // check digit 0.
        return digit(11) == (r <= 1 ? 0 : 11 - r);
    }
    // Weights 1 and 2 alternate from the rightmost digit. For 7123456789012 the sum is 74, the
    // remainder by 9 is 2, and 9 - 2 = 7 matches the first digit. The check digit is thus 1 to 9,
    // never 0.
    for (int n = 1; n <= 12; ++n)
        sum += digit(13 - n) * (n % 2 == 1 ? 1 : 2);
    return digit(0) == 9 - sum % 9;
}

// "-" groups by length: 123456789018 becomes 1234-5678-9018 and 7123456789012 becomes
// 7-1234-5678-9012; other lengths come back unchanged. An empty format takes the hyphens out
// again, and an unknown format returns the value as it is.
QString FormatMyNumber(const QString &AValue, const QString &AFormatType)
{
    if (AValue.isEmpty())
        return QString();
    if (AFormatType == QStringLiteral("-")) {
        if (AValue.size() == 12)
            return QStringList{AValue.mid(0, 4), AValue.mid(4, 4), AValue.mid(8, 4)}.join(u'-');
        if (AValue.size() == 13)
            return QStringList{AValue.mid(0, 1), AValue.mid(1, 4), AValue.mid(5, 4), AValue.mid(9, 4)}.join(u'-');
        return AValue;
    }
    if (AFormatType.isEmpty()) {
        QString out = AValue;
        return out.remove(u'-');
    }
    if (AFormatType == QStringLiteral("*")) {
        // The masked text keeps the length of the value, but with at most 20 stars: 25 characters
        // give 20 stars and 5 blanks.
        const int stars = std::min<int>(int(AValue.size()), 20);
        return QString(stars, u'*') + QString(int(AValue.size()) - stars, u' ');
    }
    return AValue;
}

// ------------------------------------------------------------------ class

TMyNumberIO::TMyNumberIO() : TMyNumberIO(CurrentDataModule()) {}

// Without a Session the methods work on the data module's connection, which the caller must then
// have open.
TMyNumberIO::TMyNumberIO(TDM &ADM) : FDM(ADM), FDb(&ADM.IBDatabaseDAT), FTr(&ADM.IBTransactionDAT) {}

// Deletes the key and value rows with one statement run twice. It neither starts nor ends a
// transaction, and callers write 0 to the use row in the same transaction so that flag and rows
// agree.
void TMyNumberIO::deleteValues()
{
    fb::Query q(*FDb, *FTr);
    q.setSql(QStringLiteral("DELETE FROM ACCREG\n"
                            "WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"));
    for (const QString &code : {kKey, kValue}) {
        q.paramByName(QStringLiteral("AGROUP")).setString(kGroup);
        q.paramByName(QStringLiteral("ACODE")).setString(code);
        q.execute();
    }
}

// Runs AWork and turns an exception, including one from the commit, into a report and false. AWork
// can signal failure only by throwing: a false result inside it has to be turned into an
// exception, as the callers of addLogIn do. If FTr was already running, the outer owner ends it.
bool TMyNumberIO::inTransaction(const QString &AContext, const QString &AMessage, const std::function<void()> &AWork)
{
    fb::OwnTransaction own(*FTr);
    try {
        AWork();
        own.commit();
    } catch (const std::exception &e) {
        ReportError(e, AContext, AMessage, true);
        own.rollback();
        return false;
    }
    return true;
}

// Removes the number whatever FUseKbn says, so GetMyNumberInfo need not run first, and logs the
// deletion, which DeleteMyNumber does not.
bool TMyNumberIO::StripMyNumber(const QString &AHostName, const QString &ADataPath, const QString &ASenderName)
{
    Session session(*this, AHostName, ADataPath, true);
    if (!session.ok())
        return false;
    return inTransaction(QStringLiteral("TMyNumberIO.StripMyNumber"), MsgMyNumberPut, [&] {
        WriteAccRegIn(*FTr, kGroup, kUse, kInt, 0);
        deleteValues();
        InitLogRecord(FLogRec, vqlsDelete, ASenderName.isEmpty() ? QStringLiteral("アプリケーション") : ASenderName);
        // The throw makes inTransaction roll back, so the removal is given up together with its
        // log entry.
        if (!addLogIn(FLogRec))
            throw std::runtime_error(MsgAddLog.toStdString());
    });
}

// Supplies MergeLog with entries held by the caller, in place of those that ExecuteLog reads.
// AShougou is compared with the target's SHOUGOU, and an empty one makes MergeLog do nothing.
void TMyNumberIO::SetItemList(const QString &AShougou, const TMyNumberLogList &AItems)
{
    FShougo_Hikaku = AShougou;
    FItemList = AItems;
}

TMyNumberIO::~TMyNumberIO()
{
    ReleaseSecrets();
}

void TMyNumberIO::ReleaseSecrets()
{
    wipe(FPassword);
    wipe(FMyNumber);
}

// Sets the source of log times; an empty function returns to the system clock.
void TMyNumberIO::SetClock(TClock AClock)
{
    FClock = std::move(AClock);
}

void TMyNumberIO::InitLogRecord(TMyNumberLogRec &ARec, TVqLogState AState, const QString &AProcName) const
{
    // Resetting the record leaves Hizuke invalid, which tells addLogIn to stamp the time on
    // insert.
    ARec = TMyNumberLogRec();
    ARec.SerialNo = SystemDef.SERIAL;
    ARec.OpCode = QString::number(SystemDef.OPCODE2);
    ARec.OpName = SystemDef.OPNAME;
    ARec.HostName = SystemDef.PCNAME.left(60).trimmed();
    ARec.State = AState;
    ARec.ProcName = AProcName.left(40).trimmed();
    QString comment = QStringLiteral("マイナンバー情報") + phraseOf(AState) + QStringLiteral("されました。");
    // The words 送信 and 受信 in the procedure name turn "saved" into "sent" and "restored" into
    // "received". The test runs on the name already cut to 40 characters, so a word beyond that
    // has no effect.
    if (AState == vqlsHozon && ARec.ProcName.contains(QStringLiteral("送信")))
        comment = QStringLiteral("マイナンバー情報を含むデータが送信されました。");
    else if (AState == vqlsFukugen && ARec.ProcName.contains(QStringLiteral("受信")))
        comment = QStringLiteral("マイナンバー情報を含むデータが受信されました。");
    else if (AState == vqlsHozonDelMyNumber && ARec.ProcName.contains(QStringLiteral("送信")))
        comment = QStringLiteral("マイナンバー情報を含めずにデータが送信されました。");
    else if (AState == vqlsInitPassword)
        comment = QStringLiteral("マイナンバー管理パスワードを既定値に設定しました。");
    else if (AState == vqlsUpdatePassword)
        comment = QStringLiteral("マイナンバー管理パスワードを変更しました。");
    ARec.Comment = comment.left(100).trimmed();
}

// Reads the use flag and decrypts the stored password and number into the members. With
// "MYNUMBER_CLEAR", in any letter case, it also removes them from the file and logs a deletion in
// the same transaction. The members keep what was read, so PasteMyNumber can put it back later.
bool TMyNumberIO::GetMyNumberInfo(const QString &AHostName, const QString &ADataPath, const QString &ASenderName,
                                  const QString &AMyNumberInfoClear)
{
    // Reset before the file is opened: if that fails, FUseKbn is 0 and a later PasteMyNumber or
    // DeleteMyNumber does nothing.
    FUseKbn = 0;
    ReleaseSecrets();
    Session session(*this, AHostName, ADataPath, true);
    if (!session.ok())
        return false;

    fb::OwnTransaction own(*FTr);
    QString storedKey;
    QString storedValue;
    bool result = false;
    try {
        FUseKbn = ReadAccRegIn(*FTr, kGroup, kUse, kInt, QStringLiteral("0"), false).toInt();
        // A missing or empty setting reads as one blank: no value stored.
        storedKey = ReadAccRegIn(*FTr, kGroup, kKey, kText, QString(), false).toString();
        if (storedKey.trimmed().isEmpty())
            storedKey.clear();
        storedValue = ReadAccRegIn(*FTr, kGroup, kValue, kText, QString(), false).toString();
        if (storedValue.trimmed().isEmpty())
            storedValue.clear();
        // One value that cannot be decrypted is enough to refuse both; an absent value does not
        // count as unreadable.
        bool readable = true;
        if (!storedKey.isEmpty()) {
            StringCryptResult plain = DecryptStringEx(storedKey, kCryptKey, 8);
            readable = readable && plain.available;
            FPassword = plain.text;
            wipe(plain.text);
        }
        if (!storedValue.isEmpty()) {
            StringCryptResult plain = DecryptStringEx(storedValue, kCryptKey, int(storedValue.size()));
            readable = readable && plain.available;
            FMyNumber = plain.text;
            wipe(plain.text);
        }
        if (!readable) {
            // Clearing a value that cannot be read back would lose it for good.
            fb::commitQuietly(own);
            ReleaseSecrets();
            ShowMessageBox(MsgUndecryptable, MsgType::Error);
            return false;
        }
        if (AMyNumberInfoClear.toUpper() == kClear) {
            WriteAccRegIn(*FTr, kGroup, kUse, kInt, 0);
            deleteValues();
            InitLogRecord(FLogRec, vqlsDelete,
                          ASenderName.isEmpty() ? QStringLiteral("アプリケーション") : ASenderName);
            if (!addLogIn(FLogRec))
                throw std::runtime_error(MsgAddLog.toStdString());
        }
        own.commit();
        result = true;
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TMyNumberIO.GetMyNumberInfo"), MsgMyNumberGet, true);
        own.rollback();
    }
    return result;
}

// Writes the values held since GetMyNumberInfo into the file, encrypted anew. When FUseKbn is not
// 1 there is nothing to put back, and that counts as success.
bool TMyNumberIO::PasteMyNumber(const QString &AHostName, const QString &ADataPath)
{
    if (FUseKbn != 1)
        return true;
    Session session(*this, AHostName, ADataPath, false);
    if (!session.ok())
        return false;

    StringCryptResult key = EncryptStringEx(FPassword, kCryptKey, 8);
    StringCryptResult value;
    if (!FMyNumber.isEmpty())
        value = EncryptStringEx(FMyNumber, kCryptKey, int(FMyNumber.size()));
    // Checked before the transaction begins, so without encryption none of the three rows is
    // changed.
    if (!key.available || !value.available) {
        ShowMessageBox(MsgNoCrypt, MsgType::Error);
        return false;
    }

    const bool written = inTransaction(QStringLiteral("TMyNumberIO.PasteMyNumber"), MsgMyNumberPut, [&] {
        WriteAccRegIn(*FTr, kGroup, kUse, kInt, FUseKbn);
        WriteAccRegIn(*FTr, kGroup, kKey, kText, key.text);
        WriteAccRegIn(*FTr, kGroup, kValue, kText, value.text);
    });
    if (!written)
        return false;
    // Hizuke is valid once addLogIn has stamped FLogRec, as it does for a logged deletion. With
    // the number back in place that entry is taken out again. This runs after the values are
    // committed, and its failure does not change the result.
    if (FLogRec.Hizuke.isValid())
        deleteLogEntry(FLogRec);
    return true;
}

void TMyNumberIO::deleteLogEntry(const TMyNumberLogRec &ARec)
{
    inTransaction(QStringLiteral("TMyNumberIO.PasteMyNumber"), MsgDeleteLog, [&] {
        fb::Query q(*FDb, *FTr);
        q.setSql(QStringLiteral("DELETE FROM MYNUMBER_LOG\n"
                                "WHERE (FHIZUKE=:FHIZUKE) AND (FSERIAL=:FSERIAL) AND (FOPCODE=:FOPCODE)"));
        q.paramByName(QStringLiteral("FHIZUKE")).setDateTime(ARec.Hizuke);
        q.paramByName(QStringLiteral("FSERIAL")).setString(ARec.SerialNo);
        q.paramByName(QStringLiteral("FOPCODE")).setInt(ARec.OpCode.toInt());
        q.execute();
    });
}

// Goes by the FUseKbn that GetMyNumberInfo read, not by the flag in this file: unless it is 1, the
// file is not even opened and the answer is true.
bool TMyNumberIO::DeleteMyNumber(const QString &AHostName, const QString &ADataPath)
{
    if (FUseKbn != 1)
        return true;
    Session session(*this, AHostName, ADataPath, true);
    if (!session.ok())
        return false;
    return inTransaction(QStringLiteral("TMyNumberIO.DeleteMyNumber"), MsgMyNumberPut, [&] {
        WriteAccRegIn(*FTr, kGroup, kUse, kInt, 0);
        deleteValues();
    });
}

bool TMyNumberIO::ClearLog()
{
    // The held list is emptied first and stays empty even if the DELETE fails.
    FItemList.clear();
    return inTransaction(QStringLiteral("TMyNumberIO.ClearLog"), MsgClearLog, [&] {
        fb::Query q(*FDb, *FTr);
        q.setSql(QStringLiteral("DELETE FROM MYNUMBER_LOG"));
        q.execute();
    });
}

// Reads SHOUGOU together with the log, since MergeLog later uses it to tell whether the entries
// belong to the target. Order 1 gives the newest entry first, any other value the oldest first.
bool TMyNumberIO::readLog(int AHizukeOrder)
{
    FItemList.clear();
    return inTransaction(QStringLiteral("TMyNumberIO.ExecuteLog"), MsgExecuteLog, [&] {
        fb::Query q(*FDb, *FTr);
        q.setSql(QStringLiteral("SELECT SHOUGOU FROM ACCDEF1\n"
                                "WHERE REC=1"));
        q.open();
        FShougo_Hikaku = q.eof() ? QString() : q.fieldByName(QStringLiteral("SHOUGOU")).asString();
        q.close();
        q.setSql(QStringLiteral("SELECT FHIZUKE,FSERIAL,FOPCODE,FOPNAME,FHOST,FSTATE,FPROCNAME,FCOMMENT\n"
                                "FROM MYNUMBER_LOG\n") +
                 (AHizukeOrder == 1 ? QStringLiteral("ORDER BY FHIZUKE DESC,FSERIAL,FOPCODE")
                                    : QStringLiteral("ORDER BY FHIZUKE,FSERIAL,FOPCODE")));
        for (q.open(); !q.eof(); q.next()) {
            TMyNumberLogRec rec;
            rec.Hizuke = q.fieldByName(QStringLiteral("FHIZUKE")).asQDateTime();
            rec.SerialNo = q.fieldByName(QStringLiteral("FSERIAL")).asString();
            rec.OpCode = q.fieldByName(QStringLiteral("FOPCODE")).asString();
            rec.OpName = q.fieldByName(QStringLiteral("FOPNAME")).asString();
            rec.HostName = q.fieldByName(QStringLiteral("FHOST")).asString();
            // Forces a stored number into the range from 0 to vqlsUpdatePassword before the cast:
            // -1 becomes 0, and one too large becomes vqlsUpdatePassword. A state added after
            // vqlsUpdatePassword needs a new upper limit here.
            rec.State = TVqLogState(std::clamp(q.fieldByName(QStringLiteral("FSTATE")).asInt(), 0,
                                               int(vqlsUpdatePassword)));
            rec.ProcName = q.fieldByName(QStringLiteral("FPROCNAME")).asString();
            rec.Comment = q.fieldByName(QStringLiteral("FCOMMENT")).asString();
            FItemList.append(rec);
        }
        q.close();
    });
}

bool TMyNumberIO::ExecuteLog(int AHizukeOrder)
{
    return readLog(AHizukeOrder);
}

bool TMyNumberIO::ExecuteLog(const QString &AHostName, const QString &ADataPath)
{
    // Cleared before the file is opened, so a failed open does not leave the entries of another
    // file.
    FItemList.clear();
    Session session(*this, AHostName, ADataPath, true);
    return session.ok() && readLog(0);
}

// Inserts one entry and tries again with a new time when its key is taken. ARec is changed: the
// caller gets back the time stored, which PasteMyNumber needs to find the entry again.
bool TMyNumberIO::addLogIn(TMyNumberLogRec &ARec)
{
    fb::Query q(*FDb, *FTr);
    q.setSql(QStringLiteral("INSERT INTO MYNUMBER_LOG(FHIZUKE,FSERIAL,FOPCODE,FOPNAME,FHOST,FSTATE,FPROCNAME,FCOMMENT)\n"
                            "VALUES(:FHIZUKE,:FSERIAL,:FOPCODE,:FOPNAME,:FHOST,:FSTATE,:FPROCNAME,:FCOMMENT)"));
    for (int attempt = 1; attempt <= MaxAddAttempts; ++attempt) {
        // A time that came with the record is kept, as for entries copied by MergeLog; only a
        // missing one is filled in.
        if (!ARec.Hizuke.isValid())
            ARec.Hizuke = FClock ? FClock() : QDateTime::currentDateTime();
        // Called alone, each attempt is a transaction of its own. Called within inTransaction it
        // joins the running one, so commit and rollback here leave the outer work as it is.
        fb::OwnTransaction own(*FTr);
        try {
            q.paramByName(QStringLiteral("FHIZUKE")).setDateTime(ARec.Hizuke);
            q.paramByName(QStringLiteral("FSERIAL")).setString(ARec.SerialNo);
            q.paramByName(QStringLiteral("FOPCODE")).setInt(ARec.OpCode.toInt());
            q.paramByName(QStringLiteral("FOPNAME")).setString(ARec.OpName);
            q.paramByName(QStringLiteral("FHOST")).setString(ARec.HostName);
            q.paramByName(QStringLiteral("FSTATE")).setInt(int(ARec.State));
            q.paramByName(QStringLiteral("FPROCNAME")).setString(ARec.ProcName);
            q.paramByName(QStringLiteral("FCOMMENT")).setString(ARec.Comment);
            q.execute();
            own.commit();
            return true;
        } catch (const fb::Error &e) {
            own.rollback();
            if (e.hasCode(UniqueKeyViolation) && attempt < MaxAddAttempts) {
                // Makes the next attempt take the current time, also in place of a time the caller
                // gave. The fourth collision is reported as an error.
                ARec.Hizuke = QDateTime();
                continue;
            }
            IBErrorProc(e, QStringLiteral("TMyNumberIO.AddLog"), MsgAddLog, true);
            return false;
        } catch (const std::exception &e) {
            own.rollback();
            ShowDetailMessage(MsgAddLog, QString::fromUtf8(e.what()));
            return false;
        }
    }
    return false;
}

bool TMyNumberIO::AddLog(TMyNumberLogRec &ARec)
{
    return addLogIn(ARec);
}

bool TMyNumberIO::AddLog(TMyNumberLogRec &ARec, const QString &AHostName, const QString &ADataPath)
{
    Session session(*this, AHostName, ADataPath, true);
    return session.ok() && addLogIn(ARec);
}

// Adds the held entries that the file lacks, but only if the file's SHOUGOU equals the held one; a
// different one changes nothing and still counts as success. If five are held and three are found,
// two are inserted.
bool TMyNumberIO::MergeLog(const QString &AHostName, const QString &ADataPath)
{
    if (FShougo_Hikaku.isEmpty())
        return true;
    Session session(*this, AHostName, ADataPath, true);
    if (!session.ok())
        return false;
    return inTransaction(QStringLiteral("TMyNumberIO.MergeLog"), MsgMergeLog, [&] {
        fb::Query q(*FDb, *FTr);
        q.setSql(QStringLiteral("SELECT SHOUGOU FROM ACCDEF1\n"
                                "WHERE REC=1"));
        q.open();
        const QString shougou = q.eof() ? QString() : q.fieldByName(QStringLiteral("SHOUGOU")).asString();
        q.close();
        if (shougou == FShougo_Hikaku) {
            q.setSql(QStringLiteral("SELECT COUNT(FHIZUKE) AS RECCNT FROM MYNUMBER_LOG\n"
                                    "WHERE (FHIZUKE=:FHIZUKE) AND (FSERIAL=:FSERIAL) AND (FOPCODE=:FOPCODE) AND (FHOST=:FHOST)"));
            for (const TMyNumberLogRec &held : std::as_const(FItemList)) {
                q.paramByName(QStringLiteral("FHIZUKE")).setDateTime(held.Hizuke);
                q.paramByName(QStringLiteral("FSERIAL")).setString(held.SerialNo);
                q.paramByName(QStringLiteral("FOPCODE")).setInt(held.OpCode.toInt());
                q.paramByName(QStringLiteral("FHOST")).setString(held.HostName);
                q.open();
                // COUNT always returns one row, so no end-of-data check is needed.
                const int count = q.fieldByName(QStringLiteral("RECCNT")).asInt();
                q.close();
                if (count == 0) {
                    // addLogIn may change the time, so it gets a copy and the held list stays as
                    // it was.
                    TMyNumberLogRec copy = held;
                    // One entry that cannot be added ends the merge with an exception, and
                    // inTransaction rolls back those added before it.
                    if (!addLogIn(copy))
                        throw std::runtime_error(MsgAddLog.toStdString());
                }
            }
        }
    });
}

// An index outside the list gives a default record, whose Hizuke is invalid.
TMyNumberLogRec TMyNumberIO::GetItem(int AIndex) const
{
    TMyNumberLogRec rec;
    Item(AIndex, rec);
    return rec;
}

// An index outside the list leaves ARec as the caller passed it.
void TMyNumberIO::Item(int AIndex, TMyNumberLogRec &ARec) const
{
    if (AIndex >= 0 && AIndex < FItemList.size())
        ARec = FItemList.at(AIndex);
}
