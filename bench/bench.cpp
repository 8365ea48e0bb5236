// Fixed-workload benchmark of a run's phases: switch attempts per second,
// seconds per phase and peak memory. Run by hand, never by the test suite.
// It runs the tool's own phases (run_phases) and times them as they pass.
//
//   oligotally_bench [-i exons.fa] [-cuf table.cu] [-letters N] [-s n]
//                    [-r G] [-rs R] [-attempts A] [-seed T] [-o DIR]
//                    [-wrap W] [-gzip 1]
//
// Without -i it generates coding sequences of about N letters (default 3
// million) from the codon usage table (default the bundled human.cu), as
// two-line records, or as FASTA wrapped at W letters (-wrap W), and
// gzip-compressed with -gzip 1 (the "read exons" phase then inflates).
// -attempts limits the shuffle to A attempts per genome instead of the
// run's R x N ln N, for quick comparisons.
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "generated_exons.h"
#include "app/run.h"
#include "io/codon_usage_file.h"
#include "util/error.h"

using namespace oligotally;

namespace {

// The records of a two-line text as FASTA with lines of `width` letters.
std::string wrapped(const std::string& two_line, size_t width) {
    std::string out;
    size_t at = 0;
    while (at < two_line.size()) {
        const size_t name_end = two_line.find('\n', at);
        const size_t seq_end = two_line.find('\n', name_end + 1);
        out.append(two_line, at, name_end + 1 - at);
        for (size_t p = name_end + 1; p < seq_end; p += width) {
            out.append(two_line, p, std::min(width, seq_end - p));
            out += '\n';
        }
        at = seq_end + 1;
    }
    return out;
}

std::string gzip_compressed(const std::string& data) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Seconds of each phase, and of the shuffles and the counts of the genomes.
struct phase_clock : run_observer {
    double start = now(), last = start, genome_start = start, shuffle = 0, counting = 0;
    double spent[static_cast<int>(run_phase::result_files) + 1] = {};

    void phase_done(run_phase phase, const run_data&) override {
        const double t = now();
        spent[static_cast<int>(phase)] = t - last;
        last = genome_start = t;
    }
    void genome_shuffled(int) override {
        const double t = now();
        shuffle += t - genome_start;
        genome_start = t;
    }
    void genome_counted(int) override {
        const double t = now();
        counting += t - genome_start;
        genome_start = t;
    }
    double seconds(run_phase phase) const { return spent[static_cast<int>(phase)]; }
    double total() const { return last - start; }
};

}  // namespace

int main(int argc, char** argv) {
    std::string fasta, cuf = std::string(EXAMPLES_DIR) + "/human.cu", dir = "/tmp", generated;
    uint64_t letters = 3000000, attempts = 0, wrap = 0;
    bool gzip = false;
    run_settings s;
    set_default_settings(s);
    int64_t seed = 1700000000;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        const char* v = argv[i + 1];
        if (a == "-i") fasta = v;
        else if (a == "-cuf") cuf = v;
        else if (a == "-letters") letters = std::strtoull(v, nullptr, 10);
        else if (a == "-s") s.nmer_size = std::atoi(v);
        else if (a == "-r") s.num_random_genomes = std::atoi(v);
        else if (a == "-rs") s.random_switches = std::atoll(v);
        else if (a == "-attempts") attempts = std::strtoull(v, nullptr, 10);
        else if (a == "-seed") seed = std::atoll(v);
        else if (a == "-o") dir = v;
        else if (a == "-wrap") wrap = std::strtoull(v, nullptr, 10);
        else if (a == "-gzip") gzip = std::atoi(v) != 0;
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }

    codon_usage_table table{};
    try {
        read_codon_usage(cuf, table);
        if (fasta.empty()) {
            fasta = dir + "/oligotally_bench_" + std::to_string(getpid()) + (gzip ? ".fa.gz" : ".fa");
            std::FILE* f = std::fopen(fasta.c_str(), "w");
            std::string text = generate_exons(table, letters, 12345);
            if (wrap > 0) text = wrapped(text, wrap);
            if (gzip) text = gzip_compressed(text);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
            generated = fasta;
        }
        s.fasta_filename = fasta;
        s.codon_usage_filename = cuf;
        s.out_filename = dir + "/oligotally_bench";
        compose_output_base_name(s);

        // Progress lines go to /dev/null, as a user's would go to a file.
        std::FILE* progress = std::freopen("/dev/null", "w", stdout);
        (void)progress;
        std::fprintf(stderr, "exon file %s, codon usage %s, n=%d, G=%d, rounds=%lld\n",
                     fasta.c_str(), cuf.c_str(), s.nmer_size, s.num_random_genomes,
                     static_cast<long long>(s.random_switches));

        run_data d;
        d.settings = s;
        d.seed = seed;
        d.attempts_limit = attempts;
        set_analyses_of_run(d);
        set_chain_plans(d);
        phase_clock clock;
        run_phases(d, &clock);

        const uint64_t N = d.store.length();
        const uint64_t G = static_cast<uint64_t>(std::max(0, s.num_random_genomes));
        const double total_attempts = static_cast<double>(d.plan.per_round) *
                                      static_cast<double>(d.plan.rounds) * static_cast<double>(G);
        const context_index& index = d.chains.front().index;
        const double index_mib = static_cast<double>(index.bytes()) / 1048576.0;
        uint64_t members = 0, classes = 0, largest = 0;
        for (uint32_t c = 0; c < index.lists.count(); ++c) {
            const uint32_t size = index.lists[c].size;
            members += size;
            classes += size > 0;
            largest = std::max<uint64_t>(largest, size);
        }
        const double shuffle = clock.shuffle, counting = clock.counting;
        std::fprintf(stderr,
                     "genome %llu letters, %llu exons, %llu filed slots in %llu classes (largest %llu)\n"
                     "read exons        %8.3f s\n"
                     "build index       %8.3f s\n"
                     "count real        %8.3f s\n"
                     "shuffle           %8.3f s  (%.0f attempts, %.2f million per second)\n"
                     "count random      %8.3f s\n"
                     "statistics        %8.3f s\n"
                     "result files      %8.3f s\n"
                     "total             %8.3f s, peak memory %.1f MiB (%.1f bytes per letter), index %.1f MiB\n",
                     static_cast<unsigned long long>(N),
                     static_cast<unsigned long long>(d.store.count()),
                     static_cast<unsigned long long>(members),
                     static_cast<unsigned long long>(classes),
                     static_cast<unsigned long long>(largest), clock.seconds(run_phase::inputs),
                     clock.seconds(run_phase::index), clock.seconds(run_phase::real_counts), shuffle,
                     total_attempts, total_attempts / shuffle / 1e6, counting,
                     clock.seconds(run_phase::statistics), clock.seconds(run_phase::result_files),
                     clock.total(), peak_mib(), peak_mib() * 1048576.0 / static_cast<double>(N),
                     index_mib);
        for (int b = 0; b < 4; ++b)
            for (int c = 0; c < 5; ++c)
                std::filesystem::remove(s.out_filename + "_" + std::to_string(b) + "_" + std::to_string(c));
    } catch (const run_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        if (!generated.empty()) std::remove(generated.c_str());
        return e.status;
    }
    if (!generated.empty()) std::remove(generated.c_str());
    return 0;
}
