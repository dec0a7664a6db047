#pragma once
// The audit lock of the open data set, a question on the settings alone
// (no database work): the journal checks and the dialog base both ask it.
#include "platform/rtl/DateTime.h"

// Whether an entry dated AHizuke (AKessan 1 for a settlement entry) lies in
// the audited and locked part of the year (AccInf.KANSA_*). Accountants and
// level-9 operators are not stopped, except for product kind 3.
bool IsKansaZumiHizuke(TDateTime AHizuke, int AKessan);
