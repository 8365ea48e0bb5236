// Each table's figures beyond its counts and its calibration plot: the q a
// lone word can reach, the genomes a word needs, quantiles, the chains'
// mixing and the normal approximation's tails.
#include "report/mixing_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/mixing.h"
#include "model/settings.h"
#include "model/word_codes.h"
#include "report/mixing_sections.h"
#include "report/page_text.h"

namespace oligotally::report_page {

// The q a word alone at the smallest p-value 1 / (G + 1) gets over m words,
// and the randomised genomes a word of upper-tail probability p needs to
// reach q < 0.05 alone (0: no number of genomes suffices).
double smallest_lone_q(uint64_t m, int G) {
    return std::min(1.0, static_cast<double>(m) / (static_cast<double>(G) + 1));
}
double genomes_needed(uint64_t m, double p) {
    // m (p G + 1) / (G + 1) < 0.05 is, with a = 20 m, G - (a - 1) > a p G:
    // the left side an integer, exact; only the right side holds p. (In
    // floating point (m - 0.05) / 0.05 is 20 m - 1 less a rounding error,
    // and its floor one genome short.)
    const long double a = 20.0L * static_cast<long double>(m), ap = a * static_cast<long double>(p);
    if (!(ap < 1)) return 0;
    const long double estimate = std::floor((a - 1) / (1 - ap)) + 1;
    if (estimate > 1e15L) return static_cast<double>(estimate);
    const auto enough = [&](int64_t G) {
        return static_cast<long double>(G - (static_cast<int64_t>(a) - 1)) > ap * static_cast<long double>(G);
    };
    int64_t G = static_cast<int64_t>(estimate);
    while (G > 1 && enough(G - 1)) --G;
    while (!enough(G)) ++G;
    return static_cast<double>(G);
}

// The share at quantile f of sorted values (the lower of the two around it).
double quantile_of(const std::vector<double>& sorted, double f) {
    if (sorted.empty()) return std::numeric_limits<double>::quiet_NaN();
    const size_t k = static_cast<size_t>(std::floor(f * static_cast<double>(sorted.size() - 1)));
    return sorted[k];
}

// The figures of one table beyond its counts: how well the chains mixed,
// how the normal approximation's tails match the empirical ones, and the
// most extreme word the z-based q-values rank.
void measure_table(table_result& t, const report_table_input& in, const table_analysis& an, int G) {
    const size_t words = in.real.size();
    const bool have_ess = in.ess.size() == words, have_rhat = in.rhat.size() == words;
    const bool have_lower = an.p_lower.size() == words && in.hits_lower.size() == words;
    for (size_t w = 0; w < words; ++w) {
        if (an.kind[w] != word_kind::ranked) continue;
        if (have_ess && !std::isnan(in.ess[w])) {
            t.ess_share.push_back(in.ess[w] / G);
            if (in.ess[w] < low_ess) ++t.ess_below_100;
            t.worst.emplace_back(in.ess[w], static_cast<uint32_t>(w));
            if (in.ess_shuffled.size() == words && !std::isnan(in.ess_shuffled[w]))
                t.shuffled_share.push_back(in.ess_shuffled[w] / G);
        }
        if (have_rhat && !std::isnan(in.rhat[w])) {
            ++t.rhat_known;
            if (in.rhat[w] > high_rhat) ++t.rhat_high;
            t.rhat_max = std::max(t.rhat_max, in.rhat[w]);
            t.rhat_values.push_back(in.rhat[w]);
        }
        if (in.rhat_shuffled.size() == words && !std::isnan(in.rhat_shuffled[w])) {
            ++t.rhat_shuffled_known;
            if (in.rhat_shuffled[w] > high_rhat) ++t.rhat_shuffled_high;
            t.rhat_shuffled_values.push_back(in.rhat_shuffled[w]);
        }
        const double z = in.z[w];
        // A chain that starts at the real genome and mixes slowly spends its
        // first genomes nearer the real count than its last.
        if (in.start_shift.size() == words && std::isfinite(z) && std::fabs(z) >= strong_deviation &&
            !std::isnan(in.start_shift[w]) && in.start_shift[w] != 0) {
            ++t.start_words;
            t.start_real_side += (in.start_shift[w] > 0) == (z > 0);
        }
        if (!std::isfinite(z) || !(in.sd[w] > 0) || in.mean[w] < z_q_min_mean) continue;
        if (std::fabs(z) > std::fabs(t.extreme_z)) {
            t.extreme_z = z;
            t.extreme_word = static_cast<uint32_t>(w);
            t.extreme_p = z >= 0 ? an.p_z_upper[w] : an.p_z_lower[w];
        }
        // The word's own tail: upper for z >= 0, lower below.
        const bool upper = z >= 0;
        if (!upper && !have_lower) continue;
        const double emp = upper ? in.p_upper[w] : an.p_lower[w];
        const double normal = upper ? an.p_z_upper[w] : an.p_z_lower[w];
        if (!(emp >= resolvable_hits / G) || !(normal > 0)) continue;
        t.cal_x.push_back(static_cast<float>(std::log10(emp)));
        t.cal_y.push_back(static_cast<float>(std::log10(normal)));
    }
    std::sort(t.ess_share.begin(), t.ess_share.end());
    std::sort(t.shuffled_share.begin(), t.shuffled_share.end());
    const size_t keep = std::min<size_t>(t.worst.size(), 5);
    std::partial_sort(t.worst.begin(), t.worst.begin() + static_cast<std::ptrdiff_t>(keep), t.worst.end());
    t.worst.resize(keep);
}

// Empirical against normal tail p of the resolvable words, log10 on both
// axes, the diagonal and the factor-2 band.
void calibration_plot(std::string& o, const table_result& t, int G, const std::string& what) {
    if (G <= 0) {
        o += "<p class=\"noplot cal\">No calibration plot: no randomised genome.</p>";
        return;
    }
    if (t.cal_x.empty()) {
        o += "<p class=\"noplot cal\">No calibration plot: no word of mean at least " +
             format("%g", z_q_min_mean) + " has an empirical tail p of at least " +
             format("%g", resolvable_hits) + " / G = " + format("%.3g", resolvable_hits / G) +
             " on the side of its z.</p>";
        return;
    }
    const int W = 330, H = 300;
    svg_open(o, W, H, "normal against empirical tail p where G resolves the tail (p at least 10 / G), " + what);
    double lo = std::log10(resolvable_hits / G);
    for (float v : t.cal_y) lo = std::min(lo, static_cast<double>(v));
    lo = std::max(lo, -12.0);
    frame f{62, 12, W - 62 - 14.0, H - 12 - 50.0, nice_axis(lo, 0, 5), nice_axis(lo, 0, 5)};
    f.ax.hi = f.ay.hi = 0;
    draw_axes(o, f, "log\xe2\x82\x81\xe2\x82\x80 empirical tail p", "log\xe2\x82\x81\xe2\x82\x80 normal tail p (from z)");
    std::vector<float> ys(t.cal_y);
    for (float& v : ys) v = std::max(v, static_cast<float>(f.ay.lo));
    draw_bins(o, f, t.cal_x, ys, 6);
    const double l2 = std::log10(2.0);
    auto line = [&](double off, const char* cls) {
        const double x0 = std::max(f.ax.lo, f.ay.lo - off), x1 = std::min(f.ax.hi, f.ay.hi - off);
        if (x1 <= x0) return;
        o += "<line class=\"" + std::string(cls) + "\" x1=\"" + num1(f.px(x0)) + "\" y1=\"" +
             num1(f.py(x0 + off)) + "\" x2=\"" + num1(f.px(x1)) + "\" y2=\"" + num1(f.py(x1 + off)) + "\"/>";
    };
    line(0, "cdiag");
    line(l2, "band");
    line(-l2, "band");
    o += "</svg>";
}

}  // namespace oligotally::report_page
