#pragma once
// Account-group code tables of the two chart layouts (standard and medical
// corporation). The variables name the four-character KGROUP codes that the
// data module, the tax aggregation and the journal write path test accounts
// against, and the lines of the total lines in a trial-balance work array.
// They start with the standard layout (the medical-only codes hold their
// medical code until a layout is chosen) and change only in
// SetKGroupCodeTable, which the data module runs when a data set is opened.
//
// "****" matches no account group: the standard layout has no such group.
#include "foundation/RangeArray.h"

#include <QString>
#include <QtGlobal>

// Groups whose code is the same in both layouts (the four digits of the name).
#define TV_KGROUP_SAME_CODES(X)                                                                    \
    X(1100) X(1130) X(1180) X(1200) X(1280) X(1300) X(1310) X(1380) X(1390) X(1400) X(1410)     \
    X(1580) X(1600) X(1680) X(1700) X(1710) X(1780) X(1790) X(1800) X(1880) X(1900) X(2100)     \
    X(2180) X(2200) X(2280) X(2300) X(2380) X(2800) X(3100) X(3150) X(3200) X(3220) X(3270)     \
    X(3280) X(3300) X(3380) X(3320) X(3330) X(3340) X(3400) X(3410) X(3480) X(3500) X(3580)     \
    X(3600) X(3680) X(3800) X(3900) X(4100) X(4110) X(4800) X(5100) X(5200) X(5210) X(5250)     \
    X(5300) X(5400) X(5510) X(5520) X(5530) X(5580) X(5600) X(5680) X(5700) X(5780) X(5810)     \
    X(5820) X(5880) X(5900) X(6100) X(6180) X(7180) X(7280) X(7300) X(8180) X(8280) X(8300)     \
    X(9900)

// Groups of the medical-corporation layout only: (variable suffix, code).
// Some codes occur twice, told apart by the suffix.
#define TV_KGROUP_MEDICAL_CODES(X)                                                                 \
    X(Jk3450, 3450) X(Jk3460, 3460) X(Jk3470, 3470) X(Jk4115, 4115) X(Jk4180, 4180)               \
    X(Jk4215, 4215) X(Jk4280, 4280) X(Jk4315, 4315) X(Jk4380, 4380) X(Jk4480, 4480)               \
    X(Jk6110_1, 6110) X(Jk6110_2, 6110) X(Jk6120, 6120) X(Jk6180_1, 6180) X(Jk6130, 6130)         \
    X(Jk6210_1, 6210) X(Jk6180_2, 6180) X(Jk6220, 6220) X(Jk6210_2, 6210) X(Jk6230, 6230)         \
    X(Jk6280_1, 6280) X(Jk6280_2, 6280) X(Jk6310_1, 6310) X(Jk6310_2, 6310) X(Jk6380_1, 6380)     \
    X(Jk6380_2, 6380) X(Jk6410_1, 6410) X(Jk6410_2, 6410) X(Jk6480_1, 6480) X(Jk6480_2, 6480)     \
    X(Jk6510_1, 6510) X(Jk6510_2, 6510) X(Jk6580_1, 6580) X(Jk6580_2, 6580) X(Jk6610_1, 6610)     \
    X(Jk6610_2, 6610) X(Jk6680_1, 6680) X(Jk6680_2, 6680) X(Jk6710_1, 6710) X(Jk6710_2, 6710)     \
    X(Jk6780_1, 6780) X(Jk6780_2, 6780) X(Jk6810_1, 6810) X(Jk6810_2, 6810) X(Jk6880_1, 6880)     \
    X(Jk6880_2, 6880) X(Jk6900, 6900) X(Jk6950, 6950) X(Jk8300, 8300) X(Jk9280, 9280)             \
    X(Jk9380, 9380) X(Jk9480, 9480) X(Jk9580, 9580) X(Jk9600, 9600)

#define TV_KGROUP_DECLARE_SAME(n) extern QString KGroupCode##n;
#define TV_KGROUP_DECLARE_MEDICAL(suffix, n) extern QString KGroupCode##suffix;
TV_KGROUP_SAME_CODES(TV_KGROUP_DECLARE_SAME)
TV_KGROUP_MEDICAL_CODES(TV_KGROUP_DECLARE_MEDICAL)
#undef TV_KGROUP_DECLARE_SAME
#undef TV_KGROUP_DECLARE_MEDICAL

// Groups whose code differs by layout (standard / medical corporation).
extern QString KGroupCode6200; // "6200" / "6950"
extern QString KGroupCode7100; // "7100" / "7110"
extern QString KGroupCode7200; // "7200" / "7210"
extern QString KGroupCode8100; // "8100" / "8110"
extern QString KGroupCode8200; // "8200" / "8210"
extern QString KGroupCode8290; // "8290" / "8300"
extern QString KGroupCode8400; // "8400" / "9280"

// The same in every state; never assigned.
extern const QString KGroupCode5790;
extern const QString KGroupCode5685;
extern const QString KGroupCode5688;

// Leading total lines of a work array; account lines start at this index.
inline constexpr int KGroupLineCount = 51;
inline constexpr int KGroupLineCount_Medical = 61;

// Line number of each total line of the layout in the work array, by
// position 1..115; 0 when the layout has no such line.
using TKGroupRowTable = TRangeArray<quint16, 1, 115>;
extern TKGroupRowTable KGroupRowTable;

// Writes the row table and every code variable for the medical-corporation
// layout (true) or the standard layout (false). Cannot fail.
void SetKGroupCodeTable(bool medical);
