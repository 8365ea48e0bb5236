// Checkpoint files: identity, serialisation, atomic write, verification.
#include "checkpoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "part_file.h"

// Numbers are copied between memory and file without swapping bytes, so a big-endian build would
// write files that others misread. It is stopped here at compile time.
static_assert(std::endian::native == std::endian::little,
              "checkpoint files are written in the machine's byte order, little-endian");

namespace oligotally {

namespace {

// Ends in a newline, so that printing the first line of a checkpoint shows what it is before the
// binary part begins.
constexpr char magic[] = "oligotally checkpoint\n";
// sizeof counts the closing NUL, which is not written: 22 bytes go to the file. With version and
// body size the head is 34 bytes.
constexpr size_t magic_size = sizeof magic - 1;
// magic, version (u32), body size (u64) ... body ... CRC-32 (u32)
constexpr size_t head_size = magic_size + 4 + 8;
// Together with the 34 bytes of the head this makes 38, the least a file must have before its
// header is read.
constexpr size_t crc_size = 4;

// Reads the whole file for its checksum, so that an input edited under the same name no longer
// matches the checkpoint.
std::string describe_file(const std::string& path) {
    const auto [size, crc] = file_checksum(path);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%llu bytes, CRC-32 %08x", static_cast<unsigned long long>(size),
                  static_cast<unsigned>(crc));
    return buf;
}

}  // namespace

// Lists name and value pairs that decide whether two runs are the same. check_identity looks
// values up by name, so names must be unique, and renaming or adding one makes existing
// checkpoints unusable.
run_identity make_run_identity(const run_settings& s, int64_t seed) {
    run_identity id;
    auto add = [&](const char* name, std::string value) { id.emplace_back(name, std::move(value)); };
    add("-i", s.fasta_filename);
    add("exon file", describe_file(s.fasta_filename));
    add("-cuf", s.codon_usage_filename);
    // With -gc the codon usage file may be left out; the code is then what
    // gives the codon groups.
    add("codon usage file", s.codon_usage_filename.empty() ? "none" : describe_file(s.codon_usage_filename));
    if (s.genetic_code != 0) add("-gc", std::to_string(s.genetic_code));
    add("-s", std::to_string(s.nmer_size));
    add("-r", std::to_string(s.num_random_genomes));
    add("-rs", std::to_string(s.random_switches));
    // Whether the option was given is recorded in words, so a default does not pass for the same
    // number given by hand.
    add("-numExons", s.numOfExons_given ? std::to_string(s.numOfExons) : "all records");
    add("-maxExon", s.maxExonLength_given ? std::to_string(s.maxExonLength) : "longest line");
    add("-rc", std::to_string(s.reverse_complement));
    add("-lo", s.short_output ? "short layout" : "long layout");
    add("-cec", s.create_empirical_codon_usage ? "on" : "off");
    add("-prg", s.print_random_genomes ? s.random_genome_filename : "off");
    add("-f", s.out_filename);
    add("-report", s.report_filename.empty() ? "off" : s.report_filename);
    // Recorded even when -seed was not given, so that the number the run started from can be read
    // back with identity_seed.
    add("seed", std::to_string(seed));
    add("-chains", std::to_string(s.chains));
    add("-chain", s.chain_given ? std::to_string(s.chain) : "all");
    return id;
}

// Returns 0 when no seed is recorded, which a caller cannot tell from a recorded seed of 0.
int64_t identity_seed(const run_identity& id) {
    for (const auto& [name, value] : id)
        if (name == "seed") return std::strtoll(value.c_str(), nullptr, 10);
    return 0;
}

// Throws at the first difference and returns quietly when the runs match. Codon groups are
// compared first, then each current setting by name, then the number of settings.
void check_identity(const std::string& path, const run_identity& saved, const run_identity& now,
                    bool seed_given) {
    // -gc is recorded only when given: its absence on either side is "off".
    auto code_of = [](const run_identity& id) -> std::string {
        for (const auto& [name, value] : id)
            if (name == "-gc") return value;
        return "off";
    };
    const std::string saved_code = code_of(saved), code = code_of(now);
    // Done ahead of the loop so that -gc on one side only is reported as "off" against a number,
    // and not as a setting that is missing.
    if (saved_code != code)
        throw run_error(status_bad_settings,
                        "Error: checkpoint " + path + " is of another run: -gc is \"" + saved_code +
                            "\" there, \"" + code +
                            "\" here; refusing to resume (run the command the checkpoint "
                            "was made with, or remove it to start afresh)");
    for (const auto& [name, value] : now) {
        // Without -seed the new run has no seed of its own to insist on, so a different number is
        // no reason to refuse.
        if (name == "seed" && !seed_given) continue;
        auto it = std::find_if(saved.begin(), saved.end(),
                               [&wanted = name](const auto& p) { return p.first == wanted; });
        if (it == saved.end())
            throw run_error(status_bad_settings, "Error: checkpoint " + path + " does not record " +
                                                     name + ": refusing to resume from it");
        if (it->second != value)
            throw run_error(status_bad_settings,
                            "Error: checkpoint " + path + " is of another run: " + name + " is \"" +
                                it->second + "\" there, \"" + value +
                                "\" here; refusing to resume (run the command the checkpoint "
                                "was made with, or remove it to start afresh)");
    }
    // By now each current name has been found in the saved list. A different size therefore means
    // that the checkpoint holds extra settings.
    if (saved.size() != now.size())
        throw run_error(status_bad_settings, "Error: checkpoint " + path +
                                                 " records settings this build does not know: "
                                                 "refusing to resume from it");
}

// ---------------------------------------------------------------- writing

void (*checkpoint_before_rename)(const std::string& temporary) = nullptr;

namespace {

// Buffered writes to a file descriptor with a running checksum; remembers
// the first error.
class checkpoint_writer {
public:
    // The buffer gets its full size once; bytes() flushes before it would outgrow this.
    explicit checkpoint_writer(int fd) : fd_(fd) { buf_.reserve(limit); }

    // The checksum takes in the data as it is handed over, before buffering, so it follows the
    // order of calls and not the order of system writes.
    void bytes(const void* data, size_t size) {
        if (size == 0) return;
        crc_ = crc_update(crc_, data, size);
        const char* p = static_cast<const char*>(data);
        // A block as large as the buffer gains nothing from being copied. What is buffered goes
        // out first, to keep the bytes in order.
        if (size >= limit) {
            flush();
            raw(p, size);
            return;
        }
        // With 1,048,000 bytes waiting, 1,000 more would pass the limit of 1,048,576, so the
        // buffer is emptied first.
        if (buf_.size() + size > limit) flush();
        buf_.insert(buf_.end(), p, p + size);
    }
    // Writes the value at the width of its type. The argument's type is thus part of the file
    // format: an int64_t where an int32_t stood would shift all that follows and make body_size
    // wrong.
    template <class T>
    void put(T v) {
        bytes(&v, sizeof v);
    }
    // A 32-bit length comes first and no closing NUL follows, so text with any bytes in it can be
    // read back.
    void text(const std::string& s) {
        put(static_cast<uint32_t>(s.size()));
        bytes(s.data(), s.size());
    }
    // The leading 64-bit number counts elements, not bytes. The elements are copied as they lie in
    // memory, so this suits plain numbers.
    template <class T>
    void array64(const std::vector<T>& v) {
        put(static_cast<uint64_t>(v.size()));
        bytes(v.data(), v.size() * sizeof(T));
    }
    // Has to be called once more after the last put: there is no destructor that would write what
    // is still buffered.
    void flush() {
        raw(buf_.data(), buf_.size());
        buf_.clear();
    }
    uint32_t checksum() const { return crc_; }
    int error() const { return error_; }

private:
    static constexpr size_t limit = 1 << 20;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped, and
    // repeats a call broken off by a signal. After a failure later calls write nothing, so that
    // one look at error() at the end is enough.
    void raw(const char* p, size_t size) {
        while (size > 0 && error_ == 0) {
            const ssize_t n = ::write(fd_, p, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                return;
            }
            p += n;
            size -= static_cast<size_t>(n);
        }
    }
    int fd_;
    std::vector<char> buf_;
    uint32_t crc_ = 0;
    int error_ = 0;
};

// Works out the size in advance, because the header that holds it is written before the body. It
// must agree with write_body byte for byte; a difference makes the reader refuse the file as
// truncated or too long.
uint64_t body_size(const checkpoint_data& d) {
    uint64_t n = 4;
    // The 8 stands for the two 32-bit lengths: the pair "-s" and "6" takes 8 + 2 + 1 = 11 bytes.
    for (const auto& [name, value] : d.identity) n += 8 + name.size() + value.size();
    n += 4 + 8 * d.prg_sizes.size() + 4;
    // The terms follow write_body's order: four 32-bit numbers, round, countdown, the generator's
    // 3 + 32 numbers and position, then the vectors with their counts and the three tallies. A
    // chain whose vectors are all empty takes 396 bytes.
    for (const chain_checkpoint& c : d.chains)
        n += 4 * 4 + 8 + 8 + 8 * (3 + 32) + 8 + 8 + c.codes.size() + 4 + 8 * c.lists.size() + 8 +
             4 * c.members.size() + 8 + 4 * c.counts.size() + 3 * 8 + 8 +
             20 * c.diagnostics.size() + 8 + c.previous_codes.size() + 8 + 12 * c.marks.size();
    return n;
}

// The order of these calls is the file format, and read_checkpoint repeats it. A field added here
// needs the same change there and in body_size, and a new checkpoint_version so that older files
// are turned away.
void write_body(checkpoint_writer& w, const checkpoint_data& d) {
    w.put(static_cast<uint32_t>(d.identity.size()));
    for (const auto& [name, value] : d.identity) {
        w.text(name);
        w.text(value);
    }
    w.put(static_cast<uint32_t>(d.prg_sizes.size()));
    // Unlike the arrays written with array64, these 64-bit sizes follow a 32-bit count.
    w.bytes(d.prg_sizes.data(), d.prg_sizes.size() * 8);
    w.put(static_cast<uint32_t>(d.chains.size()));
    for (const chain_checkpoint& c : d.chains) {
        w.put(c.chain);
        w.put(c.first_genome);
        w.put(c.genomes);
        w.put(c.genomes_done);
        w.put(c.round);
        w.put(c.countdown);
        w.put(c.random.idum);
        w.put(c.random.idum2);
        w.put(c.random.iy);
        w.bytes(c.random.iv, sizeof c.random.iv);
        w.put(c.random.position);
        w.array64(c.codes);
        w.put(static_cast<uint32_t>(c.lists.size()));
        for (const auto& [cls, size] : c.lists) {
            w.put(cls);
            w.put(size);
        }
        w.array64(c.members);
        w.array64(c.counts);
        w.put(c.tally.attempts);
        w.put(c.tally.exchanges);
        w.put(c.tally.changed);
        w.put(static_cast<uint64_t>(c.diagnostics.size()));
        // Written field by field as 4 + 8 + 8 = 20 bytes. Copying the struct whole would put any
        // padding between its members into the file.
        for (const genome_diagnostics& g : c.diagnostics) {
            w.put(static_cast<int32_t>(g.chain));
            w.put(g.differ_real);
            w.put(g.differ_previous);
        }
        w.array64(c.previous_codes);
        w.put(static_cast<uint64_t>(c.marks.size()));
        for (const saved_mark& m : c.marks) {
            w.put(m.genome);
            w.put(m.mark.to_go);
            w.put(m.mark.rounds_left);
        }
    }
}

// A bare file name has an empty parent path, which open and access would reject, so it becomes
// ".": "run.ckpt" gives "." and "out/run.ckpt" gives "out".
std::string directory_of(const std::string& path) {
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    return dir.empty() ? "." : dir.string();
}

}  // namespace

// Writes the new contents to a second file beside path and renames it over the old one. Until the
// rename the previous checkpoint stays whole, so a run killed halfway can still resume from it.
void write_checkpoint(const std::string& path, const checkpoint_data& data) {
    const std::string tmp = path + ".tmp";
    auto fail = [&](const std::string& what, int err) {
        throw run_error(status_file_error, "Error: cannot write checkpoint " + path + " (" + what +
                                               "): " + std::strerror(err));
    };
    // O_TRUNC clears a temporary file left behind by a killed run. Being in the same directory,
    // the file can be renamed without a copy.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail("creating " + tmp, errno);
    {
        checkpoint_writer w(fd);
        w.bytes(magic, magic_size);
        w.put(checkpoint_version);
        w.put(body_size(data));
        write_body(w, data);
        // The checksum is taken before it is written, since put would feed it into itself. It
        // covers the head and the body, which is the stretch read_checkpoint checks.
        const uint32_t crc = w.checksum();
        w.put(crc);
        w.flush();
        int err = w.error();
        // The data must be on disk before the rename. Otherwise a power failure could leave the
        // final name on an incomplete file, with the old checkpoint gone.
        if (err == 0 && ::fsync(fd) != 0) err = errno;
        // Closed even after a failed write, so that the descriptor does not leak; the earlier
        // error is the one reported.
        if (::close(fd) != 0 && err == 0) err = errno;
        if (err != 0) {
            ::unlink(tmp.c_str());
            fail("writing " + tmp, err);
        }
    }
    // Called, when set, at the moment when the temporary file is complete and the old checkpoint
    // still stands.
    if (checkpoint_before_rename != nullptr) checkpoint_before_rename(tmp);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        // Kept before unlink, which may overwrite errno.
        const int err = errno;
        ::unlink(tmp.c_str());
        fail("renaming " + tmp, err);
    }
    // The rename itself reaches the disk with the directory.
    const int dfd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new checkpoint is already in place under its name, so a directory that cannot be opened
    // or synced does not fail the run.
    if (dfd >= 0) {
        if (::fsync(dfd) != 0) { /* some file systems cannot sync a directory */ }
        ::close(dfd);
    }
}

// ---------------------------------------------------------------- reading

namespace {

// Walks forward through a body held in memory and checks the remaining length before each step. It
// copies neither path nor data, so both must outlive it.
class checkpoint_reader {
public:
    checkpoint_reader(const std::string& path, const char* p, size_t size)
        : path_(path), p_(p), end_(p + size) {}

    void bytes(void* out, size_t size) {
        need(size);
        if (size == 0) return;  // out may be the data() of an empty vector
        std::memcpy(out, p_, size);
        p_ += size;
    }
    // T must have the width that was passed to put when writing. memcpy in bytes() is used because
    // fields in the file are not aligned.
    template <class T>
    T get() {
        T v;
        bytes(&v, sizeof v);
        return v;
    }
    std::string text() {
        const uint32_t n = get<uint32_t>();
        need(n);
        std::string s(p_, n);
        p_ += n;
        return s;
    }
    // The count is compared by division, so a huge n cannot overflow n * sizeof(T), and it is
    // refused before memory is asked for. With 100 bytes left, at most 25 elements of 4 bytes are
    // accepted.
    template <class T>
    void array(std::vector<T>& v, uint64_t n) {
        if (n > static_cast<uint64_t>(end_ - p_) / sizeof(T)) bad();
        v.resize(n);
        bytes(v.data(), n * sizeof(T));
    }
    template <class T>
    void array64(std::vector<T>& v) {
        array(v, get<uint64_t>());
    }
    bool at_end() const { return p_ == end_; }
    [[noreturn]] void bad() const {
        throw run_error(status_bad_settings, "Error: checkpoint " + path_ +
                                                 " is damaged: its lengths do not fit the file; "
                                                 "refusing to resume from it");
    }

private:
    void need(size_t n) const {
        if (n > static_cast<size_t>(end_ - p_)) bad();
    }
    const std::string& path_;
    const char* p_;
    const char* end_;
};

}  // namespace

// Checks from the outside in: file type, opening text, least length, version, announced size,
// checksum, and then the fields. Each test makes it possible to rely on the values the next one
// reads, and gives its own message.
checkpoint_data read_checkpoint(const std::string& path) {
    auto refuse = [&](const std::string& why) {
        throw run_error(status_bad_settings,
                        "Error: checkpoint " + path + " " + why + "; refusing to resume from it");
    };
    std::vector<char> file;
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) refuse(std::string("cannot be opened: ") + std::strerror(errno));
        struct stat st {};
        // The buffer is sized from st_size, which says nothing useful for a pipe or device.
        if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
            std::fclose(f);
            refuse("is not a regular file");
        }
        file.resize(static_cast<size_t>(st.st_size));
        const size_t got = std::fread(file.data(), 1, file.size(), f);
        const bool err = std::ferror(f) != 0;
        std::fclose(f);
        if (err || got != file.size()) refuse("cannot be read");
    }
    // Comes before the length test, so that a short file of another kind is called foreign rather
    // than truncated.
    if (file.size() < magic_size || std::memcmp(file.data(), magic, magic_size) != 0)
        refuse("is not an oligotally checkpoint (it does not begin with \"oligotally checkpoint\")");
    if (file.size() < head_size + crc_size)
        refuse("is truncated: " + std::to_string(file.size()) + " bytes");
    uint32_t version;
    uint64_t body;
    std::memcpy(&version, file.data() + magic_size, 4);
    std::memcpy(&body, file.data() + magic_size + 4, 8);
    if (version != checkpoint_version)
        refuse("has format version " + std::to_string(version) + ", this build reads version " +
               std::to_string(checkpoint_version));
    // The file has at least 38 bytes here, so the subtraction cannot go below zero. Comparing that
    // way first keeps a huge body from wrapping the sum. A file of 138 bytes whose header says 90
    // has 10 bytes too many.
    if (body > file.size() - head_size - crc_size || body + head_size + crc_size != file.size()) {
        if (body < file.size() - head_size - crc_size)
            refuse("has " + std::to_string(file.size() - head_size - crc_size - body) +
                   " bytes more than its header announces");
        refuse("is truncated: " + std::to_string(file.size()) + " bytes, its header announces " +
               std::to_string(body + head_size + crc_size));
    }
    uint32_t stored;
    std::memcpy(&stored, file.data() + head_size + body, crc_size);
    if (crc_update(0, file.data(), head_size + body) != stored)
        refuse("is corrupted: its checksum does not match its contents");

    // The reader sees the body alone, so no field can run into the checksum behind it.
    checkpoint_reader r(path, file.data() + head_size, body);
    checkpoint_data d;
    const uint32_t pairs = r.get<uint32_t>();
    for (uint32_t i = 0; i < pairs; ++i) {
        // Read in a statement of its own: two text() calls as arguments of one function could run
        // in either order and swap name and value.
        std::string name = r.text();
        d.identity.emplace_back(std::move(name), r.text());
    }
    r.array(d.prg_sizes, r.get<uint32_t>());
    const uint32_t chains = r.get<uint32_t>();
    // A chain takes more than one byte, so a count above the body's size must be wrong. This
    // coarse limit keeps resize from a senseless allocation; the finer lengths are caught as the
    // fields are read.
    if (chains > body) r.bad();
    d.chains.resize(chains);
    for (chain_checkpoint& c : d.chains) {
        c.chain = r.get<int32_t>();
        c.first_genome = r.get<int32_t>();
        c.genomes = r.get<int32_t>();
        c.genomes_done = r.get<int32_t>();
        c.round = r.get<int64_t>();
        c.countdown = r.get<uint64_t>();
        c.random.idum = r.get<int64_t>();
        c.random.idum2 = r.get<int64_t>();
        c.random.iy = r.get<int64_t>();
        r.bytes(c.random.iv, sizeof c.random.iv);
        c.random.position = r.get<uint64_t>();
        r.array64(c.codes);
        const uint32_t lists = r.get<uint32_t>();
        if (lists > body) r.bad();
        c.lists.resize(lists);
        for (auto& [cls, size] : c.lists) {
            cls = r.get<uint32_t>();
            size = r.get<uint32_t>();
        }
        r.array64(c.members);
        r.array64(c.counts);
        c.tally.attempts = r.get<uint64_t>();
        c.tally.exchanges = r.get<uint64_t>();
        c.tally.changed = r.get<uint64_t>();
        const uint64_t diagnostics = r.get<uint64_t>();
        // Each entry takes 20 bytes in the file, which limits how many the body can hold. Marks
        // are limited in the same way by their 12 bytes.
        if (diagnostics > body / 20) r.bad();
        c.diagnostics.resize(diagnostics);
        for (genome_diagnostics& g : c.diagnostics) {
            g.chain = r.get<int32_t>();
            g.differ_real = r.get<uint64_t>();
            g.differ_previous = r.get<uint64_t>();
        }
        r.array64(c.previous_codes);
        const uint64_t marks = r.get<uint64_t>();
        if (marks > body / 12) r.bad();
        c.marks.resize(marks);
        for (saved_mark& m : c.marks) {
            m.genome = r.get<int32_t>();
            m.mark.to_go = r.get<int32_t>();
            m.mark.rounds_left = r.get<int32_t>();
        }
    }
    // Bytes left over mean that the fields and the announced size disagree, even though the
    // checksum fits.
    if (!r.at_end()) r.bad();
    return d;
}

// ---------------------------------------------------------------- the index

void save_class_lists(const context_index& ix, chain_checkpoint& state) {
    // The codes alone are saved. The other bits of a slot are not, because restore_class_lists
    // takes them from the index it is given.
    state.codes.resize(ix.slot.size());
    for (size_t k = 0; k < ix.slot.size(); ++k)
        state.codes[k] = ix.slot[k] & context_index::code_mask;
    // state may be a slot that served an earlier save, so the old lists must go before new ones
    // are appended.
    state.lists.clear();
    state.members.clear();
    // Going up through the classes and skipping empty lists gives the strictly ascending,
    // non-empty lists that restore_class_lists insists on.
    for (uint32_t c = 0; c < ix.lists.count(); ++c) {
        const class_lists::list& l = ix.lists[c];
        if (l.size == 0) continue;
        state.lists.emplace_back(c, l.size);
        for (const uint64_t q : ix.lists.members(c)) state.members.push_back(static_cast<uint32_t>(q));
    }
}

// Puts saved codes and lists into an index already built from the same exons. All codes are tested
// before the first is written, then the lists are tested against the restored codes, then the
// lists are rebuilt. A refusal can come after ix has changed, so ix is of no use once this throws.
void restore_class_lists(const std::string& path, const chain_checkpoint& state, context_index& ix,
                         const exon_store& store, std::vector<char>& letters) {
    auto refuse = [&](const std::string& why) {
        throw run_error(status_bad_settings, "Error: checkpoint " + path +
                                                 " does not fit these exons (" + why +
                                                 "); refusing to resume from it");
    };
    constexpr uint8_t mask = context_index::code_mask;
    if (state.codes.size() != ix.slot.size())
        refuse(std::to_string(state.codes.size()) + " codon slots saved, " +
               std::to_string(ix.slot.size()) + " here");
    uint64_t filed = 0;
    for (size_t k = 0; k < ix.slot.size(); ++k) {
        const uint8_t rec = ix.slot[k], code = state.codes[k];
        if (code > mask) refuse("codon slot " + std::to_string(k) + " holds no codon code");
        // A slot without the filed bit takes no part in exchanges, so its saved code must equal
        // the one read from the exons.
        if (!(rec & context_index::filed_bit)) {
            if (code != (rec & mask))
                refuse("codon slot " + std::to_string(k) + " changed, but it never moves");
            continue;
        }
        ++filed;
        // An exchange may change the codon but not its group; a different group shows that the
        // codes belong to other exons or other codon groups.
        if (ix.group_of_codon[code] != ix.group_of_codon[rec & mask])
            refuse("codon slot " + std::to_string(k) + " holds a codon of another amino acid");
    }
    // Replaces the code bits and keeps the rest, the filed bit among them.
    for (size_t k = 0; k < ix.slot.size(); ++k)
        ix.slot[k] = static_cast<uint8_t>((ix.slot[k] & ~mask) | state.codes[k]);

    // Every filed slot in exactly one list, the list of its class.
    uint64_t total = 0;
    uint32_t previous = 0;
    for (size_t i = 0; i < state.lists.size(); ++i) {
        const auto [cls, size] = state.lists[i];
        // Rising class numbers rule out a class listed twice. The upper limit also protects
        // sizes[cls] further down.
        if (cls >= context_index::class_count || (i > 0 && cls <= previous) || size == 0)
            refuse("class list " + std::to_string(i) + " is out of order");
        previous = cls;
        total += size;
    }
    // The first equality keeps m within members in the loops below. The second, with the test for
    // repeats, means that no movable codon is left out.
    if (total != state.members.size() || total != filed)
        refuse(std::to_string(state.members.size()) + " list members saved for " +
               std::to_string(filed) + " movable codons");
    // One bit for each codon slot: slot 70 is bit 6 of word 1.
    std::vector<uint64_t> seen(ix.slot.size() / 64 + 1, 0);
    const std::vector<uint64_t>& cum = store.real_exon_lengths_cumulative;
    size_t m = 0;
    for (const auto& [cls, size] : state.lists) {
        for (uint32_t j = 0; j < size; ++j, ++m) {
            const uint32_t q = state.members[m];
            // Members are letter positions and slots are codons: position 211 belongs to slot 70.
            const uint64_t key = q / 3;
            // The order matters: a position beyond the letters is rejected before slot and seen
            // are indexed with it.
            bool ok = q < store.length() && (ix.slot[key] & context_index::filed_bit) &&
                      !((seen[key >> 6] >> (key & 63)) & 1);
            if (ok) {
                // Counts the exon ends at or before q, which is the number of the exon holding it:
                // with ends 300 and 500, position 299 gives 0 and 300 gives 1. The member must
                // then lie a multiple of three letters from that exon's start.
                const uint64_t e = static_cast<uint64_t>(
                    std::upper_bound(cum.begin(), cum.end(), uint64_t{q}) - cum.begin());
                ok = e < store.count() && (q - store.start(e)) % 3 == 0;
            }
            if (!ok) refuse("list member " + std::to_string(q) + " is no movable codon, or twice");
            seen[key >> 6] |= uint64_t{1} << (key & 63);
            // The class is looked up in ix as it now stands, which is why the saved codes had to
            // be put in before the lists are tested.
            if (ix.class_of(key) != cls)
                refuse("list member " + std::to_string(q) + " is in another class's list");
        }
    }
    // Every list laid out afresh, its members appended in the saved order.
    std::vector<uint32_t> sizes(context_index::class_count, 0);
    // Classes without a saved list keep size 0, so that the layout covers all of them.
    for (const auto& [cls, size] : state.lists) sizes[cls] = size;
    ix.lists.lay_out_empty(sizes, ix.N / 3 + 1);
    m = 0;
    for (const auto& [cls, size] : state.lists)
        for (uint32_t j = 0; j < size; ++j) ix.lists.append(cls, state.members[m++]);
    // Left to the end, so that a refused checkpoint does not touch letters.
    write_codes_back(ix, store, letters);
}

}  // namespace oligotally

namespace oligotally {

namespace {

// Size of the file at path, -1 when there is none.
int64_t file_size_or_none(const std::string& path) {
    // Any failure of stat counts as no file, while an empty file gives 0; the two must stay apart
    // because -1 later means that the file is to be removed.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

}  // namespace

// Leaves the object in one of three states: off, fresh, or resuming from a checkpoint that fits.
// plans must not be empty, since its first entry is read even when checkpoints are off.
run_checkpoints::run_checkpoints(const run_settings& s, int64_t seed_state,
                                 const std::vector<chain_plan>& plans)
    : path_(s.checkpoint_filename), first_genome_(plans.front().first_genome) {
    if (!on()) return;
    // The checkpoints are written beside FILE: its directory must take them
    // before any work is done.
    const std::string dir = directory_of(path_);
    // Creating and renaming files in a directory needs both write and search permission on it.
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        throw run_error(status_file_error, "Error: cannot write checkpoint " + path_ + " (in " +
                                               dir + "): " + std::strerror(errno));
    const bool exists = file_size_or_none(path_) >= 0;
    // An existing checkpoint is not overwritten without being asked for, and a -resume with
    // nothing to resume does not quietly start from the beginning.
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
    // Each end is one past the chain's last genome: first genome 5 with 5 genomes gives 10.
    // chain_of searches these.
    for (const chain_plan& p : plans) chain_ends_.push_back(p.first_genome + p.genomes);
    // The -prg files of this run's genomes: with -chain c the other genomes'
    // files are other chains' (maybe other jobs') to write.
    int32_t genomes = 0;
    for (const chain_plan& p : plans) genomes += p.genomes;
    const size_t prg_files = s.print_random_genomes ? static_cast<size_t>(genomes) : 0;
    if (!s.resume) {
        // -1 records that a file did not exist when the run began, which tells a later resume to
        // delete it rather than shorten it.
        data_.prg_sizes.assign(prg_files, -1);
        for (size_t k = 0; k < prg_files; ++k)
            data_.prg_sizes[k] =
                file_size_or_none(random_genome_file_name(s, first_genome_ + static_cast<int>(k)));
        // save copies these three numbers from the slot it replaces, so they must be set before
        // the first save.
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
    check_identity(path_, saved.identity, data_.identity, s.seed_given);
    auto refuse = [&](const std::string& why) {
        throw run_error(status_bad_settings, "Error: checkpoint " + path_ + " " + why +
                                                 "; refusing to resume from it");
    };
    if (saved.chains.size() != plans.size())
        refuse("holds " + std::to_string(saved.chains.size()) + " chains, this run makes " +
               std::to_string(plans.size()));
    const uint64_t cells = word_count(s.nmer_size) * cells_per_word;
    for (size_t i = 0; i < plans.size(); ++i) {
        const chain_checkpoint& c = saved.chains[i];
        const chain_plan& plan = plans[i];
        // The counts must hold exactly the finished genomes' tables. With several chains, one that
        // has not started yet may have no genomes, rounds or marks.
        if (c.chain != plan.chain || c.first_genome != plan.first_genome ||
            c.genomes != plan.genomes || c.genomes_done < 0 || c.genomes_done > c.genomes ||
            c.round < 0 || c.counts.size() != static_cast<uint64_t>(c.genomes_done) * cells ||
            (plans.size() > 1 && !c.started() &&
             (c.genomes_done != 0 || c.round != 0 || !c.marks.empty())))
            refuse("holds a chain that does not fit these settings");
        // A mark may belong to a finished genome or the one in progress. With first genome 10, 5
        // genomes and 2 done, 10 to 12 are accepted; with all 5 done the limit is 14, the last
        // genome.
        for (const saved_mark& m : c.marks)
            if (plans.size() == 1 || m.genome < c.first_genome ||
                m.genome > c.first_genome + std::min(c.genomes_done, c.genomes - 1))
                refuse("holds a chain that does not fit these settings");
    }
    if (saved.prg_sizes.size() != prg_files) refuse("records another number of -prg files");
    // Taken over once all tests have passed. The saved identity comes along, and with it the seed
    // of the first start, which later checkpoints then repeat.
    data_ = std::move(saved);
    written_sizes_ = data_.prg_sizes;
    resuming_ = true;
}

// The last chain is returned without a test, so a genome past the end also lands there. With ends
// 5 and 10, genome 4 is in chain 0 and genome 5 in chain 1.
size_t run_checkpoints::chain_of(int g) const {
    for (size_t i = 0; i + 1 < chain_ends_.size(); ++i)
        if (g < chain_ends_[i]) return i;
    return chain_ends_.size() - 1;
}

// Writes the state held in data_ without gathering anything newer from the chains; the lock keeps
// a save from changing it midway.
void run_checkpoints::write_as_it_is() {
    std::lock_guard<std::mutex> lock(mutex_);
    write_checkpoint(path_, data_);
}

int32_t run_checkpoints::genomes_finished() const {
    int32_t n = 0;
    for (const chain_checkpoint& c : data_.chains) n += c.genomes_done;
    return n;
}

// Gives the next genome of the first unfinished chain: first genome 10 with 2 done gives 12. When
// all chains are done it gives the number after the last genome.
int32_t run_checkpoints::resume_genome() const {
    for (const chain_checkpoint& c : data_.chains)
        if (c.genomes_done < c.genomes) return c.first_genome + c.genomes_done;
    const chain_checkpoint& last = data_.chains.back();
    return last.first_genome + last.genomes;
}

// Takes the -prg files back to the sizes in the checkpoint, so that genomes made again after a
// resume are not in them twice. Does nothing in a fresh run.
void run_checkpoints::cut_back_random_genome_files(const run_settings& s) {
    if (!resuming_) return;
    // This first pass only looks. A file that is too short is refused before any other file has
    // been cut, so a refusal leaves them all as they were.
    for (size_t k = 0; k < data_.prg_sizes.size(); ++k) {
        const int64_t want = data_.prg_sizes[k];
        const std::string name = random_genome_file_name(s, first_genome_ + static_cast<int>(k));
        const int64_t have = file_size_or_none(name);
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
        const int64_t have = file_size_or_none(name);
        // Nothing to do for a missing file or one of the right size. A file with a recorded size
        // can only be longer here, as shorter ones were refused above.
        if (have < 0 || have == want) continue;
        // A recorded 1,000 bytes against 1,500 found drops the last 500; a recorded -1 removes the
        // file.
        const bool done = want < 0 ? ::unlink(name.c_str()) == 0
                                   : ::truncate(name.c_str(), static_cast<off_t>(want)) == 0;
        if (!done)
            throw run_error(status_file_error, "Error: cannot cut -prg file " + name +
                                                   " back to its checkpointed size: " +
                                                   std::strerror(errno));
    }
}

// Notes the new size in written_sizes_ and not in data_.prg_sizes. Those move on in save, together
// with the chain's state, so that a checkpoint does not record output its chain state has not
// reached.
void run_checkpoints::random_genome_written(const run_settings& s, int g) {
    const size_t k = static_cast<size_t>(g - first_genome_);
    if (on() && g >= first_genome_ && k < written_sizes_.size())
        written_sizes_[k] = file_size_or_none(random_genome_file_name(s, g));
}

// Called by the thread that runs chain i. Copying the state is the long part and goes into the
// chain's own scratch slot, so that other chains need not wait for it.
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
    c.genomes_done = genomes_done;
    c.round = pos.round;
    c.countdown = pos.countdown;
    c.random = chain.random.saved();
    save_class_lists(chain.index, c);
    // Copies whole tables of finished genomes, genomes_done times cells numbers, which is the size
    // the constructor demands on resuming.
    c.counts.assign(counts, counts + static_cast<uint64_t>(genomes_done) * cells);
    c.tally = chain.tally;
    c.diagnostics = chain.diagnostics;
    c.previous_codes = chain.previous_codes;
    c.marks = place.finished_marks;
    // The genome in progress adds its marks to those of the finished ones. Once all genomes are
    // done there is none in progress, and its pointer is not followed.
    if (place.current_marks != nullptr && genomes_done < c.genomes)
        for (const shuffle_mark& m : *place.current_marks)
            c.marks.push_back({place.current_genome, m});
    std::lock_guard<std::mutex> lock(mutex_);
    // Exchanges the vectors without copying them, which keeps the time under the lock short. The
    // old slot becomes scratch, and its memory is used again by the next save.
    std::swap(data_.chains[i], c);
    // The chain's -prg files as they are now: written by this thread only.
    const chain_checkpoint& now = data_.chains[i];
    // Only this chain's sizes are brought up to date. Other chains' files may have grown since
    // their last save, and their sizes must keep matching the older states still in data_.
    for (int32_t g = now.first_genome; g < now.first_genome + now.genomes; ++g) {
        const size_t k = static_cast<size_t>(g - first_genome_);
        if (k < written_sizes_.size()) data_.prg_sizes[k] = written_sizes_[k];
    }
    // Still under the lock: all chains write through the same temporary file, and two writes at
    // once would spoil it.
    write_checkpoint(path_, data_);
}

}  // namespace oligotally
