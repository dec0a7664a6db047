#pragma once
// The print settings of one report as the print options dialog returns them;
// the report prints through the print-job component with them.
#include <QString>

struct TDefaultPrintRec {
    QString PrintName;      // keys the remembered settings
    int ColorKbn = 0;       // 0 monochrome, 1 colour
    int StartPage = 1;      // number printed on the first page
    bool Both = false;      // even pages keep their margin on the right
    int PrintFontType = 0;  // font kind of the report
    int TitleFontSize = 16;
    int HeaderFontSize = 9;
    int DetailFontSize = 10;
    int LineColor1 = 0;     // frame lines
    int LineColor2 = 0;     // vertical and horizontal rules
    int NetColor1 = 0;      // shading of heading rows
    int NetColor2 = 0;      // shading of total rows
    QString Sonota;         // further switches as name=value lines ("C010=1", "C020=1", ...)
};

// The defaults: no name, monochrome, first page 1, font sizes 16 / 9 / 10 and
// the operator's environment colours.
void InitDefRecord(TDefaultPrintRec &rec);
