// Coding sequences from a genome and its annotation, or from a CDS FASTA.
#include "io/cds_source.h"

#include <charconv>
#include <unordered_map>

#include "io/genome_fasta.h"
#include "util/error.h"
#include "util/output_file.h"

namespace oligotally {

namespace {

// The earliest-line fault of the annotation against the genome.
struct coordinate_fault {
    uint64_t line = 0;  // 0: none
    std::string text;
    void note(uint64_t at, std::string why) {
        if (line == 0 || at < line) {
            line = at;
            text = std::move(why);
        }
    }
};

std::string_view first_word(std::string_view name_line) {
    if (!name_line.empty() && name_line.front() == '>') name_line.remove_prefix(1);
    const size_t end = name_line.find_first_of(" \t");
    return name_line.substr(0, end);
}

}  // namespace

// Gives one entry per transcript, in the annotation's order whatever the order of the genome's
// sequences. Letters are filled in while the genome is read, names only after all checks have
// passed. A fault in the coordinates or a missing sequence throws, so no partial result is
// returned. format may be null.
std::vector<coding_sequence> coding_sequences_of_genome(const std::string& genome_path,
                                                        const std::string& annotation_path,
                                                        annotation_format* format) {
    annotation a = read_annotation(annotation_path);
    if (format != nullptr) *format = a.format;
    // The transcripts of each seqid, the seqids in the order of their first
    // transcript.
    std::vector<std::string> seqids;
    // Holds indexes into a.transcripts, which are also the indexes into out; that is what keeps
    // the two vectors aligned.
    std::unordered_map<std::string, std::vector<size_t>> on;
    for (size_t i = 0; i < a.transcripts.size(); ++i) {
        auto [it, fresh] = on.try_emplace(a.transcripts[i].seqid);
        if (fresh) seqids.push_back(a.transcripts[i].seqid);
        it->second.push_back(i);
    }
    std::vector<coding_sequence> out(a.transcripts.size());
    std::unordered_map<std::string, bool> found;
    coordinate_fault fault;
    read_genome_sequences(genome_path, seqids, [&](const std::string& name, std::string_view letters) {
        found[name] = true;
        for (size_t i : on[name]) {
            const annotated_transcript& t = a.transcripts[i];
            // This check runs for each transcript even after a fault has been found, because a
            // sequence read later may hold a fault on an earlier annotation line, and the earliest
            // is the one reported.
            for (const cds_segment& s : t.segments)
                if (s.end > letters.size())
                    fault.note(s.line, std::string(s.stop_codon ? "stop_codon" : "CDS") + " " +
                                           std::to_string(s.start) + "-" + std::to_string(s.end) +
                                           " lies beyond the end of sequence " + name + " (" +
                                           std::to_string(letters.size()) + " letters) in the genome " +
                                           genome_path);
            if (fault.line != 0) continue;  // nothing is used once the run stops
            coding_sequence& c = out[i];
            size_t length = 0;
            for (const cds_segment& s : t.segments) length += s.end - s.start + 1;
            c.sequence.reserve(length);
            for (const cds_segment& s : t.segments) {
                // Turns 1-based inclusive coordinates into an offset and a length: 11-20 becomes
                // offset 10, length 10.
                std::string piece(letters.substr(s.start - 1, s.end - s.start + 1));
                // On the minus strand the segments already come in descending order, so each piece
                // is turned on its own and appended. With AAC at 21-23 and CA at 11-12, the pieces
                // GTT and TG join to GTTTG.
                if (t.strand == '-') reverse_complement_in_place(piece);
                c.sequence += piece;
            }
            // Cut only after joining, because the phase may reach past the first segment: with
            // phase 2 and a first segment of 1 letter, one letter of the second goes too.
            c.sequence.erase(0, std::min<size_t>(static_cast<size_t>(t.phase), c.sequence.size()));
        }
    });
    // Missing sequences can be told only after the whole read. The front transcript has the
    // seqid's earliest CDS line, as transcripts are ordered by it.
    for (const std::string& seqid : seqids)
        if (found.count(seqid) == 0)
            fault.note(a.transcripts[on[seqid].front()].first_line,
                       "sequence " + seqid + " is not in the genome " + genome_path);
    if (fault.line != 0)
        throw run_error(status_file_error,
                        "Error: " + annotation_path + ", line " + std::to_string(fault.line) + ": " + fault.text);
    for (size_t i = 0; i < a.transcripts.size(); ++i) {
        annotated_transcript& t = a.transcripts[i];
        coding_sequence& c = out[i];
        c.id = std::move(t.id);
        c.gene = std::move(t.gene);
        // Built from c.id, since t.id has been moved from by now.
        c.name = ">" + c.id;
        c.canonical = t.canonical;
    }
    return out;
}

// Tries the styles of name line in a fixed order and returns the first gene found, or an empty
// string when none fits.
std::string gene_of_name_line(std::string_view line) {
    // Ensembl: "... gene:ENSG00000186092.7 ..."
    for (size_t at = line.find("gene:"); at != std::string_view::npos; at = line.find("gene:", at + 1)) {
        // Only a "gene:" at the start of a word counts: in "oldgene:A gene:B" the first hit
        // follows a "d" and is passed over, and the result is B.
        if (at != 0 && line[at - 1] != ' ' && line[at - 1] != '\t') continue;
        const std::string_view rest = line.substr(at + 5);
        return std::string(rest.substr(0, rest.find_first_of(" \t")));
    }
    // NCBI: "[locus_tag=b0001]" names one gene; "[gene=thrL]" may name
    // several copies of a gene in one genome, so the locus tag comes first.
    for (const char* key : {"[locus_tag=", "[gene="}) {
        const size_t at = line.find(key);
        if (at == std::string_view::npos) continue;
        const std::string_view rest = line.substr(at + std::char_traits<char>::length(key));
        const size_t end = rest.find(']');
        // An empty or unclosed value is passed over, so "[locus_tag=] [gene=thrL]" still gives
        // thrL.
        if (end != std::string_view::npos && end > 0) return std::string(rest.substr(0, end));
    }
    // GENCODE: "ENST...|ENSG...|OTTHUMG...|..."
    const std::string_view word = first_word(line);
    // The gene is the second field of the first word: "T1|G1|X" gives G1, and so does "T1|G1"
    // without a further bar.
    const size_t bar = word.find('|');
    if (bar != std::string_view::npos) {
        const std::string_view rest = word.substr(bar + 1);
        return std::string(rest.substr(0, rest.find('|')));
    }
    return "";
}

// Converts the 1-based inclusive range of the name's first "CDS:" field into a 0-based half-open
// one: "CDS:61-360" gives first 60 and last 360, which is 300 letters. Returns false, with first
// and last untouched, when there is no such field or its range is malformed or does not fit in
// length.
bool gencode_cds_range(std::string_view line, size_t length, size_t& first, size_t& last) {
    const std::string_view word = first_word(line);
    for (size_t from = 0; from <= word.size();) {
        const size_t bar = word.find('|', from);
        const std::string_view field = word.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from);
        if (field.substr(0, 4) == "CDS:") {
            uint64_t a = 0, b = 0;
            const char* p = field.data() + 4;
            const char* end = field.data() + field.size();
            auto r = std::from_chars(p, end, a);
            // The test against end must come before *r.ptr is read, as the digits may run up to
            // the end of the field. A number too large for 64 bits is refused through r.ec.
            if (r.ec != std::errc() || r.ptr == end || *r.ptr != '-') return false;
            auto r2 = std::from_chars(r.ptr + 1, end, b);
            if (r2.ec != std::errc() || r2.ptr != end || a == 0 || a > b || b > length) return false;
            first = static_cast<size_t>(a - 1);
            last = static_cast<size_t>(b);
            return true;
        }
        if (bar == std::string_view::npos) break;
        from = bar + 1;
    }
    return false;
}

// Entry k of the result is record k of the store. Without genes, each sequence is taken whole and
// no gene is looked for.
std::vector<coding_sequence> coding_sequences_of_store(const exon_store& store, bool genes) {
    std::vector<coding_sequence> out(store.count());
    for (uint64_t k = 0; k < store.count(); ++k) {
        coding_sequence& c = out[k];
        const std::string_view name = store.name(k);
        c.name = name;
        c.id = first_word(name);
        std::string_view seq = store.sequence(k);
        if (genes) {
            c.gene = gene_of_name_line(name);
            size_t first = 0, last = 0;
            // The range is checked against this record's length, so the cut stays inside it; a
            // record without a usable range keeps its whole sequence.
            if (gencode_cds_range(name, seq.size(), first, last)) seq = seq.substr(first, last - first);
        }
        c.sequence = seq;
    }
    return out;
}

// kept holds indexes into all and sets the order of the records written. Each sequence goes on a
// single line, however long.
void write_cds_file(const std::string& path, const std::vector<coding_sequence>& all,
                    const std::vector<size_t>& kept) {
    output_file out;
    if (!out.open(path, "w"))
        throw run_error(status_file_error, "Error: could not write the CDS file " + path + ": " + out.reason());
    for (size_t i : kept) {
        const coding_sequence& c = all[i];
        if (c.name.empty() || c.name.front() != '>') out.write(">", 1);  // a two-line file's name line
        out.write(c.name);
        out.write("\n", 1);
        out.write(c.sequence);
        out.write("\n", 1);
    }
    if (!out.close())
        throw run_error(status_file_error, "Error: could not write the CDS file " + path + ": " + out.reason());
}

}  // namespace oligotally
