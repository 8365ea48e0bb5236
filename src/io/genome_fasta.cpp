// The genome FASTA reader, on htslib.
#include "io/genome_fasta.h"

#include <htslib/faidx.h>
#include <htslib/hts_log.h>
#include <htslib/kseq.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "util/error.h"

namespace oligotally {

namespace {

// htslib's FASTA and FASTQ parser over zlib's reader (plain or gzip).
KSEQ_INIT(gzFile, gzread)

bool exists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts; a directory, a pipe or a
    // missing path gives false.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file begins with the gzip magic bytes.
bool gzip_file(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    unsigned char magic[2] = {0, 0};
    const size_t got = std::fread(magic, 1, 2, f);
    std::fclose(f);
    return got == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
}

[[noreturn]] void cannot(const std::string& what, const std::string& path, const std::string& why) {
    throw run_error(status_file_error, "Error: could not " + what + " the genome " + path + ": " + why);
}

void read_indexed(const std::string& path, const std::vector<std::string>& wanted,
                  const std::function<void(const std::string&, std::string_view)>& take) {
    // The messages are this program's own.
    hts_set_log_level(HTS_LOG_OFF);
    // Cleared so that the message below cannot name an older, unrelated failure when the load
    // itself sets no errno.
    errno = 0;
    // Null index names make htslib add .fai and .gzi to path. Flags 0 leaves out FAI_CREATE, so a
    // missing index makes the load fail instead of being built.
    std::unique_ptr<faidx_t, void (*)(faidx_t*)> fai(fai_load3(path.c_str(), nullptr, nullptr, 0), fai_destroy);
    if (!fai)
        cannot("open", path,
               std::string(errno != 0 ? std::strerror(errno) : "its index cannot be read") +
                   " (with its index " + path + ".fai" + (gzip_file(path) ? " and " + path + ".gzi" : "") + ")");
    if (faidx_nseq(fai.get()) == 0) cannot("read", path, "its index lists no sequence");
    for (const std::string& name : wanted) {
        if (!faidx_has_seq(fai.get(), name.c_str())) continue;
        const hts_pos_t length = faidx_seq_len(fai.get(), name.c_str());
        hts_pos_t got = 0;
        // faidx_fetch_seq64 takes a 0-based range that includes its last position: 100 letters are
        // asked for as 0 to 99. A sequence of length 0 has no such range, so it skips the fetch
        // and is passed on as an empty view. The buffer comes from malloc, hence std::free.
        std::unique_ptr<char, void (*)(void*)> letters(
            length > 0 ? faidx_fetch_seq64(fai.get(), name.c_str(), 0, length - 1, &got) : nullptr, std::free);
        if (length > 0 && (!letters || got != length))
            cannot("read", path,
                   "sequence " + name + " is not as its index says (" + std::to_string(length) +
                       " letters; remake the index with samtools faidx)");
        take(name, std::string_view(letters ? letters.get() : "", static_cast<size_t>(got)));
    }
}

void read_whole(const std::string& path, const std::vector<std::string>& wanted,
                const std::function<void(const std::string&, std::string_view)>& take) {
    errno = 0;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) cannot("open", path, std::strerror(errno != 0 ? errno : ENOENT));
    // Declared before seq, so the parser is destroyed first and the file it reads from is closed
    // last.
    std::unique_ptr<gzFile_s, int (*)(gzFile)> guard(file, gzclose);
    gzbuffer(file, 1 << 18);
    std::unique_ptr<kseq_t, void (*)(kseq_t*)> seq(kseq_init(file), kseq_destroy);
    const std::unordered_set<std::string> want(wanted.begin(), wanted.end());
    std::unordered_map<std::string, uint64_t> seen;  // name -> record number from 1
    uint64_t records = 0;
    int got = 0;
    // kseq_read gives the sequence length (0 for an empty record), -1 at the end of input and
    // lower values for errors. The loop ends on both, and the cause is sorted out after it.
    while ((got = kseq_read(seq.get())) >= 0) {
        ++records;
        const std::string name(seq->name.s, seq->name.l);
        // Names are noted whether wanted or not, so a duplicate of either kind stops the read. By
        // then take may already have had the first of the two, since records are handed on as they
        // are parsed.
        auto [it, fresh] = seen.emplace(name, records);
        if (!fresh)
            cannot("use", path,
                   "records " + std::to_string(it->second) + " and " + std::to_string(records) +
                       " are both named " + name);
        if (want.count(name) != 0) take(name, std::string_view(seq->seq.s, seq->seq.l));
    }
    // zlib's own state is asked as well, so that a damaged stream the parser took for a plain end
    // of input is still refused.
    int err = Z_OK;
    const char* text = gzerror(file, &err);
    if (got < -1 || (err != Z_OK && err != Z_STREAM_END))
        cannot("read", path,
               std::string(err == Z_ERRNO ? std::strerror(errno) : err != Z_OK ? text : "a damaged record") +
                   " (after record " + std::to_string(records) + ")");
    if (records == 0) cannot("use", path, "it holds no FASTA record (no line beginning with >)");
}

}  // namespace

// A gzip file with .fai but no .gzi counts as unindexed and is read whole.
bool genome_is_indexed(const std::string& path) {
    return exists(path + ".fai") && (!gzip_file(path) || exists(path + ".gzi"));
}

void read_genome_sequences(const std::string& path, const std::vector<std::string>& wanted,
                           const std::function<void(const std::string&, std::string_view)>& take) {
    if (!exists(path)) {
        // This second stat tells a path that is no regular file from one that cannot be reached,
        // and sets errno for the latter.
        struct stat st {};
        cannot("open", path, stat(path.c_str(), &st) == 0 ? "not a regular file" : std::strerror(errno));
    }
    if (genome_is_indexed(path))
        read_indexed(path, wanted, take);
    else
        read_whole(path, wanted, take);
}

}  // namespace oligotally
