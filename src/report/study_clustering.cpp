// Clustering the samples of a study: the distance between two samples' z
// profiles and an average-linkage tree that orders the heatmaps' rows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include "report/study_clustering.h"

namespace oligotally {

namespace {
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
}  // namespace

double z_profile_distance(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    uint64_t count = 0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
        if (!std::isfinite(a[k]) || !std::isfinite(b[k])) continue;
        const double d = a[k] - b[k];
        sum += d * d;
        ++count;
    }
    return count == 0 ? nan_value : std::sqrt(sum / static_cast<double>(count));
}

dendrogram average_linkage(const std::vector<double>& d, size_t m) {
    dendrogram out;
    if (m == 0) return out;
    // Unknown distances count as the largest known one.
    double largest = 0;
    for (double x : d)
        if (std::isfinite(x)) largest = std::max(largest, x);
    std::vector<double> dist(d.size());
    for (size_t k = 0; k < d.size(); ++k) dist[k] = std::isfinite(d[k]) ? d[k] : largest;
    // Active clusters: their node id, size, leaves in order.
    struct cluster {
        size_t id, size;
        std::vector<size_t> leaves;
    };
    std::vector<cluster> active;
    for (size_t k = 0; k < m; ++k) active.push_back({k, 1, {k}});
    // dist between active clusters i and j, kept as a matrix over cluster
    // slots (the first m slots reused).
    std::vector<double> between(dist);
    auto at = [&](size_t i, size_t j) -> double& { return between[i * m + j]; };
    std::vector<size_t> slot(m);
    std::iota(slot.begin(), slot.end(), size_t{0});
    while (active.size() > 1) {
        size_t bi = 0, bj = 1;
        double best = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < active.size(); ++i)
            for (size_t j = i + 1; j < active.size(); ++j) {
                const double x = at(slot[i], slot[j]);
                if (x < best) {
                    best = x;
                    bi = i;
                    bj = j;
                }
            }
        cluster& a = active[bi];
        cluster& b = active[bj];
        out.merges.emplace_back(a.id, b.id);
        out.height.push_back(best);
        // The joined cluster takes slot bi; distances to it are the
        // size-weighted means.
        for (size_t k = 0; k < active.size(); ++k) {
            if (k == bi || k == bj) continue;
            const double x = (at(slot[bi], slot[k]) * static_cast<double>(a.size) +
                              at(slot[bj], slot[k]) * static_cast<double>(b.size)) /
                             static_cast<double>(a.size + b.size);
            at(slot[bi], slot[k]) = x;
            at(slot[k], slot[bi]) = x;
        }
        a.leaves.insert(a.leaves.end(), b.leaves.begin(), b.leaves.end());
        a.size += b.size;
        a.id = m + out.merges.size() - 1;
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(bj));
        slot.erase(slot.begin() + static_cast<std::ptrdiff_t>(bj));
    }
    out.order = active.front().leaves;
    return out;
}

}  // namespace oligotally
