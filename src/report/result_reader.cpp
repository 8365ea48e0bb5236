// Reading the twenty result files of an earlier run back for the report, in
// either layout: their header and their word lines, and the report made
// from them. Finding the files a base stands for is report/result_sets.
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>
#include <system_error>

#include "io/result_files.h"
#include "report/report.h"
#include "report/result_file_names.h"
#include "report/result_reader.h"
#include "report/result_sets.h"
#include "model/settings.h"
#include "model/word_codes.h"
#include "util/error.h"

namespace oligotally {

namespace {

using result_reading::bad_file;
using result_reading::starts_with;
using result_reading::table_file;

// An empty field, a leading blank or a plus sign fails at once in from_chars. Comparing r.ptr with
// the end also rejects trailing text: "12x" stops at the x and gives false.
bool parse_whole(std::string_view s, int64_t& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parse_whole(std::string_view s, int32_t& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// from_chars also takes "inf" and "nan" here, so a mean, sd or z may come back infinite or NaN;
// analyse_table tests for both.
bool parse_whole(std::string_view s, double& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// Splits a line at tabs into fields (views into the line).
void split_tabs(std::string_view line, std::vector<std::string_view>& fields) {
    // Clearing keeps the vector's capacity from line to line. The views point into the caller's
    // line and go stale once open_file::next reads another.
    fields.clear();
    size_t b = 0;
    for (;;) {
        size_t e = line.find('\t', b);
        // The last field has no tab after it, so there is one field more than there are tabs: an
        // empty line gives one empty field, and a trailing tab an empty last one.
        if (e == std::string_view::npos) {
            fields.push_back(line.substr(b));
            return;
        }
        fields.push_back(line.substr(b, e - b));
        b = e + 1;
    }
}

// One result file read line by line; every failure names the file, the
// line and the reason.
struct open_file {
    std::FILE* file = nullptr;
    // Owned here but allocated and grown by getline, which is why the destructor uses std::free
    // and not delete.
    char* buf = nullptr;
    size_t cap = 0;
    unsigned long long line_number = 0;
    std::string path;
    // A view into buf, valid until the next call of next(), which may overwrite or move the
    // buffer. Text that must last longer is copied out, as read_header does for infile.
    std::string_view line;

    // When the open fails, bad_file throws out of the constructor. The destructor then does not
    // run, so fclose never gets the null pointer.
    explicit open_file(const std::string& p) : path(p) {
        file = std::fopen(p.c_str(), "r");
        if (file == nullptr) bad_file(p, 0, std::string("cannot be opened: ") + std::strerror(errno));
    }
    ~open_file() {
        std::fclose(file);
        std::free(buf);
    }
    // A copy would close the same FILE and free the same buffer a second time.
    open_file(const open_file&) = delete;
    open_file& operator=(const open_file&) = delete;

    // The next line without its line end; false at the end of the file.
    bool next() {
        // Cleared first so that an errno left by an earlier call is not reported as the reason of
        // this failure; if getline sets none, EIO stands in.
        errno = 0;
        const ssize_t got = ::getline(&buf, &cap, file);
        // getline returns -1 both at the end and on a read error, and the stream's flags tell them
        // apart. The line that failed was not counted yet, hence line_number + 1.
        if (got < 0) {
            if (std::ferror(file) || !std::feof(file))
                bad_file(path, line_number + 1, std::strerror(errno != 0 ? errno : EIO));
            return false;
        }
        size_t size = static_cast<size_t>(got);
        // A last line without '\n' is accepted as it is. A '\r' is not removed and stays part of
        // the line.
        if (size > 0 && buf[size - 1] == '\n') --size;
        line = std::string_view(buf, size);
        ++line_number;
        return true;
    }
    void need(const char* what) {
        if (!next()) bad_file(path, line_number + 1, std::string("ends before ") + what);
    }
    [[noreturn]] void bad(const std::string& reason) { bad_file(path, line_number, reason); }
};

// Reads the header lines of one file (the same in all twenty but for the
// position line) into h.
void read_header(open_file& f, result_files_header& h, int b, int c) {
    // The steps follow the order of the lines in the file. On return the next line to read is the
    // first word line, which both callers rely on.
    f.need("the infile= line");
    if (!starts_with(f.line, "infile=")) f.bad("not an oligotally result file (no infile= line)");
    h.infile = std::string(f.line.substr(7));
    f.need("the num_random_genomes= line");
    std::string_view l = f.line;
    if (!starts_with(l, "num_random_genomes=")) f.bad("no num_random_genomes= line");
    l.remove_prefix(19);
    const size_t tab = l.find('\t');
    // The layouts part here: the short one puts the shuffle rounds on this same line after a tab,
    // the long one has the number alone.
    if (tab != std::string_view::npos) {
        // Short layout: genomes, rounds, position, column header.
        h.long_layout = false;
        // "num_random_genomes=100<TAB>random_switch_coefficient=50" gives G = 100 and rounds = 50.
        // The prefixes are 19 and 26 characters long, and those numbers must change with the
        // texts.
        std::string_view rest = l.substr(tab + 1);
        if (!starts_with(rest, "random_switch_coefficient=") || !parse_whole(l.substr(0, tab), h.G) ||
            !parse_whole(rest.substr(26), h.rounds))
            f.bad("unreadable num_random_genomes= line");
        h.rounds_known = true;
        f.need("the position_frame= line");
        // This line ties the contents to the file's name: a table stored under another position's
        // name stops here.
        const std::string want = "position_frame=" + std::to_string(b) + "_" + std::to_string(c);
        if (f.line != want) f.bad("expected " + want);
        f.need("the column header");
        if (f.line != result_file_column_header()) f.bad("unexpected column header");
    } else {
        h.long_layout = true;
        if (!parse_whole(l, h.G)) f.bad("unreadable num_random_genomes= line");
        f.need("the use_reverse_complement= line");
        if (!starts_with(f.line, "use_reverse_complement=") ||
            !parse_whole(f.line.substr(23), h.reverse_complement))
            f.bad("no use_reverse_complement= line");
        h.rc_known = true;
    }
    // Zero passes. A negative G would break the field places and the loops over genomes that use
    // it.
    if (h.G < 0) f.bad("a negative number of randomised genomes");
}

// n is left out because read_header does not set it. The value a layout does not record keeps its
// default of 0 on both sides, so comparing rounds and reverse_complement works for either layout.
bool same_header(const result_files_header& a, const result_files_header& b) {
    return a.long_layout == b.long_layout && a.G == b.G && a.infile == b.infile &&
           a.rounds == b.rounds && a.reverse_complement == b.reverse_complement;
}

}  // namespace

// The word length is not in the header, so it is taken from the place of the first tab in the
// first word line: a tab at index 6 means n = 6. The word itself is checked later, in
// read_result_file.
result_files_header read_result_files_header(const std::string& base) {
    result_files_header h;
    open_file f(table_file(base, 0, 0));
    read_header(f, h, 0, 0);
    f.need("the first word line");
    const size_t tab = f.line.find('\t');
    // A line without a tab becomes length 0 and so fails the same range check.
    const size_t n = tab == std::string_view::npos ? 0 : tab;
    if (n < 1 || n > 15) f.bad("the first word line holds no word of 1 to 15 letters");
    h.n = static_cast<int>(n);
    return h;
}

// Expects h from read_result_files_header for the same base. The vectors are sized anew on each
// call, so t can be reused from table to table; after a throw it may be only partly filled.
void read_result_file(const std::string& base, const result_files_header& h, int b, int c,
                      report_table_input& t) {
    open_file f(table_file(base, b, c));
    result_files_header mine;
    read_header(f, mine, b, c);
    if (!same_header(mine, h))
        f.bad("its header differs from that of " + table_file(base, 0, 0));
    const uint64_t words = word_count(h.n);
    const int G = h.G;
    t.real.resize(words);
    t.mean.resize(words);
    t.sd.resize(words);
    t.p_upper.resize(words);
    t.z.resize(words);
    // -1 marks a count not known yet. An empty hits_lower tells analyse_table that the lower tail
    // is unknown, since it compares the size with the number of words.
    t.hits_upper.assign(words, -1);
    t.hits_lower.clear();
    if (h.long_layout) t.hits_lower.assign(words, 0);
    // The fields' places from the columns the files are written in.
    const bool short_layout = !h.long_layout;
    // The places depend on G as well as the layout, so they are worked out once here and hold for
    // each word line of this file.
    const size_t fields_per_line = result_line_fields(short_layout, G);
    const size_t word_at = result_field_place(short_layout, G, result_field::word);
    const size_t real_at = result_field_place(short_layout, G, result_field::real);
    const size_t genomes_at = result_field_place(short_layout, G, result_field::genome_counts);
    const size_t stat_at[4] = {result_field_place(short_layout, G, result_field::p_value),
                               result_field_place(short_layout, G, result_field::mean),
                               result_field_place(short_layout, G, result_field::std),
                               result_field_place(short_layout, G, result_field::z)};
    std::vector<std::string_view> fields;
    // The extra char starts as zero and ends the word, which the message below reads as a C
    // string.
    std::vector<char> word(static_cast<size_t>(h.n) + 1);
    for (uint64_t w = 0; w < words; ++w) {
        if (!f.next())
            bad_file(f.path, f.line_number + 1,
                     "ends after " + std::to_string(w) + " of " + std::to_string(words) +
                         " word lines");
        split_tabs(f.line, fields);
        // Checked before any field is indexed, so the places worked out above lie within the
        // vector.
        if (fields.size() != fields_per_line)
            f.bad("expected " + std::to_string(fields_per_line) + " fields, found " +
                  std::to_string(fields.size()));
        // The tables are indexed by word code and the word is not stored, so a line out of order
        // would put its numbers under another word.
        num2str(static_cast<int>(w), h.n, word.data());
        if (fields[word_at] != std::string_view(word.data(), static_cast<size_t>(h.n)))
            f.bad("expected the word " + std::string(word.data()) + " (words in code order)");
        if (!parse_whole(fields[real_at], t.real[w])) f.bad("unreadable real count");
        // Same order as stat_at: p-value, mean, std, z. The two arrays must change together.
        double* stat[4] = {&t.p_upper[w], &t.mean[w], &t.sd[w], &t.z[w]};
        for (int k = 0; k < 4; ++k)
            if (!parse_whole(fields[stat_at[k]], *stat[k]))
                f.bad("unreadable number '" + std::string(fields[stat_at[k]]) + "'");
        if (h.long_layout) {
            // A genome that ties with the real count goes into both tails. With a real count of 5
            // and random counts 3, 5 and 8, up is 2 and low is 2, so their sum can exceed G.
            int32_t up = 0, low = 0;
            for (int k = 0; k < G; ++k) {
                int32_t v;
                if (!parse_whole(fields[genomes_at + static_cast<size_t>(k)], v))
                    f.bad("unreadable count of randomised genome " + std::to_string(k + 1));
                up += v >= t.real[w];
                low += v <= t.real[w];
            }
            t.hits_upper[w] = up;
            t.hits_lower[w] = low;
        } else {
            // The count is won back from the rounded p-value: 0.2500 with G = 100 gives 25. It is
            // -1 when no single count fits.
            t.hits_upper[w] = static_cast<int32_t>(hits_from_pvalue(t.p_upper[w], G));
        }
    }
    // Even an empty line after the last word counts as one too many.
    if (f.next()) f.bad("more word lines than the " + std::to_string(words) + " of " +
                        std::to_string(h.n) + "-letter words");
    // A short file cannot tell b for every word: then no corrected p at all.
    for (int32_t v : t.hits_upper)
        if (v < 0) {
            // An empty vector makes analyse_table treat the upper tail as unknown, so no word gets
            // a corrected p or a q.
            t.hits_upper.clear();
            break;
        }
}

void report_from_result_files(const std::string& html_path, const std::string& given) {
    const std::string base = find_result_base(given, "-from");
    const result_files_header h = read_result_files_header(base);
    report_request r;
    r.html_path = html_path;
    r.title = base;
    r.n = h.n;
    r.G = h.G;
    // False here also covers the short layout, where the strands are unknown; the list of missing
    // items says so for the reader.
    r.reverse_complement = h.rc_known && h.reverse_complement != 0;
    auto& facts = r.run.facts;
    facts.emplace_back("Made from", "the result files " + base + "_0_0 ... " + base + "_3_4 (" +
                                        (h.long_layout ? "long" : "short") + " layout)");
    facts.emplace_back("Exon file (as the files name it)", h.infile);
    facts.emplace_back("Word length n", std::to_string(h.n));
    facts.emplace_back("Randomised genomes G", std::to_string(h.G));
    if (h.rounds_known) facts.emplace_back("Shuffle rounds per genome (-rs)", std::to_string(h.rounds));
    if (h.rounds_known) r.rounds = h.rounds;
    if (h.rc_known)
        facts.emplace_back("Strands counted", h.reverse_complement != 0
                                                  ? "both (-rc " + std::to_string(h.reverse_complement) + ")"
                                                  : "forward only");
    auto& missing = r.run.missing;
    missing.push_back(
        "Result files do not record the codon usage file, the exon count, checksums, seeds, "
        "attempts, time or memory, nor the chain diagnostics: give -report to the run itself "
        "to have them.");
    if (h.long_layout) {
        missing.push_back("The long layout does not record the shuffle rounds (-rs).");
    } else {
        missing.push_back(
            "The short layout holds no count per randomised genome, so the lower-tail p-value "
            "(p_lower) is left out.");
        missing.push_back("The short layout does not record whether both strands were counted (-rc).");
        // The same bound as in hits_from_pvalue, which returns -1 from 10,000 genomes on. Change
        // both together.
        if (h.G >= 10000)
            missing.push_back(
                "With 10,000 or more genomes the four decimals of the short layout's p-value "
                "cannot tell b, so the corrected p-value and the q-value are left out.");
    }
    // Holds base and h by reference, so it may be called only while this function runs. Tables are
    // read on demand, and an error in one of them surfaces from that call.
    r.load_table = [&base, &h](int b, int c, report_table_input& t) {
        read_result_file(base, h, b, c, t);
    };
    write_report(r);
}

}  // namespace oligotally
