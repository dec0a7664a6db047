#pragma once
// The globals a merge run of the tests starts from: the data-set status
// services, data version 17 without limits, no operator code, the own product
// edition, and the temporary folder X:\temp inside the test's folder.
#include "DataListFixture.h"

#include "datasets/DataSetStatusServices.h"
#include "foundation/GlobalRecords.h"

inline void SetUpMergeRunGlobals(const QString &ARoot)
{
    InstallDataSetStatusServices();
    SystemDef.AppVerMajor = 17;
    SystemDef.DataSeigenNasi = 1;
    SystemDef.OPSCODE = QString();
    MervaDataFlg = 0;
    ASSERT_TRUE(QDir(ARoot).mkpath(QStringLiteral("temp")));
    SystemDef.TEMP = QStringLiteral("X:\\temp");
}
