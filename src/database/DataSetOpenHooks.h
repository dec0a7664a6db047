#pragma once
// Routines of the layers above the data module that must run when a data set
// is opened: the account-group code tables of the trial-balance units (for
// the layout of the data set) and the tax-rate list of the tax units (after
// the data version has been read). Those units use the data module, so the
// data module reaches them through these slots, which the program fills at
// start-up (InstallTaxDataModuleHooks). An empty slot is not called.
#include <functional>

struct TDataSetOpenHooks {
    // True for the medical-corporation layout, false for the standard one.
    std::function<void(bool medical)> setKGroupCodeTable;
    std::function<void()> initZeiRituList;
};

// The hooks in use (empty until installed).
const TDataSetOpenHooks &DataSetOpenHooks();
// Installs the hooks and answers the ones installed before.
TDataSetOpenHooks SetDataSetOpenHooks(TDataSetOpenHooks hooks);

// Callers of the slots: each does nothing when its slot is empty.
void CallSetKGroupCodeTable(bool medical);
void CallInitZeiRituList();
