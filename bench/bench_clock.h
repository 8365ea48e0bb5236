// Wall-clock seconds, peak memory and the machine's load, for the benchmarks.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace oligotally {

inline double now() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// Peak resident memory of this process so far, in MiB.
inline double peak_mib() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// The load averages over 1, 5 and 15 minutes, as uptime prints them.
inline std::string load_average() {
    double l[3] = {};
    if (getloadavg(l, 3) != 3) return "?";
    char b[64];
    std::snprintf(b, sizeof b, "%.2f, %.2f, %.2f", l[0], l[1], l[2]);
    return b;
}

}  // namespace oligotally
