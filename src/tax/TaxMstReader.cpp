/*
 * Reads the tax master into the caller's list, one record per row, inside a single transaction.
 * Rows go straight into that list, so a failure part-way has to empty it again before false is
 * returned.
 */
#include "tax/TaxMstReader.h"

#include "database/DataModule.h"
#include "foundation/IBErrorProc.h"
#include "platform/fb/TransactionGuard.h"

#include <exception>

bool fnGetTaxMst(TDM &ADM, TTaxKbnList &ATaxKbnList)
{
    // Without this check a second call would append every code again.
    if (!ATaxKbnList.isEmpty())
        return true;
    try {
        fb::readInOwn(ADM.IBTransactionDAT, [&] {
            fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
            q.setSql(QStringLiteral("SELECT TAX_CODE,TAX_REC,TAX_GNAM,TAX_NAME,TAX_HOUSIKI,TAX_UH,TAX_DAC,TAX_NAME2\n"
                                    "FROM TAXMST\n"
                                    "ORDER BY TAX_CODE"));
            for (q.open(); !q.eof(); q.next()) {
                TTaxKbnRec rec;
                rec.TCODE = q.fieldByName(QStringLiteral("TAX_CODE")).asInt();
                rec.TNAME = q.fieldByName(QStringLiteral("TAX_NAME")).asString();
                rec.GNAME = q.fieldByName(QStringLiteral("TAX_GNAM")).asString();
                rec.SinkokuKbn = q.fieldByName(QStringLiteral("TAX_HOUSIKI")).asInt();
                rec.KariukeKaribaraiKbn = q.fieldByName(QStringLiteral("TAX_UH")).asInt();
                rec.TaishakuKbn = q.fieldByName(QStringLiteral("TAX_DAC")).asInt();
                // The class is worked out from the code and not read from the table: code 550
                // gives 2, code 650 gives 1.
                rec.ClassKbn = TaxCodeClassKbn(rec.TCODE);
                ATaxKbnList.append(rec);
            }
            // The query is closed before control returns to readInOwn, which runs the transaction
            // around this block.
            q.close();
        });
        return true;
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDM.fnGetTaxMst"), QStringLiteral("消費税区分マスタの取得に失敗しました。"), true);
    }
    // A half-read list would pass for a complete one.
    ATaxKbnList.clear();
    return false;
}
