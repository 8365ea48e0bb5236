// The codon context index: its class lists and its build.
#include "context_index.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "utility_functions.h"

namespace oligotally {

namespace {

// Codon code of the three letters at p, or -1 when one is not A, C, G, T.
int codon_code(const char* p) {
    int a = nt_digit(static_cast<unsigned char>(p[0]));
    int b = nt_digit(static_cast<unsigned char>(p[1]));
    int c = nt_digit(static_cast<unsigned char>(p[2]));
    if ((a | b | c) < 0) return -1;
    return a * 16 + b * 4 + c;
}

// Places a list of `size` members gets when its block is laid out: room to
// take as many members again (and a few) before the holes must be closed.
uint32_t roomy(uint32_t size) { return size == 0 ? 0 : 2 * size + 8; }

bool is_live(const context_index& ix, uint64_t p) { return (ix.live[p >> 6] >> (p & 63)) & 1; }

// Moves the members of cl, in order and without holes, from the pool of
// `from` (ix itself, or the pool ix had before) to the block of `cap` places
// at dest in ix's pool (which may be cl's own block), and renumbers their
// places. The places left behind are cleared.
void lay_out(context_index& ix, context_index& from, context_index::class_list& cl,
             uint64_t dest, uint32_t cap) {
    uint32_t k = 0;
    const uint64_t begin = cl.begin, end = begin + cl.len;
    // Word by word over the members' bits, taking the members in order.
    for (uint64_t base = begin & ~uint64_t{63}; base < end; base += 64) {
        uint64_t w = from.live[base >> 6];
        if (base < begin) w &= ~uint64_t{0} << (begin - base);
        if (end - base < 64) w &= (uint64_t{1} << (end - base)) - 1;
        while (w != 0) {
            const uint64_t p = base + static_cast<uint64_t>(__builtin_ctzll(w));
            w &= w - 1;
            if (&from == &ix && p == dest + k) {  // a member that stays where it is
                ++k;
                continue;
            }
            clear_live(from, p);
            const uint32_t q = from.pool[p];
            ix.pool[dest + k] = q;
            set_live(ix, dest + k);
            ix.place[q / 3] = k++;
        }
    }
    cl.begin = static_cast<uint32_t>(dest);
    cl.len = k;
    cl.cap = cap;
    ++cl.version;
}

// A pool of `places` places, with no member anywhere.
void fresh_pool(context_index& ix, uint64_t places) {
    ix.pool.assign(places, 0);
    ix.live.assign(places / 64 + 2, 0);
    ix.live_count.assign((places >> context_index::span_bits) + 2, 0);
}

// Lays every list out afresh in a new pool, giving class `grow` at least
// `need` places.
void compact_pool(context_index& ix, uint32_t grow, uint32_t need) {
    uint64_t total = 0;
    for (uint32_t k = 0; k < context_index::class_count; ++k)
        total += k == grow ? need : roomy(ix.classes[k].size);
    context_index old;
    old.pool.swap(ix.pool);
    old.live.swap(ix.live);
    old.live_count.swap(ix.live_count);
    fresh_pool(ix, total + total / 2 + 1024);
    uint64_t used = 0;
    for (uint32_t k = 0; k < context_index::class_count; ++k) {
        context_index::class_list& cl = ix.classes[k];
        const uint32_t cap = k == grow ? need : roomy(cl.size);
        lay_out(ix, old, cl, used, cap);
        used += cap;
    }
    ix.pool_used = used;
}

// Place (0..63) of the (j + 1)-th set bit of w; w has more than j set bits.
inline uint32_t select_bit(uint64_t w, uint32_t j) {
    uint32_t base = 0;
    for (;;) {
        const uint32_t in_byte = static_cast<uint32_t>(__builtin_popcount(static_cast<unsigned>(w & 0xff)));
        if (j < in_byte) break;
        j -= in_byte;
        w >>= 8;
        base += 8;
    }
    for (; j > 0; --j) w &= w - 1;
    return base + static_cast<uint32_t>(__builtin_ctzll(w));
}

}  // namespace

// Makes room for one more member at the end of list cls: closes its holes
// when they are at least half its block, else moves it to a block of twice
// its members. Either way the work is paid for by the appends that filled
// the block, and a block holds at most about twice its members.
void make_room(context_index& ix, uint32_t cls) {
    context_index::class_list& cl = ix.classes[cls];
    if (cl.cap > 0 && cl.size <= cl.cap / 2) {
        lay_out(ix, ix, cl, cl.begin, cl.cap);
        return;
    }
    const uint32_t need = roomy(cl.size + 1);
    if (ix.pool_used + need > ix.pool.size()) {
        compact_pool(ix, cls, need);
        return;
    }
    lay_out(ix, ix, cl, ix.pool_used, need);
    ix.pool_used += need;
}

void remove_from_class(context_index& ix, uint32_t cls, uint32_t q) {
    // A position that is not a member of cls leaves the list as it is.
    context_index::class_list& cl = ix.classes[cls];
    const uint64_t i = ix.place[q / 3];
    const uint64_t p = uint64_t{cl.begin} + i;
    if (i < cl.len && ix.pool[p] == q && is_live(ix, p)) leave_place(ix, cl, p);
}

uint64_t context_index::place_of_member(const class_list& cl, uint32_t j) const {
    // Whole spans are passed over by their counts, the rest word by word, so
    // that a long list costs little more than a short one.
    constexpr uint64_t span = uint64_t{1} << span_bits;
    const uint64_t end = uint64_t{cl.begin} + cl.len;
    uint64_t p = cl.begin;
    for (;;) {
        if ((p & (span - 1)) == 0 && p + span <= end) {
            const uint32_t n = live_count[p >> span_bits];
            if (j >= n) {
                j -= n;
                p += span;
                continue;
            }
        }
        const uint64_t base = p & ~uint64_t{63};
        uint64_t w = live[base >> 6] & (~uint64_t{0} << (p - base));
        if (end - base < 64) w &= (uint64_t{1} << (end - base)) - 1;
        const uint32_t n = static_cast<uint32_t>(__builtin_popcountll(w));
        if (j < n) return base + select_bit(w, j);
        j -= n;
        p = base + 64;
    }
}

std::vector<uint64_t> context_index::members(int group, int context) const {
    const class_list& cl =
        classes[class_id(static_cast<uint32_t>(group), static_cast<uint32_t>(context))];
    std::vector<uint64_t> out;
    for (uint32_t i = 0; i < cl.len; ++i) {
        const uint64_t p = uint64_t{cl.begin} + i;
        if ((live[p >> 6] >> (p & 63)) & 1) out.push_back(pool[p]);
    }
    return out;
}

void getContextNmerAndAA(int32_t& context, int32_t& group, const exon_store& store,
                         uint64_t exon, uint64_t offset, const codon_usage_table& table,
                         const letter_map& index_map) {
    std::string_view seq = store.sequence(exon);
    auto piece = [&](uint64_t from, char* out) {
        for (uint64_t i = 0; i < 3 && from + i < seq.size(); ++i) out[i] = seq[from + i];
    };
    char prev[4] = {}, codon[4] = {}, next[4] = {};
    piece(offset - 3, prev);
    piece(offset, codon);
    piece(offset + 3, next);
    char ctx[7] = {};
    std::strcpy(ctx, prev);
    std::strcat(ctx, next);
    lower2upper(ctx);
    lower2upper(codon);
    char cell = '\0';
    nt2aa(table, codon, &cell);
    context = str2num(ctx, 6);
    group = index_map[static_cast<unsigned char>(cell)];
}

void build_context_index(const exon_store& store, const codon_group_map& groups,
                         context_index& ix) {
    ix.N = store.length();
    ix.group_of_codon = groups;
    ix.slot.assign(ix.N / 3 + 1, 0);
    ix.place.assign(ix.N / 3 + 1, 0);
    ix.classes.assign(context_index::class_count, {});
    const char* g = store.genome.data();

    // Codes of every whole A/C/G/T codon slot, then the filed (inner) ones.
    for (uint64_t e = 0; e < store.count(); ++e) {
        const uint64_t s = store.start(e), L = store.sequence(e).size();
        for (uint64_t o = 0; o + 3 <= L; o += 3) {
            int code = codon_code(g + s + o);
            if (code >= 0) ix.slot[(s + o) / 3] = static_cast<uint8_t>(code);
        }
        for (uint64_t o = 3; o + 6 <= L; o += 3) {
            const uint64_t p = s + o;
            int prev = codon_code(g + p - 3), cur = codon_code(g + p), next = codon_code(g + p + 3);
            if (prev < 0 || cur < 0 || next < 0 || groups[static_cast<size_t>(cur)] < 0) continue;
            uint8_t& rec = ix.slot[p / 3];
            rec |= context_index::filed_bit;
            if (p % 3 == 0) rec |= context_index::drawable_bit;
            ++ix.classes[ix.class_of(p / 3)].size;
        }
    }

    uint64_t total = 0;
    for (context_index::class_list& cl : ix.classes) {
        cl.begin = static_cast<uint32_t>(total);
        cl.cap = roomy(cl.size);
        total += cl.cap;
        cl.size = 0;
    }
    fresh_pool(ix, total + total / 2 + 1024);
    ix.pool_used = total;

    // Second walk in the same order: members in filing order.
    for (uint64_t e = 0; e < store.count(); ++e) {
        const uint64_t s = store.start(e), L = store.sequence(e).size();
        for (uint64_t o = 3; o + 6 <= L; o += 3) {
            const uint64_t p = s + o;
            if (!(ix.slot[p / 3] & context_index::filed_bit)) continue;
            append_to_class(ix, ix.class_of(p / 3), static_cast<uint32_t>(p));
        }
    }
}

}  // namespace oligotally
