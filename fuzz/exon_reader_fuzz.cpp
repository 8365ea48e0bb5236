// Fuzzes the exon file reader. The first byte selects whether "-numExons"
// and "-maxExon" are given, whether both strands are counted, the word
// length, whether codons are counted as -cec does, and whether the file is
// also read gzip-compressed; the next two bytes are the two values (signed);
// the rest is the exon file, read as it is (so compressed input comes from
// the fuzzer too). Every exon read is then counted, as the run counts the
// real genome.
//
// Two readings of the same records must agree byte for byte: the file and
// its gzip form (in two members, cut where the second byte says), and a
// FASTA file and its records written again wrapped at another width. What
// is stored is text, and its letters are nucleotide codes.
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "engine/word_counts.h"
#include "io/exon_reader.h"

using namespace oligotally;

namespace {

struct reading {
    run_settings s;
    exon_store store;
    codon_counts counts{};
    std::optional<std::string> error;
};

reading read(const run_settings& settings, const std::string& path, const std::string& bytes,
             bool count) {
    fuzz::write_file(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    reading r;
    r.s = settings;
    r.s.fasta_filename = path;
    try {
        read_exon_file(r.s, r.store, count ? &r.counts : nullptr);
    } catch (const run_error& e) {
        r.error = e.what();
    }
    return r;
}

std::string gzip_member(std::string_view data) {
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) __builtin_trap();
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) __builtin_trap();
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

bool same_records(const exon_store& a, const exon_store& b) {
    return a.genome == b.genome &&
           a.real_exon_lengths_cumulative == b.real_exon_lengths_cumulative &&
           a.names == b.names && a.name_ends == b.name_ends;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t control = data[0];
    const std::string& path = fuzz::scratch_path("exons.fa");
    const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);

    run_settings s;
    set_default_settings(s);
    if (control & 1) {
        s.numOfExons = static_cast<int8_t>(data[1]);
        s.numOfExons_given = true;
    }
    if (control & 2) {
        s.maxExonLength = static_cast<int8_t>(data[2]);
        s.maxExonLength_given = true;
    }
    s.reverse_complement = (control >> 2) & 1;
    s.nmer_size = (control >> 3) & 3;  // 0..3: the empty word included
    const bool count = (control >> 5) & 1;
    const bool compress = (control >> 6) & 1;

    reading plain = read(s, path, bytes, count);
    const bool gzip_already = bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b';
    if (compress && !gzip_already) {
        const size_t cut = bytes.empty() ? 0 : data[1] % (bytes.size() + 1);
        const std::string gz = gzip_member(std::string_view(bytes).substr(0, cut)) +
                               gzip_member(std::string_view(bytes).substr(cut));
        reading z = read(s, path, gz, count);
        // A damaged byte is placed in the decompressed text.
        if (z.error) {
            const std::string where = " of the decompressed text";
            if (const size_t at = z.error->find(where); at != std::string::npos) z.error->erase(at, where.size());
        }
        if (z.error != plain.error || !same_records(z.store, plain.store) ||
            z.counts != plain.counts || z.s.numOfExons != plain.s.numOfExons ||
            z.s.maxExonLength != plain.s.maxExonLength)
            __builtin_trap();
    }
    if (plain.error) return 0;  // a refused file
    const exon_store& store = plain.store;
    s = plain.s;

    // What the rest of the run relies on: exactly numOfExons records, no line
    // beyond maxExonLength, lengths adding up, sequences folded.
    if (store.count() != static_cast<uint64_t>(s.numOfExons) || store.length() == 0)
        __builtin_trap();
    uint64_t total = 0;
    bool has_name_mark = false;  // a '>' inside a sequence would start a record when rewrapped
    for (uint64_t k = 0; k < store.count(); ++k) {
        const std::string_view seq = store.sequence(k);
        if (seq.size() > static_cast<uint64_t>(s.maxExonLength) ||
            store.name(k).size() > static_cast<uint64_t>(s.maxExonLength))
            __builtin_trap();
        // Folded, text only, and no letter but the nucleotide codes.
        for (char c : seq) {
            if (c == 'a' || c == 'c' || c == 'g' || c == 't') __builtin_trap();
            const unsigned char u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\t') || u == 0x7f) __builtin_trap();
            if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) &&
                std::string_view("ACGTUNRYSWKMBDHVacgtunryswkmbdhv").find(c) == std::string_view::npos)
                __builtin_trap();
        }
        for (char c : store.name(k)) {
            const unsigned char u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\t') || u == 0x7f) __builtin_trap();
        }
        if (seq.find('>') != std::string_view::npos) has_name_mark = true;
        total += seq.size();
    }
    if (total != store.length()) __builtin_trap();

    // A FASTA file written again at another width, with Windows line ends.
    if (!bytes.empty() && bytes[0] == '>' && !has_name_mark) {
        const size_t width = data[2] % 7 + 1;
        std::string text;
        for (uint64_t k = 0; k < store.count(); ++k) {
            text.append(store.name(k));
            text += "\r\n";
            const std::string_view seq = store.sequence(k);
            for (size_t at = 0; at < seq.size(); at += width) {
                text.append(seq.substr(at, width));
                text += "\r\n";
                if (at % 3 == 0) text += "\n";  // blank lines add nothing
            }
        }
        run_settings again = s;
        again.numOfExons_given = again.maxExonLength_given = true;
        reading w = read(again, path, text, false);
        if (w.error || !same_records(w.store, store)) __builtin_trap();
    }

    warn_other_letters(s, store);
    std::vector<int32_t> table(word_count(s.nmer_size) * cells_per_word);
    for (uint64_t k = 0; k < store.count(); ++k)
        update_nmer_count(store.sequence(k), table.data(), s);
    return 0;
}
