// The run's coding sequences, chosen before the run takes them.
#include "app/cds_inputs.h"

#include <sys/stat.h>

#include <algorithm>

#include "io/cds_source.h"
#include "io/part_file.h"
#include "util/error.h"
#include "util/terminal.h"

namespace oligotally {

namespace {

// Throws, so the first broken rule in check_cds_settings is the one reported and later ones are
// not looked at.
[[noreturn]] void refuse(const std::string& why) { throw run_error(status_bad_settings, "Error: " + why); }

// The two names are one file: the same text, or the same file on disk.
bool same_path(const std::string& a, const std::string& b) {
    // Equal text settles it without touching the disk, so two equal names match even when no such
    // file exists.
    if (a == b) return true;
    struct stat sa {}, sb {};
    // stat follows symbolic links, so a link and its target match. The device is compared too
    // because inode numbers are unique only within one. A name that cannot be looked up, such as
    // an output not yet made, matches nothing here.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

void check_cds_settings(const run_settings& s) {
    // Empty stands for an option not given and passes; the choice it then means is made in
    // transcript_choice_of.
    if (!s.transcripts.empty() && s.transcripts != "longest" && s.transcripts != "all" && s.transcripts != "canonical")
        refuse("-transcripts " + s.transcripts + ": takes longest, all or canonical");
    if (!s.cds_check.empty() && s.cds_check != "default" && s.cds_check != "strict" && s.cds_check != "none")
        refuse("-cds-check " + s.cds_check + ": takes default, strict or none");
    if (genome_input(s)) {
        // Both names must be present from here on: take_coding_sequences passes the two to the
        // genome reader together.
        if (s.genome_filename.empty())
            refuse("-annotation " + s.annotation_filename + " needs -genome <FASTA>: the genome its coordinates refer to");
        if (s.annotation_filename.empty())
            refuse("-genome " + s.genome_filename + " needs -annotation <GFF3 or GTF>: the coding sequences to take from it");
        if (!s.fasta_filename.empty())
            refuse("-i " + s.fasta_filename + " and -genome " + s.genome_filename +
                   " both give the coding sequences: name one of them");
        if (s.one_per_gene)
            refuse("-one-per-gene reads the genes of -i's name lines; with -genome, -transcripts chooses "
                   "(longest by default)");
    } else if (!s.transcripts.empty()) {
        refuse("-transcripts chooses among an annotation's transcripts: give it with -genome and "
               "-annotation (with -i, -one-per-gene keeps the longest CDS of each gene)");
    }
    // The message names one option of each side even when several were given: -numExons goes
    // before -maxExon, and -genome before -one-per-gene.
    if (cds_choice(s) && (s.numOfExons_given || s.maxExonLength_given))
        refuse(std::string(s.numOfExons_given ? "-numExons" : "-maxExon") +
               " cannot be given with " +
               (genome_input(s) ? "-genome" : s.one_per_gene ? "-one-per-gene" : "-cds-check") +
               ": the coding sequences are chosen from the whole input");
    if (!s.write_cds_filename.empty() && s.chain_given)
        refuse("-write-cds cannot be given to a -chain run: the chains of a run would each write it; "
               "write it with a run of the same inputs without -chain (-r 0 makes no genome)");
    if (!s.write_cds_filename.empty()) {
        // Written under a temporary name and renamed onto its own: an input
        // it named would be replaced.
        for (const std::string* input : {&s.fasta_filename, &s.genome_filename, &s.annotation_filename,
                                         &s.codon_usage_filename})
            if (!input->empty() && same_path(s.write_cds_filename, *input))
                refuse("-write-cds " + s.write_cds_filename + " names an input of the run (" + *input +
                       "): name a file of its own");
    }
}

// An unknown value falls through to the last line as if nothing had been given, so
// check_cds_settings has to refuse it first.
cds_check_mode cds_check_of(const run_settings& s) {
    if (s.cds_check == "strict") return cds_check_mode::strict;
    if (s.cds_check == "none") return cds_check_mode::none;
    if (s.cds_check == "default") return cds_check_mode::standard;
    return genome_input(s) ? cds_check_mode::standard : cds_check_mode::none;
}

// Without a genome only one_per_gene decides, and -transcripts is not consulted;
// check_cds_settings has refused it for that input.
transcript_choice transcript_choice_of(const run_settings& s) {
    if (!genome_input(s)) return s.one_per_gene ? transcript_choice::longest : transcript_choice::all;
    if (s.transcripts == "all") return transcript_choice::all;
    if (s.transcripts == "canonical") return transcript_choice::canonical;
    return transcript_choice::longest;
}

// Gathers every candidate first, then selects, and only then fills the store, so the codon counts,
// the longest line and the checksum cover the kept sequences alone.
exon_file_reading take_coding_sequences(const run_settings& s, const codon_usage_table& table,
                                        exon_store& store, codon_counts* counts,
                                        cds_selection_summary& summary) {
    std::vector<coding_sequence> all;
    if (genome_input(s)) {
        all = coding_sequences_of_genome(s.genome_filename, s.annotation_filename);
    } else {
        // The exon file as a run without the choice reads it, its refusals
        // included.
        run_settings plain = s;
        exon_store whole;
        // No counts are passed: codons are counted below, once it is known which sequences stay.
        const exon_file_reading reading = read_exon_records(plain, whole, nullptr);
        if (reading.stop || whole.count() == 0) {
            report_exon_file(plain, whole, reading);  // prints the lines and throws
        }
        all = coding_sequences_of_store(whole, s.one_per_gene);
    }
    // A genetic code of 0 means none was chosen, and the rules then come from the codon usage
    // table.
    const codon_rules rules = s.genetic_code != 0 ? genetic_code_rules(s.genetic_code) : codon_table_rules(table);
    // The result holds indices into all, so all must stay unchanged until the CDS file is written.
    const std::vector<size_t> kept = select_coding_sequences(all, cds_check_of(s), transcript_choice_of(s), rules, summary);
    // Printed ahead of the empty check, so the summary is shown even when nothing is left.
    print_stderr_note(cds_summary_line(summary));
    const std::string& source = genome_input(s) ? s.annotation_filename : s.fasta_filename;
    if (kept.empty())
        throw run_error(status_file_error, "Error: no coding sequence of " + source + " is left to count (" +
                                               cds_summary_line(summary) + ")");
    exon_file_reading r;
    for (size_t i : kept) {
        const coding_sequence& c = all[i];
        store.add(c.name, c.sequence);
        if (counts != nullptr) count_codons(c.sequence, *counts);
        // Names count as well as sequences: a name of 12 characters over a sequence of 9 gives 12.
        r.longest = std::max<uint64_t>(r.longest, std::max(c.name.size(), c.sequence.size()));
    }
    r.records = store.count();
    for (uint64_t k = 0; k < store.count(); ++k)
        for (std::string_view piece : {store.name(k), std::string_view("\n"), store.sequence(k), std::string_view("\n")}) {
            // The line feeds keep name and sequence apart, so moving a letter from one to the
            // other changes the checksummed text. A name of 2 characters with a sequence of 3 adds
            // 2 + 1 + 3 + 1 = 7 bytes.
            summary.taken_crc = crc_update(summary.taken_crc, piece.data(), piece.size());
            summary.taken_bytes += piece.size();
        }
    // The bound is 4294967296 - 16 = 4294967280; that length is refused, and 4294967279 is the
    // largest accepted.
    if (store.length() >= (uint64_t{1} << 32) - 16)
        throw run_error(status_bad_settings, "Error: the coding sequences of " + source +
                                                 " hold more than 4294967279 letters, more than a run can index");
    // Comes last, so a run refused above leaves no CDS file written.
    if (!s.write_cds_filename.empty()) write_cds_file(s.write_cds_filename, all, kept);
    return r;
}

}  // namespace oligotally
