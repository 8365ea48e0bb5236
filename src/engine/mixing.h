// How well the chains of randomised genomes mix, word by word: the
// rank-normalised bulk effective sample size (ESS) and the rank-normalised
// split R-hat of a cell's counts, taken genome by genome in chain order
// (Vehtari, Gelman, Simpson, Carpenter and Buerkner 2021).
//
// The draws of one cell are the chains' counts one chain after the other.
// Each chain is split into a first and a second half of h draws, h the
// smallest chain's length halved and rounded down (a chain longer than 2h
// leaves out the draws in its middle), so that every half has as many draws.
// The 2K halves' draws are replaced by the normal quantiles of their average
// ranks, (r - 3/8) / (S + 1/4) over all S = 2Kh draws.
//
//   ESS    S / tau, tau = -1 + 2 (rho_0 + ... + rho_{T-1}) + rho_T from the
//          halves' mean autocovariances (divisor h) against the variance
//          estimate var+, summed over Geyer's initial positive sequence of
//          pair sums and made monotone; tau is taken as at least
//          1 / log10 S. Not a number when a half has fewer than 4 draws or
//          all draws are equal.
//   R-hat  the larger of the split R-hat of the normalised draws and that of
//          the normalised folded draws |x - median|; not a number for one
//          chain or halves of fewer than 2 draws; infinite where every half
//          is constant and the halves differ (no spread within them to
//          measure the difference against), as ArviZ gives it.
#pragma once

#include <cstdint>
#include <vector>

namespace oligotally {

// Phi^-1(p) of the standard normal, for 0 < p < 1 (infinite at 0 and 1).
double normal_quantile(double p);

// 1 - Phi(z) and Phi(z), accurate far into either tail.
double normal_upper_tail(double z);
double normal_lower_tail(double z);

// Draws per half below which no ESS (and no R-hat) is given.
constexpr int32_t ess_min_half = 4;
constexpr int32_t rhat_min_half = 2;

// Words whose ESS is below this are marked in the report.
constexpr double low_ess = 100;
// Words whose R-hat is above this are flagged.
constexpr double high_rhat = 1.1;

// Buffers reused from cell to cell, sized for one layout of chains.
class mixing_workspace {
public:
    // chain_lengths: the draws of each chain, in draw order.
    explicit mixing_workspace(const std::vector<int32_t>& chain_lengths);

    int32_t half() const { return half_; }
    int32_t halves() const { return 2 * static_cast<int32_t>(lengths_.size()); }

    // ESS and R-hat of one cell's draws x (the chains one after the other).
    // Either pointer may be null when that figure is not wanted.
    void measure(const double* x, double* ess, double* rhat);

    // The mean of the chains' first halves less that of their second halves
    // (the halves of h draws above): a chain that starts away from where it
    // settles shows it here. Not a number without halves.
    double start_shift(const double* x) const;

private:
    std::vector<int32_t> lengths_;
    int32_t half_ = 0;
    std::vector<double> split_, sorted_, z_, folded_, quantile_of_rank_;
    std::vector<double> means_, rho_;

    void normalise(const std::vector<double>& draws);
    double ess_of_normalised();
    double rhat_of_normalised();
};

// ESS and R-hat of one series of draws, as the workspace gives them.
double bulk_ess(const std::vector<double>& x, const std::vector<int32_t>& chain_lengths);
double split_rhat(const std::vector<double>& x, const std::vector<int32_t>& chain_lengths);

// Every cell of count tables laid out genome after genome (genome k's cell i
// at k * cells + i; the chains' genomes one chain after the other, lengths
// as given): ess and rhat per cell (not a number where not given). R-hat is
// left out (not a number) for one chain. Spreads the cells over `threads`
// threads; the figures do not depend on their number.
//
// With ess_shuffled given, also the ESS (and R-hat, into rhat_shuffled when
// given) of each cell's draws taken in one
// fixed pseudo-random order of the genomes (the same for every cell and
// every run): what the ESS estimate gives for draws of the same values that
// are independent by construction, the yardstick of a verdict on mixing.
//
// With start_shift given, also each cell's start_shift (the workspace's):
// the figures of the start-bias measure.
void measure_mixing(const int32_t* tables, uint64_t cells, const std::vector<int32_t>& chain_lengths,
                    std::vector<double>& ess, std::vector<double>& rhat, int threads = 1,
                    std::vector<double>* ess_shuffled = nullptr,
                    std::vector<double>* rhat_shuffled = nullptr,
                    std::vector<double>* start_shift = nullptr);

// The fixed order of `genomes` genomes measure_mixing shuffles them into.
std::vector<uint32_t> shuffled_genome_order(uint64_t genomes);

}  // namespace oligotally
