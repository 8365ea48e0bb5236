#include "parallel_shuffle.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdio>
#include <thread>

#include "random.h"
#include "utility_functions.h"

namespace oligotally {

attempt_effect work_out_attempt(const context_index& ix, double codon_slots, double u1, double u2) {
    attempt_effect e;
    const uint64_t c = pick_index(u1 * codon_slots);
    e.c = c;
    if (!(ix.slot[c] & context_index::drawable_bit)) return e;
    e.drawable = true;
    e.cls = ix.class_of(c);
    const class_lists::list& ca = ix.lists[e.cls];
    e.pB = ix.lists.member(ca, static_cast<uint32_t>(pick_index(u2 * static_cast<double>(ca.size))));
    if (same_or_next(e.pB / 3, c)) return e;
    e.moves = true;
    exchange_neighbours nb;
    find_neighbours(ix, c, e.pB, nb);
    e.n = nb.n;
    for (int i = 0; i < nb.n; ++i) {
        e.key[i] = nb.key[i];
        e.position[i] = nb.position[i];
        e.old_class[i] = nb.from[i];
        e.new_class[i] = nb.to[i];
    }
    return e;
}

namespace {

// Exchanges the codes of A and B.
void exchange_codes(context_index& ix, uint64_t c, uint64_t b) {
    constexpr uint8_t mask = context_index::code_mask;
    uint8_t* slot = ix.slot.data();
    const uint8_t sa = slot[c], sb = slot[b];
    slot[c] = static_cast<uint8_t>((sa & ~mask) | (sb & mask));
    slot[b] = static_cast<uint8_t>((sb & ~mask) | (sa & mask));
}

}  // namespace

void apply_attempt(context_index& ix, const attempt_effect& e) {
    if (!e.moves) return;
    exchange_codes(ix, e.c, e.pB / 3);
    for (int i = 0; i < e.n; ++i) ix.lists.leave(e.old_class[i], e.key[i]);
    for (int i = 0; i < e.n; ++i) ix.lists.append(e.new_class[i], e.position[i]);
}

item_sets items_of(const attempt_effect& e) {
    item_sets s;
    if (!e.drawable) return s;
    s.read[s.reads++] = e.cls;
    const uint64_t reach = e.moves ? 2 : 1;  // the classes of A, or of A's neighbours
    for (uint64_t k = e.c - reach; k <= e.c + reach; ++k) s.read[s.reads++] = item_sets::slot_item | k;
    if (!e.moves) return s;
    const uint64_t b = e.pB / 3;
    for (uint64_t k = b - 2; k <= b + 2; ++k) s.read[s.reads++] = item_sets::slot_item | k;
    s.write[s.writes++] = item_sets::slot_item | e.c;
    s.write[s.writes++] = item_sets::slot_item | b;
    for (int i = 0; i < e.n; ++i) {
        s.write[s.writes++] = e.old_class[i];
        s.write[s.writes++] = e.new_class[i];
    }
    return s;
}

namespace {

// The new blocks the appends of one attempt move their lists to, in the
// order the appends come, assigned in the order of the chain.
struct moved_lists {
    int count = 0;
    uint32_t cap[4];
    uint64_t dest[4];
};

// The switch of e, made while other threads make other switches of the same
// round. Every list it appends to has room, or holes to close (see
// moves_a_list).
void apply_shared(context_index& ix, const attempt_effect& e, const moved_lists& moved) {
    if (!e.moves) return;
    exchange_codes(ix, e.c, e.pB / 3);
    class_lists& lists = ix.lists;
    for (int i = 0; i < e.n; ++i) lists.leave_shared(e.old_class[i], e.key[i]);
    int next_move = 0;
    for (int i = 0; i < e.n; ++i) {
        uint64_t dest = 0;
        uint32_t cap = 0;
        if (lists.needs_new_block(e.new_class[i])) {
            dest = moved.dest[next_move];
            cap = moved.cap[next_move];
            ++next_move;
        }
        lists.append_shared(e.new_class[i], e.position[i], dest, cap);
    }
}

// The lists the appends of e move to new blocks (make_room's choice, taken
// on ix as it is), with the places each new block needs.
moved_lists lists_to_move(const context_index& ix, const attempt_effect& e) {
    moved_lists moved;
    if (!e.moves) return moved;
    struct head {
        uint32_t cls, len, cap, size;
    } h[8];
    int n = 0;
    auto find = [&](uint32_t cls) -> head& {
        for (int i = 0; i < n; ++i)
            if (h[i].cls == cls) return h[i];
        const class_lists::list& cl = ix.lists[cls];
        h[n] = {cls, cl.len, cl.cap, cl.size};
        return h[n++];
    };
    for (int i = 0; i < e.n; ++i) --find(e.old_class[i]).size;
    for (int i = 0; i < e.n; ++i) {
        head& x = find(e.new_class[i]);
        if (x.len == x.cap) {
            if (x.cap > 0 && x.size <= x.cap / 2) {
                x.len = x.size;
            } else {
                x.cap = class_lists::roomy(x.size + 1);
                x.len = x.size;
                moved.cap[moved.count++] = x.cap;
            }
        }
        ++x.len;
        ++x.size;
    }
    return moved;
}

// ---------------------------------------------------------------- threads

struct alignas(64) spin_flag {
    std::atomic<uint64_t> value{0};
};

// Spins, and after a while lets other threads run: with more threads than
// free cores a thread spinning without end may keep the one it waits for
// from running.
inline void spin_until(const std::atomic<uint64_t>& v, uint64_t at_least) {
    for (int spins = 0; v.load(std::memory_order_acquire) < at_least; ++spins) {
        if (spins < 4096) __builtin_ia32_pause();
        else std::this_thread::yield();
    }
}

class round_engine {
public:
    round_engine(random_source& random, context_index& ix, int threads, uint32_t width)
        : random_(random), ix_(ix), P_(threads), W_(width), codon_slots_(static_cast<double>(ix.N) / 3.0),
          arrived_(static_cast<size_t>(threads)) {}

    void run(int g, int64_t rounds, uint64_t per_round, round_figures* figures) {
        total_ = static_cast<uint64_t>(rounds) * per_round;
        per_round_ = per_round;
        rounds_ = rounds;
        g_ = g;
        std::vector<std::thread> helpers;
        for (int t = 1; t < P_; ++t) helpers.emplace_back([this, t] { helper(t); });
        drive();
        for (std::thread& t : helpers) t.join();
        if (figures) {
            figures->rounds += rounds_worked_;
            figures->committed += committed_;
            figures->conflicts += conflicts_;
            figures->alone += alone_;
            figures->working_out += time_[0];
            figures->waiting_after_work += time_[1];
            figures->scanning += time_[2];
            figures->committing += time_[3];
            figures->waiting_after_commit += time_[4];
        }
    }

private:
    static constexpr uint32_t ring = 4096;
    enum class phase { work_out, commit, stop };

    // Deviates of attempts up to `until` (global numbers), in stream order.
    void cut_to(uint64_t until) {
        until = std::min(until, total_);
        for (; cut_ < until; ++cut_) {
            cut_attempt& a = cut_attempts_[cut_ % ring];
            a.u1 = random_.next();
            a.u2 = takes_two_deviates(ix_, codon_slots_, a.u1) ? random_.next() : 0.0;
        }
    }

    void work_out(int t) {
        for (uint64_t i = start_ + static_cast<uint64_t>(t); i < start_ + count_; i += static_cast<uint64_t>(P_)) {
            const cut_attempt& a = cut_attempts_[i % ring];
            attempt_effect& e = effects_[i % ring];
            e = work_out_attempt(ix_, codon_slots_, a.u1, a.u2);
            moved_[i % ring] = lists_to_move(ix_, e);
        }
    }
    void commit(int t) {
        for (uint64_t i = start_ + static_cast<uint64_t>(t); i < start_ + commit_count_; i += static_cast<uint64_t>(P_))
            apply_shared(ix_, effects_[i % ring], moved_[i % ring]);
    }

    // Phase k: the driver posts it, everyone runs it, the driver waits for all.
    void helper(int t) {
        for (uint64_t k = 1;; ++k) {
            spin_until(go_.value, k);
            if (phase_ == phase::stop) return;
            if (phase_ == phase::work_out) work_out(t);
            else commit(t);
            arrived_[static_cast<size_t>(t)].value.store(k, std::memory_order_release);
        }
    }
    void post(phase p) {
        phase_ = p;
        go_.value.store(++posted_, std::memory_order_release);
    }
    void wait_all() {
        for (int t = 1; t < P_; ++t) spin_until(arrived_[static_cast<size_t>(t)].value, posted_);
    }

    void progress(uint64_t i) {
        if (!effects_[i % ring].moves) return;
        const uint64_t countdown = per_round_ - i % per_round_;
        if (countdown % 1000000 == 0)
            std::printf("Processing Random Genome #%i, %i switches to go, %i rounds left.\n", g_,
                        static_cast<int>(countdown), static_cast<int>(rounds_ - static_cast<int64_t>(i / per_round_)));
    }

    void drive() {
        start_ = 0;
        while (start_ < total_) {
            count_ = std::min<uint64_t>(W_, total_ - start_);
            double t = now();
            cut_to(start_ + count_);
            post(phase::work_out);
            work_out(0);
            cut_to(start_ + 2 * static_cast<uint64_t>(W_));
            t = lap(0, t);
            wait_all();
            t = lap(1, t);
            ++rounds_worked_;

            // The prefix: up to the first attempt that touches an item written
            // earlier in the round. Lists that move get their new blocks at
            // the end of the pool in the order of the chain; an attempt whose
            // list finds no room there (the whole pool is laid out afresh)
            // ends the prefix too.
            written_.next_round();
            uint64_t m = 0, pool_used = ix_.lists.pool_used();
            for (; m < count_; ++m) {
                const uint64_t i = start_ + m;
                const item_sets s = items_of(effects_[i % ring]);
                if (written_.touched_by(s)) break;
                moved_lists& moved = moved_[i % ring];
                uint64_t used = pool_used;
                for (int k = 0; k < moved.count; ++k) {
                    moved.dest[k] = used;
                    used += moved.cap[k];
                }
                if (used > ix_.lists.pool_size()) break;
                pool_used = used;
                written_.add_writes(s);
            }
            if (m < count_) ++conflicts_;
            t = lap(2, t);
            if (m == 0) {
                // The first attempt lays the whole pool out afresh: made
                // alone, the sequential way.
                apply_attempt(ix_, effects_[start_ % ring]);
                progress(start_);
                ++alone_;
                ++start_;
                continue;
            }
            for (uint64_t i = start_; i < start_ + m; ++i) progress(i);
            commit_count_ = m;
            ix_.lists.reserve_to(pool_used);
            post(phase::commit);
            commit(0);
            t = lap(3, t);
            wait_all();
            lap(4, t);
            committed_ += m;
            start_ += m;
        }
        post(phase::stop);
    }

    struct cut_attempt {
        double u1, u2;
    };

    random_source& random_;
    context_index& ix_;
    const int P_;
    const uint32_t W_;
    const double codon_slots_;
    uint64_t total_ = 0, per_round_ = 0, cut_ = 0;
    int64_t rounds_ = 0;
    int g_ = 0;
    // Posted before go_ is raised, read after: the round's attempts.
    phase phase_ = phase::work_out;
    uint64_t start_ = 0, count_ = 0, commit_count_ = 0;
    cut_attempt cut_attempts_[ring];
    attempt_effect effects_[ring];
    moved_lists moved_[ring];
    written_items written_;
    uint64_t rounds_worked_ = 0, committed_ = 0, conflicts_ = 0, alone_ = 0;
    double time_[5] = {};
    double lap(int k, double since) {
        const double t = now();
        time_[k] += t - since;
        return t;
    }
    static double now() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    uint64_t posted_ = 0;
    spin_flag go_;
    std::vector<spin_flag> arrived_;
};

}  // namespace

void shuffle_genome_rounds(int g, int64_t rounds, uint64_t per_round, random_source& random,
                           context_index& ix, const exon_store& store,
                           std::vector<char>& genome_letters, int threads, uint32_t width,
                           round_figures* figures) {
    if (rounds > 0 && per_round > 0) {
        width = std::min(std::max(width, 1u), 2048u);
        auto engine = std::make_unique<round_engine>(random, ix, std::max(threads, 1), width);
        engine->run(g, rounds, per_round, figures);
    }
    write_codes_back(ix, store, genome_letters);
}

}  // namespace oligotally
