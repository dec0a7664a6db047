#pragma once
// The prior-year and budget rows of a comparison trial balance put into the
// lines that the current-year read has filled.
#include "trialbalance/SisanhyoRows.h"

// What the readers work on: the filled work array, its layout and (medical)
// business category, and the company information (opening month, year starts,
// closing day).
struct TZenkiReadContext {
    TBalanceRecs &lines;
    const TACCINF &acc;
    int paperKbn = 0;
    int jigyoKbn = 0;
};

void ReadZenkiRows_Medical(TZenkiReadContext &ctx, TSisanhyoRowSource &rows);
void ReadZenkiRows_Standard(TZenkiReadContext &ctx, TSisanhyoRowSource &rows);
void ReadYosanRows_Medical(TZenkiReadContext &ctx, TSisanhyoRowSource &rows);
void ReadYosanRows_Standard(TZenkiReadContext &ctx, TSisanhyoRowSource &rows);

// Finders: the first account line (from 61 or 51) that matches, 0 for none;
// the first breakdown entry of a sub-account code, -1 for none.
int FindKamokuLine_Medical(const TBalanceRecs &lines, const QString &AKCode);
int FindKamokuLine_Standard(const TBalanceRecs &lines, const QString &AKCode);
int FindGroupLine_Medical(const TBalanceRecs &lines, const QString &AKGroup, int ASubRec, int AJigyoKbn);
int FindGroupLine_Standard(const TBalanceRecs &lines, const QString &AKGroup, int ASubRec);
int FindHojoIndex_Medical(const TBalanceRecs &lines, int ALine, const QString &AHCode);
int FindHojoIndex_Standard(const TBalanceRecs &lines, int ALine, const QString &AHCode);
