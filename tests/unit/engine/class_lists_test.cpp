// The order-keeping class lists against plain vectors: members leave from
// anywhere and join at the end, lists outgrow their blocks and the pool, and
// every list must keep its members in order, found by place.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/class_lists.h"
#include "util/cpu.h"

using namespace oligotally;

namespace {

// Every list's members and every member found by its place.
void expect_same(const class_lists& lists, const std::vector<std::vector<uint32_t>>& model,
                 int step) {
    for (uint32_t c = 0; c < model.size(); ++c) {
        const std::vector<uint64_t> want(model[c].begin(), model[c].end());
        ASSERT_EQ(lists.members(c), want) << "list " << c << " after step " << step;
        ASSERT_EQ(lists[c].size, model[c].size());
        for (uint32_t j = 0; j < model[c].size(); ++j)
            ASSERT_EQ(lists.member(lists[c], j), model[c][j]) << "list " << c << " member " << j;
    }
}

struct churn_case {
    const char* name;
    uint32_t lists;
    uint32_t keys;
    uint32_t start_members;  // members filed at the start, spread over the lists
    double join_share;       // share of moves that send a member to list 0
    uint32_t narrow_places = class_lists::wide_place;  // places kept in the records
    // The pool's blocks slid over their gaps, and laid out afresh in a new
    // pool, at least so many times.
    uint64_t pool_in_place = 0, pool_afresh = 0;
};

class class_lists_churn : public testing::TestWithParam<churn_case> {};

TEST_P(class_lists_churn, keep_every_list_in_order) {
    const churn_case& t = GetParam();
    std::mt19937_64 rng(7);
    std::vector<std::vector<uint32_t>> model(t.lists);
    std::vector<uint32_t> sizes(t.lists, 0), list_of(t.keys, UINT32_MAX);
    for (uint32_t key = 0; key < t.start_members; ++key) ++sizes[key % t.lists];
    // The records' low bytes are their owner's: the lists must keep them.
    std::vector<uint32_t> record(t.keys);
    for (uint32_t key = 0; key < t.keys; ++key) record[key] = key * 37 & class_lists::owner_bits;
    class_lists lists(t.narrow_places);
    lists.lay_out_empty(sizes, t.keys);
    for (uint32_t key = 0; key < t.start_members; ++key) {
        const uint32_t c = key % t.lists;
        // members are positions; their key is position / 3
        lists.append(c, 3 * key + key % 3, record.data());
        model[c].push_back(3 * key + key % 3);
        list_of[key] = c;
    }
    expect_same(lists, model, 0);

    std::uniform_real_distribution<double> u(0, 1);
    for (int step = 1; step <= 20000; ++step) {
        const uint32_t key = static_cast<uint32_t>(rng() % t.start_members);
        const uint32_t from = list_of[key], q = 3 * key + key % 3;
        const uint32_t to = u(rng) < t.join_share ? 0 : static_cast<uint32_t>(rng() % t.lists);
        lists.leave(from, key, record.data());
        model[from].erase(std::find(model[from].begin(), model[from].end(), q));
        lists.append(to, q, record.data());
        model[to].push_back(q);
        list_of[key] = to;
        if (step % 997 == 0) {
            expect_same(lists, model, step);
            ASSERT_EQ(lists.check(record.data()), "") << "after step " << step;
        }
    }
    // The pool's ways of laying its blocks out again that the case is for.
    EXPECT_GE(lists.pool_lay_outs_made().in_place, t.pool_in_place);
    EXPECT_GE(lists.pool_lay_outs_made().afresh, t.pool_afresh);
    expect_same(lists, model, 20000);
    ASSERT_EQ(lists.check(record.data()), "");
    for (uint32_t key = 0; key < t.keys; ++key)
        ASSERT_EQ(record[key] & class_lists::owner_bits, key * 37 & class_lists::owner_bits) << key;
}

INSTANTIATE_TEST_SUITE_P(
    lists, class_lists_churn,
    testing::Values(
        // Moves spread evenly: blocks close their holes in place.
        churn_case{"even_moves", 50, 4000, 4000, 0.0},
        // Most moves go to one list, which outgrows every block and the pool.
        churn_case{"one_list_takes_most", 40, 3000, 3000, 0.8, class_lists::wide_place, 1, 1},
        // Lists that start empty and long lists whose members are found by
        // passing whole spans of the pool.
        churn_case{"few_long_lists", 3, 6000, 3000, 0.3, class_lists::wide_place, 0, 1},
        // Blocks of about 300 places, whose members' live bits lie now all
        // in the list's header, now partly in the pool.
        churn_case{"blocks_about_the_header_bits", 20, 3000, 3000, 0.0},
        // Long lists, one growing faster than the others: the pool's blocks
        // are slid over the gaps it leaves, holes, live bits beyond the
        // header and all, keeping every place.
        churn_case{"long_lists_slid_with_their_holes", 4, 12000, 6000, 0.1, class_lists::wide_place, 2, 0},
        // Lists that never get a member, beside others that fill the pool
        // and slide over its gaps.
        churn_case{"empty_lists_beside_slid_blocks", 200, 6000, 2000, 0.8, class_lists::wide_place, 1, 0},
        // Places from 40 on too wide for a record (as those beyond 24 bits
        // are), kept in the table of wide places.
        churn_case{"wide_places", 3, 6000, 3000, 0.3, 40}),
    [](const testing::TestParamInfo<churn_case>& p) { return std::string(p.param.name); });

// The walk over the lists finds a record that names another place than
// its member's.
TEST(class_lists, check_finds_a_record_naming_the_wrong_place) {
    class_lists lists;
    lists.lay_out_empty({3}, 10);
    std::vector<uint32_t> record(10, 0);
    for (uint32_t q : {3u, 6u, 9u}) lists.append(0, q, record.data());
    ASSERT_EQ(lists.check(record.data()), "");
    record[2] = (record[2] & class_lists::owner_bits) | (0u << class_lists::place_shift);
    EXPECT_EQ(lists.check(record.data()), "list 0: member 6 at place 1, its record says 0");
}

TEST(class_lists, version_changes_with_every_change_of_a_list) {
    class_lists lists;
    lists.lay_out_empty({0, 1}, 10);
    std::vector<uint32_t> record(10, 0);
    const uint32_t v0 = lists[0].version, v1 = lists[1].version;
    lists.append(0, 3, record.data());  // list 0 had no room: laid out afresh, then joined
    EXPECT_NE(lists[0].version, v0);
    EXPECT_EQ(lists[1].version, v1);
    const uint32_t v = lists[0].version;
    lists.leave(0, 1, record.data());
    EXPECT_NE(lists[0].version, v);
    EXPECT_EQ(lists[0].size, 0u);
    EXPECT_TRUE(lists.members(0).empty());
}

}  // namespace

namespace {

// The j-th set bit of a word found by the list's select against dropping the
// lowest bits one by one, over words of few and of many set bits.
// Both ways of selecting: portably and, where the processor has it fast, by
// pdep.
TEST(class_lists, select_bit_finds_every_set_bit_of_a_word) {
    const bool pdep = cpu_has_fast_pdep();
    std::mt19937_64 rng(11);
    for (int trial = 0; trial < 20000; ++trial) {
        uint64_t w = rng();
        if (trial % 3 == 0) w &= rng();            // sparse words
        if (trial % 3 == 1) w |= rng() | rng();    // dense words
        if (w == 0) continue;
        const uint32_t n = static_cast<uint32_t>(__builtin_popcountll(w));
        uint64_t rest = w;
        for (uint32_t j = 0; j < n; ++j, rest &= rest - 1) {
            ASSERT_EQ(class_lists::select_bit(w, j), static_cast<uint32_t>(__builtin_ctzll(rest)))
                << std::hex << w << " bit " << std::dec << j;
            if (pdep) {
                ASSERT_EQ(class_lists::select_bit_pdep(w, j),
                          static_cast<uint32_t>(__builtin_ctzll(rest)))
                    << "pdep: " << std::hex << w << " bit " << std::dec << j;
            }
        }
    }
}

}  // namespace
