#pragma once
// The size record of a dialog, the designed geometry of its widgets with the
// measures of its grids, and the dialog's own grid styles.
//
// Layouts place the widgets; the table keeps what the zoom needs: the
// designed size (for the 60 % minimum), each grid's row heights and column
// widths as designed (rescaled by the operator's font), one entry per widget.
#include "foundation/GridStyles.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>

class QWidget;

// The measures of a grid-like widget (table view, tree, list, tab widget).
struct TGridSizeInfo {
    double RowHeight = 0;    // data rows; tab height of a tab widget
    int BandHeaderHeight = 0;
    int HeaderHeight = 0;
    double TabWidth = 0;     // tab widgets
    QList<int> ColWidth;     // column widths by column index
};

struct TControlSize {
    QPointer<QWidget> Widget;
    QRect Geometry;
    int Tag = 0;
    int ItemHeiht = 0;                    // combo boxes
    bool HasGrid = false;
    TGridSizeInfo Grid;
};

struct TSize {
    int ComponentCount = 0;
    int ResizeFlg = 0;                    // 1 once the table was filled
    int BaseWidth = 0, BaseHeight = 0;
    int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
    int FontHeight = 0;
    int KeepSize = 0;
    QFont Font;                           // the operator's font at creation
    bool HasFont = false;
    int InitScale = 0;
    int Scale = 100;
    // One entry per widget, in creation order.
    QList<TControlSize> Table;
};

// The 19 styles of the dialog base (the data module keeps its own 16).
class TBSDIStyles {
public:
    TBSDIStyles();
    void Reset();
    QList<TGridStyle *> Styles();
    TGridStyle *Find(const QString &AName);
    void SetFont(const TStyleFont &AFont);

    TGridStyle cxStyleTitle;
    TGridStyle cxStyleTitleTop;
    TGridStyle cxStyleTitleEnd;
    TGridStyle cxStyleMeisai;
    TGridStyle cxStyleMeisaiOdd;
    TGridStyle cxStyleMeisaiEven;
    TGridStyle cxStyleGokei;
    TGridStyle cxStyleSelect;
    TGridStyle cxStyleLine;
    TGridStyle cxStyleHason;
    TGridStyle cxStyleKinsi;
    TGridStyle cxStyleKinsiCell;
    TGridStyle cxStyleInactive;
    TGridStyle cxStyleTouka;
    TGridStyle cxStyleTitleRow;
    TGridStyle cxStyleKinsiFrame;
    TGridStyle cxStyleHighlight;
    TGridStyle cxStyleMeisaiZenki;
    TGridStyle cxStyleMeisaiZZenki;
};

// The operator's colours into the styles (title, rows, total, selection,
// inactive, and the fixed colours of the two previous years).
void ApplySysDefToBSDIStyles(const TSystemDef &ASystemDef, TBSDIStyles &AStyles);
