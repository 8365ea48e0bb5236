// Clustering the samples of a study, to order the rows of its heatmaps.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace oligotally {

// Average-linkage (UPGMA) clustering of m items from their distances
// (d[i * m + j], symmetric, 0 on the diagonal). merges[k] joins two clusters
// at height[k]; a cluster is an item (0 .. m-1) or an earlier merge (m + k),
// and a merge names first the cluster that holds the lower item. The order
// lists each merge's first cluster's items before its second's.
struct dendrogram {
    std::vector<std::pair<size_t, size_t>> merges;
    std::vector<double> height;
    std::vector<size_t> order;  // the items from left to right
};
dendrogram average_linkage(const std::vector<double>& d, size_t m);

// Root mean square difference of two z profiles over the words whose z is
// finite in both (not-a-number when there is none).
double z_profile_distance(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace oligotally
