#include "foundation/ColorToGray.h"

#include <cmath>

qint32 ColorToGray(qint32 color)
{
    if (color == 0xFFFFFF || color == 0)
        return color;
    if (color < 0 || color > 0xFFFFFF)
        return 0x808080;
    const int r = color & 0xFF;
    const int g = (color >> 8) & 0xFF;
    const int b = (color >> 16) & 0xFF;
    // A third of an integer sum never ends in exactly .5, so nearest-even rounding
    // reduces to plain nearest.
    const int gray = int(std::nearbyint((r + g + b) / 3.0));
    return gray | (gray << 8) | (gray << 16);
}
