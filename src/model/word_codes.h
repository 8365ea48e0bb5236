// Nucleotide words and their numeric codes.
//
// A word of n letters is read as a base-4 number, first letter most
// significant, with the digits A = 0, T = 1, G = 2, C = 3. That digit order
// (not alphabetical) fixes the order of words in every table and result file.
// The same code numbers codons (n = 3, 0..63) and codon contexts (n = 6,
// 0..4095). Only the four upper-case letters carry a digit: a word holding
// any other byte has no code, and is not counted wherever words are counted.
// Word lengths 1 to 15 give codes that fit a signed 32-bit integer.
#pragma once

#include <cstdint>

namespace oligotally {

// Digit of an upper-case nucleotide letter (A 0, T 1, G 2, C 3), or -1 for
// any other byte. Lower-case letters are not digits: fold them first.
inline int nt_digit(unsigned char letter) {
    switch (letter) {
        case 'A': return 0;
        case 'T': return 1;
        case 'G': return 2;
        case 'C': return 3;
        default: return -1;
    }
}

// Letter of a digit 0..3.
inline char digit_nt(int digit) { return "ATGC"[digit & 3]; }

// Word code of the n bytes at word (no terminator needed), or -1 when one of
// them is not A, T, G or C. n <= 0 gives 0 (the empty word).
// Precondition: n <= 15.
inline int str2num(const char* word, int n) {
    int32_t code = 0;
    for (int i = 0; i < n; ++i) {
        const int d = nt_digit(static_cast<unsigned char>(word[i]));
        if (d < 0) return -1;
        code = code * 4 + d;
    }
    return code;
}

// Writes the word of code into out (n letters and a terminating zero byte;
// out holds at least n + 1 bytes, or 1 byte when n <= 0). A negative code
// gives n letters A. The code is expected below 4^n.
void num2str(int code, int n, char* out);

}  // namespace oligotally
