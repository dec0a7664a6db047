#pragma once
// The program-wide mouse cursor, kept as one value like the screen cursor of a
// classic desktop program: setting the hourglass while it is already showing
// changes nothing, and setting the arrow puts the normal cursor back whatever
// was set before. Code that asks "is something busy?" tests for the hourglass.
#include <Qt>

namespace ScreenCursor {

// The current program-wide cursor (Qt::ArrowCursor when none is set).
Qt::CursorShape shape();
// Sets it; Qt::ArrowCursor removes every override.
void setShape(Qt::CursorShape shape);
// True while the hourglass shows.
bool isBusy();

} // namespace ScreenCursor

// Shows the hourglass for a scope and the arrow after it (also when the scope
// is left by an exception).
class TBusyCursor {
public:
    TBusyCursor() { ScreenCursor::setShape(Qt::WaitCursor); }
    ~TBusyCursor() { ScreenCursor::setShape(Qt::ArrowCursor); }
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;
};
