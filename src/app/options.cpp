// The command line: its scan against the option table (option_table.cpp).
#include "app/options.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "app/help.h"
#include "app/option_lists.h"
#include "app/version.h"
#include "util/error.h"
#include "util/terminal.h"

namespace oligotally {

namespace {

// ---------------------------------------------------------------- values

enum class number_read { ok, not_a_number, out_of_range };

// A whole number: an optional sign, then decimal digits, and nothing else.
number_read read_whole_number(std::string_view text, int64_t& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) negative = *first++ == '-';
    if (first == last) return number_read::not_a_number;
    // Digits only, so that from_chars sees no sign of its own.
    for (const char* p = first; p != last; ++p)
        if (*p < '0' || *p > '9') return number_read::not_a_number;
    uint64_t magnitude = 0;
    auto res = std::from_chars(first, last, magnitude);
    if (res.ec != std::errc() || magnitude > uint64_t{INT64_MAX} + (negative ? 1 : 0))
        return number_read::out_of_range;
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return number_read::ok;
}

std::string range_text(const option_row& row) {
    return std::string(row.name) + " takes a whole number from " + std::to_string(row.min) +
           " to " + std::to_string(row.max);
}

std::string missing_value_line(const option_row& row) {
    return std::string("Error :need to correct ") + row.name + " " + row.placeholder + " flag";
}

// The file options that came with checkpoints, reports and merges: their
// value is never empty and never another option (a mistyped command line
// would otherwise name a file "-resume", or switch the option off). The
// options of the original command line take whatever follows them.
bool names_a_file_to_check(const option_row& row) {
    for (const char* name : {"-checkpoint", "-report", "-from", "-genome", "-annotation", "-transcripts",
                             "-cds-check", "-write-cds"})
        if (std::strcmp(row.name, name) == 0) return true;
    return false;
}

// The options that take a list of values besides a single one, and where
// the list goes.
std::vector<int32_t>* list_of(run_settings& s, const option_row& row) {
    if (std::strcmp(row.name, "-s") == 0) return &s.word_lengths;
    if (std::strcmp(row.name, "-rc") == 0) return &s.strand_values;
    return nullptr;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The name without its leading dashes, lower case.
std::string bare(std::string_view s) {
    while (!s.empty() && s.front() == '-') s.remove_prefix(1);
    return lower(s);
}

// Edits (insert, delete, change, swap of neighbours) from a to b.
size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::string unknown_option_line(std::string_view arg) {
    std::string line = "Error: unknown option " + std::string(arg);
    if (const option_row* near = closest_option(arg))
        line += std::string(": did you mean ") + near->name + "?";
    return line;
}

}  // namespace


const option_row* find_option(std::string_view argument) {
    for (const option_row& row : option_table())
        if (argument == row.name) return &row;
    return nullptr;
}

const option_row* closest_option(std::string_view argument) {
    const std::string arg = bare(argument);
    if (arg.empty()) return nullptr;
    // The options added after the misspellings' lines were fixed are never
    // offered, so that those lines stay what they were.
    auto offered = [](const option_row& row) {
        return row.apply != set_version_requested && row.apply != set_man_requested;
    };
    // The same name in another case or with other dashes ("-S", "--numexons").
    for (const option_row& row : option_table())
        if (offered(row) && arg == bare(row.name)) return &row;
    // A near miss: at most one edit in every two letters of the name
    // ("-seeed", "-numexon", "-cfu"), so that no one-letter name is offered
    // for an unrelated letter.
    const option_row* best = nullptr;
    size_t best_distance = SIZE_MAX;
    for (const option_row& row : option_table()) {
        if (!offered(row)) continue;
        const std::string name = bare(row.name);
        const size_t d = edit_distance(arg, name);
        if (d <= name.size() / 2 && d < best_distance) {
            best = &row;
            best_distance = d;
        }
    }
    if (best != nullptr) return best;
    // The longest name the argument begins with ("-s8", "--size", "-random").
    size_t best_len = 0;
    for (const option_row& row : option_table()) {
        if (!offered(row)) continue;
        const std::string name = bare(row.name);
        if (name.size() > best_len && arg.compare(0, name.size(), name) == 0) {
            best = &row;
            best_len = name.size();
        }
    }
    return best;
}

scan_outcome process_input_args(int argc, const char* const* argv, run_settings& s) {
    std::string refusal;  // the first problem found
    auto refuse = [&](std::string line) {
        if (refusal.empty()) refusal = std::move(line);
    };
    bool after_cec = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool word_after_cec_allowed = after_cec;
        after_cec = false;
        const option_row* row = find_option(arg);
        if (row == nullptr) {
            if (!arg.empty() && arg.front() == '-')
                refuse(unknown_option_line(arg));
            else if (!word_after_cec_allowed)  // "-cec 1" is passed over, as it always was
                refuse("Error: stray argument \"" + std::string(arg) +
                       "\": it is no option and no option's value");
            continue;
        }
        switch (row->kind) {
            case option_row::flag:
                row->apply(s, nullptr, 0);
                after_cec = std::strcmp(row->name, "-cec") == 0;
                break;
            case option_row::text:
                if (i + 1 >= argc) {
                    refuse(missing_value_line(*row) + ": " + row->name + " takes a value");
                    break;
                }
                if (names_a_file_to_check(*row)) {
                    const char* value = argv[i + 1];
                    if (value[0] == '\0') {
                        refuse(missing_value_line(*row) + ": " + row->name +
                               " takes a file name, not an empty value");
                        ++i;
                        break;
                    }
                    if (find_option(value) != nullptr) {
                        // Left to be read as the option it is.
                        refuse(missing_value_line(*row) + ": " + row->name + " is followed by " +
                               value + ", not by its value");
                        break;
                    }
                }
                row->apply(s, argv[++i], 0);
                break;
            case option_row::number: {
                if (i + 1 >= argc) {
                    refuse(missing_value_line(*row) + ": " + range_text(*row));
                    break;
                }
                const char* value = argv[++i];
                std::vector<int32_t>* list = list_of(s, *row);
                if (list != nullptr && is_list(value)) {
                    std::vector<int32_t> values;
                    const std::string why = read_list(*row, value, values);
                    if (why.empty()) *list = std::move(values);
                    else refuse(why);
                    break;
                }
                int64_t v = 0;
                const number_read got = read_whole_number(value, v);
                if (got == number_read::ok && v >= row->min && v <= row->max) {
                    row->apply(s, value, v);
                    if (list != nullptr) list->clear();  // the last value given holds
                }
                else if (got == number_read::not_a_number && find_option(value) != nullptr)
                    refuse(missing_value_line(*row) + ": " + row->name + " is followed by " +
                           value + ", not by its value; " + range_text(*row));
                else if (got == number_read::not_a_number)
                    refuse("Error: " + std::string(row->name) + " " + value +
                           ": not a whole number; " + range_text(*row));
                else
                    refuse("Error: " + std::string(row->name) + " " + value +
                           ": out of range; " + range_text(*row));
                break;
            }
            case option_row::words:
                row->apply(s, nullptr, 0);
                while (i + 1 < argc && argv[i + 1][0] != '-') {
                    if (argv[i + 1][0] == '\0')
                        refuse(missing_value_line(*row) + ": " + row->name +
                               " takes file names, not an empty value");
                    row->apply(s, argv[++i], 0);
                }
                break;
        }
    }
    if (s.usage_requested) {
        std::fputs(usage_text, stdout);
        // Someone at a terminal is shown the way to the full help, on
        // standard error alone: standard output keeps the classic bytes.
        // On the terminal standard output shares, the classic text's last
        // line (which has no line end) is ended on standard error first.
        if (isatty(STDERR_FILENO) == 1) {
            std::fflush(stdout);
            const std::string note =
                std::string(same_file(STDOUT_FILENO, STDERR_FILENO) ? "\n" : "") +
                std::string(stderr_prefix) +
                "the classic text of -h; --help lists every option with its range and default, "
                "--man prints the manual page\n";
            std::fputs(note.c_str(), stderr);
        }
        return scan_outcome::usage;
    }
    if (s.help_requested || s.man_requested) {
        const std::string text = s.help_requested ? help_text() : man_page();
        std::fwrite(text.data(), 1, text.size(), stdout);
        return scan_outcome::usage;
    }
    if (s.version_requested) {
        std::printf("%s\n", version_line());
        return scan_outcome::version;
    }
    if (!refusal.empty()) throw run_error(status_bad_settings, refusal);
    set_analyses(s);
    return scan_outcome::run;
}

}  // namespace oligotally
