/*
 * Holds the process-wide random stream's state and advances it. Seeding with a clock of zero or
 * more leaves Rand_seed positive, so the next ran2 call skips the warm-up branch and starts from a
 * zero shuffle table, which later draws fill slot by slot.
 */
#include "random.h"

#include <ctime>

namespace oligotally {

int64_t Rand_seed = 0;
deviate_queue rand_ahead;

namespace {

constexpr int64_t IM1 = 2147483563;
constexpr int64_t IM2 = 2147483399;
constexpr int64_t IA1 = 40014;
constexpr int64_t IA2 = 40692;
constexpr int64_t IQ1 = 53668;
constexpr int64_t IQ2 = 52774;
constexpr int64_t IR1 = 12211;
constexpr int64_t IR2 = 3791;
constexpr int NTAB = 32;
constexpr int64_t NDIV = 1 + (IM1 - 1) / NTAB;
constexpr double AM = 1.0 / IM1;
constexpr double RNMX = 1.0 - 1.2e-7;

int64_t idum2 = 123456789;
int64_t iy = 0;
int64_t iv[NTAB] = {};

}  // namespace

void init_random_seed() {
    Rand_seed = static_cast<int64_t>(std::time(nullptr)) | (int64_t{1} << 31);
}

void seed_random_source(int64_t clock_seconds) {
    Rand_seed = clock_seconds | (int64_t{1} << 31);
    idum2 = 123456789;
    iy = 0;
    for (int64_t& entry : iv) entry = 0;
    // Drops deviates drawn ahead from the old stream. head may keep its value, because places are
    // taken modulo room.
    rand_ahead.count = 0;
}

float ran2(int64_t* state) {
    int64_t& s = *state;
    if (s <= 0) {
        s = s == 0 ? 1 : -s;
        idum2 = s;
        for (int j = NTAB + 7; j >= 0; --j) {
            int64_t k = s / IQ1;
            s = IA1 * (s - k * IQ1) - k * IR1;
            if (s < 0) s += IM1;
            if (j < NTAB) iv[j] = s;
        }
        iy = iv[0];
    }
    int64_t k = s / IQ1;
    s = IA1 * (s - k * IQ1) - k * IR1;
    if (s < 0) s += IM1;
    k = idum2 / IQ2;
    idum2 = IA2 * (idum2 - k * IQ2) - k * IR2;
    if (idum2 < 0) idum2 += IM2;
    int64_t j = iy / NDIV;
    iy = iv[j] - idum2;
    iv[j] = s;
    // The difference exceeds -IM2, so one addition brings iy into 1 .. IM1 - 1 and the next iy /
    // NDIV stays within 0 .. 31.
    if (iy < 1) iy += IM1 - 1;
    float temp = static_cast<float>(AM * static_cast<double>(iy));
    // Rounding to float can turn a value just under 1, as from iy = IM1 - 1, into exactly 1.
    if (static_cast<double>(temp) > RNMX) return static_cast<float>(RNMX);
    return temp;
}

}  // namespace oligotally
