// What limits one chain run exactly by several threads: measured by hand,
// never by the test suite.
//
//   exact_chain_bench [-i exons.fa | -letters N] [-cuf table.cu]
//                     [-attempts A] [-timed B] [-seed T] [-threads 2,4,8,14]
//
// A attempts (default 20 million) for the check and the counts of rounds, B
// (default 1 million) for each timed run of one thread and of rounds.
//
// 1. The split of an attempt into working it out (read only) and applying it
//    is checked against the sequential shuffle: the same seed and number of
//    attempts must give the same codes, class lists and random stream.
// 2. Attempts per second of the sequential shuffle (T = 1), and the cost of
//    working attempts out and of applying them, one thread.
// 3. Rounds of W attempts worked out against the state at the round's start
//    can commit only the prefix before the first attempt that reads or
//    writes what an earlier attempt of the round writes (codon slots, class
//    lists). Counted on the real chain, for W = P and 2P.
// 4. The cost of one spinning barrier of P threads, measured just before the
//    sequential figure of the same P, so that both see the same load.
// 5. The best speed-up rounds could reach: the committed attempts of a round
//    against two barriers plus the round's work spread perfectly over P
//    threads.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_clock.h"
#include "generated_exons.h"
#include "oligotally.h"
#include "parallel_shuffle.h"
#include "random.h"

using namespace oligotally;

namespace {

bool same_lists(const context_index& a, const context_index& b) {
    for (int g = 0; g < amino_acid_groups; ++g)
        for (int k = 0; k < 4096; ++k)
            if (a.count(g, k) != b.count(g, k) || a.members(g, k) != b.members(g, k)) return false;
    return true;
}

bool same_codes(const context_index& a, const context_index& b) {
    for (size_t k = 0; k < a.slot.size(); ++k)
        if ((a.slot[k] ^ b.slot[k]) & context_index::code_mask) return false;
    return true;
}

// Attempts made one by one through work_out_attempt and apply_attempt.
void step_chain(random_source& random, context_index& ix, uint64_t attempts) {
    const double codon_slots = static_cast<double>(ix.N) / 3.0;
    for (uint64_t a = 0; a < attempts; ++a) {
        const double u1 = random.next();
        const double u2 = takes_two_deviates(ix, codon_slots, u1) ? random.next() : 0.0;
        apply_attempt(ix, work_out_attempt(ix, codon_slots, u1, u2));
    }
}

// ---------------------------------------------------------------- rounds

// Rounds of up to W attempts, each ending at the first attempt that touches
// what an earlier one of the round writes (that attempt opens the next).
class round_counter {
public:
    explicit round_counter(uint32_t width) : width_(width) {}

    void add(const item_sets& s) {
        if (written_.touched_by(s)) close(true);
        written_.add_writes(s);
        if (++in_round_ == width_) close(false);
    }
    void finish() {
        if (in_round_ > 0) close(false);
    }

    uint32_t width() const { return width_; }
    uint64_t rounds = 0, committed = 0, ended_by_conflict = 0;

private:
    void close(bool conflict) {
        ++rounds;
        committed += in_round_;
        ended_by_conflict += conflict;
        in_round_ = 0;
        written_.next_round();
    }

    uint32_t width_;
    uint32_t in_round_ = 0;
    written_items written_;
};

// ---------------------------------------------------------------- barrier

// P threads meet: each raises its own flag, the first waits for all flags
// and then releases everyone: the meeting the rounds make twice per round.
// Spinning, and yielding after a while as the rounds do.
struct alignas(64) flag {
    std::atomic<uint64_t> value{0};
    char pad[56];
};

void spin_until(const std::atomic<uint64_t>& v, uint64_t at_least) {
    for (int spins = 0; v.load(std::memory_order_acquire) < at_least; ++spins) {
        if (spins < 4096) __builtin_ia32_pause();
        else std::this_thread::yield();
    }
}

double barrier_ns(int P, int meetings) {
    std::vector<flag> arrived(static_cast<size_t>(P));
    flag released;
    auto meet = [&](int t, uint64_t k) {
        if (t == 0) {
            for (int o = 1; o < P; ++o) spin_until(arrived[static_cast<size_t>(o)].value, k);
            released.value.store(k, std::memory_order_release);
        } else {
            arrived[static_cast<size_t>(t)].value.store(k, std::memory_order_release);
            spin_until(released.value, k);
        }
    };
    std::vector<std::thread> others;
    for (int t = 1; t < P; ++t)
        others.emplace_back([&, t] {
            for (int k = 1; k <= meetings; ++k) meet(t, static_cast<uint64_t>(k));
        });
    const double t0 = now();
    for (int k = 1; k <= meetings; ++k) meet(0, static_cast<uint64_t>(k));
    const double t1 = now();
    for (std::thread& t : others) t.join();
    return (t1 - t0) / meetings * 1e9;
}


}  // namespace

int main(int argc, char** argv) {
    std::string fasta, cuf = std::string(EXAMPLES_DIR) + "/human.cu", generated;
    uint64_t letters = 3000000, attempts = 20000000, timed = 1000000;
    int64_t seed = 1700000000;
    std::vector<int> threads = {2, 4, 8, 14};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const char* v = argv[i + 1];
        if (a == "-i") fasta = v;
        else if (a == "-cuf") cuf = v;
        else if (a == "-letters") letters = std::strtoull(v, nullptr, 10);
        else if (a == "-attempts") attempts = std::strtoull(v, nullptr, 10);
        else if (a == "-timed") timed = std::strtoull(v, nullptr, 10);
        else if (a == "-seed") seed = std::atoll(v);
        else if (a == "-threads") {
            threads.clear();
            for (const char* p = v; *p;) {
                threads.push_back(std::atoi(p));
                while (*p && *p != ',') ++p;
                if (*p == ',') ++p;
            }
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }

    codon_usage_table table{};
    letter_map index_map{};
    run_settings s;
    set_default_settings(s);
    exon_store store;
    context_index start;
    try {
        read_codon_usage(cuf, table);
        fill_index_map(table, index_map);
        if (fasta.empty()) {
            generated = "/tmp/exact_chain_bench_" + std::to_string(getpid()) + ".fa";
            std::FILE* f = std::fopen(generated.c_str(), "w");
            const std::string text = generate_exons(table, letters, 12345);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
            fasta = generated;
        }
        s.fasta_filename = fasta;
        std::FILE* progress = std::freopen("/dev/null", "w", stdout);
        (void)progress;
        read_exon_file(s, store);
        build_context_index(store, make_codon_group_map(table, index_map), start);
    } catch (const run_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        if (!generated.empty()) std::remove(generated.c_str());
        return e.status;
    }
    if (!generated.empty()) std::remove(generated.c_str());
    std::fprintf(stderr, "%s: %llu letters, %llu attempts from seed %lld\n", fasta.c_str(),
                 static_cast<unsigned long long>(store.length()),
                 static_cast<unsigned long long>(attempts), static_cast<long long>(seed));

    // 1 and 2: the split against the sequential shuffle, and their speeds.
    context_index seq = start, split = start;
    std::vector<char> genome_letters = store.genome;
    random_source seq_random(seed);
    double t0 = now();
    shuffle_genome(0, 1, attempts, seq_random, seq, store, genome_letters);
    const double t_seq = (now() - t0) / static_cast<double>(attempts);
    double next_seq[4], next_split[4];
    for (double& d : next_seq) d = seq_random.next();
    random_source split_random(seed);
    t0 = now();
    step_chain(split_random, split, attempts);
    const double t_split = (now() - t0) / static_cast<double>(attempts);
    for (double& d : next_split) d = split_random.next();
    const bool same = same_codes(seq, split) && same_lists(seq, split) &&
                      std::memcmp(next_seq, next_split, sizeof next_seq) == 0;
    std::fprintf(stderr, "split attempts give the sequential chain: %s\n", same ? "yes" : "NO");
    std::fprintf(stderr, "load %s\n", load_average().c_str());
    std::fprintf(stderr, "T=1 sequential shuffle: %.2f million attempts/s (%.0f ns each)\n",
                 1e-6 / t_seq, t_seq * 1e9);
    std::fprintf(stderr, "    worked out and applied one by one, without prefetching: %.0f ns each\n",
                 t_split * 1e9);

    // The share of working out (read only) in the split attempt: the same
    // attempts worked out once more on the state each started from.
    double work_share = 0.5;
    {
        context_index ix = start;
        const double codon_slots = static_cast<double>(ix.N) / 3.0;
        random_source random(seed);
        const uint64_t n = std::min<uint64_t>(attempts, 5000000);
        std::vector<attempt_effect> effects(n);
        double work = 0, apply = 0;
        for (uint64_t a = 0; a < n; a += 4096) {
            const uint64_t end = std::min(n, a + 4096);
            // Deviates first, so that neither timing holds the generator.
            std::vector<double> u1(end - a), u2(end - a);
            for (uint64_t k = a; k < end; ++k) {
                u1[k - a] = random.next();
                u2[k - a] = takes_two_deviates(ix, codon_slots, u1[k - a]) ? random.next() : 0.0;
            }
            for (uint64_t k = a; k < end; ++k) {
                const double w0 = now();
                effects[k] = work_out_attempt(ix, codon_slots, u1[k - a], u2[k - a]);
                const double w1 = now();
                apply_attempt(ix, effects[k]);
                const double w2 = now();
                work += w1 - w0;
                apply += w2 - w1;
            }
        }
        work_share = work / (work + apply);
        std::fprintf(stderr,
                     "    of which working out %.0f ns, applying %.0f ns (timer included)\n",
                     work / static_cast<double>(n) * 1e9, apply / static_cast<double>(n) * 1e9);
    }

    // 3: rounds on the real chain.
    std::vector<uint32_t> widths = {32, 64, 128, 256};
    for (int P : threads) {
        widths.push_back(static_cast<uint32_t>(P));
        widths.push_back(static_cast<uint32_t>(2 * P));
    }
    std::sort(widths.begin(), widths.end());
    widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
    std::vector<round_counter> counters(widths.begin(), widths.end());
    {
        context_index ix = start;
        const double codon_slots = static_cast<double>(ix.N) / 3.0;
        random_source random(seed);
        for (uint64_t a = 0; a < attempts; ++a) {
            const double u1 = random.next();
            const double u2 = takes_two_deviates(ix, codon_slots, u1) ? random.next() : 0.0;
            const attempt_effect e = work_out_attempt(ix, codon_slots, u1, u2);
            const item_sets items = items_of(e);
            for (round_counter& r : counters) r.add(items);
            apply_attempt(ix, e);
        }
        for (round_counter& r : counters) r.finish();
    }
    std::fprintf(stderr, "rounds of W attempts: committed per round, rounds ended by a conflict\n");
    for (const round_counter& r : counters)
        std::fprintf(stderr, "  W=%3u: %6.2f committed per round, %5.1f%% of rounds end at a conflict\n",
                     r.width(), static_cast<double>(r.committed) / static_cast<double>(r.rounds),
                     100.0 * static_cast<double>(r.ended_by_conflict) / static_cast<double>(r.rounds));

    // 4, 5 and 6: per P, the sequential figure, the barrier, the bound and
    // the rounds themselves, one after the other so that all see the same load.
    const uint64_t n = timed;
    context_index reference = start;
    random_source reference_random(seed);
    shuffle_genome(0, 1, n, reference_random, reference, store, genome_letters);
    double reference_next[4];
    for (double& d : reference_next) d = reference_random.next();
    bool all_same = same;
    std::fprintf(stderr, "P threads (%llu attempts each): T=1, barrier, best speed-up of rounds, rounds measured\n",
                 static_cast<unsigned long long>(n));
    for (int P : threads) {
        context_index ix = start;
        random_source random(seed);
        t0 = now();
        shuffle_genome(0, 1, n, random, ix, store, genome_letters);
        const double seq_ns = (now() - t0) / static_cast<double>(n) * 1e9;
        const double b = barrier_ns(P, 20000);
        std::fprintf(stderr, "  P=%2d: T=1 %.2f million/s (%.0f ns per attempt), barrier %.0f ns, load %s\n", P,
                     1e3 / seq_ns, seq_ns, b, load_average().c_str());
        for (const round_counter& r : counters) {
            if (r.width() != static_cast<uint32_t>(P) && r.width() != static_cast<uint32_t>(2 * P) &&
                r.width() != 64)
                continue;
            const double m = static_cast<double>(r.committed) / static_cast<double>(r.rounds);
            // Per round: two barriers (after working out, after applying), the
            // W attempts worked out and the m committed applied, P at a time.
            const double round_ns =
                2 * b + (r.width() * work_share + m * (1 - work_share)) / P * seq_ns;
            std::fprintf(stderr, "         W=%3u: at most %.2fx (barriers alone allow %.2fx)\n",
                         r.width(), m * seq_ns / round_ns, m * seq_ns / (2 * b));
        }
        for (uint32_t W : {static_cast<uint32_t>(2 * P), 64u}) {
            context_index px = start;
            random_source rounds_random(seed);
            round_figures f;
            t0 = now();
            shuffle_genome_rounds(0, 1, n, rounds_random, px, store, genome_letters, P, W, &f);
            const double par_ns = (now() - t0) / static_cast<double>(n) * 1e9;
            double next[4];
            for (double& d : next) d = rounds_random.next();
            const bool ok = same_codes(px, reference) && same_lists(px, reference) &&
                            std::memcmp(next, reference_next, sizeof next) == 0;
            all_same = all_same && ok;
            std::fprintf(stderr,
                         "         rounds T=%d W=%u: %.2f million/s = %.2fx, %.1f committed per round, "
                         "%.1f%% of rounds cut by a conflict, %llu made alone, same chain: %s\n",
                         P, W, 1e3 / par_ns, seq_ns / par_ns,
                         static_cast<double>(f.committed + f.alone) / static_cast<double>(f.rounds),
                         100.0 * static_cast<double>(f.conflicts) / static_cast<double>(f.rounds),
                         static_cast<unsigned long long>(f.alone), ok ? "yes" : "NO");
            const double per_round = 1e9 / static_cast<double>(f.rounds);
            std::fprintf(stderr,
                         "           per round (ns): cut and work out %.0f, wait %.0f, scan %.0f, "
                         "commit %.0f, wait %.0f\n",
                         f.working_out * per_round, f.waiting_after_work * per_round,
                         f.scanning * per_round, f.committing * per_round,
                         f.waiting_after_commit * per_round);
        }
    }
    return all_same ? 0 : 1;
}
