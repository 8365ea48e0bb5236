// The twenty result files and the randomised exon files.
#include "io/result_files.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "util/output_file.h"
#include "engine/word_statistics.h"
#include "engine/word_counts.h"
#include "util/error.h"

namespace oligotally {

namespace {

// Appends text to a file's buffer and hands full buffers to the file.
class text_buffer {
public:
    // The reserve leaves 4096 bytes above the limit because a piece is appended before the size is
    // tested, so the buffer may pass the limit a little before it is emptied.
    explicit text_buffer(output_file& out) : out_(out) { buf_.reserve(limit + 4096); }

    void add(std::string_view s) {
        buf_.append(s);
        spill();
    }
    // Does not test the limit itself; the tab or line end that follows a number does. The longest
    // value, -2147483648, takes 11 of the 16 bytes, so the conversion cannot run out of room.
    void add(int32_t v) {
        char tmp[16];
        auto res = std::to_chars(tmp, tmp + sizeof tmp, v);
        buf_.append(tmp, static_cast<size_t>(res.ptr - tmp));
    }
    // As printf's "%.4f" prints it, infinities and not-a-number included.
    void add_fixed4(double v) {
        // Infinities and not-a-number are spelled out here, sign included, so their text does not
        // depend on to_chars.
        if (std::isnan(v)) {
            buf_.append(std::signbit(v) ? "-nan" : "nan");
        } else if (std::isinf(v)) {
            buf_.append(std::signbit(v) ? "-inf" : "inf");
        } else {
            // The largest double has 309 digits before the point; with a sign, the point and four
            // decimals that makes 315 characters, which fits in 400.
            char tmp[400];
            auto res = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, 4);
            buf_.append(tmp, static_cast<size_t>(res.ptr - tmp));
        }
    }
    void end_line() {
        buf_.push_back('\n');
        spill();
    }
    // Must be called before the file is closed: there is no destructor that writes out the rest,
    // so text still in the buffer would be lost.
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

}  // namespace

// real holds one count per cell. rand holds one such block of cells for each random genome, block
// after block, and the arrays in stats are indexed by the same cell number as real.
void write_result_files(const run_settings& s, const int32_t* real, const int32_t* rand,
                        const word_statistics& stats) {
    const int n = s.nmer_size;
    const uint64_t words = word_count(n);
    const uint64_t cells = words * cells_per_word;
    const int G = s.num_random_genomes;
    // A negative G becomes 0 here, so the unsigned loop over genomes below does not run instead of
    // counting up to a huge number.
    const uint64_t genomes = G > 0 ? static_cast<uint64_t>(G) : 0;
    std::vector<char> nmer_vec;
    prepare_nmer_vec(n, nmer_vec);
    // Each word takes n letters and a terminating zero in nmer_vec. With n = 3 the width is 4, and
    // word 5 starts at byte 20.
    const size_t width = n > 0 ? static_cast<size_t>(n) + 1 : 1;

    for (int b = 0; b < 4; ++b) {
        for (int c = 0; c < 5; ++c) {
            const std::string path =
                s.out_filename + "_" + std::to_string(b) + "_" + std::to_string(c);
            output_file out;
            if (!out.open(path, "w"))
                throw run_error(status_file_error,
                                "Could not open out_fid file " + path + ": " + out.reason());
            // From here on each way out of this pass, an exception included, removes the file
            // unless kept() was reached. The guard is made only after the open has succeeded, so a
            // failed open leaves it nothing to remove.
            remove_unless_kept guard(out);
            text_buffer t(out);
            t.add("infile=");
            t.add(s.fasta_filename);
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
                // The six names follow the order in which the row loop writes its columns; Nrand
                // is the mean over the random genomes. A column added or moved there must be
                // changed here as well.
                t.add("nmer\tNreal\tpval\tNrand\tstd\tZscore\n");
            } else {
                t.add("num_random_genomes=");
                t.add(G);
                t.end_line();
                t.add("use_reverse_complement=");
                t.add(s.reverse_complement);
                t.end_line();
            }
            for (uint64_t w = 0; w < words; ++w) {
                const uint64_t cell = cell_index(w, static_cast<uint64_t>(b), static_cast<uint64_t>(c));
                // The view is built from a bare pointer and so ends at the word's terminating
                // zero, not at the end of nmer_vec.
                t.add(std::string_view(nmer_vec.data() + w * width));
                t.add("\t");
                t.add(real[cell]);
                t.add("\t");
                // Only the long layout lists the count of every random genome, between the real
                // count and the statistics.
                if (!s.short_output)
                    for (uint64_t k = 0; k < genomes; ++k) {
                        // Genome k's block starts at k * cells: with 1280 cells, cell 7 of genome
                        // 2 is rand[2567].
                        t.add(rand[k * cells + cell]);
                        t.add("\t");
                    }
                t.add_fixed4(stats.nmer_pval[cell]);
                t.add("\t");
                t.add_fixed4(stats.nmer_mean[cell]);
                t.add("\t");
                t.add_fixed4(stats.nmer_std[cell]);
                t.add("\t");
                t.add_fixed4(stats.nmer_zscore[cell]);
                t.end_line();
            }
            // The flush has to come before close(), and kept() after close() has succeeded, since
            // a write error may show only when the file is closed.
            t.flush();
            if (!out.close()) {
                // The guard removes the file.
                throw run_error(status_file_error,
                                "Could not open out_fid file " + path + ": " + out.reason());
            }
            guard.kept();
        }
    }
}

// Genomes are counted from 0 in the code and from 1 in file names: g = 0 gives the ending
// "_1.fas".
std::string random_genome_file_name(const run_settings& s, int g) {
    return s.random_genome_filename + "_" + std::to_string(g + 1) + ".fas";
}

// The file is opened for appending, so what it already holds stays and a second call for the same
// g adds the exons again. Names come from the store, sequences from letters, which must have the
// store's layout for sequence_in to find each exon.
void write_random_genome(const run_settings& s, const exon_store& store,
                         const std::vector<char>& letters, int g) {
    output_file out;
    const std::string path = random_genome_file_name(s, g);
    if (!out.open(path, "a"))
        throw run_error(status_file_error, "Problem opening random_genome_fid " +
                                               s.random_genome_filename + " 2: " + path + ": " +
                                               out.reason());
    static constexpr char tag[] = ">randomized exon:";
    for (uint64_t k = 0; k < store.count(); ++k) {
        // The size of tag counts its terminating zero, which must not reach the file: 18 bytes in
        // the array, 17 written.
        out.write(tag, sizeof tag - 1);
        std::string_view name = store.name(k), seq = store.sequence_in(letters, k);
        out.write(name.data(), name.size());
        out.write("\n", 1);
        out.write(seq.data(), seq.size());
        out.write("\n", 1);
    }
    // The result of the whole append is judged here, once, and not after each write.
    if (!out.close()) {
        // The reason is copied before discard() works on the same file object, so the message
        // tells of the failure that led here.
        std::string why = out.reason();
        out.discard(true);
        throw run_error(status_file_error, "Problem opening random_genome_fid " +
                                               s.random_genome_filename + " 2: " + path + ": " +
                                               why);
    }
}

}  // namespace oligotally
