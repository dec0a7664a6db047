#include "database/DbUpdateGate.h"

#include "database/AccReg.h"
#include "database/BackupRestoreThread.h"
#include "database/CompanyInfo.h"
#include "database/DataModule.h"
#include "database/DataSetHold.h"
#include "database/DatabaseServices.h"
#include "database/LoginUserList.h"
#include "database/ShutdownLook.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "foundation/SettingText.h"
#include "foundation/ShellFileOps.h"
#include "foundation/WorkPlace.h"
#include "platform/fb/Database.h"
#include "platform/fb/DatabaseHeader.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>

#include <cstring>
#include <optional>

namespace {

const QString MsgVersion = QStringLiteral("データベースバージョンの取得に失敗しました。");
const QString MsgDefInUse = QStringLiteral(
    "現在、他のオペレータがシステムを利用中です。\rデータベースの更新を行うにはシステムを終了するようにご連絡して下さい。");
const QString MsgDatInUse = QStringLiteral(
    "現在、他のオペレータが会計データを利用中です。\rデータベースの更新を行うには会計データの利用を停止するようにご連絡して下さい。");
const QString MsgCameBefore = QStringLiteral("更新の前から他のプログラムがデータに接続していたため、更新したデータは"
                                             "配置しませんでした。\r元のデータはそのまま残っています。");
const QString MsgCameDuring = QStringLiteral("更新中に他のプログラムがデータに接続したため、更新したデータは"
                                             "配置しませんでした。\r元のデータはそのまま残っています。");

// The backup worker as the gate's safety copy.
class WorkerSafetyCopy : public IDbSafetyCopy {
public:
    explicit WorkerSafetyCopy(TDM &ADM) : m_dm(ADM) {}
    void start(int AProcType, int ADbType, const QString &ADataBase, const QString &AFile,
               std::function<bool()> AOnCopy, std::function<void(bool, const TErrInfomation &)> ADone) override
    {
        m_worker = std::make_unique<TBackupRestoreThread>(m_dm);
        TBackupRestoreThread *w = m_worker.get();
        w->ProcType = AProcType;
        w->ToolType = (AppType == vqatCS || AppType == vqatSBC) ? vqttGBak : vqttIBComp;
        w->DataBaseType = ADbType;
        w->ServerName = SystemDef.SERVERNAME;
        w->DataBaseName = ADataBase;
        w->FileName = AFile;
        w->RestoreIndex = true;
        // The backup's work file in the safety copy's own place: a killed
        // update leaves nothing of it beside the database.
        w->WorkBesideFile = true;
        if (AProcType == 1) {
            w->Inf.UseMyNumberKbn = AccInf.UseMyNumberKbn;
            w->OnRestoredCopy = std::move(AOnCopy);
            if (ADbType == 1)
                w->Hold = m_hold;
        }
        QObject::connect(w, &TBackupRestoreThread::finished, w, [this, w, ADone] {
            const bool ok = w->Result();
            const TErrInfomation err = w->ErrInfomation();
            m_worker.release()->deleteLater();
            ADone(ok, err);
        });
        w->Start();
    }
    void holdWith(TDataSetHold *AHold) override { m_hold = AHold; }

private:
    TDM &m_dm;
    TDataSetHold *m_hold = nullptr;
    std::unique_ptr<TBackupRestoreThread> m_worker;
};

const QString SafetyBackupName = QStringLiteral("dataup.fbk");
const QString RecordTag = QStringLiteral("dataup");

// The row of an updated data set that names the update which made it: the
// token of that update's safety record, written into the updated copy before
// it takes the data set's place. It travels with the database (a copy, a
// paste, a backup and its restore), as device and inode numbers do not: a data
// set that reads newer but holds another token, or none, was replaced from
// elsewhere, and the safety copy may be the only one left of what the update
// began from.
const QString TokenGroup = QStringLiteral("データ更新");
const QString TokenCode = QStringLiteral("＃TOKEN");

// The data set an update began from, by what travels with its file: the
// moment its file was made (a copy keeps it, a restore makes a new one) and
// the token it held then (empty: none). Unknown (no Created) where it could
// not be read.
struct TBeganFrom {
    QString Created;
    QString Token;
    bool known() const { return !Created.isEmpty(); }
    bool operator==(const TBeganFrom &) const = default;
};

// The record of a safety copy's place: what it is, the version the database
// had before the update, the database's name, the update's token and the data
// set it began from.
struct TSafetyRecord {
    TDbVersion3 Before;
    QString DataBase;
    QString Token;
    TBeganFrom BeganFrom;
};

QByteArray safetyRecord(const TSafetyRecord &ARecord)
{
    QStringList lines{RecordTag, ARecord.Before.text(), ARecord.DataBase, ARecord.Token};
    if (ARecord.BeganFrom.known())
        lines << ARecord.BeganFrom.Created << ARecord.BeganFrom.Token;
    lines << QString();
    return lines.join(QLatin1Char('\n')).toUtf8();
}

// An older program's record has no token (empty) and no data set it began
// from (unknown).
bool readSafetyRecord(const QByteArray &ARecord, TSafetyRecord *AOut)
{
    const QStringList lines = QString::fromUtf8(ARecord).split(QLatin1Char('\n'));
    if (lines.size() < 3 || lines[0] != RecordTag)
        return false;
    *AOut = TSafetyRecord();
    AOut->Before = ParseDbVersionText(lines[1]);
    AOut->DataBase = lines[2];
    AOut->Token = lines.size() > 4 ? lines[3] : QString();
    if (lines.size() > 6)
        AOut->BeganFrom = {lines[4], lines[5]};
    return true;
}

// Names the updated copy, connected to the data module, by its update. Best
// effort: a data set without it keeps its safety copy, which is never wrong.
void writeUpdateToken(TDM &ADM, const QString &AToken)
{
    if (AToken.isEmpty() || !ADM.IBDatabaseDAT.isConnected())
        return;
    try {
        fb::Transaction tr(ADM.IBDatabaseDAT);
        tr.start();
        WriteAccRegIn(tr, TokenGroup, TokenCode, settingtype::Text, AToken);
        tr.commit();
    } catch (const std::exception &) {
    }
}

// The token of the update that made the data set connected to the data
// module: empty for none or one that cannot be read.
QString readUpdateToken(TDM &ADM)
{
    if (!ADM.IBDatabaseDAT.isConnected())
        return QString();
    try {
        fb::Transaction tr(ADM.IBDatabaseDAT);
        tr.start();
        const QString token = ReadAccRegIn(tr, TokenGroup, TokenCode, settingtype::Text, QString(), false).toString();
        tr.commit();
        return token;
    } catch (const std::exception &) {
        return QString();
    }
}

bool sameDataBase(const QString &A, const QString &B)
{
    return PathMap::toLocal(A) == PathMap::toLocal(B);
}

// The safety copies killed updates kept in AWorkFolder that AGone says have
// done their work: each goes (its record first, then the place).
void dropSafetyCopies(const QString &AWorkFolder, const std::function<bool(const TSafetyRecord &ARecord)> &AGone)
{
    for (const TKeptPlace &p : KeptPlacesOfKilledJobs(AWorkFolder)) {
        TSafetyRecord record;
        if (!readSafetyRecord(p.Record, &record) || !AGone(record))
            continue;
        TWorkPlace place(AWorkFolder);
        place.Adopt(p.Folder); // taken over, it goes with this object
    }
}

// What the data set in the local file ALocal is: its version, the token it
// holds and the moment its file was made, read through an attachment of its
// own, so that a look neither shows a box nor touches the data module's
// connection or the data set's status. Empty where it cannot be read
// (missing, shut down, another program's).
struct TDataSetSeen {
    TDbVersion3 Version;
    TBeganFrom Is; // its file's moment and its token
};

std::optional<TDataSetSeen> seeDataSet(const QString &ALocal)
{
    if (!QFileInfo(ALocal).isFile())
        return std::nullopt;
    // A file shut down is not attached to at all: a killed job can leave the
    // engine's lock of it stuck, and the attachment would then wait for good.
    if (LeftShutDown(ALocal))
        return std::nullopt;
    // The moment never changes once the file is made: the header on the disk
    // tells it even while the engine has the file open.
    const std::optional<fb::DatabaseHeader> header = fb::ReadDatabaseHeader(ALocal);
    if (!header || header->created == 0)
        return std::nullopt;
    try {
        const TEngineTarget engine{QString(), SystemDef.IBUSER, SystemDef.PASWORD};
        fb::Database db;
        db.connect(engine.connectParams(ALocal));
        TDataSetSeen seen;
        seen.Is.Created = QString::number(header->created);
        {
            fb::Transaction tr(db, fb::TransactionKind::ReadCommitted);
            tr.setReadOnly(true);
            tr.start();
            fb::Query q(db, tr);
            q.setSql(QStringLiteral(
                "SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
            q.open();
            if (!q.eof())
                seen.Version = {q.fieldByName(QStringLiteral("MAJOR")).asInt(),
                                q.fieldByName(QStringLiteral("MINOR1")).asInt(),
                                q.fieldByName(QStringLiteral("MINOR2")).asInt()};
            q.close();
            fb::Query t(db, tr);
            t.setSql(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
            t.paramByName(QStringLiteral("AGROUP")).setString(TokenGroup);
            t.paramByName(QStringLiteral("ACODE")).setString(TokenCode);
            t.open();
            if (!t.eof())
                seen.Is.Token = t.fieldByName(QStringLiteral("ATEXT")).asString();
            t.close();
            tr.commit();
        }
        db.disconnect();
        return seen;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Whether the killed update of ARecord is done with the data set ADataBase:
// it is the one that update made (its token), whole at a newer version than
// the copy's, or still the one that update began from (the same file's
// moment and no newer token: the update was killed before it put its copy in
// place). A data set that cannot be read, or was replaced from elsewhere
// (another moment or token), keeps the safety copy, which may be the only one
// left of what the update began from; so does a record without a token or
// without the data set it began from (an older program's) where that decides.
bool doneWith(const QString &ADataBase, const TSafetyRecord &ARecord)
{
    if (ARecord.Token.isEmpty() && !ARecord.BeganFrom.known())
        return false;
    const std::optional<TDataSetSeen> seen = seeDataSet(PathMap::toLocal(ADataBase));
    if (!seen)
        return false;
    if (!ARecord.Token.isEmpty() && seen->Is.Token == ARecord.Token
        && CompareDbVersion(seen->Version, ARecord.Before) > 0)
        return true;
    return ARecord.BeganFrom.known() && seen->Is == ARecord.BeganFrom;
}

} // namespace

void RemoveSafetyCopiesOfUpdated(TDM &, const QString &AWorkFolder)
{
    const QString systemDb = winpath::Combine(SystemDef.IBPATHDEF, ProductConst.DataDefFile);
    dropSafetyCopies(ExcludePathDelimiter(AWorkFolder), [&](const TSafetyRecord &ARecord) {
        // The system database's copy is its next update's to put back.
        return !sameDataBase(ARecord.DataBase, systemDb) && doneWith(ARecord.DataBase, ARecord);
    });
}

void RemoveSafetyCopiesOfDataSet(const QString &AFolder)
{
    if (AppType != vqatSA || SystemDef.APPTEMP.trimmed().isEmpty())
        return;
    const QString db = QDir::cleanPath(PathMap::toLocal(winpath::Combine(ExcludePathDelimiter(AFolder), ProductConst.DataFile)));
    dropSafetyCopies(ExcludePathDelimiter(SystemDef.APPTEMP), [&](const TSafetyRecord &ARecord) {
        return QDir::cleanPath(PathMap::toLocal(ARecord.DataBase)) == db && doneWith(ARecord.DataBase, ARecord);
    });
}

std::unique_ptr<IDbSafetyCopy> MakeWorkerSafetyCopy(TDM &ADM)
{
    return std::make_unique<WorkerSafetyCopy>(ADM);
}

TDbVersion3 ParseDbVersionText(const QString &AText)
{
    const QStringList parts = AText.split(QLatin1Char('.'));
    TDbVersion3 v;
    if (parts.size() != 3)
        return v;
    v.Major = parts[0].trimmed().toInt();
    v.Minor = parts[1].trimmed().toInt();
    v.Rev = parts[2].trimmed().toInt();
    return v;
}

int CompareDbVersion(const TDbVersion3 &A, const TDbVersion3 &B)
{
    if (A.Major != B.Major)
        return A.Major < B.Major ? -1 : 1;
    if (A.Minor != B.Minor)
        return A.Minor < B.Minor ? -1 : 1;
    if (A.Rev != B.Rev)
        return A.Rev < B.Rev ? -1 : 1;
    return 0;
}

int DbUpdateVerdict(int ADbType, const TDbVersion3 &ADb, const TDbVersion3 &ANewest)
{
    if (ADbType == 0)
        return 1;
    if (ADb.Major < ANewest.Major)
        return 1;
    if (ADb.Major == ANewest.Major) {
        if (ADb.Minor == ANewest.Minor && ADb.Rev > ANewest.Rev)
            return 2;
        if (ADb.Minor <= ANewest.Minor)
            return 1;
    }
    return 0;
}

int FirstPendingStep(const TArrayDbUpdateListRec &AList, const TDbVersion3 &ADb)
{
    for (int i = 0; i < AList.size(); ++i) {
        const TDbUpdateListRec &s = AList[i];
        if (CompareDbVersion({s.Major, s.Minor, s.Rev}, ADb) > 0)
            return i;
    }
    return -1;
}

// --------------------------------------------------------------------- gate

TDbUpdateGate::TDbUpdateGate(TDM &ADM, std::unique_ptr<IDbSafetyCopy> ASafety, QObject *AParent)
    : QObject(AParent), m_dm(ADM), m_safety(ASafety ? std::move(ASafety) : MakeWorkerSafetyCopy(ADM))
{
}

TDbUpdateGate::~TDbUpdateGate() = default;

void TDbUpdateGate::SetUpdateLists(TArrayDbUpdateListRec ADefList, TArrayDbUpdateListRec AUserList)
{
    m_defList = std::move(ADefList);
    m_userList = std::move(AUserList);
}

QString TDbUpdateGate::Title() const
{
    return m_dbType == 0 ? QStringLiteral("システムデータの更新を行います。") : QStringLiteral("会計データの更新を行います。");
}

void TDbUpdateGate::DbUpdateInit(int ADbType, const QString &AVersionText)
{
    m_dbType = ADbType;
    m_jikko = false;
    m_kekka = false;
    m_verdict = 0;
    m_start = -1;
    m_end = -1;
    m_newest = NewestKnownDbVersion;
    m_backupSum = 0;
    m_rows.clear();
    m_version = TDbVersion3();
    m_leftPlace.clear();
    if (m_dbType == 0) {
        // A killed update may have left the system database half updated: its
        // safety copy is what the database is once the update restored it.
        TSafetyRecord record;
        for (const TKeptPlace &p : KeptPlacesOfKilledJobs(SystemDef.APPTEMP)) {
            if (readSafetyRecord(p.Record, &record) && sameDataBase(record.DataBase, dbPath())
                && (m_leftPlace.isEmpty() || CompareDbVersion(record.Before, m_version) < 0)) {
                m_leftPlace = p.Folder;
                m_version = record.Before;
            }
        }
    }
    if (m_leftPlace.isEmpty()) {
        if (AVersionText.isEmpty())
            readDbVersion();
        else
            m_version = ParseDbVersionText(AVersionText);
    }

    const TArrayDbUpdateListRec &list = m_dbType == 0 ? m_defList : m_userList;
    if (!list.isEmpty())
        m_newest = {list.last().Major, list.last().Minor, list.last().Rev};
    m_verdict = DbUpdateVerdict(m_dbType, m_version, m_newest);

    m_start = FirstPendingStep(list, m_version);
    if (m_start < 0)
        return;
    m_jikko = true;
    m_end = int(list.size()) - 1;
    for (int i = m_start; i <= m_end; ++i) {
        TDbUpdateRow row;
        row.Version = TDbVersion3{list[i].Major, list[i].Minor, list[i].Rev}.text();
        row.Comment1 = list[i].Comment1;
        m_rows << row;
        m_backupSum += list[i].DbHenko;
    }
}

QString TDbUpdateGate::Detail(int ARow) const
{
    const TArrayDbUpdateListRec &list = m_dbType == 0 ? m_defList : m_userList;
    const int i = ARow + (m_start < 0 ? 0 : m_start);
    return ARow >= 0 && i < list.size() ? list[i].Comment2 : QString();
}

void TDbUpdateGate::readDbVersion()
{
    const bool def = m_dbType == 0;
    fb::Database &db = def ? m_dm.IBDatabaseDEF : m_dm.IBDatabaseDAT;
    fb::Transaction &tr = def ? m_dm.IBTransactionDEF : m_dm.IBTransactionDAT;
    const QString table = def ? QStringLiteral("VERSION") : QStringLiteral("ACCVERSION");
    try {
        fb::OwnTransaction own(tr);
        fb::Query q(db, tr);
        // The highest version row counts.
        q.setSql(QStringLiteral("SELECT MAJOR,MINOR1 AS MINOR,MINOR2 AS REV FROM %1 "
                                "ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC")
                     .arg(table));
        q.open();
        if (!q.eof()) {
            m_version.Major = q.fieldByName(QStringLiteral("MAJOR")).asInt();
            m_version.Minor = q.fieldByName(QStringLiteral("MINOR")).asInt();
            m_version.Rev = q.fieldByName(QStringLiteral("REV")).asInt();
        }
        q.close();
        own.commit();
    } catch (const std::exception &e) {
        m_version = TDbVersion3();
        ReportError(e, QStringLiteral("TDbUpdateBox.SetDbVersion"), MsgVersion);
    }
}

QString TDbUpdateGate::dbPath() const
{
    return m_dbType == 0 ? winpath::Combine(SystemDef.IBPATHDEF, ProductConst.DataDefFile)
                         : winpath::Combine(SystemDef.IBPATHDAT, ProductConst.DataFile);
}

int TDbUpdateGate::DbSilentUpdateJikkou()
{
    if (m_dbType != 0)
        return -1;
    m_dm.fnAccDefConnected(SystemDef.SERVERNAME);
    return 1;
}

// ---------------------------------------------------------------------- run

void TDbUpdateGate::Run()
{
    if (m_running)
        return;
    m_running = true;
    if (m_dbType == 0) {
        m_dm.IBDatabaseDEF.disconnect();
        if (m_dm.AccDatInConnection(0, SystemDef.SERVERNAME, SystemDef.IBPATHDEF, false)) {
            QString operators;
            if (m_dm.fnAccDefConnected(SystemDef.SERVERNAME)) {
                try {
                    TLoginUserListOnDef list(m_dm);
                    list.Execute(SystemDef.GROUPID, SystemDef.OPCODE, false);
                    for (const TLoginUserListRec &r : list.Records())
                        operators += QString::asprintf("[ %.4d ]:  ", r.CODE) + r.NAME + QStringLiteral("\r");
                } catch (const std::exception &) {
                    // The list is a courtesy; the refusal stands without it.
                }
                m_dm.IBDatabaseDEF.disconnect();
            }
            ShowMessageBox(MsgDefInUse + QStringLiteral("\r利用中のオペレータ (異常終了時のオペレータ含む)\r\r") + operators,
                           MsgType::Information, MsgButtons::Ok, QStringLiteral("情報"));
            afterRun(-2);
            return;
        }
    } else {
        m_dm.fnAccDatDisConnected(SystemDef.IBPATHDAT, false, false, false);
        if (m_dm.AccDatInConnection(1, SystemDef.SERVERNAME, SystemDef.IBPATHDAT, false)) {
            ShowMessageBox(MsgDatInUse, MsgType::Information, MsgButtons::Ok);
            afterRun(-2);
            return;
        }
    }
    connect(this, &TDbUpdateGate::jikkouFinished, this, &TDbUpdateGate::afterRun, Qt::SingleShotConnection);
    DbUpdateJikkou();
}

void TDbUpdateGate::afterRun(int AResult)
{
    if (AResult != -2 && !m_kekka)
        ShowMessageBox(FailureText(), MsgType::Error, MsgButtons::Ok, QStringLiteral("エラー"));
    // The placed data set is let go once connected again, and also when the
    // connect throws: it would keep other programs off it. An exception must
    // not leave this slot: it is reported and the run still ends.
    try {
        reconnect();
    } catch (const std::exception &e) {
        m_hold.reset();
        ReportError(e, QStringLiteral("TDbUpdateBox.Reconnect"),
                    m_dbType == 0 ? QStringLiteral("システムデータベースの接続処理に失敗しました。")
                                  : QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または "
                                                   "使用中の可能性がありますので接続パスを確認して下さい。"));
    }
    m_hold.reset();
    m_running = false;
    emit finished(m_kekka ? 1 : 4);
}

namespace {
std::function<void()> g_reconnectHook;
} // namespace

void TDbUpdateGate::SetReconnectHookForTests(std::function<void()> AHook)
{
    g_reconnectHook = std::move(AHook);
}

void TDbUpdateGate::reconnect()
{
    if (g_reconnectHook)
        g_reconnectHook();
    if (m_dbType == 0) {
        m_dm.fnAccDefConnected(SystemDef.SERVERNAME);
        return;
    }
    if (!m_dm.IBDatabaseDAT.isConnected())
        m_dm.fnAccDatConnected(SystemDef.SERVERNAME, SystemDef.IBPATHDAT);
    m_dm.fnAccDatDisConnected(SystemDef.IBPATHDAT, true, true, false);
    if (m_dm.fnAccDatConnected(SystemDef.SERVERNAME, SystemDef.IBPATHDAT))
        fnGetAccInfo(m_dm);
}

QString TDbUpdateGate::FailureText() const
{
    QString s = m_dbType == 0 ? QStringLiteral("システムデータの更新に失敗しました。")
                              : QStringLiteral("会計データの更新に失敗しました。");
    if (!m_err.ErrMessage1.isEmpty())
        s += QStringLiteral("\r\r[エラー内容]\r") + m_err.ErrMessage1 + QStringLiteral("\r") + m_err.ErrMessage2;
    if (m_backupKept)
        s += QStringLiteral("\r\r更新前のデータは次のファイルに残っています。\r") + m_backupFile;
    return s;
}

void TDbUpdateGate::DbUpdateJikkou()
{
    m_place.reset();
    m_backupFile.clear();
    m_updateToken.clear();
    m_beganFromToken.clear();
    m_beganFromCreated.clear();
    m_beganFromHeld.clear();
    m_kekka = false;
    m_backupKept = false;
    m_stepFailed = false;
    m_err = TErrInfomation();
    if (m_start < 0) {
        endJikkou(-1);
        return;
    }
    m_inJikkou = true;
    if (!m_leftPlace.isEmpty()) {
        restoreLeftCopy();
        return;
    }
    beginSteps();
}

void TDbUpdateGate::restoreLeftCopy()
{
    // Taken over as this run's place: a kill during the restore leaves it kept
    // as it was, a failed restore names it.
    m_place = std::make_unique<TWorkPlace>(ExcludePathDelimiter(SystemDef.APPTEMP));
    if (const int err = m_place->Adopt(m_leftPlace)) {
        m_place.reset();
        m_err.ErrResult = true;
        m_err.ErrNo = QStringLiteral("200");
        m_err.ErrMessage1 = QStringLiteral("データベースの復元に失敗しました。");
        m_err.ErrMessage2 = QString::fromLocal8Bit(std::strerror(err));
        endJikkou(-1);
        return;
    }
    m_backupFile = m_place->File(SafetyBackupName);
    restoreSafetyCopy([this] {
        // The database is as before the killed update: its copy has done its work.
        m_place.reset();
        m_leftPlace.clear();
        m_backupFile.clear();
        beginSteps();
    });
}

void TDbUpdateGate::restoreSafetyCopy(std::function<void()> AThen)
{
    emit busy(QStringLiteral("更新前データの復元中"), QStringLiteral("復元中、しばらくお待ちください…"));
    m_safety->start(1, m_dbType, dbPath(), m_backupFile, {},
                    [this, then = std::move(AThen)](bool ok, const TErrInfomation &err) {
                        emit busy(QString(), QString());
                        if (!ok) {
                            m_err = err;
                            m_backupKept = QFileInfo::exists(PathMap::toLocal(m_backupFile));
                            endJikkou(-1);
                            return;
                        }
                        then();
                    });
}

void TDbUpdateGate::beginSteps()
{
    if (m_backupSum < 1) {
        // No step changes the database: they run without a safety copy.
        const bool done = runSteps();
        if (done)
            m_version = m_newest;
        endJikkou(done ? 1 : 0);
        return;
    }
    takeBackup();
}

void TDbUpdateGate::failPlace(const QString &AWork, int AError)
{
    m_err.ErrResult = true;
    m_err.ErrNo = QStringLiteral("100");
    m_err.ErrMessage1 =
        RoomRanOut(AWork, AError) ? RoomRunOutText(AWork, false) : QStringLiteral("データベースの保存に失敗しました。");
    m_err.ErrMessage2 = QString::fromLocal8Bit(std::strerror(AError));
    endJikkou(-1);
}

bool TDbUpdateGate::takeHold()
{
    // The embedded engine of a stand-alone installation may be set for
    // several programs at once; a server's installation is refused while
    // another program of it is attached (Run).
    if (AppType != vqatSA)
        return true;
    m_hold = std::make_unique<TDataSetHold>();
    QString error;
    const TEngineTarget engine{QString(), SystemDef.IBUSER, SystemDef.PASWORD};
    // The update's start and its hold at once: another program there (also
    // one of another process on the engine as installed) refuses it.
    const TDataSetHold::Result held = m_hold->Take(engine, dbPath(), TDataSetHold::Start(engine, dbPath()), &error);
    if (held == TDataSetHold::Result::Held) {
        // The updated data set stays this program's until it is connected
        // again: another program taking it in between would refuse that.
        m_hold->KeepPlacedAttached();
        m_safety->holdWith(m_hold.get());
        return true;
    }
    m_err.ErrResult = true;
    m_err.ErrNo = QStringLiteral("202");
    m_err.ErrMessage1 = held == TDataSetHold::Result::InUse ? MsgDatInUse : QStringLiteral("データベースの保存に失敗しました。");
    m_err.ErrMessage2 = error;
    m_hold.reset();
    endJikkou(-1);
    return false;
}

void TDbUpdateGate::takeBackup()
{
    // The safety backup lies in a place of this run alone: an update of
    // another program through the same work folder neither overwrites the
    // copy this data set is restored from nor takes it away.
    const QString work = ExcludePathDelimiter(SystemDef.APPTEMP);
    RemoveLeftWorkPlaces(work);
    m_place = std::make_unique<TWorkPlace>(work);
    if (const int err = m_place->Make()) {
        failPlace(work, err);
        return;
    }
    m_backupFile = m_place->File(SafetyBackupName);
    if (m_dbType == 0)
        m_dm.fnAccDefConnected(SystemDef.SERVERNAME);
    else if (!takeHold())
        return;
    emit busy(QStringLiteral("データ更新の準備中"), QStringLiteral("準備中、しばらくお待ちください…"));
    m_safety->start(0, m_dbType, dbPath(), m_backupFile, {}, [this, work](bool ok, const TErrInfomation &err) {
        m_err = err;
        if (m_dbType == 0)
            m_dm.IBDatabaseDEF.disconnect();
        if (!SystemDef.USER.isEmpty())
            RemoveFolderTree(winpath::Combine(SystemDef.USER, QStringLiteral("更新前データ")));
        if (!ok) {
            emit busy(QString(), QString());
            endJikkou(-1);
            return;
        }
        // The data set this run began from, read while it is held, as it is
        // in the copy: a look finds it still there if the run is killed
        // before its copy takes the data set's place. Not the system
        // database's: updated in place, it stays the same file half updated.
        if (m_dbType == 1 && AppType == vqatSA) {
            if (const std::optional<TDataSetSeen> seen = seeDataSet(PathMap::toLocal(dbPath()))) {
                m_beganFromCreated = seen->Is.Created;
                m_beganFromHeld = seen->Is.Token;
            }
        }
        // From here the copy may become the only whole one: a kill must not
        // take it with the place.
        m_updateToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (const int e = m_place->KeepIfKilled(
                safetyRecord({m_version, dbPath(), m_updateToken, {m_beganFromCreated, m_beganFromHeld}}))) {
            emit busy(QString(), QString());
            failPlace(work, e);
            return;
        }
        if (m_dbType == 1) {
            updateOnCopy();
            return;
        }
        emit busy(QString(), QString());
        stepsInPlace();
    });
}

void TDbUpdateGate::updateOnCopy()
{
    // The steps run on the safety backup restored beside the data set, which
    // takes the data set's place only once they all succeeded and it is
    // validated.
    m_safety->start(
        1, m_dbType, dbPath(), m_backupFile,
        [this] {
            emit busy(QString(), QString());
            // What the copy holds is what the data set held when this run began.
            m_beganFromToken = readUpdateToken(m_dm);
            if (!runSteps())
                return false;
            // The copy names its update before it is validated and put in
            // place: a look drops the safety copy only for this data set.
            writeUpdateToken(m_dm, m_updateToken);
            return true;
        },
        [this](bool ok, const TErrInfomation &err) {
            emit busy(QString(), QString());
            if (m_stepFailed) {
                endJikkou(0);
                return;
            }
            if (!ok) {
                m_err = err;
                if (m_hold && m_hold->Came() != TDataSetHold::Visitor::None) {
                    // The data set stays as it was, with every write of the other program.
                    m_err.ErrMessage1 = m_hold->Came() == TDataSetHold::Visitor::Before ? MsgCameBefore : MsgCameDuring;
                    m_err.ErrMessage2.clear();
                    endJikkou(-1);
                    return;
                }
                m_backupKept = QFileInfo::exists(PathMap::toLocal(m_backupFile));
                endJikkou(-1);
                return;
            }
            m_version = m_newest;
            endJikkou(1);
        });
}

void TDbUpdateGate::stepsInPlace()
{
    if (runSteps()) {
        m_version = m_newest;
        endJikkou(1);
        return;
    }
    restoreSafetyCopy([this] { endJikkou(0); });
}

bool TDbUpdateGate::runSteps()
{
    const TArrayDbUpdateListRec &list = m_dbType == 0 ? m_defList : m_userList;
    const int total = m_end - m_start + 1;
    for (int i = m_start; i <= m_end; ++i) {
        const int row = i - m_start;
        int r = 0;
        try {
            r = list[i].UpdateFunc ? list[i].UpdateFunc() : 0;
        } catch (const std::exception &e) {
            // A step that throws has failed; the box tells its words.
            m_err.ErrResult = true;
            m_err.ErrMessage1 = QString::fromUtf8(e.what());
        }
        if (r == 1) {
            m_rows[row].Status = QStringLiteral("完了");
            m_rows[row].Image = 0;
            emit rowChanged(row);
            emit stepProgress(row + 1, total);
            continue;
        }
        m_rows[row].Status = r == 18 ? QStringLiteral("ﾌｧｲﾙ不足") : QStringLiteral("失敗");
        m_rows[row].Image = 1;
        emit rowChanged(row);
        m_stepFailed = true;
        return false;
    }
    return true;
}

void TDbUpdateGate::endJikkou(int AResult)
{
    // The database is whole at the new version: the copies killed updates of
    // it kept have done their work. The system database's run began from the
    // oldest of them; a data set's copy goes only where this run began from
    // the data set that killed update made (its token) or from the one that
    // update began from too (killed before its copy took the data set's
    // place): one replaced from elsewhere meanwhile leaves the copy, which may
    // be the only one left of what the killed update began from.
    if (AResult == 1) {
        const TBeganFrom began{m_beganFromCreated, m_beganFromHeld};
        dropSafetyCopies(ExcludePathDelimiter(SystemDef.APPTEMP), [&](const TSafetyRecord &ARecord) {
            if (!sameDataBase(ARecord.DataBase, dbPath()))
                return false;
            return m_dbType == 0 || (!ARecord.Token.isEmpty() && ARecord.Token == m_beganFromToken)
                   || (began.known() && ARecord.BeganFrom.known() && ARecord.BeganFrom == began);
        });
    }
    // The safety backup goes with its place, unless a failure left it as a
    // copy the box names: the place then stays, without its mark, for the
    // operator to take away: no clean-up removes it.
    if (m_place && m_backupKept)
        m_place->Keep();
    m_place.reset();
    m_safety->holdWith(nullptr);
    // The form's run lets the updated data set go once it is connected again;
    // a hold that still reserves the data set (nothing was placed) goes now.
    if (!(m_running && AResult == 1 && m_hold && !m_hold->Held()))
        m_hold.reset();
    m_start = -1;
    m_end = -1;
    m_inJikkou = false;
    m_lastResult = AResult;
    m_kekka = AResult == 1;
    emit jikkouFinished(AResult);
}
