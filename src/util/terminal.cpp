// Standard output, the error lines on standard error, and the progress line.
#include "util/terminal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace oligotally {

namespace {

// What the writers share. It is never destroyed: the standard output stream
// may be flushed by exit() after static objects are gone, and its writer
// still needs this.
struct terminal_state {
    std::mutex mutex;
    bool stderr_separate = false;  // standard error is not standard output's file
    bool shared = false;           // one terminal; standard output goes through write_output
    bool output_at_line_start = true;
    bool progress_on = false;      // a progress line is to be shown
    bool progress_drawn = false;   // it stands on the terminal now
    std::string progress;
};

terminal_state& state() {
    static terminal_state& s = [] () -> terminal_state& {
        terminal_state* t = new terminal_state;
        struct stat err {};
        t->stderr_separate = fstat(STDERR_FILENO, &err) == 0 && !same_file(STDOUT_FILENO, STDERR_FILENO);
        return *t;
    }();
    return s;
}

// Writes all of data to fd; false on an error (errno says which).
bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

void write_stderr(std::string_view text) { write_all(STDERR_FILENO, text.data(), text.size()); }

// With the mutex held.
void erase_progress(terminal_state& t) {
    if (!t.progress_drawn) return;
    write_stderr("\r\x1b[K");
    t.progress_drawn = false;
}
void redraw_progress(terminal_state& t) {
    if (!t.progress_on || (t.shared && !t.output_at_line_start)) return;
    const std::string text = "\r" + t.progress + "\x1b[K";
    write_stderr(text);
    t.progress_drawn = true;
}

// The writer of the standard output stream on a shared terminal.
ssize_t write_output(void*, const char* data, size_t size) {
    terminal_state& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    erase_progress(t);
    if (!write_all(STDOUT_FILENO, data, size)) return 0;
    if (size > 0) t.output_at_line_start = data[size - 1] == '\n';
    redraw_progress(t);
    return static_cast<ssize_t>(size);
}

// A line on standard error, prefixed, clear of the progress line.
void note_on_stderr(std::string_view line) {
    // What standard output holds goes first, in case both show on one screen.
    std::fflush(stdout);
    terminal_state& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    erase_progress(t);
    std::string text;
    // On a shared terminal an unfinished output line is ended first.
    if (t.shared && !t.output_at_line_start) text += '\n';
    text.append(stderr_prefix);
    text.append(line);
    text += '\n';
    write_stderr(text);
    if (t.shared) t.output_at_line_start = true;
    redraw_progress(t);
}

}  // namespace

bool same_file(int a, int b) {
    struct stat sa {}, sb {};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void print_message(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (state().stderr_separate) note_on_stderr(line);
}

void print_stderr_note(std::string_view line) { note_on_stderr(line); }

void share_terminal_with_progress() {
    terminal_state& t = state();
    if (t.shared || isatty(STDERR_FILENO) != 1 || !same_file(STDOUT_FILENO, STDERR_FILENO)) return;
    cookie_io_functions_t io{};
    io.write = write_output;
    std::FILE* out = fopencookie(nullptr, "w", io);
    if (out == nullptr) return;  // standard output stays as it is
    // Line by line, as the C library writes to a terminal.
    std::setvbuf(out, nullptr, _IOLBF, BUFSIZ);
    std::fflush(stdout);
    std::lock_guard<std::mutex> lock(t.mutex);
    t.shared = true;
    stdout = out;
}

void draw_progress_line(const std::string& line) {
    terminal_state& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.progress = line;
    t.progress_on = true;
    redraw_progress(t);
}

void end_progress_line(const std::string& summary) {
    std::fflush(stdout);
    terminal_state& t = state();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.progress_on = false;
    t.progress_drawn = false;
    std::string text;
    if (t.shared && !t.output_at_line_start) text += '\n';
    text += "\r\x1b[K" + summary + "\n";
    write_stderr(text);
    if (t.shared) t.output_at_line_start = true;
}

}  // namespace oligotally
