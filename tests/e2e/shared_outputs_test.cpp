// Runs that share names with other runs, and runs killed while they write:
// a second process on the same output base, checkpoint or -prg base is
// refused and the first one's files are those of an undisturbed run; a kill
// at any moment of a merge leaves each file whole (the earlier run's or the
// new one), never a part; a link at an output name is replaced, its target
// untouched.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "fixtures.h"

namespace {

namespace fs = std::filesystem;
using e2e::run_dir;
using e2e::temp_dir;
using e2e::with;

// Whole codons of five amino acids from a fixed stream.
std::string generated_exons(int count = 60) { return e2e::five_amino_acid_exons(7, count); }

// Every regular file of a directory but the inputs, by name.
std::map<std::string, std::string> outputs(const temp_dir& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.files())
        if (name != "exons.fa" && name != "codons.cu" && name.rfind("p", 0) != 0)
            files[name] = dir.read(name);
    return files;
}

// Starts a run that stops itself once it has finished `steps` randomised
// genomes (a merge: once it has read its parts), holding its locks, so
// that another run started meanwhile meets them on any machine.
e2e::started_run start_paused(const temp_dir& dir, const std::vector<std::string>& args, int steps = 1) {
    e2e::run_options opt;
    opt.pause_after = steps;
    return e2e::start(dir.path(), args, opt);
}

// A lock file holding a process number: its run has locked its names.
bool locked(const temp_dir& dir, const std::string& lock_file) {
    return dir.exists(lock_file) && !dir.read(lock_file).empty();
}

// ------------------------------------------------------------ two at once

const std::vector<std::string> slow_run = {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "4",
                                           "-r", "6", "-rs", "6", "-seed", "11", "-quiet"};

struct pair_case {
    const char* name;
    std::vector<std::string> first;   // runs undisturbed
    std::vector<std::string> second;  // starts while the first holds its locks
    std::string first_lock;           // the first run's lock file of the output base
    std::string refusal;              // the second run's line starts so
    std::function<void(const temp_dir&)> prepare = nullptr;  // before both, and the reference
};

void PrintTo(const pair_case& c, std::ostream* os) { *os << c.name; }

class two_runs : public ::testing::TestWithParam<pair_case> {};

TEST_P(two_runs, the_second_is_refused_and_the_first_writes_what_it_writes_alone) {
    const pair_case& c = GetParam();
    run_dir reference(generated_exons()), dir(generated_exons());
    if (c.prepare) {
        c.prepare(reference);
        c.prepare(dir);
    }
    ASSERT_EQ(reference.run(c.first).status, 0);

    e2e::started_run first = start_paused(dir, c.first);
    ASSERT_TRUE(e2e::wait_until_paused(first)) << e2e::finish(first).out;
    EXPECT_TRUE(locked(dir, c.first_lock));
    const e2e::run_result second = e2e::run(dir.path(), c.second);
    kill(first.pid, SIGCONT);
    const e2e::run_result done = e2e::finish(first);
    EXPECT_EQ(done.status, 0) << done.out;
    EXPECT_EQ(second.status, 2) << second.out;
    const std::vector<std::string> lines = e2e::lines_of(second.out);
    ASSERT_EQ(lines.size(), 1u) << second.out;
    EXPECT_EQ(lines[0].substr(0, c.refusal.size()), c.refusal);
    // The process named is the first run.
    EXPECT_NE(lines[0].find("process " + std::to_string(first.pid) + " "), std::string::npos)
        << lines[0];
    EXPECT_EQ(outputs(dir), outputs(reference));
}

const std::vector<std::string> with_checkpoint =
    with(slow_run, {"-f", "out", "-prg", "rg", "-checkpoint", "ck", "-checkpoint-every", "1"});

// Parts of one run for the merges: chains 0 and 1 of two, each its own file
// (p0.part and p1.part; of another seed p2.part and p3.part).
void make_parts(const temp_dir& d, const std::string& seed = "11", int first = 0) {
    for (const int chain : {0, 1}) {
        std::string base = "p";
        base += std::to_string(first + chain);
        const e2e::run_result r = e2e::run(
            d.path(), with(slow_run, {"-rs", "2", "-s", "7", "-chains", "2", "-chain",
                                      std::to_string(chain), "-seed", seed, "-f", base}));
        ASSERT_EQ(r.status, 0) << r.out;
    }
}

// The checkpoint of a run stopped half way.
void stopped_checkpoint_run(const temp_dir& d) {
    e2e::started_run s = start_paused(d, with_checkpoint, 2);
    ASSERT_TRUE(e2e::wait_until_paused(s));
    e2e::signal_paused(s, SIGTERM);
    ASSERT_EQ(e2e::finish(s).status, 128 + SIGTERM);
}

const std::vector<std::string> merge_with_report = {"-merge", "p0.part", "p1.part", "-lo", "1",
                                                    "-f", "out", "-report", "rep.html"};

// The parts, and two earlier merges of them (e1 and e2) for a report from
// result files and a study.
void parts_and_two_merges(const temp_dir& d) {
    make_parts(d);
    for (const char* base : {"e1", "e2"})
        ASSERT_EQ(e2e::run(d.path(), {"-merge", "p0.part", "p1.part", "-f", base}).status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    table, two_runs,
    ::testing::Values(
        pair_case{"one_command_twice", with_checkpoint, with_checkpoint,
                  "out_RESULTS_4_RNA_CODE.lock",
                  "Error: output base out_RESULTS_4_RNA_CODE is in use by process "},
        pair_case{"one_checkpoint", with_checkpoint,
                  with(slow_run, {"-f", "other", "-checkpoint", "ck"}),
                  "out_RESULTS_4_RNA_CODE.lock",
                  "Error: checkpoint ck is in use by process "},
        pair_case{"one_prg_base", with_checkpoint,
                  with(slow_run, {"-f", "other", "-prg", "rg"}), "out_RESULTS_4_RNA_CODE.lock",
                  "Error: -prg base rg is in use by process "},
        pair_case{"two_resumes", with(with_checkpoint, {"-resume"}),
                  with(with_checkpoint, {"-resume"}), "out_RESULTS_4_RNA_CODE.lock",
                  "Error: output base out_RESULTS_4_RNA_CODE is in use by process ",
                  stopped_checkpoint_run},
        pair_case{"two_merges_of_other_parts",
                  {"-merge", "p0.part", "p1.part", "-lo", "1", "-f", "out", "-report", "rep.html"},
                  {"-merge", "p1.part", "p0.part", "-f", "out"}, "out_RESULTS_7_RNA_CODE.lock",
                  "Error: output base out_RESULTS_7_RNA_CODE is in use by process ",
                  [](const temp_dir& d) { make_parts(d); }},
        // Outputs beside the result files are locked as they are: the
        // measured codon usage table, the report page (with its TSV) of a
        // merge, a report from result files and a study.
        pair_case{"one_cec_table", with(slow_run, {"-f", "out", "-cec"}),
                  with(slow_run, {"-f", "other", "-cec"}), "out_RESULTS_4_RNA_CODE.lock",
                  "Error: -cec table codons.cu_EMPIRICAL is in use by process "},
        pair_case{"one_report_of_two_merges", merge_with_report, {"-merge", "p0.part", "p1.part", "-f", "other", "-report", "rep.html"},
                  "out_RESULTS_7_RNA_CODE.lock", "Error: report rep.html is in use by process ",
                  [](const temp_dir& d) { make_parts(d); }},
        pair_case{"one_report_of_a_merge_and_of_result_files", merge_with_report,
                  {"-report", "rep.html", "-from", "e1_RESULTS_7_RNA_CODE"}, "out_RESULTS_7_RNA_CODE.lock",
                  "Error: report rep.html is in use by process ", parts_and_two_merges},
        pair_case{"one_report_of_a_merge_and_a_study", merge_with_report,
                  {"-compare", "e1_RESULTS_7_RNA_CODE", "e2_RESULTS_7_RNA_CODE", "-report", "rep.html"},
                  "out_RESULTS_7_RNA_CODE.lock", "Error: report rep.html is in use by process ",
                  parts_and_two_merges}),
    [](const auto& row) { return std::string(row.param.name); });

// The chains of one run, started side by side as separate jobs, write their
// own genomes' files under one -prg base; a whole run beside them is refused.
TEST(two_runs, chains_share_a_prg_base_a_whole_run_does_not) {
    run_dir dir(generated_exons()), alone(generated_exons());
    ASSERT_EQ(alone.run(with(slow_run, {"-cec", "-f", "w"})).status, 0);
    // The measured codon usage table too: each chain writes it alike.
    const std::vector<std::string> chain = with(slow_run, {"-chains", "2", "-prg", "rg", "-cec"});
    std::vector<e2e::started_run> chains;
    for (const char* c : {"0", "1"}) {
        chains.push_back(start_paused(dir, with(chain, {"-chain", c, "-f", std::string("c") + c})));
        ASSERT_TRUE(e2e::wait_until_paused(chains.back()));
    }
    EXPECT_TRUE(dir.exists("rg.lock"));
    const e2e::run_result whole = e2e::run(dir.path(), with(slow_run, {"-prg", "rg", "-f", "w"}));
    for (const e2e::started_run& s : chains) {
        kill(s.pid, SIGCONT);
        EXPECT_EQ(e2e::finish(s).status, 0);
    }
    EXPECT_EQ(whole.status, 2) << whole.out;
    EXPECT_EQ(whole.out.rfind("Error: -prg base rg is in use by process ", 0), 0u) << whole.out;
    for (int g = 1; g <= 6; ++g) EXPECT_TRUE(dir.exists("rg_" + std::to_string(g) + ".fas")) << g;
    EXPECT_EQ(dir.read("codons.cu_EMPIRICAL"), alone.read("codons.cu_EMPIRICAL"));
    for (const std::string& name : dir.files())
        EXPECT_TRUE(name.find(".lock") == std::string::npos && name.find(".tmp") == std::string::npos) << name;
}

// ------------------------------------------------------------ kills

// A name -> contents map of what a merge writes.
using file_set = std::map<std::string, std::string>;

// kill -9 at twenty places spread over a merge with a report, and SIGTERM
// at ten, run over the files of an earlier merge: every output name holds
// the earlier file or the new one, whole; after kill -9 a temporary file may
// stay, and the next run replaces it.
TEST(kills, a_merge_killed_at_any_moment_leaves_each_file_whole) {
    run_dir dir(generated_exons());
    make_parts(dir);
    make_parts(dir, "12", 2);
    const std::vector<std::string> merge = {"-merge", "p0.part", "p1.part", "-lo", "1", "-f",
                                            "out", "-report", "rep.html"};
    // The earlier files: a merge of another run's parts under the same names.
    const std::vector<std::string> earlier_merge = {"-merge", "p2.part", "p3.part", "-f", "out",
                                                    "-report", "rep.html"};
    ASSERT_EQ(dir.run(merge).status, 0);
    const file_set fresh = outputs(dir);
    ASSERT_EQ(dir.run(earlier_merge).status, 0);
    const file_set earlier = outputs(dir);
    ASSERT_EQ(earlier.size(), 22u);
    for (const auto& [name, content] : earlier)
        ASSERT_TRUE(content != fresh.at(name)) << name << ": the two merges must differ";

    // Twenty places for kill -9, then ten for SIGTERM, which also takes the
    // temporary and lock files with it: at once, once the parts are read,
    // and where the merge stops itself after finishing or renaming its n-th
    // output file (22 files, 44 such places; a place past the last lets the
    // merge end). Every place, before the first write or after the last,
    // must leave whole files.
    int left_temporary = 0, between_renames = 0;
    for (int k = 0; k < 30; ++k) {
        const int sig = k < 20 ? SIGKILL : SIGTERM;
        const int place = k < 20 ? k : k - 20, places = k < 20 ? 20 : 10;
        e2e::run_options held;
        if (place == 1) held.pause_after = 1;
        if (place >= 2) held.pause_at_file = 1 + (place - 2) * 43 / (places - 3);
        e2e::started_run s = e2e::start(dir.path(), merge, held);
        if (place == 0) kill(s.pid, sig);
        else if (e2e::wait_until_paused(s)) e2e::signal_paused(s, sig);
        const e2e::run_result r = e2e::finish(s);
        if (sig == SIGTERM && r.status != 0) {
            EXPECT_EQ(r.signal, SIGTERM) << r.out;
            for (const std::string& name : dir.files()) {
                const std::string ext = fs::path(name).extension().string();
                EXPECT_TRUE(ext != ".tmp" && ext != ".lock") << name << " left after SIGTERM";
            }
        }
        int from_fresh = 0;
        for (const auto& [name, content] : outputs(dir)) {
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
                ++left_temporary;
                continue;
            }
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0) continue;
            ASSERT_TRUE(earlier.count(name)) << name;
            const bool is_fresh = content == fresh.at(name);
            EXPECT_TRUE(is_fresh || content == earlier.at(name))
                << "kill " << k << ": " << name << " holds " << content.size()
                << " bytes, neither file";
            from_fresh += is_fresh;
        }
        between_renames += from_fresh > 0 && from_fresh < 22;
        // The earlier files again for the next moment.
        ASSERT_EQ(dir.run(earlier_merge).status, 0);
    }
    // A whole merge after the kills replaces what they left.
    ASSERT_EQ(dir.run(merge).status, 0);
    EXPECT_TRUE(outputs(dir) == fresh);
    std::printf("30 kills: %d temporary files left, %d kills between two renames\n",
                left_temporary, between_renames);
    std::fflush(stdout);
}

// A study and a report from result files handle the stop signals as a run
// does: stopped while they write, they leave no temporary or lock file, no
// page and no TSV, and say so on standard error.
TEST(kills, a_study_or_a_report_from_files_stopped_by_a_signal_leaves_nothing) {
    run_dir dir(generated_exons());
    parts_and_two_merges(dir);
    const std::vector<std::vector<std::string>> commands = {
        {"-compare", "e1_RESULTS_7_RNA_CODE", "e2_RESULTS_7_RNA_CODE", "-report", "st.html"},
        {"-report", "st.html", "-from", "e1_RESULTS_7_RNA_CODE"}};
    int stopped = 0;
    for (const auto& command : commands)
        for (const int sig : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(command[0] + (sig == SIGTERM ? " SIGTERM" : " SIGHUP"));
            // Signalled once it has written its first file whole, before
            // that file is renamed onto its name.
            e2e::run_options held;
            held.pause_at_file = 1;
            e2e::started_run s = e2e::start(dir.path(), command, held);
            if (e2e::wait_until_paused(s)) e2e::signal_paused(s, sig);
            const e2e::run_result r = e2e::finish(s);
            if (r.status == 0) {
                fs::remove(dir / "st.html");
                fs::remove(dir / "st.tsv");
                continue;
            }
            ++stopped;
            EXPECT_EQ(r.signal, sig) << r.out;
            EXPECT_NE(r.err.find(std::string("oligotally: Stopped by ") + (sig == SIGTERM ? "SIGTERM" : "SIGHUP")),
                      std::string::npos)
                << r.err;
            for (const std::string& name : dir.files())
                EXPECT_TRUE(name.rfind("st.", 0) != 0) << name << " left behind";
        }
    std::printf("%d of 4 stopped while writing\n", stopped);
    std::fflush(stdout);
}

// ------------------------------------------------------------ links

struct link_case {
    const char* name;
    std::vector<std::string> args;
    std::string link;  // the output name made a link to victim.txt
};

void PrintTo(const link_case& c, std::ostream* os) { *os << c.name; }

class links : public ::testing::TestWithParam<link_case> {};

TEST_P(links, a_link_at_an_output_name_is_replaced_and_its_target_kept) {
    const link_case& c = GetParam();
    run_dir dir;
    dir.write("victim.txt", "the user's own file\n");
    fs::create_symlink("victim.txt", dir / c.link);
    const e2e::run_result r = dir.run(c.args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(dir.read("victim.txt"), "the user's own file\n");
    if (c.link.size() > 4 && c.link.compare(c.link.size() - 4, 4, ".tmp") == 0) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / c.link)));
    } else {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / c.link)));
        EXPECT_NE(dir.read(c.link), "the user's own file\n");
    }
}

const std::vector<std::string> small_run = {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "2",
                                            "-r", "2", "-seed", "3", "-f", "out", "-quiet"};

INSTANTIATE_TEST_SUITE_P(
    table, links,
    ::testing::Values(
        link_case{"result_file", small_run, "out_RESULTS_2_RNA_CODE_1_3"},
        link_case{"report_page", with(small_run, {"-report", "rep.html"}), "rep.html"},
        link_case{"report_table", with(small_run, {"-report", "rep.html"}), "rep.tsv"},
        link_case{"empirical_codon_usage", with(small_run, {"-cec"}), "codons.cu_EMPIRICAL"},
        link_case{"checkpoint_temporary", with(small_run, {"-checkpoint", "ck"}), "ck.tmp"}),
    [](const auto& row) { return std::string(row.param.name); });

// A link at a name the tool changes where it is (a randomised exon file it
// appends to, a lock file it writes its process number into) is refused
// with status 1 naming it, before any work: a symbolic link's target (a
// file of mode 600 outside the output place) is never copied, a hard link's
// file never written.
struct refused_link_case {
    const char* name;
    std::vector<std::string> args;
    std::string link;
    bool hard;
    std::string message;  // in standard output
};

void PrintTo(const refused_link_case& c, std::ostream* os) { *os << c.name; }

class refused_links : public ::testing::TestWithParam<refused_link_case> {};

TEST_P(refused_links, a_link_at_a_name_changed_in_place_is_refused_and_its_file_kept) {
    const refused_link_case& c = GetParam();
    run_dir dir;
    temp_dir outside;
    const std::string victim = outside.write("victim", "the user's own file\n");
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    if (c.hard)
        fs::create_hard_link(victim, dir / c.link);
    else
        fs::create_symlink(victim, dir / c.link);
    const e2e::run_result r = dir.run(c.args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(outside.read("victim"), "the user's own file\n");
    EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::hard_link_count(victim), c.hard ? 2u : 1u);
    for (const std::string& name : dir.files())
        EXPECT_TRUE(name == "exons.fa" || name == "codons.cu" || name == c.link) << name << " written";
}

INSTANTIATE_TEST_SUITE_P(
    table, refused_links,
    ::testing::Values(
        refused_link_case{"symbolic_link_at_a_randomised_exon_file", with(small_run, {"-prg", "rg"}),
                          "rg_1.fas", false,
                          "Problem opening random_genome_fid rg 2: rg_1.fas: is a symbolic link"},
        refused_link_case{"hard_link_at_a_randomised_exon_file", with(small_run, {"-prg", "rg"}),
                          "rg_2.fas", true,
                          "Problem opening random_genome_fid rg 2: rg_2.fas: is a hard link"},
        refused_link_case{"hard_link_at_the_output_base_lock", small_run, "out_RESULTS_2_RNA_CODE.lock", true,
                          "Error: cannot make lock file out_RESULTS_2_RNA_CODE.lock for output base "
                          "out_RESULTS_2_RNA_CODE: it is a hard link"},
        refused_link_case{"symbolic_link_at_the_output_base_lock", small_run, "out_RESULTS_2_RNA_CODE.lock",
                          false,
                          "Error: cannot make lock file out_RESULTS_2_RNA_CODE.lock for output base "
                          "out_RESULTS_2_RNA_CODE: it is a symbolic link"},
        refused_link_case{"hard_link_at_the_checkpoint_lock", with(small_run, {"-checkpoint", "ck"}), "ck.lock",
                          true, "Error: cannot make lock file ck.lock for checkpoint ck: it is a hard link"},
        refused_link_case{"hard_link_at_the_prg_base_lock", with(small_run, {"-prg", "rg"}), "rg.lock", true,
                          "Error: cannot make lock file rg.lock for -prg base rg: it is a hard link"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
