#include "database/DataSetHold.h"

#include "database/ShutdownLook.h"

#include "platform/fb/Database.h"
#include "platform/fb/DatabaseHeader.h"
#include "platform/fb/Query.h"
#include "platform/fb/Services.h"
#include "platform/fb/Transaction.h"
#include "platform/os/InstanceLock.h"
#include "platform/os/PathMap.h"
#include "foundation/GlobalRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>

namespace {

// The engine's words for a file another engine instance holds open (the
// embedded engine of another program), for pending writes of another
// transaction met by a reservation that does not wait, and for a shutdown
// that found attachments or a file that is shut down.
constexpr int FileInUseCode = 335545107;    // isc_already_opened
constexpr int LockConflictCode = 335544345; // isc_lock_conflict
constexpr int LockTimeoutCode = 335544510;  // isc_lock_timeout
constexpr int ShutFailCode = 335544557;     // isc_shutfail
constexpr int ShutdownCode = 335544528;     // isc_shutdown
constexpr int ShutInProgressCode = 335544506; // isc_shutinprog

constexpr int FileIoErrorCode = 335544344; // isc_io_error
constexpr int NotShutDownCode = 335544835;  // isc_bad_shutdown_mode: online already
// A file that holds no database (or none this engine reads).
constexpr int NoDatabaseCode = 335544323; // isc_bad_db_format
constexpr int WrongOdsCode = 335544379;   // isc_wrong_ods

const QLatin1String ShutdownMarkEnd(".sd_.lock");

// Another engine instance keeps the file open: the services' own open of it
// fails.
bool otherEngineHasIt(const fb::Error &AError)
{
    return AError.hasCode(FileInUseCode)
           || (AError.hasCode(FileIoErrorCode) && AError.message().contains(QLatin1String("\"lock\" operation")));
}

// Another program has the file: its engine keeps it, or the file is shut
// down or being shut down (a shutdown that met an attachment being made).
bool otherProgramHasIt(const fb::Error &AError)
{
    return otherEngineHasIt(AError) || AError.hasCode(ShutdownCode) || AError.hasCode(ShutInProgressCode);
}

bool inUse(const fb::Error &AError)
{
    // The services open the file for the shutdown themselves: another
    // engine instance's lock on it fails that open as an I/O error of the
    // "lock" operation.
    return otherProgramHasIt(AError) || AError.hasCode(LockConflictCode) || AError.hasCode(LockTimeoutCode)
           || AError.hasCode(ShutFailCode);
}

TDataSetHold::TStepHook g_stepHook;

void stepReached(const char *AStep)
{
    if (g_stepHook)
        g_stepHook(AStep);
}

// A short read in a transaction of its own: the monitoring tables keep one
// picture for a transaction's length.
template <class F>
void readOnce(fb::Database &ADb, F &&ARead)
{
    fb::Transaction look(ADb, fb::TransactionKind::ReadCommitted);
    look.setReadOnly(true);
    look.start();
    fb::Query q(ADb, look);
    ARead(q);
    q.close();
    look.commit();
}

// The values of the user sequences: the names come from the engine's own
// table, so the statement's text is fixed.
void readSequences(fb::Query &q, QMap<QString, qint64> *AValues)
{
    QMap<QString, qint64> &values = *AValues;
    {
        q.setSql(QStringLiteral("EXECUTE BLOCK RETURNS (NAME VARCHAR(63), VAL BIGINT) AS\n"
                                "BEGIN\n"
                                "  FOR SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS\n"
                                "      WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO NAME DO\n"
                                "  BEGIN\n"
                                "    EXECUTE STATEMENT 'SELECT GEN_ID(\"' || REPLACE(NAME, '\"', '\"\"') || '\", 0) FROM RDB$DATABASE'\n"
                                "      INTO VAL;\n"
                                "    SUSPEND;\n"
                                "  END\n"
                                "END"));
        for (q.open(); !q.eof(); q.next())
            values.insert(q.fieldByName(QStringLiteral("NAME")).asString(), q.fieldByName(QStringLiteral("VAL")).asInt64());
        q.close();
    }
}

QMap<QString, qint64> sequenceValues(fb::Database &ADb)
{
    QMap<QString, qint64> values;
    readOnce(ADb, [&](fb::Query &q) { readSequences(q, &values); });
    return values;
}

// The swap's last look, all of it in one snapshot: the monitoring tables
// keep one picture for a snapshot transaction's length, taken at their first
// read, after the transaction got its number.
struct TLastLook {
    int before = 0, after = 0;
    qint64 transaction = 0;
    QMap<QString, qint64> sequences;
};

TLastLook lastLook(fb::Database &ADb)
{
    TLastLook look;
    fb::Transaction snap(ADb, fb::TransactionKind::Snapshot);
    snap.setReadOnly(true);
    snap.start();
    {
        fb::Query q(ADb, snap);
        q.setSql(QStringLiteral("SELECT CURRENT_TRANSACTION AS T,\n"
                                "(SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID < CURRENT_CONNECTION\n"
                                " AND COALESCE(MON$SYSTEM_FLAG, 0) = 0) AS B,\n"
                                "(SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID > CURRENT_CONNECTION\n"
                                " AND COALESCE(MON$SYSTEM_FLAG, 0) = 0) AS A\n"
                                "FROM RDB$DATABASE"));
        q.open();
        look.transaction = q.fieldByName(QStringLiteral("T")).asInt64();
        look.before = q.fieldByName(QStringLiteral("B")).asInt();
        look.after = q.fieldByName(QStringLiteral("A")).asInt();
        q.close();
        stepReached("looking");
        readSequences(q, &look.sequences);
    }
    snap.commit();
    return look;
}

// The other attachments: those from before ADb's own (attachment numbers only
// grow) and those after it; with ASince, those made before that moment and
// those after it.
void otherAttachments(fb::Database &ADb, int *ABefore, int *AAfter, const QDateTime &ASince = {},
                      qint64 *ATransaction = nullptr)
{
    readOnce(ADb, [&](fb::Query &q) {
        if (ASince.isValid()) {
            q.setSql(QStringLiteral("SELECT CURRENT_TRANSACTION AS T,\n"
                                    "(SELECT COALESCE(SUM(IIF(MON$TIMESTAMP < :SINCE, 1, 0)), 0) FROM MON$ATTACHMENTS\n"
                                    " WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND COALESCE(MON$SYSTEM_FLAG, 0) = 0) AS B,\n"
                                    "(SELECT COALESCE(SUM(IIF(MON$TIMESTAMP < :SINCE, 0, 1)), 0) FROM MON$ATTACHMENTS\n"
                                    " WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND COALESCE(MON$SYSTEM_FLAG, 0) = 0) AS A\n"
                                    "FROM RDB$DATABASE"));
            q.paramByName(QStringLiteral("SINCE")).setDateTime(ASince);
        } else {
            q.setSql(QStringLiteral("SELECT CURRENT_TRANSACTION AS T,\n"
                                    "(SELECT COALESCE(SUM(IIF(MON$ATTACHMENT_ID < CURRENT_CONNECTION, 1, 0)), 0) FROM MON$ATTACHMENTS\n"
                                    " WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND COALESCE(MON$SYSTEM_FLAG, 0) = 0) AS B,\n"
                                    "(SELECT COALESCE(SUM(IIF(MON$ATTACHMENT_ID > CURRENT_CONNECTION, 1, 0)), 0) FROM MON$ATTACHMENTS\n"
                                    " WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND COALESCE(MON$SYSTEM_FLAG, 0) = 0) AS A\n"
                                    "FROM RDB$DATABASE"));
        }
        q.open();
        *ABefore = q.fieldByName(QStringLiteral("B")).asInt();
        *AAfter = q.fieldByName(QStringLiteral("A")).asInt();
        if (ATransaction)
            *ATransaction = q.fieldByName(QStringLiteral("T")).asInt64();
    });
}

} // namespace

void TDataSetHold::SetStepHookForTests(TStepHook AHook)
{
    g_stepHook = std::move(AHook);
}

TDataSetHold::TDataSetHold() = default;

TDataSetHold::~TDataSetHold()
{
    Release();
}

namespace {

// A local file shut down by a job that was killed meanwhile (its mark there,
// held by nobody) is no other program: the look brings it back online.
bool killedShutdownBroughtOnline(const TEngineTarget &ATarget, const QString &ADataBase, const fb::Error &AError)
{
    if (!ATarget.isLocal() || !(AError.hasCode(ShutdownCode) || AError.hasCode(ShutInProgressCode)))
        return false;
    const QString local = PathMap::toLocal(ADataBase);
    if (!QFileInfo::exists(ShutdownMarkOf(local)))
        return false;
    BringKilledShutdownsOnline(QFileInfo(local).absolutePath());
    return !QFileInfo::exists(ShutdownMarkOf(local));
}

} // namespace

TJobStart TDataSetHold::Start(const TEngineTarget &ATarget, const QString &ADataBase)
{
    TJobStart start = readStart(ATarget, ADataBase, true);
    stepReached("started");
    return start;
}

TJobStart TDataSetHold::readStart(const TEngineTarget &ATarget, const QString &ADataBase, bool ALookFirst)
{
    TJobStart start;
    start.time = QDateTime::currentDateTime();
    if (ATarget.isLocal() && !QFileInfo(PathMap::toLocal(ADataBase)).isFile())
        return start;
    try {
        fb::Database db;
        db.connect(ATarget.connectParams(ADataBase));
        int others = 0;
        readOnce(db, [&](fb::Query &q) {
            q.setSql(QStringLiteral("SELECT CURRENT_TRANSACTION AS T,\n"
                                    "(SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION\n"
                                    " AND COALESCE(MON$SYSTEM_FLAG, 0) = 0) AS N\n"
                                    "FROM RDB$DATABASE"));
            q.open();
            start.transaction = q.fieldByName(QStringLiteral("T")).asInt64();
            others = q.fieldByName(QStringLiteral("N")).asInt();
        });
        db.disconnect();
        if (others > 0) {
            start.state = TJobStart::State::OtherProgram;
            start.transaction = -1;
            start.error = QStringLiteral("他の接続：%1").arg(others);
        } else {
            start.state = TJobStart::State::Free;
        }
    } catch (const fb::Error &e) {
        if (ALookFirst && killedShutdownBroughtOnline(ATarget, ADataBase, e))
            return readStart(ATarget, ADataBase, false);
        start.transaction = -1;
        start.error = e.message();
        if (otherProgramHasIt(e))
            start.state = TJobStart::State::OtherProgram;
        else if (e.hasCode(NoDatabaseCode) || e.hasCode(WrongOdsCode))
            start.state = TJobStart::State::NoDatabase;
        else
            start.state = TJobStart::State::Unreadable;
    }
    return start;
}

TDataSetHold::Result TDataSetHold::Take(const TEngineTarget &ATarget, const QString &ADataBase,
                                        const TJobStart &AStart, QString *AError)
{
    Release();
    m_came = Visitor::None;
    m_error.clear();
    m_target = ATarget;
    m_dataBase = ADataBase;
    if (AStart.otherProgram()) {
        if (AError)
            *AError = AStart.error;
        m_came = Visitor::Before;
        return Result::InUse;
    }
    const bool wasFree = AStart.state == TJobStart::State::Free;
    auto db = std::make_unique<fb::Database>();
    std::unique_ptr<fb::Transaction> reserve;
    int before = 0, after = 0;
    try {
        db->connect(ATarget.connectParams(ADataBase));
        // A program attached without writes pending would go on writing into
        // the old file once the job has put the new one in place.
        qint64 first = 0;
        otherAttachments(*db, &before, &after, AStart.time, &first);
        // The first transaction of this attachment follows the start's own
        // unless somebody began one in between. A database that could not
        // be read at the start tells nothing of what was written since.
        if (before + after == 0 && (!wasFree || first > AStart.transaction + 1)) {
            db->disconnect();
            if (AError)
                *AError = wasFree ? QStringLiteral("他の接続：%1").arg(first - AStart.transaction - 1) : AStart.error;
            m_came = Visitor::During;
            return Result::InUse;
        }
        if (before + after > 0) {
            db->disconnect();
            if (AError)
                *AError = QStringLiteral("他の接続：%1").arg(before + after);
            m_came = wasFree ? Visitor::During : Visitor::Before;
            return Result::InUse;
        }
        // Every table of the data, not the views nor the engine's own.
        QStringList tables;
        {
            fb::Transaction read(*db, fb::TransactionKind::ReadCommitted);
            read.setReadOnly(true);
            read.start();
            fb::Query q(*db, read);
            q.setSql(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) AS NAME FROM RDB$RELATIONS\n"
                                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL\n"
                                    "AND COALESCE(RDB$RELATION_TYPE, 0) = 0"));
            for (q.open(); !q.eof(); q.next())
                tables << q.fieldByName(QStringLiteral("NAME")).asString();
            q.close();
            read.commit();
        }
        reserve = std::make_unique<fb::Transaction>(*db, fb::TransactionKind::Snapshot);
        reserve->setReadOnly(true);
        reserve->reserveForReading(tables);
        reserve->start();
        m_sequences = sequenceValues(*db);
    } catch (const fb::Error &e) {
        reserve.reset();
        db->disconnect();
        if (AError)
            *AError = e.message();
        if (!inUse(e))
            return Result::Failed;
        // Nobody had it at the start: whoever keeps it now came meanwhile.
        m_came = wasFree ? Visitor::During : Visitor::Before;
        return Result::InUse;
    }
    m_db = std::move(db);
    m_reserve = std::move(reserve);
    // One that came before the reservation.
    if (!others(&before, &after)) {
        Release();
        if (AError)
            *AError = m_error;
        return Result::Failed;
    }
    if (before + after > 0) {
        Release();
        m_came = wasFree ? Visitor::During : Visitor::Before;
        return Result::InUse;
    }
    return Result::Held;
}

bool TDataSetHold::Held() const
{
    return m_reserve && m_reserve->inTransaction();
}

bool TDataSetHold::others(int *ABefore, int *AAfter)
{
    if (!Held())
        return false;
    try {
        otherAttachments(*m_db, ABefore, AAfter);
        return true;
    } catch (const fb::Error &e) {
        m_error = e.message();
        return false;
    }
}

int TDataSetHold::OthersAttached()
{
    int before = 0, after = 0;
    return others(&before, &after) ? before + after : -1;
}

int TDataSetHold::Place(const std::function<int()> &APlace)
{
    m_came = Visitor::None;
    m_error.clear();
    const int result = placeShutOut(APlace);
    releaseAttachment();
    if (result == 0 && m_keepPlaced)
        stepReached("placed");
    return result;
}

int TDataSetHold::takeShutdownMark()
{
    if (!m_target.isLocal())
        return 0;
    m_shutMark = std::make_unique<TFileLock>(ShutdownMarkOf(PathMap::toLocal(m_dataBase)));
    switch (m_shutMark->acquire()) {
    case TFileLock::Result::Taken: m_keepShutMark = false; return 0;
    case TFileLock::Result::Held: m_shutMark.reset(); return EBUSY;
    case TFileLock::Result::Failed: break;
    }
    m_error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_shutMark->path()),
                                           QString::fromLocal8Bit(std::strerror(m_shutMark->error())));
    m_shutMark.reset();
    return EIO;
}

void TDataSetHold::dropShutdownMark()
{
    if (m_shutMark) {
        // The mark goes only with the shutdown: after a placed swap the file
        // at the name is the new one unless an undo brought the old one,
        // still shut down, back.
        bool keep = m_keepShutMark;
        if (!keep && m_placed) {
            const auto header = fb::ReadDatabaseHeader(PathMap::toLocal(m_dataBase));
            keep = header && header->shutdown != fb::DatabaseHeader::Shutdown::None;
        }
        m_shutMark->release(!keep);
    }
    m_shutMark.reset();
    m_keepShutMark = false;
    m_placed = false;
}

int TDataSetHold::placeShutOut(const std::function<int()> &APlace)
{
    if (!Held())
        return EINVAL;
    // The last look: one snapshot of the monitoring tables, the sequences and
    // its own transaction's number, taken while the reservation still keeps
    // every writer out. A program that attaches after it begins a
    // transaction with a higher number, which the header shows once the file
    // is shut.
    TLastLook look;
    try {
        look = lastLook(*m_db);
    } catch (const fb::Error &e) {
        m_error = e.message();
        return EIO;
    }
    if (look.before + look.after > 0) {
        m_came = look.before > 0 ? Visitor::Before : Visitor::During;
        return EBUSY;
    }
    // A sequence value taken meanwhile would be handed out again by the
    // new file.
    if (look.sequences != m_sequences) {
        m_came = Visitor::During;
        return EBUSY;
    }
    stepReached("looked");
    // The shutdown waits for no attachment, the hold's own included.
    releaseAttachment();
    stepReached("released");
    // A kill from here on leaves the file shut down: the mark tells the look.
    if (const int marked = takeShutdownMark(); marked != 0) {
        if (marked == EBUSY)
            m_came = Visitor::During;
        return marked;
    }
    fb::Services services;
    QString file;
    try {
        services.attach(m_target.serviceName(), m_target.User, m_target.Password);
        file = m_target.serviceFileName(m_dataBase);
        stepReached("shutting");
        // Full: no attachment at all, whoever logs on (a single-user
        // shutdown lets in one of the owner or the administrator, as whom
        // the programs of an installation log on).
        services.shutdown(file, fb::Services::Shutdown::Full);
        services.detach();
    } catch (const fb::Error &e) {
        // A shutdown that found an attachment may still have left the file
        // shut: it goes back online before the mark goes, else the mark
        // stays for the look. One another engine keeps open was never shut
        // by this one.
        // Another program coming while the file was being shut down
        // ("shutdown in progress" included) is told as one that came, even
        // when the file stays shut down with its mark for the next look.
        const bool online = bringOnline(/*AInUseIsOnline=*/true);
        if (inUse(e)) {
            m_came = Visitor::During;
            if (online)
                dropShutdownMark();
            return EBUSY;
        }
        if (!online)
            return EIO;
        dropShutdownMark();
        m_error = e.message();
        return EIO;
    }
    stepReached("shut");
    // Shut to everyone: nobody's pages are left unwritten, and the header
    // tells whether a transaction began since the last look.
    int result = 0;
    QString headerError;
    const std::optional<fb::DatabaseHeader> header =
        fb::ReadDatabaseHeader(PathMap::toLocal(m_dataBase), &headerError);
    if (!header) {
        m_error = headerError;
        result = EIO;
    } else if (header->nextTransaction > look.transaction) {
        m_came = Visitor::During;
        result = EBUSY;
    }
    if (result == 0)
        result = APlace();
    if (result == 0) {
        m_placed = true;
        // The new file is this program's from its first moment at the name.
        if (m_keepPlaced) {
            try {
                auto db = std::make_unique<fb::Database>();
                db->connect(m_target.connectParams(m_dataBase));
                m_placedDb = std::move(db);
            } catch (const fb::Error &) {
                // Another program was quicker: the job's own connect meets it.
            }
        }
        return 0;
    }
    if (!bringOnline()) {
        // Left shut down, and the mark stays for the next look.
        return EIO;
    }
    dropShutdownMark();
    return result;
}

bool TDataSetHold::bringOnline(bool AInUseIsOnline)
{
    try {
        fb::Services services;
        services.attach(m_target.serviceName(), m_target.User, m_target.Password);
        try {
            services.bringOnline(m_target.serviceFileName(m_dataBase));
        } catch (const fb::Error &e) {
            if (!e.hasCode(NotShutDownCode) && !(AInUseIsOnline && otherEngineHasIt(e)))
                throw;
        }
        m_keepShutMark = false;
        return true;
    } catch (const fb::Error &e) {
        m_error = e.message();
        m_keepShutMark = true;
        return false;
    }
}

bool TDataSetHold::BringBackOnline()
{
    if (!bringOnline())
        return false;
    m_placed = false;
    dropShutdownMark();
    return true;
}

void TDataSetHold::KeepShutdownMark()
{
    if (m_shutMark)
        m_keepShutMark = true;
}

void TDataSetHold::Release()
{
    releaseAttachment();
    if (m_placedDb)
        m_placedDb->disconnect();
    m_placedDb.reset();
    dropShutdownMark();
}

void TDataSetHold::releaseAttachment()
{
    if (m_reserve && m_reserve->inTransaction()) {
        try {
            m_reserve->rollback();
        } catch (const fb::Error &) {
            // The attachment's end below rolls it back.
        }
    }
    m_reserve.reset();
    if (m_db)
        m_db->disconnect();
    m_db.reset();
}

QString ShutdownMarkOf(const QString &ALocalDb)
{
    const QFileInfo db(ALocalDb);
    return db.absolutePath() + QStringLiteral("/~") + db.fileName() + ShutdownMarkEnd;
}

namespace {

// What is at a shutdown mark's name: no file, a file that holds no database
// (or one of an on-disk structure this engine does not open), a database
// online, one shut down, or a file that cannot be read (the engine tells).
enum class TMarkedFile { Missing, NoDatabase, Online, ShutDown, Unread };

TMarkedFile markedFile(const QString &ALocalDb)
{
    const QFileInfo info(ALocalDb);
    if (!info.exists() && !info.isSymLink())
        return TMarkedFile::Missing;
    if (!info.isFile())
        return TMarkedFile::NoDatabase;
    QFile file(ALocalDb);
    if (!file.open(QIODevice::ReadOnly))
        return TMarkedFile::Unread;
    file.close();
    // The shutdown and the return online write the header at once.
    const std::optional<fb::DatabaseHeader> header = fb::ReadDatabaseHeader(ALocalDb);
    if (!header)
        return TMarkedFile::NoDatabase;
    return header->shutdown == fb::DatabaseHeader::Shutdown::None ? TMarkedFile::Online : TMarkedFile::ShutDown;
}

} // namespace

QStringList BringKilledShutdownsOnline(const QString &AFolder, QStringList *ANoAnswer)
{
    QStringList stays;
    const QDir dir(PathMap::toLocal(AFolder));
    const QStringList marks =
        dir.entryList({QStringLiteral("~*") + ShutdownMarkEnd}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : marks) {
        const QString fileName = name.mid(1).chopped(ShutdownMarkEnd.size());
        const QString db = dir.filePath(fileName);
        TFileLock mark(dir.filePath(name));
        // Held: its job runs; failed: not a mark to act on.
        if (mark.acquire(TFileLock::Open::Existing) != TFileLock::Result::Taken)
            continue;
        const TMarkedFile there = markedFile(db);
        if (there != TMarkedFile::ShutDown && there != TMarkedFile::Unread) {
            // No shut database at its name: the mark goes, unless a replacement
            // not finished (one the look kept, or one whose job runs) may
            // still put the old file back there, shut down.
            mark.release(!PendingReplacementNames(dir.absolutePath(), fileName));
            continue;
        }
        const TEngineTarget engine{QString(), SystemDef.IBUSER, SystemDef.PASWORD};
        const TEngineLookAnswer answer = BringOnlineWithinTime(engine, db);
        if (answer.Result == TEngineLookAnswer::Kind::Done
            || (answer.Result == TEngineLookAnswer::Kind::Failed && answer.Codes.contains(NotShutDownCode))) {
            mark.release(true);
            continue;
        }
        mark.release();
        if (answer.Result == TEngineLookAnswer::Kind::NoAnswer) {
            // Left for the next look; the user is told what keeps the engine.
            const QString text = EngineNoAnswerText(db, ProgramsOnDataBase(db));
            stays << QDir::toNativeSeparators(db) + QLatin1Char(' ') + text;
            if (ANoAnswer)
                *ANoAnswer << text;
            continue;
        }
        stays << QDir::toNativeSeparators(db) + QLatin1Char(' ') + answer.Words;
    }
    return stays;
}
