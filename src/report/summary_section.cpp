// The report's summary: the answer before the run's details.
#include "report/summary_section.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/settings.h"
#include "model/word_codes.h"
#include "report/mixing_sections.h"
#include "report/page_sections.h"
#include "report/page_text.h"

namespace oligotally::report_page {

namespace {

// Stands for a q the source cannot give. gather_summary stores it in a summary word's q and q_cell
// turns it into "n/a". NaN compares false with everything, so it has to be tested with std::isnan
// and not by a comparison.
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// The strongest words of one table one way: highest z first (lowest with
// `under`), ties by word code, at most summary_words_shown.
void strongest(std::vector<summary_word>& out, std::vector<summary_word>& all, bool under) {
    // The tie on the word code makes this a total order over one table's distinct words, so the
    // unstable partial sort gives the same list on every run. A NaN z would break the ordering;
    // gather_summary lets in finite z alone.
    auto before = [under](const summary_word& a, const summary_word& b) {
        if (a.z != b.z) return under ? a.z < b.z : a.z > b.z;
        return a.word < b.word;
    };
    // The cut is clamped to the size, so a short or empty list is returned whole. The partial sort
    // reorders `all` in place and leaves its tail in no set order; callers must treat it as used
    // up.
    const size_t k = std::min<size_t>(all.size(), summary_words_shown);
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(k), all.end(), before);
    out.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(k));
}

// The least G over the ranks of a tail's normal p-values (those below 0.05
// only: no word beyond reaches q < 0.05 at any G); 0 when none.
double least_genomes(std::vector<double>& p, uint64_t m) {
    // Ascending order makes position j the rank j + 1. The list is sorted in place, and m stays
    // the number of words in the table, not the length of this shortened list.
    std::sort(p.begin(), p.end());
    double best = 0;
    for (size_t j = 0; j < p.size(); ++j) {
        // All ranks are tried because the first need not be the cheapest. With m = 1000, p =
        // 0.00001 at rank 1 needs G = 24999, while p = 0.00002 at rank 2 needs 12499, so 12499 is
        // returned. A result of 0 means that no G works at that rank and must not be taken as the
        // minimum.
        const double g = genomes_for_rank(m, p[j], j + 1);
        if (g > 0 && (best == 0 || g < best)) best = g;
    }
    return best;
}

// A number of genomes; beyond 10^15 told as such (and kept within what a
// 64-bit count holds).
std::string genomes_text(double g) {
    // The limit is tested before the cast, since converting a double too large for uint64_t is
    // undefined behaviour.
    return g > 1e15 ? std::string("more than 10^15") : with_commas(static_cast<uint64_t>(g));
}

std::string count_or_na(uint64_t v, bool known) { return known ? with_commas(v) : std::string("n/a"); }

// A table's name on the page, linked to its section.
std::string table_link(int b, int c) {
    // The anchor must match the id of the table's own section: block 2, class 3 links to "#t2_3"
    // and reads 2·3.
    const std::string id = std::to_string(b) + "_" + std::to_string(c);
    return "<a href=\"#t" + id + "\">" + std::to_string(b) + "\xc2\xb7" + std::to_string(c) + "</a>";
}

// A q for the page: three significant digits, bold red below 0.05, "n/a"
// when unknown.
std::string q_cell(double q) {
    if (std::isnan(q)) return "<td>n/a</td>";
    // The class is chosen from the unrounded q, so 0.04999 is printed as 0.05 and still marked as
    // significant.
    return std::string("<td") + (q < 0.05 ? " class=\"s\"" : "") + ">" + format("%.3g", q) + "</td>";
}

// A signed number with a real minus sign.
std::string signed_text(double v, const char* f) {
    // The minus is taken from the formatted text and the plus from the value, so small numbers
    // keep their direction after rounding: with two decimals -0.004 gives −0.00 and 0.004 gives
    // +0.00. An exact zero gets no plus.
    std::string s = format(f, v);
    if (s[0] == '-') return "\xe2\x88\x92" + s.substr(1);
    if (v > 0) return "+" + s;
    return s;
}

// The strongest words of the run one way: each word once, where it stands
// out most, highest |z| first.
std::vector<summary_word> run_strongest(const std::vector<table_result>& tables, bool under) {
    // The short per-table lists are enough. A word among the run's first ten has at most nine
    // words ahead of it in its best table, so strongest kept it there. This holds while both
    // functions use the same order and the same limit.
    std::vector<summary_word> all;
    for (const table_result& t : tables) {
        const std::vector<summary_word>& s = under ? t.strongest_under : t.strongest_over;
        all.insert(all.end(), s.begin(), s.end());
    }
    std::sort(all.begin(), all.end(), [under](const summary_word& a, const summary_word& b) {
        if (a.z != b.z) return under ? a.z < b.z : a.z > b.z;
        if (a.word != b.word) return a.word < b.word;
        // The table's position, five classes to a block, settles equal z of one word in two
        // tables, so that the earlier table is the one linked.
        return a.block * 5 + a.cls < b.block * 5 + b.cls;
    });
    std::vector<summary_word> out;
    // Since `all` is sorted best first, the first entry met for a word is the one from the table
    // where it stands out most, and later ones are dropped. The inner scan is short because `out`
    // is capped.
    for (const summary_word& w : all) {
        if (out.size() >= static_cast<size_t>(summary_words_shown)) break;
        bool seen = false;
        for (const summary_word& o : out) seen = seen || o.word == w.word;
        if (!seen) out.push_back(w);
    }
    return out;
}

// Writes nine columns; the headings, the colspan of the empty row and the cells below must change
// together. `under` picks the caption and headings, while the q values in the words were already
// chosen by the sign of z in gather_summary.
void strongest_table(std::string& o, const std::vector<summary_word>& words, int n, bool under) {
    o += std::string("<table class=\"strongest\"><caption>") +
         (under ? "Most under-represented (lowest z)" : "Most over-represented (highest z)") +
         "</caption><thead><tr><th>word</th><th title=\"block\xc2\xb7" "class: the table where the word stands out "
         "most\">table</th><th title=\"count in the real genome\">N<sub>real</sub></th>"
         "<th title=\"mean count over the randomised genomes\">mean</th>"
         "<th title=\"effect size: log2((N_real + 0.5) / (mean + 0.5))\">log\xe2\x82\x82 ratio</th>"
         "<th title=\"the ratio (N_real + 0.5) / (mean + 0.5)\">fold</th><th>z</th>" +
         (under ? "<th>q<sub>lower</sub></th><th>q<sub>z, lower</sub></th>"
                : "<th>q</th><th>q<sub>z, upper</sub></th>") +
         "</tr></thead><tbody>";
    if (words.empty())
        o += "<tr><td colspan=\"9\" class=\"none\">no word of mean at least " + format("%g", z_q_min_mean) +
             " has a z on this side</td></tr>";
    // One buffer serves all rows: n letters and a terminating zero, which the conversion to
    // std::string relies on.
    std::vector<char> text(static_cast<size_t>(n) + 1);
    for (const summary_word& w : words) {
        num2str(static_cast<int>(w.word), n, text.data());
        // The fold is computed back from the log ratio, so the two columns cannot disagree: a log
        // ratio of 1 is shown as +1.00 and 2×.
        const double l2 = log2_ratio(w.real, w.mean);
        o += "<tr><td class=\"w\">" + std::string(text.data()) + "</td><td>" + table_link(w.block, w.cls) +
             "</td><td>" + std::to_string(w.real) + "</td><td>" + format("%.2f", w.mean) + "</td><td>" +
             signed_text(l2, "%.2f") + "</td><td>" + format("%.3g", std::exp2(l2)) + "\xc3\x97</td><td>" +
             signed_text(w.z, "%.2f") + "</td>" + q_cell(w.q) + q_cell(w.q_z) + "</tr>";
    }
    o += "</tbody></table>";
}

}  // namespace

double genomes_for_rank(uint64_t m, double p, uint64_t j) {
    // G (j - 20 m p) > 20 m - j, with 20 m - j >= 0 as j <= m.
    const double md = static_cast<double>(m), jd = static_cast<double>(j);
    // For m = 1000, p = 0.00001, j = 1 the slope is 1 - 0.2 = 0.8 and the rest 19999. The quotient
    // is 24998.75, so the answer is 24999.
    const double slope = jd - 20 * md * p, rest = 20 * md - jd;
    // With no positive slope, more genomes never satisfy the inequality: m = 1000, p = 0.0001, j =
    // 1 gives 1 - 2 = -1 and so 0. The negated test also catches NaN, and the division below
    // cannot be by zero.
    if (!(slope > 0)) return 0;
    const double x = rest / slope;
    // Huge results skip the correction loops. Above 2^53 adding 1 to a double may leave it
    // unchanged, and a loop stepping by 1 might not end.
    if (x > 1e15) return std::floor(x) + 1;
    // The inequality is strict, so a quotient that is exactly whole must still go up by one; floor
    // plus 1 does this where ceil would not.
    double g = std::max(1.0, std::floor(x) + 1);
    // The quotient's rounding corrected by the inequality itself.
    while (g > 1 && (g - 1) * slope > rest) g -= 1;
    while (!(g * slope > rest)) g += 1;
    return g;
}

// Expects t.block and t.cls to be set already, as they are copied into the summary words, and
// flags to hold a byte for each word of the table. The counts, the strongest lists and
// genomes_for_q in t are replaced, while flags is added to.
void gather_summary(table_result& t, const report_table_input& in, const table_analysis& an, int G,
                    bool have_lower, bool have_corrected, std::vector<uint8_t>& flags) {
    const size_t words = in.real.size();
    // Counts all words of the table, including those the loop skips, because this m is the number
    // of words the rank formula corrects for.
    const uint64_t m = words;
    t.significant_z_upper = t.significant_z_lower = 0;
    t.largest_decisive_p_z = 0;
    std::vector<summary_word> over, under;
    std::vector<double> p_up, p_down;
    for (size_t w = 0; w < words; ++w) {
        if (an.kind[w] != word_kind::ranked) continue;
        uint8_t f = 0;
        // The availability tests come first so that q and q_lower are not read when the source
        // could not supply them. One word may collect several bits, for instance over by both the
        // empirical and the z-based q.
        if (have_corrected && an.q[w] < 0.05) f |= flag_q_over;
        if (have_lower && G > 0 && an.q_lower[w] < 0.05) f |= flag_q_under;
        if (an.q_z_upper[w] < 0.05) {
            f |= flag_z_over;
            ++t.significant_z_upper;
            // Keeps the largest normal p-value that still gave a z-based q below 0.05, over both
            // tails together; it stays 0 when there is none.
            t.largest_decisive_p_z = std::max(t.largest_decisive_p_z, an.p_z_upper[w]);
        }
        if (an.q_z_lower[w] < 0.05) {
            f |= flag_z_under;
            ++t.significant_z_lower;
            t.largest_decisive_p_z = std::max(t.largest_decisive_p_z, an.p_z_lower[w]);
        }
        // The bits are combined with what other tables left there. Assigning instead would lose a
        // word's significance in the tables gathered before.
        flags[w] |= f;
        // The words the normal approximation can speak for: those of the
        // z-based q-values.
        const double z = in.z[w];
        // The flags and counts above are already recorded at this point; the filter limits just
        // the strongest words and the estimate of G. Writing the sd test as a negation rejects a
        // NaN as well as zero.
        if (!std::isfinite(z) || !(in.sd[w] > 0) || in.mean[w] < z_q_min_mean) continue;
        if (an.p_z_upper[w] < 0.05) p_up.push_back(an.p_z_upper[w]);
        if (an.p_z_lower[w] < 0.05) p_down.push_back(an.p_z_lower[w]);
        summary_word s;
        s.word = static_cast<uint32_t>(w);
        s.block = t.block;
        s.cls = t.cls;
        s.real = in.real[w];
        s.mean = in.mean[w];
        s.z = z;
        // The sign of z decides which tail's q-values the word carries, so one table puts it in at
        // most one of the two lists. A z of exactly 0 goes in neither.
        if (z > 0) {
            s.q = have_corrected ? an.q[w] : not_a_number;
            s.q_z = an.q_z_upper[w];
            over.push_back(s);
        } else if (z < 0) {
            s.q = have_lower && G > 0 ? an.q_lower[w] : not_a_number;
            s.q_z = an.q_z_lower[w];
            under.push_back(s);
        }
    }
    strongest(t.strongest_over, over, false);
    strongest(t.strongest_under, under, true);
    const double up = least_genomes(p_up, m), down = least_genomes(p_down, m);
    // Zero means that no G works for that tail, so it cannot go into the minimum: up = 0 and down
    // = 5000 must give 5000. If both are 0 the result is 0.
    t.genomes_for_q = up == 0 ? down : down == 0 ? up : std::min(up, down);
}

// The false-discovery check decides (report/false_discovery.h): the run's
// own genomes as pretend real ones, for which the null model holds, show how
// often the z-based q finds words where there are none. The run's verdict
// is the check's over all tables; a table's rests on its own few pretend
// genomes and is given beside it.
z_q_trust judge_z_q(const std::vector<table_result>& tables, int G, const false_discovery_check* check,
                    size_t chains) {
    using verdict = z_q_trust::verdict;
    z_q_trust out;
    // Covers the null check, so it has to hold before `check` is dereferenced below.
    const bool measured = G > 0 && check != nullptr && check->measured;
    for (const table_result& t : tables) {
        verdict v = verdict::cannot_tell;
        if (measured) {
            // The check's tables are found by block and class, five classes to a block, and not by
            // the position in `tables`; the verdicts are still stored in the order of `tables`.
            const false_discovery_table& f = check->tables[static_cast<size_t>(t.block * 5 + t.cls)];
            const double allowed = false_discovery_allowed * static_cast<double>(f.z_tested);
            // Without this test a table with nothing tested would compare 0 with 0 and come out as
            // trusted. Each tail must stay within the allowance by itself; a low count in one does
            // not offset a high one in the other.
            if (f.z_tested > 0)
                v = static_cast<double>(f.z_upper) <= allowed && static_cast<double>(f.z_lower) <= allowed
                        ? verdict::trusted
                        : verdict::not_trusted;
        }
        out.table.push_back(v);
    }
    // Returns after the loop on purpose: out.table then has an entry for each table, which
    // summary_section indexes even when there are no genomes.
    if (G <= 0) {
        out.sentence = "There is no randomised genome to compare the normal tails with.";
        return out;
    }
    out.sentence = z_trust_statement(check, chains);
    // Taken from the check's overall result, not by combining the table verdicts, so single tables
    // may differ from the run.
    if (measured && check->all().z_tested > 0) out.run = check->z_trusted() ? verdict::trusted : verdict::not_trusted;
    if (out.run == verdict::cannot_tell)
        out.sentence += " Take the z-based q as the words worth more genomes, and the empirical q as the test.";
    return out;
}

const char* verdict_word(z_q_trust::verdict v) {
    switch (v) {
    case z_q_trust::verdict::trusted: return "yes";
    case z_q_trust::verdict::not_trusted: return "no";
    case z_q_trust::verdict::cannot_tell: return "cannot tell";
    }
    // Reached for a value outside the enumerators. Without a default label, compilers can warn
    // when a new verdict is not handled above.
    return "cannot tell";
}

namespace {

// Word-table pairs below q 0.05 over all tables: by the empirical q and
// q_lower, and by the z-based q of either tail.
struct significant_pairs {
    // The order matters: callers unpack the members by position as up, down, zup, zdown, and a
    // swap would still compile since all have one type.
    uint64_t up = 0, down = 0, zup = 0, zdown = 0;
};

significant_pairs significant_over(const std::vector<table_result>& tables) {
    significant_pairs n;
    for (const table_result& t : tables) {
        n.up += t.significant;
        n.down += t.significant_lower;
        n.zup += t.significant_z_upper;
        n.zdown += t.significant_z_lower;
    }
    return n;
}

}  // namespace

std::string summary_counts(const std::vector<table_result>& tables, bool have_lower, bool have_corrected) {
    const auto [up, down, zup, zdown] = significant_over(tables);
    return "q < 0.05: " + count_or_na(up, have_corrected) + " over, " + count_or_na(down, have_lower) +
           " under; z-based q < 0.05: " + with_commas(zup) + " over, " + with_commas(zdown) + " under";
}

void summary_section(std::string& o, const std::vector<table_result>& tables, const std::vector<uint8_t>& flags,
                     const report_request& r, bool have_lower, bool have_corrected) {
    const uint64_t m = word_count(r.n);
    const auto [up, down, zup, zdown] = significant_over(tables);
    uint64_t words_with[4] = {};
    // Bit k of a flag byte feeds words_with[k], so the indices follow the flag values 1, 2, 4, 8.
    // A byte of 5 counts the word once in [0] and once in [2], however many tables set those bits.
    for (uint8_t f : flags)
        for (int k = 0; k < 4; ++k) words_with[k] += (f >> k) & 1;
    const bool lower_known = have_lower && r.G > 0;
    // Shows pairs and distinct words together: one word significant in two tables and another in
    // one gives 3 (2 words).
    auto pairs = [](uint64_t v, uint64_t distinct) {
        return "<b>" + with_commas(v) + "</b> (" + with_commas(distinct) + (distinct == 1 ? " word)" : " words)");
    };
    o += "<section id=\"summary\"><h2>Summary</h2><p class=\"answer\">Words more and less frequent than in the " +
         std::to_string(r.G) + " randomised genomes at a false discovery rate of 5% (q &lt; 0.05), counted as "
         "word-table pairs over the twenty tables (distinct words in brackets): by the empirical q ";
    if (have_corrected)
        o += pairs(up, words_with[0]) + " over-represented";
    else
        o += "over-represented: n/a (the source cannot tell b for every word)";
    o += ", ";
    if (lower_known)
        o += pairs(down, words_with[1]) + " under-represented";
    else
        o += "under-represented: n/a (the source holds no count per randomised genome)";
    o += "; by the z-based q (normal approximation, words of mean at least " + format("%g", z_q_min_mean) + ") " +
         pairs(zup, words_with[2]) + " over-represented, " + pairs(zdown, words_with[3]) + " under-represented.</p>";

    // Judged once here, then used for the headline, the table rows and the footer, so that they
    // agree.
    const z_q_trust trust = judge_z_q(tables, r.G, r.false_discoveries, r.chain_lengths.size());
    const char* cls = trust.run == z_q_trust::verdict::trusted       ? "good"
                      : trust.run == z_q_trust::verdict::not_trusted ? "bad"
                                                                     : "open";
    std::string word = verdict_word(trust.run);
    // Works because the verdict words start with a lower-case ASCII letter.
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
    o += std::string("<p class=\"ztrust verdict ") + cls + "\"><b>Can the z-based q be trusted here? " + word +
         ".</b> " + escaped(trust.sentence) + "</p>";

    // When the empirical q becomes reachable: the least G over the tables.
    double reach = 0;
    const table_result* where = nullptr;
    // Tables with 0 have no reachable G and are passed over. The strict comparison keeps the first
    // table on a tie, and `where` stays null exactly when reach stays 0.
    for (const table_result& t : tables)
        if (t.genomes_for_q > 0 && (reach == 0 || t.genomes_for_q < reach)) {
            reach = t.genomes_for_q;
            where = &t;
        }
    if (r.G > 0) {
        const double pmin = 1.0 / (r.G + 1.0);
        o += "<p class=\"reach\">The smallest q this G allows is 1 / (G + 1) = 1/" + std::to_string(r.G + 1) +
             " = " + format("%.3g", pmin) + ", and a table's words reach it only when all " + with_commas(m) +
             " share the smallest p-value; a word alone at the smallest p gets q = " +
             format("%.3g", smallest_lone_q(m, r.G)) + ". ";
        if (up + down > 0) o += "The empirical q is below 0.05 for some words at this G. ";
        if (where == nullptr)
            o += "No G brings the empirical q below 0.05 for the words of mean at least " + format("%g", z_q_min_mean) +
                 " as the normal tails size them.";
        else
            o += "The empirical q becomes reachable at about G = " + genomes_text(reach) +
                 " randomised genomes (in table " + table_link(where->block, where->cls) +
                 "): there the words the normal tails rank first would get q &lt; 0.05 if the share of "
                 "randomised genomes reaching each of them were its normal tail p" +
                 (reach <= r.G ? " (this run has that many)." : " (-r).");
        o += "</p>";
    }

    o += "<div class=\"tops\">";
    strongest_table(o, run_strongest(tables, false), r.n, false);
    strongest_table(o, run_strongest(tables, true), r.n, true);
    o += "</div><p class=\"note\">The strongest words: the highest |z| among the words of mean at least " +
         format("%g", z_q_min_mean) + ", each word once, in the table where it stands out most; the effect size "
         "is log\xe2\x82\x82((N<sub>real</sub> + 0.5) / (mean + 0.5)).</p>";

    o += "<table class=\"summary\"><thead><tr><th>table</th><th>block</th><th>class</th><th>over, q</th><th>under, q<sub>lower</sub></th>"
         "<th>over, q<sub>z</sub></th><th>under, q<sub>z</sub></th><th>z-based q trusted</th>"
         "<th title=\"randomised genomes from which the empirical q can reach below 0.05, as the normal tails size it\">"
         "G for the empirical q</th></tr></thead><tbody>";
    for (size_t k = 0; k < tables.size(); ++k) {
        const table_result& t = tables[k];
        std::string g;
        // A word already below 0.05 by either empirical q replaces the estimate, which rests on
        // the normal tails and could otherwise name a larger G than the run's.
        if (t.significant + t.significant_lower > 0)
            g = "reached";
        else
            g = t.genomes_for_q > 0 ? genomes_text(t.genomes_for_q) : std::string("no G");
        o += "<tr><td>" + table_link(t.block, t.cls) + "</td><td>" + block_names[t.block] + "</td><td>" +
             class_names[t.cls] + "</td><td>" +
             count_or_na(t.significant, have_corrected) + "</td><td>" + count_or_na(t.significant_lower, lower_known) +
             "</td><td>" + with_commas(t.significant_z_upper) + "</td><td>" + with_commas(t.significant_z_lower) +
             "</td><td>" + verdict_word(trust.table[k]) + "</td><td>" + g + "</td></tr>";
    }
    // The counts are sums over the tables, but the G is their minimum: the point at which the
    // first table can get there.
    o += "</tbody><tfoot><tr><th colspan=\"3\">all twenty</th><th>" + count_or_na(up, have_corrected) + "</th><th>" +
         count_or_na(down, lower_known) + "</th><th>" + with_commas(zup) + "</th><th>" + with_commas(zdown) +
         "</th><th>" + verdict_word(trust.run) + "</th><th>" + (reach > 0 ? genomes_text(reach) : std::string("no G")) + "</th></tr></tfoot></table></section>\n";
}

}  // namespace oligotally::report_page
