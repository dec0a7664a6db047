#pragma once
// What the dialog base needs of the period panels and the era date edits to
// set them up from the open data set (TBSDI::InitKikanControls). The panel
// and edit classes implement these; the base finds the panels by object name
// ("KikanPanel16", "KikanPanel12", "KikanPanel4", "KikanPanel2") and the era
// edits by this interface.
#include "foundation/EraCalendar.h"
#include "platform/rtl/DateTime.h"

#include <QColor>

class IKikanPanelTarget {
public:
    virtual ~IKikanPanelTarget() = default;
    // Closing day, fiscal-year start and end, first selectable date.
    virtual void SetKikan(int ASime, TDateTime AKishu, TDateTime AKimatu, TDateTime AKaisi) = 0;
    virtual bool KikanMove() const = 0;
    virtual int Stno() const = 0;
    virtual void setStno(int AValue) = 0;
    virtual void setEdno(int AValue) = 0;
    // Only the sixteen-cell panel has a settlement cell; others ignore it.
    virtual void setKessan(bool AValue) = 0;
};

class IEraDateEditTarget {
public:
    virtual ~IEraDateEditTarget() = default;
    virtual void SetEraSetup(bool AEraInput, bool AEraDisplay, const TGengoArray &ATable, const QColor &ADisableColor,
                             const QColor &ADisableFontColor) = 0;
};

// The cells a panel gets, decided from the operator's ACCTIME and the first
// fiscal month KAISINO (1..12).
struct TKikanPanelSetup {
    bool SetCells = true;      // false: the cells stay as SetKikan left them
    int Stno = 0;
    int Edno = 0;
    bool SetKessanOff = false; // the settlement cell is switched off
    bool Disable = false;      // the panel is disabled
};

// APanelCells 16, 12 or 4 (the two-cell panel is a four-cell one).
TKikanPanelSetup KikanPanelSetup(int APanelCells, int AACCTIME, int AKAISINO, bool AKikanMove);
