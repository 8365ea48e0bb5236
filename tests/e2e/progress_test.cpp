// What a run shows on a terminal: the progress line and the summary line on
// standard error (under a pseudo-terminal, or with -progress), and -quiet.
// Standard output stays byte for byte what it is without them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "fixtures.h"

namespace {

using e2e::lines_of;
using e2e::run_dir;

// The bundled example: 2,016,364 attempts a round, so the shuffle prints its
// lines at 2,000,000 and 1,000,000 attempts to go when those attempts exchange.
std::vector<std::string> example_args(const std::string& base) {
    return {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "2", "-r", "2", "-rs", "1",
            "-seed", "1700000000", "-f", base};
}

run_dir example_dir() { return run_dir(e2e::example_exons()); }

// Runs the binary under a pseudo-terminal (util-linux script): standard
// error is the terminal, standard output goes to out_name. Returns what the
// terminal showed.
std::string run_on_terminal(const run_dir& dir, const std::vector<std::string>& args,
                            const std::string& out_name) {
    std::string command = OLIGOTALLY_BIN;
    for (const std::string& a : args) command += " " + a;
    command += " > " + out_name;
    const std::string shell = "cd " + dir.path().string() + " && script -qec '" + command +
                              "' terminal.txt > /dev/null 2>&1 < /dev/null";
    EXPECT_EQ(std::system(shell.c_str()), 0) << shell;
    return dir.read("terminal.txt");
}

// Runs the binary under a pseudo-terminal with both standard output and
// standard error on it; returns what the terminal showed and sets status.
std::string run_with_both_on_terminal(const run_dir& dir, const std::vector<std::string>& args,
                                      int& status) {
    std::string command = OLIGOTALLY_BIN;
    for (const std::string& a : args) command += " " + a;
    const std::string shell = "cd " + dir.path().string() + " && script -qec '" + command +
                              "' terminal.txt > /dev/null 2>&1 < /dev/null";
    const int w = std::system(shell.c_str());
    status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    return dir.read("terminal.txt");
}

// The lines a terminal shows at the end for what was written to it: a
// carriage return goes back to the start of the line, ESC [ K erases from
// the cursor to the end of the line, a line feed ends the line. script's
// own first and last lines (and the blank line before its last) are left
// out.
std::vector<std::string> screen_lines(const std::string& shown) {
    std::vector<std::string> screen;
    std::string line;
    size_t cursor = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const char c = shown[i];
        if (c == '\r') {
            cursor = 0;
        } else if (c == '\n') {
            if (line.rfind("Script started", 0) != 0 && line.rfind("Script done", 0) != 0) screen.push_back(line);
            line.clear();
            cursor = 0;
        } else if (c == '\x1b' && shown.compare(i, 3, "\x1b[K") == 0) {
            line.resize(cursor);
            i += 2;
        } else {
            if (cursor < line.size()) line[cursor] = c;
            else line.push_back(c);
            ++cursor;
        }
    }
    if (!line.empty()) screen.push_back(line);
    while (!screen.empty() && screen.back().empty()) screen.pop_back();  // script's blank line
    return screen;
}

// Standard output and the progress line on one terminal: every output line
// stands on a line of its own, as it would without the progress line, and
// the summary ends the screen; no progress text is left joined to any line.
TEST(terminal, progress_line_and_standard_output_on_one_terminal) {
    if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script command";
    run_dir dir = example_dir();
    std::vector<std::string> args = example_args("plain");
    args[7] = "3";  // three genomes: the line is redrawn between many output lines
    const e2e::run_result plain = dir.run(args);
    ASSERT_EQ(plain.status, 0);
    int status = -1;
    const std::string shown = run_with_both_on_terminal(dir, args, status);
    ASSERT_EQ(status, 0) << shown.substr(0, 2000);
    EXPECT_NE(shown.find("\r[oligotally] "), std::string::npos) << "no progress line drawn";
    std::vector<std::string> screen = screen_lines(shown);
    ASSERT_FALSE(screen.empty());
    EXPECT_EQ(screen.back().rfind("[oligotally] Real time: ", 0), 0u) << screen.back();
    screen.pop_back();
    EXPECT_EQ(screen, lines_of(plain.out));
}

// Standard output into a file, standard error the terminal: a failure shows
// on the terminal, on a line of its own, and the file holds what it always
// held.
TEST(terminal, error_on_the_terminal_when_standard_output_goes_to_a_file) {
    if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script command";
    run_dir dir = example_dir();
    const std::vector<std::string> args = {"-i", "nope.fa", "-cuf", "codons.cu", "-f", "x"};
    const e2e::run_result plain = dir.run(args);
    ASSERT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "could not open fasta_filename: nope.fa: No such file or directory\n");
    EXPECT_EQ(plain.err, "oligotally: " + plain.out);
    std::vector<std::string> redirected = args;
    redirected.back() += " > log.txt";
    int status = -1;
    const std::vector<std::string> screen = screen_lines(run_with_both_on_terminal(dir, redirected, status));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(dir.read("log.txt"), plain.out);
    ASSERT_EQ(screen.size(), 2u);
    EXPECT_EQ(screen[0], "oligotally: could not open fasta_filename: nope.fa: No such file or directory");
    EXPECT_EQ(screen[1].rfind("[oligotally] Real time: ", 0), 0u) << screen[1];
    EXPECT_NE(screen[1].find("stopped with exit status 1"), std::string::npos) << screen[1];
    // Both on the terminal: the line is shown once.
    const std::vector<std::string> both = screen_lines(run_with_both_on_terminal(dir, args, status));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], "could not open fasta_filename: nope.fa: No such file or directory");
}

// The genome line is drawn as the chain phase begins, whatever the timer
// does, so that a run shorter than the redraw interval still shows it.
TEST(terminal, progress_line_under_a_pseudo_terminal) {
    run_dir dir = example_dir();
    const e2e::run_result plain = dir.run(example_args("plain"));
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");  // no terminal, no -progress: nothing on standard error
    if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script command";
    for (const bool flag : {true, false}) {
        std::vector<std::string> args = example_args("plain");
        if (flag) args.push_back("-progress");
        const std::string shown = run_on_terminal(dir, args, "out.txt");
        EXPECT_EQ(dir.read("out.txt"), plain.out) << "standard output changed";
        EXPECT_NE(shown.find("\r[oligotally] randomised genomes: genome "), std::string::npos) << shown;
        EXPECT_NE(shown.find(" of 2"), std::string::npos) << shown;
        EXPECT_NE(shown.find(" elapsed\x1b[K"), std::string::npos) << shown;
        // The summary ends it, on a line of its own.
        const size_t summary = shown.rfind("\r\x1b[K[oligotally] Real time: ");
        ASSERT_NE(summary, std::string::npos) << shown;
        const std::string last = shown.substr(summary);
        EXPECT_NE(last.find("; CPU: "), std::string::npos) << last;
        EXPECT_NE(last.find("; Peak RSS: "), std::string::npos) << last;
        EXPECT_NE(last.find(" attempts/s; 20 files written"), std::string::npos) << last;
        EXPECT_EQ(last.find("[oligotally] randomised genomes"), std::string::npos) << "line after the summary";
    }
}

TEST(terminal, progress_into_a_file_keeps_standard_output) {
    run_dir dir = example_dir();
    const e2e::run_result plain = dir.run(example_args("a"));
    std::vector<std::string> args = example_args("a");
    args.insert(args.end(), {"-progress", "-report", "a.html"});
    const e2e::run_result shown = dir.run(args);
    ASSERT_EQ(shown.status, 0) << shown.out;
    EXPECT_EQ(shown.out, plain.out);
    const std::vector<std::string> err = lines_of(shown.err);
    ASSERT_EQ(err.size(), 1u) << shown.err;  // one line, rewritten with carriage returns
    EXPECT_NE(err[0].find("\r\x1b[K[oligotally] Real time: "), std::string::npos);
    EXPECT_NE(err[0].find("; 22 files written"), std::string::npos) << err[0];
    // A failing run says so at the end.
    const e2e::run_result failed = dir.run({"-report", "x.html", "-from", "none", "-progress"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("0 files written; stopped with exit status 1\n"), std::string::npos) << failed.err;
}

TEST(terminal, quiet_leaves_out_exactly_the_record_exon_and_shuffle_lines) {
    const char* const left_out[] = {"Reading in fasta file, Exon # ", "Counting real exons, currently on exon # ",
                                    "Counting rand exons in rand genome # ", "Processing Random Genome #"};
    for (const bool chains : {false, true}) {
        run_dir dir = example_dir();
        std::vector<std::string> args = example_args("run");
        if (chains) args.insert(args.end(), {"-chains", "2", "-threads", "2"});
        const e2e::run_result loud = dir.run(args);
        ASSERT_EQ(loud.status, 0) << loud.out;
        args.push_back("-quiet");
        const e2e::run_result quiet = dir.run(args);
        ASSERT_EQ(quiet.status, 0) << quiet.out;
        std::string want;
        size_t dropped[4] = {0, 0, 0, 0};
        for (const std::string& line : lines_of(loud.out)) {
            bool drop = false;
            for (size_t k = 0; k < 4; ++k)
                if (line.rfind(left_out[k], 0) == 0) drop = true, ++dropped[k];
            if (!drop) want += line + "\n";
        }
        for (size_t k = 0; k < 4; ++k) EXPECT_GT(dropped[k], 0u) << left_out[k];  // the test sees each kind
        EXPECT_EQ(quiet.out, want);
        EXPECT_EQ(quiet.err, "");
    }
}

// -h at a terminal: standard output the classic text, byte for byte, and
// one line on standard error pointing to --help; on a terminal that both
// share, the classic text's last line is ended first.
TEST(terminal, h_on_a_terminal_points_to_help_on_standard_error) {
    if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script command";
    run_dir dir;
    const std::string note =
        "oligotally: the classic text of -h; --help lists every option with its range and "
        "default, --man prints the manual page";
    const std::string shown = run_on_terminal(dir, {"-h"}, "usage.txt");
    EXPECT_EQ(dir.read("usage.txt"), e2e::usage_text);
    const std::vector<std::string> alone = screen_lines(shown);
    ASSERT_FALSE(alone.empty()) << shown;
    EXPECT_EQ(alone.back(), note);
    int status = -1;
    const std::vector<std::string> both = screen_lines(run_with_both_on_terminal(dir, {"-h"}, status));
    EXPECT_EQ(status, 0);
    const std::vector<std::string> usage = e2e::lines_of(e2e::usage_text);
    ASSERT_GE(both.size(), 2u);
    EXPECT_EQ(both.back(), note);
    EXPECT_EQ(both[both.size() - 2], usage.back());
}

}  // namespace
