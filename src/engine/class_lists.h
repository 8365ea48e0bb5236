// Order-keeping class lists: the members of every class in the order they
// joined, in one pool of places.
//
// Members are genome positions of codon slots; the key of a member is its
// codon index, position / 3, and a key is in at most one list at a time.
// A list keeps its order, because a member is picked by its place in the
// list: a member leaves by clearing its bit in the pool's `live` bits and
// joins at the end of its list's block, so the j-th member is found by
// counting set bits (per span of places first, then per word). A block
// whose holes fill it is laid out again, and the pool as a whole when it has
// no room left, so every operation costs about the same however long the
// list (long runs of one codon make lists of thousands).
#pragma once

#include <cstdint>
#include <vector>

#include "util/huge_pages.h"

namespace oligotally {

class class_lists {
public:
    // A list lives in a block of pool places: members in list order, with
    // holes where members left, until the block is laid out afresh.
    struct list {
        uint32_t begin = 0;    // first place of the block in the pool
        uint32_t len = 0;      // places used: members and holes
        uint32_t cap = 0;      // places in the block
        uint32_t size = 0;     // members
        uint32_t version = 0;  // changes whenever the list does
    };

    template <class T>
    using table = std::vector<T, huge_page_allocator<T>>;

    // sizes.size() empty lists, list c in a block with room for sizes[c]
    // members (and as many again) before it is first laid out afresh, for
    // members with keys below `keys`.
    void lay_out_empty(const std::vector<uint32_t>& sizes, uint64_t keys);

    uint32_t count() const { return static_cast<uint32_t>(lists_.size()); }
    const list& operator[](uint32_t c) const { return lists_[c]; }
    const list* lists() const { return lists_.data(); }

    // Appends member q at the end of list c.
    void append(uint32_t c, uint32_t q) {
        if (lists_[c].len == lists_[c].cap) make_room(c);
        list& l = lists_[c];
        const uint64_t p = uint64_t{l.begin} + l.len;
        pool_.member[p] = q;
        pool_.set_live(p);
        place_[q / 3] = l.len++;
        ++l.size;
        ++l.version;
    }

    // The member whose key is `key` leaves list c; it must be a member of c.
    void leave(uint32_t c, uint64_t key) {
        list& l = lists_[c];
        pool_.clear_live(uint64_t{l.begin} + place_[key]);
        --l.size;
        ++l.version;
    }

    // Pool place of member j (0-based, j < l.size) of list l.
    uint64_t place_of_member(const list& l, uint32_t j) const;

    // Member j (0-based, j < l.size) of list l.
    uint32_t member(const list& l, uint32_t j) const { return pool_.member[place_of_member(l, j)]; }

    // The members of list c in list order.
    std::vector<uint64_t> members(uint32_t c) const;

    // Where things are, for prefetching: the member at a pool place, the
    // word of live bits of a place, a key's place in its block.
    const uint32_t* pool_members() const { return pool_.member.data(); }
    const uint64_t* live_word_of(uint64_t place) const { return pool_.live.data() + (place >> 6); }
    const uint32_t* place_of_key(uint64_t key) const { return place_.data() + key; }
    uint32_t place_in_block(uint64_t key) const { return place_[key]; }

    // Bytes the lists hold, and those of the pool among them.
    uint64_t bytes() const;
    uint64_t pool_bytes() const;

    // Places a list of `size` members gets when its block is laid out.
    static uint32_t roomy(uint32_t size) { return size == 0 ? 0 : 2 * size + 8; }
    // A full list closes its holes in its own block when they are at least
    // half of it; otherwise an append moves it to a new block of
    // roomy(size + 1) places.
    static bool closes_in_place(const list& l) { return l.cap > 0 && l.size <= l.cap / 2; }

private:
    static constexpr int span_bits = 9;  // live_count counts spans of 512 places

    // The places of all blocks: the member at each place, one bit per place
    // telling that a member is there, and the members of every span.
    struct pool {
        table<uint32_t> member;
        table<uint64_t> live;
        table<uint16_t> live_count;

        // A pool of `places` places, with no member anywhere.
        explicit pool(uint64_t places = 0);
        bool is_live(uint64_t p) const { return (live[p >> 6] >> (p & 63)) & 1; }
        void set_live(uint64_t p) {
            live[p >> 6] |= uint64_t{1} << (p & 63);
            ++live_count[p >> span_bits];
        }
        void clear_live(uint64_t p) {
            live[p >> 6] &= ~(uint64_t{1} << (p & 63));
            --live_count[p >> span_bits];
        }
    };

    void make_room(uint32_t c);
    void lay_out(pool& from, list& l, uint64_t dest, uint32_t cap);
    void lay_out_pool(uint32_t grow, uint32_t need);

    table<list> lists_;
    pool pool_;
    uint64_t pool_used_ = 0;  // places given to blocks
    table<uint32_t> place_;   // per key: the member's place in its block
};

}  // namespace oligotally
