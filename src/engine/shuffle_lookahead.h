// The shuffle's lookahead: the coming switch attempts worked through ahead
// of time, so that each finds in the cache what it reads.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

#include "engine/class_lists.h"
#include "engine/context_index.h"
#include "engine/random.h"
#include "engine/shuffle.h"

namespace oligotally {

// The constants of the lookahead's pipeline are its own.
namespace lookahead_pipeline {

// The lookahead's pipeline: `stages` stages, `spacing` attempts apart (three:
// at the size of a whole exome a stage's lines come from main memory, and two
// attempts were not always long enough for them).
constexpr uint32_t stages = 7;
constexpr uint32_t spacing = 3;
constexpr uint32_t b_deviate = 1;  // an attempt's deviate that picks B

// Attempts ahead of the one now due that stage `stage` works on: stage 1 is
// furthest ahead, stage `stages` one step of `spacing` attempts before the
// attempt itself.
constexpr uint32_t ahead_of(uint32_t stage) { return spacing * (stages + 1 - stage); }
// An attempt takes one deviate or two, so the furthest one worked on starts
// at most 2 x ahead_of(1) deviates ahead, and its B's deviate one later.
static_assert(2 * ahead_of(1) + b_deviate < random_source::room,
              "the lookahead peeks beyond the deviates a random source draws ahead");

// Works through the coming attempts ahead of time, in a pipeline of stages,
// so that each attempt finds in the cache what it reads: stage 1 fetches A's
// slot records, stage 2 A's class and list header, stage 3 the line of B's
// member (or, beyond the header's places, the span counts and the live bits
// around B's rough place in the list), stage 4 (beyond the header's places)
// finds B's place from those and fetches its member's line, stage 5 finds B
// and fetches the slot records around it, stage 6 finds the neighbours and
// fetches the headers of their lists before and after, stage 7 the bits they
// clear and the list ends they join. Each stage takes up an attempt
// `spacing` attempts after the stage before it did and works on what that
// stage fetched, so it waits for nothing.
//
// The attempts ahead are known by the deviates they will draw (peeked from
// the random stream without taking them) and kept in a ring by their number.
// An attempt draws two deviates (A's and B's) unless A may not move: then
// one. Stage 2, which reads A's slot, finds that out; the attempts after it
// (those stage 1 took up since) are then moved one deviate earlier, and so
// every attempt the pipeline works on starts where it will start.
//
// The lookahead reads the index and changes nothing in it. What it found is
// taken by the attempt only when nothing it was found from has changed
// since: the whole attempt (known_attempt) when A's list is as it was when
// B was found in it and the slots around A and B are as they were; else B
// alone (known_partner) or the neighbours alone (known_neighbours).
//
// run() must be called before every attempt from the first on, or from some
// attempt on never again: it counts the attempts by its calls.
//
// pdep: set bits are selected by the processor's pdep instruction.
template <bool pdep>
class shuffle_lookahead {
public:
    shuffle_lookahead(context_index& ix, random_source& random, double codon_slots)
        : ix_(ix),
          random_(random),
          codon_slots_(codon_slots),
          slot_(ix.slot.data()),
          window_ok_(ix.slot.size() >= window),
          last_window_(window_ok_ ? ix.slot.size() - window : 0) {}

    // Called before every attempt.
    [[gnu::always_inline]] inline void run() {
        const uint32_t head = random_.position();
        if (!started_) [[unlikely]]
            start(head);
        const uint32_t now = attempt_++;  // the attempt due after this call
        // Every attempt stage 1 took up starts where stage 1 and 2 found.
        assert(now < ahead_of(1) || at(now).stamp == head);
        const uint32_t* slot = slot_;
        const class_lists& lists = ix_.lists;
        // 1: the slot of A.
        {
            entry& e = at(now + ahead_of(1));
            e.stamp = next_start_;
            e.stage = 1;
            e.has_partner = false;
            e.has_neighbours = false;
            const uint32_t k = next_start_ - head;
            random_.peek_far(k + b_deviate);  // A's deviate and B's drawn, if they were not
            e.c = pick_index(random_.peek_drawn(k) * codon_slots_);
            next_start_ += 2;
            __builtin_prefetch(slot + e.c - 2);
            __builtin_prefetch(slot + e.c + 2);
        }
        // 2: A's class and its list header. When A may not move, its
        //    attempt takes one deviate: the attempts after it start one
        //    earlier than stage 1 took them to.
        if (entry& e = at(now + ahead_of(2)); e.stage == 1) {
            const bool drawable = slot[e.c] & context_index::drawable_bit;
            if (drawable) [[likely]] {
                e.cls = ix_.class_of(e.c);
                __builtin_prefetch(lists.lists() + e.cls);
                e.stage = 2;
            } else {
                e.stage = 0;
                for (uint32_t later = now + ahead_of(2) + 1; later != now + ahead_of(1) + 1; ++later) {
                    entry& f = at(later);
                    --f.stamp;
                    f.c = pick_index(random_.peek_drawn(f.stamp - head) * codon_slots_);
                    __builtin_prefetch(slot + f.c - 2);
                    __builtin_prefetch(slot + f.c + 2);
                }
                --next_start_;
            }
        }
        // 3: B's place in A's list: exact when the header's live bits hold
        //    it (then the member's line is fetched); else what stage 4 will
        //    count B's place from: the span counts of the list's places
        //    beyond the header, the live bits of its first span, and those
        //    around B's rough place (as if the holes were spread evenly over
        //    the block).
        if (entry& e = at(now + ahead_of(3)); e.stage == 2) {
            const class_lists::list& h = lists[e.cls];
            e.stage = h.size > 0 ? 3 : 0;
            if (h.size > 0) {
                uint32_t j = static_cast<uint32_t>(pick_index(
                    random_.peek_drawn(e.stamp - head + b_deviate) * static_cast<double>(h.size)));
                e.version = h.version;
                const uint32_t drawn = j;
                if (class_lists::place_in_head<pdep>(h, j, e.place)) {
                    __builtin_prefetch(lists.pool_members() + e.place);
                } else {
                    // j now counts from the first member beyond the head.
                    e.place = no_place;
                    const uint32_t in_head = drawn - j;
                    const uint64_t first = uint64_t{h.begin} + class_lists::head_places,
                                   end = uint64_t{h.begin} + h.len;
                    const uint64_t in_pool = end - first, members_in_pool = h.size - in_head;
                    const uint64_t guess = first + uint64_t{j} * in_pool / members_in_pool;
                    const uint16_t* counts = lists.span_count_of(first);
                    const uint16_t* last_count = lists.span_count_of(end - 1);
                    for (uint32_t k = 0; k < max_count_lines && counts <= last_count;
                         ++k, counts += counts_per_line)
                        __builtin_prefetch(counts);
                    __builtin_prefetch(lists.live_word_of(first));
                    __builtin_prefetch(lists.live_word_of(guess > first + guess_slack ? guess - guess_slack : first));
                    __builtin_prefetch(lists.live_word_of(std::min(guess + guess_slack, end - 1)));
                }
            }
        }
        // 4: B's place beyond the header's places, counted from what stage
        //    3 fetched, and its member's line.
        if (entry& e = at(now + ahead_of(4)); e.stage == 3) {
            e.stage = 4;
            if (e.place == no_place) {
                const class_lists::list& h = lists[e.cls];
                if (h.size > 0) {
                    const uint32_t j = static_cast<uint32_t>(pick_index(
                        random_.peek_drawn(e.stamp - head + b_deviate) * static_cast<double>(h.size)));
                    e.place = lists.place_of_member<pdep>(h, j);
                    e.version = h.version;
                    __builtin_prefetch(lists.pool_members() + e.place);
                }
            }
        }
        // 5: B itself, and the slots around it.
        if (entry& e = at(now + ahead_of(5)); e.stage == 4) {
            const class_lists::list& h = lists[e.cls];
            e.stage = h.size > 0 ? 5 : 0;
            if (h.size > 0) {
                if (e.place != no_place && e.version == h.version) {
                    e.pB = lists.pool_members()[e.place];
                } else {
                    const uint32_t j = static_cast<uint32_t>(pick_index(
                        random_.peek_drawn(e.stamp - head + b_deviate) * static_cast<double>(h.size)));
                    e.pB = lists.member<pdep>(h, j);
                }
                e.version = h.version;
                e.has_partner = true;
                __builtin_prefetch(slot + e.pB / 3 - 2);
                __builtin_prefetch(slot + e.pB / 3 + 2);
            }
        }
        // 6: the neighbours' classes before and after, and their list
        //    headers (their places are in the slot records fetched already).
        if (entry& e = at(now + ahead_of(6)); e.stage == 5) {
            // A's class is checked again: the neighbours are found, and the
            // slots around A and B kept, as they are now.
            const bool exchanges = !same_or_next(e.pB / 3, e.c) && ix_.class_of(e.c) == e.cls;
            e.stage = exchanges ? 6 : 0;
            if (exchanges) {
                // The neighbours' list headers are fetched as they are
                // found, and it is noted which leave a place beyond their
                // list's header (a place too wide for its record reads so).
                find_neighbours(ix_, e.c, e.pB, e.nb,
                                [&](int i, uint32_t record, uint32_t from, uint32_t to) {
                                    __builtin_prefetch(lists.lists() + from);
                                    __builtin_prefetch(lists.lists() + to);
                                    e.beyond_head[i] = (record >> class_lists::place_shift) >=
                                                       class_lists::head_places;
                                });
                e.around_a = codes_around(e.c);
                e.around_b = codes_around(e.pB / 3);
                e.has_neighbours = window_ok_;
            }
        }
        // 7: the bits the neighbours clear when they lie beyond their
        //    list's header, and the list ends they join.
        if (entry& e = at(now + ahead_of(7)); e.stage == 6) {
            for (int i = 0; i < e.nb.n; ++i) {
                const class_lists::list& from = lists[e.nb.from[i]];
                const class_lists::list& to = lists[e.nb.to[i]];
                if (e.beyond_head[i]) {
                    const uint32_t leaving = lists.place_in_block(e.nb.key[i], slot);
                    __builtin_prefetch(lists.live_word_of(uint64_t{from.begin} + leaving));
                }
                if (to.len < to.cap) {
                    if (to.len >= class_lists::head_places)
                        __builtin_prefetch(lists.live_word_of(uint64_t{to.begin} + to.len));
                    __builtin_prefetch(lists.pool_members() + to.begin + to.len);
                } else {
                    // A full list is laid out afresh when it is joined: its
                    // members are read in order (the first lines of them;
                    // the processor's own prefetching takes over beyond).
                    const uint32_t* m = lists.pool_members() + to.begin;
                    const uint32_t end = std::min(to.len, max_laid_out_prefetch);
                    for (uint32_t p = 0; p < end; p += members_per_line) __builtin_prefetch(m + p);
                }
            }
            e.stage = 0;
        }
    }

    // B of the attempt starting at deviate `head` (now due), when stage 5
    // found it in this very list and the list has not changed since.
    bool known_partner(uint32_t head, uint32_t cls, const class_lists::list& now,
                       uint32_t& pB) const {
        const entry& e = due();
        if (!e.has_partner || e.stamp != head || e.cls != cls) return false;
        if (e.version != now.version) return false;
        pB = e.pB;
        return true;
    }

    // The attempt starting at deviate `head` (now due) as stages 1 to 6
    // worked it out, when nothing they read has changed since: A's list is
    // as it was when B was found in it, and the slots around A and B (from
    // which A's class and the neighbours were found) are as they were; else
    // nullptr. Its A is e.c, its B e.pB, its neighbours e.nb.
    struct entry;
    const entry* known_attempt(uint32_t head) const {
        const entry& e = due();
        if (!e.has_neighbours || e.stamp != head) return nullptr;
        if (ix_.lists[e.cls].version != e.version || !slots_unchanged(e)) return nullptr;
        return &e;
    }

    // The neighbours of the exchange of A (codon index c) with B (at pB) in
    // the attempt starting at deviate `head`, when stage 6 found them for
    // the same A and B and no slot they were read from has changed since;
    // else nullptr.
    const exchange_neighbours* known_neighbours(uint32_t head, uint64_t c, uint32_t pB) const {
        const entry& e = due();
        if (!e.has_neighbours || e.stamp != head || e.c != c || e.pB != pB) return nullptr;
        return slots_unchanged(e) ? &e.nb : nullptr;
    }

    static constexpr uint64_t no_place = ~uint64_t{0};
    static constexpr uint32_t members_per_line = 64 / sizeof(uint32_t);
    static constexpr uint32_t max_laid_out_prefetch = 16 * members_per_line;
    // Span counts in a cache line, and the lines of them stage 3 fetches
    // (a list of up to 4 x 32 x 512 places); the places on either side of
    // B's rough place whose live bits it fetches.
    static constexpr uint32_t counts_per_line = 64 / sizeof(uint16_t);
    static constexpr uint32_t max_count_lines = 4;
    static constexpr uint64_t guess_slack = 48;

    // One coming attempt; 128 bytes (a power of two, so that an entry is
    // found by its byte offset in the ring, a mask).
    struct alignas(128) entry {
        uint32_t stamp = 0;  // the deviate (absolute place) the attempt starts at
        // (the stage and the flags in one word, which stage 1 sets by one store)
        uint8_t stage = 0;  // stages done for it; 0: nothing more to work out
        bool has_partner = false;  // pB was found in A's list at `version`
        bool has_neighbours = false;  // nb was found for c and pB, around_a and around_b
        uint8_t spare = 0;
        uint64_t c = 0;      // A
        uint32_t cls = 0;    // A's class
        uint32_t pB = 0;     // B
        uint64_t place = 0;  // B's pool place, found at `version` (or no_place)
        uint64_t around_a = 0, around_b = 0;  // the slots around A and B when it was
        uint32_t version = 0;
        bool beyond_head[4];  // neighbour i's place lies beyond its list's header
        exchange_neighbours nb;
    };
    static_assert(sizeof(entry) == 128, "a lookahead entry is two cache lines");

private:
    // Attempts the ring holds: every one the pipeline works on, and the one due.
    static constexpr uint32_t ring_entries = 32;
    static_assert(ring_entries > ahead_of(1) && (ring_entries & (ring_entries - 1)) == 0,
                  "the ring holds every attempt worked on and is found by a mask");

    // The entry of attempt number `attempt`, found by its byte offset in
    // the ring (one mask, where an index would also need a shift).
    entry& at(uint32_t attempt) {
        const uint32_t offset = (attempt * uint32_t{sizeof(entry)}) & (uint32_t{sizeof(ring_)} - 1);
        return *reinterpret_cast<entry*>(reinterpret_cast<char*>(ring_) + offset);
    }
    const entry& at(uint32_t attempt) const { return const_cast<shuffle_lookahead*>(this)->at(attempt); }
    // The entry of the attempt the last run() was called for.
    const entry& due() const { return at(attempt_ - 1); }

    // Before the first run(): where the attempts up to the first that stage
    // 1 takes up start, from the slots their A's land on (read here, once),
    // and none of them worked on.
    [[gnu::noinline]] void start(uint32_t head) {
        started_ = true;
        uint32_t s = head;
        for (uint32_t k = 0; k < ahead_of(1); ++k) {
            const uint64_t c = pick_index(random_.peek(s - head) * codon_slots_);
            s += (slot_[c] & context_index::drawable_bit) ? 2 : 1;
        }
        random_.peek(s - head + b_deviate);
        next_start_ = s;
    }

    // The slots around A and B hold the codes they held when stage 6
    // found the neighbours from them.
    bool slots_unchanged(const entry& e) const {
        return e.around_a == codes_around(e.c) && e.around_b == codes_around(e.pB / 3);
    }

    // The low bytes (code and flags) of the `window` slot records from two
    // before codon index k on (moved to stay within the table near its
    // ends): every slot that the neighbours of an exchange at k are found
    // from.
    static constexpr uint64_t window = 5;
    uint64_t codes_around(uint64_t k) const {
        uint64_t from = k - 2;  // wraps below 2
        if (from > last_window_) [[unlikely]] from = k < 2 ? 0 : last_window_;
        const uint32_t* r = slot_ + from;
#if defined(__SSE4_1__)
        __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)),
                                  _mm_set1_epi32(0xff));
        v = _mm_packus_epi32(v, v);
        v = _mm_packus_epi16(v, v);
        return static_cast<uint32_t>(_mm_cvtsi128_si32(v)) | uint64_t{r[4] & 0xff} << 32;
#else
        uint64_t w = 0;
        for (uint64_t i = 0; i < window; ++i) w |= uint64_t{r[i] & 0xff} << (8 * i);
        return w;
#endif
    }

    context_index& ix_;
    random_source& random_;
    const double codon_slots_;
    const uint32_t* const slot_;  // the slot records (never moved during a shuffle)
    const bool window_ok_;        // the slot table has room for a window
    const uint64_t last_window_;  // where the last window starts
    bool started_ = false;
    uint32_t attempt_ = 0;     // run() calls so far
    uint32_t next_start_ = 0;  // the deviate the attempt after the last one stage 1 took up starts at
    entry ring_[ring_entries];
};

}  // namespace lookahead_pipeline

using lookahead_pipeline::shuffle_lookahead;

}  // namespace oligotally
