// The terminal's view of a run: one line on standard error, rewritten in
// place a few times a second and as the run enters each phase (the phase,
// the genome being made, attempts per second, elapsed and estimated time
// left), and one summary line at the end.
// Written only when standard error is a terminal or "-progress" was given,
// through terminal.h, which keeps it clear of standard output on a shared
// terminal.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace oligotally {

class progress_meter {
public:
    // An inactive meter writes nothing and starts no thread.
    explicit progress_meter(bool active);
    ~progress_meter();
    progress_meter(const progress_meter&) = delete;
    progress_meter& operator=(const progress_meter&) = delete;

    bool active() const { return active_; }

    // The phase the run is in (a text that lives as long as the meter); the
    // line shows it at once.
    void set_phase(const char* name) {
        in_genomes_.store(false, std::memory_order_relaxed);
        phase_.store(name, std::memory_order_relaxed);
        redraw();
    }
    // The chain phase starts: G genomes of `attempts` switch attempts in all.
    void start_genomes(int32_t genomes, uint64_t attempts);
    // Where the shuffles add the attempts they made (null when inactive).
    std::atomic<uint64_t>* attempts() { return active_ ? &attempts_ : nullptr; }
    void genome_done() { genomes_done_.fetch_add(1, std::memory_order_relaxed); }
    // A resumed run: genomes (and their attempts) made before it started
    // count as done, but not in the rate.
    void skip(int32_t genomes, uint64_t attempts) {
        genomes_done_.fetch_add(genomes, std::memory_order_relaxed);
        attempts_before_.fetch_add(attempts, std::memory_order_relaxed);
    }
    void chain_started() { chains_running_.fetch_add(1, std::memory_order_relaxed); }
    void chain_finished() { chains_running_.fetch_sub(1, std::memory_order_relaxed); }
    void file_written(int files = 1) { files_.fetch_add(files, std::memory_order_relaxed); }

    // Stops the line and prints the summary: wall and CPU time, peak memory,
    // attempts per second, files written (and the exit status when not 0).
    void finish(int status);

    // A line of its own on standard error, above the meter's line.
    void warn(const std::string& text);
    // Text the summary line ends with, after "; ".
    void add_to_summary(const std::string& text);
    // The line as it stands now (what the thread writes after "\r").
    std::string line() const;

private:
    void run();
    // Draws the line as it stands now, unless the meter is inactive or has
    // stopped.
    void redraw();

    bool active_;
    double start_;
    std::atomic<const char*> phase_{"starting"};
    std::atomic<bool> in_genomes_{false};  // the genome counts belong to the line
    std::atomic<int32_t> genomes_{0};
    std::atomic<uint64_t> attempts_total_{0};
    std::atomic<double> shuffle_start_{0};
    std::atomic<uint64_t> attempts_{0};
    std::atomic<uint64_t> attempts_before_{0};
    std::atomic<int32_t> genomes_done_{0};
    std::atomic<int32_t> chains_running_{0};
    std::atomic<int32_t> files_{0};
    bool finished_ = false;
    std::string summary_extra_;  // guarded by mutex_
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// "m:ss" or "h:mm:ss".
std::string clock_text(double seconds);

}  // namespace oligotally
