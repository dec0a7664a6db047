/*
 * Reads and writes a single number in a data set, opening a fresh connection for each call.
 * OwnDataSet connects and starts the transaction in its constructor; the caller then asks for the
 * version, runs its one statement only if the data set is new enough, and commits. Leaving the
 * scope without a commit undoes the work. Clearing is an update with 0, so it shares the update's
 * checks, error handling and information-file step.
 */
#include "datasets/CloudShareIO.h"

#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "database/DatabaseServices.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/ProductConstants.h"
#include "foundation/VersionRec.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

namespace {

const QString Context = QStringLiteral("TComCloudShare.ClearSetting");
const QString MsgCloudUpdate = QStringLiteral("クラウドシェアの設定に失敗しました。");
const QString MsgGet = QStringLiteral("クラウドシェアの参照に失敗しました。");
const QString MsgGetOther = QStringLiteral("クラウドシェアの設定に参照しました。");

// A connection of its own to the data set of a folder, with its transaction.
class OwnDataSet {
public:
    // An exception from connect or start leaves the constructor, so the callers build this object
    // inside their try blocks. An empty server name falls back to the one in SystemDef.
    OwnDataSet(const QString &AServerName, const QString &AIBPathDat) : m_tr(m_db)
    {
        const QString host = AServerName.isEmpty() ? SystemDef.SERVERNAME : AServerName;
        const bool server = TDM::UseServerName(AppType, host);
        fb::ConnectParams p;
        p.database = TDM::EngineDatabaseName(server, host, AIBPathDat, ProductConst.DataFile);
        p.user = SystemDef.IBUSER;
        p.password = SystemDef.PASWORD;
        p.charSet = DbCharSet;
        p.dialect = 3;
        // The same decision shapes the database name above, so name and connection mode must stay
        // in agreement.
        p.localOnly = !server;
        m_db.connect(p);
        m_tr.start();
    }
    ~OwnDataSet()
    {
        // Work not committed is rolled back before the disconnect. Nothing may escape here: an
        // exception leaving a destructor ends the program.
        try {
            if (m_tr.inTransaction())
                m_tr.rollback();
            m_db.disconnect();
        } catch (const std::exception &) {
            // The connection is dropped either way.
        }
    }
    fb::Transaction &transaction() { return m_tr; }
    void commit() { m_tr.commit(); }

    // The data set's newest version "%d.%d.%d", "0.0.0" without a row.
    QString version()
    {
        fb::Query q(m_tr);
        // The descending order makes the first row the newest, and only that row is read.
        q.setSql(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\nORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
        q.open();
        QString v = QStringLiteral("0.0.0");
        if (!q.eof())
            v = QStringLiteral("%1.%2.%3")
                    .arg(q.fieldByName(QStringLiteral("MAJOR")).asInt())
                    .arg(q.fieldByName(QStringLiteral("MINOR1")).asInt())
                    .arg(q.fieldByName(QStringLiteral("MINOR2")).asInt());
        q.close();
        return v;
    }

private:
    // Must stay declared before m_tr, which is built on it: members are destroyed in reverse
    // order, so the transaction goes first.
    fb::Database m_db;
    fb::Transaction m_tr;
};

bool hasCloudLine(const QString &AVersion)
{
    // The comparison is strict: 11.0.1 passes, 11.0.0 does not, and neither does the "0.0.0" of an
    // empty version table.
    return IsVersionGreater(AVersion, QStringLiteral("11.0.0"));
}

} // namespace

// DM is read once, here; a later change of DM does not reach this object.
TCloudShareIO::TCloudShareIO(TDM *ADM) : FDM(ADM ? ADM : DM)
{
}

int TCloudShareIO::GetCloudShareLine(const QString &AServerName, const QString &AIBPathDat)
{
    try {
        OwnDataSet data(AServerName, AIBPathDat);
        int line = 0;
        if (hasCloudLine(data.version())) {
            fb::Query q(data.transaction());
            q.setSql(QStringLiteral("SELECT CLOUD_LINE FROM ACCDEF1\nWHERE REC=1"));
            for (q.open(); !q.eof(); q.next())
                line = q.fieldByName(QStringLiteral("CLOUD_LINE")).asInt();
            q.close();
        }
        data.commit();
        return line;
    } catch (const fb::Error &e) {
        // Engine errors must be caught ahead of std::exception, whose handler would otherwise take
        // them too.
        IBErrorProc(e, Context, MsgGet);
    } catch (const std::exception &e) {
        ShowDetailMessage(MsgGetOther, QString::fromUtf8(e.what()), MsgType::Error);
    }
    return 0;
}

bool TCloudShareIO::UpdateCloudShareLine(const QString &AServerName, const QString &AIBPathDat, int ACloud_Line)
{
    try {
        // Stays false for an older data set, which skips the information file but still returns
        // true.
        bool written = false;
        {
            OwnDataSet data(AServerName, AIBPathDat);
            if (hasCloudLine(data.version())) {
                fb::Query q(data.transaction());
                q.setSql(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=:CLOUD_LINE\nWHERE REC=1"));
                q.paramByName(QStringLiteral("CLOUD_LINE")).setInt(ACloud_Line);
                q.execute();
                written = true;
            }
            data.commit();
        }
        // The information file follows only what the data set now holds.
        if (written && AppType == vqatSA && FDM) {
            TDataInfomation info(FDM);
            info.setAppType(AppType);
            info.WriteIniValue(AIBPathDat, DataIniSectionInfo, QStringLiteral("CLOUD_SHARE"), ACloud_Line > 0 ? 1 : 0,
                               false);
        }
        return true;
    } catch (const std::exception &e) {
        // With RaiseRoomRunOut false, RoomRanOut is not even asked and every failure is reported
        // below.
        if (RaiseRoomRunOut && RoomRanOut(AIBPathDat, e))
            throw;
        ReportError(e, Context, MsgCloudUpdate);
    }
    return false;
}

bool TCloudShareIO::ClearCloudShareLine(const QString &AServerName, const QString &AIBPathDat)
{
    return UpdateCloudShareLine(AServerName, AIBPathDat, 0);
}
