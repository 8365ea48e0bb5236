/*
 * Spells a word code out as letters, working from the last digit back: code 6 with n = 3 gives
 * ATG.
 */
#include "model/word_codes.h"

namespace oligotally {

void num2str(int code, int n, char* out) {
    if (n <= 0) {
        out[0] = '\0';
        return;
    }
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

}  // namespace oligotally
