// Checkpoints, end to end: runs killed at pseudo-random moments and resumed
// again and again, runs stopped by SIGINT or SIGTERM, checkpoints inside a
// genome, and the checkpoints a resume must refuse, each compared with an
// uninterrupted run byte for byte.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <thread>

#include "fixtures.h"

namespace {

namespace fs = std::filesystem;
using e2e::run_dir;
using e2e::temp_dir;
using e2e::with;

// About 18,000 letters of whole codons from a fixed pseudo-random stream,
// drawn from sixteen codons of five amino acids, so that classes hold tens
// of members and most attempts exchange: a genome's two rounds take a few
// hundredths of a second.
std::string generated_exons(int count = 60) {
    const std::vector<std::string> codons = {"GCT", "GCC", "GCA", "GCG", "AAA", "AAG",
                                             "GAA", "GAG", "CTT", "CTC", "CTA", "CTG",
                                             "TTA", "TTG", "TCT", "AGC"};
    std::mt19937 gen(2024);
    std::string text;
    for (int e = 0; e < count; ++e) {
        std::string seq = "ATG";
        const int length = 80 + static_cast<int>(gen() % 40);
        for (int k = 0; k < length; ++k) seq += codons[gen() % codons.size()];
        seq += "TGA";
        text += ">gene" + std::to_string(e) + "\n" + seq + "\n";
    }
    return text;
}

const std::vector<std::string> base_args = {"-i", "exons.fa", "-cuf", "codons.cu", "-r", "30",
                                            "-rs", "2", "-s", "4", "-seed", "1700000000",
                                            "-f", "run", "-prg", "genomes"};

// A report's page without what differs from run to run: the command line
// (a resume adds -checkpoint and -resume), the time and the memory.
std::string without_timing(const std::string& page) {
    static const std::regex cells("<td>(Command line|Time|Peak memory)</td><td>[^<]*</td>");
    return std::regex_replace(page, cells, "<td>$1</td><td></td>");
}

// Every file of a directory but the inputs and the checkpoint, by name (a
// report's page without its timing).
std::map<std::string, std::string> outputs(const temp_dir& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.files()) {
        if (name == "exons.fa" || name == "codons.cu" || name.rfind("state.ckpt", 0) == 0)
            continue;
        files[name] = dir.read(name);
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0)
            files[name] = without_timing(files[name]);
    }
    return files;
}

// Every file of a directory, by name.
std::map<std::string, std::string> all_files(const temp_dir& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.files()) files[name] = dir.read(name);
    return files;
}

// The uninterrupted run of an argument vector: its files and standard output.
struct reference_run {
    std::map<std::string, std::string> files;
    std::string out;
    double seconds = 0;
};

const reference_run& reference(const std::vector<std::string>& args, int exons = 60) {
    static std::map<std::vector<std::string>, reference_run> runs;
    const std::vector<std::string> key = with(args, {std::to_string(exons)});
    auto it = runs.find(key);
    if (it != runs.end()) return it->second;
    run_dir dir(generated_exons(exons));
    const auto t0 = std::chrono::steady_clock::now();
    e2e::run_result r = dir.run(args);
    reference_run ref;
    ref.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 0) << r.out;
    ref.files = outputs(dir);
    ref.out = r.out;
    return runs[key] = ref;
}

// A resumed run prints what a fresh one prints up to the chain, then one
// "Resuming from checkpoint" line (a genome to go on with, or the run had
// finished), then exactly what the uninterrupted run prints from that point
// on.
void expect_resumed_output(const std::string& resumed, const std::string& uninterrupted) {
    const size_t at = resumed.find("Resuming from checkpoint state.ckpt: ");
    ASSERT_NE(at, std::string::npos) << resumed.substr(0, 2000);
    const size_t after = resumed.find('\n', at) + 1;
    EXPECT_EQ(uninterrupted.substr(0, at), resumed.substr(0, at));
    const std::string rest = resumed.substr(after);
    ASSERT_LE(rest.size(), uninterrupted.size());
    EXPECT_EQ(uninterrupted.substr(uninterrupted.size() - rest.size()), rest);
    EXPECT_NE(rest.find("finished everything\n"), std::string::npos);
}

// Starts a run that stops itself once it has finished `genomes` randomised
// genomes (counted and checkpointed), so that a signal sent to it comes in
// the middle of its work on any machine; the caller checks that it paused.
e2e::started_run start_paused(const temp_dir& dir, const std::vector<std::string>& args, int genomes) {
    e2e::run_options opt;
    opt.pause_after = genomes;
    return e2e::start(dir.path(), args, opt);
}

// Every file of a directory but the inputs removed: a fresh start.
void remove_outputs(const temp_dir& dir) {
    for (const std::string& name : dir.files())
        if (name != "exons.fa" && name != "codons.cu") fs::remove(dir / name);
}

// Three chains of seven genomes (3, 2 and 2) in one process, on one thread
// or on three.
std::vector<std::string> several_chains(const char* threads, const char* rounds = "8") {
    return {"-i", "exons.fa", "-cuf", "codons.cu", "-r", "7", "-rs", rounds, "-s", "4",
            "-seed", "1700000002", "-f", "run", "-prg", "genomes", "-chains", "3",
            "-threads", threads};
}

class checkpoint_kill : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(checkpoint_kill, killed_at_a_dozen_pseudo_random_moments_and_resumed_ends_as_never_stopped) {
    const std::vector<std::string>& args = GetParam();
    const reference_run& ref = reference(args);
    run_dir dir(generated_exons());
    // Each run is killed where it stops itself after a pseudo-random number
    // of genomes (one to three of its own), on any machine at the same
    // place of the chain. A run that ends before its pause (it had fewer
    // genomes left) must have ended as the uninterrupted run did, and the
    // kills go on from a fresh start, until twelve runs have been killed.
    std::mt19937 gen(12);
    std::uniform_int_distribution<int> genomes(1, 3);
    int kills = 0;
    for (int runs = 0; kills < 12; ++runs) {
        ASSERT_LT(runs, 200) << "the runs kept ending before their kill";
        std::vector<std::string> run_args = with(args, {"-checkpoint", "state.ckpt"});
        const bool resumed = dir.exists("state.ckpt");
        if (resumed) run_args.push_back("-resume");
        e2e::started_run s = start_paused(dir, run_args, genomes(gen));
        if (e2e::wait_until_paused(s)) kill(s.pid, SIGKILL);
        const e2e::run_result r = e2e::finish(s);
        if (r.signal == SIGKILL) {
            ++kills;
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
        EXPECT_EQ(outputs(dir), ref.files);
        if (resumed) expect_resumed_output(r.out, ref.out);
        else EXPECT_EQ(r.out, ref.out);
        remove_outputs(dir);
    }
    const bool resumed = dir.exists("state.ckpt");
    std::vector<std::string> run_args = with(args, {"-checkpoint", "state.ckpt"});
    if (resumed) run_args.push_back("-resume");
    const e2e::run_result last = dir.run(run_args);
    ASSERT_EQ(last.status, 0) << last.out.substr(last.out.size() > 3000 ? last.out.size() - 3000 : 0);
    EXPECT_EQ(outputs(dir), ref.files);
    if (resumed) expect_resumed_output(last.out, ref.out);
    else EXPECT_EQ(last.out, ref.out);
}

INSTANTIATE_TEST_SUITE_P(runs, checkpoint_kill,
                         ::testing::Values(base_args, several_chains("1"), several_chains("3"),
                                           with(several_chains("3"), {"-s", "2-4", "-rc", "0,1"})),
                         [](const auto& row) {
                             return std::string(row.index == 0   ? "one_chain"
                                                : row.index == 1 ? "three_chains_one_thread"
                                                : row.index == 2 ? "three_chains_three_threads"
                                                                 : "three_chains_six_analyses");
                         });

TEST(checkpoint_kill_inside, checkpoints_inside_a_long_genome_every_second) {
    // One genome long enough for a checkpoint every second to come well
    // inside it: 400 rounds (about four seconds on the build machine, whose
    // chain made 100 rounds in just over the second of the first timed
    // checkpoint), or, where that takes less than two seconds, as many more
    // as make it last two and a half, measured. The kill comes after the
    // first timed checkpoint, which holds a round under way.
    std::vector<std::string> args = {"-i", "exons.fa", "-cuf", "codons.cu", "-r", "1",
                                     "-rs", "400", "-s", "4", "-seed", "1700000001",
                                     "-f", "run", "-prg", "genomes"};
    const double seconds = reference(args).seconds;
    if (seconds < 2.0) args[7] = std::to_string(static_cast<int>(std::ceil(400 * 2.5 / std::max(seconds, 0.01))));
    const reference_run& ref = reference(args);
    run_dir dir(generated_exons());
    e2e::started_run s =
        e2e::start(dir.path(), with(args, {"-checkpoint", "state.ckpt", "-checkpoint-every", "1"}));
    // The first checkpoint is the one before the chain, the second the
    // timed one; the wait ends too when the run has written its results.
    const auto done = [&] { return dir.exists("run_RESULTS_4_RNA_CODE_0_0"); };
    while (!dir.exists("state.ckpt") && !done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(done()) << "the run ended before its first checkpoint";
    const auto first = fs::last_write_time(dir / "state.ckpt");
    while (fs::last_write_time(dir / "state.ckpt") == first && !done())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(s.pid, SIGKILL);
    e2e::run_result killed = e2e::finish(s);
    ASSERT_EQ(killed.signal, SIGKILL) << "the run ended before its first checkpoint";

    e2e::run_result r = dir.run(with(args, {"-checkpoint", "state.ckpt", "-resume"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Resuming from checkpoint state.ckpt: genome 1 of 1, round "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("round 0, "), std::string::npos) << "the checkpoint came before any round";
    EXPECT_EQ(outputs(dir), ref.files);
    expect_resumed_output(r.out, ref.out);
}

TEST(checkpoint_finished, a_resume_of_a_finished_run_says_so_and_leaves_the_same_files) {
    // One chain and three (-prg, a report): the run ends, then the same
    // command with -resume finds every genome made, says so, and writes its
    // files again, byte for byte (the checkpoint and -prg files untouched).
    const std::vector<std::string> one = {"-i", "exons.fa", "-cuf", "codons.cu", "-r", "3",
                                          "-rs", "1", "-s", "3", "-seed", "1700000000",
                                          "-f", "run", "-prg", "genomes"};
    const std::vector<std::string> three = with(one, {"-chains", "3", "-threads", "2"});
    for (const auto& args : {one, three}) {
        run_dir dir(generated_exons(20));
        const std::vector<std::string> run_args =
            with(args, {"-checkpoint", "state.ckpt", "-report", "page.html"});
        const e2e::run_result first = dir.run(run_args);
        ASSERT_EQ(first.status, 0) << first.out;
        std::map<std::string, std::string> before = all_files(dir);
        before["page.html"] = without_timing(before["page.html"]);
        const e2e::run_result again = dir.run(with(run_args, {"-resume"}));
        ASSERT_EQ(again.status, 0) << again.out;
        EXPECT_NE(again.out.find("Resuming from checkpoint state.ckpt: the run had finished, all 3 "
                                 "randomised genomes made; its files are written again from the "
                                 "checkpoint\n"),
                  std::string::npos)
            << again.out;
        EXPECT_EQ(again.out.find(" of 3, "), std::string::npos) << again.out;
        std::map<std::string, std::string> after = all_files(dir);
        after["page.html"] = without_timing(after["page.html"]);
        EXPECT_TRUE(after == before);
        expect_resumed_output(again.out, first.out);
    }
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGPIPE: return "SIGPIPE";
        case SIGXFSZ: return "SIGXFSZ";
        default: return "another signal";
    }
}

struct signal_row {
    const char* name;
    std::vector<std::string> args;
    std::vector<int> signals;
    int pause_after;       // the signal comes once this many genomes are finished
    int exons = 60;        // of generated_exons
};

class checkpoint_signals_rows : public ::testing::TestWithParam<signal_row> {};

TEST_P(checkpoint_signals_rows, stopped_by_a_signal_checkpoints_says_so_and_resumes_exactly) {
    const signal_row& row = GetParam();
    const reference_run& ref = reference(row.args, row.exons);
    for (const int sig : row.signals) {
        SCOPED_TRACE(signal_name(sig));
        run_dir dir(generated_exons(row.exons));
        const std::vector<std::string> args = with(row.args, {"-checkpoint", "state.ckpt"});
        e2e::started_run s = start_paused(dir, args, row.pause_after);
        ASSERT_TRUE(e2e::wait_until_paused(s)) << e2e::finish(s).out.substr(0, 500);
        e2e::signal_paused(s, sig);
        e2e::run_result stopped = e2e::finish(s);
        ASSERT_EQ(stopped.status, 128 + sig) << stopped.out.substr(0, 500);
        const std::vector<std::string> lines = e2e::lines_of(stopped.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind(std::string("Stopped by ") + signal_name(sig) +
                                         ": checkpoint state.ckpt holds genome ",
                                     0),
                  0u)
            << lines.back();
        EXPECT_NE(lines.back().find("run the same command with -resume to continue"),
                  std::string::npos);
        EXPECT_FALSE(dir.exists("run_RESULTS_4_RNA_CODE_0_0"));

        // Records appended after the checkpoint (as by a run killed before
        // its next checkpoint) are cut off again, and a file that did not
        // exist then is removed.
        for (const std::string& name : dir.files())
            if (name.rfind("genomes_", 0) == 0)
                dir.write(name, dir.read(name) + ">randomized exon:extra\nATG\n");
        const std::string last =
            "genomes_" + *(std::find(row.args.begin(), row.args.end(), "-r") + 1) + ".fas";
        if (!dir.exists(last)) dir.write(last, ">randomized exon:extra\nATG\n");

        e2e::run_result r = dir.run(with(args, {"-resume"}));
        ASSERT_EQ(r.status, 0) << r.out.substr(0, 500);
        EXPECT_EQ(outputs(dir), ref.files);
        expect_resumed_output(r.out, ref.out);
        if (row.exons > 60) {
            EXPECT_NE(r.out.find("Processing Random Genome #6, "), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    rows, checkpoint_signals_rows,
    ::testing::Values(signal_row{"one_chain", base_args, {SIGINT, SIGTERM}, 2},
                      // The terminal gone, standard output's reader gone, the
                      // file size limit: each stops the run as SIGTERM does.
                      signal_row{"one_chain_other_stop_signals", base_args, {SIGHUP, SIGPIPE, SIGXFSZ},
                                 2},
                      signal_row{"three_chains_one_thread", several_chains("1"), {SIGTERM},
                                 2},
                      signal_row{"three_chains_three_threads", several_chains("3"), {SIGINT},
                                 2},
                      // 400 exons: a round of more than a million attempts,
                      // so every genome has a progress line, printed in
                      // genome order after the resume (with five genomes
                      // finished at the signal the sixth cannot have been
                      // printed: the first five of the run order would be).
                      signal_row{"three_chains_with_progress_lines", several_chains("3", "2"),
                                 {SIGTERM}, 5, 400},
                      signal_row{"three_chains_with_a_report",
                                 with(several_chains("2"), {"-report", "report.html"}), {SIGTERM},
                                 5},
                      // A burn-in is made once: the resumed chains go on
                      // from their saved state after it.
                      signal_row{"one_chain_with_a_burn_in", with(base_args, {"-burnin", "3"}),
                                 {SIGTERM}, 2},
                      signal_row{"three_chains_with_a_burn_in", with(several_chains("3"), {"-burnin", "2"}),
                                 {SIGTERM}, 2}),
    [](const ::testing::TestParamInfo<signal_row>& row) { return std::string(row.param.name); });

TEST(checkpoint_signals, a_part_of_several_chains_stopped_and_resumed_writes_the_same_part) {
    // Chain 1 of 3 makes genomes 11 to 20 (1-based): its -prg files and
    // part file, and no other chain's files, whatever a resume cuts back.
    const std::vector<std::string> args = with(base_args, {"-chains", "3", "-chain", "1"});
    const reference_run& ref = reference(args);
    run_dir dir(generated_exons());
    dir.write("genomes_1.fas", "another chain's file\n");
    e2e::started_run s = start_paused(dir, with(args, {"-checkpoint", "state.ckpt"}), 3);
    ASSERT_TRUE(e2e::wait_until_paused(s));
    e2e::signal_paused(s, SIGTERM);
    e2e::run_result stopped = e2e::finish(s);
    ASSERT_EQ(stopped.status, 128 + SIGTERM) << stopped.out.substr(0, 300);
    e2e::run_result r = dir.run(with(args, {"-checkpoint", "state.ckpt", "-resume"}));
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 500);
    std::map<std::string, std::string> expected = ref.files;
    expected["genomes_1.fas"] = "another chain's file\n";
    EXPECT_EQ(outputs(dir), expected);
    expect_resumed_output(r.out, ref.out);
}

TEST(checkpoint_signals, a_run_seeded_from_the_clock_resumes_with_the_seed_it_started_from) {
    // Three chains on one thread, without -seed, stopped while the second
    // makes its genomes: the third has not started and must take the seed
    // the stopped run planned for it, not one from the clock of the resume.
    // The run read the clock between t0 and t1, the seconds before it
    // started and once it paused: the resumed files are those of one of
    // "-seed t0" to "-seed t1".
    const std::vector<std::string> args = {"-i", "exons.fa", "-cuf", "codons.cu", "-r", "7",
                                           "-rs", "8", "-s", "4", "-f", "run", "-prg",
                                           "genomes", "-chains", "3", "-threads", "1"};
    run_dir dir(generated_exons());
    const int64_t t0 = static_cast<int64_t>(std::time(nullptr));
    e2e::started_run s = start_paused(dir, with(args, {"-checkpoint", "state.ckpt"}), 4);
    ASSERT_TRUE(e2e::wait_until_paused(s));
    const int64_t t1 = static_cast<int64_t>(std::time(nullptr));
    e2e::signal_paused(s, SIGTERM);
    e2e::run_result stopped = e2e::finish(s);
    ASSERT_EQ(stopped.status, 128 + SIGTERM) << stopped.out.substr(0, 300);
    // Past every second the run may have started in, so that a seed from
    // the clock of the resume would differ.
    while (static_cast<int64_t>(std::time(nullptr)) <= t1)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    e2e::run_result r = dir.run(with(args, {"-checkpoint", "state.ckpt", "-resume"}));
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 500);
    const std::map<std::string, std::string> resumed = outputs(dir);
    bool matched = false;
    for (int64_t t = t0; t <= t1 && !matched; ++t) {
        const reference_run& ref = reference(with(args, {"-seed", std::to_string(t)}));
        matched = ref.files == resumed;
    }
    EXPECT_TRUE(matched) << "the resumed run's files are those of no -seed from " << t0 << " to " << t1;
}

// Without checkpoints every stop signal ends the run as an error does: its
// result files never appear, its randomised exon files are cut back to what
// they held (or removed), no temporary or lock file stays, and one line on
// standard error says so; the process ends by the signal.
TEST(checkpoint_signals, without_checkpoints_a_signal_ends_the_run_as_an_error_does) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
        SCOPED_TRACE(signal_name(sig));
        run_dir dir(generated_exons());
        dir.write("genomes_1.fas", ">an earlier run's genome\nATG\n");
        e2e::started_run s = start_paused(dir, base_args, 2);
        ASSERT_TRUE(e2e::wait_until_paused(s));
        e2e::signal_paused(s, sig);
        e2e::run_result r = e2e::finish(s);
        EXPECT_EQ(r.signal, sig);
        EXPECT_EQ(r.err, std::string("oligotally: Stopped by ") + signal_name(sig) +
                             ": the files of this run were removed (the earlier ones kept)\n");
        EXPECT_EQ(dir.files(), (std::vector<std::string>{"codons.cu", "exons.fa", "genomes_1.fas"}));
        EXPECT_EQ(dir.read("genomes_1.fas"), ">an earlier run's genome\nATG\n");
    }
}

TEST(checkpoint_signals, a_checkpoint_directory_that_cannot_be_written_stops_the_run_at_once) {
    run_dir dir(generated_exons());
    e2e::run_result r = dir.run(with(base_args, {"-checkpoint", "missing/state.ckpt"}));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Error: cannot write checkpoint missing/state.ckpt (in missing): No such "
                         "file or directory; the directory missing is missing\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Reading in fasta file"), std::string::npos);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"codons.cu", "exons.fa"}));
}

TEST(checkpoint_genetic_code, a_run_of_a_code_without_codon_usage_file_checkpoints_and_resumes_only_under_its_code) {
    run_dir dir;
    const std::vector<std::string> args = {"-i", "exons.fa", "-gc", "11", "-r", "4", "-rs", "1", "-s", "3",
                                           "-seed", "9", "-quiet"};
    ASSERT_EQ(dir.run(with(args, {"-f", "plain"})).status, 0);
    e2e::run_result r = dir.run(with(args, {"-f", "kept", "-checkpoint", "state.ckpt"}));
    ASSERT_EQ(r.status, 0) << r.out;
    for (const std::string& name : e2e::result_names("plain_RESULTS_3_RNA_CODE"))
        EXPECT_EQ(dir.read("kept" + name.substr(5)), dir.read(name)) << name;
    r = dir.run({"-i", "exons.fa", "-gc", "2", "-r", "4", "-rs", "1", "-s", "3", "-seed", "9", "-f", "kept",
                 "-checkpoint", "state.ckpt", "-resume"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("is of another run: -gc is \"11\" there, \"2\" here"), std::string::npos) << r.out;
}

// A directory holding a run stopped by SIGTERM: inputs, checkpoint, -prg
// files.
const std::map<std::string, std::string>& stopped_run() {
    static const std::map<std::string, std::string> files = [] {
        run_dir dir(generated_exons());
        e2e::started_run s = start_paused(dir, with(base_args, {"-checkpoint", "state.ckpt"}), 3);
        EXPECT_TRUE(e2e::wait_until_paused(s));
        e2e::signal_paused(s, SIGTERM);
        e2e::run_result r = e2e::finish(s);
        EXPECT_EQ(r.status, 128 + SIGTERM) << r.out.substr(0, 300);
        return all_files(dir);
    }();
    return files;
}

struct refusal {
    const char* name;
    std::vector<std::string> args;                                  // the resuming command
    std::function<void(std::map<std::string, std::string>&)> damage;  // to the stopped run's files
    std::string expected;                                           // in the message
};

class checkpoint_refusal : public ::testing::TestWithParam<refusal> {};

TEST_P(checkpoint_refusal, is_refused_with_status_2_and_nothing_changes) {
    const refusal& c = GetParam();
    std::map<std::string, std::string> files = stopped_run();
    ASSERT_TRUE(files.count("state.ckpt"));
    c.damage(files);
    temp_dir dir;
    for (const auto& [name, content] : files) dir.write(name, content);
    e2e::run_result r = e2e::run(dir.path(), c.args);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    EXPECT_EQ(all_files(dir), files);  // inputs, checkpoint and -prg files untouched, nothing new
}

std::string flip(std::string s, size_t at) {
    s[at] = static_cast<char>(s[at] ^ 0x01);
    return s;
}

const std::vector<std::string> resume_args =
    with(base_args, {"-checkpoint", "state.ckpt", "-resume"});

INSTANTIATE_TEST_SUITE_P(
    rows, checkpoint_refusal,
    ::testing::Values(
        refusal{"corrupted_byte", resume_args,
                [](auto& f) { f["state.ckpt"] = flip(f["state.ckpt"], f["state.ckpt"].size() / 2); },
                "Error: checkpoint state.ckpt is corrupted: its checksum does not match"},
        refusal{"truncated", resume_args,
                [](auto& f) { f["state.ckpt"].resize(f["state.ckpt"].size() * 2 / 3); },
                "Error: checkpoint state.ckpt is truncated"},
        refusal{"other_exon_file", resume_args,
                [](auto& f) {
                    std::string& e = f["exons.fa"];
                    e[e.find("\nATG") + 5] = e[e.find("\nATG") + 5] == 'A' ? 'C' : 'A';
                },
                "Error: checkpoint state.ckpt is of another run: exon file is \""},
        refusal{"other_nmer_size",
                with(base_args, {"-s", "5", "-checkpoint", "state.ckpt", "-resume"}),
                [](auto&) {}, "is of another run: -s is \"4\" there, \"5\" here"},
        refusal{"other_analyses",
                with(base_args, {"-s", "4,5", "-checkpoint", "state.ckpt", "-resume"}),
                [](auto&) {}, "is of another run: -s is \"4\" there, \"4,5\" here"},
        refusal{"other_strands",
                with(base_args, {"-rc", "0,1", "-checkpoint", "state.ckpt", "-resume"}),
                [](auto&) {}, "is of another run: -rc is \"0\" there, \"0,1\" here"},
        refusal{"other_seed",
                with(base_args, {"-seed", "1700000005", "-checkpoint", "state.ckpt", "-resume"}),
                [](auto&) {}, "is of another run: seed is \""},
        refusal{"unknown_version", resume_args,
                [](auto& f) { f["state.ckpt"][22] = 9; },
                "has format version 9, this build reads version 2"},
        refusal{"old_version", resume_args,
                [](auto& f) { f["state.ckpt"][22] = 1; },
                "has format version 1, this build reads version 2"},
        refusal{"other_chains",
                with(base_args, {"-chains", "3", "-checkpoint", "state.ckpt", "-resume"}),
                [](auto&) {}, "is of another run: -chains is \"1\" there, \"3\" here"},
        refusal{"other_chains_and_threads",
                with(base_args, {"-chains", "2", "-threads", "2", "-checkpoint", "state.ckpt",
                                 "-resume"}),
                [](auto&) {}, "is of another run: -chains is \"1\" there, \"2\" here"},
        refusal{"not_asked_to_resume", with(base_args, {"-checkpoint", "state.ckpt"}),
                [](auto&) {}, "Error: checkpoint state.ckpt exists: add -resume to continue"},
        refusal{"nothing_to_resume", resume_args,
                [](auto& f) { f.erase("state.ckpt"); },
                "Error: -resume: checkpoint state.ckpt does not exist"},
        refusal{"resume_without_checkpoint", with(base_args, {"-resume"}), [](auto&) {},
                "Error: -resume needs -checkpoint <file>"},
        refusal{"burn_in_given_here_only",
                with(base_args, {"-burnin", "3", "-checkpoint", "state.ckpt", "-resume"}),
                [](auto&) {}, "is of another run: -burnin is \"0\" there, \"3\" here"},
        refusal{"random_genome_file_cut_short", resume_args,
                [](auto& f) { f["genomes_2.fas"].resize(f["genomes_2.fas"].size() - 10); },
                "Error: -prg file genomes_2.fas holds "}),
    [](const ::testing::TestParamInfo<refusal>& row) { return std::string(row.param.name); });

// A checkpoint made with a setting the resume leaves out names it, as it
// names one that differs.
TEST(checkpoint_refusal_rows, a_burn_in_left_out_of_the_resume_is_named) {
    run_dir dir(generated_exons());
    const std::vector<std::string> args = with(base_args, {"-checkpoint", "state.ckpt"});
    e2e::started_run s = start_paused(dir, with(args, {"-burnin", "2"}), 2);
    ASSERT_TRUE(e2e::wait_until_paused(s));
    e2e::signal_paused(s, SIGTERM);
    ASSERT_EQ(e2e::finish(s).status, 128 + SIGTERM);
    const std::map<std::string, std::string> before = all_files(dir);
    const e2e::run_result r = dir.run(with(args, {"-resume"}));
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("Error: checkpoint state.ckpt is of another run: -burnin is \"2\" there, "
                         "\"0\" here; refusing to resume"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(all_files(dir), before);
}

// A link at a -prg name that a resume cuts back is refused (status 1) before
// any file is cut, and the file it leads to, outside the output place, keeps
// every byte: a symbolic link is never followed, a hard link's other name
// never changed.
TEST(checkpoint_refusal_rows, a_link_at_a_prg_name_is_refused_and_its_file_kept) {
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        temp_dir dir, outside;
        for (const auto& [name, content] : stopped_run()) dir.write(name, content);
        // Longer than the recorded size, so that a cut would show.
        const std::string victim = outside.write("victim", dir.read("genomes_2.fas") + "the user's own\n");
        fs::remove(dir / "genomes_2.fas");
        if (hard)
            fs::create_hard_link(victim, dir / "genomes_2.fas");
        else
            fs::create_symlink(victim, dir / "genomes_2.fas");
        const std::string victim_bytes = outside.read("victim");
        const e2e::run_result r = e2e::run(dir.path(), resume_args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("Problem opening random_genome_fid genomes 2: genomes_2.fas: is a " +
                             std::string(hard ? "hard link" : "symbolic link")),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("Reading in fasta file"), std::string::npos) << r.out;
        EXPECT_EQ(outside.read("victim"), victim_bytes);
        EXPECT_FALSE(dir.exists("run_RESULTS_4_RNA_CODE_0_0"));
        EXPECT_EQ(dir.read("genomes_3.fas"), stopped_run().at("genomes_3.fas"));
    }
}

}  // namespace
