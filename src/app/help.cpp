// --help and the manual page, from the option table.
#include "app/help.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "app/options.h"
#include "app/version.h"

namespace oligotally {

namespace {

// Renders the tool's own documentation twice from the same data, as wrapped plain text and as roff
// source. Both builders walk the task groups in order, pick each group's rows from option_table(),
// and take the bracketed notes from option_notes, so an option is described alike in both. Plain
// text passes through wrapped, which counts columns; roff text passes through an escaper, while
// markup is appended around it unescaped. Null fields of a row are read as empty text throughout.
// This sentence opens both texts after the tool's name, hence no capital and no full stop.
constexpr const char* summary =
    "count the nucleotide words of exons against randomised genomes that keep each codon's "
    "neighbours";

// What the tool does, for --help and the manual page's description.
constexpr const char* description[] = {
    "oligotally reads a set of exons (protein-coding DNA), counts every word of n letters in "
    "them by position block and frame class, and asks for each word whether it occurs more or "
    "less often than the amino-acid sequence and the codon usage alone would make it occur. To "
    "answer, it derives randomised genomes from the real one by a long chain of exchanges "
    "between synonymous codons that sit between the same two flanking codons, counts them in "
    "the same way, and writes for each word its real count, the mean and standard deviation of "
    "its random counts, an empirical p-value and a z-score: twenty result files, one per block "
    "and class.",
};

// The usual command lines.
constexpr const char* synopsis[] = {
    "-i FILE (-cuf FILE | -gc N) [option ...]",
    "-genome FASTA -annotation GFF3|GTF (-cuf FILE | -gc N) [option ...]",
    "-i FILE (-cuf FILE | -gc N) -chains K -chain C -seed T -f BASE [option ...]",
    "-merge PART ... -f NAME [-lo V] [-report FILE.html]",
    "-report FILE.html -from BASE",
    "-compare BASE ... -report FILE.html",
};

// The manual page's examples: what each does, then the command line, from a
// directory holding the bundled example (installed in
// PREFIX/share/doc/oligotally/examples).
constexpr const char* man_examples[][2] = {
    {"A run of the bundled example with its codon usage table: the twenty result files "
     "run/example_RESULTS_6_RNA_CODE_0_0 ... _3_4 and the report run/example.html with its "
     "table run/example.tsv.",
     "oligotally -i example_exons.fa -cuf human.cu -f run/example -quiet -report run/example.html"},
    {"The same exons under NCBI genetic code 1 in place of a codon usage table, 10 randomised "
     "genomes, a fixed seed (the same seed and inputs give the same files).",
     "oligotally -i example_exons.fa -gc 1 -r 10 -seed 1 -f run/code1 -quiet"},
    {"The report again from the result files alone, named by the run's -f value.",
     "oligotally -report run/again.html -from run/example"},
    {"A long run that checkpoints; stopped by SIGINT or SIGTERM (status 130 or 143), the same "
     "command with -resume goes on and ends with the files of a run never stopped.",
     "oligotally -i example_exons.fa -cuf human.cu -r 1000 -seed 7 -f run/long -checkpoint "
     "run/long.ckpt -quiet\n"
     "oligotally -i example_exons.fa -cuf human.cu -r 1000 -seed 7 -f run/long -checkpoint "
     "run/long.ckpt -quiet -resume"},
    {"Four chains, each a job of its own, then their merge: the files of one run with "
     "-chains 4.",
     "for c in 0 1 2 3; do oligotally -i example_exons.fa -cuf human.cu -r 8 -seed 1700000000 "
     "-chains 4 -chain $c -f run/part$c -quiet; done\n"
     "oligotally -merge run/part0.part run/part1.part run/part2.part run/part3.part -f "
     "run/merged"},
    {"A study of two samples' result files: one page and its table.",
     "oligotally -compare run/example run/code1 -report run/study.html"},
};

// The order of the sections in both texts. Rows are printed only under a group listed here, so a
// new task group needs an entry here as well as a heading in task_group_name; without the entry
// its options appear in neither text.
constexpr option_row::task_group groups[] = {
    option_row::task_inputs,    option_row::task_words,   option_row::task_genomes,
    option_row::task_chains,    option_row::task_long_runs, option_row::task_outputs,
    option_row::task_report,    option_row::task_terminal, option_row::task_information,
};

// A field of a row; a row written without its help fields has none.
std::string_view field(const char* text) { return text != nullptr ? text : ""; }

std::string name_and_value(const option_row& row) {
    std::string s = row.name;
    // An option that takes no value gets no trailing space, which keeps the padding worked out
    // from this string's length exact.
    if (!field(row.value).empty()) s.append(" ").append(field(row.value));
    return s;
}

// Text as roff shows it literally: backslashes and dashes escaped, and a
// line that would begin with a control character guarded.
std::string roff(std::string_view text) {
    std::string out;
    for (char c : text) {
        // A plain dash may be typeset as a hyphen, which a shell does not accept when an option is
        // copied from the page; the escaped one stays a minus sign.
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    // The guard is a zero-width escape, so a text starting with a full stop is printed instead of
    // being taken as a request. Only the start of the whole text is looked at: a text with line
    // feeds inside, like the two-command examples, must not begin a later line with a full stop or
    // an apostrophe.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// Where an option's text starts, and the width its lines keep to.
constexpr size_t help_indent = 24;
// The last column a line may fill, counted in bytes from the line's start with the indent
// included.
constexpr size_t help_width = 100;

// lead, then text broken at spaces into lines of help_width, the later
// ones indented to help_indent.
std::string wrapped(const std::string& lead, std::string_view text, size_t indent = help_indent) {
    std::string out = lead;
    size_t column = lead.size();
    // True while nothing of the text stands on the current line. The first word then follows the
    // lead or the indent directly, so the lead must bring its own spacing.
    bool line_empty = true;
    while (!text.empty()) {
        const size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        // Without a further space, the word above was all that remained, and the emptied text ends
        // the loop.
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        // The 1 is the space before the word. At column 95 a word of 4 letters still fits (95 + 1
        // + 4 = 100), and one of 5 moves to the next line. A word too long for any line is not
        // split: it gets a line to itself and runs over.
        if (!line_empty && column + 1 + word.size() > help_width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            line_empty = true;
        }
        if (!line_empty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        line_empty = false;
    }
    // The line feed is added even when the text is empty, so callers add another only where they
    // want a blank line.
    out += '\n';
    return out;
}

}  // namespace

// A row's own range text wins; only a number option without one has its range made from min and
// max. The default follows after a semicolon, or stands alone when there is no range, so
// "(required)" without a range gives just "required".
std::string option_notes(const option_row& row) {
    std::string range(field(row.range));
    if (range.empty() && row.kind == option_row::number)
        range = std::to_string(row.min) + " to " + std::to_string(row.max);
    std::string notes = range;
    const std::string_view d = field(row.default_text);
    if (!d.empty()) {
        if (!notes.empty()) notes += "; ";
        // "(required)" and the like stand as they are.
        if (d.front() == '(' && d.back() == ')') notes += d.substr(1, d.size() - 2);
        else notes += "default " + std::string(d);
    }
    return notes;
}

// The switch has no default label, so a compiler that checks switches over enums can point out a
// group added without a heading.
const char* task_group_name(option_row::task_group task) {
    switch (task) {
        case option_row::task_inputs: return "Inputs";
        case option_row::task_words: return "Words";
        case option_row::task_genomes: return "Randomised genomes";
        case option_row::task_chains: return "Chains and clusters";
        case option_row::task_long_runs: return "Long runs";
        case option_row::task_outputs: return "Outputs";
        case option_row::task_report: return "Report";
        case option_row::task_terminal: return "Terminal";
        case option_row::task_information: return "Help and version";
    }
    return "";
}

std::string help_text() {
    // Indent 0 brings continuation lines back to the left edge instead of the option column.
    std::string t = wrapped("oligotally: ", summary, 0) + "\n";
    const char* lead = "usage: ";
    for (const char* line : synopsis) {
        t += std::string(lead) + "oligotally " + line + "\n";
        // Seven spaces, as wide as "usage: ", line up the later command forms under the first.
        lead = "       ";
    }
    for (option_row::task_group g : groups) {
        t += '\n';
        t += task_group_name(g);
        t += '\n';
        // The whole table is walked once per group, so rows need not be sorted by task; within a
        // group they keep the table's order.
        for (const option_row& row : option_table()) {
            if (row.task != g) continue;
            std::string line = "  " + name_and_value(row);
            // Pads the name to the help column but leaves at least two spaces after it. A line of
            // 10 characters grows to 24; one of 30 grows to 32, its text starting there while
            // later lines still start at 24.
            line.resize(std::max<size_t>(line.size() + 2, help_indent), ' ');
            std::string what(field(row.help));
            const std::string notes = option_notes(row);
            // The notes join the text before it is wrapped, so a line may break inside the
            // brackets.
            if (!notes.empty()) what += " [" + notes + "]";
            t += wrapped(line, what);
        }
    }
    t += "\n";
    t += wrapped("Exit status: ",
                 "0 when the run ends normally, 1 when a file cannot be opened, read or written "
                 "or holds what the tool cannot use, 2 for settings a run cannot use, 128 + the "
                 "signal's number when a stop signal stopped it (130 SIGINT, 143 SIGTERM; also "
                 "SIGHUP, SIGPIPE, SIGXFSZ).",
                 0);
    return t;
}

std::string man_page() {
    std::string m;
    // The parts are views, often of temporary strings made by roff(). Those live until the end of
    // the calling statement, so they must be copied into m here and not be kept.
    auto put = [&m](std::initializer_list<std::string_view> parts) {
        for (std::string_view p : parts) m.append(p);
    };
    put({".TH OLIGOTALLY 1 \"\" \"", roff(version_line()), "\" \"User Commands\"\n"});
    put({".SH NAME\noligotally \\- ", roff(summary), "\n.SH SYNOPSIS\n"});
    bool first = true;
    for (const char* line : synopsis) {
        // Without a break request between them, roff would fill the command forms into one
        // paragraph.
        if (!first) put({".br\n"});
        first = false;
        // The request makes only its own line bold, so the arguments go on the next line in the
        // normal font.
        put({".B oligotally\n", roff(line), "\n"});
    }
    put({".SH DESCRIPTION\n"});
    for (const char* p : description) put({roff(p), "\n"});
    put({".SH OPTIONS\n"});
    for (option_row::task_group g : groups) {
        put({".SS ", roff(task_group_name(g)), "\n"});
        for (const option_row& row : option_table()) {
            if (row.task != g) continue;
            // After .TP the next line is the tag and the lines after it are the indented body, so
            // name and value must stay on one line. The font escapes stay outside roff(), which
            // would turn them into visible text.
            put({".TP\n\\fB", roff(row.name), "\\fR"});
            if (!field(row.value).empty()) put({" \\fI", roff(field(row.value)), "\\fR"});
            // The help text starts a fresh line, the place where the guard in roff() is needed.
            put({"\n", roff(field(row.help))});
            const std::string notes = option_notes(row);
            if (!notes.empty()) put({" [", roff(notes), "]"});
            put({"\n"});
        }
    }
    // From here on the text is roff written by hand and does not pass through roff(): dashes need
    // their backslash in the literal itself, and each entry is a .TP line, a tag line and a body.
    put({".SH \"EXIT STATUS\"\n"
         ".TP\n0\nthe run ended normally (also after \\-h, \\-\\-help, \\-\\-man and \\-\\-version)\n"
         ".TP\n1\na file could not be opened, read or written, or holds what the tool cannot "
         "use\n"
         ".TP\n2\nthe settings cannot be used\n"
         ".TP\n130, 143\nstopped by SIGINT or SIGTERM (128 + the signal's number; SIGHUP, SIGPIPE and "
         "SIGXFSZ stop it alike, with 129, 141 and 153): with \\-checkpoint, once the checkpoint "
         "is written (the same command with \\-resume goes on from it); without, the run ends "
         "by the signal itself, which a shell reports as the same number, after removing this "
         "run's files and locks\n"});
    put({".SH FILES\n"
         ".TP\n\\fIBASE\\fR_RESULTS_\\fIn\\fR_RNA_CODE_\\fIb\\fR_\\fIc\\fR\n"
         "the twenty result files of a run given \\-f BASE, one per position block b (0 to 3) "
         "and frame class c (0 to 4); _DNA_CODE with \\-rc 1; in the current directory without "
         "\\-f\n"
         ".TP\n\\fIFILE\\fR.html, \\fIFILE\\fR.tsv\nthe report of \\-report FILE.html "
         "(or FILE.htm) and its table\n"
         ".TP\n\\fIBASE\\fR.part\nthe part file of a chain (\\-chain c), read by \\-merge\n"
         ".TP\n\\fINAME\\fR_\\fIg\\fR.fas\nrandomised genome g of \\-prg NAME\n"
         ".TP\n\\fICODONS\\fR_EMPIRICAL\nthe codon usage the exons show (\\-cec)\n"
         ".TP\n\\fIFILE\\fR\nthe checkpoint of \\-checkpoint FILE\n"
         ".TP\n\\fIBASE\\fR.lock\nheld while a run writes under a base\n"
         ".TP\nPREFIX/share/doc/oligotally/\nthe README, the documentation and the bundled "
         "example (examples/example_exons.fa, examples/human.cu)\n"
         ".TP\nPREFIX/share/oligotally/workflow/\nthe Snakemake workflow (Snakefile, its "
         "config.yaml pointing at the installed binary and example, a Slurm profile)\n"});
    put({".SH EXAMPLES\n"});
    for (const auto& example : man_examples)
        put({".PP\n", roff(example[0]), "\n.PP\n.RS\n.nf\n", roff(example[1]), "\n.fi\n.RE\n"});
    // No-fill mode, set around each example's command above, keeps its line feeds, so the two
    // commands of an example stay on two lines.
    put({".SH NOTES\nEvery line the tool defines goes to standard output; an error or warning "
         "line is also written to standard error, prefixed \"oligotally: \", when standard "
         "error is another file than standard output.\n"});
    put({".SH \"SEE ALSO\"\n\\fBsnakemake\\fR(1) for the workflow; oligotally \\-\\-help for "
         "the options by task; the README and docs/ in PREFIX/share/doc/oligotally: the formats "
         "(formats.md), the report (report.md), studies (study.md), checkpoints "
         "(checkpoints.md), the statistics (statistics.md)\n"});
    return m;
}


}  // namespace oligotally
