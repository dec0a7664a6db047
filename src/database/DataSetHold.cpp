#include "database/DataSetHold.h"

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QStringList>

namespace {

// The engine's words for a file another engine instance holds open (the
// embedded engine of another program), and for pending writes of another
// transaction met by a reservation that does not wait.
constexpr int FileInUseCode = 335545107;    // isc_already_opened
constexpr int LockConflictCode = 335544345; // isc_lock_conflict
constexpr int LockTimeoutCode = 335544510;  // isc_lock_timeout

bool inUse(const fb::Error &AError)
{
    return AError.hasCode(FileInUseCode) || AError.hasCode(LockConflictCode) || AError.hasCode(LockTimeoutCode);
}

} // namespace

TDataSetHold::TDataSetHold() = default;

TDataSetHold::~TDataSetHold()
{
    Release();
}

TDataSetHold::Result TDataSetHold::Take(const TEngineTarget &ATarget, const QString &ADataBase, QString *AError)
{
    Release();
    auto db = std::make_unique<fb::Database>();
    std::unique_ptr<fb::Transaction> reserve;
    try {
        fb::ConnectParams params(ATarget.connectName(ADataBase), ATarget.User, ATarget.Password);
        params.localOnly = ATarget.isLocal();
        db->connect(params);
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
    } catch (const fb::Error &e) {
        reserve.reset();
        db->disconnect();
        if (AError)
            *AError = e.message();
        return inUse(e) ? Result::InUse : Result::Failed;
    }
    m_db = std::move(db);
    m_reserve = std::move(reserve);
    return Result::Held;
}

bool TDataSetHold::Held() const
{
    return m_reserve && m_reserve->inTransaction();
}

int TDataSetHold::OthersAttached()
{
    if (!Held())
        return -1;
    try {
        // The monitoring tables keep one picture for a transaction's length:
        // each count reads in a transaction of its own.
        fb::Transaction look(*m_db, fb::TransactionKind::ReadCommitted);
        look.setReadOnly(true);
        look.start();
        fb::Query q(*m_db, look);
        q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM MON$ATTACHMENTS\n"
                                "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND COALESCE(MON$SYSTEM_FLAG, 0) = 0"));
        q.open();
        const int n = q.fieldByName(QStringLiteral("N")).asInt();
        q.close();
        look.commit();
        return n;
    } catch (const fb::Error &) {
        return -1;
    }
}

void TDataSetHold::Release()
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
