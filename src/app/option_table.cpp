// The option table: every option the tool knows, its values, its setter and
// what the usage text, --help and the manual page say of it.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "app/options.h"
#include "util/error.h"

namespace oligotally {

// Named and kept outside the unnamed namespace because closest_option compares a row's setter with
// this function to leave --version out of its suggestions. With a lambda in the row instead, that
// test would no longer match and misspelt names could be answered with --version.
void set_version_requested(run_settings& s, const char*, int64_t) { s.version_requested = true; }
// Recognised by its address in closest_option, like the setter above. It only records the wish:
// process_input_args prints the page after the whole command line is scanned, and prints the help
// text instead when --help was given too.
void set_man_requested(run_settings& s, const char*, int64_t) { s.man_requested = true; }

// Written to standard output as it stands, with no line end after the last line.
// process_input_args counts on that: when standard error shares the terminal, it ends the line
// there before its note, so a line end added here would show as an empty line.
const char* const usage_text =
    "usage : oligotally\n"
    " -i [fasta file(chr4_NT.fasta)]\n"
    " -s [nmer_size(8)]\n"
    " -r [number of randomized genomes(1000)]\n"
    "-cuf [codon usage file (human.cu)\n"
    " -f [output filename(input_RES)]\n"
    " -rc [score reverse complement(0 - only forward, 1 - both forward and reverse, 2 - only "
    "reverse)\n"
    " -lo (0 - output only mean,std,pval - default, 1 - output full random array)]\n"
    " -cec [create empirical codonusage - default 0]]";

namespace {

// ---------------------------------------------------------------- the table

// The usual setters: a number or a text into one setting.
template <auto field>
void set_number(run_settings& s, const char*, int64_t v) {
    // The cast narrows without a check. It is exact only because process_input_args has held v to
    // the row's min and max, so those bounds must fit the field's type. The expression s.*field
    // has a reference type, which is stripped to name the type to cast to.
    s.*field = static_cast<std::remove_reference_t<decltype(s.*field)>>(v);
}
template <auto field>
void set_text(run_settings& s, const char* v, int64_t) {
    // The scan calls this only when an argument follows the option, so v is not null, though for
    // options outside names_a_file_to_check it may be empty or look like another option. A
    // repeated option overwrites the earlier value.
    s.*field = v;
}
// Shared by -h and -help. The scan goes on after it, and the usage text is printed before a
// refusal is thrown, so "-h" beside a mistyped option still prints the text and raises no error.
void set_usage_requested(run_settings& s, const char*, int64_t) { s.usage_requested = true; }

// Kept in 64 bits to be compared with the number as read, before any narrowing: "-r 2147483648" is
// one above int32_max and is refused instead of wrapping to a negative count.
constexpr int64_t int32_min = INT32_MIN, int32_max = INT32_MAX;

// Every option the tool knows, with what --help and the manual page say of
// it (they list the options by task, in this order). Counts that the run
// prints in 32 bits are held to 32 bits, so that what is printed is what was
// asked for. The order is also that in which a misspelt option's nearest
// names are tried: new options go at the end.
using O = option_row;
// A row holds the name, the kind, min and max, the placeholder shown when a value is missing, the
// setter, and then the task and texts for the help. The kind decides how many arguments the scan
// takes; min and max matter for numbers alone. The default is only a text here, and changing it
// does not change a setting. Order settles ties in closest_option, which replaces its best row
// only for a smaller distance: "-rx" is one edit from both -rs and -rc, and -rs is offered because
// it comes first.
const std::vector<option_row> options = {
    {"-i", O::text, 0, 0, "<num>", set_text<&run_settings::fasta_filename>,
     O::task_inputs, "FILE", "", "(required)",
     "the exon file: FASTA of any line width or two-line records, plain or gzip; - reads "
     "standard input"},
    {"-s", O::number, 1, 15, "<num>", set_number<&run_settings::nmer_size>,
     O::task_words, "N", "1 to 15, or a list: 4,6,8, 2-8, 2-4,6", "6",
     "word length n; with a list, every length is counted on the same randomised genomes"},
    {"-numExons", O::number, 1, int32_max, "<num>",
     [](run_settings& s, const char*, int64_t v) {
         // The row's minimum is 1, so zero and negative counts are refused by the scan and do not
         // reach this setter.
         s.numOfExons = v;
         // Tells a count that was asked for from the field's initial value, even if the two
         // numbers are equal.
         s.numOfExons_given = true;
     },
     O::task_inputs, "K", "", "all records", "read only the first K records"},
    {"-maxExon", O::number, 1, int32_max, "<num>",
     [](run_settings& s, const char*, int64_t v) {
         s.maxExonLength = v;
         // The default is a property of the input, the longest line, and not a fixed number, so
         // the flag records whether a limit was named at all.
         s.maxExonLength_given = true;
     },
     O::task_inputs, "M", "", "the longest line",
     "refuse a name line or sequence longer than M characters"},
    {"-rs", O::number, 0, int32_max, "<num>", set_number<&run_settings::random_switches>,
     O::task_genomes, "R", "", "3", "shuffle rounds per randomised genome, each of N ln N attempts"},
    // Rounds of switch attempts each chain makes before its first genome.
    {"-burnin", O::number, 0, int32_max, "<rounds>", set_number<&run_settings::burnin>,
     O::task_genomes, "B", "", "0", "B rounds of switch attempts on each chain before its first genome"},
    // One round of this many switch attempts per genome instead of -rs
    // rounds: fractions of a round, to see how the chain mixes.
    {"-attempts", O::number, 1, INT64_MAX, "<num>", set_number<&run_settings::attempts>,
     O::task_genomes, "A", "", "-rs rounds", "one round of A switch attempts per genome in place of -rs rounds"},
    // Besag and Clifford's serial construction: p-values valid for a chain
    // that starts at the real genome.
    {"-serial", O::flag, 0, 0, "", [](run_settings& s, const char*, int64_t) { s.serial = true; },
     O::task_genomes, "", "", "off",
     "put the real genome at a uniformly drawn place of each chain, the genomes before it made from the "
     "real genome too (Besag and Clifford's serial construction); not with -chain, -checkpoint or -burnin"},
    {"-cuf", O::text, 0, 0, "<codon usage file>", set_text<&run_settings::codon_usage_filename>,
     O::task_inputs, "FILE", "", "(this or -gc)",
     "the codon usage file (groups of synonymous codons); with -cec the template of the "
     "measured table"},
    {"-f", O::text, 0, 0, "<output file name>", set_text<&run_settings::out_filename>,
     O::task_outputs, "NAME", "", "empty",
     "base of the result file names: NAME_RESULTS_<n>_<RNA|DNA>_CODE_<block>_<class>"},
    {"-h", O::flag, 0, 0, "", set_usage_requested, O::task_information, "", "", "",
     "print the classic usage text and end"},
    {"-help", O::flag, 0, 0, "", set_usage_requested, O::task_information, "", "", "",
     "the same as -h"},
    {"--help", O::flag, 0, 0, "",
     [](run_settings& s, const char*, int64_t) { s.help_requested = true; },
     O::task_information, "", "", "", "print this text and end"},
    {"--version", O::flag, 0, 0, "", set_version_requested, O::task_information, "", "", "",
     "print the version and commit and end"},
    {"-r", O::number, 0, int32_max, "<num>", set_number<&run_settings::num_random_genomes>,
     O::task_genomes, "G", "", "20", "number of randomised genomes (0: the real counts alone)"},
    {"-lo", O::number, int32_min, int32_max, "<num>",
     [](run_settings& s, const char*, int64_t v) { s.short_output = v == 0; },
     O::task_outputs, "V", "any 32-bit number", "0",
     "0: the short layout; any other value: the long layout with every genome's count"},
    {"-rc", O::number, int32_min, int32_max, "<num>", set_number<&run_settings::reverse_complement>,
     O::task_words, "V", "any 32-bit number, or the list 0,1", "0",
     "non-zero: count both strands; only 1 gives the names the suffix _DNA_CODE; 0,1: both analyses"},
    {"-cec", O::flag, 0, 0, "",
     [](run_settings& s, const char*, int64_t) { s.create_empirical_codon_usage = true; },
     O::task_inputs, "", "", "off",
     "measure the codon frequencies from the exon file and write <cuf>_EMPIRICAL"},
    {"-prg", O::text, 0, 0, "<num>",
     [](run_settings& s, const char* v, int64_t) {
         // -prg takes whatever argument follows it, so the name stored here can be empty or the
         // text of another option.
         s.random_genome_filename = v;
         // Printing is switched on by the option's presence and not by its name, so the two
         // settings must be set together; an empty name still turns it on.
         s.print_random_genomes = true;
     },
     O::task_outputs, "NAME", "", "off", "append every randomised genome g to NAME_g.fas (g from 1)"},
    {"-gc", O::number, 1, 33, "<num>", set_number<&run_settings::genetic_code>,
     O::task_inputs, "N", "an NCBI code: 1 to 6, 9 to 16, 21 to 33", "",
     "take the codon groups of NCBI genetic code N instead of -cuf"},
    {"-chains", O::number, 1, int32_max, "<num>", set_number<&run_settings::chains>,
     O::task_chains, "K", "", "1", "make the randomised genomes with K independent chains"},
    {"-chain", O::number, 0, int32_max, "<num>",
     [](run_settings& s, const char*, int64_t v) {
         // The scan checks only 0 to int32_max. The bound K - 1 cannot stand in the row, because
         // -chains may come later on the command line than -chain.
         s.chain = static_cast<int32_t>(v);
         // 0 is itself a chain number, so the flag is what tells "-chain 0" from no -chain,
         // whatever value the field starts with.
         s.chain_given = true;
     },
     O::task_chains, "C", "0 to K - 1", "",
     "with -chains K, -seed T and -f BASE: make chain C alone and write BASE.part"},
    {"-threads", O::number, 1, int32_max, "<num>",
     [](run_settings& s, const char*, int64_t v) {
         s.threads = static_cast<int32_t>(v);
         // Without the option the count follows the machine's cores, so a number equal to that
         // count would not show whether the user chose it.
         s.threads_given = true;
     },
     O::task_chains, "T", "", "one per core", "threads in all; the chains take them first"},
    // The part files: every argument up to the next one that begins with
    // '-' (name a part beginning with '-' as ./-name).
    {"-merge", O::words, 0, 0, "<part files>",
     [](run_settings& s, const char* part, int64_t) {
         // The scan calls a words setter once with null for the option itself and then once for
         // each word. For "-merge a.part b.part -f out" the calls carry null, a.part and b.part,
         // and -f ends the list. "-merge" with nothing after it therefore sets merge and leaves
         // the list as it was.
         s.merge = true;
         // Null marks the option's own call and is no file name, so it must not be stored. Names
         // are appended in the order given, duplicates included, and a second -merge adds to the
         // list instead of replacing it.
         if (part != nullptr) s.merge_parts.push_back(part);
     },
     O::task_chains, "PART...", "", "",
     "merge the part files named into the twenty result files under -f"},
    {"-seed", O::number, INT64_MIN, INT64_MAX, "<num>",
     [](run_settings& s, const char*, int64_t v) {
         // The row spans the whole 64-bit range, so the scan refuses only what does not fit in 64
         // bits. The range in the help column is text and is not tested here.
         s.seed = v;
         // Zero and negative numbers are accepted as seeds, which leaves no number free to mean
         // that none was given; the flag carries that.
         s.seed_given = true;
     },
     O::task_genomes, "T", "-9438322819 to 8589980447, some beyond", "the clock",
     "seed as if the run had started at second T: same seed and inputs, same files"},
    {"-report", O::text, 0, 0, "<file.html>", set_text<&run_settings::report_filename>,
     O::task_report, "FILE.html", "", "off",
     "at the end also write the HTML report and its table FILE.tsv"},
    {"-from", O::text, 0, 0, "<result base name>", set_text<&run_settings::report_from>,
     O::task_report, "BASE", "", "",
     "with -report: report on the result files BASE_0_0 ... BASE_3_4 of an earlier run (BASE may "
     "be the run's -f value)"},
    // The samples of a study: every argument up to the next one that begins
    // with '-', as with -merge.
    {"-compare", O::words, 0, 0, "",
     [](run_settings& s, const char* base, int64_t) {
         // Set by the first call, the one with null, so a -compare without any base names can
         // still be recognised from the settings.
         s.compare = true;
         // Follows the same calling pattern as -merge: the null call adds nothing, and the bases
         // keep their command-line order, across repeated -compare options too.
         if (base != nullptr) s.compare_bases.push_back(base);
     },
     O::task_report, "BASE...", "", "",
     "with -report: compare the result files of several runs (a study) in one page and TSV (each "
     "BASE as -from takes it)"},
    {"-progress", O::flag, 0, 0, "", [](run_settings& s, const char*, int64_t) { s.progress = true; },
     O::task_terminal, "", "", "on a terminal",
     "the progress and summary lines on standard error even when it is no terminal"},
    {"-quiet", O::flag, 0, 0, "", [](run_settings& s, const char*, int64_t) { s.quiet = true; },
     O::task_terminal, "", "", "off",
     "leave out the per-record, per-exon and shuffle lines; headers, warnings and errors stay"},
    {"-checkpoint", O::text, 0, 0, "<file>", set_text<&run_settings::checkpoint_filename>,
     O::task_long_runs, "FILE", "", "off",
     "keep the run's state in FILE after every genome and every -checkpoint-every seconds"},
    {"-checkpoint-every", O::number, 1, int32_max, "<seconds>",
     [](run_settings& s, const char*, int64_t v) {
         s.checkpoint_every = static_cast<int32_t>(v);
         // Lets an explicit "-checkpoint-every 600" be told from the default of the same value,
         // for instance when the option is given without -checkpoint.
         s.checkpoint_every_given = true;
     },
     O::task_long_runs, "S", "", "600", "with -checkpoint: seconds between checkpoints in a genome"},
    {"-resume", O::flag, 0, 0, "",
     [](run_settings& s, const char*, int64_t) { s.resume = true; },
     O::task_long_runs, "", "", "off", "with -checkpoint: continue from FILE, which must exist"},
    {"--man", O::flag, 0, 0, "", set_man_requested, O::task_information, "", "", "", "print the manual page (roff) and end"},
    // Coding sequences from a genome and its annotation, in place of -i.
    {"-genome", O::text, 0, 0, "<genome FASTA>", set_text<&run_settings::genome_filename>,
     O::task_inputs, "FILE", "", "",
     "the genome FASTA (plain, gzip, or bgzip beside its .fai and .gzi) whose -annotation names "
     "the coding sequences; in place of -i"},
    {"-annotation", O::text, 0, 0, "<GFF3 or GTF>", set_text<&run_settings::annotation_filename>,
     O::task_inputs, "FILE", "", "",
     "with -genome: the GFF3 or GTF annotation (plain or gzip) whose CDS are counted"},
    {"-transcripts", O::text, 0, 0, "<longest|all|canonical>", set_text<&run_settings::transcripts>,
     O::task_inputs, "WHICH", "longest, all or canonical", "longest",
     "with -genome: the longest CDS of each gene, every transcript, or the gene's Ensembl_canonical "
     "or MANE_Select one (else its longest)"},
    {"-cds-check", O::text, 0, 0, "<default|strict|none>", set_text<&run_settings::cds_check>,
     O::task_inputs, "MODE", "default, strict or none", "default; none with -i",
     "drop a CDS of no whole number of codons, with a stop codon before its end or a letter that "
     "is no nucleotide code; strict: also one without start or final stop codon"},
    {"-one-per-gene", O::flag, 0, 0, "",
     [](run_settings& s, const char*, int64_t) { s.one_per_gene = true; },
     O::task_inputs, "", "", "off",
     "with -i: keep the longest CDS of each gene that Ensembl, GENCODE or NCBI name lines name"},
    {"-write-cds", O::text, 0, 0, "<file>", set_text<&run_settings::write_cds_filename>,
     O::task_outputs, "FILE", "", "off",
     "write the coding sequences the run takes as FASTA, named by transcript ID"},
};

}  // namespace

// Hands out the one table by reference. find_option and closest_option return pointers to its
// rows, which stay valid because the vector is const and is not resized. It is built during static
// initialisation, so other files' static initialisers must not rely on it.
const std::vector<option_row>& option_table() { return options; }

}  // namespace oligotally
