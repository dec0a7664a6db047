#pragma once
// Connects the data module to the trial-balance and tax units, which sit
// above it: when a data set is opened the data module sets the account-group
// code tables and rebuilds the tax-rate list through its data-set hooks, and
// the tax-code lookup loads the tax master through the data module. The
// program calls InstallTaxDataModuleHooks once at start-up.

// Installs SetKGroupCodeTable and InitZeiRituList as the data module's
// data-set hooks and fnGetTaxMst (on DM) as the loader of TaxKbnList.
void InstallTaxDataModuleHooks();
// Empties the hooks and the loader again.
void RemoveTaxDataModuleHooks();
