// The mixing verdict's rules on hand-made figures: each ratio to the
// shuffled order and the start bias at and beyond its limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "report/mixing_sections.h"

namespace {

using namespace oligotally;
using namespace oligotally::report_page;

TEST(mixing_verdict, compares_with_the_shuffled_order_by_ratios) {
    // One table of 1,000 words: ESS / G of the run and of the shuffled
    // order, R-hat of both, and the start-bias counts.
    auto table = [](double median_ratio, double low_ratio, double rhat_excess, uint64_t start_side) {
        table_result t;
        for (int k = 0; k < 1000; ++k) {
            // The shuffled order: ESS / G from 0.5 to 1.5 evenly; the run the
            // same but for its low 10% and its upper 90%, scaled apart.
            const double shuffled = 0.5 + k / 1000.0;
            t.shuffled_share.push_back(shuffled);
            t.ess_share.push_back(k < 100 ? shuffled * low_ratio : shuffled * median_ratio);
            t.rhat_shuffled_values.push_back(1 + 0.01 * k / 1000.0);
            t.rhat_values.push_back(1 + rhat_excess * 0.01 * k / 1000.0);
        }
        std::sort(t.ess_share.begin(), t.ess_share.end());
        t.start_words = 1000;
        t.start_real_side = start_side;
        return t;
    };
    struct row {
        table_result t;
        bool median, low, rhat, start;
    };
    const row rows[] = {
        {table(1.0, 1.0, 1.0, 500), false, false, false, false},
        {table(0.95, 0.8, 2.9, 590), false, false, false, false},  // just inside every limit
        {table(0.85, 0.85, 1.0, 500), true, false, false, false},  // the median below 90%
        {table(1.0, 0.7, 1.0, 500), false, true, false, false},    // the slow words below 75%
        {table(1.0, 1.0, 3.5, 500), false, false, true, false},    // R-hat - 1 over 3 times
        {table(1.0, 1.0, 1.0, 620), false, false, false, true},    // 62% +- 1.5%: 12 points, 8 errors
    };
    for (size_t k = 0; k < std::size(rows); ++k) {
        const mixing_verdict v = judge_mixing({rows[k].t});
        EXPECT_EQ(v.slow_median, rows[k].median) << "row " << k << ": " << v.median << " / " << v.shuffled_median;
        EXPECT_EQ(v.slow_low, rows[k].low) << "row " << k << ": " << v.low << " / " << v.shuffled_low;
        EXPECT_EQ(v.chains_disagree, rows[k].rhat) << "row " << k << ": " << v.rhat_tail << " / " << v.shuffled_rhat_tail;
        EXPECT_EQ(v.start_biased, rows[k].start) << "row " << k << ": " << v.start_share;
        EXPECT_EQ(v.poor(), rows[k].median || rows[k].low || rows[k].rhat || rows[k].start) << "row " << k;
    }
    // The start bias's standard error, and a share of few words that is
    // far from one half but within its error.
    table_result few = table(1.0, 1.0, 1.0, 0);
    few.start_words = 10;
    few.start_real_side = 7;
    const mixing_verdict v = judge_mixing({few});
    EXPECT_NEAR(v.start_error, std::sqrt(0.7 * 0.3 / 10), 1e-12);
    EXPECT_FALSE(v.start_biased) << "70% of 10 words is 1.4 standard errors from one half";
}

}  // namespace
