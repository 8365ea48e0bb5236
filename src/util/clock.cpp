/*
 * Reads the monotonic clock and the process's resource counters, joining split integer fields into
 * doubles; no state is kept between calls.
 */
#include "util/clock.h"

#include <sys/resource.h>
#include <time.h>

namespace oligotally {

double wall_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

process_usage usage_so_far() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    process_usage u;
    u.cpu_seconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                    static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    // Linux gives ru_maxrss in KiB, so 2048 becomes 2097152 bytes.
    u.peak_resident_bytes = static_cast<double>(ru.ru_maxrss) * 1024.0;
    return u;
}

}  // namespace oligotally
