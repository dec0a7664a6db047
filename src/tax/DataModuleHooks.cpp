/*
 * Plugs the tax and account-group functions into the data module's hooks and the tax-code loader,
 * and empties both again on removal.
 */
#include "tax/DataModuleHooks.h"

#include "database/DataModule.h"
#include "database/DataSetOpenHooks.h"
#include "tax/TaxKbn.h"
#include "tax/TaxMstReader.h"
#include "tax/ZeiRitu.h"
#include "trialbalance/KGroupCodeTable.h"

void InstallTaxDataModuleHooks()
{
    TDataSetOpenHooks hooks;
    hooks.setKGroupCodeTable = [](bool medical) { SetKGroupCodeTable(medical); };
    hooks.initZeiRituList = [] { InitZeiRituList(); };
    SetDataSetOpenHooks(std::move(hooks));
    // DM is looked up at each load, not at installation; while it is null, loading reports false.
    SetTaxKbnListLoader([](TTaxKbnList &list) { return DM ? fnGetTaxMst(*DM, list) : false; });
}

void RemoveTaxDataModuleHooks()
{
    SetDataSetOpenHooks({});
    SetTaxKbnListLoader({});
}
