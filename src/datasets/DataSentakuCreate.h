#pragma once
// F3 and F4 of the selection window that make something: a new data set on
// the focused row (made by the creating program), a branch data set of a
// merged data set, and a new data area (folder row) in the data place.
#include "datasets/DataSentakuSession.h"

class TDataSentakuCreate {
public:
    explicit TDataSentakuCreate(TDataSentakuSession &ASession) : S(ASession) {}
    // The name of the program that creates a data set.
    static QString CreatorName() { return QStringLiteral("ZoDaverIzo"); }
    bool NewData();
    bool AddBranchData();
    bool AddArea();

private:
    TDataSentakuSession &S;
};
