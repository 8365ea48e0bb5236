// The GFF3 and GTF reader.
#include "io/annotation_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "io/annotation_lines.h"
#include "util/error.h"

namespace oligotally {

namespace {

// Empty pieces are kept, so k separators give k + 1 pieces and an empty text gives one empty
// piece; the column count depends on this. The pieces are views into s and own nothing.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = s.find(sep, from);
        parts.push_back(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// GFF3's escapes: %XX as the byte it stands for.
std::string percent_decoded(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        unsigned value = 0;
        // Both characters after the % must be hex digits, which the end pointer proves: "%2C"
        // becomes a comma, while "%2" at the end or "%zz" is copied as it stands.
        if (v[i] == '%' && i + 2 < v.size() &&
            std::from_chars(v.data() + i + 1, v.data() + i + 3, value, 16).ptr == v.data() + i + 3) {
            out.push_back(static_cast<char>(value));
            i += 2;
        } else {
            out.push_back(v[i]);
        }
    }
    return out;
}

bool canonical_tag(std::string_view tag) {
    return tag == "Ensembl_canonical" || tag == "MANE_Select" || tag == "MANE Select";
}

// One feature line, its columns checked.
struct feature {
    // Views into the line given to parse_columns, so whatever must outlast that line is copied
    // into a string.
    std::string_view seqid, type, strand, phase, attributes;
    uint64_t start = 0, end = 0;
};

// The attributes of a line: key and value pairs in order (a GFF3 key with
// several comma-separated values gives one pair per value).
using attribute_list = std::vector<std::pair<std::string, std::string>>;

// Reads one file in two openings: sniff settles the format, then read passes each feature line
// through parse_columns and take, which collect segments per transcript. Facts that may stand
// before or after the CDS lines they concern are stored aside and joined in finish. An instance
// serves a single read, since finish moves the transcripts out.
class annotation_parser {
public:
    explicit annotation_parser(const std::string& path) : path_(path) {}

    annotation read() {
        annotation a;
        a.format = sniff();
        format_ = a.format;
        line_source in(path_);
        std::string_view line;
        while (in.next(line)) {
            // Set before the line is parsed, because bad() and the segments take their line number
            // from here.
            line_ = in.number();
            if (trim(line).empty()) continue;
            if (line.front() == '#') {
                // In GFF3 this directive starts the sequence part, whose lines have no columns and
                // would be refused.
                if (format_ == annotation_format::gff3 && line.substr(0, 7) == "##FASTA") break;
                continue;
            }
            take(parse_columns(line));
        }
        finish(a);
        return a;
    }

private:
    [[noreturn]] void bad(const std::string& why, uint64_t line = 0) const {
        throw run_error(status_file_error,
                        "Error: " + path_ + ", line " + std::to_string(line != 0 ? line : line_) + ": " + why);
    }

    // GFF3 or GTF, from the header or the first feature line that tells.
    annotation_format sniff() {
        line_source in(path_);
        std::string_view line;
        while (in.next(line)) {
            if (line.substr(0, 15) == "##gff-version 3" || line.substr(0, 16) == "##gff-version\t3") return annotation_format::gff3;
            if (trim(line).empty() || line.front() == '#') continue;
            const std::vector<std::string_view> cols = split(line, '\t');
            if (cols.size() != 9) continue;  // refused, with its line, by the reading proper
            const std::string_view attrs = trim(cols[8]);
            // The first = decides if it comes before any blank or quote: "ID=cds1" has it at 2 and
            // is GFF3, while gene_id "a=b" has a blank at 7 before the = at 10 and goes on to the
            // GTF test.
            const size_t eq = attrs.find('='), space = attrs.find_first_of(" \"");
            if (eq != std::string_view::npos && (space == std::string_view::npos || eq < space))
                return annotation_format::gff3;
            if (space != std::string_view::npos && attrs.find('"') != std::string_view::npos)
                return annotation_format::gtf;
        }
        // Nothing told, as in a file with comments only: GFF3 is the default.
        return annotation_format::gff3;
    }

    // True only if the whole text is a decimal number that fits 64 bits: an empty text, a sign, a
    // blank, "12x" or an overflow fails.
    static bool number(std::string_view s, uint64_t& v) {
        if (s.empty()) return false;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        return r.ec == std::errc() && r.ptr == s.data() + s.size();
    }

    feature parse_columns(std::string_view line) {
        const std::vector<std::string_view> cols = split(line, '\t');
        if (cols.size() != 9)
            bad(std::to_string(cols.size()) + (cols.size() == 1 ? " column" : " columns") +
                ": a feature line has 9 columns separated by tabs");
        feature f;
        f.seqid = cols[0];
        f.type = cols[2];
        f.strand = cols[6];
        f.phase = cols[7];
        f.attributes = cols[8];
        if (f.seqid.empty()) bad("no seqid in the first column");
        if (!number(cols[3], f.start) || f.start == 0)
            bad("start \"" + std::string(cols[3]) + "\" is no position (a whole number from 1)");
        if (!number(cols[4], f.end) || f.end == 0)
            bad("end \"" + std::string(cols[4]) + "\" is no position (a whole number from 1)");
        // Equal start and end pass, as a feature of one base.
        if (f.start > f.end)
            bad("start " + std::to_string(f.start) + " is after end " + std::to_string(f.end));
        return f;
    }

    attribute_list gff3_attributes(std::string_view text) const {
        attribute_list list;
        if (trim(text) == ".") return list;
        // The text is split at ; and , before the escapes are decoded, so that an escaped %3B or
        // %2C stays part of its value.
        for (std::string_view piece : split(text, ';')) {
            piece = trim(piece);
            if (piece.empty()) continue;
            const size_t eq = piece.find('=');
            if (eq == std::string_view::npos || eq == 0)
                bad("attribute \"" + std::string(piece) + "\" is no tag=value pair");
            const std::string key = percent_decoded(piece.substr(0, eq));
            // "Parent=t1,t2" gives the pairs Parent t1 and Parent t2, which is how take finds
            // several owners.
            for (std::string_view v : split(piece.substr(eq + 1), ','))
                list.emplace_back(key, percent_decoded(v));
        }
        return list;
    }

    // Scans by hand instead of splitting at ;, because a quoted value may hold one. Values are
    // taken literally, without GFF3's escapes, and may also stand without quotes. Each round of
    // the loop eats one ; or one key and its value.
    attribute_list gtf_attributes(std::string_view text) const {
        attribute_list list;
        size_t i = 0;
        auto skip_blanks = [&] {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        };
        for (;;) {
            skip_blanks();
            if (i < text.size() && text[i] == ';') {
                ++i;
                continue;
            }
            if (i >= text.size()) return list;
            const size_t key_start = i;
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ';' && text[i] != '"') ++i;
            const std::string key(text.substr(key_start, i - key_start));
            skip_blanks();
            std::string value;
            if (i < text.size() && text[i] == '"') {
                const size_t close = text.find('"', i + 1);
                if (close == std::string_view::npos) bad("attribute " + key + ": a value without its closing quote");
                value = text.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const size_t value_start = i;
                while (i < text.size() && text[i] != ';' && text[i] != ' ' && text[i] != '\t') ++i;
                value = text.substr(value_start, i - value_start);
            }
            // Also catches a key with nothing after it and an empty pair of quotes, so every pair
            // in the list has a key and a value.
            if (key.empty() || value.empty())
                bad("attributes \"" + std::string(trim(text)) + "\" are no GTF key \"value\"; list");
            skip_blanks();
            if (i < text.size() && text[i] != ';')
                bad("attribute " + key + ": more than one value before the next ;");
            list.emplace_back(key, std::move(value));
        }
    }

    // Gives the first pair with the key, or null. The pointer leads into the list and is good only
    // as long as the list is.
    static const std::string* find(const attribute_list& list, std::string_view key) {
        for (const auto& [k, v] : list)
            if (k == key) return &v;
        return nullptr;
    }
    // Looks at every tag pair, since a line may carry several and the canonical one need not be
    // first.
    static bool tagged_canonical(const attribute_list& list) {
        for (const auto& [k, v] : list)
            if (k == "tag" && canonical_tag(v)) return true;
        return false;
    }

    // A transcript under construction, with the line numbers that error messages and the final
    // order need.
    struct pending {
        annotated_transcript t;
        uint64_t first_cds_line = 0;  // 0: only a stop codon so far
        uint64_t strand_line = 0, seqid_line = 0;
        bool own_gene = false;        // a GFF3 CDS without a Parent
        uint64_t five_prime = 0;      // the 5' end of the 5'-most CDS so far
        uint64_t five_prime_line = 0;
    };

    // Finds the transcript or starts it from this line. The index holds positions, not pointers,
    // because transcripts_ may move its elements as it grows; for the same reason the returned
    // reference must not be used after the next call.
    pending& transcript(const std::string& id, const feature& f) {
        auto [it, fresh] = index_.emplace(id, transcripts_.size());
        if (fresh) {
            transcripts_.emplace_back();
            pending& p = transcripts_.back();
            p.t.id = id;
            p.t.seqid = f.seqid;
            // CDS strands are checked in take, but those of stop_codon lines are not, so a strand
            // of another length becomes '.' here and in add_segment.
            p.t.strand = f.strand.size() == 1 ? f.strand[0] : '.';
            p.seqid_line = p.strand_line = line_;
        }
        return transcripts_[it->second];
    }

    void add_segment(pending& p, const feature& f, bool stop) {
        // The segment that started the transcript passes both checks, as its seqid and strand were
        // just copied from the same line; they bind the later ones.
        if (f.seqid != p.t.seqid)
            bad("a CDS of transcript " + p.t.id + " on " + std::string(f.seqid) + ", its CDS at line " +
                std::to_string(p.seqid_line) + " on " + p.t.seqid + ": a transcript lies on one sequence");
        const char strand = f.strand.size() == 1 ? f.strand[0] : '.';
        if (strand != p.t.strand)
            bad(std::string("a CDS of transcript ") + p.t.id + " on strand " + std::string(f.strand) +
                ", its CDS at line " + std::to_string(p.strand_line) + " on strand " + p.t.strand +
                ": a transcript lies on one strand");
        p.t.segments.push_back({f.start, f.end, line_, stop});
        // Stays 0 while only stop codons were seen; finish drops such transcripts and sorts the
        // others by this line.
        if (!stop && p.first_cds_line == 0) p.first_cds_line = line_;
    }

    void take(const feature& f) {
        const bool cds = f.type == "CDS";
        // In GFF3 a stop_codon line is treated like any other feature that is not a CDS.
        const bool stop = format_ == annotation_format::gtf && f.type == "stop_codon";
        if (cds) {
            if (f.strand != "+" && f.strand != "-")
                bad("CDS on strand \"" + std::string(f.strand) + "\": a CDS lies on strand + or -");
            if (f.phase != "0" && f.phase != "1" && f.phase != "2")
                bad("CDS with phase \"" + std::string(f.phase) + "\": a CDS has phase 0, 1 or 2");
        }
        if (format_ == annotation_format::gff3) {
            const attribute_list attrs = gff3_attributes(f.attributes);
            const std::string* id = find(attrs, "ID");
            if (!cds) {
                if (id != nullptr) {
                    const std::string* parent = find(attrs, "Parent");
                    // Kept for finish, as a parent feature may come after its CDS lines. With a
                    // repeated ID the first line's facts stay, and of several Parents only the
                    // first is stored.
                    features_.emplace(*id, feature_facts{parent != nullptr ? *parent : "", tagged_canonical(attrs)});
                }
                return;
            }
            // A CDS with several Parents is added in full to each of them.
            std::vector<std::string> owners;
            for (const auto& [k, v] : attrs)
                if (k == "Parent") owners.push_back(v);
            // Without a Parent the CDS is its own transcript, named by its ID or else by place,
            // such as "chr1:100-200". Lines sharing an ID thus join into one transcript.
            if (owners.empty())
                owners.push_back(id != nullptr ? *id
                                               : std::string(f.seqid) + ":" + std::to_string(f.start) + "-" +
                                                     std::to_string(f.end));
            for (const std::string& owner : owners) {
                pending& p = transcript(owner, f);
                add_segment(p, f, false);
                // Decided by the transcript's first segment alone; later ones leave it as it is.
                if (p.t.segments.size() == 1) p.own_gene = owners.size() == 1 && find(attrs, "Parent") == nullptr;
                set_phase(p, f);
                p.t.canonical = p.t.canonical || tagged_canonical(attrs);
            }
            return;
        }
        // GTF: only the lines a coding sequence is made of, and the
        // transcript lines that tag the canonical one, are read further.
        if (!cds && !stop && f.type != "transcript") return;
        // Parsed only after the type test, so malformed attributes on exon or gene lines do not
        // stop the read.
        const attribute_list attrs = gtf_attributes(f.attributes);
        const std::string* tid = find(attrs, "transcript_id");
        // The transcript line may precede or follow its CDS lines, so the id is noted here and
        // applied in finish.
        if (f.type == "transcript" && tid != nullptr && tagged_canonical(attrs)) canonical_ids_.emplace(*tid, true);
        if (!cds && !stop) return;
        if (tid == nullptr || tid->empty()) bad(std::string(f.type) + " without transcript_id");
        pending& p = transcript(*tid, f);
        if (const std::string* gene = find(attrs, "gene_id")) p.t.gene = *gene;
        add_segment(p, f, stop);
        // A stop codon's phase column is not checked, so it must not reach set_phase.
        if (cds) set_phase(p, f);
        p.t.canonical = p.t.canonical || tagged_canonical(attrs);
    }

    // The phase of the 5'-most CDS so far.
    void set_phase(pending& p, const feature& f) {
        // One digit from 0 to 2, as take has checked.
        const int phase = f.phase[0] - '0';
        const bool plus = p.t.strand == '+';
        // The 5' end is the lowest start on the plus strand and the highest end on the minus
        // strand. On minus, 100-200 with phase 1 followed by 300-400 with phase 0 leaves phase 0,
        // since 400 > 200. The file's line order therefore doesn't matter.
        if (p.five_prime_line == 0 || (plus ? f.start < p.five_prime : f.end > p.five_prime)) {
            p.five_prime = plus ? f.start : f.end;
            p.five_prime_line = line_;
            p.t.phase = phase;
        }
    }

    // Turns the collected transcripts into the result: sorts and checks the segments, puts them in
    // reading order, joins the facts stored aside and orders the transcripts.
    void finish(annotation& a) {
        std::vector<pending*> order;
        for (pending& p : transcripts_) {
            if (p.first_cds_line == 0) continue;  // a stop codon without a CDS
            annotated_transcript& t = p.t;
            t.first_line = p.first_cds_line;
            std::vector<cds_segment>& segs = t.segments;
            // Sorted by start, so each segment need only be compared with the last one kept to
            // find an overlap.
            std::stable_sort(segs.begin(), segs.end(),
                             [](const cds_segment& x, const cds_segment& y) { return x.start < y.start; });
            // A stop codon that a CDS holds already adds nothing.
            std::vector<cds_segment> kept;
            for (const cds_segment& s : segs) {
                if (s.stop_codon) {
                    bool inside = false;
                    // Compared with all CDS segments, not just the one before, because a CDS with
                    // the same start may be sorted after the stop codon.
                    for (const cds_segment& c : segs)
                        if (!c.stop_codon && c.start <= s.start && s.end <= c.end) inside = true;
                    if (inside) continue;
                }
                // Both ends belong to a segment, so 100-200 and 200-300 overlap in base 200, while
                // 201-300 would pass.
                if (!kept.empty() && s.start <= kept.back().end) {
                    // Named at the later of the two lines.
                    const cds_segment& later = s.line > kept.back().line ? s : kept.back();
                    const cds_segment& other = s.line > kept.back().line ? kept.back() : s;
                    bad(std::string(later.stop_codon ? "a stop_codon" : "a CDS") + " of transcript " + t.id + " (" +
                            std::to_string(later.start) + "-" + std::to_string(later.end) + ") overlaps its " +
                            (other.stop_codon ? "stop_codon" : "CDS") + " at line " + std::to_string(other.line) +
                            " (" + std::to_string(other.start) + "-" + std::to_string(other.end) + ")",
                        later.line);
                }
                kept.push_back(s);
            }
            // From here the segments run from 5' to 3' on both strands; the checks above needed
            // ascending starts.
            if (t.strand == '-') std::reverse(kept.begin(), kept.end());
            segs = std::move(kept);
            if (format_ == annotation_format::gff3) {
                // The gene: the Parent of the transcript's own feature.
                if (!p.own_gene) {
                    // A Parent whose own feature is not in the file is no error; the gene is then
                    // left unset.
                    auto it = features_.find(t.id);
                    if (it != features_.end()) {
                        t.gene = it->second.parent;
                        t.canonical = t.canonical || it->second.canonical;
                    }
                }
            } else if (canonical_ids_.count(t.id) != 0) {
                t.canonical = true;
            }
            // Pointers are fine here because transcripts_ no longer grows.
            order.push_back(&p);
        }
        // Stable, because transcripts sharing a CDS line through several Parents tie; they keep
        // the order in which they were first met.
        std::stable_sort(order.begin(), order.end(),
                         [](const pending* x, const pending* y) { return x->first_cds_line < y->first_cds_line; });
        a.transcripts.reserve(order.size());
        for (pending* p : order) a.transcripts.push_back(std::move(p->t));
    }

    // What finish needs from a GFF3 feature that is not a CDS.
    struct feature_facts {
        std::string parent;
        bool canonical = false;
    };

    std::string path_;
    annotation_format format_ = annotation_format::gff3;
    uint64_t line_ = 0;
    std::vector<pending> transcripts_;
    std::unordered_map<std::string, size_t> index_;
    // Filled for GFF3 only, by feature ID; canonical_ids_ is its GTF counterpart.
    std::unordered_map<std::string, feature_facts> features_;
    // Used as a set: only the presence of an id counts.
    std::unordered_map<std::string, bool> canonical_ids_;
};

}  // namespace

const char* annotation_format_name(annotation_format f) { return f == annotation_format::gtf ? "GTF" : "GFF3"; }

annotation read_annotation(const std::string& path) { return annotation_parser(path).read(); }

}  // namespace oligotally
