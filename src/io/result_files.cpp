// The twenty result files and the randomised exon files.
#include "io/result_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "util/paths.h"
#include "util/output_file.h"
#include "engine/word_statistics.h"
#include "engine/word_counts.h"
#include "util/error.h"

namespace oligotally {

namespace {

// Appends text to a file's buffer and hands full buffers to the file.
class text_buffer {
public:
    // The 4096 bytes beyond limit take the text that runs past it before the next spill, so the
    // buffer seldom has to grow. out is held by reference and must outlive this object.
    explicit text_buffer(output_file& out) : out_(out) { buf_.reserve(limit + 4096); }

    void add(std::string_view s) {
        buf_.append(s);
        spill();
    }
    void add(int32_t v) {
        // The longest value, -2147483648, takes 11 characters, so to_chars always has room. There
        // is no spill here; the next string or line end checks the buffer's size.
        char tmp[16];
        auto res = std::to_chars(tmp, tmp + sizeof tmp, v);
        buf_.append(tmp, static_cast<size_t>(res.ptr - tmp));
    }
    // As printf's "%.4f" prints it, infinities and not-a-number included.
    void add_fixed4(double v) {
        // The sign comes from signbit because a not-a-number compares false with everything, so a
        // test such as v < 0 would lose it.
        if (std::isnan(v)) {
            buf_.append(std::signbit(v) ? "-nan" : "nan");
        } else if (std::isinf(v)) {
            buf_.append(std::signbit(v) ? "-inf" : "inf");
        } else {
            // The largest double has 309 digits before the point; with a sign, the point and four
            // decimals that makes 315 characters, so 400 always suffice.
            char tmp[400];
            auto res = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, 4);
            buf_.append(tmp, static_cast<size_t>(res.ptr - tmp));
        }
    }
    void end_line() {
        buf_.push_back('\n');
        spill();
    }
    // No destructor does this, so the owner must call it after the last line and before closing
    // the file, or the text still held here is lost.
    void flush() {
        out_.write(buf_);
        buf_.clear();
    }

private:
    static constexpr size_t limit = 1 << 20;
    void spill() {
        if (buf_.size() >= limit) flush();
    }
    output_file& out_;
    std::string buf_;
};

// The order here is the order written: the word lines, the field count and the field places all
// follow it, so a column is moved or added in this table alone. Only the short layout prints a
// header line, so these names do not appear in a long file.
constexpr result_column long_columns[] = {
    {result_field::word, "nmer"},       {result_field::real, "Nreal"},
    {result_field::genome_counts, "Nrand_g"},
    {result_field::p_value, "pval"},    {result_field::mean, "Nrand"},
    {result_field::std, "std"},         {result_field::z, "Zscore"},
};
constexpr result_column short_columns[] = {
    {result_field::word, "nmer"},    {result_field::real, "Nreal"}, {result_field::p_value, "pval"},
    {result_field::mean, "Nrand"},   {result_field::std, "std"},    {result_field::z, "Zscore"},
};

}  // namespace

std::span<const result_column> result_file_columns(bool short_layout) {
    if (short_layout) return short_columns;
    return long_columns;
}

std::string result_file_column_header() {
    std::string h;
    for (const result_column& c : result_file_columns(true)) {
        if (!h.empty()) h += '\t';
        h += c.name;
    }
    return h;
}

// The long layout with G = 10 has 6 single fields and 10 counts, 16 in all; the short layout has 6
// whatever G is. A negative G counts as 0, as it does when the files are written.
size_t result_line_fields(bool short_layout, int G) {
    size_t fields = 0;
    for (const result_column& c : result_file_columns(short_layout))
        fields += c.field == result_field::genome_counts ? static_cast<size_t>(std::max(G, 0)) : 1;
    return fields;
}

// Adds up the widths of the columns before f. In the long layout with G = 10, p_value is at 2 + 10
// = 12, from 0. The short layout has no genome_counts column, so asking for it gives npos.
size_t result_field_place(bool short_layout, int G, result_field f) {
    size_t place = 0;
    for (const result_column& c : result_file_columns(short_layout)) {
        if (c.field == f) return place;
        place += c.field == result_field::genome_counts ? static_cast<size_t>(std::max(G, 0)) : 1;
    }
    return std::string::npos;
}

void write_result_files(const run_settings& s, const int32_t* real, const int32_t* rand,
                        const word_statistics& stats, uint64_t stride) {
    const int n = s.nmer_size;
    const uint64_t words = word_count(n);
    // Distance between two genomes' tables in rand, counted in int32_t cells and not in bytes.
    const uint64_t cells = stride != 0 ? stride : words * cells_per_word;
    const int G = s.num_random_genomes;
    // A negative G becomes 0 before the conversion; converted directly it would turn into a huge
    // loop bound.
    const uint64_t genomes = G > 0 ? static_cast<uint64_t>(G) : 0;
    std::vector<char> nmer_vec;
    prepare_nmer_vec(n, nmer_vec);
    // The twenty files appear together, or none of them.
    std::optional<output_batch> own;
    // When a batch is already open, the files are left to it and nothing is committed here; its
    // owner decides when they appear.
    if (open_output_batch.load() == nullptr) own.emplace();
    // Each word takes its n letters and a zero byte: with n = 6, word 2 starts at offset 14. The
    // zero byte matters, since the string_view made from the pointer below reads up to it.
    const size_t width = n > 0 ? static_cast<size_t>(n) + 1 : 1;

    for (int b = 0; b < 4; ++b) {
        for (int c = 0; c < 5; ++c) {
            const std::string path =
                s.out_filename + "_" + std::to_string(b) + "_" + std::to_string(c);
            output_file out;
            if (!out.open(path, "w"))
                throw run_error(status_file_error, "Could not open out_fid file " + path + ": " +
                                                       out.reason() + missing_directory_note(path));
            text_buffer t(out);
            t.add("infile=");
            t.add(exon_source_name(s));
            t.end_line();
            if (s.short_output) {
                t.add("num_random_genomes=");
                t.add(G);
                t.add("\trandom_switch_coefficient=");
                t.add(static_cast<int32_t>(s.random_switches));
                t.end_line();
                t.add("position_frame=");
                t.add(b);
                t.add("_");
                t.add(c);
                t.end_line();
                t.add(result_file_column_header());
                t.end_line();
            } else {
                t.add("num_random_genomes=");
                t.add(G);
                t.end_line();
                t.add("use_reverse_complement=");
                t.add(s.reverse_complement);
                t.end_line();
            }
            const std::span<const result_column> columns = result_file_columns(s.short_output);
            for (uint64_t w = 0; w < words; ++w) {
                // The same index serves the real counts, each genome's table and the statistics
                // arrays, so all of them must share one cell layout.
                const uint64_t cell = cell_index(w, static_cast<uint64_t>(b), static_cast<uint64_t>(c));
                bool first = true;
                for (const result_column& col : columns) {
                    // Handled apart from the switch because this column is G fields wide. With no
                    // genomes it writes neither a field nor a tab, so the line gets no empty
                    // field.
                    if (col.field == result_field::genome_counts) {
                        // G fields, none when G is 0.
                        for (uint64_t k = 0; k < genomes; ++k) {
                            if (!first) t.add("\t");
                            t.add(rand[k * cells + cell]);
                            first = false;
                        }
                        continue;
                    }
                    if (!first) t.add("\t");
                    first = false;
                    switch (col.field) {
                    case result_field::word: t.add(std::string_view(nmer_vec.data() + w * width)); break;
                    case result_field::real: t.add(real[cell]); break;
                    case result_field::p_value: t.add_fixed4(stats.nmer_pval[cell]); break;
                    case result_field::mean: t.add_fixed4(stats.nmer_mean[cell]); break;
                    case result_field::std: t.add_fixed4(stats.nmer_std[cell]); break;
                    case result_field::z: t.add_fixed4(stats.nmer_zscore[cell]); break;
                    // Not reached, as the branch above continues; it keeps the switch complete
                    // over the enumeration.
                    case result_field::genome_counts: break;
                    }
                }
                t.end_line();
            }
            t.flush();
            // The result of each write goes unchecked on the way, so this is the point where a
            // failure to write the file is tested.
            if (!out.close())
                throw run_error(status_file_error,
                                "Could not open out_fid file " + path + ": " + out.reason());
        }
    }
    // Reached only when all twenty files have closed; an exception on the way leaves the function
    // without this commit.
    if (own) own->commit_or_throw();
}

// Genome 0 goes to the file ending in "_1.fas".
std::string random_genome_file_name(const run_settings& s, int g) {
    return s.random_genome_filename + "_" + std::to_string(g + 1) + ".fas";
}

void write_random_genome(const run_settings& s, const exon_store& store,
                         const std::vector<char>& letters, int g) {
    output_file out;
    const std::string path = random_genome_file_name(s, g);
    // Mode "a" keeps what the file already holds and adds this genome's exons after it.
    if (!out.open(path, "a"))
        throw run_error(status_file_error, "Problem opening random_genome_fid " +
                                               s.random_genome_filename + " 2: " + path + ": " +
                                               out.reason());
    static constexpr char tag[] = ">randomized exon:";
    for (uint64_t k = 0; k < store.count(); ++k) {
        // sizeof counts the terminating zero of the tag, which must not reach the file.
        out.write(tag, sizeof tag - 1);
        // The names come from the store and only the sequences from letters, which sequence_in
        // cuts by the store's own exon bounds; letters must therefore have the same layout.
        std::string_view name = store.name(k), seq = store.sequence_in(letters, k);
        out.write(name.data(), name.size());
        out.write("\n", 1);
        out.write(seq.data(), seq.size());
        out.write("\n", 1);
    }
    // Renamed once the genome is complete, whatever else the run writes.
    if (!out.close_and_rename())
        throw run_error(status_file_error, "Problem opening random_genome_fid " +
                                               s.random_genome_filename + " 2: " + path + ": " +
                                               out.reason());
}

}  // namespace oligotally
