// Part files: writer, reader and their checks.
#include "io/part_file.h"

#include <sys/stat.h>
#include <zlib.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "util/output_file.h"
#include "engine/word_counts.h"
#include "util/error.h"

namespace oligotally {

// put, take and the count tables copy memory without converting it, so byte order has to be
// settled here.
static_assert(std::endian::native == std::endian::little,
              "part files hold the counters as this machine does: little-endian");

namespace {

// Eight characters without a closing NUL, so it is written by size and compared with memcmp, not
// with string functions.
constexpr char magic[8] = {'O', 'L', 'I', 'G', 'P', 'A', 'R', 'T'};

// Little-endian fields, appended and taken one after the other.
struct field_writer {
    std::string bytes;
    // The number of bytes appended is the size of T, deduced from the argument. The types of the
    // part_header members are therefore part of the file format, and sizes are cast to uint32_t
    // before they are put.
    template <class T>
    void put(T v) {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        bytes.append(reinterpret_cast<const char*>(b), sizeof(T));
    }
};

struct field_reader {
    const unsigned char* p;
    // Copies with memcpy because fields follow each other without padding and may be unaligned.
    // Nothing is checked against the end of the buffer: the caller makes sure that sizeof(T) bytes
    // are left.
    template <class T>
    T take() {
        T v;
        std::memcpy(&v, p, sizeof(T));
        p += sizeof(T);
        return v;
    }
};

// Builds the whole header in memory. The order and types of the puts must match the takes in
// read_part_header; a change to one needs the same change to the other.
std::string header_image(const part_header& h) {
    field_writer w;
    w.bytes.append(magic, sizeof magic);
    w.put(h.version);
    // Written before the rest exists, so header_bytes() has to equal the length of the finished
    // image, checksum included: the reader looks for the checksum in the last 4 of that many
    // bytes.
    w.put(static_cast<uint32_t>(h.header_bytes()));
    w.put(h.exon_file_bytes);
    w.put(h.exon_file_crc);
    w.put(h.codon_file_bytes);
    w.put(h.codon_file_crc);
    w.put(h.empirical_codon_usage);
    w.put(h.genetic_code);
    w.put(h.nmer_size);
    w.put(h.num_random_genomes);
    w.put(h.random_switches);
    w.put(h.reverse_complement);
    w.put(h.exons);
    w.put(h.letters);
    w.put(h.run_seed);
    w.put(h.chains);
    w.put(h.chain);
    w.put(h.chain_seed);
    w.put(h.first_genome);
    w.put(h.genomes);
    w.put(h.cells);
    // Version 1 has none of these fields; its single analysis is given by the word length and
    // strand setting above.
    if (h.version >= 2) {
        const std::vector<analysis> analyses = h.part_analyses();
        w.put(h.burnin);
        w.put(h.attempts);
        w.put(static_cast<uint32_t>(analyses.size()));
        for (const analysis& a : analyses) {
            w.put(a.nmer_size);
            w.put(a.reverse_complement);
        }
    }
    w.put(static_cast<uint32_t>(h.exon_file_name.size()));
    w.bytes += h.exon_file_name;
    // The checksum is computed before put appends it, so it covers everything from the magic to
    // the file name and not itself.
    w.put(crc_update(0, w.bytes.data(), w.bytes.size()));
    return w.bytes;
}

// A file opened for reading, closed when it goes.
struct input_file {
    // Owns the handle, so a throw from the checks that follow an open still closes the file.
    // Copying the struct would close it twice.
    std::FILE* f = nullptr;
    ~input_file() {
        if (f != nullptr) std::fclose(f);
    }
};

// For files whose content is wrong; failures reported by the system go through unreadable, which
// adds the errno text.
[[noreturn]] void damaged(const std::string& path, const std::string& why) {
    throw run_error(status_file_error, "Error: part file " + path + " " + why);
}

[[noreturn]] void unreadable(const std::string& path, int error) {
    throw run_error(status_file_error,
                    "Could not read part file " + path + ": " + std::strerror(error));
}

}  // namespace

// Checksums are taken in slices that zlib's length type holds.
uint32_t crc_update(uint32_t crc, const void* data, uint64_t size) {
    // A checksum over several blocks is made by passing each result into the next call, beginning
    // with 0. A size of 0 returns crc unchanged.
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // At most 1 GiB at a time: 2.5 GiB is taken as 1, 1 and 0.5 GiB, with the same result as
        // one pass.
        const uint64_t slice = std::min<uint64_t>(size, uint64_t{1} << 30);
        crc = static_cast<uint32_t>(crc32_z(crc, p, static_cast<z_size_t>(slice)));
        p += slice;
        size -= slice;
    }
    return crc;
}

std::vector<analysis> part_header::part_analyses() const {
    // An empty list, as a version 1 header leaves it, stands for one analysis made from the
    // header's own two fields, so callers need not tell the versions apart.
    if (!analyses.empty()) return analyses;
    return {{nmer_size, reverse_complement}};
}

// Gives the fields that describe the run as label and text pairs in a fixed order. The version and
// the fields of a single part (chain, chain_seed, first_genome, genomes) are left out, since they
// may differ between parts of one run.
std::vector<std::pair<const char*, std::string>> part_header::run_fields() const {
    auto u = [](uint64_t v) { return std::to_string(v); };
    auto i = [](int64_t v) { return std::to_string(v); };
    // Parts of versions 1 and 2 of one run merge: the fields of version 2
    // have the values version 1 implies.
    std::string listed;
    // Joins the analyses in order with single blanks: words of 6 on both settings give "-s 6 -rc 0
    // -s 6 -rc 1". A different order gives a different text.
    for (const analysis& a : part_analyses()) {
        if (!listed.empty()) listed += ' ';
        listed += "-s " + std::to_string(a.nmer_size) + " -rc " + std::to_string(a.reverse_complement);
    }
    return {{"exon file name", exon_file_name},
            {"exon file size", u(exon_file_bytes)},
            {"exon file CRC-32", u(exon_file_crc)},
            {"-gc (genetic code)", i(genetic_code)},
            {"codon usage file size", u(codon_file_bytes)},
            {"codon usage file CRC-32", u(codon_file_crc)},
            {"-cec", i(empirical_codon_usage)},
            {"-s (word length)", i(nmer_size)},
            {"-r (randomised genomes)", i(num_random_genomes)},
            {"-rs (rounds)", i(random_switches)},
            {"-rc", i(reverse_complement)},
            {"analyses", listed},
            {"exon records read", i(exons)},
            {"genome letters", u(letters)},
            {"run seed", i(run_seed)},
            {"-chains", i(chains)},
            {"counters per table", u(cells)},
            {"-burnin", i(burnin)},
            {"-attempts", i(attempts)}};
}

// Takes size and CRC-32 in one pass, so both describe the same bytes. An empty file gives {0, 0}.
std::pair<uint64_t, uint32_t> file_checksum(const std::string& path) {
    input_file in;
    in.f = std::fopen(path.c_str(), "rb");
    if (in.f == nullptr)
        throw run_error(status_file_error,
                        "Could not open " + path + " to take its checksum: " + std::strerror(errno));
    std::vector<unsigned char> buf(uint64_t{1} << 20);
    uint64_t size = 0;
    uint32_t crc = 0;
    for (;;) {
        const size_t got = std::fread(buf.data(), 1, buf.size(), in.f);
        crc = crc_update(crc, buf.data(), got);
        size += got;
        // A short read means either the end of the file or an error; ferror tells which after the
        // loop.
        if (got < buf.size()) break;
    }
    if (std::ferror(in.f))
        throw run_error(status_file_error, "Could not read " + path + " to take its checksum: " +
                                               std::strerror(errno != 0 ? errno : EIO));
    return {size, crc};
}

// Splits G genomes over the chains in consecutive ranges, returned as {first, count} from 0. The
// first G % chains chains get one more. With G = 10 and 4 chains, base is 2 and extra 2, giving
// {0, 3}, {3, 3}, {6, 2} and {8, 2}. With fewer genomes than chains the later ones get a count of
// 0. chain must lie in 0 to chains - 1.
std::pair<int32_t, int32_t> chain_range(int32_t G, int32_t chains, int32_t chain) {
    if (G <= 0 || chains <= 0) return {0, 0};
    const int32_t base = G / chains, extra = G % chains;
    const int32_t first = chain * base + std::min(chain, extra);
    return {first, base + (chain < extra ? 1 : 0)};
}

// Lays the file out as header, real counts, the genomes' counts one table after the other, and a
// checksum. The lengths come from h alone, so real must hold h.cells counters and genomes
// h.genomes times as many.
void write_part_file(const std::string& path, const part_header& h, const int32_t* real,
                     const int32_t* genomes) {
    output_file out;
    if (!out.open(path, "w"))
        throw run_error(status_file_error,
                        "Could not open part file " + path + ": " + out.reason());
    out.write(header_image(h));
    const uint64_t table_bytes = h.cells * sizeof(int32_t);
    // Starts again from 0: this checksum covers the counts only, as the header carries its own.
    uint32_t crc = crc_update(0, real, table_bytes);
    out.write(reinterpret_cast<const char*>(real), table_bytes);
    const uint64_t genome_bytes = static_cast<uint64_t>(h.genomes) * table_bytes;
    crc = crc_update(crc, genomes, genome_bytes);
    out.write(reinterpret_cast<const char*>(genomes), genome_bytes);
    field_writer w;
    w.put(crc);
    out.write(w.bytes);
    // The single writes are not tested; success is judged by the result of close().
    if (!out.close())
        throw run_error(status_file_error,
                        "Could not write part file " + path + ": " + out.reason());
}

// Checks in stages, each relying on the one before: magic, version, header length, checksum, list
// lengths, agreement between fields, and last the ranges. No field after the length is used before
// the checksum has matched.
part_header read_part_header(const std::string& path) {
    input_file in;
    in.f = std::fopen(path.c_str(), "rb");
    if (in.f == nullptr)
        throw run_error(status_file_error,
                        "Could not open part file " + path + ": " + std::strerror(errno));
    // The header's head, then the rest of it (its length given there, held
    // to what a header can be so that a damaged length cannot ask for
    // gigabytes).
    std::vector<unsigned char> bytes(16);
    // These 16 bytes are the magic (8), the version (4) and the header length (4).
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), in.f);
    if (std::ferror(in.f)) unreadable(path, errno != 0 ? errno : EIO);
    // Tested before the length, so a short file of another kind is called no part file, while one
    // that has the magic but ends within 16 bytes is called truncated.
    if (got < sizeof magic || std::memcmp(bytes.data(), magic, sizeof magic) != 0)
        damaged(path, "is not a part file of oligotally (it does not begin with OLIGPART)");
    if (got < 16) damaged(path, "is truncated: its header is cut short");
    field_reader r{bytes.data() + sizeof magic};
    part_header h;
    h.version = r.take<uint32_t>();
    // Must come before the other checks, because the smallest length and the layout depend on the
    // version.
    if (h.version < part_header::oldest_version || h.version > part_header::current_version)
        throw run_error(status_bad_settings,
                        "Error: part file " + path + " has format version " +
                            std::to_string(h.version) + "; this build reads versions " +
                            std::to_string(part_header::oldest_version) + " to " +
                            std::to_string(part_header::current_version));
    const uint32_t header_bytes = r.take<uint32_t>();
    // The length with an empty file name: in version 1, 16 bytes of head, 108 of fixed fields, 4
    // for the name's length and 4 for the checksum make 132. Version 2 adds 8 + 8 + 4 for burnin,
    // attempts and the analysis count. At least this much makes the unchecked takes of the fixed
    // fields stay inside the buffer.
    const uint32_t smallest = h.version == 1 ? 132 : 152;
    constexpr uint32_t largest = uint32_t{1} << 20;
    if (header_bytes < smallest || header_bytes > largest)
        damaged(path, "is corrupted: its header is damaged");
    // Keeps the 16 bytes already read but may move the buffer, which leaves r.p dangling until it
    // is set again below.
    bytes.resize(header_bytes);
    if (std::fread(bytes.data() + 16, 1, header_bytes - 16, in.f) != header_bytes - 16) {
        if (std::ferror(in.f)) unreadable(path, errno != 0 ? errno : EIO);
        damaged(path, "is truncated: its header is cut short");
    }
    uint32_t stored;
    std::memcpy(&stored, bytes.data() + header_bytes - 4, sizeof stored);
    if (crc_update(0, bytes.data(), header_bytes - 4) != stored)
        damaged(path, "is corrupted: its header checksum does not match");
    // Points into the resized buffer, just past the head that was taken above.
    r.p = bytes.data() + 16;
    h.exon_file_bytes = r.take<uint64_t>();
    h.exon_file_crc = r.take<uint32_t>();
    h.codon_file_bytes = r.take<uint64_t>();
    h.codon_file_crc = r.take<uint32_t>();
    h.empirical_codon_usage = r.take<int32_t>();
    h.genetic_code = r.take<int32_t>();
    h.nmer_size = r.take<int32_t>();
    h.num_random_genomes = r.take<int32_t>();
    h.random_switches = r.take<int64_t>();
    h.reverse_complement = r.take<int32_t>();
    h.exons = r.take<int64_t>();
    h.letters = r.take<uint64_t>();
    h.run_seed = r.take<int64_t>();
    h.chains = r.take<int32_t>();
    h.chain = r.take<int32_t>();
    h.chain_seed = r.take<int64_t>();
    h.first_genome = r.take<int32_t>();
    h.genomes = r.take<int32_t>();
    h.cells = r.take<uint64_t>();
    // The end excludes the stored checksum, so left() counts only bytes that belong to fields.
    const unsigned char* end = bytes.data() + header_bytes - 4;
    // The lists' lengths are checked against what is left of the header
    // before they are read.
    auto left = [&] { return static_cast<uint64_t>(end - r.p); };
    if (h.version >= 2) {
        h.burnin = r.take<int64_t>();
        h.attempts = r.take<int64_t>();
        const uint32_t count = r.take<uint32_t>();
        // Each analysis takes 8 bytes and the name's length 4 more. The product is made in 64
        // bits: in 32 bits a count of 2^29 would give 2^32, wrap to 0 and pass.
        if (count == 0 || uint64_t{count} * 8 + 4 > left()) damaged(path, "is corrupted: its header is damaged");
        for (uint32_t a = 0; a < count; ++a) {
            analysis one;
            one.nmer_size = r.take<int32_t>();
            one.reverse_complement = r.take<int32_t>();
            h.analyses.push_back(one);
        }
    }
    const uint32_t name_bytes = r.take<uint32_t>();
    // The name has to fill the rest exactly, so neither an overlong name nor stray bytes after it
    // are accepted.
    if (name_bytes != left()) damaged(path, "is corrupted: its header is damaged");
    h.exon_file_name.assign(reinterpret_cast<const char*>(r.p), name_bytes);
    // A header whose checksum matches but whose fields contradict each
    // other was not written by this program.
    uint64_t cells = 0;
    bool consistent = true;
    for (const analysis& a : h.part_analyses()) {
        // Once one word length is out of bounds, consistent stays false and no more cells are
        // added, so word_count is only called for lengths 0 to 15.
        consistent = consistent && a.nmer_size >= 0 && a.nmer_size <= 15;
        if (consistent) cells += word_count(a.nmer_size) * cells_per_word;
    }
    // The first listed analysis has to repeat the header's own word length and strand setting,
    // which part_analyses falls back on when there is no list.
    if (!h.analyses.empty())
        consistent = consistent && h.analyses.front().nmer_size == h.nmer_size &&
                     h.analyses.front().reverse_complement == h.reverse_complement;
    // The order matters: chains and chain are checked before chain_range is called with them. The
    // stored range must be the one chain_range gives, so chain 2 of 4 with 10 genomes has to hold
    // first_genome 6 and genomes 2.
    consistent = consistent && h.nmer_size <= 15 && h.cells == cells && h.burnin >= 0 &&
                 h.attempts >= 0 && h.chains >= 1 && h.chain >= 0 && h.chain < h.chains &&
                 chain_range(h.num_random_genomes, h.chains, h.chain) ==
                     std::make_pair(h.first_genome, h.genomes);
    if (!consistent)
        damaged(path, "is corrupted: its header's fields contradict each other");
    // Stricter than the test above, which lets a word length of 0 through; here it is refused,
    // with the field named in the message.
    check_part_ranges(path, h);
    return h;
}

void check_part_ranges(const std::string& path, const part_header& h) {
    // Each field against what a run can write into it (the ranges of the
    // options it comes from), so that a header whose checksum matches but
    // that no run wrote is refused before anything is made of it.
    auto refuse = [&](const char* field, int64_t value) {
        damaged(path, std::string("is corrupted: its header's ") + field + " is " + std::to_string(value) +
                          ", out of range");
    };
    constexpr int64_t int32_max = INT32_MAX;
    for (const analysis& a : h.part_analyses())
        if (a.nmer_size < 1 || a.nmer_size > 15) refuse("word length n", a.nmer_size);
    // 0 is accepted: a part may hold real counts and no randomised genome.
    if (h.num_random_genomes < 0) refuse("genome count G", h.num_random_genomes);
    if (h.random_switches < 0 || h.random_switches > int32_max) refuse("-rs", h.random_switches);
    if (h.burnin < 0 || h.burnin > int32_max) refuse("-burnin", h.burnin);
    if (h.attempts < 0) refuse("-attempts", h.attempts);
    if (h.genetic_code < 0 || h.genetic_code > 33) refuse("-gc", h.genetic_code);
    if (h.empirical_codon_usage != 0 && h.empirical_codon_usage != 1) refuse("-cec", h.empirical_codon_usage);
    if (h.exons < 0) refuse("exon count", h.exons);
    // A run indexes fewer than 2^32 letters.
    if (h.letters >= (uint64_t{1} << 32)) refuse("letter count", static_cast<int64_t>(h.letters));
    // The exon file's name goes into the result files' first line.
    for (const char ch : h.exon_file_name)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f)
            damaged(path, "is corrupted: its header's exon file name holds a control character");
    // The counts' bytes, (1 + genomes) x cells x 4, in 64 bits.
    if (h.cells == 0 || static_cast<uint64_t>(h.genomes) + 1 > UINT64_MAX / 4 / h.cells)
        refuse("genome count", h.genomes);
}

// Checks one table of n counters. genome is -1 for the real counts, otherwise the genome's number
// in the whole run from 0; the message shows it from 1. Both bounds are inclusive: with 1000
// letters, 2000 passes and 2001 is refused.
void check_part_counts(const std::string& path, const part_header& h, const int32_t* counts, uint64_t n,
                       int32_t genome) {
    // A word is counted at most once per letter and strand.
    const int64_t most = 2 * static_cast<int64_t>(h.letters);
    for (uint64_t k = 0; k < n; ++k)
        if (counts[k] < 0 || counts[k] > most)
            damaged(path, "is corrupted: " +
                              (genome < 0 ? std::string("its real counts") : "the counts of its genome " + std::to_string(genome + 1)) +
                              " hold " + std::to_string(counts[k]) + " in cell " + std::to_string(k) +
                              ", out of range (0 to twice its " + std::to_string(h.letters) + " letters)");
}

// Compares the size on disk with the one the header implies, which finds a cut or extended file
// without reading its counts.
void check_part_size(const std::string& path, const part_header& h) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) unreadable(path, errno);
    const uint64_t size = static_cast<uint64_t>(st.st_size), expected = h.file_bytes();
    if (size < expected)
        damaged(path, "is truncated: it holds " + std::to_string(size) +
                          " bytes, its header describes " + std::to_string(expected));
    if (size > expected)
        damaged(path, "is corrupted: it holds " + std::to_string(size) +
                          " bytes, more than the " + std::to_string(expected) +
                          " its header describes");
}

void read_part_counts(const std::string& path, const part_header& h, int32_t* real,
                      int32_t* genomes) {
    input_file in;
    in.f = std::fopen(path.c_str(), "rb");
    if (in.f == nullptr)
        throw run_error(status_file_error,
                        "Could not open part file " + path + ": " + std::strerror(errno));
    check_part_size(path, h);
    // The header is skipped, not compared with h again.
    if (std::fseek(in.f, static_cast<long>(h.header_bytes()), SEEK_SET) != 0)
        unreadable(path, errno);
    // Read in large slices straight into the tables, taking the checksum
    // of each slice as it arrives.
    uint32_t crc = 0;
    // Adds to the one crc captured by reference, so the two calls below must keep the order in
    // which write_part_file wrote the tables.
    auto read_into = [&](int32_t* dest, uint64_t bytes) {
        auto* p = reinterpret_cast<unsigned char*>(dest);
        while (bytes > 0) {
            // Slices of 64 MiB: 150 MiB is read as 64, 64 and 22.
            const size_t slice = static_cast<size_t>(std::min<uint64_t>(bytes, uint64_t{1} << 26));
            if (std::fread(p, 1, slice, in.f) != slice) {
                if (std::ferror(in.f)) unreadable(path, errno != 0 ? errno : EIO);
                damaged(path, "is truncated");
            }
            crc = crc_update(crc, p, slice);
            p += slice;
            bytes -= slice;
        }
    };
    const uint64_t table_bytes = h.cells * sizeof(int32_t);
    read_into(real, table_bytes);
    // With no genomes this is 0 bytes, and genomes is never written to.
    read_into(genomes, static_cast<uint64_t>(h.genomes) * table_bytes);
    unsigned char tail[4];
    if (std::fread(tail, 1, sizeof tail, in.f) != sizeof tail) {
        if (std::ferror(in.f)) unreadable(path, errno != 0 ? errno : EIO);
        damaged(path, "is truncated");
    }
    uint32_t stored;
    std::memcpy(&stored, tail, sizeof stored);
    // Comes before the range checks, so damage in storage is reported as a checksum mismatch and
    // the range messages are left for counts that were written wrong.
    if (crc != stored) damaged(path, "is corrupted: the checksum of its counts does not match");
    check_part_counts(path, h, real, h.cells, -1);
    // Table g starts g * h.cells counters in. Adding first_genome turns the index within the part
    // into the run's: with first_genome 6, g = 1 is passed as 7 and reported as genome 8.
    for (int32_t g = 0; g < h.genomes; ++g)
        check_part_counts(path, h, genomes + static_cast<uint64_t>(g) * h.cells, h.cells, h.first_genome + g);
}

}  // namespace oligotally
