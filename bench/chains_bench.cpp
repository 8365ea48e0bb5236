// Scaling of independent chains: the aggregate switch attempts per second of
// T chains shuffling at once, each on a thread of its own with its own
// letters, context index and random stream, as a run with "-chains" does.
// Run by hand, never by the test suite.
//
//   oligotally_chains_bench [-i exons.fa] [-cuf table.cu] [-letters N]
//                           [-attempts A] [-threads 1,2,4,8] [-seed T]
//
// Without -i it generates coding sequences of about N letters (default 3
// million) from the codon usage table (default the bundled human.cu). Each
// chain makes A attempts (default 20 million); the default thread counts
// are 1, 2, 4, 8 and one per core. Prints one line per thread count: the
// attempts per second of all chains together (wall clock, from the start
// until the last chain ends), per chain, and against one chain; then the
// attempts per second of processor time a chain had, which on a busy machine
// says what the chains would reach with a core each.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_clock.h"
#include "generated_exons.h"
#include "io/codon_usage_file.h"
#include "io/exon_reader.h"
#include "app/run.h"
#include "engine/seed_mixer.h"

using namespace oligotally;

namespace {

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::vector<int> parse_list(const char* text) {
    std::vector<int> out;
    for (const char* p = text; *p != '\0';) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p) break;
        if (v > 0) out.push_back(static_cast<int>(v));
        p = *end == ',' ? end + 1 : end;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string fasta, cuf = std::string(EXAMPLES_DIR) + "/human.cu", generated;
    uint64_t letters = 3000000, attempts = 20000000;
    int64_t seed = 1700000000;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> thread_counts = {1, 2, 4, 8, cores};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const char* v = argv[i + 1];
        if (a == "-i") fasta = v;
        else if (a == "-cuf") cuf = v;
        else if (a == "-letters") letters = std::strtoull(v, nullptr, 10);
        else if (a == "-attempts") attempts = std::strtoull(v, nullptr, 10);
        else if (a == "-threads") thread_counts = parse_list(v);
        else if (a == "-seed") seed = std::atoll(v);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::sort(thread_counts.begin(), thread_counts.end());
    thread_counts.erase(std::unique(thread_counts.begin(), thread_counts.end()),
                        thread_counts.end());

    try {
        run_settings s;
        set_default_settings(s);
        codon_usage_table table{};
        letter_map index_map{};
        read_codon_usage(cuf, table);
        fill_index_map(table, index_map);
        if (fasta.empty()) {
            fasta = "/tmp/oligotally_chains_bench_" + std::to_string(getpid()) + ".fa";
            std::FILE* f = std::fopen(fasta.c_str(), "w");
            if (f == nullptr) throw run_error(status_file_error, "cannot write " + fasta);
            const std::string text = generate_exons(table, letters, 12345);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
            generated = fasta;
        }
        s.fasta_filename = fasta;
        // Progress lines go to /dev/null, as a user's would go to a file.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;

        exon_store store;
        read_exon_file(s, store);
        if (!generated.empty()) std::remove(generated.c_str());
        const codon_group_map groups = make_codon_group_map(table, index_map);
        context_index real_index;
        build_context_index(store, groups, real_index);
        const uint64_t N = store.length();
        std::fprintf(stderr,
                     "exon file %s, codon usage %s: %llu letters; %llu attempts per chain; %d cores; "
                     "load average %s\n"
                     "threads  attempts/s in all  per chain  x one chain  efficiency  per CPU second  efficiency\n",
                     generated.empty() ? fasta.c_str() : "(generated)", cuf.c_str(),
                     static_cast<unsigned long long>(N), static_cast<unsigned long long>(attempts),
                     cores, load_average().c_str());

        double one = 0, one_cpu = 0;
        for (const int T : thread_counts) {
            const std::vector<int64_t> seeds = chain_seeds(seed, T);
            std::vector<std::unique_ptr<chain_state>> chains;
            for (int c = 0; c < T; ++c) {
                chains.push_back(std::make_unique<chain_state>(seeds[static_cast<size_t>(c)]));
                chains.back()->genome = store.genome;
                chains.back()->index = real_index;
            }
            std::latch start(T + 1);
            std::vector<double> ends(static_cast<size_t>(T)), cpu(static_cast<size_t>(T));
            std::vector<std::thread> pool;
            for (int c = 0; c < T; ++c)
                pool.emplace_back([&, c] {
                    chain_state& chain = *chains[static_cast<size_t>(c)];
                    start.arrive_and_wait();
                    const double c0 = thread_cpu_seconds();
                    shuffle_genome(c, 1, attempts, chain.random, chain.index, store, chain.genome);
                    ends[static_cast<size_t>(c)] = now();
                    cpu[static_cast<size_t>(c)] = thread_cpu_seconds() - c0;
                });
            start.arrive_and_wait();
            const double t0 = now();
            for (std::thread& t : pool) t.join();
            const double wall = *std::max_element(ends.begin(), ends.end()) - t0;
            const double rate = static_cast<double>(attempts) * T / wall;
            // What the chains made per second of the processor each had: the
            // rate they would reach with a core each, on a machine this busy.
            double cpu_sum = 0;
            for (double t : cpu) cpu_sum += t;
            const double per_cpu = static_cast<double>(attempts) * T / cpu_sum;
            if (T == thread_counts.front()) one = rate / T, one_cpu = per_cpu;
            std::fprintf(stderr, "%7d  %16.2f M  %8.2f M  %11.2f  %10.2f  %13.2f M  %11.2f\n", T,
                         rate / 1e6, rate / T / 1e6, rate / one, rate / one / T, per_cpu / 1e6,
                         per_cpu / one_cpu);
        }
        std::fprintf(stderr, "peak memory %.1f MiB; load average %s\n", peak_mib(),
                     load_average().c_str());
    } catch (const run_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        if (!generated.empty()) std::remove(generated.c_str());
        return e.status;
    }
    return 0;
}
