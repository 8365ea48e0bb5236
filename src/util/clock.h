// The process's clocks: the monotonic wall clock, and the processor time and
// peak memory it has used so far.
#pragma once

namespace oligotally {

// Seconds on the monotonic clock (from an arbitrary origin): for intervals
// and deadlines.
double wall_seconds();

// What the process has used so far: processor seconds (user and system) and
// its peak resident memory in bytes.
struct process_usage {
    double cpu_seconds = 0;
    double peak_resident_bytes = 0;
};
process_usage usage_so_far();

}  // namespace oligotally
