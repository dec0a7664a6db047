/*
 * Holds the account-group codes and the row table as plain globals and rewrites them together when
 * the chart layout changes. The code lists come from the header's macros, so definitions and
 * assignments here expand the same lists as the declarations there. Both layouts' row values are
 * compile-time constants; makeRowTable copies one set into the global at start-up and again on
 * each switch. A switch to the medical layout ends by copying three codes from medical-only
 * variables, which must be assigned by then.
 */
#include "trialbalance/KGroupCodeTable.h"

#include <array>

#define TV_KGROUP_DEFINE_SAME(n) QString KGroupCode##n = QStringLiteral(#n);
// Before a layout is chosen the medical-only variables hold their medical code.
#define TV_KGROUP_DEFINE_MEDICAL(suffix, n) QString KGroupCode##suffix = QStringLiteral(#n);
TV_KGROUP_SAME_CODES(TV_KGROUP_DEFINE_SAME)
TV_KGROUP_MEDICAL_CODES(TV_KGROUP_DEFINE_MEDICAL)
#undef TV_KGROUP_DEFINE_SAME
#undef TV_KGROUP_DEFINE_MEDICAL

QString KGroupCode6200 = QStringLiteral("6200");
QString KGroupCode7100 = QStringLiteral("7100");
QString KGroupCode7200 = QStringLiteral("7200");
QString KGroupCode8100 = QStringLiteral("8100");
QString KGroupCode8200 = QStringLiteral("8200");
QString KGroupCode8290 = QStringLiteral("8290");
QString KGroupCode8400 = QStringLiteral("8400");

// The extern declarations in the header give these constants external linkage; const alone would
// keep them private to one source file.
const QString KGroupCode5790 = QStringLiteral("5790");
const QString KGroupCode5685 = QStringLiteral("5685");
const QString KGroupCode5688 = QStringLiteral("5688");

namespace {

using RowValues = std::array<quint16, TKGroupRowTable::Count>;

// Positions 1..115, ten to a line.
constexpr RowValues StandardRows = {
    1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  //
    6,  6,  7,  7,  8,  8,  9,  9,  10, 10, //
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, //
    16, 16, 17, 17, 18, 18, 19, 19, 20, 20, //
    21, 21, 22, 22, 0,  0,  0,  23, 23, 24, //
    24, 25, 25, 26, 26, 27, 27, 0,  0,  0,  //
    0,  0,  0,  0,  28, 28, 29, 29, 30, 30, //
    31, 31, 32, 32, 33, 33, 34, 34, 35, 35, //
    36, 36, 37, 37, 38, 38, 0,  0,  0,  0,  //
    0,  0,  0,  0,  0,  39, 39, 40, 40, 41, //
    41, 42, 42, 43, 43, 44, 44, 0,  45, 45, //
    0,  0,  0,  0,  0,
};

constexpr RowValues MedicalRows = {
    1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  //
    6,  6,  7,  7,  8,  8,  9,  9,  10, 10, //
    11, 11, 12, 12, 13, 13, 0,  0,  14, 14, //
    15, 15, 0,  0,  0,  0,  16, 16, 0,  0,  //
    0,  0,  17, 17, 18, 19, 20, 21, 21, 22, //
    22, 0,  0,  23, 23, 24, 24, 25, 26, 27, //
    28, 29, 30, 31, 32, 32, 0,  0,  0,  0,  //
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  //
    0,  32, 33, 33, 0,  42, 34, 35, 36, 37, //
    38, 39, 40, 41, 42, 43, 43, 44, 44, 45, //
    45, 46, 46, 47, 47, 0,  48, 48, 0,  0,  //
    49, 50, 51, 52, 53,
};

TKGroupRowTable makeRowTable(const RowValues &values)
{
    TKGroupRowTable table;
    // Positions count from 1 but the array from 0, so position 45 reads element 44: 0 in the
    // standard values, 18 in the medical ones.
    for (int pos = TKGroupRowTable::Low; pos <= TKGroupRowTable::High; ++pos)
        table[pos] = values[static_cast<std::size_t>(pos - TKGroupRowTable::Low)];
    return table;
}

} // namespace

TKGroupRowTable KGroupRowTable = makeRowTable(StandardRows);

// Takes no lock, so no other thread may read the codes or the row table while it runs.
void SetKGroupCodeTable(bool medical)
{
    KGroupRowTable = makeRowTable(medical ? MedicalRows : StandardRows);

    // The shared codes are written again so that every layout switch leaves
    // the whole table in a known state.
#define TV_KGROUP_ASSIGN_SAME(n) KGroupCode##n = QStringLiteral(#n);
    TV_KGROUP_SAME_CODES(TV_KGROUP_ASSIGN_SAME)
#undef TV_KGROUP_ASSIGN_SAME

    KGroupCode7100 = medical ? QStringLiteral("7110") : QStringLiteral("7100");
    KGroupCode7200 = medical ? QStringLiteral("7210") : QStringLiteral("7200");
    KGroupCode8100 = medical ? QStringLiteral("8110") : QStringLiteral("8100");
    KGroupCode8200 = medical ? QStringLiteral("8210") : QStringLiteral("8200");

    const QString none = QStringLiteral("****");
#define TV_KGROUP_ASSIGN_MEDICAL(suffix, n) KGroupCode##suffix = medical ? QStringLiteral(#n) : none;
    TV_KGROUP_MEDICAL_CODES(TV_KGROUP_ASSIGN_MEDICAL)
#undef TV_KGROUP_ASSIGN_MEDICAL

    // Last: the variables that take a medical-only group's code, so each copy
    // sees the value just assigned to its source.
    if (medical) {
        // After a standard layout the sources hold "****"; copied before the expansion above, 6200
        // would become "****" instead of "6950".
        KGroupCode6200 = KGroupCodeJk6950;
        KGroupCode8290 = KGroupCodeJk8300;
        KGroupCode8400 = KGroupCodeJk9280;
    } else {
        KGroupCode6200 = QStringLiteral("6200");
        KGroupCode8290 = QStringLiteral("8290");
        KGroupCode8400 = QStringLiteral("8400");
    }
}
