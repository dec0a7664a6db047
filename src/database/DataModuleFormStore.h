#pragma once
// The data module's store for the dialog base (foundation/FormDataStore.h):
// the data module's databases, its company-information read, its deferred
// close timer and its screen-value store. CreateDataModule installs one for
// the module it makes; DestroyDataModule removes it.
#include "foundation/FormDataStore.h"

#include <memory>

class TDM;

std::unique_ptr<IFormDataStore> MakeDataModuleFormStore(TDM &ADM);
