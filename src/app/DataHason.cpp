/*
 * Checks whether a database is sound and records the damage if it is not. CheckDataHason builds
 * the file's path and asks the validator set by SetValidator or, without one, the server's service
 * manager; 0 means damaged. Damage is then noted in SystemDef, in the data list row and in the
 * data's status file. An error during the validation reaches the caller, while one during the
 * recording is swallowed.
 */
#include "app/DataHason.h"

#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "database/DataModuleMisc.h"
#include "database/DbAdminSettings.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Services.h"

namespace DataHason {

namespace {
// Created at first use, so it is ready however early SetValidator is called. While it is empty,
// ValidateWithServices does the work.
TValidator &validator()
{
    static TValidator v;
    return v;
}

// Compares the text only: "localhost" counts as a remote host and is reached by way of its name
// and DbPort.
bool isLocalHost(const QString &AHostName)
{
    return AHostName.isEmpty() || AHostName == QLatin1String("127.0.0.1");
}
} // namespace

int ValidateWithServices(const QString &AHostName, const QString &ADbPath)
{
    fb::Services service;
    const bool local = isLocalHost(AHostName);
    service.attach(local ? QStringLiteral("service_mgr") : fb::Database::serviceName(AHostName, DbPort), DbAdminUser,
                   DbAdminPassword());
    // The path is split at its last backslash: "D:\acc\main.fdb" gives folder "D:\acc" and file
    // "main.fdb".
    const QString name = TDM::EngineDatabaseName(!local, AHostName, ADbPath.section(QLatin1Char('\\'), 0, -2),
                                                 ADbPath.section(QLatin1Char('\\'), -1));
    if (local && !fb::isLocalFileName(name))
        throw fb::Error::usage(QStringLiteral("スタンドアロンの環境では、このコンピュータ上のデータベースしか検証できません：%1").arg(name));
    // The service opens the file on its own machine, so the host part goes. Only the first colon
    // cuts: "srv:D:\acc\main.fdb" becomes "D:\acc\main.fdb".
    const fb::ValidationResult r = service.validate(local ? name : name.section(QLatin1Char(':'), 1));
    service.detach();
    return r.sound ? 1 : 0;
}

void SetValidator(TValidator AValidator) { validator() = std::move(AValidator); }

} // namespace DataHason

QVariant CheckDataHason(const QString &AHostName, const QString &ADataName, int ASilent)
{
    // Cleared before the check, so an exception from the validation leaves no old damage flag
    // behind.
    SystemDef.DataHasonFlg = 0;
    QString folder = ADataName;
    while (folder.endsWith(QLatin1Char('\\'))) folder.chop(1);
    const QString dbPath = folder + QLatin1Char('\\') + ProductConst.DataFile;
    const QString host = AHostName == QLatin1String("127.0.0.1") ? QString() : AHostName;
    const auto &check = DataHason::validator();
    const int result = check ? check(host, dbPath) : DataHason::ValidateWithServices(host, dbPath);
    if (result != 0) return result;

    SystemDef.DataHasonFlg = 1;
    if (ASilent == 0) ShowMessageBox(DataHason::DamagedText, MsgType::Error);
    try {
        if (DM) {
            int rec = 0, child = 0;
            LocalPathToDataListRecNo(*DM, ADataName, rec, child);
            // A transaction already running is joined and left for its owner to commit; only one
            // started here is committed here.
            const bool own = !DM->IBTransactionDEF.inTransaction();
            if (own) DM->IBTransactionDEF.start();
            fb::Query q(DM->IBDatabaseDEF, DM->IBTransactionDEF);
            // Record numbers repeat in every group: mark only our own group's row.
            if (rec > 0 && child == 0) {
                q.setSql(QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1\nWHERE GROUPID=:GROUPID AND REC=:REC"));
                q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
                q.paramByName(QStringLiteral("REC")).setInt(rec);
                q.execute();
            } else if (rec > 0 && child > 0) {
                q.setSql(QStringLiteral(
                    "UPDATE CHILD_DATALIST SET DATA_STATUS=1\nWHERE GROUPID=:GROUPID AND REC=:REC AND ROWNO=:ROWNO"));
                q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
                q.paramByName(QStringLiteral("REC")).setInt(rec);
                q.paramByName(QStringLiteral("ROWNO")).setInt(child);
                q.execute();
            }
            if (own) DM->IBTransactionDEF.commit();
        }
        // Comes after the commit, so a failure here does not undo a row mark already committed.
        TDataInfomation info(DM);
        info.setAppType(AppType);
        info.WriteIniFileDataStatus(ADataName, vqdsHason);
    } catch (const std::exception &) {
        if (DM && DM->IBTransactionDEF.inTransaction()) {
            try { DM->IBTransactionDEF.rollback(); } catch (const std::exception &) {}
        }
    }
    // The answer stays "damaged" even when the marking failed.
    return 0;
}
