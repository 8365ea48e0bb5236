// The checkpoints of a run: the resume policy (what a checkpoint must match,
// the -prg files cut back) and the slots of its chains, written under a lock.
#include "app/checkpoints.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/word_counts.h"
#include "io/result_files.h"
#include "util/error.h"
#include "util/output_file.h"
#include "util/paths.h"

namespace oligotally {

namespace {

// Size of the file at path, -1 when there is none.
int64_t file_size_or_none(const std::string& path) {
    struct stat st {};
    // Any failure of stat counts as no file. An empty file gives 0, so it stays distinct from -1,
    // which the -prg size lists store for a file that is not there.
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

}  // namespace

void check_checkpoint_directory(const std::string& path) {
    // The checkpoints are written beside FILE: its directory must take them
    // before any work is done.
    const std::string dir = directory_of(path);
    // Making a file in a directory needs both write and search permission on it. errno is copied
    // first, because building the message could change it.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        const int err = errno;
        throw run_error(status_file_error, "Error: cannot write checkpoint " + path + " (in " +
                                               dir + "): " + std::strerror(err) +
                                               missing_directory_note(path));
    }
}

// Checks run from cheap to costly: the directory and the file's presence come before the identity,
// which checksums the inputs. plans must hold at least one chain, in genome order without gaps,
// since sizes are found by a genome's distance from first_genome_.
run_checkpoints::run_checkpoints(const run_settings& s, int64_t seed_state,
                                 const std::vector<chain_plan>& plans)
    : path_(s.checkpoint_filename), first_genome_(plans.front().first_genome) {
    // With checkpoints off the slots and places stay empty, so save, place and chain_of may be
    // called only when on() is true.
    if (!on()) return;
    check_checkpoint_directory(path_);
    const bool exists = file_size_or_none(path_) >= 0;
    if (exists && !s.resume)
        throw run_error(status_bad_settings,
                        "Error: checkpoint " + path_ +
                            " exists: add -resume to continue from it, or remove it to start "
                            "afresh");
    if (!exists && s.resume)
        throw run_error(status_bad_settings,
                        "Error: -resume: checkpoint " + path_ + " does not exist");
    data_.identity = make_run_identity(s, seed_state);
    places_.resize(plans.size());
    for (const chain_plan& p : plans) chain_ends_.push_back(p.first_genome + p.genomes);
    // The -prg files of this run's genomes: with -chain c the other genomes'
    // files are other chains' (maybe other jobs') to write.
    int32_t genomes = 0;
    // One size is kept per genome over all the chains: two chains of 5 genomes give 10 entries,
    // and with first genome 1 the file of genome 7 is entry 6.
    for (const chain_plan& p : plans) genomes += p.genomes;
    const size_t prg_files = s.print_random_genomes ? static_cast<size_t>(genomes) : 0;
    if (!s.resume) {
        data_.prg_sizes.assign(prg_files, -1);
        // A file may already stand here before its genome is made. Its size now, or -1 for none,
        // is what a resume from the first checkpoint cuts back to.
        for (size_t k = 0; k < prg_files; ++k)
            data_.prg_sizes[k] =
                file_size_or_none(random_genome_file_name(s, first_genome_ + static_cast<int>(k)));
        data_.chains.resize(plans.size());
        for (size_t i = 0; i < plans.size(); ++i) {
            data_.chains[i].chain = plans[i].chain;
            data_.chains[i].first_genome = plans[i].first_genome;
            data_.chains[i].genomes = plans[i].genomes;
        }
        written_sizes_ = data_.prg_sizes;
        return;
    }
    checkpoint_data saved = read_checkpoint(path_);
    // The identity is compared before the slots, so a checkpoint of another run is refused for
    // that reason and not for a mismatch in its chains.
    check_identity(path_, saved.identity, data_.identity, s.seed_given);
    auto refuse = [&](const std::string& why) {
        throw run_error(status_bad_settings, "Error: checkpoint " + path_ + " " + why +
                                                 "; refusing to resume from it");
    };
    if (saved.chains.size() != plans.size())
        refuse("holds " + std::to_string(saved.chains.size()) + " chains, this run makes " +
               std::to_string(plans.size()));
    const uint64_t cells = make_count_layout(run_analyses(s)).cells;
    for (size_t i = 0; i < plans.size(); ++i) {
        const chain_checkpoint& c = saved.chains[i];
        const chain_plan& plan = plans[i];
        // The range of genomes_done is tested before it is cast, and the cast comes before the
        // product so that this is taken in 64 bits. With 3 genomes done and 1000 cells, the slot
        // must hold 3000 counts. In a run of several chains, one not yet started must hold no
        // progress at all.
        if (c.chain != plan.chain || c.first_genome != plan.first_genome ||
            c.genomes != plan.genomes || c.genomes_done < 0 || c.genomes_done > c.genomes ||
            c.round < 0 || c.counts.size() != static_cast<uint64_t>(c.genomes_done) * cells ||
            (plans.size() > 1 && !c.started() &&
             (c.genomes_done != 0 || c.round != 0 || !c.marks.empty())))
            refuse("holds a chain that does not fit these settings");
        // Progress lines are saved only for several chains, and only for finished genomes and the
        // one in progress. With first genome 1 and 5 genomes, 2 done allows genomes 1 to 3; 5 done
        // allows 1 to 5, as the minimum stops at the last.
        for (const saved_mark& m : c.marks)
            if (plans.size() == 1 || m.genome < c.first_genome ||
                m.genome > c.first_genome + std::min(c.genomes_done, c.genomes - 1))
                refuse("holds a chain that does not fit these settings");
    }
    if (saved.prg_sizes.size() != prg_files) refuse("records another number of -prg files");
    // The saved state replaces data_ only after every check has passed, and resuming_ is set last.
    data_ = std::move(saved);
    written_sizes_ = data_.prg_sizes;
    resuming_ = true;
}

// chain_ends_ holds the genome just past each chain: ends 6 and 11 put genome 5 in chain 0 and
// genome 6 in chain 1. The last chain is not tested, so it also takes any genome beyond the end.
size_t run_checkpoints::chain_of(int g) const {
    for (size_t i = 0; i + 1 < chain_ends_.size(); ++i)
        if (g < chain_ends_[i]) return i;
    return chain_ends_.size() - 1;
}

void run_checkpoints::write_as_it_is() {
    std::lock_guard<std::mutex> lock(mutex_);
    write_checkpoint(path_, data_);
}

int32_t run_checkpoints::genomes_finished() const {
    int32_t n = 0;
    for (const chain_checkpoint& c : data_.chains) n += c.genomes_done;
    return n;
}

// Chains of 5 genomes starting at 1 and 6, with 5 and 2 done, give genome 8. A later chain may be
// further on than the one found here.
int32_t run_checkpoints::resume_genome() const {
    for (const chain_checkpoint& c : data_.chains)
        if (c.genomes_done < c.genomes) return c.first_genome + c.genomes_done;
    const chain_checkpoint& last = data_.chains.back();
    return last.first_genome + last.genomes;
}

void run_checkpoints::cut_back_random_genome_files(const run_settings& s) {
    if (!resuming_) return;
    // Each file is opened once, without following a link, and cut back
    // through that descriptor: a link at a -prg name is refused (status 1)
    // before any file is changed, and nothing outside the output place is
    // ever cut.
    std::vector<file_in_place> files(data_.prg_sizes.size());
    // Closes the descriptors on every way out, including the throws below.
    struct closer {
        std::vector<file_in_place>& files;
        ~closer() {
            for (file_in_place& f : files)
                if (f.fd >= 0) ::close(f.fd);
        }
    } close_them{files};
    // First pass: every file is opened and checked, and none is changed, so a refusal at the last
    // file leaves the earlier ones as they were. A missing file passes only if it was recorded as
    // missing (-1).
    for (size_t k = 0; k < data_.prg_sizes.size(); ++k) {
        const int64_t want = data_.prg_sizes[k];
        const std::string name = random_genome_file_name(s, first_genome_ + static_cast<int>(k));
        files[k] = open_in_place(name, O_WRONLY);
        const file_in_place& f = files[k];
        if (f.fd < 0 && f.error != ENOENT)
            throw run_error(status_file_error, "Error: cannot cut -prg file " + name +
                                                   " back to its checkpointed size: it " +
                                                   (f.refusal != nullptr ? std::string(f.refusal)
                                                                         : std::strerror(f.error)) +
                                                   "; refusing to resume");
        const int64_t have = f.fd < 0 ? -1 : static_cast<int64_t>(f.st.st_size);
        if (want >= 0 && have < want)
            throw run_error(status_bad_settings,
                            "Error: -prg file " + name + " holds " +
                                (have < 0 ? std::string("nothing (it is missing)")
                                          : std::to_string(have) + " bytes") +
                                ", but checkpoint " + path_ + " recorded " +
                                std::to_string(want) + ": refusing to resume");
    }
    for (size_t k = 0; k < data_.prg_sizes.size(); ++k) {
        const int64_t want = data_.prg_sizes[k];
        const std::string name = random_genome_file_name(s, first_genome_ + static_cast<int>(k));
        const file_in_place& f = files[k];
        // A file recorded as -1 never matches a real size, so one that has appeared since goes on
        // to be removed. With 500 bytes recorded and 800 found, the last 300 are cut off.
        if (f.fd < 0 || static_cast<int64_t>(f.st.st_size) == want) continue;
        const bool done = want < 0 ? ::unlink(name.c_str()) == 0
                                   : ::ftruncate(f.fd, static_cast<off_t>(want)) == 0;
        if (!done)
            throw run_error(status_file_error, "Error: cannot cut -prg file " + name +
                                                   " back to its checkpointed size: " +
                                                   std::strerror(errno));
    }
}

// The size waits in written_sizes_ until this chain's own save. If another chain saves in between,
// the file still records the old size beside this chain's old slot, and the two agree on resume.
void run_checkpoints::random_genome_written(const run_settings& s, int g) {
    const size_t k = static_cast<size_t>(g - first_genome_);
    if (on() && g >= first_genome_ && k < written_sizes_.size())
        written_sizes_[k] = file_size_or_none(random_genome_file_name(s, g));
}

void run_checkpoints::save(size_t i, const chain_state& chain, const int32_t* counts,
                           uint64_t cells, int32_t genomes_done, const shuffle_position& pos) {
    chain_place& place = places_[i];
    // The slot is made outside the lock; only its exchange and the write are
    // under it.
    chain_checkpoint& c = place.scratch;
    {
        const chain_checkpoint& old = data_.chains[i];  // only this thread changes slot i
        c.chain = old.chain;
        c.first_genome = old.first_genome;
        c.genomes = old.genomes;
    }
    // The scratch slot still holds the state of an earlier save, so every field must be set anew;
    // one left out would be written with its old value.
    c.genomes_done = genomes_done;
    c.round = pos.round;
    c.countdown = pos.countdown;
    c.random = chain.random.saved();
    save_class_lists(chain.index, c);
    // The finished genomes' tables stay where the run counted them: no
    // genome before genomes_done changes again.
    c.counts = {};
    // The tables must stay at this address after the call: a save by another chain writes this
    // slot again.
    c.counts_in_place = counts;
    c.counts_in_place_size = static_cast<uint64_t>(genomes_done) * cells;
    c.tally = chain.tally;
    c.diagnostics = chain.diagnostics;
    c.previous_codes = chain.previous_codes;
    c.marks = place.finished_marks;
    // Once all the chain's genomes are done none is in progress, and the current lines are left
    // out.
    if (place.current_marks != nullptr && genomes_done < c.genomes)
        for (const shuffle_mark& m : *place.current_marks)
            c.marks.push_back({place.current_genome, m});
    std::lock_guard<std::mutex> lock(mutex_);
    // The swap keeps the time under the lock short and hands the old slot back as the next
    // scratch. Other threads see the slot either wholly old or wholly new.
    std::swap(data_.chains[i], c);
    // The chain's -prg files as they are now: written by this thread only.
    const chain_checkpoint& now = data_.chains[i];
    for (int32_t g = now.first_genome; g < now.first_genome + now.genomes; ++g) {
        const size_t k = static_cast<size_t>(g - first_genome_);
        if (k < written_sizes_.size()) data_.prg_sizes[k] = written_sizes_[k];
    }
    write_checkpoint(path_, data_);
}

void run_checkpoints::tables_in_place(size_t i, const int32_t* tables) {
    chain_checkpoint& c = data_.chains[i];
    // The size is taken before the slot's own copy is dropped, as it would otherwise be lost.
    c.counts_in_place_size = c.counts.size();
    c.counts_in_place = tables;
    c.counts = {};
}

}  // namespace oligotally
