#pragma once
// The printer layer's Qt side: the system's printers (QPrinterInfo) and the
// device over a QPrinter, plugged into the print library's TVDBPrint. The
// print screens, the print-out driver and the platform's print dialogs work
// on that QPrinter.
#include "print/VdbPrint.h"

#include <memory>

class QPrinter;

std::unique_ptr<IV64PrinterSystem> MakeQtPrinterSystem();
std::unique_ptr<IV64PrinterDevice> MakeQtPrinterDevice();

// Makes every printer layer made from now on use the system's printers and a
// QPrinter; a layer already made over another device is dropped (the next
// use makes a new one).
void InstallV64QtPrinter();

// The QPrinter of the library's printer layer; throws std::logic_error when
// the layer runs over another device (InstallV64QtPrinter not called first).
QPrinter &VdbPrinter();
