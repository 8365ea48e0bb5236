// What the processor running us can do: looked up once, by cpuid.
#include "util/cpu.h"

#if defined(__x86_64__)
#include <cpuid.h>

#include <cstring>
#endif

namespace oligotally {

namespace {

bool look_up_fast_pdep() {
#if defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    if ((ebx & (1u << 8)) == 0) return false;  // no BMI2
    unsigned max = 0, vendor[3] = {};
    __get_cpuid(0, &max, &vendor[0], &vendor[2], &vendor[1]);
    if (std::memcmp(vendor, "AuthenticAMD", 12) != 0) return true;
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
    const unsigned base = (eax >> 8) & 0xf;
    const unsigned family = base == 0xf ? base + ((eax >> 20) & 0xff) : base;
    return family >= 0x19;
#else
    return false;
#endif
}

}  // namespace

bool cpu_has_fast_pdep() {
    static const bool fast = look_up_fast_pdep();
    return fast;
}

}  // namespace oligotally
