/*
 * Finds tax codes by scanning the shared TaxKbnList from the front, after giving the installed
 * loader a chance to fill it. Both public lookups write their not-found values first and overwrite
 * them only on a hit.
 */
#include "tax/TaxKbn.h"

#include <utility>

TTaxKbnList TaxKbnList;

namespace {

TTaxKbnListLoader &loaderSlot()
{
    // Built on first use, so a loader can be installed even during another unit's static
    // initialisation.
    static TTaxKbnListLoader loader;
    return loader;
}

void loadWhenEmpty()
{
    // The loader's result is ignored: what counts is the list, and while that stays empty each
    // lookup calls the loader again.
    if (TaxKbnList.isEmpty() && loaderSlot())
        loaderSlot()(TaxKbnList);
}

// The result points into TaxKbnList and holds only until the list changes, so callers copy from it
// at once.
const TTaxKbnRec *findCode(int taxCode)
{
    loadWhenEmpty();
    for (const TTaxKbnRec &rec : std::as_const(TaxKbnList)) {
        if (rec.TCODE == taxCode)
            return &rec;
    }
    return nullptr;
}

constexpr int UnknownSinkokuKbn = 9;

} // namespace

int TaxCodeClassKbn(int taxCode)
{
    if ((taxCode >= 100 && taxCode <= 499) || (taxCode >= 600 && taxCode <= 699))
        return 1;
    if ((taxCode >= 500 && taxCode <= 599) || (taxCode >= 700 && taxCode <= 799))
        return 2;
    return 0;
}

void SetTaxKbnListLoader(TTaxKbnListLoader loader)
{
    loaderSlot() = std::move(loader);
}

bool GetTaxKbnInfo(int taxCode, QString &gname, QString &tname, int &sinkokuKbn,
                   int &kariukeKaribaraiKbn, int &taishakuKbn)
{
    gname = QStringLiteral("Error");
    tname.clear();
    sinkokuKbn = UnknownSinkokuKbn;
    kariukeKaribaraiKbn = 0;
    taishakuKbn = 0;
    const TTaxKbnRec *found = findCode(taxCode);
    if (!found)
        return false;
    gname = found->GNAME;
    tname = found->TNAME;
    sinkokuKbn = found->SinkokuKbn;
    kariukeKaribaraiKbn = found->KariukeKaribaraiKbn;
    taishakuKbn = found->TaishakuKbn;
    return true;
}

bool GetTaxKbnRec(int taxCode, TTaxKbnRec &rec)
{
    rec = TTaxKbnRec();
    rec.TCODE = taxCode;
    rec.SinkokuKbn = UnknownSinkokuKbn;
    const TTaxKbnRec *found = findCode(taxCode);
    if (!found)
        return false;
    rec = *found;
    return true;
}
