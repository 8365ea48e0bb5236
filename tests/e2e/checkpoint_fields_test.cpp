// Checkpoints a run must not resume from although their checksum is right
// (fields out of range, as a hand-made or foreign file may hold them), and a
// run on a genetic code's groups (-gc) stopped and resumed.
#include <gtest/gtest.h>
#include <signal.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <random>

#include "fixtures.h"

namespace {

namespace fs = std::filesystem;
using e2e::run_dir;
using e2e::temp_dir;
using e2e::with;

// Whole codons of five amino acids from a fixed stream.
std::string generated_exons() { return e2e::five_amino_acid_exons(5); }

const std::vector<std::string> run_args = {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "4", "-r",
                                           "6", "-rs", "4", "-seed", "9", "-f", "run", "-prg",
                                           "genomes", "-quiet", "-checkpoint", "state.ckpt"};

// Starts a run that stops itself once it has finished `genomes` randomised
// genomes, so that a signal sent to it comes in the middle of its work.
e2e::started_run start_paused(const temp_dir& dir, const std::vector<std::string>& args, int genomes) {
    e2e::run_options opt;
    opt.pause_after = genomes;
    return e2e::start(dir.path(), args, opt);
}

// Every file of a directory but the inputs, by name.
std::map<std::string, std::string> outputs(const temp_dir& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.files())
        if (name != "exons.fa" && name != "codons.cu") files[name] = dir.read(name);
    return files;
}

// ------------------------------------------------------------ fields

// Where the fields of a checkpoint's first chain are, read from its layout:
// magic, version, body size, identity pairs, -prg sizes, chain count.
struct checkpoint_layout {
    size_t prg_sizes = 0;  // the first -prg size
    size_t chain = 0;      // the first chain's first field
};

checkpoint_layout layout_of(const std::string& bytes) {
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    size_t at = std::strlen("oligotally checkpoint\n") + 4 + 8;
    const uint32_t pairs = u32(at);
    at += 4;
    for (uint32_t i = 0; i < 2 * pairs; ++i) at += 4 + u32(at);
    checkpoint_layout l;
    const uint32_t prg = u32(at);
    l.prg_sizes = at + 4;
    at += 4 + 8 * static_cast<size_t>(prg) + 4;
    l.chain = at;
    return l;
}

// The bytes with a value put at an offset and the checksum made right again.
template <class T>
std::string patched(std::string bytes, size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size() - 4)));
    std::memcpy(bytes.data() + bytes.size() - 4, &crc, 4);
    return bytes;
}

struct damaged_field {
    const char* name;
    std::function<std::string(const std::string&, const checkpoint_layout&)> damage;
    std::string message;  // the refusal's start
};

void PrintTo(const damaged_field& c, std::ostream* os) { *os << c.name; }

class damaged_fields : public ::testing::TestWithParam<damaged_field> {};

// A checkpoint of a run stopped by SIGTERM inside genome 2 or later.
const std::string& stopped_checkpoint() {
    static const std::string bytes = [] {
        run_dir dir(generated_exons());
        e2e::started_run s = start_paused(dir, run_args, 2);
        EXPECT_TRUE(e2e::wait_until_paused(s));
        e2e::signal_paused(s, SIGTERM);
        EXPECT_EQ(e2e::finish(s).status, 128 + SIGTERM);
        return dir.read("state.ckpt");
    }();
    return bytes;
}

TEST_P(damaged_fields, a_resume_refuses_the_checkpoint_and_writes_nothing) {
    const damaged_field& c = GetParam();
    run_dir dir(generated_exons());
    const std::string& good = stopped_checkpoint();
    ASSERT_GT(good.size(), 100u);
    dir.write("state.ckpt", c.damage(good, layout_of(good)));
    const auto before = outputs(dir);
    const e2e::run_result r = dir.run(with(run_args, {"-resume"}));
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(e2e::lines_of(r.out).back().substr(0, c.message.size()), c.message) << r.out;
    EXPECT_EQ(outputs(dir), before);
}

// Offsets in a chain: chain, first genome, genomes, genomes done (4 bytes
// each), round, attempts left, then the random source (idum, idum2, iy,
// the 32 table entries, the stream position), then the codon codes' count
// and codes.
constexpr size_t genomes_done_at = 12, round_at = 16, countdown_at = 24, iy_at = 48, iv_at = 56,
                 codes_at = 56 + 32 * 8 + 8 + 8;

INSTANTIATE_TEST_SUITE_P(
    table, damaged_fields,
    ::testing::Values(
        damaged_field{"attempts_left_beyond_a_round",
                      [](const std::string& b, const checkpoint_layout& l) {
                          return patched(b, l.chain + countdown_at, uint64_t{1} << 62);
                      },
                      "Error: checkpoint state.ckpt does not fit this run (4611686018427387904 "
                      "switches to go in a round of "},
        damaged_field{"round_beyond_the_last",
                      [](const std::string& b, const checkpoint_layout& l) {
                          return patched(b, l.chain + round_at, int64_t{1000});
                      },
                      "Error: checkpoint state.ckpt does not fit this run (round 1000 of a genome "
                      "of 4 rounds)"},
        damaged_field{"more_genomes_done_than_made",
                      [](const std::string& b, const checkpoint_layout& l) {
                          return patched(b, l.chain + genomes_done_at, int32_t{7});
                      },
                      "Error: checkpoint state.ckpt is damaged: chain 0 has finished 7 of its 6 "
                      "genomes"},
        damaged_field{"random_output_beyond_its_generator",
                      [](const std::string& b, const checkpoint_layout& l) {
                          return patched(b, l.chain + iy_at, int64_t{2147483563});
                      },
                      "Error: checkpoint state.ckpt is damaged: chain 0's random source holds a "
                      "state its generator never reaches"},
        damaged_field{"random_table_entry_negative",
                      [](const std::string& b, const checkpoint_layout& l) {
                          return patched(b, l.chain + iv_at + 8 * 5, int64_t{-1});
                      },
                      "Error: checkpoint state.ckpt is damaged: chain 0's random source"},
        damaged_field{"prg_size_below_none",
                      [](const std::string& b, const checkpoint_layout& l) {
                          return patched(b, l.prg_sizes, int64_t{-5});
                      },
                      "Error: checkpoint state.ckpt is damaged: it records -5 bytes for -prg file 0"},
        damaged_field{"codon_code_beyond_the_codons",
                      [](const std::string& b, const checkpoint_layout& l) {
                          return patched(b, l.chain + codes_at, uint8_t{200});
                      },
                      "Error: checkpoint state.ckpt does not fit these exons (codon slot 0 holds no "
                      "codon code)"}),
    [](const auto& row) { return std::string(row.param.name); });

// ------------------------------------------------------------ -gc

// -gc takes the groups from the code's number, so the checkpoint identifies
// them by it: a run killed with kill -9 part way and resumed ends as the
// same run never stopped.
TEST(genetic_code_checkpoints, killed_and_resumed_ends_as_never_stopped) {
    std::vector<std::string> args = run_args;
    args[2] = "-gc";  // in place of -cuf codons.cu
    args[3] = "11";
    run_dir reference(generated_exons()), dir(generated_exons());
    const e2e::run_result straight = reference.run(args);
    ASSERT_EQ(straight.status, 0) << straight.out;

    e2e::started_run s = start_paused(dir, args, 3);
    ASSERT_TRUE(e2e::wait_until_paused(s));
    kill(s.pid, SIGKILL);
    EXPECT_EQ(e2e::finish(s).signal, SIGKILL);
    const e2e::run_result resumed = dir.run(with(args, {"-resume"}));
    ASSERT_EQ(resumed.status, 0) << resumed.out;
    EXPECT_NE(resumed.out.find("Resuming from checkpoint state.ckpt: genome "), std::string::npos);
    EXPECT_EQ(outputs(dir), outputs(reference));

    // Another code's run refuses the checkpoint.
    args[3] = "2";
    const e2e::run_result other = dir.run(with(args, {"-resume"}));
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(e2e::lines_of(other.out).back(),
              "Error: checkpoint state.ckpt is of another run: -gc is \"11\" there, \"2\" here; "
              "refusing to resume (run the command the checkpoint was made with, or remove it to "
              "start afresh)");
}

}  // namespace
