#pragma once
// The transitional rules of the rate changes: the old-rate taxable-import
// check that stops an export, the worksheets of the special calculations of
// the reduced rate (tables TAX_TOKUREI_*), and the old-rate flag of a pass.
#include "tax/TaxRunContext.h"

#include <QString>

#include <functional>

class TDM;
namespace fb {
class Transaction;
}

// True when the period KAISI..OWARI of the record holds a live debit journal
// line of a taxable-import code (521..523, 571..573, 721..723, 771..773) at
// the old 3 % or 5 % rate kinds. Always false below form generation 4, without
// touching the database. Reads in the data set's main transaction (started
// and committed here only when it is not active); errors pass to the caller.
bool IsOldRateYunyuSiwake(TDM &dm, int sinkokuYousikiKbn, const TTAXPAR &taxPar);

// Rebuilds the three special-calculation records of the context from the
// worksheet tables, splitting every business line into a reduced-rate and a
// standard-rate part; always true. The worksheet lists hold the rows the
// tables have when they are read, even when a row was added after they were
// counted. Reads in the given active transaction; errors pass to the caller.
bool ReadTokureiKeisan(TTaxRunContext &ctx, fb::Transaction &tr);
// The same in the data set's main transaction, started and committed here
// only when it is not active.
bool ReadTokureiKeisan(TTaxRunContext &ctx, TDM &dm);

// Called with the table name after a worksheet list was counted and before
// its rows are read (a seam for the tests of the growing-table case).
using TTokureiAfterCountHook = std::function<void(const QString &table)>;
// Installs the hook (empty: none); answers the one it replaces.
TTokureiAfterCountHook SetTokureiAfterCountHook(TTokureiAfterCountHook hook);

// After the calculation: flags the rate columns that hold a positive amount
// (under the simplified method only in sales-side rows) and sets
// TaxPar.KeikaSotiKbn (4 when none of 3 %, 5 % and 8 % does, else -1) and
// TaxPar.OldZeirituTorihiki (1 when one of them does); answers KeikaSotiKbn.
int SetOldZeirituTorihiki(TTaxRunContext &ctx);
