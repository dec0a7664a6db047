#pragma once
// A whole merge of a merged data set: the clear, then every branch data set
// of a list in order, all in one transaction of the open (merged) data set
// that is committed only when every run ended with status 1. Anything else
// (a failed run, an exception) rolls the transaction back and puts the
// journal generators and the company information back, so the merged data
// set is left as it was.
#include "datasets/GassanDataCtl.h"

#include <QList>
#include <QString>

class TDM;

struct TGassanBranch {
    QString SCODE;    // the branch code the branch is merged under
    QString DataName; // its name in the log
    QString AccPath;  // its folder
};

struct TGassanMergeResult {
    bool Committed = false;
    // Every run's log, one after another (a failed clear's entry included).
    TCorvaneSyoriLog Log;
    // The status of each run, in the order of the list (runs not reached
    // are missing).
    QList<int> Statuses;
};

// Needs the merged data set open in ADM with no transaction active (raises
// std::logic_error otherwise). Exceptions pass on after the rollback.
TGassanMergeResult RunGassanMerge(TGassanDataCtl &ACtl, TDM &ADM, const QList<TGassanBranch> &ABranches,
                                  TVqGassanKbn AGassanKbn);
