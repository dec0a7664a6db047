#pragma once
// Window and system helpers on Qt widgets: foreground activation, flushing
// queued input, waiting with the event loop running, screen scaling, text
// measurement. The widget-free system facts live in foundation/SystemInfo.h.
#include "foundation/SystemInfo.h"

#include <QString>

class QFont;
class QObject;
class QWidget;

// Brings the window to the front and makes it the active window.
void ForceForegroundWindow(QWidget *AWidget);

// Drops the queued mouse, key-down and key-up events of the object (so that the
// click that opened a dialog does not reach it).
void FlushInputMessages(QObject *AObject);

// Runs the event loop for the given time, sleeping 1 ms between rounds;
// answers true.
bool WaitProcessMessages(int AMilliseconds);

// AValue scaled from ABasePPI to APPI, truncated. ABasePPI 0 means the main
// window's (the screen's when there is none) pixels per inch.
int ScaleDpi(int AValue, int APPI, int ABasePPI);
// Pixels per inch of the active window, else of the primary screen (96 without one).
int MainFormPixelsPerInch();

// Corrects a window size for a sizing frame thicker than the classic one:
// with F the frame height, nothing changes when 2F is 8 or below 7; otherwise
// D = 2F - 8 and mode 0 answers ASize - D, mode 1 ASize - 2D, other modes ASize.
int AdjustFrameSize(int ASize, int AMode, int AFrameHeight);
int AdjustFrameSize(int ASize, int AMode);
// The sizing-frame height of this platform; window frames belong to the
// window manager here, so it is the classic 4 pixels (which changes nothing).
int SystemSizingFrameHeight();

// The first top-level window whose class name and/or title match (both
// compared without regard to case; an empty one matches every window).
// nullptr when both are empty, when nothing matches and for the class
// "desktop" (this platform has no desktop icon view to find).
QWidget *FindWindowByName(const QString &AClassName, const QString &ATitle);

// Width of AText drawn in AFont, times AFactor, truncated.
int GetTextPixelWidth(const QString &AText, const QFont &AFont, double AFactor);
