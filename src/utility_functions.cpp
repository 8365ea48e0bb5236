/*
 * Converts words to base-4 codes and back, folds and reverse-complements sequences, and locates
 * genome positions in exons. The functions share no state and work on the caller's buffers.
 * Lower-case text has to pass through lower2upper first, since the others match upper-case letters
 * only.
 */
#include "utility_functions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace oligotally {

int str2num(const char* word, int n) {
    // Unsigned arithmetic: the sum wraps like the 32-bit sum it stands for.
    uint32_t sum = 0;
    uint32_t digit = 0;
    for (int i = 0; i < n; ++i) {
        int d = nt_digit(static_cast<unsigned char>(word[i]));
        if (d >= 0) digit = static_cast<uint32_t>(d);
        // The first letter gets the highest place: ATG gives 0*16 + 1*4 + 2 = 6.
        sum += digit << (2 * (n - 1 - i));
    }
    return static_cast<int>(sum);
}

void num2str(int code, int n, char* out) {
    if (n <= 0) {
        out[0] = '\0';
        return;
    }
    // A is digit 0, so this fill supplies the leading places and the loop below may stop once code
    // reaches 0.
    for (int i = 0; i < n; ++i) out[i] = 'A';
    if (code >= 0) {
        for (int i = n - 1; i >= 0; --i) {
            out[i] = digit_nt(code % 4);
            code /= 4;
            if (code == 0) break;
        }
    }
    out[n] = '\0';
}

void lower2upper(char* s) {
    for (; *s; ++s) {
        switch (*s) {
            case 'a': *s = 'A'; break;
            case 't': *s = 'T'; break;
            case 'g': *s = 'G'; break;
            case 'c': *s = 'C'; break;
            default: break;
        }
    }
}

// The buffers must not overlap: in place, later reads would meet letters already replaced.
void seq_rev_complement(const char* src, char* dst, int n) {
    for (int i = 0; i < n; ++i) {
        switch (src[n - 1 - i]) {
            case 'A': dst[i] = 'T'; break;
            case 'T': dst[i] = 'A'; break;
            case 'G': dst[i] = 'C'; break;
            case 'C': dst[i] = 'G'; break;
            default: break;
        }
    }
}

void clear_string(char* buf, int count) {
    if (count > 0) std::memset(buf, 0, static_cast<size_t>(count));
}

void index2exon(double position, uint64_t& exon, uint64_t& offset,
                const uint64_t* cum, uint64_t count) {
    const uint64_t* end = cum + count;
    // Finds the first total strictly above position, so a position equal to a total opens the next
    // exon and empty exons are skipped. With totals 18, 39, 54, position 18 gives exon 1, offset
    // 0.
    const uint64_t* hit = std::upper_bound(
        cum, end, position,
        [](double p, uint64_t c) { return p < static_cast<double>(c); });
    if (hit == end) {
        std::printf("upper_bound returned EOF\n");
        std::fflush(stdout);
        std::abort();
    }
    exon = static_cast<uint64_t>(hit - cum);
    uint64_t p = static_cast<uint64_t>(position);
    offset = exon == 0 ? p : p - cum[exon - 1];
}

}  // namespace oligotally
