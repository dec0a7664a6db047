#include "tax/ZeiCodeRow.h"

namespace {

struct CodeBlock {
    int firstCode;
    int lastCode;
    int firstRow; // rows run on with the codes
};

// Rows were handed out as codes were added over the years: a block of codes
// keeps its run of rows, and codes added later got rows at the end.
constexpr CodeBlock Blocks[] = {
    {110, 115, 1},  {116, 116, 84}, {120, 120, 7},  {130, 130, 8},  {140, 140, 9},
    {150, 150, 10}, {210, 210, 11}, {220, 220, 12}, {230, 230, 13}, {240, 240, 14},
    {250, 250, 15}, {310, 315, 16}, {316, 316, 85}, {320, 320, 22}, {330, 330, 23},
    {340, 340, 24}, {350, 350, 25}, {410, 410, 26}, {420, 420, 27}, {430, 430, 28},
    {440, 440, 29}, {450, 450, 30}, {511, 513, 31}, {514, 516, 94}, {521, 523, 34},
    {531, 533, 37}, {540, 540, 40}, {551, 553, 88}, {561, 563, 41}, {564, 566, 97},
    {571, 573, 44}, {581, 583, 91}, {610, 615, 47}, {616, 616, 86}, {620, 620, 53},
    {630, 635, 54}, {636, 636, 87}, {640, 640, 60}, {711, 713, 61}, {714, 716, 100},
    {721, 723, 64}, {724, 726, 78}, {731, 733, 67}, {761, 763, 70}, {764, 766, 103},
    {771, 773, 73}, {774, 776, 81}, {810, 810, 76}, {910, 910, 77},
};

} // namespace

int GetZeiCodeRow(int taxCode)
{
    for (const CodeBlock &b : Blocks) {
        if (taxCode >= b.firstCode && taxCode <= b.lastCode)
            return b.firstRow + (taxCode - b.firstCode);
    }
    return 0;
}
