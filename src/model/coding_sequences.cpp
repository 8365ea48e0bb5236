// The checks of coding sequences and the choice of one transcript per gene.
#include "model/coding_sequences.h"

#include <string_view>
#include <unordered_map>

#include "model/genetic_codes.h"

namespace oligotally {

namespace {

// 0..3 for A, T, G, C (either case; U as T), -1 for any other byte.
int base_code(char c) {
    // These four numbers are the digits of every codon code in this file, and so fix the index
    // order of the start and stop tables in codon_rules. Changing one means changing whatever else
    // uses that order.
    switch (c) {
        case 'A': case 'a': return 0;
        case 'T': case 't': case 'U': case 'u': return 1;
        case 'G': case 'g': return 2;
        case 'C': case 'c': return 3;
        default: return -1;
    }
}

// The word code of the codon at p, -1 when it holds another letter.
int codon_code(const char* p) {
    // Reads three bytes at p, which the caller must guarantee. The codes are base-4 digits: ATG is
    // 0 * 16 + 1 * 4 + 2 = 6. An ambiguity code such as N gives -1, which must be tested before
    // the result is used as an index.
    const int a = base_code(p[0]), b = base_code(p[1]), c = base_code(p[2]);
    if (a < 0 || b < 0 || c < 0) return -1;
    return a * 16 + b * 4 + c;
}

// The word code of codon k in NCBI's order TTT TTC TTA TTG ... GGG.
int ncbi_codon_code(int k) {
    // Splits k into base-4 digits over the order T, C, A, G: k = 14 gives the digits 0, 3, 2,
    // hence TGA, whose word code is 24.
    static constexpr char letters[] = "TCAG";
    const char codon[3] = {letters[k / 16], letters[k / 4 % 4], letters[k % 4]};
    return codon_code(codon);
}

bool nucleotide_code(char c) {
    // Setting this bit lowers a capital and leaves a small letter as it is. Only the two cases of
    // a letter give that letter, so no digit or punctuation mark passes.
    switch (c | 0x20) {  // lower case
        case 'a': case 'c': case 'g': case 't': case 'u': case 'n': case 'r': case 'y':
        case 's': case 'w': case 'k': case 'm': case 'b': case 'd': case 'h': case 'v':
            return true;
        default: return false;
    }
}

}  // namespace

const char* cds_fault_text(cds_fault f) {
    switch (f) {
        case cds_fault::none: return "kept";
        case cds_fault::partial_codon: return "not a whole number of codons";
        case cds_fault::bad_letter: return "a letter that is no nucleotide code";
        case cds_fault::internal_stop: return "a stop codon before the end";
        case cds_fault::no_start: return "no start codon";
        case cds_fault::no_stop: return "no stop codon at the end";
        case cds_fault::other_isoform: return "another transcript of the gene chosen";
    }
    return "";
}

codon_rules genetic_code_rules(int id) {
    codon_rules r;
    const genetic_code* code = find_genetic_code(id);
    const char* starts = genetic_code_starts(id);
    // An unknown id does not fail: it gets the rules of a default codon usage table.
    if (code == nullptr || starts == nullptr) return codon_table_rules(codon_usage_table{});
    const std::string_view by_context = code->by_context;
    static constexpr char letters[] = "TCAG";
    for (int k = 0; k < 64; ++k) {
        const int c = ncbi_codon_code(k);
        const std::string codon = {letters[k / 16], letters[k / 4 % 4], letters[k % 4]};
        // A codon listed in by_context may end a sequence but is not held against one that has it
        // inside: it is set in final_stop and left out of stop, whatever its entry in amino_acids.
        const bool contextual = by_context.find(codon) != std::string_view::npos;
        // The code's strings are indexed by k, in NCBI's order, while the rules are indexed by c,
        // the word code; mixing the two would mark the wrong codons.
        r.start[c] = starts[k] == 'M';
        r.stop[c] = code->amino_acids[k] == '*' && !contextual;
        r.final_stop[c] = code->amino_acids[k] == '*' || contextual;
    }
    return r;
}

codon_rules codon_table_rules(const codon_usage_table& table) {
    codon_rules r;
    // The table says nothing about starts, so ATG is the only one. Stops are the codons of the
    // groups labelled '*', and here stop and final_stop are always the same.
    r.start[codon_code("ATG")] = true;
    bool any = false;
    for (int g = 0; g < amino_acid_groups + 1; ++g) {
        if (table.aa_letter[g] != '*') continue;
        for (int j = 0; j < table.num_codons[g] && j < max_group_codons; ++j) {
            const int c = codon_code(table.codon[g][j]);
            if (c < 0) continue;
            r.stop[c] = r.final_stop[c] = true;
            any = true;
        }
    }
    // Without any stop, no internal stop would be found and the strict check would refuse every
    // sequence, so the three usual codons stand in.
    if (!any)
        for (const char* stop : {"TAA", "TAG", "TGA"}) r.stop[codon_code(stop)] = r.final_stop[codon_code(stop)] = true;
    return r;
}

cds_fault check_coding_sequence(std::string_view seq, cds_check_mode mode, const codon_rules& rules) {
    if (mode == cds_check_mode::none) return cds_fault::none;
    // The length comes first because the later steps read whole codons. A sequence of 100 letters
    // ends here, and so does an empty one; only the first fault found is reported.
    if (seq.empty() || seq.size() % 3 != 0) return cds_fault::partial_codon;
    for (char c : seq)
        if (!nucleotide_code(c)) return cds_fault::bad_letter;
    const size_t codons = seq.size() / 3;
    // The last codon is left out, so a stop there is no fault in any mode: of 9 letters, codons 0
    // and 1 are tested. A codon with an ambiguity code has code -1 and does not count as a stop.
    for (size_t k = 0; k + 1 < codons; ++k) {
        const int c = codon_code(seq.data() + 3 * k);
        if (c >= 0 && rules.stop[static_cast<size_t>(c)]) return cds_fault::internal_stop;
    }
    // Here an ambiguous codon counts against the sequence: ATN is no proven start, and TAN no
    // proven stop.
    if (mode == cds_check_mode::strict) {
        const int first = codon_code(seq.data());
        if (first < 0 || !rules.start[static_cast<size_t>(first)]) return cds_fault::no_start;
        const int last = codon_code(seq.data() + seq.size() - 3);
        if (last < 0 || !rules.final_stop[static_cast<size_t>(last)]) return cds_fault::no_stop;
    }
    return cds_fault::none;
}

// Numbers the genes, checks every transcript, picks one per gene, then collects the indices kept,
// in input order. Each transcript is either kept or counted under exactly one fault in the
// summary.
std::vector<size_t> select_coding_sequences(const std::vector<coding_sequence>& all, cds_check_mode mode,
                                            transcript_choice choice, const codon_rules& rules,
                                            cds_selection_summary& summary) {
    summary = cds_selection_summary{};
    summary.transcripts = all.size();
    auto drop = [&](size_t i, cds_fault f) {
        const size_t k = static_cast<size_t>(f);
        // Every drop is counted, but only the first names_kept IDs of each kind are stored, which
        // bounds the summary line.
        ++summary.dropped[k];
        if (summary.first_dropped[k].size() < cds_selection_summary::names_kept)
            summary.first_dropped[k].push_back(all[i].id);
    };
    // Genes numbered in the order of their first transcript.
    std::unordered_map<std::string, size_t> gene_number;
    std::vector<size_t> gene_of(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string& key = all[i].gene.empty() ? all[i].id : all[i].gene;
        // A transcript without a gene stands alone even if another's gene
        // bears its ID.
        const std::string tagged = (all[i].gene.empty() ? "t\t" : "g\t") + key;
        // emplace leaves an existing key alone and returns its number, so transcripts of genes A,
        // B, A get 0, 1, 0.
        gene_of[i] = gene_number.emplace(tagged, gene_number.size()).first->second;
    }
    summary.genes = gene_number.size();

    // Checking before choosing keeps a faulty long transcript from displacing a shorter one that
    // passes.
    std::vector<bool> passes(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const cds_fault f = check_coding_sequence(all[i].sequence, mode, rules);
        passes[i] = f == cds_fault::none;
        if (!passes[i]) drop(i, f);
    }
    // The chosen transcript of each gene: SIZE_MAX while none passes.
    std::vector<size_t> chosen(gene_number.size(), SIZE_MAX);
    std::vector<bool> chosen_canonical(gene_number.size(), false);
    for (size_t i = 0; i < all.size(); ++i) {
        if (!passes[i]) continue;
        const size_t g = gene_of[i];
        size_t& c = chosen[g];
        // The canonical mark counts only under that choice; otherwise length alone decides.
        const bool canonical = choice == transcript_choice::canonical && all[i].canonical;
        // The first canonical transcript that passes wins and stays, whatever its length; until
        // one comes, a strictly longer one replaces the current, so the earlier wins a tie.
        // Lengths 300, 450, 240 (canonical), 600 end with the 240 one.
        if (c == SIZE_MAX) {
            c = i;
            chosen_canonical[g] = canonical;
        } else if (canonical && !chosen_canonical[g]) {
            c = i;
            chosen_canonical[g] = true;
        } else if (!chosen_canonical[g] && all[i].sequence.size() > all[c].sequence.size()) {
            c = i;
        }
    }
    std::vector<size_t> kept;
    std::vector<bool> gene_kept(gene_number.size(), false);
    for (size_t i = 0; i < all.size(); ++i) {
        if (!passes[i]) continue;
        // With choice all, the picks made above are ignored.
        if (choice != transcript_choice::all && chosen[gene_of[i]] != i) {
            drop(i, cds_fault::other_isoform);
            continue;
        }
        kept.push_back(i);
        gene_kept[gene_of[i]] = true;
    }
    summary.kept = kept.size();
    for (bool k : gene_kept) summary.genes_kept += k ? 1 : 0;
    return kept;
}

std::string cds_summary_line(const cds_selection_summary& m) {
    std::string line = "coding sequences: " + std::to_string(m.transcripts) + " transcripts of " +
                       std::to_string(m.genes) + " genes read, " + std::to_string(m.kept) +
                       " kept (of " + std::to_string(m.genes_kept) + " genes); ";
    std::string reasons;
    for (int k = 1; k < cds_fault_kinds; ++k) {
        const size_t i = static_cast<size_t>(k);
        if (m.dropped[i] == 0) continue;
        if (!reasons.empty()) reasons += "; ";
        reasons += std::to_string(m.dropped[i]) + " " + cds_fault_text(static_cast<cds_fault>(k)) + " (";
        for (size_t j = 0; j < m.first_dropped[i].size(); ++j)
            reasons += (j > 0 ? ", " : "") + m.first_dropped[i][j];
        // The dots show that more were dropped than are named: 12 dropped with 3 IDs stored ends
        // in ", ...)".
        reasons += m.dropped[i] > m.first_dropped[i].size() ? ", ...)" : ")";
    }
    return line + (reasons.empty() ? "none dropped" : "dropped: " + reasons);
}

void reverse_complement_in_place(std::string& s) {
    static const auto table = [] {
        // Starts as the identity, so a byte without a complement, such as a gap sign, moves to its
        // mirrored place unchanged.
        std::array<char, 256> t{};
        for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = static_cast<char>(c);
        const char* pairs[] = {"AT", "UA", "CG", "RY", "KM", "BV", "DH", "SS", "WW", "NN"};
        for (const char* p : pairs) {
            for (int lower = 0; lower < 2; ++lower) {
                const char a = static_cast<char>(p[0] | (lower ? 0x20 : 0));
                const char b = static_cast<char>(p[1] | (lower ? 0x20 : 0));
                t[static_cast<unsigned char>(a)] = b;
                // U becomes A, but A must keep T as its complement; the reverse entry would
                // overwrite it. A sequence with U therefore comes back with T when reversed twice.
                if (p[0] != 'U') t[static_cast<unsigned char>(b)] = a;
            }
        }
        return t;
    }();
    // Both ends are read before either is written. With an odd length, i and j meet on the middle
    // letter, which is complemented once: ACG becomes CGT. An empty string skips the loop.
    for (size_t i = 0, j = s.size(); i < j;) {
        --j;
        const char a = table[static_cast<unsigned char>(s[i])], b = table[static_cast<unsigned char>(s[j])];
        s[i] = b;
        s[j] = a;
        ++i;
    }
}

}  // namespace oligotally
