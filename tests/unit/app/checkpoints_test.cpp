// Checkpoints: the checksum, the file format and its refusals, the atomic
// write under a kill before the rename, the class lists saved and restored
// mid-chain, and the signal handlers' clean-up of partial files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <random>
#include <string>
#include <vector>

#include "app/checkpoints.h"
#include "engine/chain_checkpoint.h"
#include "engine/random.h"
#include "engine/shuffle.h"
#include "io/checkpoint_file.h"
#include "app/stop_signals.h"
#include "io/codon_usage_file.h"
#include "util/error.h"
#include "util/output_file.h"
#include "unit_helpers.h"

namespace {

using namespace oligotally;

// ---------------------------------------------------------------- the file

checkpoint_data sample_data() {
    // Builds one checkpoint with a started chain and a waiting one, and gives the fields distinct
    // values so that two swapped fields show up in the round trip. The parts agree with one
    // another: the list sizes 2 and 1 add up to the three members, and two finished genomes with
    // three counts each make the six counts. Tests that change the number of finished genomes have
    // to resize the counts to match.
    checkpoint_data d;
    d.identity = {{"-i", "exons.fa"}, {"-s", "6"}, {"seed", "3847483648"}};
    d.prg_sizes = {120, -1, 0};
    chain_checkpoint c;
    c.chain = 0;
    c.genomes = 3;
    c.genomes_done = 2;
    c.round = 1;
    c.countdown = 4567;
    c.random.idum = 12345;
    c.random.idum2 = 678;
    c.random.iy = 9;
    for (int j = 0; j < 32; ++j) c.random.iv[j] = 1000 + j;
    c.random.position = 987654321;
    c.codes = {1, 2, 3, 63, 0};
    c.lists = {{7, 2}, {4100, 1}};
    c.members = {3, 9, 6};
    c.counts = {1, -2, 3, 4, 5, 6};
    c.marks = {{0, {2000000, 1}}, {2, {1000000, 0}}};
    d.chains.push_back(c);
    // A chain of several that had not started.
    chain_checkpoint later;
    // Chain 1 takes over at genome 3, where chain 0's three genomes (0 to 2) end. Its other fields
    // keep their initial values, which is what started() has to report as not started after
    // reading.
    later.chain = 1;
    later.first_genome = 3;
    later.genomes = 2;
    d.chains.push_back(later);
    return d;
}

// The status and message of reading path; status 0 when it reads.
std::pair<int, std::string> read_outcome(const std::string& path) {
    // Turns a refusal into a value, so a table of cases can compare status and message. A
    // different exception type is not caught here and fails the calling test instead of passing
    // for a refusal.
    try {
        read_checkpoint(path);
        return {0, ""};
    } catch (const run_error& e) {
        return {e.status, e.what()};
    }
}

// Compares field by field, so a failure names the field that was lost. The size checks on chains
// and marks are ASSERTs because the lines after them index into those vectors.
TEST(checkpoint_file, reads_back_what_was_written) {
    support::temp_dir dir;
    const std::string path = dir / "state.ckpt";
    const checkpoint_data d = sample_data();
    write_checkpoint(path, d);
    const checkpoint_data r = read_checkpoint(path);
    EXPECT_EQ(r.identity, d.identity);
    EXPECT_EQ(r.prg_sizes, d.prg_sizes);
    ASSERT_EQ(r.chains.size(), 2u);
    // A chain that has not started still has to keep its range of genomes, since a resumed run
    // needs to know which ones it owes.
    EXPECT_FALSE(r.chains[1].started());
    EXPECT_EQ(r.chains[1].first_genome, 3);
    EXPECT_EQ(r.chains[1].genomes, 2);
    const chain_checkpoint &a = r.chains[0], &b = d.chains[0];
    EXPECT_EQ(a.genomes, b.genomes);
    EXPECT_EQ(a.genomes_done, b.genomes_done);
    EXPECT_EQ(a.round, b.round);
    EXPECT_EQ(a.countdown, b.countdown);
    EXPECT_EQ(a.random.idum, b.random.idum);
    EXPECT_EQ(a.random.idum2, b.random.idum2);
    EXPECT_EQ(a.random.iy, b.random.iy);
    // The table is a plain C array, which EXPECT_EQ would compare by address, so its bytes are
    // compared instead.
    EXPECT_EQ(std::memcmp(a.random.iv, b.random.iv, sizeof a.random.iv), 0);
    EXPECT_EQ(a.random.position, b.random.position);
    EXPECT_EQ(a.codes, b.codes);
    EXPECT_EQ(a.lists, b.lists);
    EXPECT_EQ(a.members, b.members);
    EXPECT_EQ(a.counts, b.counts);
    ASSERT_EQ(a.marks.size(), 2u);
    EXPECT_EQ(a.marks[1].genome, 2);
    EXPECT_EQ(a.marks[1].mark.to_go, 1000000);
    EXPECT_EQ(a.marks[0].mark.rounds_left, 1);
    // The temporary file is renamed to the final name, so a completed write leaves nothing beside
    // the checkpoint.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// Starts from one good file and damages a single thing in each case. The expected texts also fix
// which check speaks first when several could.
TEST(checkpoint_file, damaged_files_are_refused_naming_the_file_and_the_fault) {
    support::temp_dir dir;
    const std::string path = dir / "state.ckpt";
    write_checkpoint(path, sample_data());
    const std::string good = support::read_file(path);
    struct damage {
        const char* what;
        std::string content;
        const char* expected;
    };
    // Flips one bit and leaves the length alone, so the length checks still pass and the damage
    // has to be found by the magic line or the checksum.
    auto flipped = [&](size_t at) {
        std::string s = good;
        s[at] = static_cast<char>(s[at] ^ 0x10);
        return s;
    };
    // The magic line fills bytes 0 to 21, so the version number starts at offset 22. The checksum
    // is not recomputed for these two copies, yet the message about the version is expected: the
    // reader has to look at the version before it verifies the checksum, or both would be reported
    // as corrupted.
    std::string version1 = good, version3 = good;
    version1[22] = 1;  // the layout before the chains' progress lines
    version3[22] = 3;
    // A short file and a changed file get different words: losing the last byte is "truncated",
    // changing it is "corrupted". A file of just the 22 magic bytes is recognised and then found
    // truncated, while an empty one is not recognised at all. Extra bytes are refused too, even
    // though the part before them is a whole checkpoint.
    const std::vector<damage> cases = {
        {"a byte of the magic line", flipped(3), "is not an oligotally checkpoint"},
        {"a byte of the identity", flipped(40), "is corrupted"},
        {"a byte of the counts", flipped(good.size() - 12), "is corrupted"},
        {"the checksum's last byte", flipped(good.size() - 1), "is corrupted"},
        {"the older format version", version1, "has format version 1, this build reads version 2"},
        {"a newer format version", version3, "has format version 3, this build reads version 2"},
        {"cut in the middle", good.substr(0, good.size() / 2), "is truncated"},
        {"its last byte missing", good.substr(0, good.size() - 1), "is truncated"},
        {"only the magic line", good.substr(0, 22), "is truncated"},
        {"empty", "", "is not an oligotally checkpoint"},
        {"a byte appended", good + "x", "bytes more than its header announces"},
    };
    for (const damage& c : cases) {
        // Writes over the same path for each case, so the file name expected in the message stays
        // the same.
        dir.write("state.ckpt", c.content);
        const auto [status, message] = read_outcome(path);
        EXPECT_EQ(status, status_bad_settings) << c.what;
        EXPECT_NE(message.find("checkpoint " + path + " "), std::string::npos) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find("refusing to resume"), std::string::npos) << message;
    }
}

// Dies at the worst moment, with the new content written but not yet in place. A child process
// does the dying so that the test process survives to look at the directory.
TEST(checkpoint_file, a_kill_before_the_rename_leaves_the_previous_checkpoint_whole) {
    support::temp_dir dir;
    const std::string path = dir / "state.ckpt";
    checkpoint_data first = sample_data();
    write_checkpoint(path, first);
    const std::string before = support::read_file(path);

    // The second state has one more finished genome, and its counts grow from 6 to 9 to keep three
    // per genome. The differing genomes_done, 2 against 3, later tells which state a file holds.
    checkpoint_data second = sample_data();
    second.chains[0].genomes_done = 3;
    second.chains[0].counts.resize(9, 7);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The hook is set after the fork, so it changes the child's copy and the parent's later
        // writes go through undisturbed. SIGKILL cannot be caught, so no handler or destructor
        // gets to tidy up.
        checkpoint_before_rename = [](const std::string&) { raise(SIGKILL); };
        write_checkpoint(path, second);
        // _exit ends the child without running the exit handlers and buffers inherited from the
        // parent. Getting here would make the child end normally, which the WIFSIGNALED check
        // below reports.
        _exit(0);  // not reached
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // The checkpoint is the first one, byte for byte, and verifies; the
    // complete temporary file beside it is never read.
    EXPECT_EQ(support::read_file(path), before);
    EXPECT_EQ(read_checkpoint(path).chains[0].genomes_done, 2);
    EXPECT_TRUE(std::filesystem::exists(path + ".tmp"));
    // Reading the temporary file by name succeeds, which shows that its content was finished
    // before the hook ran. A rename therefore puts a complete file in place.
    EXPECT_EQ(read_checkpoint(path + ".tmp").chains[0].genomes_done, 3);

    // The next write replaces the leftover temporary file.
    write_checkpoint(path, second);
    EXPECT_EQ(read_checkpoint(path).chains[0].genomes_done, 3);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// The seed gets special treatment: a difference counts when the user gave a seed, and is accepted
// otherwise. So 101 against a saved 100 passes with seed_given false and is refused with it true.
// A setting that the checkpoint lacks is refused as well, as the -chains row shows.
TEST(checkpoint_identity, names_the_first_setting_that_differs) {
    const run_identity saved = {{"-i", "exons.fa"}, {"-s", "6"}, {"seed", "100"}, {"-r", "20"}};
    struct row {
        run_identity now;
        bool seed_given;
        const char* expected;  // nullptr: accepted
    };
    const std::vector<row> rows = {
        {saved, true, nullptr},
        {{{"-i", "exons.fa"}, {"-s", "7"}, {"seed", "100"}, {"-r", "20"}}, false,
         "-s is \"6\" there, \"7\" here"},
        {{{"-i", "exons.fa"}, {"-s", "6"}, {"seed", "101"}, {"-r", "20"}}, false, nullptr},
        {{{"-i", "exons.fa"}, {"-s", "6"}, {"seed", "101"}, {"-r", "20"}}, true,
         "seed is \"100\" there, \"101\" here"},
        {{{"-i", "other.fa"}, {"-s", "6"}, {"seed", "100"}, {"-r", "20"}}, true,
         "-i is \"exons.fa\" there, \"other.fa\" here"},
        {{{"-i", "exons.fa"}, {"-s", "6"}, {"seed", "100"}, {"-r", "20"}, {"-chains", "1"}},
         true, "does not record -chains"},
    };
    for (const row& r : rows) {
        try {
            check_identity("c.ckpt", saved, r.now, r.seed_given);
            // Reached when nothing was thrown, so a row that expects a message fails here.
            EXPECT_EQ(r.expected, nullptr);
        } catch (const run_error& e) {
            // Has to stop the test when a row expected acceptance, because find() below must not
            // be given a null pointer.
            ASSERT_NE(r.expected, nullptr) << e.what();
            EXPECT_EQ(e.status, status_bad_settings);
            EXPECT_NE(std::string(e.what()).find("checkpoint c.ckpt"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find(r.expected), std::string::npos) << e.what();
        }
    }
}

// ---------------------------------------------------------------- random state

TEST(random_source_state, saved_and_restored_continues_the_stream_exactly) {
    // Positions before and after the shuffle table is filled.
    for (uint64_t consumed : {0u, 1u, 8u, 33u, 1000u, 5000u}) {
        random_source a(1700000000);
        for (uint64_t i = 0; i < consumed; ++i) a.next();
        // Saving is allowed here because next() alone leaves no deviates drawn ahead. With 0
        // consumed, this is the state of a source that has not produced anything yet.
        const random_source::state saved = a.saved();
        EXPECT_EQ(saved.position, consumed);
        std::vector<double> expected;
        for (int i = 0; i < 2000; ++i) expected.push_back(a.next());

        // Uses another seed and consumes one deviate first, so anything that restore() failed to
        // overwrite would send the stream elsewhere.
        random_source b(1);
        b.next();
        b.restore(saved);
        EXPECT_EQ(b.position(), static_cast<uint32_t>(consumed));
        std::vector<double> got;
        for (int i = 0; i < 2000; ++i) {
            if (i % 3 == 0) b.peek(5);  // drawing ahead changes nothing
            got.push_back(b.next());
        }
        EXPECT_EQ(got, expected) << "after " << consumed;
    }
}

// Deviates drawn ahead have moved the generator past the point the caller has reached, so a state
// saved then would skip them on resuming. The source throws instead, and callers must use up what
// they peeked at before saving.
TEST(random_source_state, cannot_be_saved_with_deviates_drawn_ahead) {
    random_source a(1700000000);
    a.peek(3);
    EXPECT_THROW(a.saved(), std::logic_error);
    // The first three calls hand out the peeked deviates and the fourth draws a new one. The
    // position is then 4 and not 7: it counts deviates handed out, and peeking does not add to it.
    for (int i = 0; i < 4; ++i) a.next();
    EXPECT_TRUE(a.nothing_ahead());
    EXPECT_EQ(a.saved().position, 4u);
}

// ---------------------------------------------------------------- class lists

// Exons of whole codons from a fixed pseudo-random stream, with runs of one
// codon so that some classes hold long lists.
exon_store sample_store(const codon_usage_table& table) {
    // The standard fixes the output of mt19937 for a given seed, but not that of the distribution
    // classes. Taking remainders of gen() therefore gives the same exons with every standard
    // library.
    std::mt19937 gen(99);
    std::vector<std::string> codons;
    for (int g = 0; g < amino_acid_groups; ++g)
        for (int j = 0; j < table.num_codons[g]; ++j) codons.emplace_back(table.codon[g][j]);
    exon_store store;
    for (int e = 0; e < 60; ++e) {
        std::string seq = "ATG";
        // Gives 20 to 59 rounds of the loop below. Each round adds one codon, and one round in ten
        // on average puts eight CAG codons before it.
        const int length = 20 + static_cast<int>(gen() % 40);
        for (int k = 0; k < length; ++k) {
            if (gen() % 10 == 0)
                for (int r = 0; r < 8; ++r) seq += "CAG";
            seq += codons[gen() % codons.size()];
        }
        seq += "TAA";
        store.add("exon" + std::to_string(e), seq);
    }
    return store;
}

const codon_usage_table& human_table() {
    // The file is read on the first call and the table then lives to the end of the process, so
    // callers may keep the reference.
    static codon_usage_table t = [] {
        codon_usage_table table{};
        read_codon_usage(std::string(EXAMPLES_DIR) + "/human.cu", table);
        return table;
    }();
    return t;
}

codon_group_map human_groups() {
    // The index map has to be filled from the table before the group map is made from it, and both
    // must come from the same table.
    letter_map index_map{};
    fill_index_map(human_table(), index_map);
    return make_codon_group_map(human_table(), index_map);
}

// A chain's state as the shuffle leaves it.
struct chain_run {
    random_source random;
    context_index index;
    std::vector<char> letters;
    // The chain works on its own copy of the letters and leaves the exon store alone, so several
    // chains can start from one store. The index is built from the unshuffled exons and is in step
    // with the letters as long as nothing but the shuffle or a restore changes them.
    chain_run(const exon_store& real, const codon_group_map& groups, int64_t seed)
        : random(seed), letters(real.genome) {
        build_context_index(real, groups, index);
    }
};

TEST(class_lists, saved_and_restored_mid_chain_then_n_attempts_end_as_a_run_never_saved) {
    const exon_store real = sample_store(human_table());
    const codon_group_map groups = human_groups();
    // (rounds, attempts per round): the pausable shuffle looks at its pause
    // every 4,096 attempts, so these pause at different places of a round,
    // in both rounds, and near a round's end.
    for (const auto& [rounds, per_round] :
         std::vector<std::pair<int64_t, uint64_t>>{{2, 5000}, {2, 9000}, {1, 30000}, {3, 4100}}) {
        SCOPED_TRACE(std::to_string(rounds) + " rounds of " + std::to_string(per_round));
        // The reference run goes through without a pause. The paused run below starts from the
        // same seed and has to reach the same end.
        chain_run never(real, groups, 1700000000);
        const shuffle_tally expected =
            shuffle_genome(0, rounds, per_round, never.random, never.index, real, never.letters);

        // Asked to stop from the start: it pauses at every chance; each time
        // its state is saved and put into a fresh chain over the real
        // exons, whose random source is first sent elsewhere in the stream.
        std::atomic<int> stop{1};
        // The pause refers to the local flag, which stays nonzero throughout, so the shuffle stops
        // each time it looks.
        const shuffle_pause pause{&stop, 0};
        auto run = std::make_unique<chain_run>(real, groups, 1700000000);
        // Position and tally live outside the chain and are passed on from call to call. The loop
        // carries them over in memory, while the rest of the state goes through the checkpoint
        // structure.
        shuffle_position pos{0, per_round};
        int pauses = 0;
        shuffle_tally tally;
        // A false result means paused and true means finished, so the body runs once for each
        // pause.
        while (!shuffle_genome(0, rounds, per_round, run->random, run->index, real, run->letters,
                               nullptr, nullptr, pos, pause, tally)) {
            ++pauses;
            chain_checkpoint state;
            save_class_lists(run->index, state);
            // Throws if deviates are still drawn ahead, so this line also requires the shuffle to
            // use them up before it pauses.
            state.random = run->random.saved();
            // A different seed, and the 100 draws below, put the new source somewhere else, so the
            // random state must come from the checkpoint.
            auto next = std::make_unique<chain_run>(real, groups, 42);
            for (int i = 0; i < 100; ++i) next->random.next();
            restore_class_lists("x.ckpt", state, next->index, real, next->letters);
            next->random.restore(state.random);
            // Destroys the chain that was saved, so the next call can work with nothing but the
            // restored one.
            run = std::move(next);
        }
        // Without a pause the comparisons below would hold trivially, so at least one is required.
        EXPECT_GE(pauses, 1);
        EXPECT_EQ(tally.attempts, expected.attempts);
        EXPECT_EQ(tally.exchanges, expected.exchanges);
        EXPECT_EQ(tally.changed, expected.changed);

        // Both indexes are compared in their saved form. The order of members within a list
        // matters as well as the set, because later random picks depend on it.
        chain_checkpoint a, b;
        save_class_lists(never.index, a);
        save_class_lists(run->index, b);
        EXPECT_EQ(b.codes, a.codes);
        EXPECT_EQ(b.lists, a.lists);
        EXPECT_EQ(b.members, a.members);
        EXPECT_EQ(run->letters, never.letters);
        // The stream is at the same place too.
        EXPECT_TRUE(run->random.nothing_ahead());
        EXPECT_EQ(run->random.position(), never.random.position());
        // Position alone is a count, so one more draw from each source confirms that the
        // generators behind it agree.
        EXPECT_EQ(run->random.next(), never.random.next());
    }
}

// Each case changes one thing in a state that would otherwise be accepted, and the message has to
// name that kind of misfit.
TEST(class_lists, a_saved_state_that_does_not_fit_the_exons_is_refused) {
    const exon_store real = sample_store(human_table());
    const codon_group_map groups = human_groups();
    chain_run run(real, groups, 1700000000);
    shuffle_genome(0, 1, 5000, run.random, run.index, real, run.letters);
    chain_checkpoint good;
    save_class_lists(run.index, good);

    // Members 0 and `other` are of different classes; slot 0 (the first
    // exon's first codon) never moves.
    ASSERT_GE(good.lists.size(), 2u);
    // Members of the lists are stored one list after another, so the size of the first list is the
    // index of the second list's first member. In sample_data, sizes 2 and 1 would give index 2.
    const size_t other = good.lists[0].second;
    // Members are letter positions and codes holds one entry per codon, so dividing by 3 leads
    // from one to the other: member 9 belongs to slot 3.
    const uint32_t key = good.members[0] / 3;
    uint8_t foreign = 0;  // a codon of another amino acid than member 0's
    while (groups[foreign] == groups[good.codes[key]]) ++foreign;
    struct tamper {
        const char* what;
        std::function<void(chain_checkpoint&)> change;
        const char* expected;
    };
    const std::vector<tamper> cases = {
        {"an unmovable slot changed", [](chain_checkpoint& c) { c.codes[0] ^= 1; }, "never moves"},
        {"a codon of another amino acid", [&](chain_checkpoint& c) { c.codes[key] = foreign; },
         "another amino acid"},
        {"a member twice", [](chain_checkpoint& c) { c.members[1] = c.members[0]; }, "twice"},
        {"members of two classes exchanged",
         [&](chain_checkpoint& c) { std::swap(c.members[0], c.members[other]); },
         "another class's list"},
        {"a member dropped",
         [](chain_checkpoint& c) {
             c.members.pop_back();
             // Shortens the last list along with the members and removes it when it becomes empty.
             // Sizes and members then still agree with each other, so the misfit shows only
             // against the exons.
             if (--c.lists.back().second == 0) c.lists.pop_back();
         },
         "list members saved for"},
        {"a slot missing", [](chain_checkpoint& c) { c.codes.pop_back(); }, "codon slots saved"},
    };
    for (const tamper& t : cases) {
        chain_checkpoint bad = good;
        t.change(bad);
        // A new chain for each case, so that a restore refused halfway cannot influence the next
        // one.
        chain_run fresh(real, groups, 1);
        try {
            restore_class_lists("x.ckpt", bad, fresh.index, real, fresh.letters);
            ADD_FAILURE() << t.what << ": accepted";
        } catch (const run_error& e) {
            EXPECT_EQ(e.status, status_bad_settings);
            EXPECT_NE(std::string(e.what()).find("checkpoint x.ckpt does not fit these exons"),
                      std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(t.expected), std::string::npos)
                << t.what << ": " << e.what();
        }
    }
}

// ---------------------------------------------------------------- signals

TEST(stop_handlers, without_checkpoints_a_signal_leaves_no_partial_output_file) {
    support::temp_dir dir;
    const std::string written = dir / "result_0_0", appended = dir / "genome_1.fas";
    // The appended file has content before the tool opens it, and this content must survive the
    // clean-up.
    dir.write("genome_1.fas", "earlier records\n");
    for (const int sig : {SIGINT, SIGTERM}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Handlers are installed in the child, so the test process keeps its own.
            install_stop_handlers(false);
            output_file a, b;
            if (!a.open(written, "w") || !b.open(appended, "a")) _exit(3);
            a.write("half a result file");
            b.write(">randomized exon:half a rec");
            // Pushes the half-written text out of the stdio buffers, so there really are partial
            // contents on disk when the signal arrives.
            std::fflush(nullptr);
            raise(sig);
            _exit(4);  // not reached
        }
        int status = 0;
        waitpid(child, &status, 0);
        // After cleaning up, the process has to die of the signal itself and not exit with a code,
        // so a calling shell sees how it ended. Exit codes 3 and 4 would show up here as a normal
        // exit.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        // A file opened for writing is removed, while one opened for appending is cut back to its
        // 16 earlier bytes. The second turn of the loop relies on that, as it starts with the same
        // appended file.
        EXPECT_FALSE(std::filesystem::exists(written));
        EXPECT_EQ(support::read_file(appended), "earlier records\n");
    }
}

TEST(stop_handlers, with_checkpoints_the_first_signal_only_asks_to_stop_and_the_second_ends_at_once) {
    support::temp_dir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        install_stop_handlers(true);
        raise(SIGTERM);
        // The handler has returned and left the signal's number in stop_signal, where the running
        // work can find it. The distinct exit codes 5 and 6 tell which step went wrong.
        if (stop_signal.load() != SIGTERM) _exit(5);
        // A different signal from the first, so the status seen by the parent proves that the
        // second one ended the process.
        raise(SIGINT);
        _exit(6);  // not reached
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}

}  // namespace
