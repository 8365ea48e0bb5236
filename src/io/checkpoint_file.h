// Checkpoints: the state a run depends on, written atomically to a file, so
// that a stopped run continues from it and ends byte for byte like a run
// that was never stopped.
//
// The file holds, after a magic line and the format version, the run's
// identity (the exon file's and codon table's sizes and checksums and every
// setting, as name/value pairs), the size each randomised exon file had, and
// a list of chains; each chain holds its genome range and progress (genomes
// done, the round and attempts left of the genome in progress), its random
// source (generator state and stream position), every codon slot's code,
// every class list's members in list order, and the count tables of its
// finished genomes (and what the report records of them), and the shuffle
// progress lines of its genomes that a run of several chains prints later,
// in genome order. A chain that has not started holds no codon slot. A CRC-32 over
// everything before it ends the file. Numbers are little-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/chain_checkpoint.h"
#include "io/run_identity.h"
#include "model/settings.h"

namespace oligotally {

constexpr uint32_t checkpoint_version = 2;

struct checkpoint_data {
    run_identity identity;
    std::vector<int64_t> prg_sizes;  // per global genome: bytes of its -prg file, -1 none
    std::vector<chain_checkpoint> chains;
};

// Writes data to path atomically: to path + ".tmp" in the same directory,
// flushed and synced, then renamed over path, then the directory synced.
// Throws run_error (status 1, the file named) on any failure; path is then
// the previous checkpoint, untouched.
void write_checkpoint(const std::string& path, const checkpoint_data& data);

// A test hook: called after the temporary file is complete and synced and
// before it is renamed over the checkpoint.
extern void (*checkpoint_before_rename)(const std::string& temporary);

// Reads and verifies the checkpoint at path: size, magic, version, checksum,
// then every length against what is left. Throws run_error (status 2, the
// file named, what is wrong) when it does not verify.
checkpoint_data read_checkpoint(const std::string& path);

// The seed recorded in the identity of the checkpoint at path, read from its
// head alone (the whole file is verified when the run resumes from it); no
// value when the file is missing or its head does not read as a checkpoint's.
// A resumed run that was seeded from the clock takes this seed, so that the
// chains that had not started yet get the seeds they would have had.
std::optional<int64_t> read_checkpoint_seed(const std::string& path);

}  // namespace oligotally
