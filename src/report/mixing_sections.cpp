// The report's sections on the chain and on what its genomes can show.
#include "report/mixing_sections.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/mixing.h"
#include "model/settings.h"
#include "model/word_codes.h"
#include "report/page_text.h"

namespace oligotally::report_page {

namespace {

// Writes the parts of the report that say how far its q-values can be relied on: the
// false-discovery check, how independent the chain's genomes are, and the smallest q the number of
// genomes permits. The sections append HTML to the caller's string and close their own section
// element even when they return early for lack of data. The wording on the z-based q is formed in
// one function, so a page states one verdict wherever it appears. The mixing verdict is first
// computed from the figures pooled over the tables and then put into words. The significance
// section also fills the report's summary text.
std::string share_percent(uint64_t part, uint64_t whole) {
    // An empty denominator gives "n/a" instead of a division by zero; 3 of 40 gives "7.5%".
    return whole == 0 ? std::string("n/a") : format("%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
}

}  // namespace

// Returns plain text, which the section below escapes before adding it to the page. The cases run
// from least to most known: no check, a check that measured nothing, no table with a z-based q,
// and only then a verdict, so the shares printed have a denominator above zero.
std::string z_trust_statement(const false_discovery_check* check, size_t chains) {
    if (check == nullptr)
        return "Whether the z-based q can be trusted is not known: the false-discovery check needs each "
               "randomised genome's counts, which result files do not keep.";
    // The number of chains only chooses the explanation here: too few chains, or chains that are
    // too short.
    if (!check->measured)
        return chains < 2 ? "Whether the z-based q can be trusted is not known: the false-discovery check "
                            "needs two chains or more (-chains)."
                          : "Whether the z-based q can be trusted is not known: the chains hold too few "
                            "genomes for the false-discovery check.";
    const false_discovery_table all = check->all();
    if (all.z_tested == 0)
        return "No null table of the false-discovery check has a word of mean at least " +
               format("%g", z_q_min_mean) + ": there is no z-based q to trust.";
    const std::string allowed = format("%.0f%%", 100 * false_discovery_allowed);
    const std::string figures = "of " + with_commas(all.z_tested) + " null tables " + with_commas(all.z_upper) +
                                " (" + share_percent(all.z_upper, all.z_tested) + ") got a q_z_upper below 0.05 and " +
                                with_commas(all.z_lower) + " (" + share_percent(all.z_lower, all.z_tested) +
                                ") a q_z_lower, ";
    if (check->z_trusted())
        return "The z-based q can be trusted for this run: " + figures + "each within the " + allowed + " allowed.";
    // Names the tails by the same limit on the summed counts. Of 200 null tables 10 are allowed in
    // each tail: 14 upper and 6 lower read as "a tail", 14 and 11 as "both tails".
    return "The z-based q cannot be trusted for this run: " + figures + "more than the " + allowed +
           " allowed in " + (all.z_upper > false_discovery_allowed * static_cast<double>(all.z_tested) &&
                                     all.z_lower > false_discovery_allowed * static_cast<double>(all.z_tested)
                                 ? "both tails"
                                 : "a tail") +
           "; read the empirical q (more genomes, -r, make it reachable).";
}

// Gives one table's result as a single line of plain text, or an empty string when there is
// nothing to report, so a caller can test for emptiness.
std::string false_discovery_line(const false_discovery_check* check, int block, int cls) {
    if (check == nullptr || !check->measured) return "";
    // Tables lie block after block with five classes each: block 2, class 3 is entry 13. Block
    // must be 0 to 3 and class 0 to 4.
    const false_discovery_table& t = check->tables[static_cast<size_t>(block * 5 + cls)];
    if (t.pretend == 0) return "";
    const std::string allowed = format("%.0f%%", 100 * false_discovery_allowed);
    std::string line = "False-discovery check: ";
    // The z-based and the empirical part have different denominators, because a table can have
    // ranked words without any word whose mean is large enough for a z-based q. The first part is
    // then left out.
    if (t.z_tested > 0)
        line += "of " + with_commas(t.z_tested) + " pretend genomes " + with_commas(t.z_upper) + " (" +
                share_percent(t.z_upper, t.z_tested) + ") got a q_z_upper below 0.05 and " + with_commas(t.z_lower) +
                " (" + share_percent(t.z_lower, t.z_tested) + ") a q_z_lower; ";
    line += "of " + with_commas(t.pretend) + ", " + with_commas(t.upper) + " a q and " + with_commas(t.lower) +
            " a q_lower below 0.05 (" + allowed + " allowed for each; the run's verdict is in the section " +
            "False-discovery check).";
    return line;
}

void false_discovery_section(std::string& o, const false_discovery_check* check, const report_request& r) {
    o += "<section id=\"false-discoveries\"><h2>False-discovery check</h2>";
    // The statement called here picks its reason from the same two conditions, so this early
    // return never prints a verdict.
    if (check == nullptr || !check->measured) {
        o += "<p>Not made. " + escaped(z_trust_statement(check, r.chain_lengths.size())) +
             " Give -report to the run itself (or to the -merge of its parts) with -chains 2 or more.</p></section>\n";
        return;
    }
    const int K = check->chains;
    const std::string allowed = format("%.0f%%", 100 * false_discovery_allowed);
    // The reference is shown as one number when every chain leaves equally many others, otherwise
    // as a range: chains of 100, 100 and 101 genomes give "200 to 201".
    o += "<p>Each of " + with_commas(check->pretend_genomes) + " randomised genomes of this run (spread evenly over the " +
         std::to_string(K) + " chains and over each chain) played the real genome, one at a time, against the " +
         (check->reference_min == check->reference_max
              ? std::to_string(check->reference_min)
              : std::to_string(check->reference_min) + " to " + std::to_string(check->reference_max)) +
         " randomised genomes of the other chains, through this page's statistics. The null model is true for "
         "such a pretend genome by construction, so every word it gets with a q-value below 0.05 is a false "
         "discovery, and each q-value column (a Benjamini-Hochberg procedure of its own) allows a table with "
         "any in at most " + allowed + " of such null tables. A pretend genome's table counts where it can show "
         "a discovery at all: with a ranked word for the empirical q (q, q<sub>lower</sub>), with a word of "
         "mean at least " + format("%g", z_q_min_mean) + " for the z-based q (q<sub>z, upper</sub>, "
         "q<sub>z, lower</sub>).</p>";
    const false_discovery_table all = check->all();
    // The verdict has three states: with no table to test it carries neither the good nor the bad
    // style, since nothing was shown either way. The style and the wording both follow z_trusted,
    // so they cannot contradict each other.
    o += std::string("<p class=\"verdict ") + (all.z_tested == 0 ? "" : check->z_trusted() ? "good" : "bad") + "\"><b>" +
         escaped(z_trust_statement(check, r.chain_lengths.size())) + "</b> The empirical q: of " +
         with_commas(all.pretend) + " null tables " + with_commas(all.upper) + " (" + share_percent(all.upper, all.pretend) +
         ") got a q below 0.05 and " + with_commas(all.lower) + " (" + share_percent(all.lower, all.pretend) +
         ") a q<sub>lower</sub>.</p>";
    // The limit itself still passes: 2 of 40 is exactly 5% and stays unmarked, 3 of 40 is marked.
    // An empty denominator is never over.
    auto over = [](uint64_t part, uint64_t whole) {
        return whole > 0 && static_cast<double>(part) > false_discovery_allowed * static_cast<double>(whole);
    };
    auto cell = [&](uint64_t part, uint64_t whole) {
        return std::string("<td") + (over(part, whole) ? " class=\"le\"" : "") + ">" + with_commas(part) + " (" +
               share_percent(part, whole) + ")</td>";
    };
    // Used for the twenty tables and for the sum alike. The z-based cells are divided by z_tested
    // and the empirical ones by pretend; mixing up the two would distort the shares.
    auto row = [&](const std::string& head, const false_discovery_table& t) {
        o += "<tr>" + head + "<td>" + with_commas(t.z_tested) + "</td>" + cell(t.z_upper, t.z_tested) +
             cell(t.z_lower, t.z_tested) + "<td>" + with_commas(t.pretend) + "</td>" + cell(t.upper, t.pretend) +
             cell(t.lower, t.pretend) + "</tr>";
    };
    o += "<table class=\"mix\"><thead><tr><th>block</th><th>class</th><th>null tables with a z-based q</th>"
         "<th>q<sub>z, upper</sub> &lt; 0.05</th><th>q<sub>z, lower</sub> &lt; 0.05</th>"
         "<th>null tables with a ranked word</th><th>q &lt; 0.05</th><th>q<sub>lower</sub> &lt; 0.05</th>"
         "</tr></thead><tbody>";
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 5; ++c)
            row("<td>" + std::to_string(b) + "</td><td>" + std::to_string(c) + "</td>",
                check->tables[static_cast<size_t>(b * 5 + c)]);
    // The head spans two columns to stand in for block and class, which keeps the figures under
    // their headings.
    row("<td colspan=\"2\"><b>all</b></td>", all);
    o += "</tbody></table>";
    // With 40 pretend genomes one of them is 2.5%, so a table passes the 5% limit with its third
    // discovery; single rows are therefore weak evidence.
    o += "<p>A table's share rests on few pretend genomes (one of them is " +
         share_percent(1, std::max<uint64_t>(1, check->pretend_genomes)) +
         " of a table's): the verdict is the share over all tables. Each pretend genome is compared with fewer "
         "genomes than the real one (those of the other chains), so the check is, if anything, stricter than "
         "the run.</p>";
    o += "</section>\n";
}

// Pools the words of all tables, so a table with many ranked words weighs more than one with few.
// The run's figures are judged against the same figures from a shuffled genome order, not against
// fixed values.
mixing_verdict judge_mixing(const std::vector<table_result>& tables) {
    mixing_verdict v;
    std::vector<double> all, null, rhat, null_rhat;
    uint64_t rhat_high = 0, null_rhat_high = 0, start_side = 0;
    for (const table_result& t : tables) {
        all.insert(all.end(), t.ess_share.begin(), t.ess_share.end());
        null.insert(null.end(), t.shuffled_share.begin(), t.shuffled_share.end());
        rhat.insert(rhat.end(), t.rhat_values.begin(), t.rhat_values.end());
        null_rhat.insert(null_rhat.end(), t.rhat_shuffled_values.begin(), t.rhat_shuffled_values.end());
        rhat_high += t.rhat_high;
        null_rhat_high += t.rhat_shuffled_high;
        v.start_words += t.start_words;
        start_side += t.start_real_side;
    }
    // quantile_of picks by position and needs sorted input. The lists of the single tables may be
    // sorted already, but joined end to end they are not.
    std::sort(all.begin(), all.end());
    std::sort(null.begin(), null.end());
    std::sort(rhat.begin(), rhat.end());
    std::sort(null_rhat.begin(), null_rhat.end());
    // Counts directly and so does not depend on the sorting; an empty list counts as no slow
    // words.
    auto part_below = [](const std::vector<double>& x) {
        uint64_t k = 0;
        for (double e : x) k += e < slow_share;
        return x.empty() ? 0.0 : static_cast<double>(k) / static_cast<double>(x.size());
    };
    v.words = all.size();
    v.median = quantile_of(all, 0.5);
    v.shuffled_median = quantile_of(null, 0.5);
    v.low = quantile_of(all, low_quantile);
    v.shuffled_low = quantile_of(null, low_quantile);
    v.slow = part_below(all);
    v.shuffled_slow = part_below(null);
    // With an empty list quantile_of returns not-a-number, and comparisons with it are false, so
    // missing data never sets either of these flags.
    v.slow_median = v.median < median_ratio_floor * v.shuffled_median;
    v.slow_low = v.low < low_quantile_ratio_floor * v.shuffled_low;
    v.rhat_known = rhat.size();
    if (!rhat.empty()) {
        v.rhat_high = static_cast<double>(rhat_high) / static_cast<double>(rhat.size());
        // The excess over 1 is what gets compared, because R-hat lies near 1 for chains that agree
        // and a ratio of the raw values would hardly move.
        v.rhat_tail = quantile_of(rhat, rhat_quantile) - 1;
    }
    if (!null_rhat.empty()) {
        v.shuffled_rhat_high = static_cast<double>(null_rhat_high) / static_cast<double>(null_rhat.size());
        v.shuffled_rhat_tail = quantile_of(null_rhat, rhat_quantile) - 1;
        // The shuffled excess can be slightly negative, as R-hat estimates may fall below 1. It is
        // then taken as zero, and any positive excess of the run counts as disagreement.
        v.chains_disagree = !rhat.empty() && v.rhat_tail > rhat_excess_ratio * std::max(v.shuffled_rhat_tail, 0.0);
    }
    if (v.start_words > 0) {
        const double n = static_cast<double>(v.start_words);
        v.start_share = static_cast<double>(start_side) / n;
        // The standard error of a share, as for independent yes-or-no outcomes: 60% of 400 words
        // gives the root of 0.24 / 400, about 0.024, so that share lies some four errors above one
        // half.
        v.start_error = std::sqrt(v.start_share * (1 - v.start_share) / n);
        // Both conditions are needed: the margin ignores a tiny bias that many words make
        // statistically clear, and the errors ignore a large one that a few words show by chance.
        // Only shares above one half count, where the chains lean towards the real genome. At a
        // share of 1 the error is zero and the margin alone decides.
        v.start_biased = v.start_share - 0.5 > start_bias_margin &&
                         v.start_share - 0.5 > start_bias_errors * v.start_error;
    }
    return v;
}

// How well the chains mixed, table by table, and what that says of -rs.
void mixing_section(std::string& o, const std::vector<table_result>& tables, const report_request& r) {
    o += "<section id=\"mixing\"><h2>Mixing of the chain</h2>";
    // Placed before the early return below, so the warning also appears on pages that cannot
    // measure mixing.
    if (r.rounds == 0 && r.G > 0)
        o += "<p class=\"warn\">-rs 0: every randomised genome equals the real one. No codon was "
             "exchanged, so every random count is the real count, every p-value is 1 and nothing "
             "can be significant.</p>";
    if (r.chain_lengths.empty()) {
        o += "<p>Not measured: the effective sample size and R-hat need each randomised genome's "
             "counts in chain order, which result files do not keep with their chains; give -report "
             "to the run itself (or to the -merge of its parts).</p></section>\n";
        return;
    }
    // The shortest chain is only needed to explain a missing ESS. The two sums decide whether a
    // verdict is possible and whether the closing note on a small G applies.
    int32_t shortest = std::numeric_limits<int32_t>::max();
    for (int32_t n : r.chain_lengths) shortest = std::min(shortest, n);
    uint64_t below_100 = 0, with_ess = 0;
    for (const table_result& t : tables) {
        below_100 += t.ess_below_100;
        with_ess += t.ess_share.size();
    }
    const size_t K = r.chain_lengths.size();
    o += "<p>Each word's counts, genome after genome along " +
         std::string(K == 1 ? "the chain" : "each of the " + std::to_string(K) + " chains") +
         ", are one series: its effective sample size (ESS, rank-normalised bulk ESS of split "
         "chains, Vehtari et al. 2021) says how many independent genomes it is worth. ESS / G near 1 "
         "means each genome is worth an independent draw; a word below " + format("%g", slow_share) +
         " (marked \xe2\x96\xbc in the top lists) stays near its last count for several genomes.";
    if (K > 1)
        o += " With several chains R-hat compares them: above " + format("%g", high_rhat) +
             " the chains disagree on the word.";
    o += "</p>";
    // Must return before the verdict: without any ESS the medians would be not-a-number and would
    // end up in the text.
    if (with_ess == 0) {
        o += "<p>No ESS: it needs at least " + std::to_string(2 * ess_min_half) +
             " genomes in every chain (the shortest has " + std::to_string(shortest) +
             ") and a word the null model moves.</p></section>\n";
        return;
    }
    // The verdict measures the chain against the same counts in a shuffled
    // genome order, independent by construction: at small G the ESS
    // estimate itself scatters widely.
    const mixing_verdict v = judge_mixing(tables);
    const bool poor = v.poor();
    // The percentages after each figure are the run's value relative to the shuffled order's: a
    // median of 0.45 against 0.90 reads as 50%.
    o += std::string("<p class=\"verdict ") + (poor ? "bad" : "good") + "\"><b>" +
         (poor ? "The chain mixed poorly." : "The chain mixed well.") + "</b> Over the " +
         with_commas(v.words) + " ranked words of the twenty tables the median ESS / G is " +
         format("%.2f", v.median) + ", " + format("%.0f%%", 100 * v.median / v.shuffled_median) +
         " of the same counts' in a shuffled genome order (independent draws: " + format("%.2f", v.shuffled_median) +
         "); at the " + format("%.0f%%", 100 * low_quantile) + " quantile " + format("%.2f", v.low) + ", " +
         format("%.0f%%", 100 * v.low / v.shuffled_low) + " of the shuffled order's " + format("%.2f", v.shuffled_low) +
         "; " + format("%.1f%%", 100 * v.slow) + " of the words are below " + format("%g", slow_share) +
         " (shuffled: " + format("%.1f%%", 100 * v.shuffled_slow) + ")";
    if (v.rhat_known > 0)
        o += "; " + format("%.2f%%", 100 * v.rhat_high) + " have R-hat above " + format("%g", high_rhat) +
             " (shuffled: " + format("%.2f%%", 100 * v.shuffled_rhat_high) + "), and R-hat \xe2\x88\x92 1 at the " +
             format("%.0f%%", 100 * rhat_quantile) + " quantile is " + format("%.3f", v.rhat_tail) + " (shuffled: " +
             format("%.3f", v.shuffled_rhat_tail) + ")";
    o += ".";
    // The remark on chance is two-sided and uses the errors alone, while the verdict also asks for
    // the margin above 50%. The text can therefore say that the chains still carry their start
    // without the start being a reason for a poor verdict. A share clearly below one half ends the
    // sentence without advice.
    if (v.start_words > 0)
        o += " Start bias: of the " + with_commas(v.start_words) + " words of |z| \xe2\x89\xa5 " +
             format("%g", strong_deviation) + ", " + format("%.1f%%", 100 * v.start_share) + " \xc2\xb1 " +
             format("%.1f%%", 100 * v.start_error) +
             " have chains whose first halves sit on the real genome's side of their second halves (50% without a "
             "start bias: every chain starts at the real genome)" +
             (std::fabs(v.start_share - 0.5) > start_bias_errors * v.start_error
                  ? std::string(v.start_share > 0.5 ? "; the chains still carry their start: a burn-in (-burnin) or more rounds lower it."
                                                    : ".")
                  : ", within chance.");
    std::string why;
    // Joins the conditions that hold into one sentence: the first gets the opening words, later
    // ones a semicolon. When none holds the string stays empty and no full stop is added.
    auto reason = [&why](bool b, const std::string& text) {
        if (!b) return;
        why += why.empty() ? " Poor because " : "; ";
        why += text;
    };
    reason(v.slow_median, "the median ESS / G is below " + format("%.0f%%", 100 * median_ratio_floor) + " of the shuffled order's");
    reason(v.slow_low, "its " + format("%.0f%%", 100 * low_quantile) + " quantile is below " +
                           format("%.0f%%", 100 * low_quantile_ratio_floor) + " of the shuffled order's");
    reason(v.chains_disagree, "R-hat \xe2\x88\x92 1 at the " + format("%.0f%%", 100 * rhat_quantile) +
                                  " quantile is more than " + format("%g", rhat_excess_ratio) + " times the shuffled order's");
    reason(v.start_biased, "the start bias is more than " + format("%.0f", 100 * start_bias_margin) +
                               " points above 50% and " + format("%g", start_bias_errors) + " standard errors");
    if (!why.empty()) why += ".";
    o += why;
    o += poor ? " Consecutive genomes are not independent for many words: their p-values rest on "
                "fewer genomes than G. More rounds per genome (-rs) or more genomes (-r) help."
              : " Consecutive genomes are close to independent draws for nearly every word.";
    // The criteria are printed whatever the verdict, so a reader can hold the figures above
    // against them.
    o += " (Poor: a median ESS / G below " + format("%.0f%%", 100 * median_ratio_floor) +
         " of the shuffled order's, an ESS / G at the " + format("%.0f%%", 100 * low_quantile) + " quantile below " +
         format("%.0f%%", 100 * low_quantile_ratio_floor) + " of its, R-hat \xe2\x88\x92 1 at the " +
         format("%.0f%%", 100 * rhat_quantile) + " quantile above " + format("%g", rhat_excess_ratio) +
         " times its, or a start bias more than " + format("%.0f", 100 * start_bias_margin) + " points and " +
         format("%g", start_bias_errors) + " standard errors above 50%.)</p>";
    // What the rounds bought.
    if (r.rounds > 0) {
        const double R = static_cast<double>(r.rounds);
        // The run's median ESS / G against independent draws of the same
        // counts (the estimate itself runs high at small G), and the genomes
        // at -rs 1 that would give as much.
        const double relative = v.shuffled_median > 0 ? v.median / v.shuffled_median : v.median;
        // Scales G by how the run's relative ESS compares with that of -rs 1. If rs1_median_share
        // were 0.5, a relative ESS of 0.75 at G = 1000 would equal 1500 genomes at -rs 1; with 5
        // rounds per genome that is 1500 of 5000 rounds, or 30% of the shuffle CPU.
        const double same = std::ceil(relative * r.G / rs1_median_share);
        o += "<p>Rounds: ";
        if (r.rounds == 1)
            o += "-rs 1, one round of switch attempts per genome. ";
        else
            o += "-rs " + std::to_string(r.rounds) + " spends " + std::to_string(r.rounds) +
                 " rounds on each genome. ";
        // Extra rounds count as having bought little only if the run reaches at least 80% of the
        // share expected at -rs 1. Below that the words mix more slowly than expected, and the
        // advice turns to more rounds or genomes.
        if (r.rounds > 1 && relative >= 0.8 * rs1_median_share)
            o += "They bought little: at -rs 1 the median ESS / G is already about " +
                 format("%.2f", rs1_median_share) + " of that of independent draws (measured), so about " + with_commas(static_cast<uint64_t>(same)) +
                 " genomes at -rs 1 give the same ESS for " + format("%.0f%%", 100 * same / (R * r.G)) +
                 " of this run's shuffle CPU; the same CPU at -rs 1 makes " +
                 with_commas(static_cast<uint64_t>(R * r.G)) + " genomes.";
        else if (r.rounds > 1)
            o += "Even so the words mix slowly: more rounds or more genomes are needed; at -rs 1 about " +
                 with_commas(static_cast<uint64_t>(same)) + " genomes would give this ESS.";
        else
            o += poor ? "More rounds would make each genome more independent of the one before."
                      : "More rounds would buy little: the genomes are already nearly independent; "
                        "spend the CPU on more genomes (-r) instead.";
        o += "</p>";
    } else if (r.attempts_per_genome > 0 && r.attempts_per_round > 0) {
        // For runs whose work per genome is given in attempts instead of rounds: 500 attempts with
        // 2000 to a round print as 0.25. The condition above keeps the divisor from being zero.
        o += "<p>Rounds: " + format("%.3g", static_cast<double>(r.attempts_per_genome) /
                                                static_cast<double>(r.attempts_per_round)) +
             " of a round (" + with_commas(r.attempts_per_genome) + " switch attempts) per genome.</p>";
    }
    if (r.burnin > 0)
        o += "<p>Burn-in: " + std::to_string(r.burnin) + " rounds before each chain's first genome.</p>";
    o += "<table class=\"mix\"><thead><tr><th>block</th><th>class</th><th>words with an ESS</th>"
         "<th>min ESS/G</th><th>1% ESS/G</th><th>median ESS/G</th><th>ESS &lt; " + format("%g", low_ess) +
         "</th><th>ESS/G &lt; " + format("%g", slow_share) + "</th>";
    // These two headings and the two cells in each row depend on the same condition; changing one
    // without the other would shift the last column.
    if (K > 1) o += "<th>R-hat &gt; " + format("%g", high_rhat) + "</th><th>max R-hat</th>";
    o += "<th>lowest ESS</th></tr></thead><tbody>";
    // Room for the word's letters and the terminating zero, since the buffer is appended as a C
    // string. It is reused for every word printed.
    std::vector<char> word(static_cast<size_t>(r.n) + 1);
    for (const table_result& t : tables) {
        uint64_t table_slow = 0;
        for (double e : t.ess_share) table_slow += e < slow_share;
        // The quantiles rely on measure_table having sorted ess_share: quantile 0 is its minimum,
        // and with 250 values the 1% quantile is entry 2, the third smallest.
        o += "<tr><td>" + std::to_string(t.block) + "</td><td>" + std::to_string(t.cls) + "</td><td>" +
             with_commas(t.ess_share.size()) + "</td><td>" + shown(quantile_of(t.ess_share, 0), "%.2f") +
             "</td><td>" + shown(quantile_of(t.ess_share, 0.01), "%.2f") + "</td><td>" +
             shown(quantile_of(t.ess_share, 0.5), "%.2f") + "</td><td>" + with_commas(t.ess_below_100) +
             "</td><td>" + with_commas(table_slow) + "</td>";
        if (K > 1)
            o += "<td>" + with_commas(t.rhat_high) + "</td><td>" +
                 (t.rhat_known > 0 ? shown(t.rhat_max, "%.3f") : std::string("n/a")) + "</td>";
        o += "<td class=\"w\">";
        // The pairs hold the ESS first and the word's code second. measure_table has already
        // ordered them from the lowest ESS and kept at most five.
        for (size_t k = 0; k < t.worst.size(); ++k) {
            num2str(static_cast<int>(t.worst[k].second), r.n, word.data());
            o += std::string(k > 0 ? " " : "") + word.data() + " (" + format("%.1f", t.worst[k].first) + ")";
        }
        o += "</td></tr>";
    }
    o += "</tbody></table>";
    if (below_100 > 0 && r.G <= 100)
        o += "<p>With G = " + std::to_string(r.G) + " every word's ESS is below " + format("%g", low_ess) +
             ": no word is worth more independent genomes than were made.</p>";
    o += "</section>\n";
}

// What the chosen G can give: the smallest q, and the G a word at the
// observed extreme needs. Fills the summary line's text.
void significance_section(std::string& o, const std::vector<table_result>& tables, const report_request& r,
                          bool have_corrected, report_summary& summary) {
    const uint64_t m = word_count(r.n);
    o += "<section id=\"significance\"><h2>What this G can show</h2>";
    // Returns without touching the summary, so a run without genomes leaves its text as the caller
    // passed it.
    if (r.G <= 0) {
        o += "<p>No randomised genome: no p-value.</p></section>\n";
        return;
    }
    // The sum is done in floating point for the p-value. With G = 9999 it is 0.0001, and over 4096
    // words a lone word at it gets q = 0.41.
    const double pmin = 1.0 / (r.G + 1.0), lone = smallest_lone_q(m, r.G);
    o += "<p>With G = " + std::to_string(r.G) + " the smallest empirical p-value is 1 / (G + 1) = 1/" +
         std::to_string(r.G + 1) + " = " + format("%.3g", pmin) + ". Over the " + with_commas(m) +
         " words of a table a word alone at it gets q = " + format("%.3g", lone) +
         "; the smallest q this G allows, " + format("%.3g", pmin) +
         ", needs every word to share that p-value.";
    // When k words share the smallest p-value, the Benjamini-Hochberg q is m times that p over k,
    // so q below 0.05 needs k above 20 m p. Taking the floor and adding 1 gives the first whole
    // number strictly above. With m = 4096 and G = 9999 the bound is 8.192, hence 9 words: q is
    // 0.0455 with nine and 0.0512 with eight.
    const double sharing = std::floor(20.0 * static_cast<double>(m) * pmin) + 1;
    // More words than the table has would be needed. This is so up to G = 19, where the smallest
    // p-value is itself not below 0.05.
    if (sharing > static_cast<double>(m))
        o += " No word can reach q &lt; 0.05 in either tail at this G.";
    else
        o += " q &lt; 0.05 needs at least " + with_commas(static_cast<uint64_t>(sharing)) +
             " words at the smallest p-value.";
    o += "</p>";
    const table_result* ext = nullptr;
    // An extreme_z of zero marks a table in which no word qualified. The strict comparison keeps
    // the earlier table on a tie.
    for (const table_result& t : tables)
        if (t.extreme_z != 0 && (ext == nullptr || std::fabs(t.extreme_z) > std::fabs(ext->extreme_z))) ext = &t;
    char buf[256];
    std::snprintf(buf, sizeof buf, "the smallest q this G allows %.3g (G = %d; a word alone at the smallest p: q = %.3g)",
                  pmin, r.G, lone);
    // Copied now because the buffer is written again below for the second half of the summary. If
    // there is no extreme word, this first half is the whole summary.
    summary.text = buf;
    if (ext == nullptr) {
        o += "<p>No word of mean at least " + format("%g", z_q_min_mean) +
             " has a finite z: no extreme to size G by.</p></section>\n";
        return;
    }
    std::vector<char> word(static_cast<size_t>(r.n) + 1);
    num2str(static_cast<int>(ext->extreme_word), r.n, word.data());
    // The tail probability on the side of the word's z: upper for z of zero or more, lower
    // otherwise. The genomes needed follow from it in the same way for either tail.
    const double p = ext->extreme_p;
    const double need = genomes_needed(m, p);
    o += "<p>The most extreme word of mean at least " + format("%g", z_q_min_mean) + " is <span class=\"w\">" +
         word.data() + "</span> (block " + std::to_string(ext->block) + ", class " + std::to_string(ext->cls) +
         ") with z = " + format("%.2f", ext->extreme_z) + ", a normal tail probability (continuity-corrected) of " +
         format("%.3g", p) + ". ";
    // Zero is genomes_needed's answer for "never enough", not a count: it means 20 m p is at least
    // 1. Over 4096 words the tail probability must be below 1 / 81920, about 0.0000122, for any G
    // to do.
    if (need == 0) {
        o += "Even infinitely many genomes would not give it q &lt; 0.05 alone over " + with_commas(m) +
             " words (that needs a tail probability below 0.05 / " + with_commas(m) + ").";
        std::snprintf(buf, sizeof buf, "; no G gives the most extreme word (z = %.2f) q < 0.05", ext->extreme_z);
    } else {
        // Beyond 10^15 genomes the figure is told as such (and stays a
        // number a 64-bit count holds).
        const std::string needed = need > 1e15 ? std::string("more than 10^15") : with_commas(static_cast<uint64_t>(need));
        o += "For it to reach q &lt; 0.05 empirically, alone, takes G \xe2\x89\xa5 " + needed + " randomised genomes" +
             (need <= r.G ? " (this run has them)." : ".");
        // The summary gives the figure as a plain number, without the thousands separators or the
        // upper cut-off used in the page's text.
        std::snprintf(buf, sizeof buf, "; G needed for the most extreme word (z = %.2f) to reach q < 0.05: %.0f",
                      ext->extreme_z, need);
    }
    summary.text += buf;
    o += "</p>";
    if (have_corrected) {
        uint64_t up = 0, down = 0;
        // Adds up over the tables, so a word that is significant in three tables counts three
        // times; the text speaks of word-table pairs for that reason.
        for (const table_result& t : tables) {
            up += t.significant;
            down += t.significant_lower;
        }
        o += "<p>At this G: " + with_commas(up) + " word-table pairs with q &lt; 0.05 (over-represented), " +
             with_commas(down) + " with q<sub>lower</sub> &lt; 0.05 (under-represented).</p>";
    }
    o += "</section>\n";
}

}  // namespace oligotally::report_page
