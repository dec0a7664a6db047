#pragma once
// Where a finished print job goes: the preview window and the print-out
// driver. The print-job component fills the record and hands it over; the
// screens that show and print a job plug in here.
#include "print/V64Def.h"

class IV64Output {
public:
    virtual ~IV64Output() = default;
    // Shows the job of rec (its DataFile, FormFile and settings); answers the
    // close code: 0 stopped or not shown, 1 next report, -1 previous report.
    virtual int RunPreview(TV64DEF &rec) = 0;
    // Prints the job of rec; answers whether it was printed. A non-empty
    // rec.PdfFileName means PDF output into that file: the printer device
    // (VdbPrint().Device()) is already set to it.
    virtual bool RunPrintOut(TV64DEF &rec) = 0;
};

// The output in use; nullptr (the default) shows nothing and prints nothing.
IV64Output *V64Output();
void SetV64Output(IV64Output *output);
