#pragma once
// What the benchmarks share: the generated data sets and the peak memory.
#include <QString>

namespace bench {

inline constexpr int FiscalYear = 2024;
inline constexpr int Seed = 3;

// The demo data set of a size (journal lines of FiscalYear), generated on
// first use into the cache folder and reused while its marker says it was
// made with the same arguments from the current schema. Answers the folder holding tvacc2.fdb.
QString dataSetFolder(int lines);

// The embedded engine as the program runs it (the program's settings, not
// the tests' small cache), with the tests' private lock and sort folders.
// Before the first Firebird call.
void useProgramEngine();

// VmHWM of /proc/self/status, in MiB.
double peakRssMiB();
// Lets the peak start again from the current resident size.
void resetPeakRss();

} // namespace bench
