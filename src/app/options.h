// The command line: the option table and the scan that fills the run
// settings from the argument vector.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/settings.h"

namespace oligotally {

// The usage text printed by "-h" (no final newline).
extern const char* const usage_text;

// One option of the command line. The scan looks arguments up in a table of
// these; an option is one whole argument, matched byte for byte.
struct option_row {
    enum value_kind {
        flag,    // takes no value
        text,    // takes the next argument, whatever it holds
        number,  // takes the next argument as a whole number from min to max
        words,   // takes every following argument that does not begin with '-'
    };
    const char* name;
    value_kind kind;
    int64_t min;
    int64_t max;
    // The value's place holder in the missing-value line
    // "Error :need to correct <name> <placeholder> flag".
    const char* placeholder;
    // Applies the option: text is the value (nullptr for a flag, and for
    // the first call of a words option, which is then called once per
    // word); number is the value of a number option.
    void (*apply)(run_settings& s, const char* text, int64_t number);

    // What --help and the manual page say of the option.
    enum task_group {
        task_inputs,
        task_words,
        task_genomes,
        task_chains,  // chains and clusters
        task_long_runs,
        task_outputs,
        task_report,
        task_terminal,
        task_information,  // this help, the manual page, the version
    };
    task_group task;
    const char* value;         // the value's name ("FILE", "N"; "" for a flag)
    const char* range;         // the values taken ("1 to 15"; "" for any text)
    const char* default_text;  // what holds when the option is not given
    const char* help;          // one line: what the option does
};

// The setters of --version and --man, which the misspellings' suggestions
// leave out (option_table.cpp).
void set_version_requested(run_settings& s, const char*, int64_t);
void set_man_requested(run_settings& s, const char*, int64_t);

// The option table, and the row of an argument (nullptr when it is none).
const std::vector<option_row>& option_table();
const option_row* find_option(std::string_view argument);

// The known option closest to an unknown argument (a different case, a
// prefix of it, or a near miss), nullptr when none is close. "--version" is
// never offered, so that a mistyped option gets the line it got before
// "--version" was known.
const option_row* closest_option(std::string_view argument);

enum class scan_outcome {
    run,    // the settings are read; the run goes on
    usage,    // the usage text, --help or --man was printed; the run ends with status 0
    version,  // the version line was printed; the run ends with status 0
};

// Scans the argument vector after the invocation name. Every value is
// checked when it is taken; a value is never examined again as an option.
// "-h" ("-help") anywhere an option may stand prints the usage text and wins
// over everything else on the command line; so do, after it and in this
// order, "--help" (help_text), "--man" (man_page) and "--version". Otherwise the
// first unknown option, stray argument, missing or unusable value is
// thrown as run_error (status 2) after the whole vector is scanned, and
// nothing else is done.
scan_outcome process_input_args(int argc, const char* const* argv, run_settings& s);

}  // namespace oligotally
