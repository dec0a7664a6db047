#pragma once
// Grey of a colour for monochrome printing and disabled drawing.
// Colours are 0x00BBGGRR values.
#include <QtGlobal>

// White and black stay; otherwise the average of red, green and blue (rounded
// to the nearest integer) in all three components. A value that is no plain
// RGB colour (a system colour or anything beyond 0xFFFFFF) gives 0x808080.
qint32 ColorToGray(qint32 color);
