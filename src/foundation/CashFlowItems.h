#pragma once
// The cash-flow items: the codes with which the accounting data classifies money
// movements for the funds statement, for the layout of the open data set. The data
// module fills the table when it learns the layout of an opened data set.
#include "foundation/AccEnums.h"

#include <QList>
#include <QString>

struct TSikinguriItemRec {
    QString Code;    // decimal digits: "0", "11", ..., "99"
    QString Name;
    QString Section; // section label, only on the last item of a section
};

using TSikinguriItemArray = QList<TSikinguriItemRec>;

// The table of the open data set's layout; empty until it is set.
extern TSikinguriItemArray SikinguriItemTable;

// The items of a layout: 38 rows for medical-corporation data, 39 for any other.
TSikinguriItemArray SikinguriItems(TVqZaimuDataType dataType);

// Empties the table, then fills it with the items of the layout.
void SetSikinguriItemTable(TVqZaimuDataType dataType);

// Empties the table (at program end).
void ClearSikinguriItemTable();
