// The progress line and the summary line on standard error.

#include <cmath>
#include <cstdio>

#include "app/progress.h"
#include "util/clock.h"
#include "util/terminal.h"
#include "util/text.h"

namespace oligotally {

namespace {

// Rewrites per second at most.
constexpr auto interval = std::chrono::milliseconds(250);

// The text ends in a space so that the caller can append "attempts/s" directly: 1250000 gives
// "1.25 M attempts/s" and 950 gives "950 attempts/s".
std::string rate_text(double per_second) {
    char buf[48];
    if (per_second >= 1e6)
        std::snprintf(buf, sizeof buf, "%.2f M ", per_second / 1e6);
    else
        std::snprintf(buf, sizeof buf, "%.0f ", per_second);
    return buf;
}

}  // namespace

// Rounds to the nearest whole second before splitting, so 59.6 becomes "1:00" and never "0:60";
// 3725 gives "1:02:05".
std::string clock_text(double seconds) {
    // The negated test also catches NaN, which "seconds < 0" would let through to the conversion.
    if (!(seconds >= 0)) seconds = 0;
    const auto s = static_cast<uint64_t>(std::llround(seconds));
    char buf[48];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                      static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
    else
        std::snprintf(buf, sizeof buf, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                      static_cast<unsigned long long>(s % 60));
    return buf;
}

progress_meter::progress_meter(bool active) : active_(active), start_(wall_seconds()) {
    if (!active_) return;
    share_terminal_with_progress();
    thread_ = std::thread([this] { run(); });
}

// Ends the thread when finish() was not reached, since destroying a joinable std::thread
// terminates the program. After finish() there is nothing left to join.
progress_meter::~progress_meter() {
    if (thread_.joinable()) {
        {
            // Setting stop_ under the mutex keeps the wake from falling between the thread's test
            // of stop_ and its wait.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
}

void progress_meter::start_genomes(int32_t genomes, uint64_t attempts) {
    genomes_ = genomes;
    attempts_total_ = attempts;
    shuffle_start_ = wall_seconds();
    in_genomes_ = true;
    phase_.store("randomised genomes", std::memory_order_relaxed);
    redraw();
}

std::string progress_meter::line() const {
    const double now = wall_seconds();
    std::string l = "[oligotally] ";
    l += phase_.load(std::memory_order_relaxed);
    const int32_t G = genomes_;
    if (G > 0 && in_genomes_.load(std::memory_order_relaxed)) {
        const int32_t done = genomes_done_.load(std::memory_order_relaxed);
        // Capped at G because no genome is in progress after the last: with 10 of 10 done it shows
        // "genome 10 of 10", not 11.
        l += ": genome " + std::to_string(std::min(done + 1, G)) + " of " + std::to_string(G);
        const int32_t running = chains_running_.load(std::memory_order_relaxed);
        if (running > 1) l += " (" + std::to_string(running) + " chains running)";
        const uint64_t made = attempts_.load(std::memory_order_relaxed);
        const double spent = now - shuffle_start_;
        if (made > 0 && spent > 0) {
            const double rate = static_cast<double>(made) / spent;
            l += ", " + rate_text(rate) + "attempts/s";
            const uint64_t total = attempts_total_, before = attempts_before_;
            // Attempts made before a resume shorten the time left but do not raise the rate: with
            // a total of 1000, 400 before and 100 made in 10 s, 500 remain at 10 per second,
            // "~0:50 left". The test also keeps the unsigned subtraction from wrapping.
            if (total > made + before)
                l += ", ~" + clock_text(static_cast<double>(total - made - before) / rate) + " left";
        }
    }
    l += ", " + clock_text(now - start_) + " elapsed";
    return l;
}

// Takes mutex_ itself, so it must not be called with the mutex held.
void progress_meter::redraw() {
    if (!active_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stop_) draw_progress_line(line());
}

void progress_meter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        draw_progress_line(line());
        // The wait releases the mutex, which lets redraw(), warn() and finish() in between two
        // drawings.
        wake_.wait_for(lock, interval, [this] { return stop_; });
    }
}

void progress_meter::warn(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns to the first column and erases the progress line; the newline then leaves the
    // warning standing above the next drawing.
    std::fprintf(stderr, "\r\x1b[K%s\n", text.c_str());
    std::fflush(stderr);
}

void progress_meter::add_to_summary(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    summary_extra_ += "; " + text;
}

// Only the first call on an active meter prints.
void progress_meter::finish(int status) {
    if (!active_ || finished_) return;
    finished_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    // The mutex is already released here, because run() must take it again to leave its wait.
    // Joining before the summary ensures the thread draws nothing after it.
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    const process_usage used = usage_so_far();
    const double cpu = used.cpu_seconds;
    const double wall = wall_seconds() - start_;
    const double spent = wall_seconds() - shuffle_start_;
    const uint64_t made = attempts_.load();
    char buf[256];
    std::snprintf(buf, sizeof buf, "[oligotally] Real time: %.3f sec; CPU: %.3f sec; Peak RSS: %s; ",
                  wall, cpu, human_bytes(used.peak_resident_bytes).c_str());
    std::string s = buf;
    if (made > 0 && spent > 0)
        s += rate_text(static_cast<double>(made) / spent) + "attempts/s; ";
    else
        s += "no switch attempts; ";
    const int32_t files = files_.load();
    s += std::to_string(files) + (files == 1 ? " file" : " files") + " written";
    s += summary_extra_;
    if (status != 0) s += "; stopped with exit status " + std::to_string(status);
    end_progress_line(s);
}

}  // namespace oligotally
