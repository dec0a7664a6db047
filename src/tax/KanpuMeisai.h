#pragma once
// Refund-statement details: what the user entered about a refund in the
// accounting product (reasons, export bank and customs data, asset and export
// lines, corrected purchase amounts), and the purchase details built from the
// period's journal lines by the account group of their account.
//
// Corporations and medical corporations (data types 1 and 3) fill
// KanpuMeisai_Hojin, individuals (data type 2) KanpuMeisai_Kojin; any other
// data type fills neither. The purchase blocks hold four columns: 1 book
// amount, 2 not a taxable purchase, 3 specific taxable purchases, 4 taxable
// purchases (column 1 minus column 2, formed after the calculation).
#include "platform/rtl/Currency.h"
#include "tax/TaxRunContext.h"

#include <QString>

class TDM;
namespace fb {
class Transaction;
}

using TKanpuSiireRow = TRangeArray<Currency, 1, 4>;

// Where a journal line of an account group is summed in the purchase details.
struct TKanpuPlacement {
    enum Block { None, PL, Sisan, Jigyo, Fudosan };
    Block block = None;
    int row = 0;
    // Asset rows take credit lines only against a consumption-tax account.
    bool asset = false;

    bool operator==(const TKanpuPlacement &) const = default;
};

// The block and row of an account group for a data type and code type, by the
// account-group code tables of the layout in use (SetKGroupCodeTable).
// Groups are compared as text; the purchase range leaves out the opening and
// closing inventory and transfer groups.
TKanpuPlacement GetKanpuPlacement(int dataType, int codeType, const QString &kgroup);

// Copies the stored refund data (tables KANPU_SINKOKU, KANPU_SINKOKU_TORIHIKI
// and KANPU_SINKOKU_SIIREKIN) into the record of the company's data type,
// reading in the given active transaction. Surplus detail rows of a section
// are skipped. Database errors pass to the caller.
void ReadKanpuSinkoku(TTaxRunContext &ctx, fb::Transaction &tr);
// The same on the data module's second data-set transaction, started (and
// then committed) only when it is not active.
void ReadKanpuSinkoku(TTaxRunContext &ctx, TDM &dm);

// Zeroes the purchase blocks that the journal lines fill (not the corrected
// ones) and an individual's purchase total.
void ClearKanpuSiireMeisai(TTaxRunContext &ctx);

// How one journal line posts into the purchase details: its amount (nuk +
// zei on tax-included books, nuk on tax-excluded ones, exact) added to or
// taken from columns 1..3 of one row.
struct TKanpuPosting {
    TKanpuSiireRow *row = nullptr; // nullptr: the line posts nothing
    CurrencySum amount;
    int sign[4] = {}; // by column 1..3: 1 added, -1 taken, 0 not posted
};

// Where a journal line posts in the purchase details. counterIsTaxAccount
// is 1 when the line's counter account is the company's suspense-receipt or
// suspense-payment consumption-tax account; taishaku 1 debit, 2 credit; kdac
// the account's kind (only 1..4 post anything).
TKanpuPosting GetKanpuPosting(TTaxRunContext &ctx, int counterIsTaxAccount, int taishaku, const QString &kgroup,
                              int kdac, int taxCode, Currency nuk, Currency zei, int linkKbn);

// Adds one journal line of a tax code and rate into the purchase details as
// GetKanpuPosting places it. A cell that would leave the currency range
// stops the pass with the aggregation's ETaxPassError naming the code and
// rate (nothing is posted then).
void AddKanpuMeisai(TTaxRunContext &ctx, int counterIsTaxAccount, int taishaku, const QString &kgroup, int kdac,
                    int taxCode, Currency rate, Currency nuk, Currency zei, int linkKbn);

// Finishes the purchase details after a general-method calculation: folds
// column 3 into column 2 at a taxable-sales ratio of 95 % or more, forms
// column 4 and the total rows, turns a corporation's amounts into whole
// thousands of yen (fraction dropped) and clears the purchase tax. Nothing
// for a hand-written declaration.
void KeisanKanpuSiireMeisai(TTaxRunContext &ctx);
