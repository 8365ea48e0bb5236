#include "engine/random.h"

#include <ctime>
#include <stdexcept>

namespace oligotally {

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

}  // namespace

random_source::random_source(int64_t clock_seconds)
    : idum_(clock_seconds | (int64_t{1} << 31)) {}

random_source::state random_source::saved() const {
    if (count_ != 0) throw std::logic_error("random source saved with deviates drawn ahead");
    state st;
    st.idum = idum_;
    st.idum2 = idum2_;
    st.iy = iy_;
    for (int j = 0; j < NTAB; ++j) st.iv[j] = iv_[j];
    st.position = head_;
    return st;
}

void random_source::restore(const state& st) {
    idum_ = st.idum;
    idum2_ = st.idum2;
    iy_ = st.iy;
    for (int j = 0; j < NTAB; ++j) iv_[j] = st.iv[j];
    head_ = st.position;
    count_ = 0;
}

int64_t random_source::clock_now() { return static_cast<int64_t>(std::time(nullptr)); }

float random_source::ran2() {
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
    s = IA1 * (s - k * IQ1) - k * IR1;
    if (s < 0) s += IM1;
    k = idum2_ / IQ2;
    idum2_ = IA2 * (idum2_ - k * IQ2) - k * IR2;
    if (idum2_ < 0) idum2_ += IM2;
    int64_t j = iy_ / NDIV;
    iy_ = iv_[j] - idum2_;
    iv_[j] = s;
    if (iy_ < 1) iy_ += IM1 - 1;
    float temp = static_cast<float>(AM * static_cast<double>(iy_));
    if (static_cast<double>(temp) > RNMX) return static_cast<float>(RNMX);
    return temp;
}

}  // namespace oligotally
