// The context-preserving codon shuffle and its lookahead.
#include "shuffle.h"

#include <cmath>
#include <cstdio>

#include "random.h"
#include "utility_functions.h"

namespace oligotally {

uint64_t switches_per_round(uint64_t N) {
    if (N == 0) return 0;
    const double n = static_cast<double>(N);
    return static_cast<uint64_t>(n * std::log(n));
}

namespace {

// ceil(x) - 1 for 0 < x < 2^63, in integer arithmetic.
inline uint64_t ceil_minus_one(double x) {
    const uint64_t t = static_cast<uint64_t>(x);
    return static_cast<double>(t) < x ? t : t - 1;
}

// Looks ahead in the random stream and brings into the cache, stage by
// stage, what the coming attempts will read. Nearly every attempt takes two
// deviates, so attempt i ahead is taken to start 2i deviates ahead; each
// stage works on what the stage before it fetched one attempt earlier, so it
// waits for nothing. When an attempt takes one deviate the guesses are off
// by one for a few attempts and their prefetches are wasted. Only reads and
// prefetches: the chain itself is untouched.
class lookahead {
public:
    lookahead(context_index& ix, random_source& random, double codon_slots)
        : ix_(ix), random_(random), codon_slots_(codon_slots) {}

    // Called before every attempt.
    void run() {
        const uint32_t head = random_.position();
        const uint8_t* slot = ix_.slot.data();
        const context_index::class_list* lists = ix_.classes.data();
        // 1: the slot of A.
        {
            entry& e = at(head, 6);
            e.stamp = head + 12 * spacing;
            e.stage = 1;
            e.has_partner = false;
            e.c = ceil_minus_one(random_.peek(12 * spacing) * codon_slots_);
            __builtin_prefetch(slot + e.c);
        }
        // 2: A's class and its list header.
        if (entry& e = at(head, 5); ready(e, head, 5, 1)) {
            e.stage = 0;
            if (slot[e.c] & context_index::drawable_bit) {
                e.cls = ix_.class_of(e.c);
                __builtin_prefetch(lists + e.cls);
                e.stage = 2;
            }
        }
        // 3: B's place in A's list, roughly: its bits and the pool there.
        if (entry& e = at(head, 4); ready(e, head, 4, 2)) {
            e.stage = 0;
            const context_index::class_list& h = lists[e.cls];
            if (h.size > 0) {
                const uint64_t j =
                    ceil_minus_one(random_.peek(8 * spacing + 1) * static_cast<double>(h.size));
                const uint64_t guess = uint64_t{h.begin} + j * h.len / h.size;
                const uint64_t* words = ix_.live.data();
                for (uint64_t w = h.begin >> 6; w <= (guess >> 6); w += 8) __builtin_prefetch(words + w);
                __builtin_prefetch(words + (guess >> 6));
                __builtin_prefetch(ix_.pool.data() + guess);
                e.stage = 3;
            }
        }
        // 4: B itself, and the slots around it. B is kept with the list's
        //    version: if the list is unchanged when the attempt comes, so is B.
        if (entry& e = at(head, 3); ready(e, head, 3, 3)) {
            e.stage = 0;
            const context_index::class_list& h = lists[e.cls];
            if (h.size > 0) {
                const uint32_t j = static_cast<uint32_t>(ceil_minus_one(
                    random_.peek(6 * spacing + 1) * static_cast<double>(h.size)));
                e.pB = ix_.pool[ix_.place_of_member(h, j)];
                e.version = h.version;
                e.has_partner = true;
                __builtin_prefetch(slot + e.pB / 3 - 1);
                __builtin_prefetch(slot + e.pB / 3 + 1);
                e.stage = 4;
            }
        }
        // 5: the neighbours' classes before and after, their list headers
        //    and their places.
        if (entry& e = at(head, 2); ready(e, head, 2, 4)) {
            e.stage = 0;
            const uint64_t c = e.c, b = e.pB / 3;
            if (!(b + 1 >= c && b <= c + 1)) {
                e.n = 0;
                for (uint64_t key : {c - 1, c + 1, b - 1, b + 1}) {
                    if (!(slot[key] & context_index::filed_bit)) continue;
                    const int i = e.n++;
                    e.key[i] = key;
                    e.from[i] = ix_.class_of(key);
                    e.to[i] = class_after(key, c, b);
                    __builtin_prefetch(lists + e.from[i]);
                    __builtin_prefetch(lists + e.to[i]);
                    __builtin_prefetch(ix_.place.data() + key);
                }
                e.stage = 5;
            }
        }
        // 6: the bits the neighbours clear, and the ends they join.
        if (entry& e = at(head, 1); ready(e, head, 1, 5)) {
            e.stage = 0;
            for (int i = 0; i < e.n; ++i) {
                const context_index::class_list& from = lists[e.from[i]];
                const context_index::class_list& to = lists[e.to[i]];
                __builtin_prefetch(ix_.live.data() + ((uint64_t{from.begin} + ix_.place[e.key[i]]) >> 6));
                __builtin_prefetch(ix_.live.data() + ((uint64_t{to.begin} + to.len) >> 6));
                __builtin_prefetch(ix_.pool.data() + to.begin + to.len);
            }
        }
    }

    // The partner of the attempt starting at deviate `head` (now due), when
    // it was found in this very list and the list has not changed since: the
    // same members in the same order give the same partner.
    bool known_partner(uint32_t head, uint32_t cls, const context_index::class_list& now,
                       uint32_t& pB) const {
        const entry& e = ring_[head % room];
        if (!e.has_partner || e.stamp != head || e.cls != cls) return false;
        if (e.version != now.version) return false;
        pB = e.pB;
        return true;
    }

private:
    static constexpr uint32_t room = random_source::room;

    struct entry {
        uint32_t stamp = 0;  // the deviate (absolute place) the attempt starts at
        int stage = 0;       // stages done for it; 0: nothing to prefetch
        uint64_t c = 0;      // A
        uint32_t cls = 0;    // A's class
        uint32_t pB = 0;     // B
        bool has_partner = false;  // pB was found in A's list at `version`
        uint32_t version = 0;
        int n = 0;           // neighbours
        uint64_t key[4];
        uint32_t from[4], to[4];
    };

    // Attempts between two stages.
    static constexpr uint32_t spacing = 2;

    // The entry of the attempt `stage` stages after the one at head.
    entry& at(uint32_t head, uint32_t stage) { return ring_[(head + 2 * spacing * stage) % room]; }
    static bool ready(const entry& e, uint32_t head, uint32_t stage, int done) {
        return e.stamp == head + 2 * spacing * stage && e.stage == done;
    }

    // Class of `key` once the codes at a and b are exchanged.
    uint32_t class_after(uint64_t key, uint64_t a, uint64_t b) const {
        auto code = [&](uint64_t k) -> uint32_t {
            const uint64_t from = k == a ? b : k == b ? a : k;
            return ix_.slot[from] & context_index::code_mask;
        };
        return class_id(static_cast<uint32_t>(ix_.group_of_codon[code(key)]),
                        (code(key - 1) << 6) + code(key + 1));
    }

    context_index& ix_;
    random_source& random_;
    const double codon_slots_;
    entry ring_[room];
};

}  // namespace

void print_shuffle_mark(int g, const shuffle_mark& m) {
    std::printf("Processing Random Genome #%i, %i switches to go, %i rounds left.\n", g, m.to_go,
                m.rounds_left);
}

shuffle_tally shuffle_genome(int g, int64_t rounds, uint64_t per_round, random_source& random,
                             context_index& ix, const exon_store& store,
                             std::vector<char>& genome_letters, std::vector<shuffle_mark>* marks) {
    shuffle_tally tally;
    if (rounds > 0) tally.attempts = static_cast<uint64_t>(rounds) * per_round;
    constexpr uint8_t mask = context_index::code_mask;
    const double codon_slots = static_cast<double>(ix.N) / 3.0;
    uint8_t* slot = ix.slot.data();
    lookahead ahead(ix, random, codon_slots);

    for (int64_t r = 0; r < rounds; ++r) {
        for (uint64_t countdown = per_round; countdown > 0; --countdown) {
            // A: a codon slot drawn uniformly; only filed slots that start on
            // a multiple of 3 of the genome can move.
            const uint32_t first_deviate = random.position();
            ahead.run();
            const uint64_t c = ceil_minus_one(random.next() * codon_slots);
            if (!(slot[c] & context_index::drawable_bit)) continue;

            // B: a member of A's class, by its place in the list.
            const uint32_t cls = ix.class_of(c);
            const context_index::class_list& ca = ix.classes[cls];
            const double u2 = random.next();
            uint32_t pB;
            if (!ahead.known_partner(first_deviate, cls, ca, pB)) {
                const uint64_t j = ceil_minus_one(u2 * static_cast<double>(ca.size));
                pB = ix.pool[ix.place_of_member(ca, static_cast<uint32_t>(j))];
            }
            const uint64_t b = pB / 3;
            if (b + 1 >= c && b <= c + 1) continue;  // B is A or next to it

            // The neighbours whose contexts change, in the order they leave
            // and rejoin their classes. A slot between A and B is handled once.
            uint64_t keys[4];
            uint32_t positions[4];
            int n = 0;
            const uint32_t pA = static_cast<uint32_t>(3 * c);
            if (slot[c - 1] & context_index::filed_bit) keys[n] = c - 1, positions[n++] = pA - 3;
            if (slot[c + 1] & context_index::filed_bit) keys[n] = c + 1, positions[n++] = pA + 3;
            if ((slot[b - 1] & context_index::filed_bit) && b - 1 != c + 1)
                keys[n] = b - 1, positions[n++] = pB - 3;
            if ((slot[b + 1] & context_index::filed_bit) && b + 1 != c - 1)
                keys[n] = b + 1, positions[n++] = pB + 3;

            // The neighbours' classes before and after the exchange.
            uint32_t old_class[4], new_class[4];
            for (int i = 0; i < n; ++i) old_class[i] = ix.class_of(keys[i]);
            const uint8_t sa = slot[c], sb = slot[b];
            ++tally.exchanges;
            tally.changed += ((sa ^ sb) & mask) != 0;
            slot[c] = static_cast<uint8_t>((sa & ~mask) | (sb & mask));
            slot[b] = static_cast<uint8_t>((sb & ~mask) | (sa & mask));
            for (int i = 0; i < n; ++i) new_class[i] = ix.class_of(keys[i]);
            context_index::class_list* lists = ix.classes.data();
            for (int i = 0; i < n; ++i) {
                context_index::class_list& from = lists[old_class[i]];
                leave_place(ix, from, uint64_t{from.begin} + ix.place[keys[i]]);
            }
            for (int i = 0; i < n; ++i) append_to_class(ix, new_class[i], positions[i]);

            if (countdown % 1000000 == 0) {
                const shuffle_mark m{static_cast<int32_t>(countdown), static_cast<int32_t>(rounds - r)};
                if (marks != nullptr) marks->push_back(m);
                else print_shuffle_mark(g, m);
            }
        }
    }

    // The exchanges were made on the codes: write them back into the letters.
    char* genome = genome_letters.data();
    for (uint64_t e = 0; e < store.count(); ++e) {
        const uint64_t s = store.start(e), L = store.size(e);
        for (uint64_t o = 3; o + 6 <= L; o += 3) {
            const uint64_t p = s + o;
            const uint8_t rec = slot[p / 3];
            if (!(rec & context_index::filed_bit)) continue;
            const int code = rec & mask;
            genome[p] = digit_nt(code >> 4);
            genome[p + 1] = digit_nt(code >> 2);
            genome[p + 2] = digit_nt(code);
        }
    }
    return tally;
}

}  // namespace oligotally
