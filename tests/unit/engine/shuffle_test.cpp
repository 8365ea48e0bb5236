// The codon shuffle against a plain model of it.
//
// shuffle_model keeps everything the slow, obvious way: one string per exon,
// one array of genome positions per context class with the tail shifted
// forward on every removal, a table of places (mapVec) per genome position,
// translation by scanning the codon usage table, the exon of a position by a
// binary search over the cumulative lengths, and a class read off the nine
// letters around a slot every time it is needed. Production keeps packed
// codon codes and pooled lists; both must make the same draws, rejections,
// exchanges and list orders from the same seed.
//
// The rules the model follows, on top of the plain chain of exchanges:
// - a slot is filed only at an offset that is a multiple of 3 in its own
//   exon, with a whole previous and next codon, all nine letters A, C, G or
//   T, and a codon the table lists; other slots are never drawn as A, never
//   exchanged, and as neighbours neither taken out nor put back;
// - a drawn genome position whose offset in its exon is not a multiple of 3
//   is a rejected attempt;
// - class lists hold every member, however they grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/context_index.h"
#include "engine/random.h"
#include "engine/shuffle.h"
#include "model/codon_usage.h"

using namespace oligotally;

namespace {

// ---------------------------------------------------------------- genetic code

constexpr const char* group_symbols = "ACDEFGHIKLMNPQRSTVWY*";

// The standard genetic code, codon TCAG-order by TCAG-order.
constexpr const char* standard_code =
    "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";

std::string codon_of(int k) {
    const char* b = "TCAG";
    return {b[k / 16], b[k / 4 % 4], b[k % 4]};
}

codon_usage_table table_from(const std::vector<std::pair<char, std::vector<std::string>>>& groups) {
    codon_usage_table t{};
    for (size_t g = 0; g < groups.size(); ++g) {
        t.aa_letter[g] = groups[g].first;
        t.num_codons[g] = static_cast<int>(groups[g].second.size());
        for (size_t j = 0; j < groups[g].second.size(); ++j) {
            std::memcpy(t.codon[g][j], groups[g].second[j].c_str(), 4);
            t.freq[g][j] = 1.0 / static_cast<double>(groups[g].second.size());
        }
    }
    return t;
}

std::vector<std::pair<char, std::vector<std::string>>> standard_groups() {
    std::vector<std::pair<char, std::vector<std::string>>> groups;
    for (const char* s = group_symbols; *s; ++s) {
        groups.push_back({*s, {}});
        for (int k = 0; k < 64; ++k)
            if (standard_code[k] == *s) groups.back().second.push_back(codon_of(k));
    }
    return groups;
}

const codon_usage_table& standard_table() {
    static const codon_usage_table t = table_from(standard_groups());
    return t;
}

// A table with the awkward corners: ATA and TGG listed nowhere (W keeps an
// empty group), CTT listed under L and again under the last group (the last
// one wins), and Q given the symbol R, so that Q and R codons form one group.
const codon_usage_table& gappy_table() {
    static const codon_usage_table t = [] {
        auto groups = standard_groups();
        for (auto& [symbol, codons] : groups) {
            std::erase(codons, "ATA");
            std::erase(codons, "TGG");
            if (symbol == '*') codons.push_back("CTT");
            if (symbol == 'Q') symbol = 'R';
        }
        return table_from(groups);
    }();
    return t;
}

struct built_index {
    exon_store store;
    context_index index;
};

built_index build(const std::vector<std::string>& exons,
                  const codon_usage_table& table = standard_table()) {
    built_index b;
    for (size_t k = 0; k < exons.size(); ++k) b.store.add("exon" + std::to_string(k), exons[k]);
    letter_map index_map{};
    fill_index_map(table, index_map);
    build_context_index(b.store, make_codon_group_map(table, index_map), b.index);
    return b;
}

std::vector<std::string> sequences(const exon_store& store) {
    std::vector<std::string> out;
    for (uint64_t k = 0; k < store.count(); ++k) out.emplace_back(store.sequence(k));
    return out;
}

// Every non-empty class of the index: group * 4096 + context -> members in
// list order.
using class_listing = std::map<uint32_t, std::vector<uint64_t>>;

class_listing listing(const context_index& ix) {
    class_listing out;
    for (int g = 0; g < amino_acid_groups; ++g)
        for (int k = 0; k < 4096; ++k)
            if (ix.count(g, k) != 0) out[static_cast<uint32_t>(g * 4096 + k)] = ix.members(g, k);
    return out;
}

std::string describe(const std::vector<std::string>& exons) {
    std::string s;
    for (const std::string& e : exons) s += " \"" + e + "\"";
    return s;
}

// ---------------------------------------------------------------- the model

class shuffle_model {
public:
    shuffle_model(const codon_usage_table& table, std::vector<std::string> exons)
        : table_(table), exon_(std::move(exons)) {
        for (int g = 0; g < amino_acid_groups; ++g)
            index_map_[static_cast<unsigned char>(table.aa_letter[g])] = g;
        uint64_t total = 0;
        for (const std::string& e : exon_) cum_.push_back(total += e.size());
        N_ = total;
        counts_.assign(amino_acid_groups * 4097, 0);
        lists_.assign(amino_acid_groups * 4097, {});
        mapVec_.assign(N_ + 1, 0);

        // First pass numbers the members of each class in filing order, the
        // second stores each at the place the first gave it.
        for (int pass = 0; pass < 2; ++pass)
            for (uint64_t e = 0; e < exon_.size(); ++e)
                for (uint64_t o = 3; o + 3 < exon_[e].size(); o += 3) {
                    int g, k;
                    if (!classify(e, o, g, k)) continue;
                    const uint64_t p = start(e) + o;
                    if (pass == 0) {
                        mapVec_[p] = counts_[cls(g, k)]++;
                        lists_[cls(g, k)].resize(static_cast<size_t>(counts_[cls(g, k)]));
                    } else {
                        lists_[cls(g, k)][static_cast<size_t>(mapVec_[p])] = p;
                    }
                }
    }

    uint64_t length() const { return N_; }
    uint64_t switches_per_round() const {
        return N_ == 0 ? 0
                       : static_cast<uint64_t>(static_cast<double>(N_) *
                                               std::log(static_cast<double>(N_)));
    }

    // One round of `attempts` switch attempts, drawing from random.
    void round(uint64_t attempts, random_source& random) {
        for (uint64_t countdown = attempts; countdown > 0; --countdown) attempt(random);
    }

    const std::vector<std::string>& exons() const { return exon_; }

    class_listing classes() const {
        class_listing out;
        for (int g = 0; g < amino_acid_groups; ++g) {
            EXPECT_EQ(counts_[cls(g, 4096)], 0) << "context 4096 is never used";
            for (int k = 0; k < 4096; ++k)
                if (counts_[cls(g, k)] != 0)
                    out[static_cast<uint32_t>(g * 4096 + k)] = lists_[cls(g, k)];
        }
        return out;
    }

    uint64_t rejected_at_a = 0, rejected_at_b = 0, completed = 0, identical = 0;
    bool less_than_0 = false;
    bool inconsistent = false;

private:
    static size_t cls(int g, int k) {
        return static_cast<size_t>(g) * 4097 + static_cast<size_t>(k);
    }
    uint64_t start(uint64_t e) const { return e == 0 ? 0 : cum_[e - 1]; }
    bool has_letter(uint64_t e, uint64_t o) const { return o < exon_[e].size(); }

    static bool nucleotide(char c) { return c == 'A' || c == 'C' || c == 'G' || c == 'T'; }
    static int digit(char c) { return c == 'A' ? 0 : c == 'T' ? 1 : c == 'G' ? 2 : 3; }

    // The symbol of the last group listing codon; false when none does.
    bool translate(const char* codon, char& symbol) const {
        bool listed = false;
        for (int g = 0; g < amino_acid_groups; ++g)
            for (int j = 0; j < table_.num_codons[g]; ++j)
                if (std::strncmp(codon, table_.codon[g][j], 3) == 0) {
                    symbol = table_.aa_letter[g];
                    listed = true;
                }
        return listed;
    }

    // The class of the slot at offset o of exon e, read off its nine letters;
    // false when the slot is filed in no class.
    bool classify(uint64_t e, uint64_t o, int& group, int& context) const {
        const std::string& s = exon_[e];
        if (o % 3 != 0 || o < 3 || o + 6 > s.size()) return false;
        for (uint64_t i = o - 3; i < o + 6; ++i)
            if (!nucleotide(s[i])) return false;
        char symbol = 0;
        if (!translate(s.c_str() + o, symbol)) return false;
        group = index_map_[static_cast<unsigned char>(symbol)];
        const std::string flanks = s.substr(o - 3, 3) + s.substr(o + 3, 3);
        context = 0;
        for (char c : flanks) context = context * 4 + digit(c);
        return true;
    }

    void index2exon(uint64_t position, uint64_t& e, uint64_t& o) {
        uint64_t lo = 0, hi = cum_.size();
        while (lo < hi) {
            const uint64_t mid = (lo + hi) / 2;
            if (static_cast<double>(cum_[mid]) > static_cast<double>(position))
                hi = mid;
            else
                lo = mid + 1;
        }
        if (lo == cum_.size()) {
            ADD_FAILURE() << "position " << position << " is past the genome";
            inconsistent = true;
            e = o = 0;
            return;
        }
        e = lo;
        o = position - start(e);
    }

    void remove_from_class(uint64_t q, int g, int k) {
        std::vector<uint64_t>& list = lists_[cls(g, k)];
        const int32_t i = mapVec_[q], m = counts_[cls(g, k)];
        if (i < 0 || i >= m || list[static_cast<size_t>(i)] != q) inconsistent = true;
        for (int32_t t = i + 1; t < m; ++t) {
            list[static_cast<size_t>(t - 1)] = list[static_cast<size_t>(t)];
            mapVec_[list[static_cast<size_t>(t - 1)]] -= 1;
        }
        counts_[cls(g, k)] = m - 1;
        if (counts_[cls(g, k)] < 0)
            less_than_0 = true;
        else
            list.resize(static_cast<size_t>(m - 1));
    }

    void append_to_class(uint64_t q, int g, int k) {
        const int32_t m = counts_[cls(g, k)];
        lists_[cls(g, k)].push_back(q);
        mapVec_[q] = m;
        counts_[cls(g, k)] = m + 1;
        if (counts_[cls(g, k)] < 0) less_than_0 = true;
    }

    struct neighbour {
        uint64_t exon, offset, position;
        int group = 0, context = 0;
    };

    void attempt(random_source& random) {
        // A: a codon slot of the genome frame.
        const double u = random.next();
        const uint64_t c =
            static_cast<uint64_t>(std::ceil(u * (static_cast<double>(N_) / 3.0)) - 1);
        const uint64_t pA = 3 * c;
        uint64_t eA, oA;
        index2exon(pA, eA, oA);
        int gA, kA;
        if (oA <= 2 || !has_letter(eA, oA + 3) || !classify(eA, oA, gA, kA)) {
            ++rejected_at_a;
            return;
        }

        // B: the j-th member of A's class.
        const double u2 = random.next();
        const int32_t m = counts_[cls(gA, kA)];
        const int32_t j = static_cast<int32_t>(std::ceil(u2 * m) - 1);
        const uint64_t pB = lists_[cls(gA, kA)][static_cast<size_t>(j)];
        uint64_t eB, oB;
        index2exon(pB, eB, oB);
        const uint64_t apart = oA > oB ? oA - oB : oB - oA;
        if (oB <= 2 || !has_letter(eB, oB + 3) || (eB == eA && apart <= 5)) {
            ++rejected_at_b;
            return;
        }

        // The neighbours whose contexts change; a slot between A and B is
        // A's neighbour only.
        std::vector<neighbour> around;
        if (oA != 3) around.push_back({eA, oA - 3, pA - 3});
        if (has_letter(eA, oA + 6)) around.push_back({eA, oA + 3, pA + 3});
        if (oB != 3 && !(eB == eA && oB - 3 == oA + 3)) around.push_back({eB, oB - 3, pB - 3});
        if (has_letter(eB, oB + 6) && !(eB == eA && oB + 3 == oA - 3))
            around.push_back({eB, oB + 3, pB + 3});
        std::erase_if(
            around, [&](neighbour& n) { return !classify(n.exon, n.offset, n.group, n.context); });

        for (neighbour& n : around) remove_from_class(n.position, n.group, n.context);
        if (exon_[eA].compare(oA, 3, exon_[eB], oB, 3) == 0) ++identical;
        std::swap_ranges(exon_[eA].begin() + static_cast<std::ptrdiff_t>(oA),
                         exon_[eA].begin() + static_cast<std::ptrdiff_t>(oA + 3),
                         exon_[eB].begin() + static_cast<std::ptrdiff_t>(oB));
        for (neighbour& n : around) {
            if (!classify(n.exon, n.offset, n.group, n.context)) inconsistent = true;
            append_to_class(n.position, n.group, n.context);
        }
        ++completed;
    }

    const codon_usage_table& table_;
    int index_map_[1000] = {};
    std::vector<std::string> exon_;
    std::vector<uint64_t> cum_;
    uint64_t N_ = 0;
    std::vector<int32_t> counts_;
    std::vector<std::vector<uint64_t>> lists_;
    std::vector<int32_t> mapVec_;  // by genome position of the slot
};

// ---------------------------------------------------------------- genomes

struct genome_case {
    std::vector<std::string> exons;
    const codon_usage_table* table;
    int rounds;
};

// Small genomes of several kinds, all from one generator seed: a few
// synonymous codons between the same flanks (large classes), any codon
// (tiny classes), long runs of one codon, random small codon sets, and the
// six-codon families with the codons the gappy table lists oddly.
// Exons may be empty, end in a partial codon, or carry an N.
genome_case random_genome(std::mt19937_64& rng, int i) {
    static const std::vector<std::vector<std::string>> pools = {
        {"GCT", "GCC", "GCA", "GCG", "AAA"},
        {},
        {"GCT", "GCC", "AAA", "CTT", "CAA", "CGT", "TTT", "ATA"},
        {},
        {"TCT", "TCC", "AGT", "AGC", "CTT", "CTA", "TTA", "CAA", "CAG", "CGT", "AGA", "TGG"},
    };
    auto pick = [&](uint64_t n) { return static_cast<uint64_t>(rng() % n); };
    const int style = i % 5;
    std::vector<std::string> pool = pools[static_cast<size_t>(style)];
    if (style == 1)
        for (int k = 0; k < 64; ++k) pool.push_back(codon_of(k));
    if (style == 3)
        for (uint64_t n = 2 + pick(5); n > 0; --n)
            pool.push_back(codon_of(static_cast<int>(pick(64))));

    const bool long_chain = i % 29 == 28;  // fewer, longer exons and more rounds
    const uint64_t exon_count = long_chain ? 2 + pick(3) : 1 + pick(6);
    const bool with_n = pick(3) == 0;
    genome_case gc;
    gc.table = i % 2 == 0 ? &standard_table() : &gappy_table();
    gc.rounds = long_chain ? 12 : 3;
    for (uint64_t e = 0; e < exon_count; ++e) {
        std::string s;
        if (pick(10) != 0) {
            const uint64_t codons = long_chain ? 40 + pick(80) : pick(16);
            std::string run = pool[pick(pool.size())];
            for (uint64_t n = 0; n < codons; ++n) {
                if (style != 2 || pick(5) == 0) run = pool[pick(pool.size())];
                s += run;
            }
            if (pick(3) == 0)  // a partial last codon of one or two letters
                for (uint64_t n = 1 + pick(2); n > 0; --n) s += "ACGT"[pick(4)];
            if (with_n)
                for (char& c : s)
                    if (pick(60) == 0) c = 'N';
        }
        gc.exons.push_back(s);
    }
    return gc;
}

// Compares production with one model state; returns the first difference.
std::string difference(const exon_store& store, const context_index& ix,
                       const std::vector<std::string>& want_exons, const class_listing& want) {
    const std::vector<std::string> got = sequences(store);
    if (got != want_exons)
        return "exons: production" + describe(got) + ", model" + describe(want_exons);
    for (int g = 0; g < amino_acid_groups; ++g)
        for (int k = 0; k < 4096; ++k) {
            auto it = want.find(static_cast<uint32_t>(g * 4096 + k));
            const uint32_t want_count =
                it == want.end() ? 0 : static_cast<uint32_t>(it->second.size());
            if (ix.count(g, k) != want_count ||
                (want_count != 0 && ix.members(g, k) != it->second)) {
                std::ostringstream s;
                s << "class (" << g << ", " << k << "): production [";
                for (uint64_t p : ix.members(g, k)) s << ' ' << p;
                s << " ], model [";
                if (it != want.end())
                    for (uint64_t p : it->second) s << ' ' << p;
                s << " ]";
                return s.str();
            }
        }
    return {};
}

// The chain is the same whichever way the shuffle selects bits; the pdep
// way is run where this processor has it fast.
class shuffle_against_model : public testing::TestWithParam<bit_select> {
protected:
    void SetUp() override {
        if (GetParam() == bit_select::pdep && fast_bit_select() != bit_select::pdep)
            GTEST_SKIP() << "this processor has no fast pdep";
        use_bit_select(GetParam());
    }
    void TearDown() override { use_bit_select(fast_bit_select()); }
};

TEST_P(shuffle_against_model, same_chain_round_by_round_on_many_small_genomes) {
    std::mt19937_64 rng(20240611);
    uint64_t attempts = 0, completed = 0, rejected_at_a = 0, rejected_at_b = 0, identical = 0;
    for (int i = 0; i < 420; ++i) {
        const genome_case gc = random_genome(rng, i);
        const int64_t clock = 1600000000 + 7919 * i;
        built_index b = build(gc.exons, *gc.table);
        shuffle_model model(*gc.table, gc.exons);
        ASSERT_EQ(model.length(), b.store.length());
        const uint64_t per_round = switches_per_round(b.store.length());
        ASSERT_EQ(per_round, model.switches_per_round());

        // The model's chain first, state by state; then production's from
        // the same seed, compared after the build and after every round.
        std::vector<std::pair<std::vector<std::string>, class_listing>> states;
        states.emplace_back(model.exons(), model.classes());
        random_source model_random(clock);
        for (int r = 0; r < gc.rounds; ++r) {
            model.round(per_round, model_random);
            states.emplace_back(model.exons(), model.classes());
        }
        const double model_next_draw = model_random.next();
        ASSERT_FALSE(model.inconsistent)
            << "the model lost its own invariant on" << describe(gc.exons);
        ASSERT_FALSE(model.less_than_0);

        random_source random(clock);
        for (int r = 0; r <= gc.rounds; ++r) {
            if (r > 0) shuffle_genome(0, 1, per_round, random, b.index, b.store, b.store.genome);
            const std::string diff =
                difference(b.store, b.index, states[static_cast<size_t>(r)].first,
                           states[static_cast<size_t>(r)].second);
            ASSERT_EQ(diff, "") << "case " << i << ", seed " << clock << ", "
                                << (gc.table == &standard_table() ? "standard" : "gappy")
                                << " table, after round " << r << " of genome"
                                << describe(gc.exons);
        }
        ASSERT_EQ(random.next(), model_next_draw)
            << "production made a different number of draws on case " << i << describe(gc.exons);

        attempts += per_round * static_cast<uint64_t>(gc.rounds);
        completed += model.completed;
        rejected_at_a += model.rejected_at_a;
        rejected_at_b += model.rejected_at_b;
        identical += model.identical;
    }
    // The genomes must exercise every path of an attempt, not just rejections.
    EXPECT_GE(attempts, 300000u);
    EXPECT_GT(completed, attempts / 20);
    EXPECT_GT(identical, 0u);
    EXPECT_GT(rejected_at_a, 0u);
    EXPECT_GT(rejected_at_b, 0u);
}

// Genomes whose classes hold thousands of members, as whole exomes have:
// lists far beyond the places a list header holds, laid out afresh in their
// blocks and in new ones, and the pool's blocks laid out again. Both build exons
// from a few synonymous codons (and one other amino acid's), so that the
// chain changes contexts all the time.
struct long_list_case {
    const char* name;
    int exons;
    int min_codons, max_codons;  // per exon
    int longest_run;  // runs of one codon of 1 .. longest_run codons
    std::vector<std::pair<std::string, int>> codons;  // codon and weight
};

std::vector<std::string> long_list_exons(const long_list_case& c, std::mt19937_64& rng) {
    std::vector<int> weights;
    for (const auto& [codon, weight] : c.codons) weights.push_back(weight);
    std::discrete_distribution<size_t> codon(weights.begin(), weights.end());
    std::uniform_int_distribution<int> length(c.min_codons, c.max_codons), run(1, c.longest_run);
    std::vector<std::string> exons;
    for (int e = 0; e < c.exons; ++e) {
        std::string s = "ATG";
        for (int k = length(rng); k > 0;) {
            const std::string& next = c.codons[codon(rng)].first;
            for (int r = std::min(k, run(rng)); r > 0; --r, --k) s += next;
        }
        exons.push_back(s + "TAA");
    }
    return exons;
}

TEST_P(shuffle_against_model, same_chain_on_classes_of_thousands_of_members) {
    // Long runs of one codon (the largest class about 14,000 members), and a
    // whole exome's spread of class sizes cut down to 60,000 letters (the
    // largest classes a few thousand members, most a few hundred).
    const long_list_case cases[] = {
        {"long runs of one codon", 6, 2000, 3000, 600,
         {{"GCT", 12}, {"GCC", 1}, {"GCA", 1}, {"GCG", 1}, {"AAA", 1}}},
        {"a whole exome's class sizes", 50, 200, 600, 1,
         {{"GCT", 45}, {"GCC", 25}, {"GCA", 10}, {"GCG", 5}, {"AAA", 10}, {"AAG", 5}}},
    };
    std::mt19937_64 rng(20250104);
    class_lists::pool_lay_outs pool_lay_outs;
    for (const long_list_case& c : cases) {
        const std::vector<std::string> exons = long_list_exons(c, rng);
        built_index b = build(exons);
        shuffle_model model(standard_table(), exons);
        uint32_t largest = 0;
        for (uint32_t k = 0; k < b.index.lists.count(); ++k)
            largest = std::max(largest, b.index.lists[k].size);
        EXPECT_GT(largest, 2000u) << c.name;

        // Stretches of attempts, production against the model after each.
        random_source model_random(1700000123), random(1700000123);
        for (int stretch = 0; stretch < 4; ++stretch) {
            const uint64_t attempts = 30000;
            model.round(attempts, model_random);
            shuffle_genome(0, 1, attempts, random, b.index, b.store, b.store.genome);
            ASSERT_EQ(b.index.lists.check(b.index.slot.data()), "") << c.name;
            ASSERT_EQ(difference(b.store, b.index, model.exons(), model.classes()), "")
                << c.name << ", after stretch " << stretch;
        }
        pool_lay_outs.in_place += b.index.lists.pool_lay_outs_made().in_place;
        pool_lay_outs.afresh += b.index.lists.pool_lay_outs_made().afresh;
        ASSERT_FALSE(model.inconsistent) << c.name;
        EXPECT_EQ(random.next(), model_random.next()) << c.name;
        EXPECT_GT(model.completed, 60000u) << c.name;
    }
    EXPECT_GT(pool_lay_outs.in_place + pool_lay_outs.afresh, 0u) << "the pool was never laid out again";
}

INSTANTIATE_TEST_SUITE_P(bit_selections, shuffle_against_model,
                         testing::Values(bit_select::portable, bit_select::pdep),
                         [](const testing::TestParamInfo<bit_select>& selection) {
                             return selection.param == bit_select::pdep ? "pdep" : "portable";
                         });

// ---------------------------------------------------------------- edge cases

TEST(switches_per_round, is_n_ln_n_truncated) {
    const std::pair<uint64_t, uint64_t> cases[] = {{0, 0},  {1, 0},   {3, 3},
                                                   {9, 19}, {15, 40}, {100, 460}};
    for (const auto& [N, attempts] : cases)
        EXPECT_EQ(switches_per_round(N), attempts) << "N = " << N;
}

// The deviate that follows `attempts` rejected attempts from the seed clock,
// where an attempt draws its partner deviate only when its first deviate
// lands on one of the codon indices in `reaching_b`.
double draw_after_rejections(int64_t clock, uint64_t N, uint64_t attempts,
                             const std::set<uint64_t>& reaching_b) {
    random_source random(clock);
    for (uint64_t a = 0; a < attempts; ++a) {
        const double u = random.next();
        if (reaching_b.count(
                static_cast<uint64_t>(std::ceil(u * (static_cast<double>(N) / 3.0)) - 1)))
            random.next();
    }
    return random.next();
}

struct still_case {
    const char* name;
    std::vector<std::string> exons;
    std::vector<uint64_t> filed;    // genome positions in any class
    std::set<uint64_t> reaching_b;  // codon indices whose draw reaches B
    const codon_usage_table* table = &standard_table();
};

class rounds_that_change_nothing : public testing::TestWithParam<still_case> {};

TEST_P(rounds_that_change_nothing, reject_every_attempt_at_the_right_step) {
    const still_case& c = GetParam();
    built_index b = build(c.exons, *c.table);
    const class_listing before = listing(b.index);
    std::vector<uint64_t> filed;
    for (const auto& [cls, members] : before)
        filed.insert(filed.end(), members.begin(), members.end());
    std::sort(filed.begin(), filed.end());
    EXPECT_EQ(filed, c.filed);

    const int64_t clock = 1700000000;
    const uint64_t N = b.store.length(), per_round = switches_per_round(N);
    random_source random(clock);
    shuffle_genome(0, 3, per_round, random, b.index, b.store, b.store.genome);
    const double next = random.next();
    EXPECT_EQ(sequences(b.store), c.exons);
    EXPECT_EQ(listing(b.index), before);
    EXPECT_EQ(next, draw_after_rejections(clock, N, 3 * per_round, c.reaching_b))
        << "the rounds made a different number of draws";
}

INSTANTIATE_TEST_SUITE_P(
    shuffle, rounds_that_change_nothing,
    testing::Values(
        still_case{"N_3_only_a_first_slot", {"ATG"}, {}, {}},
        still_case{"N_9_inner_slot_alone_in_its_class", {"ATGGCTTAA"}, {3}, {1}},
        // The middle GCTs share a class; each one's partner is itself or
        // the slot next to it.
        still_case{"partner_is_A_or_next_to_it",
                   {"ATGTTTGCTGCTGCTGCTTTTATG"},
                   {3, 6, 9, 12, 15, 18},
                   {1, 2, 3, 4, 5, 6}},
        still_case{"exons_too_short_for_an_inner_slot", {"ATGGCT", "", "TTTAAA", "GC"}, {}, {}},
        still_case{"next_codon_cut_short", {"ATGGCTTA"}, {}, {}},
        still_case{"letters_other_than_ACGT", {"ATGGCNTTTAAA"}, {}, {}},
        // ATA and TGG are unlisted: never filed, yet fine as flanks.
        still_case{"unlisted_codons", {"ATGATATTTTGGCCC"}, {6}, {2}, &gappy_table()},
        // Exon 1 starts at 4: its inner slot is filed at 7 but no draw of a
        // multiple of 3 lands on it.
        still_case{"inner_slot_off_the_genome_frame", {"ATGG", "ATGGCTTAA"}, {7}, {}},
        still_case{"no_letters", {""}, {}, {}}),
    [](const testing::TestParamInfo<still_case>& p) { return std::string(p.param.name); });

// Genomes whose one multi-member class holds two different codons: every
// completed exchange flips the genome between two states, and after each
// round the index must be exactly the one a fresh build of the current
// sequences gives (A and B keep their places, every other class has one
// member), so a neighbour handled twice, or one that should not be handled,
// shows up.
struct swap_case {
    const char* name;
    std::vector<std::string> exons, swapped;
};

class exchanges_between_two_states : public testing::TestWithParam<swap_case> {};

TEST_P(exchanges_between_two_states, keep_the_index_equal_to_a_fresh_build) {
    const swap_case& c = GetParam();
    built_index b = build(c.exons);
    const uint64_t per_round = switches_per_round(b.store.length());
    random_source random(1700000000);
    bool seen_swapped = false, seen_back = false;
    for (int r = 0; r < 12; ++r) {
        shuffle_genome(0, 1, per_round, random, b.index, b.store, b.store.genome);
        const std::vector<std::string> now = sequences(b.store);
        ASSERT_TRUE(now == c.exons || now == c.swapped) << "round " << r << ":" << describe(now);
        if (now == c.swapped) seen_swapped = true;
        if (now == c.exons && seen_swapped) seen_back = true;
        ASSERT_EQ(listing(b.index), listing(build(now).index)) << "round " << r;
    }
    EXPECT_TRUE(seen_swapped && seen_back) << "the two codons were never exchanged back and forth";
}

INSTANTIATE_TEST_SUITE_P(
    shuffle, exchanges_between_two_states,
    testing::Values(
        // A and B six apart with A at offset 3: only the slot between them
        // changes its context, on both sides; the first and last slots are
        // never filed.
        swap_case{"six_apart_at_the_exon_ends", {"AAAGCTAAAGCCAAA"}, {"AAAGCCAAAGCTAAA"}},
        swap_case{"six_apart_inside_an_exon", {"TTTAAAGCTAAAGCCAAATTT"}, {"TTTAAAGCCAAAGCTAAATTT"}},
        swap_case{
            "same_offset_in_two_exons", {"AAAGCTAAA", "AAAGCCAAA"}, {"AAAGCCAAA", "AAAGCTAAA"}},
        // The partner sits at genome position 14, off the genome's frame.
        swap_case{"partner_off_the_genome_frame",
                  {"AAAGCTAAA", "AC", "AAAGCCAAA"},
                  {"AAAGCCAAA", "AC", "AAAGCTAAA"}},
        // The neighbours hold N: they are in no class before or after.
        swap_case{"neighbours_in_no_class", {"AAAGCTAAANNNAAAGCCAAA"}, {"AAAGCCAAANNNAAAGCTAAA"}}),
    [](const testing::TestParamInfo<swap_case>& p) { return std::string(p.param.name); });

// Exchanging two identical codons leaves the letters as they were, but the
// neighbours still leave their classes and rejoin them at the end. Every
// class here holds copies of one codon, so no letter ever changes. The
// class (Phe, CCC|GCT) is built as [3, 18, 33]; 3 and 18 are neighbours of
// the class (Ala, TTT|AAA) = {6, 21} only, so each exchange there sends both
// behind 33, and nothing else moves them.
TEST(shuffle, identical_codons_still_move_their_neighbours_to_the_end) {
    const std::vector<std::string> exons = {"CCCTTTGCTAAACCCCCCTTTGCTAAACCC",
                                            "CCCTTTGCTGGGGCTAAACCCCCC"};
    built_index b = build(exons);
    const int phe = 4, ccc_gct = (63 << 6) | 45;  // group of F; CCC then GCT in A T G C digits
    ASSERT_EQ(b.index.members(phe, ccc_gct), (std::vector<uint64_t>{3, 18, 33}));
    const class_listing before = listing(b.index);

    random_source random(1700000000);
    shuffle_genome(0, 1, switches_per_round(b.store.length()), random, b.index, b.store,
                   b.store.genome);
    EXPECT_EQ(sequences(b.store), exons);
    std::vector<uint64_t> phe_after = b.index.members(phe, ccc_gct);
    ASSERT_EQ(phe_after.size(), 3u);
    EXPECT_EQ(phe_after.front(), 33u) << "3 and 18 must both have moved behind 33";

    auto sorted = [](class_listing l) {
        for (auto& entry : l) std::sort(entry.second.begin(), entry.second.end());
        return l;
    };
    EXPECT_EQ(sorted(listing(b.index)), sorted(before)) << "the same members in the same classes";
}

}  // namespace
