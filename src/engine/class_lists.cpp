// Order-keeping class lists: laying out blocks, closing holes, finding the
// j-th member.
#include "engine/class_lists.h"

#include <algorithm>
#include <utility>

namespace oligotally {

namespace {

// Room for the blocks of `places` places and half as many again, so that
// blocks that outgrow theirs find new places for a while.
uint64_t pool_places(uint64_t places) { return places + places / 2 + 1024; }

}  // namespace

class_lists::pool::pool(uint64_t places)
    : member(places), live(places / 64 + 2, 0), live_count((places >> span_bits) + 2, 0) {}

void class_lists::lay_out_empty(const std::vector<uint32_t>& sizes, uint64_t keys) {
    lists_.assign(sizes.size(), {});
    uint64_t total = 0;
    for (size_t c = 0; c < sizes.size(); ++c) {
        list& l = lists_[c];
        l.begin = static_cast<uint32_t>(total);
        l.cap = roomy(sizes[c]);
        total += l.cap;
    }
    pool_ = pool(pool_places(total));
    pool_used_ = total;
    keys_ = keys;
    pool_lay_outs_ = {};
    wide_places_ = {};
}

void class_lists::set_wide_place(uint64_t key, uint32_t i) {
    if (wide_places_.empty()) wide_places_.assign(keys_, 0);
    wide_places_[key] = i;
}

// Calls f(p) for every live place p of the pool `from`, in order, from
// begin + head_places (the first place beyond the header's of the block at
// begin) up to end, word by word over its live bits. Each word is read
// before f is called for its places, so f may clear them, or set others.
template <class F>
void class_lists::for_each_live_beyond_head(const pool& from, uint64_t begin, uint64_t end, F&& f) {
    const uint64_t pool_begin = begin + head_places;
    for (uint64_t base = pool_begin & ~uint64_t{63}; base < end; base += 64) {
        uint64_t w = from.live[base >> 6];
        if (base < pool_begin) w &= ~uint64_t{0} << (pool_begin - base);
        if (end - base < 64) w &= (uint64_t{1} << (end - base)) - 1;
        for (; w != 0; w &= w - 1) f(base + static_cast<uint64_t>(__builtin_ctzll(w)));
    }
}

// Moves the members of l, in order and without holes, from the pool `from`
// (this list's own, or the one it had before) to the block of `cap` places
// at dest in the pool (which may be l's own block), and renumbers their
// places. The places left behind are cleared.
void class_lists::lay_out(pool& from, list& l, uint64_t dest, uint32_t cap,
                          uint32_t* record) {
    const uint64_t begin = l.begin, end = begin + l.len;
    const bool in_place = &from == &pool_ && dest == begin;
    // The tables' addresses in locals, read once.
    const uint32_t* from_member = from.member.data();
    uint32_t* to_member = pool_.member.data() + dest;
    uint64_t head[head_words];  // the header's bits before
    for (uint32_t w = 0; w < head_words; ++w) head[w] = l.head_live[w];
    uint32_t k = 0;
    // Member i of the old block goes to place k of the new one. Places only
    // move down within one block, so nothing is overwritten before it is read.
    // The new block's places 0 .. k - 1 all hold members: the header's bits
    // are set for them at the end, those beyond the header's as they come.
    auto move = [&](uint64_t i) {
        // The record of the member 16 places on, fetched for writing: the
        // records are far apart, and each store that waits for its line
        // holds up the stores behind it. (Every place below len was written
        // once; one that is a hole now names a member that left, whose
        // record is fetched for nothing.)
        if (i + 16 < l.len) __builtin_prefetch(record + from_member[begin + i + 16] / 3, 1);
        if (i == k) {  // a member whose place in its block stays: its record too
            if (!in_place) to_member[k] = from_member[begin + i];
            ++k;
            return;
        }
        const uint32_t q = from_member[begin + i];
        to_member[k] = q;
        move_place(record, q / 3, static_cast<uint32_t>(i), k++);
    };
    for (uint32_t w = 0; w < head_words; ++w)
        for (uint64_t bits = head[w]; bits != 0; bits &= bits - 1)
            move(64 * w + static_cast<uint64_t>(__builtin_ctzll(bits)));
    // Then the members beyond the header's places, in order.
    for_each_live_beyond_head(from, begin, end, [&](uint64_t p) {
        from.clear_live(p);
        if (k >= head_places) pool_.set_live(dest + k);
        move(p - begin);
    });
    for (uint32_t w = 0; w < head_words; ++w) {
        const uint32_t from_place = 64 * w;
        l.head_live[w] = k >= from_place + 64 ? ~uint64_t{0}
                         : k > from_place    ? (uint64_t{1} << (k - from_place)) - 1
                                             : 0;
    }
    assert(k == l.size);
    l.begin = static_cast<uint32_t>(dest);
    l.len = k;
    l.cap = cap;
    ++l.version;
}

// Places a block keeps when the pool's blocks are laid out again: those
// it uses, and no more than a block laid out afresh would get.
uint32_t class_lists::kept_places(const list& l) { return std::min(l.cap, std::max(l.len, roomy(l.size))); }

// Gives list `grow`, which is full, a block of `need` places at the end of
// the pool once the pool has no room left there. The blocks are first slid
// down over the gaps between them (the blocks that lists left as they
// moved, and places a block no longer needs), holes and all, so that every
// member keeps its place in its block and no record changes: renumbering
// the members would write a record in a line of its own for each, nearly
// all far beyond the caches at the size of a whole exome, and a new pool's
// pages would have to be cleared by the system first. Where that would not
// leave the new block and a sixth of the pool free, every list is laid out
// afresh in a new pool instead, with room for half as many places again.
void class_lists::lay_out_pool(uint32_t grow, uint32_t need, uint32_t* record) {
    uint64_t kept = 0;
    for (uint32_t c = 0; c < count(); ++c) kept += kept_places(lists_[c]);
    const uint64_t places = pool_.member.size();
    if (kept + need + places / 6 <= places) {
        close_gaps();
        lay_out(pool_, lists_[grow], pool_used_, need, record);
        pool_used_ += need;
        ++pool_lay_outs_.in_place;
        return;
    }
    uint64_t total = 0;
    for (uint32_t c = 0; c < count(); ++c) total += c == grow ? need : roomy(lists_[c].size);
    pool old(0);
    std::swap(old, pool_);
    pool_ = pool(pool_places(total));
    uint64_t used = 0;
    for (uint32_t c = 0; c < count(); ++c) {
        list& l = lists_[c];
        const uint32_t cap = c == grow ? need : roomy(l.size);
        // A list whose places used fit its new block keeps them (and its
        // records); the others close their holes as they move.
        if (c != grow && l.len <= cap) move_block(old, l, used, cap);
        else lay_out(old, l, used, cap, record);
        used += cap;
    }
    pool_used_ = used;
    ++pool_lay_outs_.afresh;
}

// Slides every block, in the order they lie in the pool, down to the end
// of the one before, each keeping kept_places of its places.
void class_lists::close_gaps() {
    // (A list with no block keeps none: it starts at place 0, within the
    // places given out however few they become.)
    std::vector<uint32_t> order;
    order.reserve(count());
    for (uint32_t c = 0; c < count(); ++c) {
        if (lists_[c].cap > 0) order.push_back(c);
        else lists_[c].begin = 0;
    }
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return lists_[a].begin < lists_[b].begin; });
    uint64_t used = 0;
    for (const uint32_t c : order) {
        list& l = lists_[c];
        const uint32_t cap = kept_places(l);
        move_block(pool_, l, used, cap);
        used += cap;
    }
    pool_used_ = used;
}

// Moves the places used of l's block, holes and all, from the pool `from`
// to a block of `cap` places (at least its places used) at dest in this
// pool: every member keeps its place in the block, so no record changes.
// Within this pool a block only moves down (or stays), and its places
// and live bits are moved in increasing order, so that none is
// overwritten before it is read.
void class_lists::move_block(pool& from, list& l, uint64_t dest, uint32_t cap) {
    const bool same_pool = &from == &pool_;
    assert(l.len <= cap && (!same_pool || (dest <= l.begin && cap <= l.cap)));
    const uint64_t begin = l.begin, end = begin + l.len;
    if (!same_pool || dest != begin) {
        std::copy(from.member.data() + begin, from.member.data() + end, pool_.member.data() + dest);
        for_each_live_beyond_head(from, begin, end, [&](uint64_t p) {
            if (same_pool) from.clear_live(p);
            pool_.set_live(dest + (p - begin));
        });
    }
    l.begin = static_cast<uint32_t>(dest);
    l.cap = cap;
    ++l.version;
}

// Makes room for one more member at the end of list c: closes its holes
// when they are at least half its block, else moves it to a block of twice
// its members. Either way the work is paid for by the appends that filled
// the block, and a block holds at most about twice its members.
void class_lists::make_room(uint32_t c, uint32_t* record) {
    list& l = lists_[c];
    if (closes_in_place(l)) {
        lay_out(pool_, l, l.begin, l.cap, record);
        return;
    }
    const uint32_t need = roomy(l.size + 1);
    if (pool_used_ + need > pool_.member.size()) {
        lay_out_pool(c, need, record);
        return;
    }
    lay_out(pool_, l, pool_used_, need, record);
    pool_used_ += need;
}

template <bool pdep>
uint64_t class_lists::place_in_pool_bits(const list& l, uint32_t j) const {
    // Whole spans are passed over by their counts, the rest word by word, so
    // that a long list costs little more than a short one.
    constexpr uint64_t span = uint64_t{1} << span_bits;
    const uint64_t end = uint64_t{l.begin} + l.len;
    uint64_t p = uint64_t{l.begin} + head_places;
    for (;;) {
        assert(p < end);  // j < l.size: the member lies within the block
        if ((p & (span - 1)) == 0 && p + span <= end) {
            const uint32_t n = pool_.live_count[p >> span_bits];
            if (j >= n) {
                j -= n;
                p += span;
                continue;
            }
        }
        const uint64_t base = p & ~uint64_t{63};
        uint64_t w = pool_.live[base >> 6] & (~uint64_t{0} << (p - base));
        if (end - base < 64) w &= (uint64_t{1} << (end - base)) - 1;
        const uint32_t n = static_cast<uint32_t>(__builtin_popcountll(w));
        if (j < n) return base + select<pdep>(w, j);
        j -= n;
        p = base + 64;
    }
}
template uint64_t class_lists::place_in_pool_bits<false>(const list&, uint32_t) const;
template uint64_t class_lists::place_in_pool_bits<true>(const list&, uint32_t) const;

std::vector<uint64_t> class_lists::members(uint32_t c) const {
    const list& l = lists_[c];
    std::vector<uint64_t> out;
    out.reserve(l.size);
    for (uint32_t i = 0; i < l.len; ++i)
        if (is_live(l, i)) out.push_back(pool_.member[uint64_t{l.begin} + i]);
    return out;
}

std::string class_lists::check(const uint32_t* record) const {
    auto where = [](uint32_t c) { return "list " + std::to_string(c) + ": "; };
    const uint64_t places = pool_.member.size();
    if (pool_used_ > places) return "more places given out than the pool has";
    std::vector<std::pair<uint64_t, uint32_t>> blocks;  // begin, list
    std::vector<uint64_t> seen(keys_ / 64 + 1, 0);
    for (uint32_t c = 0; c < count(); ++c) {
        const list& l = lists_[c];
        if (l.len > l.cap || l.size > l.len)
            return where(c) + "more members than places used, or places than it has";
        if (uint64_t{l.begin} + l.cap > pool_used_) return where(c) + "block beyond the places given out";
        if (l.cap > 0) blocks.push_back({l.begin, c});
        uint32_t live = 0;
        for (uint32_t i = 0; i < l.cap; ++i) {
            if (!is_live(l, i)) continue;
            if (i >= l.len) return where(c) + "a live bit at or beyond its places used";
            ++live;
            const uint32_t q = pool_.member[uint64_t{l.begin} + i];
            const uint64_t key = q / 3;
            if (key >= keys_) return where(c) + "member " + std::to_string(q) + " beyond the keys";
            if ((seen[key >> 6] >> (key & 63)) & 1)
                return where(c) + "member " + std::to_string(q) + " in two lists or twice";
            seen[key >> 6] |= uint64_t{1} << (key & 63);
            if (place_in_block(key, record) != i)
                return where(c) + "member " + std::to_string(q) + " at place " + std::to_string(i) +
                       ", its record says " + std::to_string(place_in_block(key, record));
        }
        for (uint32_t w = 0; w < head_words; ++w) {
            const uint32_t from = 64 * w;
            const uint64_t beyond = l.cap >= from + 64 ? 0
                                    : l.cap > from      ? ~uint64_t{0} << (l.cap - from)
                                                        : ~uint64_t{0};
            if ((l.head_live[w] & beyond) != 0) return where(c) + "a header bit beyond its block";
        }
        if (live != l.size)
            return where(c) + std::to_string(live) + " live places, " + std::to_string(l.size) +
                   " members";
    }
    std::sort(blocks.begin(), blocks.end());
    for (size_t b = 1; b < blocks.size(); ++b)
        if (blocks[b - 1].first + lists_[blocks[b - 1].second].cap > blocks[b].first)
            return where(blocks[b].second) + "block overlaps that of list " +
                   std::to_string(blocks[b - 1].second);
    // Outside every block (the places not yet given out, and those a block
    // left behind) no bit is set, so every span's count is its bits'.
    for (uint64_t span = 0; span < pool_.live_count.size(); ++span) {
        uint32_t bits = 0;
        for (uint64_t w = span << (span_bits - 6);
             w < ((span + 1) << (span_bits - 6)) && w < pool_.live.size(); ++w)
            bits += static_cast<uint32_t>(__builtin_popcountll(pool_.live[w]));
        if (bits != pool_.live_count[span])
            return "span " + std::to_string(span) + ": count " +
                   std::to_string(pool_.live_count[span]) + ", " + std::to_string(bits) + " live bits";
    }
    uint64_t live_bits = 0, beyond_heads = 0;
    for (const uint64_t w : pool_.live) live_bits += static_cast<uint64_t>(__builtin_popcountll(w));
    for (uint32_t c = 0; c < count(); ++c)
        for (uint32_t i = head_places; i < lists_[c].len; ++i) beyond_heads += is_live(lists_[c], i);
    if (live_bits != beyond_heads) return "live bits in the pool outside every block's places used";
    return {};
}

uint64_t class_lists::pool_bytes() const {
    return pool_.member.size() * sizeof(uint32_t) + pool_.live.size() * sizeof(uint64_t) +
           pool_.live_count.size() * sizeof(uint16_t);
}

uint64_t class_lists::bytes() const {
    return lists_.size() * sizeof(list) + pool_bytes() + wide_places_.size() * sizeof(uint32_t);
}

}  // namespace oligotally
