// Checkpoint files: serialisation, atomic write, verification.
#include "io/checkpoint_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <filesystem>

#include "io/checkpoint_ranges.h"
#include "io/part_file.h"
#include "util/error.h"
#include "util/output_file.h"
#include "util/paths.h"

// Turns a run's state into one checksummed binary file and back. Writing passes the body through
// the same function twice, once to count its bytes for the header and once to write them after it,
// while a CRC runs over head and body; the file is built under a temporary name and renamed last.
// Reading loads the whole file, settles magic, version, size and checksum in that order, and only
// then parses the fields in the order they were written. A separate short path reads just the head
// to find the seed. Numbers go out as raw memory, so the byte order is checked at compile time.
static_assert(std::endian::native == std::endian::little,
              "checkpoint files are written in the machine's byte order, little-endian");

namespace oligotally {

namespace {

constexpr char magic[] = "oligotally checkpoint\n";
// The string's closing zero byte is left out: 22 bytes of magic, so the head is 22 + 4 + 8 = 34
// bytes and the smallest file that passes the length test has 38.
constexpr size_t magic_size = sizeof magic - 1;
// magic, version (u32), body size (u64) ... body ... CRC-32 (u32)
constexpr size_t head_size = magic_size + 4 + 8;
constexpr size_t crc_size = 4;

}  // namespace

// ---------------------------------------------------------------- writing

void (*checkpoint_before_rename)(const std::string& temporary) = nullptr;

namespace {

// Writes to an output file with a running checksum; or, without a file,
// only counts the bytes, so that the header can announce the size of the
// body that write_body() then writes.
class checkpoint_writer {
public:
    explicit checkpoint_writer(output_file* out) : out_(out) {}

    // The size grows before the early return, so the counting pass and the writing pass arrive at
    // the same number. A failed write is not reported here; write_checkpoint asks for it at
    // finish().
    void bytes(const void* data, size_t size) {
        size_ += size;
        if (out_ == nullptr || size == 0) return;
        crc_ = crc_update(crc_, data, size);
        out_->write(static_cast<const char*>(data), size);
    }
    // The width in the file is that of the argument's type, hence the casts at the calls: the
    // reader must get() a type of the same size.
    template <class T>
    void put(T v) {
        bytes(&v, sizeof v);
    }
    void text(const std::string& s) {
        put(static_cast<uint32_t>(s.size()));
        bytes(s.data(), s.size());
    }
    // A 64-bit element count, then the elements as they lie in memory; checkpoint_reader::array64
    // is the counterpart.
    template <class T>
    void array64(const std::vector<T>& v) {
        put(static_cast<uint64_t>(v.size()));
        bytes(v.data(), v.size() * sizeof(T));
    }
    uint32_t checksum() const { return crc_; }
    uint64_t size() const { return size_; }

private:
    output_file* out_;
    uint32_t crc_ = 0;
    uint64_t size_ = 0;
};

// The order of these calls is the file format. read_checkpoint takes the fields in the same order
// and widths, so a change here needs the same change there and a new checkpoint_version. It must
// also produce the same number of bytes on both passes, as the header announces the first pass's
// count.
void write_body(checkpoint_writer& w, const checkpoint_data& d) {
    w.put(static_cast<uint32_t>(d.identity.size()));
    for (const auto& [name, value] : d.identity) {
        w.text(name);
        w.text(value);
    }
    w.put(static_cast<uint32_t>(d.prg_sizes.size()));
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
        // The same layout as array64, a count and then the cells, because the reader takes both
        // with array64 into counts.
        w.put(c.count_cells());
        w.bytes(c.count_tables(), c.count_cells() * sizeof(int32_t));
        w.put(c.tally.attempts);
        w.put(c.tally.exchanges);
        w.put(c.tally.changed);
        w.put(static_cast<uint64_t>(c.diagnostics.size()));
        // One record is 4 + 8 + 8 = 20 bytes, the figure by which the reader bounds the number of
        // records.
        for (const genome_diagnostics& g : c.diagnostics) {
            w.put(static_cast<int32_t>(g.chain));
            w.put(g.differ_real);
            w.put(g.differ_previous);
        }
        w.array64(c.previous_codes);
        w.put(static_cast<uint64_t>(c.marks.size()));
        // One record is three 32-bit numbers, 12 bytes, which the reader's bound on marks relies
        // on.
        for (const saved_mark& m : c.marks) {
            w.put(m.genome);
            w.put(m.mark.to_go);
            w.put(m.mark.rounds_left);
        }
    }
}

}  // namespace

void write_checkpoint(const std::string& path, const checkpoint_data& data) {
    output_file out;
    auto fail = [&](const std::string& what) {
        throw run_error(status_file_error,
                        "Error: cannot write checkpoint " + path + " (" + what + "): " + out.reason());
    };
    const std::string tmp = temporary_name(path);
    if (!out.open(path, "w")) fail("creating " + tmp);
    // The body's size from a pass that only counts, then the file.
    checkpoint_writer counter(nullptr);
    write_body(counter, data);
    checkpoint_writer w(&out);
    w.bytes(magic, magic_size);
    w.put(checkpoint_version);
    // The counter saw only the body, so this size leaves out the head and the CRC.
    w.put(counter.size());
    write_body(w, data);
    // Taken before the CRC itself is written, since put() would add those four bytes to the
    // running sum.
    const uint32_t crc = w.checksum();
    w.put(crc);
    if (!out.finish()) fail("writing " + tmp);
    if (checkpoint_before_rename != nullptr) checkpoint_before_rename(tmp);
    // Renamed at once, whatever else the run has written: a checkpoint
    // records the randomised exon files as they are now.
    if (!out.rename_alone()) fail("renaming " + tmp);
}

// ---------------------------------------------------------------- reading

namespace {

// A cursor over a body held in memory. Lengths are compared with the bytes left before anything is
// copied or allocated for them, so p_ stays at or before end_. It keeps a reference to the path
// and pointers into the caller's buffer; both must outlive it.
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
    template <class T>
    void array(std::vector<T>& v, uint64_t n) {
        // Divides instead of multiplying: with 8-byte elements a count of 2^61 would make n *
        // sizeof(T) wrap to 0 and pass. The test comes before resize() so that a damaged count
        // asks for no memory.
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

// Gives no value instead of throwing, whatever is wrong, and tests neither the body size nor the
// checksum. The seed must lie within the first 65536 bytes after the head.
std::optional<int64_t> read_checkpoint_seed(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::nullopt;
    // The identity comes first in the body: a head and a few hundred bytes of
    // names and values, each pair read as far as the file goes.
    std::vector<char> head(head_size + 65536);
    const size_t got = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
    // At least 38 bytes must have arrived, which covers the magic, the version and the count of
    // pairs read below.
    if (got < head_size + 4 || std::memcmp(head.data(), magic, magic_size) != 0)
        return std::nullopt;
    uint32_t version;
    std::memcpy(&version, head.data() + magic_size, 4);
    if (version != checkpoint_version) return std::nullopt;
    const char* p = head.data() + head_size;
    const char* const end = head.data() + got;
    auto u32 = [&](uint32_t& v) {
        if (end - p < 4) return false;
        std::memcpy(&v, p, 4);
        p += 4;
        return true;
    };
    auto text = [&](std::string& t) {
        uint32_t n;
        if (!u32(n) || static_cast<size_t>(end - p) < n) return false;
        t.assign(p, n);
        p += n;
        return true;
    };
    run_identity id;
    uint32_t pairs;
    if (!u32(pairs)) return std::nullopt;
    // The count needs no bound of its own: nothing is allocated from it, and the first pair that
    // runs past the bytes read ends the loop.
    for (uint32_t i = 0; i < pairs; ++i) {
        std::string name, value;
        if (!text(name) || !text(value)) return std::nullopt;
        if (name == "seed") {
            int64_t seed = 0;
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), seed);
            // The whole value must be one decimal number that fits 64 bits: "12x" stops at the x,
            // before the end, and gives no seed.
            if (ec != std::errc() || ptr != value.data() + value.size()) return std::nullopt;
            return seed;
        }
    }
    return std::nullopt;
}

// Each test relies on the ones before it, so their order matters: the lengths tested first keep
// the later copies and subtractions within the file. refuse() throws, so no code after a call to
// it runs.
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
        // Only a regular file has an st_size that tells how much to read. The file is closed by
        // hand before refuse() throws.
        if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
            std::fclose(f);
            refuse("is not a regular file");
        }
        file.resize(static_cast<size_t>(st.st_size));
        const size_t got = std::fread(file.data(), 1, file.size(), f);
        const bool err = std::ferror(f) != 0;
        std::fclose(f);
        // A file that became shorter after fstat ends here too, as fewer bytes arrive than were
        // asked for.
        if (err || got != file.size()) refuse("cannot be read");
    }
    // Tested before the minimum length, so that a short file of another kind is reported as no
    // checkpoint and not as a truncated one.
    if (file.size() < magic_size || std::memcmp(file.data(), magic, magic_size) != 0)
        refuse("is not an oligotally checkpoint (it does not begin with \"oligotally checkpoint\")");
    if (file.size() < head_size + crc_size)
        refuse("is truncated: " + std::to_string(file.size()) + " bytes");
    uint32_t version;
    uint64_t body;
    std::memcpy(&version, file.data() + magic_size, 4);
    std::memcpy(&body, file.data() + magic_size + 4, 8);
    // Comes before the size and the checksum, so that a file of another format version is refused
    // for its version, not as damaged.
    if (version != checkpoint_version)
        refuse("has format version " + std::to_string(version) + ", this build reads version " +
               std::to_string(checkpoint_version));
    // The announced body must fill the file exactly. A file of 100 bytes has to announce 100 - 34
    // - 4 = 62: with 50 it has 12 bytes too many, with 70 it is truncated, as 108 were announced.
    if (body > file.size() - head_size - crc_size || body + head_size + crc_size != file.size()) {
        if (body < file.size() - head_size - crc_size)
            refuse("has " + std::to_string(file.size() - head_size - crc_size - body) +
                   " bytes more than its header announces");
        refuse("is truncated: " + std::to_string(file.size()) + " bytes, its header announces " +
               std::to_string(body + head_size + crc_size));
    }
    uint32_t stored;
    std::memcpy(&stored, file.data() + head_size + body, crc_size);
    // One pass over head and body gives the sum the writer built up piece by piece.
    if (crc_update(0, file.data(), head_size + body) != stored)
        refuse("is corrupted: its checksum does not match its contents");

    checkpoint_reader r(path, file.data() + head_size, body);
    checkpoint_data d;
    const uint32_t pairs = r.get<uint32_t>();
    for (uint32_t i = 0; i < pairs; ++i) {
        // Read into a variable first: as two arguments of one call, the name and the value could
        // be read in either order.
        std::string name = r.text();
        d.identity.emplace_back(std::move(name), r.text());
    }
    r.array(d.prg_sizes, r.get<uint32_t>());
    const uint32_t chains = r.get<uint32_t>();
    // Bounds the resize() below, as a chain takes more than one byte; whether the chains really
    // fit shows when their fields are read.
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
        // At 20 bytes a record, a body of 1000 bytes can hold at most 50.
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
    // Bytes left over mean that the counts inside the body disagree with its size, even though the
    // checksum matched.
    if (!r.at_end()) r.bad();
    check_checkpoint_ranges(path, d);
    return d;
}

}  // namespace oligotally
