#include "engine/random.h"

#include <cstdint>
#include <ctime>
#include <stdexcept>

namespace oligotally {

random_source::random_source(int64_t clock_seconds)
    : idum_(clock_seconds | (int64_t{1} << 31)) {
    // False for every seed: with bit 31 set the first generator is negative or at least 2^31,
    // above IM1.
    settled_ = settled();
}

random_source::state random_source::saved() const {
    if (end_ != head_) throw std::logic_error("random source saved with deviates drawn ahead");
    state st;
    st.idum = idum_;
    st.idum2 = idum2_;
    st.iy = iy_;
    for (int j = 0; j < NTAB; ++j) st.iv[j] = iv_[j];
    st.position = epoch_ + head_;
    return st;
}

void random_source::restore(const state& st) {
    idum_ = st.idum;
    idum2_ = st.idum2;
    iy_ = st.iy;
    for (int j = 0; j < NTAB; ++j) iv_[j] = st.iv[j];
    epoch_ = st.position & ~uint64_t{0xffffffff};
    // Position 2^32 + 5 gives epoch_ 2^32 and head_ 5.
    head_ = end_ = st.position - epoch_;
    settled_ = settled();
}

bool random_source::reachable(const state& st) {
    // The bound on iy keeps the table index in range: the largest, 2147483562, over NDIV =
    // 67108862 picks entry 31.
    if (st.idum == INT64_MIN || st.idum2 < 0 || st.iy < 0 || st.iy >= IM1) return false;
    for (const int64_t v : st.iv)
        if (v < 0 || v >= IM1) return false;
    return true;
}

namespace {

// Schrage's step of a multiplicative generator as ran2 takes it, for any
// 64-bit state (q r < m keeps every product in range): a state x > 0 goes to
// a (x mod q) - r (x / q), plus m when that is negative.
int64_t schrage_step(int64_t x, int64_t m, int64_t a, int64_t q, int64_t r) {
    const int64_t k = x / q;
    int64_t y = a * (x - k * q) - k * r;
    if (y < 0) y += m;
    return y;
}

}  // namespace

bool random_source::seed_in_range(int64_t clock_seconds) {
    const int64_t idum = clock_seconds | (int64_t{1} << 31);
    if (idum > 0) return schrage_step(idum, IM1, IA1, IQ1, IR1) >= 0;
    // A negative state sets both generators from its negation (never
    // INT64_MIN: bit 31 is set); the second one takes its first step at the
    // end of the first deviate.
    const int64_t start = -idum;
    return schrage_step(start, IM1, IA1, IQ1, IR1) >= 0 &&
           schrage_step(start, IM2, IA2, IQ2, IR2) >= 0;
}

int64_t random_source::clock_now() { return static_cast<int64_t>(std::time(nullptr)); }

bool random_source::settled() const {
    if (idum_ < 1 || idum_ >= IM1 || idum2_ < 0 || idum2_ >= IM2 || iy_ < 0 || iy_ >= IM1)
        return false;
    for (const int64_t v : iv_)
        if (v < 0 || v >= IM1) return false;
    return true;
}

// next() has already advanced head_ and end_, so only the generator state moves here.
double random_source::draw_one() {
    if (settled_) {
        uint64_t s = static_cast<uint64_t>(idum_), s2 = static_cast<uint64_t>(idum2_),
                 y = static_cast<uint64_t>(iy_);
        const double u = step(s, s2, y, iv_);
        idum_ = static_cast<int64_t>(s);
        idum2_ = static_cast<int64_t>(s2);
        iy_ = static_cast<int64_t>(y);
        return u;
    }
    const double u = static_cast<double>(textbook_ran2());
    settled_ = settled();
    return u;
}

uint64_t random_source::draw_unsettled(uint64_t at) {
    for (; end_ <= at && !settled_; ++end_) {
        ahead_[end_ % room] = static_cast<double>(textbook_ran2());
        settled_ = settled();
    }
    return end_;
}

float random_source::textbook_ran2() {
    int64_t& s = idum_;
    if (s <= 0) {
        s = s == 0 ? 1 : -s;
        idum2_ = s;
        for (int j = NTAB + 7; j >= 0; --j) {
            int64_t k = s / IQ1;
            s = IA1 * (s - k * IQ1) - k * IR1;
            if (s < 0) s += IM1;
            if (j < NTAB) iv_[j] = s;
        }
        iy_ = iv_[0];
    }
    int64_t k = s / IQ1;
    // Schrage's form: s = 53668 gives k = 1 and -12211, then 2147471352 once IM1 is added, which
    // is 40014 * 53668.
    s = IA1 * (s - k * IQ1) - k * IR1;
    if (s < 0) s += IM1;
    k = idum2_ / IQ2;
    idum2_ = IA2 * (idum2_ - k * IQ2) - k * IR2;
    if (idum2_ < 0) idum2_ += IM2;
    int64_t j = iy_ / NDIV;
    iy_ = iv_[j] - idum2_;
    iv_[j] = s;
    // From a settled state the difference is at least -2147483398, which becomes 164, so the
    // output stays positive.
    if (iy_ < 1) iy_ += IM1 - 1;
    float temp = static_cast<float>(AM * static_cast<double>(iy_));
    if (static_cast<double>(temp) > RNMX) return static_cast<float>(RNMX);
    return temp;
}

}  // namespace oligotally
