// Codon usage table: reading, translation, the letter map and the empirical
// codon usage.
#include "codon_usage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output_file.h"
#include "settings.h"
#include "utility_functions.h"

namespace oligotally {

namespace {

// Parses a table of 21 codon groups, translates codons to group symbols or indexes, and turns
// counted codons into each codon's share of its group. The functions keep no state between calls:
// the caller owns the table, the letter map and the counts. A table has to be read before
// fill_index_map, and make_codon_group_map needs both results. Counts build up over many sequences
// until set_codon_usage reads a template and writes the shares beside it.
std::string group_label(int g) { return "group " + std::to_string(g + 1); }

}  // namespace

void read_codon_usage(const std::string& path, codon_usage_table& table) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        throw run_error(status_file_error, "could not open codon_usage_filename: " + path + ": " +
                                               std::strerror(errno));
    // Closes the file before throwing and never returns; the code after each call relies on that.
    auto fail = [&](const std::string& why) {
        std::fclose(f);
        throw run_error(status_file_error, "Error: codon usage file " + path + ", " + why);
    };
    // Formatted field input: a field that cannot be read keeps the table's
    // content, and the rest of that header or entry is not read.
    for (int g = 0; g < amino_acid_groups; ++g) {
        char symbol = 0;
        int count = 0;
        // %c skips no blanks, so the symbol must be the very next byte. The newline ending each
        // format swallows any whitespace that follows and leaves the next read on a symbol or
        // codon. A blank at the start of the file arrives here as 0x20 and is refused.
        int got = std::fscanf(f, "%c %d\n", &symbol, &count);
        if (got >= 1) {
            unsigned char u = static_cast<unsigned char>(symbol);
            if (u < 0x21 || u > 0x7e) {
                char code[8];
                std::snprintf(code, sizeof code, "0x%02x", u);
                fail(group_label(g) + ": its symbol is byte " + code +
                     ", not a printable 7-bit character (the file must begin directly with "
                     "the first group's symbol)");
            }
            table.aa_letter[g] = symbol;
        }
        if (got == 2) {
            if (count > 6)
                fail(group_label(g) + " ('" + std::string(1, symbol) + "'): " +
                     std::to_string(count) + " codons, more than 6");
            table.num_codons[g] = count;
        }
        // When the header gave no count, this is the one the table held before the call, so the
        // table must come in initialised. A zero or negative count reads no entries.
        for (int j = 0; j < table.num_codons[g]; ++j) {
            char codon[64] = {};
            double freq = 0;
            int fields = std::fscanf(f, "%63s %lf\n", codon, &freq);
            if (fields >= 1) {
                if (std::strlen(codon) != 3)
                    fail(group_label(g) + " ('" + std::string(1, table.aa_letter[g]) +
                         "'), codon " + std::to_string(j + 1) + ": \"" + codon +
                         "\" is not a codon of exactly 3 letters");
                // Four bytes take the terminator along with the three letters.
                std::memcpy(table.codon[g][j], codon, 4);
            }
            if (fields == 2) table.freq[g][j] = freq;
        }
    }
    bool read_error = std::ferror(f) != 0;
    // Saved before fclose, which may overwrite errno.
    int err = errno;
    std::fclose(f);
    if (read_error)
        throw run_error(status_file_error,
                        "could not read codon_usage_filename: " + path + ": " + std::strerror(err));
}

void fill_index_map(const codon_usage_table& table, letter_map& index_map) {
    for (int g = 0; g < amino_acid_groups; ++g)
        index_map[static_cast<unsigned char>(table.aa_letter[g])] = g;
}

void nt2aa(const codon_usage_table& table, const char* nt, char* aa) {
    const size_t L = std::strlen(nt);
    for (size_t k = 0; 3 * k < L; ++k) {
        // A short tail is padded with zero bytes: ACGTA gives ACG, then TA and a zero, which
        // equals no three-letter codon. The array has no terminator, hence the comparison bounded
        // to 3.
        char c[3] = {nt[3 * k], 3 * k + 1 < L ? nt[3 * k + 1] : '\0',
                     3 * k + 2 < L ? nt[3 * k + 2] : '\0'};
        for (int g = 0; g < amino_acid_groups; ++g)
            for (int j = 0; j < table.num_codons[g]; ++j)
                if (std::strncmp(c, table.codon[g][j], 3) == 0) aa[k] = table.aa_letter[g];
    }
}

codon_group_map make_codon_group_map(const codon_usage_table& table,
                                     const letter_map& index_map) {
    codon_group_map groups;
    for (int code = 0; code < 64; ++code) {
        char nt[4];
        num2str(code, 3, nt);
        char aa = '\0';
        bool listed = false;
        for (int g = 0; g < amino_acid_groups; ++g)
            for (int j = 0; j < table.num_codons[g]; ++j)
                if (std::strncmp(nt, table.codon[g][j], 3) == 0) {
                    aa = table.aa_letter[g];
                    listed = true;
                }
        // The index goes through the symbol, not g, to agree with nt2aa followed by the map: if
        // groups 3 and 17 share a symbol, codons of both get 17.
        groups[static_cast<size_t>(code)] =
            listed ? static_cast<int8_t>(index_map[static_cast<unsigned char>(aa)]) : -1;
    }
    return groups;
}

void count_codons(std::string_view sequence, codon_counts& counts) {
    for (size_t o = 0; o + 3 <= sequence.size(); o += 3) {
        int code = 0;
        bool whole = true;
        for (size_t i = o; i < o + 3; ++i) {
            unsigned char c = static_cast<unsigned char>(sequence[i]);
            if (c == 'a' || c == 'c' || c == 'g' || c == 't')
                c = static_cast<unsigned char>(c - 'a' + 'A');
            int d = nt_digit(c);
            if (d < 0) whole = false;
            // Base 4, first letter highest: digits 1, 2, 3 give (1 * 4 + 2) * 4 + 3 = 27. A letter
            // without a digit adds 0, and whole keeps that code from being counted.
            code = code * 4 + (d < 0 ? 0 : d);
        }
        if (whole) ++counts[static_cast<size_t>(code)];
    }
}

void set_codon_usage(const codon_counts& counts, const std::string& template_path,
                     codon_usage_table& table) {
    read_codon_usage(template_path, table);
    const std::string out_path = template_path + "_EMPIRICAL";
    output_file out;
    if (!out.open(out_path, "w"))
        throw run_error(status_file_error, "could not open " + out_path + ": " + out.reason());
    char line[128];
    for (int g = 0; g < amino_acid_groups; ++g) {
        int len = std::snprintf(line, sizeof line, "%c %d\n", table.aa_letter[g],
                                table.num_codons[g]);
        out.write(line, static_cast<size_t>(len));
        if (table.num_codons[g] <= 0) continue;
        int64_t total = 0;
        for (int j = 0; j < table.num_codons[g]; ++j) {
            int64_t count = counts[static_cast<size_t>(str2num(table.codon[g][j], 3))];
            // freq holds raw counts until the group's total is known, then the second loop divides
            // them: counts 3 and 1 become 0.75 and 0.25.
            table.freq[g][j] = static_cast<double>(count);
            total += count;
        }
        for (int j = 0; j < table.num_codons[g]; ++j) {
            table.freq[g][j] /= static_cast<double>(total);
            len = std::snprintf(line, sizeof line, "%s\t%lf\n", table.codon[g][j],
                                table.freq[g][j]);
            out.write(line, static_cast<size_t>(len));
        }
    }
    if (!out.close()) {
        out.discard(false);
        throw run_error(status_file_error, "could not write " + out_path + ": " + out.reason());
    }
}

}  // namespace oligotally
