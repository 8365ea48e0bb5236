// The context-preserving codon shuffle: its rounds of switch attempts.
#include "engine/shuffle.h"

#include <algorithm>
#include <cstdio>

#include "engine/random.h"
#include "engine/shuffle_lookahead.h"
#include "util/clock.h"
#include "util/cpu.h"

namespace oligotally {

namespace {

#ifndef NDEBUG
// In debug builds: the attempt starting at the random source's next deviate
// as the plain algorithm makes it (A from that deviate, B from the next by
// its place in A's list, the neighbours read off the slots) is the one the
// lookahead worked out.
template <bool pdep>
bool lookahead_right(const context_index& ix, random_source& random, double codon_slots,
                     uint64_t c, uint32_t pB, const exchange_neighbours& known) {
    const uint64_t a = pick_index(random.peek(0) * codon_slots);
    if (a != c || !(ix.slot[c] & context_index::drawable_bit)) return false;
    const class_lists::list& l = ix.lists[ix.class_of(c)];
    const uint64_t j = pick_index(random.peek(1) * static_cast<double>(l.size));
    if (ix.lists.member<pdep>(l, static_cast<uint32_t>(j)) != pB || same_or_next(pB / 3, c))
        return false;
    exchange_neighbours plain;
    find_neighbours(ix, c, pB, plain);
    if (plain.n != known.n) return false;
    for (int i = 0; i < plain.n; ++i)
        if (plain.key[i] != known.key[i] || plain.position[i] != known.position[i] ||
            plain.from[i] != known.from[i] || plain.to[i] != known.to[i])
            return false;
    return true;
}
#endif

// Attempts of a genome made before the attempt at pos.
uint64_t attempts_before(const shuffle_position& pos, uint64_t per_round) {
    return static_cast<uint64_t>(pos.round) * per_round + (per_round - pos.countdown);
}

// The rounds from pos on, counting into tally. A pausable shuffle looks at
// its pause every 4,096 attempts; once a pause is due it stops drawing
// ahead, and it pauses at the first attempt boundary where nothing is drawn
// ahead, so that the random source's state is the stream's. It also stops
// drawing ahead for the genome's last attempts (a queue's worth), so that a
// genome ends with nothing drawn ahead. The attempts themselves are the same
// either way.
template <bool pausable, bool pdep>
bool shuffle_rounds(int g, int64_t rounds, uint64_t per_round, random_source& random,
                    context_index& ix, const exon_store& store, std::vector<char>& genome_letters,
                    std::vector<shuffle_mark>* marks, std::atomic<uint64_t>* progress,
                    shuffle_position& pos, const shuffle_pause* pause, shuffle_tally& tally) {
    const uint64_t made_before = attempts_before(pos, per_round);
    uint64_t published = made_before;  // attempts of the genome added to progress so far
    // Exchanges counted here, and added to the tally as the rounds end or pause.
    uint64_t exchanges = 0, changed = 0;
    auto publish = [&](uint64_t made) {
        tally.attempts += made - made_before;
        tally.exchanges += exchanges;
        tally.changed += changed;
        if (progress != nullptr) progress->fetch_add(made - published, std::memory_order_relaxed);
    };
    constexpr uint8_t mask = context_index::code_mask;
    const double codon_slots = static_cast<double>(ix.N) / 3.0;
    uint32_t* slot = ix.slot.data();
    class_lists& lists = ix.lists;
    shuffle_lookahead<pdep> ahead(ix, random, codon_slots);
    exchange_neighbours nb;

    bool pausing = false;

    for (int64_t r = pos.round; r < rounds; ++r) {
        const uint64_t first = r == pos.round ? pos.countdown : per_round;
        // No drawing ahead from countdown drain_from down: the genome's
        // last random_source::room attempts, which take up every deviate
        // drawn ahead (at most room are; each attempt takes one or two).
        uint64_t drain_from = 0;
        if constexpr (pausable) {
            constexpr uint64_t room = random_source::room;
            const uint64_t later_rounds = static_cast<uint64_t>(rounds - 1 - r);
            if (later_rounds == 0)
                drain_from = room;
            else if (later_rounds < room && per_round < room && later_rounds * per_round < room)
                drain_from = room - later_rounds * per_round;
        }
        constexpr uint64_t mark_every = 1000000;
        uint64_t next_mark = first / mark_every * mark_every;
        // One attempt, at countdown; first_deviate is the stream position
        // it starts at.
        auto attempt = [&](uint64_t countdown, uint32_t first_deviate) __attribute__((always_inline)) {
            uint64_t c, b;
            const exchange_neighbours* known;
            if (const auto* e = ahead.known_attempt(first_deviate)) {
                // Worked out ahead: A's and B's deviates are taken unread.
                assert((lookahead_right<pdep>(ix, random, codon_slots, e->c, e->pB, e->nb)));
                random.skip(2);
                c = e->c;
                b = e->pB / 3;
                known = &e->nb;
            } else {
                c = pick_index(random.next() * codon_slots);
                if (!(slot[c] & context_index::drawable_bit)) return;

                // B: a member of A's class, by its place in the list.
                const uint32_t cls = ix.class_of(c);
                const class_lists::list& ca = lists[cls];
                const double u2 = random.next();
                uint32_t pB;
                if (!ahead.known_partner(first_deviate, cls, ca, pB)) {
                    const uint64_t j = pick_index(u2 * static_cast<double>(ca.size));
                    pB = lists.member<pdep>(ca, static_cast<uint32_t>(j));
                }
                b = pB / 3;
                if (same_or_next(b, c)) return;

                // The exchange, and the neighbours' moves between classes.
                known = ahead.known_neighbours(first_deviate, c, pB);
                if (known == nullptr) {
                    find_neighbours(ix, c, pB, nb);
                    known = &nb;
                }
            }
            const exchange_neighbours& n = *known;
            const uint32_t sa = slot[c], sb = slot[b];
            ++exchanges;
            changed += ((sa ^ sb) & mask) != 0;
            slot[c] = (sa & ~uint32_t{mask}) | (sb & mask);
            slot[b] = (sb & ~uint32_t{mask}) | (sa & mask);
            // Each neighbour leaves and rejoins in turn: every key is moved
            // once, so the lists end as if all had left first.
            for (int i = 0; i < n.n; ++i) {
                // (the neighbour's class once the codes are exchanged)
                assert(ix.class_of(n.key[i]) == n.to[i]);
                lists.leave(n.from[i], n.key[i], slot);
                lists.append(n.to[i], n.position[i], n.key[i], slot);
            }

            // A progress line on an exchange at a multiple of a million
            // attempts left; next_mark is the next such multiple to come.
            if (countdown <= next_mark) [[unlikely]] {
                if (countdown % mark_every == 0)
                    note_shuffle_progress(g, {static_cast<int32_t>(countdown), static_cast<int32_t>(rounds - r)},
                                  marks, progress,
                                  static_cast<uint64_t>(r) * per_round + (per_round - countdown), published);
                next_mark = (countdown - 1) / mark_every * mark_every;
            }
        };
        uint64_t countdown = first;
        if constexpr (!pausable) {
            for (; countdown > 0; --countdown) {
                // A: a codon slot drawn uniformly; only filed slots that
                // start on a multiple of 3 of the genome can move.
                const uint32_t first_deviate = random.position();
                ahead.run();
                attempt(countdown, first_deviate);
            }
        } else {
            while (countdown > 0) {
                if (!pausing && countdown > drain_from) {
                    // Drawing ahead, down to the next place to look at the
                    // pause: a multiple of 4,096, or where drawing ahead stops.
                    const uint64_t until = std::max(drain_from, (countdown - 1) & ~uint64_t{0xfff});
                    for (; countdown > until; --countdown) {
                        const uint32_t first_deviate = random.position();
                        ahead.run();
                        attempt(countdown, first_deviate);
                    }
                    if (countdown > 0 && (countdown & 0xfff) == 0 &&
                        (pause->stop->load(std::memory_order_relaxed) != 0 ||
                         (pause->deadline > 0 && wall_seconds() >= pause->deadline)))
                        pausing = true;
                    continue;
                }
                if (pausing && random.nothing_ahead()) {
                    publish(attempts_before({r, countdown}, per_round));
                    pos = {r, countdown};
                    return false;
                }
                attempt(countdown, random.position());
                --countdown;
            }
        }
    }

    assert(ix.lists.check(slot).empty());
    // The exchanges were made on the codes: write them back into the letters.
    write_codes_back(ix, store, genome_letters);
    if (rounds > 0) publish(static_cast<uint64_t>(rounds) * per_round);
    pos = {rounds > 0 ? rounds : 0, per_round};
    return true;
}

const std::atomic<int> never_stop{0};

std::atomic<bit_select> bit_selection{fast_bit_select()};

bool pdep_in_use() { return bit_selection.load(std::memory_order_relaxed) == bit_select::pdep; }

}  // namespace

bit_select fast_bit_select() {
    return cpu_has_fast_pdep() ? bit_select::pdep : bit_select::portable;
}

void use_bit_select(bit_select how) { bit_selection.store(how, std::memory_order_relaxed); }

shuffle_tally shuffle_genome(int g, int64_t rounds, uint64_t per_round, random_source& random,
                             context_index& ix, const exon_store& store,
                             std::vector<char>& genome_letters, std::vector<shuffle_mark>* marks,
                             std::atomic<uint64_t>* progress) {
    shuffle_tally tally;
    shuffle_position pos{0, per_round};
    if (pdep_in_use())
        shuffle_rounds<false, true>(g, rounds, per_round, random, ix, store, genome_letters, marks,
                                    progress, pos, nullptr, tally);
    else
        shuffle_rounds<false, false>(g, rounds, per_round, random, ix, store, genome_letters, marks,
                                     progress, pos, nullptr, tally);
    return tally;
}

bool shuffle_genome(int g, int64_t rounds, uint64_t per_round, random_source& random,
                    context_index& ix, const exon_store& store, std::vector<char>& genome_letters,
                    std::vector<shuffle_mark>* marks, std::atomic<uint64_t>* progress,
                    shuffle_position& pos, const shuffle_pause& pause, shuffle_tally& tally) {
    shuffle_pause p = pause;
    if (p.stop == nullptr) p.stop = &never_stop;
    if (pdep_in_use())
        return shuffle_rounds<true, true>(g, rounds, per_round, random, ix, store, genome_letters,
                                          marks, progress, pos, &p, tally);
    return shuffle_rounds<true, false>(g, rounds, per_round, random, ix, store, genome_letters,
                                       marks, progress, pos, &p, tally);
}

}  // namespace oligotally
