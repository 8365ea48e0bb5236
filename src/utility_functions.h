// Nucleotide words and their numeric codes, and the map from a genome
// position back to an exon.
//
// A word of n letters is read as a base-4 number, first letter most
// significant, with the digits A = 0, T = 1, G = 2, C = 3. That digit order
// (not alphabetical) fixes the order of words in every table and result file.
// The same code numbers codons (n = 3, 0..63) and codon contexts (n = 6,
// 0..4095). Word lengths 1 to 15 give codes that fit a signed 32-bit integer.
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

// Word code of the n bytes at word (no terminator needed). A byte other than
// A, T, G, C takes the digit of the letter before it in the word (in ANGC the
// N counts as A); in the first position it counts as A. n <= 0 gives 0.
// Precondition: n <= 15.
int str2num(const char* word, int n);

// Writes the word of code into out (n letters and a terminating zero byte;
// out holds at least n + 1 bytes, or 1 byte when n <= 0). A negative code
// gives n letters A. The code is expected below 4^n.
void num2str(int code, int n, char* out);

// Folds a, t, g, c to upper case in the terminated string s, in place; every
// other byte stays as it is.
void lower2upper(char* s);

// Writes the reverse complement of the n bytes at src into dst. A source byte
// other than A, T, G, C leaves its destination byte untouched. No terminator
// is written.
void seq_rev_complement(const char* src, char* dst, int n);

// Zero-fills count bytes of buf; a count of 0 or less changes nothing.
void clear_string(char* buf, int count);

// Maps a genome position (a whole number held in a double) to the first exon
// whose cumulative length exceeds it, and the offset inside that exon.
// cum holds the running totals of the exon lengths for count exons. A
// position at or past the total length prints "upper_bound returned EOF" and
// aborts the process: callers never pass one.
void index2exon(double position, uint64_t& exon, uint64_t& offset,
                const uint64_t* cum, uint64_t count);

}  // namespace oligotally
