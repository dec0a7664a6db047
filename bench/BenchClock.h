#pragma once
// What the benchmarks report beside their times: the CPU seconds of the whole
// process (every thread, the embedded engine's too) and the machine's load.
#include <sys/resource.h>

#include <cstdlib>

namespace bench {

inline double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Page faults the process has taken so far: under a virtual machine each
// costs far more than on bare metal, so a difference in time can be one in faults.
inline long minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// The one-minute load average, to read the figures by.
inline double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

} // namespace bench
