// Order-keeping class lists: the members of every class in the order they
// joined, in one pool of places.
//
// Members are genome positions of codon slots; the key of a member is its
// codon index, position / 3, and a key is in at most one list at a time.
// A list keeps its order, because a member is picked by its place in the
// list: a member leaves by clearing its live bit and joins at the end of its
// list's block, so the j-th member is found by counting set bits. A block
// whose holes fill it is laid out again, and the pool as a whole when it has
// no room left, so every operation costs about the same however long the
// list (long runs of one codon make lists of thousands).
//
// Each list's header is one cache line that also holds the live bits of the
// first head_places places of its block: for most lists leaving touches that
// line alone, joining that line and the member's place, and finding the j-th
// member that line and the one place it names. Places beyond head_places
// have their live bits in the pool, with counts per span of places so that
// long lists are passed over quickly.
//
// A member's place in its block is kept in the owner's record of its key
// (one 32-bit word per key, of which the lists use the upper 24 bits and
// leave the lower 8 to the owner), so that the line a member is found from
// also says where it sits. A place too large for 24 bits is kept in a table
// of its own, made the first time one is needed.
//
// Debug builds (assertions on) check on every leave that the key's record
// names a live place of that very list holding that key, and on every
// append that the block has room; check() walks the whole structure.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "util/huge_pages.h"

namespace oligotally {

class class_lists {
public:
    static constexpr uint32_t head_words = 5;
    static constexpr uint32_t head_places = 64 * head_words;

    // A list lives in a block of pool places: members in list order, with
    // holes where members left, until the block is laid out afresh.
    struct alignas(64) list {
        uint32_t begin = 0;    // first place of the block in the pool
        uint32_t len = 0;      // places used: members and holes
        uint32_t cap = 0;      // places in the block
        uint32_t size = 0;     // members
        uint32_t version = 0;  // changes whenever the list does
        uint32_t unused = 0;
        // Live bits of the block's places 0 .. head_places - 1 (bit i of
        // word w: place 64 w + i); no bit is set at or beyond len.
        uint64_t head_live[head_words] = {};
    };
    static_assert(sizeof(list) == 64, "a list header is one cache line");

    template <class T>
    using table = std::vector<T, huge_page_allocator<T>>;

    // The records: bits 8..31 of a key's record hold its member's place.
    static constexpr int place_shift = 8;
    static constexpr uint32_t owner_bits = (uint32_t{1} << place_shift) - 1;
    // A place field of all ones: the place is in the table of wide places.
    static constexpr uint32_t wide_place = ~uint32_t{0} >> place_shift;

    // Lists whose places from `narrow_places` on are kept in the table of
    // wide places (tests set fewer than the record holds).
    explicit class_lists(uint32_t narrow_places = wide_place) : narrow_places_(narrow_places) {}

    // sizes.size() empty lists, list c in a block with room for sizes[c]
    // members (and as many again) before it is first laid out afresh, for
    // members with keys below `keys`.
    void lay_out_empty(const std::vector<uint32_t>& sizes, uint64_t keys);

    uint32_t count() const { return static_cast<uint32_t>(lists_.size()); }
    const list& operator[](uint32_t c) const { return lists_[c]; }
    const list* lists() const { return lists_.data(); }

    // Appends member q (whose key is q / 3) at the end of list c; record is
    // the records' table.
    void append(uint32_t c, uint32_t q, uint64_t key, uint32_t* record) {
        if (lists_[c].len == lists_[c].cap) make_room(c, record);
        list& l = lists_[c];
        assert(l.len < l.cap && q / 3 == key);
        // The header's fields read once, before the stores (which may, as
        // far as the compiler knows, land on them).
        const uint32_t i = l.len, begin = l.begin, size = l.size, version = l.version;
        pool_.member[uint64_t{begin} + i] = q;
        set_live(l, i);
        set_place(record, key, i);
        l.len = i + 1;
        l.size = size + 1;
        l.version = version + 1;
    }
    void append(uint32_t c, uint32_t q, uint32_t* record) { append(c, q, q / 3, record); }

    // The member whose key is `key` leaves list c; it must be a member of c.
    void leave(uint32_t c, uint64_t key, const uint32_t* record) {
        list& l = lists_[c];
        const uint32_t i = place_in_block(key, record);
        assert(l.size > 0 && i < l.len && is_live(l, i) &&
               pool_.member[uint64_t{l.begin} + i] / 3 == key);
        if (i < head_places) l.head_live[i >> 6] &= ~(uint64_t{1} << (i & 63));
        else pool_.clear_live(uint64_t{l.begin} + i);
        --l.size;
        ++l.version;
    }

    // Pool place of member j (0-based, j < l.size) of list l; pdep: bits
    // are selected by select_bit_pdep.
    template <bool pdep = false>
    uint64_t place_of_member(const list& l, uint32_t j) const {
        assert(j < l.size);
        uint64_t place;
        if (place_in_head<pdep>(l, j, place)) return place;
        return place_in_pool_bits<pdep>(l, j);
    }

    // True, with its pool place, when member j of list l lies in the
    // header's places; else false, with j counted on from the first member
    // beyond them.
    template <bool pdep = false>
    static bool place_in_head(const list& l, uint32_t& j, uint64_t& place) {
        for (uint32_t w = 0; w < head_words; ++w) {
            const uint64_t bits = l.head_live[w];
            const uint32_t n = static_cast<uint32_t>(__builtin_popcountll(bits));
            if (j < n) {
                place = uint64_t{l.begin} + 64 * w + select<pdep>(bits, j);
                return true;
            }
            j -= n;
        }
        return false;
    }

    // Member j (0-based, j < l.size) of list l.
    template <bool pdep = false>
    uint32_t member(const list& l, uint32_t j) const {
        return pool_.member[place_of_member<pdep>(l, j)];
    }

    // The members of list c in list order.
    std::vector<uint64_t> members(uint32_t c) const;

    // What is wrong with the lists, or "" when nothing is: every block lies
    // within the places given out and no two overlap; no live bit is set at
    // or beyond a block's places used; each list's live bits count its
    // members; each span's count is the live bits in it; every member's
    // key lies below the keys given to lay_out_empty, is in one list only,
    // and its record (in `record`) names its place. Walks everything: for
    // tests and debug builds.
    std::string check(const uint32_t* record) const;

    // The place in its block of the member whose key is `key`.
    uint32_t place_in_block(uint64_t key, const uint32_t* record) const {
        const uint32_t i = record[key] >> place_shift;
        if (i != wide_place) [[likely]] return i;
        return wide_places_[key];
    }

    // Where things are, for prefetching: the member at a pool place, the
    // word of live bits of a place beyond a block's head places, and the
    // count of members of its span.
    const uint32_t* pool_members() const { return pool_.member.data(); }
    const uint64_t* live_word_of(uint64_t place) const { return pool_.live.data() + (place >> 6); }
    const uint16_t* span_count_of(uint64_t place) const {
        return pool_.live_count.data() + (place >> span_bits);
    }

    // Times the pool's blocks were laid out again since lay_out_empty: slid
    // over their gaps in the pool, and laid out afresh in a new pool.
    struct pool_lay_outs {
        uint64_t in_place = 0;
        uint64_t afresh = 0;
    };
    pool_lay_outs pool_lay_outs_made() const { return pool_lay_outs_; }

    // Bytes the lists hold, and those of the pool among them.
    uint64_t bytes() const;
    uint64_t pool_bytes() const;

    // Places a list of `size` members gets when its block is laid out: small
    // lists three times their members (few places more in all, and a list
    // laid out afresh moves its members half as often), the others twice,
    // never fewer than a small list's most.
    static constexpr uint32_t small_list = 32;
    static uint32_t roomy(uint32_t size) {
        return size == 0 ? 0 : size <= small_list ? 3 * size + 8 : 2 * size + 8 + small_list;
    }
    // A full list closes its holes in its own block when they are at least
    // half of it; otherwise an append moves it to a new block of
    // roomy(size + 1) places.
    static bool closes_in_place(const list& l) { return l.cap > 0 && l.size <= l.cap / 2; }

    // Place (0..63) of the (j + 1)-th set bit of w; w has more than j set bits.
    static uint32_t select_bit(uint64_t w, uint32_t j) {
        // Halve the word three times by the count of its lower half, then
        // look the bit up in the byte left. Without branches: which half
        // holds the bit is as good as random.
        uint32_t base = 0;
        for (uint32_t half = 32; half >= 8; half /= 2) {
            const uint32_t n = static_cast<uint32_t>(
                __builtin_popcountll(w & ((uint64_t{1} << half) - 1)));
            const uint32_t upper = 0u - static_cast<uint32_t>(j >= n);  // all ones: the upper half
            j -= n & upper;
            w >>= half & upper;
            base += half & upper;
        }
        return base + select_in_byte[(w & 0xff) * 8 + j];
    }
    // The same by the processor's pdep instruction, which puts bit j of its
    // source at the place of the (j + 1)-th set bit of the mask: only where
    // the processor has it (x86-64 with BMI2; see cpu_has_fast_pdep).
    static uint32_t select_bit_pdep(uint64_t w, uint32_t j) {
#if defined(__x86_64__)
        uint64_t bit;
        asm("pdep %2, %1, %0" : "=r"(bit) : "r"(uint64_t{1} << j), "r"(w));
        return static_cast<uint32_t>(__builtin_ctzll(bit));
#else
        return select_bit(w, j);
#endif
    }
    template <bool pdep>
    static uint32_t select(uint64_t w, uint32_t j) {
        if constexpr (pdep) return select_bit_pdep(w, j);
        else return select_bit(w, j);
    }
    // Place (0..7) of the (j + 1)-th set bit of each byte, at byte * 8 + j.
    static constexpr std::array<uint8_t, 256 * 8> select_in_byte = [] {
        std::array<uint8_t, 256 * 8> t{};
        for (uint32_t byte = 0; byte < 256; ++byte) {
            uint32_t j = 0;
            for (uint8_t bit = 0; bit < 8; ++bit)
                if ((byte >> bit) & 1) t[byte * 8 + j++] = bit;
        }
        return t;
    }();

private:
    static constexpr int span_bits = 9;  // live_count counts spans of 512 places

    // The places of all blocks: the member at each place, one bit per place
    // beyond its block's head places telling that a member is there, and the
    // members of every span counted by those bits.
    struct pool {
        unfilled_table<uint32_t> member;  // read only at live places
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

    // Marks place i of l's block live.
    void set_live(list& l, uint32_t i) {
        if (i < head_places) l.head_live[i >> 6] |= uint64_t{1} << (i & 63);
        else pool_.set_live(uint64_t{l.begin} + i);
    }
    bool is_live(const list& l, uint32_t i) const {
        return i < head_places ? (l.head_live[i >> 6] >> (i & 63)) & 1
                               : pool_.is_live(uint64_t{l.begin} + i);
    }

    // Records place i of the member whose key is `key`. On a little-endian
    // machine the place field is the record's upper three bytes, stored
    // without reading the record: laying a list out writes the places of
    // members whose records are not in the cache, and a store that need
    // not wait for a load lets the next ones go on.
    void set_place(uint32_t* record, uint64_t key, uint32_t i) {
        uint32_t field = i;
        if (i >= narrow_places_) [[unlikely]] {
            field = wide_place;
            set_wide_place(key, i);
        }
        if constexpr (std::endian::native == std::endian::little) {
            // (as a 16-bit and an 8-bit store: a 3-byte copy goes through
            // the stack)
            static_assert(place_shift == 8);
            unsigned char* at = reinterpret_cast<unsigned char*>(record + key) + 1;
            const uint16_t low = static_cast<uint16_t>(field);
            const uint8_t high = static_cast<uint8_t>(field >> 16);
            std::memcpy(at, &low, 2);
            std::memcpy(at + 2, &high, 1);
        } else {
            record[key] = (record[key] & owner_bits) | (field << place_shift);
        }
    }
    void set_wide_place(uint64_t key, uint32_t i);
    // The same for a member whose record holds place `from` now: where the
    // upper byte of the field stays as it is (both places below 65,536 in
    // most lists), the lower two bytes alone are stored. A lay-out stores
    // into records that are mostly not in the cache, and each store waits
    // in the processor's store queue until its line comes: one store per
    // record lets twice as many records come at once.
    void move_place(uint32_t* record, uint64_t key, uint32_t from, uint32_t i) {
        if constexpr (std::endian::native == std::endian::little) {
            if (from < narrow_places_ && i < narrow_places_ && (from >> 16) == (i >> 16)) {
                const uint16_t low = static_cast<uint16_t>(i);
                std::memcpy(reinterpret_cast<unsigned char*>(record + key) + 1, &low, 2);
                return;
            }
        }
        set_place(record, key, i);
    }

    // Pool place of member j of l counted from its first place beyond the
    // head places.
    template <bool pdep>
    uint64_t place_in_pool_bits(const list& l, uint32_t j) const;

    void make_room(uint32_t c, uint32_t* record);
    void lay_out(pool& from, list& l, uint64_t dest, uint32_t cap, uint32_t* record);
    void lay_out_pool(uint32_t grow, uint32_t need, uint32_t* record);
    template <class F>
    static void for_each_live_beyond_head(const pool& from, uint64_t begin, uint64_t end, F&& f);
    void move_block(pool& from, list& l, uint64_t dest, uint32_t cap);
    void close_gaps();
    static uint32_t kept_places(const list& l);

    table<list> lists_;
    pool pool_;
    uint64_t pool_used_ = 0;  // places given to blocks
    pool_lay_outs pool_lay_outs_;
    uint64_t keys_ = 0;
    uint32_t narrow_places_;
    table<uint32_t> wide_places_;  // per key, once a place is too wide for its record
};

}  // namespace oligotally
