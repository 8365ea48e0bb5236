// The study's clustering of samples and its distance of z profiles, on
// small hand-made cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "report/study.h"
#include "report/study_clustering.h"

namespace oligotally {
namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

TEST(study_distance, root_mean_square_over_the_words_finite_in_both) {
    // Words 2 and 3 are left out: not-a-number in one, infinite in the other.
    const std::vector<double> a = {1, 2, nan_value, 4, 5};
    const std::vector<double> b = {1, 4, 0, inf_value, 2};
    EXPECT_DOUBLE_EQ(z_profile_distance(a, b), std::sqrt((0.0 + 4.0 + 9.0) / 3.0));
    EXPECT_DOUBLE_EQ(z_profile_distance(a, a), 0.0);
    EXPECT_TRUE(std::isnan(z_profile_distance({nan_value, 1}, {2, inf_value})));
}

// Distances of four points on a line at 0, 1, 5 and 11.
std::vector<double> line_distances(const std::vector<double>& x) {
    std::vector<double> d(x.size() * x.size());
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t j = 0; j < x.size(); ++j) d[i * x.size() + j] = std::fabs(x[i] - x[j]);
    return d;
}

TEST(study_clustering, average_linkage_joins_the_closest_first_at_mean_distances) {
    // Items given out of order: 11, 0, 5, 1.
    const dendrogram t = average_linkage(line_distances({11, 0, 5, 1}), 4);
    ASSERT_EQ(t.merges.size(), 3u);
    // 0 and 1 at 1; then 5 joins them at mean(5, 4) = 4.5; then 11 at
    // mean(11, 10, 6) = 9.
    EXPECT_EQ(t.merges[0], std::make_pair(size_t{1}, size_t{3}));
    EXPECT_DOUBLE_EQ(t.height[0], 1.0);
    EXPECT_EQ(t.merges[1], std::make_pair(size_t{4}, size_t{2}));
    EXPECT_DOUBLE_EQ(t.height[1], 4.5);
    EXPECT_EQ(t.merges[2], std::make_pair(size_t{0}, size_t{5}));
    EXPECT_DOUBLE_EQ(t.height[2], 9.0);
    // Leaves: each cluster's members together, the cluster of the lower
    // item first.
    EXPECT_EQ(t.order, (std::vector<size_t>{0, 1, 3, 2}));
}

TEST(study_clustering, one_item_and_unknown_distances) {
    const dendrogram one = average_linkage({0.0}, 1);
    EXPECT_TRUE(one.merges.empty());
    EXPECT_EQ(one.order, std::vector<size_t>{0});
    // An unknown distance counts as the largest known one: 0 and 2 (2.0)
    // are closer than 1 and 2 (unknown, so 3.0).
    const std::vector<double> d = {0, 3, 2, 3, 0, nan_value, 2, nan_value, 0};
    const dendrogram t = average_linkage(d, 3);
    EXPECT_EQ(t.merges[0], std::make_pair(size_t{0}, size_t{2}));
    EXPECT_DOUBLE_EQ(t.height[1], 3.0);
    for (double h : t.height) EXPECT_TRUE(std::isfinite(h));
}

}  // namespace
}  // namespace oligotally
