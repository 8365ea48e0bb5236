// The report at the end of a run: what the run did, as the page's first
// section shows it, then the page itself.
#include "app/run_report.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <thread>

#include "app/chain_runner.h"
#include "app/run_checks.h"
#include "engine/mixing.h"
#include "engine/shuffle.h"
#include "engine/word_counts.h"
#include "io/part_file.h"
#include "report/index_page.h"
#include "report/report.h"
#include "util/clock.h"
#include "util/error.h"
#include "util/text.h"

namespace oligotally {

namespace {

// Returns an empty text for a zero whole, which avoids the division and lets callers append the
// result unconditionally. The leading space is part of the text: 1 of 8 gives " (12.50%)".
std::string share_of(uint64_t part, uint64_t whole) {
    if (whole == 0) return "";
    char buf[64];
    std::snprintf(buf, sizeof buf, " (%.2f%%)", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return buf;
}

// An argument as a shell would need it: quoted when it holds anything but
// plain characters.
std::string shell_word(const std::string& a) {
    // An empty argument counts as not plain and comes out as '', since otherwise it would vanish
    // from the printed command line.
    bool plain = !a.empty();
    // Each character goes to isalnum as unsigned char, because a negative char value, as in a
    // UTF-8 file name, is outside the range that function accepts.
    for (char ch : a)
        plain = plain && (std::isalnum(static_cast<unsigned char>(ch)) || std::strchr("-_./=+,:%@", ch));
    if (plain) return a;
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so a quote in the argument closes the quoting,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char ch : a) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

// "path: N bytes, CRC-32 xxxxxxxx" (the file as it is now, read again).
std::string file_fact(const std::string& path) {
    if (path == "-") return "standard input (no checksum: it cannot be read again)";
    // A file that was moved or deleted during the run costs the report its checksum line only; the
    // error stops here and does not end the report.
    try {
        const auto [bytes, crc] = file_checksum(path);
        char buf[64];
        // Eight digits with leading zeros, so that a checksum of 0x1a2b reads 00001a2b and
        // compares as text with the one crc_text prints.
        std::snprintf(buf, sizeof buf, "%08x", crc);
        return path + ": " + thousands(bytes) + " bytes, CRC-32 " + buf;
    } catch (const run_error&) {
        return path + " (cannot be read now: no checksum)";
    }
}

// The settings that shape the counts, as the run and the merge report them.
void add_count_settings(std::vector<std::pair<std::string, std::string>>& f, int32_t n,
                        int32_t reverse_complement, int32_t genomes) {
    // analysis_facts and write_analyses_reports find these facts again by their exact label. A
    // label changed here must be changed in write_analyses_reports too, or the index page silently
    // keeps the first analysis's value.
    f.emplace_back("Word length n",
                   std::to_string(n) + " (" + thousands(word_count(n)) + " words per table)");
    f.emplace_back("Strands", reverse_complement != 0
                                  ? "both (-rc " + std::to_string(reverse_complement) + ")"
                                  : "forward only");
    f.emplace_back("Randomised genomes G", std::to_string(genomes));
}

// Collects the facts as label and value pairs in the order they are appended; a fact that does not
// apply to the run is left out, not shown empty. Input files are read through again for their
// checksums, so the cost grows with their size.
std::vector<std::pair<std::string, std::string>> run_facts(const run_data& d) {
    const run_settings& s = d.settings;
    std::vector<std::pair<std::string, std::string>> f;
    std::string line;
    for (const std::string& a : d.command_line) {
        if (!line.empty()) line += ' ';
        line += shell_word(a);
    }
    f.emplace_back("Command line", line);
    if (genome_input(s)) {
        f.emplace_back("Genome (-genome)", file_fact(s.genome_filename));
        f.emplace_back("Annotation (-annotation)", file_fact(s.annotation_filename));
        f.emplace_back("Transcripts (-transcripts)", s.transcripts.empty() ? "longest (one per gene)" : s.transcripts);
    } else {
        f.emplace_back("Exon file", file_fact(s.fasta_filename));
        if (s.one_per_gene) f.emplace_back("One per gene (-one-per-gene)", "the longest CDS of each gene");
    }
    if (d.cds_chosen) {
        // An empty setting means different things by input: the default checks for a genome with
        // an annotation, none for an exon file. The text therefore depends on genome_input as well
        // as on the setting.
        f.emplace_back("CDS checks (-cds-check)", s.cds_check.empty() ? (genome_input(s) ? "default" : "none") : s.cds_check);
        if (!s.write_cds_filename.empty()) f.emplace_back("CDS taken (-write-cds)", s.write_cds_filename);
    }
    if (s.genetic_code != 0)
        f.emplace_back("Codon groups", "NCBI genetic code " + std::to_string(s.genetic_code) + " (-gc)");
    // A genetic code can stand in for the codon usage file, so the file is left out only when a
    // code is set and no file was named; otherwise there would be no file to checksum.
    if (s.genetic_code == 0 || !s.codon_usage_filename.empty())
        f.emplace_back(s.create_empirical_codon_usage ? "Codon usage template (-cec)" : "Codon usage file",
                       file_fact(s.codon_usage_filename));
    // This table is a result of the run, so it has to be written before the facts are gathered; if
    // it is not there yet, the line says that it cannot be read.
    if (s.create_empirical_codon_usage)
        f.emplace_back("Measured codon usage", file_fact(empirical_file_name(s)));
    // Codon positions are counted as N / 3 in whole numbers: 3000 letters give 1000 positions, and
    // 250 movable codons then show as 25.00%. With fewer than 3 letters the whole is 0 and
    // share_of leaves the percentage out.
    const uint64_t N = d.store.length();
    f.emplace_back("Letters", thousands(N));
    f.emplace_back("Exons", thousands(d.store.count()));
    f.emplace_back("Movable codons", thousands(d.movable_codons) + " of " + thousands(N / 3) +
                                         " codon positions" + share_of(d.movable_codons, N / 3));
    f.emplace_back("Context classes", thousands(d.classes_used) + " in use, the largest with " +
                                          thousands(d.largest_class) + " codons");
    add_count_settings(f, s.nmer_size, s.reverse_complement, s.num_random_genomes);
    // With -attempts the plan's per_round holds the number of attempts for the genome, not N ln N,
    // so the usual round length is worked out again from N for comparison.
    if (s.attempts > 0)
        f.emplace_back("Switch attempts per genome (-attempts)",
                       thousands(d.plan.per_round) + " in one round, in place of -rs (N ln N is " +
                           thousands(switches_per_round(N)) + ")");
    else
        f.emplace_back("Rounds per genome (-rs)",
                       std::to_string(d.plan.rounds) + " of " + thousands(d.plan.per_round) +
                           " switch attempts (N ln N)");
    if (s.burnin > 0)
        f.emplace_back("Burn-in (-burnin)", std::to_string(s.burnin) +
                                                " rounds before each chain's first genome");
    if (s.serial) {
        std::string places;
        for (const chain_plan& c : d.chain_plans) {
            // first_genome counts from 0 and the page from 1. With first_genome 10, 5 genomes and
            // split.before 2, genomes 11 and 12 lie before the real one, which stands before
            // genome 13 (10 + 2 + 1). With split.before 5 no genome of this chain follows, so the
            // text says after genome 15; the other form would name genome 16, outside the chain.
            const serial_split split = serial_split_of(c);
            if (!places.empty()) places += "; ";
            places += "chain " + std::to_string(c.chain) + ": " +
                      (split.before == c.genomes
                           ? "after its last genome, " + std::to_string(c.first_genome + c.genomes)
                           : "before genome " + std::to_string(c.first_genome + split.before + 1)) +
                      " (" + std::to_string(split.before) + " of its " + std::to_string(c.genomes) +
                      " genomes made backwards from it, seed " + std::to_string(split.back_seed) + ")";
        }
        f.emplace_back("Serial construction (-serial): the real genome", places);
    }
    std::string chains;
    // The range is printed from 1 with both ends included: first_genome 10 with 5 genomes reads
    // "genomes 11 to 15". The end needs no + 1, because the 0-based end past the last genome
    // equals the 1-based number of the last one.
    for (const chain_plan& c : d.chain_plans) {
        if (!chains.empty()) chains += "; ";
        chains += "chain " + std::to_string(c.chain) + ": seed " + std::to_string(c.seed) + ", genomes " +
                  std::to_string(c.first_genome + 1) + " to " + std::to_string(c.first_genome + c.genomes);
    }
    f.emplace_back(d.chain_plans.size() == 1 ? "Chain and seed" : "Chains and seeds",
                   chains + (s.seed_given ? " (-seed " + std::to_string(s.seed) + ")" : " (seeded from the clock)"));
    f.emplace_back("Switch attempts", thousands(d.tally.attempts));
    f.emplace_back("Exchanges made", thousands(d.tally.exchanges) + share_of(d.tally.exchanges, d.tally.attempts) +
                                         " of the attempts; " + thousands(d.tally.changed) +
                                         " of them exchanged two different codons");
    // Time and memory are read here, before the tables are measured and the pages written, so the
    // work of write_analyses_reports is not in them.
    const process_usage used = usage_so_far();
    char buf[128];
    const double cpu = used.cpu_seconds;
    std::snprintf(buf, sizeof buf, "%.1f s wall, %.1f s CPU, up to the report", wall_seconds() - d.start_seconds, cpu);
    f.emplace_back("Time", buf);
    f.emplace_back("Peak memory", human_bytes(used.peak_resident_bytes) + " resident");
    return f;
}

// The report on the tables; r.chain_lengths gives the chains the genomes'
// tables come from, in order, for each word's ESS and R-hat.
report_summary write_tables_report(report_request& r, const run_settings& s, const int32_t* real,
                                   const int32_t* rand, const word_statistics& stats) {
    // Fills r from one analysis's settings, so s must carry that analysis's own page name and real
    // and rand must hold its tables only, the genomes' tables back to back. On return r still
    // refers to view and check, which are gone by then: a request serves one call, and callers
    // pass a fresh copy.
    r.html_path = s.report_filename;
    r.n = s.nmer_size;
    r.G = s.num_random_genomes;
    r.reverse_complement = s.reverse_complement != 0;
    // The size of one genome's table, which is also the step from one genome to the next in rand.
    const uint64_t cells = word_count(s.nmer_size) * cells_per_word;
    run_tables_view view{real, word_count(s.nmer_size), &stats, {}, {}, {}, {}, {}, {}, {}};
    count_tail_hits(real, rand, cells, s.num_random_genomes, view.hits_upper, view.hits_lower);
    // Under a limit on the address space the measure runs on this thread
    // alone: a thread's stack (and the allocator's arena for it) takes
    // address space the limit counts, and keeps it once the thread has
    // ended, so that the report after the measure could run out where the
    // memory check let the run through; how much would depend on how many
    // threads happened to start.
    const int threads = address_space_limited() ? 1
                        : s.threads > 0         ? s.threads
                                                : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (!r.chain_lengths.empty())
        measure_mixing(rand, cells, r.chain_lengths, view.ess, view.rhat, threads, &view.ess_shuffled,
                       &view.rhat_shuffled, &view.start_shift);
    // Declared outside the condition because r keeps its address until write_report has returned.
    false_discovery_check check;
    if (!r.chain_lengths.empty()) {
        check = check_false_discoveries(rand, word_count(s.nmer_size), r.chain_lengths, threads);
        r.false_discoveries = &check;
    }
    // write_report fetches each table through this call, so view must be completely filled by now
    // and stay alive until the report is written.
    r.load_table = [&view](int b, int c, report_table_input& t) { load_run_table(view, b, c, t); };
    return write_report(r);
}

// The facts of one analysis: the word length and strands of a's settings
// in place of the run's first analysis's.
std::vector<std::pair<std::string, std::string>> analysis_facts(
    std::vector<std::pair<std::string, std::string>> facts, const run_settings& a) {
    std::vector<std::pair<std::string, std::string>> own;
    add_count_settings(own, a.nmer_size, a.reverse_complement, a.num_random_genomes);
    // The facts came in by value, so the caller's list is untouched. Values are replaced in place,
    // which keeps the order of the facts; labels without a match keep the run's value.
    for (auto& [label, value] : facts)
        for (const auto& [own_label, own_value] : own)
            if (label == own_label) value = own_value;
    return facts;
}

std::string strands_of(int32_t reverse_complement) {
    return reverse_complement != 0 ? "both strands" : "forward strand";
}

// The reports of a run's analyses: with one, its page at its report name;
// with several, a page and table per analysis (its genome tables gathered
// side by side for it) and the index page at the report name, linking them.
report_summary write_analyses_reports(const report_request& base, const run_settings& run,
                                      const std::vector<run_settings>& analyses,
                                      const count_layout& layout, const int32_t* real,
                                      const int32_t* rand, const std::vector<word_statistics>& stats) {
    // With a single analysis the genomes' tables already lie back to back, so rand is used as it
    // is and no copy is made.
    if (analyses.size() == 1) {
        report_request r = base;
        return write_tables_report(r, analyses.front(), real, rand, stats.front());
    }
    // A negative number of genomes becomes 0 before the cast; cast directly it would turn into a
    // huge unsigned count and size the copy below by it.
    const uint64_t genomes = run.num_random_genomes > 0 ? static_cast<uint64_t>(run.num_random_genomes) : 0;
    std::vector<report_index_entry> entries;
    report_summary all;
    for (size_t a = 0; a < analyses.size(); ++a) {
        run_settings s = analyses[a];
        const analysis which{s.nmer_size, s.reverse_complement};
        s.report_filename = analysis_report_path(run.report_filename, analysis_name(which));
        // In rand each genome's counters hold the tables of all analyses, one after another. With
        // layout.cells 100, offset 60 and size 40, genome 2 is read from 260 to 299 and lands at
        // 80 to 119 here. The copy is freed at the end of each pass, so memory holds one
        // analysis's copy at a time.
        std::vector<int32_t> own(genomes * layout.size[a]);
        for (uint64_t g = 0; g < genomes; ++g)
            std::copy_n(rand + g * layout.cells + layout.offset[a], layout.size[a],
                        own.begin() + static_cast<std::ptrdiff_t>(g * layout.size[a]));
        report_request r = base;
        r.title = s.out_filename;
        r.run.facts = analysis_facts(base.run.facts, s);
        // The real genome has one set of counters, so the offset alone finds its table and nothing
        // needs gathering.
        const report_summary one = write_tables_report(r, s, real + layout.offset[a], own.data(), stats[a]);
        entries.push_back({analysis_name(which),
                           "words of " + std::to_string(s.nmer_size) + " letters, " +
                               strands_of(s.reverse_complement) +
                               (s.reverse_complement != 0 ? " (-rc " + std::to_string(s.reverse_complement) + ")" : ""),
                           s.report_filename, report_tsv_path(s.report_filename), one.text});
        // Only the texts are joined into the returned summary, each under its analysis's name; an
        // analysis with nothing to say adds no separator.
        if (!one.text.empty()) {
            if (!all.text.empty()) all.text += "; ";
            all.text += analysis_name(which) + ": " + one.text;
        }
    }
    auto facts = base.run.facts;
    // The index page speaks for all the analyses, so the two facts that may differ between them
    // are rewritten here. When the strands setting is not "0,1", the first analysis's text stays.
    for (auto& [label, value] : facts) {
        if (label == "Word length n") value = word_lengths_text(run) + " (one analysis each)";
        if (label == "Strands") value = strands_text(run) == "0,1" ? "forward only and both (-rc 0,1)" : value;
    }
    write_report_index(run.report_filename, run.out_base.empty() ? "the run" : run.out_base, facts, entries);
    return all;
}

// The same wording as file_fact, but from a size and checksum recorded in a part file, so a merge
// does not need the original file to be present.
std::string crc_text(uint64_t bytes, uint32_t crc) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%08x", crc);
    return thousands(bytes) + " bytes, CRC-32 " + buf;
}

}  // namespace

// Everything in the request that is common to the analyses is set before write_analyses_reports
// copies it. The chain lengths matter most: with none, the mixing measure and the false discovery
// check are skipped.
report_summary write_run_report(const run_data& d) {
    report_request r;
    r.title = d.settings.out_filename;
    r.run.facts = run_facts(d);
    if (d.cds_chosen) {
        const cds_selection_summary& m = d.cds_summary;
        const run_settings& s = d.settings;
        r.cds.shown = true;
        r.cds.source = genome_input(s) ? s.annotation_filename + " on the genome " + s.genome_filename : s.fasta_filename;
        r.cds.read = thousands(m.transcripts) + " transcripts of " + thousands(m.genes) + " genes";
        r.cds.kept = thousands(m.kept) + " transcripts of " + thousands(m.genes_kept) + " genes";
        for (int k = 1; k < cds_fault_kinds; ++k) {
            const size_t i = static_cast<size_t>(k);
            if (m.dropped[i] == 0) continue;
            std::string first;
            for (const std::string& name : m.first_dropped[i]) first += (first.empty() ? "" : ", ") + name;
            // first_dropped may hold fewer names than were dropped: with 7 dropped and 5 names
            // kept, the list ends in ", ..." while the count beside it still says 7.
            if (m.dropped[i] > m.first_dropped[i].size()) first += ", ...";
            r.cds.dropped.push_back({cds_fault_text(static_cast<cds_fault>(k)), thousands(m.dropped[i]), first});
        }
    }
    r.diagnostics = &d.diagnostics;
    for (const chain_plan& c : d.chain_plans) r.chain_lengths.push_back(c.genomes);
    // An attempts limit replaces the rounds, and -1 tells the report so; the attempts per genome
    // below are then the limit itself, given one round of per_round attempts.
    r.rounds = d.attempts_limit > 0 ? -1 : d.plan.rounds;
    // Negative rounds are raised to 0 before the cast, which would otherwise wrap to a huge
    // number. 5 rounds of 1000 attempts give 5000.
    r.attempts_per_genome = static_cast<uint64_t>(std::max<int64_t>(d.plan.rounds, 0)) * d.plan.per_round;
    r.attempts_per_round = switches_per_round(d.store.length());
    r.burnin = d.settings.burnin;
    return write_analyses_reports(r, d.settings, d.analyses, d.layout, d.real_counts.data(),
                                  d.random_counts.data(), d.stats);
}

// The settings shown are those of the first part, so the parts must agree on them and there must
// be at least one: front() on an empty list is undefined. The parts must also stand in the order
// of their tables in rand, because the chain lengths taken from them divide rand into chains.
report_summary write_merge_report(const run_settings& merged, const std::vector<run_settings>& analyses,
                                  const count_layout& layout, const std::vector<std::string>& part_files,
                                  const std::vector<part_header>& parts, const int32_t* real,
                                  const int32_t* rand, const std::vector<word_statistics>& stats) {
    report_request r;
    for (const part_header& p : parts) r.chain_lengths.push_back(p.genomes);
    r.rounds = parts.front().random_switches;
    r.title = merged.out_filename;
    const part_header& h = parts.front();
    auto& f = r.run.facts;
    std::string files;
    for (const std::string& p : part_files) {
        if (!files.empty()) files += ' ';
        files += p;
    }
    f.emplace_back("Merged from the part files", files);
    f.emplace_back("Exon file (as the parts name it)", h.exon_file_name + ": " +
                                                          crc_text(h.exon_file_bytes, h.exon_file_crc));
    if (h.genetic_code != 0)
        f.emplace_back("Codon groups", "NCBI genetic code " + std::to_string(h.genetic_code) + " (-gc)");
    else
        f.emplace_back(h.empirical_codon_usage ? "Codon usage template (-cec)" : "Codon usage file",
                       crc_text(h.codon_file_bytes, h.codon_file_crc));
    f.emplace_back("Letters", thousands(h.letters));
    f.emplace_back("Exons", thousands(static_cast<uint64_t>(h.exons)));
    add_count_settings(f, h.nmer_size, h.reverse_complement, h.num_random_genomes);
    if (h.attempts > 0)
        f.emplace_back("Switch attempts per genome (-attempts)",
                       thousands(static_cast<uint64_t>(h.attempts)) + " in one round, in place of -rs");
    else
        f.emplace_back("Rounds per genome (-rs)", std::to_string(h.random_switches));
    if (h.burnin > 0)
        f.emplace_back("Burn-in (-burnin)", std::to_string(h.burnin) +
                                                " rounds before each chain's first genome");
    r.burnin = h.burnin;
    std::string chains;
    for (const part_header& p : parts) {
        if (!chains.empty()) chains += "; ";
        chains += "chain " + std::to_string(p.chain) + ": seed " + std::to_string(p.chain_seed) +
                  ", genomes " + std::to_string(p.first_genome + 1) + " to " +
                  std::to_string(p.first_genome + p.genomes);
    }
    f.emplace_back("Chains and seeds", chains + " (run seed " + std::to_string(h.run_seed) + ")");
    r.run.missing.push_back(
        "Part files do not record the chain diagnostics, the movable codons and classes, the "
        "attempts and exchanges, time or memory: they are on the reports of whole runs.");
    return write_analyses_reports(r, merged, analyses, layout, real, rand, stats);
}

}  // namespace oligotally
