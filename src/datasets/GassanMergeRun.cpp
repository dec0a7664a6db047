/*
 * Runs a clear and a list of branch merges as one all-or-nothing step. The generator values and
 * the global AccInf are copied first, then the work is done inside a single transaction, and one
 * undo step serves both a failed run and an exception. Firebird generators stand outside
 * transaction control, so a rollback alone would leave them moved.
 */
#include "datasets/GassanMergeRun.h"

#include "database/DataModule.h"
#include "foundation/GlobalRecords.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"

#include <QPair>

#include <stdexcept>

namespace {

// Every journal generator the clear and the runs can move.
QList<QPair<QString, qint64>> readGenerators(TDM &ADM)
{
    QList<QPair<QString, qint64>> out;
    QStringList names{QStringLiteral("SIWAKE_REC_GEN")};
    // Width 2 with zero fill gives SIWAKE07_GEN for n = 7.
    for (int n = 0; n <= 99; ++n)
        names << QStringLiteral("SIWAKE%1_GEN").arg(n, 2, 10, QLatin1Char('0'));
    for (const QString &g : std::as_const(names))
        out.append({g, ADM.GetGeneratorValue(g)});
    return out;
}

} // namespace

TGassanMergeResult RunGassanMerge(TGassanDataCtl &ACtl, TDM &ADM, const QList<TGassanBranch> &ABranches,
                                  TVqGassanKbn AGassanKbn)
{
    fb::Transaction &tr = ADM.IBTransactionDAT;
    // Work in a transaction already open would be committed or rolled back together with the
    // merge.
    if (!ADM.IBDatabaseDAT.isConnected() || tr.inTransaction())
        throw std::logic_error("RunGassanMerge needs the merged data set open and no transaction active");

    TGassanMergeResult result;
    const TACCINF accBefore = AccInf;
    const auto gens = readGenerators(ADM);
    auto undo = [&] {
        if (tr.inTransaction())
            fb::rollbackQuietly(tr);
        AccInf = accBefore;
        for (const auto &g : gens)
            ADM.SetGeneratorValue(g.first, g.second);
    };
    auto keepLog = [&] {
        for (const TCorvaneSyoriInfo &e : ACtl.GassanLog())
            result.Log.append(e);
    };

    ACtl.ClearGassanLog();
    tr.start();
    try {
        ACtl.DataGassanClear(QString(), AGassanKbn);
        bool allOk = true;
        for (const TGassanBranch &b : ABranches) {
            const bool ok = ACtl.DataGassan(b.SCODE, b.DataName, b.AccPath, AGassanKbn);
            // Log and status are taken before ok is tested, so a failed run leaves both in the
            // result.
            keepLog();
            result.Statuses << ACtl.GassanStatus();
            if (!ok) {
                // The rest would be rolled back anyway.
                allOk = false;
                break;
            }
        }
        // An empty branch list gets here with allOk still true: the clear alone is committed and
        // Statuses stays empty.
        if (allOk) {
            tr.commit();
            result.Committed = true;
        } else {
            undo();
        }
    } catch (const std::exception &) {
        keepLog();
        // An error in the undo is swallowed so that the rethrow below passes on the first
        // exception, the one that stopped the merge.
        try {
            undo();
        } catch (const std::exception &) {
        }
        throw;
    }
    return result;
}
