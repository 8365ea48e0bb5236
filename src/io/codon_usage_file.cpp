// Codon usage files: the two layouts read, the empirical table written, and
// the run's codon groups from a file or a genetic code.
#include "io/codon_usage_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/genetic_codes.h"
#include "model/settings.h"
#include "model/word_codes.h"
#include "util/error.h"
#include "util/output_file.h"
#include "util/terminal.h"

namespace oligotally {

namespace {

std::string group_label(int g) { return "group " + std::to_string(g + 1); }

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A codon usage file read byte by byte with any lookahead, counting lines.
// Only what the table needs is read: a file can go on after its last group.
class table_text {
public:
    table_text(std::FILE* f, const std::string& path) : f_(f), path_(path) {}
    table_text(const table_text&) = delete;
    table_text& operator=(const table_text&) = delete;
    ~table_text() { std::fclose(f_); }

    // Ends the reading with the error why.
    [[noreturn]] void fail(const std::string& why) const {
        throw run_error(status_file_error, "Error: codon usage file " + path_ + ", " + why);
    }
    bool read_error() const { return std::ferror(f_) != 0; }

    // The byte k places ahead, EOF past the end of the file.
    int peek(size_t k = 0) {
        while (pos_ + k >= buf_.size()) {
            if (pos_ > (1u << 16)) {
                buf_.erase(0, pos_);
                pos_ = 0;
            }
            char chunk[4096];
            const size_t got = std::fread(chunk, 1, sizeof chunk, f_);
            if (got == 0) return EOF;
            buf_.append(chunk, got);
        }
        return static_cast<unsigned char>(buf_[pos_ + k]);
    }
    // The next byte, consumed. Every byte read is text: a control byte
    // other than a tab, a line feed or a carriage return ending a line ends
    // the reading.
    int get() {
        const int c = peek();
        if (c == EOF) return EOF;
        if ((c < 0x20 || c == 0x7f) && c != '\t' && c != '\n' &&
            !(c == '\r' && (peek(1) == '\n' || peek(1) == EOF)))
            fail(record_ + " (line " + std::to_string(line_) + ", byte offset " +
                 std::to_string(consumed_) + "): control byte " + control_text(c) +
                 ": a codon usage file holds text; the file is damaged or no codon usage file");
        ++pos_;
        ++consumed_;
        if (c == '\n') ++line_;
        return c;
    }
    // What the bytes being read belong to ("group 3", "row 5"), for errors.
    void set_record(std::string record) { record_ = std::move(record); }
    void skip_blanks() {
        while (is_blank(peek())) get();
    }
    // The next run of non-blank bytes, consumed.
    std::string word() {
        std::string w;
        while (peek() != EOF && !is_blank(peek())) w.push_back(static_cast<char>(get()));
        return w;
    }
    // The rest of the current line from here, not consumed: what an error
    // says it found.
    std::string rest_of_line() {
        std::string r;
        for (size_t k = 0; r.size() < 40; ++k) {
            const int c = peek(k);
            if (c == EOF || c == '\n') break;
            r.push_back(static_cast<char>(c));
        }
        while (!r.empty() && is_blank(static_cast<unsigned char>(r.back()))) r.pop_back();
        return r;
    }
    // The first line that holds more than blanks, not consumed.
    std::string first_filled_line() {
        size_t k = 0;
        while (is_blank(peek(k))) ++k;
        std::string l;
        for (; peek(k) != EOF && peek(k) != '\n'; ++k) l.push_back(static_cast<char>(peek(k)));
        return l;
    }
    int line() const { return line_; }

private:
    std::FILE* f_;
    std::string path_;
    static std::string control_text(int c) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02x", c);
        return std::string(code) + (c == 0 ? " (NUL)" : c == '\r' ? " (a carriage return not ending a line)" : "");
    }

    std::string buf_;
    size_t pos_ = 0;
    uint64_t consumed_ = 0;  // bytes consumed from the start of the file
    int line_ = 1;
    std::string record_ = "group 1";
};

std::string found(table_text& in) {
    const std::string r = in.rest_of_line();
    return in.peek() == EOF ? "the end of the file" : "\"" + r + "\"";
}

// A whole number (an optional sign, then digits) or a number as strtod reads
// one ("nan" and "-nan" included), the whole word and nothing else.
bool whole_number(const std::string& w, long& value) {
    if (w.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(w.c_str(), &end, 10);
    const size_t digits_from = (w[0] == '+' || w[0] == '-') ? 1 : 0;
    return end == w.c_str() + w.size() && w.size() > digits_from && errno == 0;
}
bool real_number(const std::string& w, double& value) {
    if (w.empty()) return false;
    char* end = nullptr;
    value = std::strtod(w.c_str(), &end);
    return end == w.c_str() + w.size();
}

// A zero byte would end the stored codon early: such a word is no codon.
bool holds_zero_byte(const std::string& w) { return w.find('\0') != std::string::npos; }

// A word as an error message shows it: at most 40 bytes, a zero byte as "\0".
std::string shown(const std::string& w) {
    std::string s;
    for (char c : w.substr(0, 40)) s += c == '\0' ? std::string("\\0") : std::string(1, c);
    return w.size() > 40 ? s + "..." : s;
}

// A codon as the table keeps it: U read as T (RNA codons).
void store_codon(const std::string& w, char* codon) {
    for (size_t i = 0; i < 3; ++i) codon[i] = w[i] == 'U' ? 'T' : w[i] == 'u' ? 't' : w[i];
    codon[3] = '\0';
}

std::string byte_code(unsigned char u) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02x", u);
    return code;
}

bool printable(unsigned char u) { return u >= 0x21 && u <= 0x7e; }

// "# 3": a group header of the tool's own layout whose symbol is '#'.
bool is_own_header(const std::string& line) {
    size_t i = 1;
    while (i < line.size() && is_blank(static_cast<unsigned char>(line[i]))) ++i;
    size_t j = line.size();
    while (j > i && is_blank(static_cast<unsigned char>(line[j - 1]))) --j;
    long count = 0;
    return j > i && whole_number(line.substr(i, j - i), count);
}

// The GCG layout of EMBOSS's cusp and CUTG's .cut files: comment lines
// beginning with '#', rows "codon amino-acid fraction [frequency number]".
bool is_gcg_layout(const std::string& first_line) {
    if (first_line.empty()) return false;
    if (first_line[0] == '#') return !is_own_header(first_line);
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < first_line.size()) {
        while (i < first_line.size() && is_blank(static_cast<unsigned char>(first_line[i]))) ++i;
        size_t j = i;
        while (j < first_line.size() && !is_blank(static_cast<unsigned char>(first_line[j]))) ++j;
        if (j > i) fields.push_back(first_line.substr(i, j - i));
        i = j;
    }
    if (fields.size() < 3 || fields[0].size() != 3 || fields[1].size() != 1) return false;
    return fields[0].find_first_not_of("ACGTUacgtu") == std::string::npos;
}

// The tool's own layout: per group a header "<symbol> <count>", then count
// entries "<codon> <frequency>", separated by any blanks, tabs and line ends.
void read_own_layout(table_text& in, codon_usage_table& table) {
    for (int g = 0; g < amino_acid_groups; ++g) {
        in.set_record(group_label(g));
        // The symbol is the next byte, whatever it is: the file must begin
        // with the first group's symbol.
        const int line = in.line();
        const int c = in.get();
        if (c == EOF) return;  // fewer than 21 groups: read as far as it goes
        const unsigned char symbol = static_cast<unsigned char>(c);
        const std::string sym(1, static_cast<char>(symbol));
        if (!printable(symbol))
            in.fail(group_label(g) + ": its symbol is byte " + byte_code(symbol) +
                    ", not a printable 7-bit character (the file must begin directly with "
                    "the first group's symbol)");
        const std::string header = sym + in.rest_of_line();
        in.skip_blanks();
        const int count_line = in.line();
        const std::string what = count_line == line ? "\"" + header + "\"" : found(in);
        long count = 0;
        if (!whole_number(in.word(), count))
            in.fail("line " + std::to_string(line) + ": expected the header of " + group_label(g) +
                    ", \"<symbol> <number of codons>\" (as \"A 4\"), found " + what);
        if (count > max_group_codons)
            in.fail(group_label(g) + " ('" + std::string(1, static_cast<char>(symbol)) + "'): " +
                 std::to_string(count) + " codons, more than " + std::to_string(max_group_codons));
        table.aa_letter[g] = static_cast<char>(symbol);
        table.num_codons[g] = static_cast<int>(count);
        in.skip_blanks();
        for (int j = 0; j < table.num_codons[g]; ++j) {
            const std::string label = group_label(g) + " ('" +
                                      std::string(1, static_cast<char>(symbol)) + "'), codon " +
                                      std::to_string(j + 1);
            if (in.peek() == EOF)
                in.fail("line " + std::to_string(in.line()) + ": expected codon " +
                     std::to_string(j + 1) + " of the " + std::to_string(count) + " of " +
                     group_label(g) + " ('" + std::string(1, static_cast<char>(symbol)) +
                     "'), found the end of the file");
            const int codon_line = in.line();
            const std::string codon = in.word();
            if (codon.size() != 3 || holds_zero_byte(codon))
                in.fail(label + ": \"" + shown(codon) + "\" is not a codon of exactly 3 letters");
            store_codon(codon, table.codon[g][j]);
            in.skip_blanks();
            const int freq_line = in.line();
            const std::string freq_found = found(in);
            double freq = 0;
            if (!real_number(in.word(), freq))
                in.fail("line " + std::to_string(codon_line) + ": expected the frequency of codon " +
                        codon + " (" + label + "), found " + freq_found +
                        (freq_line != codon_line && in.peek() != EOF && freq_found != "the end of the file"
                             ? " on line " + std::to_string(freq_line)
                             : ""));
            table.freq[g][j] = freq;
            in.skip_blanks();
        }
    }
}

void read_gcg_layout(table_text& in, codon_usage_table& table) {
    int groups = 0;
    int rows = 0;
    in.set_record("the comments");
    while (true) {
        in.skip_blanks();
        if (in.peek() == EOF) return;
        const std::string where = "line " + std::to_string(in.line());
        if (in.peek() == '#') {  // a comment
            in.set_record("a comment");
            while (in.peek() != EOF && in.peek() != '\n') in.get();
            continue;
        }
        in.set_record("row " + std::to_string(++rows));
        const std::string row = in.rest_of_line();
        std::vector<std::string> fields;
        while (in.peek() != EOF && in.peek() != '\n') {
            std::string w = in.word();
            if (!w.empty()) fields.push_back(std::move(w));
            while (in.peek() != '\n' && is_blank(in.peek())) in.get();
        }
        const std::string expected = " (a row is \"<codon> <amino acid> <fraction> [<frequency> "
                                     "<number>]\", as \"GCA A 0.228 15.8 1234\"), found \"" +
                                     row + "\"";
        if (fields.size() < 3 || fields.size() > 5)
            in.fail(where + ": expected a codon row" + expected);
        if (fields[0].size() != 3 || holds_zero_byte(fields[0]))
            in.fail(where + ": \"" + shown(fields[0]) + "\" is not a codon of exactly 3 letters");
        if (fields[1].size() != 1 || !printable(static_cast<unsigned char>(fields[1][0])))
            in.fail(where + ": \"" + fields[1] +
                 "\" is not an amino acid symbol (one printable 7-bit character)");
        double fraction = 0;
        for (size_t k = 2; k < fields.size(); ++k) {
            double v = 0;
            if (!real_number(fields[k], v)) in.fail(where + ": expected a number" + expected);
            if (k == 2) fraction = v;
        }
        // Groups in the order their symbols first appear.
        const char symbol = fields[1][0];
        int g = 0;
        while (g < groups && table.aa_letter[g] != symbol) ++g;
        if (g == groups) {
            if (groups == amino_acid_groups)
                in.fail(where + ": amino acid '" + std::string(1, symbol) + "' would be group " +
                        std::to_string(amino_acid_groups + 1) + ", more than " +
                        std::to_string(amino_acid_groups));
            table.aa_letter[g] = symbol;
            table.num_codons[g] = 0;
            ++groups;
        }
        // A codon listed again belongs to its later listing.
        char codon[4];
        store_codon(fields[0], codon);
        for (int h = 0; h < groups; ++h)
            for (int k = 0; k < table.num_codons[h]; ++k)
                if (std::strcmp(table.codon[h][k], codon) == 0) {
                    for (int m = k; m + 1 < table.num_codons[h]; ++m) {
                        std::memcpy(table.codon[h][m], table.codon[h][m + 1], 4);
                        table.freq[h][m] = table.freq[h][m + 1];
                    }
                    --table.num_codons[h];
                    --k;
                }
        const int j = table.num_codons[g];
        if (j == max_group_codons)
            in.fail(where + ": amino acid '" + std::string(1, symbol) + "' has more than " +
                 std::to_string(max_group_codons) + " codons");
        std::memcpy(table.codon[g][j], codon, 4);
        table.freq[g][j] = fraction;
        table.num_codons[g] = j + 1;
    }
}

}  // namespace

void read_codon_usage(const std::string& path, codon_usage_table& table) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        throw run_error(status_file_error, "could not open codon_usage_filename: " + path + ": " +
                                               std::strerror(errno));
    table_text in(f, path);
    errno = 0;
    if (is_gcg_layout(in.first_filled_line()))
        read_gcg_layout(in, table);
    else
        read_own_layout(in, table);
    const int err = errno;
    if (in.read_error())
        throw run_error(status_file_error,
                        "could not read codon_usage_filename: " + path + ": " + std::strerror(err));
}

void warn_unlisted_codons(const std::string& source, const codon_usage_table& table) {
    const std::vector<std::string> unlisted = unlisted_codons(table);
    if (unlisted.empty()) return;
    std::string list;
    for (const std::string& codon : unlisted) list += (list.empty() ? "" : " ") + codon;
    print_message("Warning: " + source + " lists " + std::to_string(unlisted.size()) +
                  " of the 64 codons in no group (" + list + "): " +
                  (unlisted.size() == 1 ? "it is" : "they are") + " never exchanged");
}

void write_empirical_codon_usage(const codon_counts& counts, const std::string& out_path,
                                 codon_usage_table& table, const std::string& temporary) {
    output_file out;
    if (!out.open(out_path, "w", temporary))
        throw run_error(status_file_error, "could not open " + out_path + ": " + out.reason());
    char line[128];
    for (int g = 0; g < amino_acid_groups; ++g) {
        int len = std::snprintf(line, sizeof line, "%c %d\n", table.aa_letter[g],
                                table.num_codons[g]);
        out.write(line, static_cast<size_t>(len));
        if (table.num_codons[g] <= 0) continue;
        int64_t total = 0;
        for (int j = 0; j < table.num_codons[g]; ++j) {
            // A codon written with other letters than A, C, G, T is never counted.
            const int code = str2num(table.codon[g][j], 3);
            const int64_t count = code < 0 ? 0 : counts[static_cast<size_t>(code)];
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
    if (!out.close())
        throw run_error(status_file_error, "could not write " + out_path + ": " + out.reason());
}

void load_codon_groups(const run_settings& s, codon_usage_table& table) {
    if (s.genetic_code != 0) {
        const genetic_code* code = find_genetic_code(s.genetic_code);
        if (code == nullptr)  // the settings check refuses this first
            throw run_error(status_bad_settings,
                            "Error: -gc " + std::to_string(s.genetic_code) + ": no such genetic code");
        genetic_code_groups(*code, table);
    } else {
        read_codon_usage(s.codon_usage_filename, table);
    }
}

std::string codon_groups_source(const run_settings& s) {
    return s.genetic_code != 0 ? "genetic code " + std::to_string(s.genetic_code)
                               : "codon usage file " + s.codon_usage_filename;
}

}  // namespace oligotally
