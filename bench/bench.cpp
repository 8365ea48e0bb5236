// Fixed-workload benchmark of a run's phases: switch attempts per second,
// seconds per phase and peak memory. Run by hand, never by the test suite.
//
//   oligotally_bench [-i exons.fa] [-cuf table.cu] [-letters N] [-s n]
//                    [-r G] [-rs R] [-attempts A] [-seed T] [-o DIR]
//
// Without -i it generates coding sequences of about N letters (default 3
// million) from the codon usage table (default the bundled human.cu).
// -attempts limits the shuffle to A attempts per genome instead of the
// run's R x N ln N, for quick comparisons.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "oligotally.h"
#include "output_functions.h"
#include "random.h"

using namespace oligotally;

namespace {

double now() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

double peak_mib() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// Genes from start to stop codon, amino acids drawn evenly, codons by their
// frequency within the group.
std::string generate_exons(const codon_usage_table& t, uint64_t letters, uint32_t seed) {
    std::mt19937_64 rng(seed);
    int stop = -1;
    std::vector<int> sense;
    for (int g = 0; g < amino_acid_groups; ++g) {
        if (t.aa_letter[g] == '*') stop = g;
        else if (t.num_codons[g] > 0) sense.push_back(g);
    }
    std::vector<std::discrete_distribution<int>> within(amino_acid_groups);
    for (int g = 0; g < amino_acid_groups; ++g)
        if (t.num_codons[g] > 0)
            within[static_cast<size_t>(g)] =
                std::discrete_distribution<int>(t.freq[g], t.freq[g] + t.num_codons[g]);
    auto pick = [&](int g) { return std::string(t.codon[g][within[static_cast<size_t>(g)](rng)]); };
    std::string out;
    uint64_t made = 0;
    std::uniform_int_distribution<int> length(100, 1500), aa(0, static_cast<int>(sense.size()) - 1);
    for (uint64_t gene = 0; made < letters; ++gene) {
        std::string seq = "ATG";
        for (int k = length(rng); k > 0; --k) seq += pick(sense[static_cast<size_t>(aa(rng))]);
        seq += stop >= 0 ? pick(stop) : "TAA";
        out += ">gene" + std::to_string(gene) + "\n" + seq + "\n";
        made += seq.size();
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string fasta, cuf = std::string(EXAMPLES_DIR) + "/human.cu", dir = "/tmp", generated;
    uint64_t letters = 3000000, attempts = 0;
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
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }

    codon_usage_table table{};
    letter_map index_map{};
    try {
        read_codon_usage(cuf, table);
        fill_index_map(table, index_map);
        if (fasta.empty()) {
            fasta = dir + "/oligotally_bench_" + std::to_string(getpid()) + ".fa";
            std::FILE* f = std::fopen(fasta.c_str(), "w");
            std::string text = generate_exons(table, letters, 12345);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
            generated = fasta;
        }
        s.fasta_filename = fasta;
        s.out_filename = dir + "/oligotally_bench";
        compose_output_base_name(s);

        // Progress lines go to /dev/null, as a user's would go to a file.
        std::FILE* progress = std::freopen("/dev/null", "w", stdout);
        (void)progress;
        std::fprintf(stderr, "exon file %s, codon usage %s, n=%d, G=%d, rounds=%lld\n",
                     fasta.c_str(), cuf.c_str(), s.nmer_size, s.num_random_genomes,
                     static_cast<long long>(s.random_switches));

        double t0 = now();
        exon_store store;
        read_exon_file(s, store);
        double t1 = now();
        context_index index;
        build_context_index(store, make_codon_group_map(table, index_map), index);
        double t2 = now();
        const uint64_t cells = word_count(s.nmer_size) * cells_per_word;
        const uint64_t G = static_cast<uint64_t>(std::max(0, s.num_random_genomes));
        std::vector<int32_t> real(cells), rand(G * cells);
        for (uint64_t k = 0; k < store.count(); ++k) update_nmer_count(store.sequence(k), real.data(), s);
        double t3 = now();

        const uint64_t N = store.length();
        uint64_t per_round = switches_per_round(N);
        int64_t rounds = s.random_switches;
        if (attempts > 0) {
            per_round = attempts;
            rounds = 1;
        }
        seed_random_source(seed);
        double shuffle = 0, counting = 0;
        for (int g = 0; g < s.num_random_genomes; ++g) {
            double a = now();
            shuffle_genome(g, rounds, per_round, index, store);
            double b = now();
            for (uint64_t k = 0; k < store.count(); ++k)
                update_nmer_count_rand(store.sequence(k), rand.data(), g, k, s);
            counting += now() - b;
            shuffle += b - a;
        }
        double t4 = now();
        word_statistics stats;
        compute_word_statistics(real.data(), rand.data(), cells, s.num_random_genomes, stats);
        double t5 = now();
        write_result_files(s, real.data(), rand.data(), stats);
        double t6 = now();

        const double total_attempts =
            static_cast<double>(per_round) * static_cast<double>(rounds) * static_cast<double>(G);
        const double index_mib =
            static_cast<double>(index.slot.size() + index.place.size() * 4 +
                                index.classes.size() * sizeof(context_index::class_list) +
                                index.pool.size() * 4 + index.live.size() * 8) /
            1048576.0;
        uint64_t members = 0, classes = 0, largest = 0;
        for (const auto& cl : index.classes) {
            members += cl.size;
            classes += cl.size > 0;
            largest = std::max<uint64_t>(largest, cl.size);
        }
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
                     static_cast<unsigned long long>(store.count()),
                     static_cast<unsigned long long>(members),
                     static_cast<unsigned long long>(classes),
                     static_cast<unsigned long long>(largest), t1 - t0, t2 - t1, t3 - t2, shuffle,
                     total_attempts, total_attempts / shuffle / 1e6, counting, t5 - t4, t6 - t5,
                     t6 - t0, peak_mib(), peak_mib() * 1048576.0 / static_cast<double>(N), index_mib);
        (void)t4;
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
