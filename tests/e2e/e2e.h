// Running the built oligotally binary as a user would: in a temporary
// directory, with an argument vector, capturing standard output and the
// exit status, then reading the files it left behind.
#pragma once

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

// Defined when the tests (and so the binary) are built with the address
// sanitizer, which needs more address space than a test's limits allow.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace e2e {

namespace fs = std::filesystem;

struct run_result {
    int status = -1;      // exit status; -1 when the process did not exit normally
    int signal = 0;       // terminating signal, if any
    std::string out;      // everything written to standard output
    std::string err;      // everything written to standard error
};

using support::temp_dir;

struct run_options {
    // Address-space limit for the child in bytes (0: none), as ulimit -v.
    rlim_t address_space_limit = 0;
    // Largest file the child may write, in bytes (0: none), as ulimit -f: a
    // disk that fills up. A write beyond it fails with EFBIG (SIGXFSZ is
    // ignored). Standard output and error then go through pipes to a
    // process of their own, so that the limit does not reach them.
    rlim_t file_size_limit = 0;
    // Standard input: these bytes through a pipe, as from another program.
    // Without them standard input is the test's own.
    bool pipe_stdin = false;
    std::string stdin_bytes;
    // OLIGOTALLY_TEST_PAUSE_AFTER for the child (0: unset): the run stops
    // itself (SIGSTOP) after this many randomised genomes, or a merge once
    // it has read its parts; wait_until_paused() waits for that.
    int pause_after = 0;
    // OLIGOTALLY_TEST_PAUSE_AT_FILE for the child (0: unset): the run stops
    // itself when it has finished or renamed onto its name this many output
    // files in all (each file counts twice).
    int pause_at_file = 0;
};

inline std::string drain(int fd) {
    std::string s;
    char buf[65536];
    ssize_t got;
    while ((got = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(got));
    return s;
}

// A running binary: its process and where its output goes.
struct started_run {
    pid_t pid = -1;
    std::string out_dir;  // private directory holding "out" and "err"
    bool ended = false;   // reaped by wait_until_paused: the run ended before its pause
    int wstatus = 0;      // its wait status then
};

// Starts the binary with args (argv[0] is added) in directory cwd.
inline started_run start(const fs::path& cwd, const std::vector<std::string>& args,
                         const run_options& opt = {}) {
    // Standard output and error go to files in a private directory, so a
    // large output cannot block the child.
    char tmpl[] = "/tmp/oligotally-e2e-out-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::string out_path = std::string(tmpl) + "/out", err_path = std::string(tmpl) + "/err";
    int in_pipe[2] = {-1, -1};
    if (opt.pipe_stdin && pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (opt.pipe_stdin) {
            if (dup2(in_pipe[0], 0) < 0) _exit(127);
            close(in_pipe[0]);
            close(in_pipe[1]);
        }
        if (chdir(cwd.c_str()) != 0) _exit(127);
        if (opt.pause_after > 0) setenv("OLIGOTALLY_TEST_PAUSE_AFTER", std::to_string(opt.pause_after).c_str(), 1);
        else unsetenv("OLIGOTALLY_TEST_PAUSE_AFTER");
        if (opt.pause_at_file > 0) setenv("OLIGOTALLY_TEST_PAUSE_AT_FILE", std::to_string(opt.pause_at_file).c_str(), 1);
        else unsetenv("OLIGOTALLY_TEST_PAUSE_AT_FILE");
        FILE* o = freopen(out_path.c_str(), "w", stdout);
        FILE* e = freopen(err_path.c_str(), "w", stderr);
        if (o == nullptr || e == nullptr) _exit(127);
        if (opt.address_space_limit != 0) {
            rlimit lim{opt.address_space_limit, opt.address_space_limit};
            setrlimit(RLIMIT_AS, &lim);
        }
        if (opt.file_size_limit != 0) {
            // This process copies the pipes to the output files and ends as
            // the binary, its child, ended.
            int pipes[2][2];
            if (pipe(pipes[0]) != 0 || pipe(pipes[1]) != 0) _exit(127);
            const pid_t run = fork();
            if (run < 0) _exit(127);
            if (run > 0) {
                FILE* to[2] = {stdout, stderr};
                pollfd fds[2];
                for (int k = 0; k < 2; ++k) {
                    close(pipes[k][1]);
                    fds[k] = {pipes[k][0], POLLIN, 0};
                }
                char buf[65536];
                for (int open_pipes = 2; open_pipes > 0;) {
                    if (poll(fds, 2, -1) < 0) {
                        if (errno == EINTR) continue;
                        _exit(127);
                    }
                    for (int k = 0; k < 2; ++k) {
                        if (fds[k].fd < 0 || fds[k].revents == 0) continue;
                        const ssize_t got = ::read(fds[k].fd, buf, sizeof buf);
                        if (got > 0) {
                            if (fwrite(buf, 1, static_cast<size_t>(got), to[k]) != static_cast<size_t>(got))
                                _exit(127);
                        } else {
                            close(fds[k].fd);
                            fds[k].fd = -1;
                            --open_pipes;
                        }
                    }
                }
                fflush(stdout);
                fflush(stderr);
                int st = 0;
                waitpid(run, &st, 0);
                if (WIFSIGNALED(st)) {
                    signal(WTERMSIG(st), SIG_DFL);
                    raise(WTERMSIG(st));
                }
                _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 127);
            }
            for (int k = 0; k < 2; ++k) {
                close(pipes[k][0]);
                if (dup2(pipes[k][1], k + 1) < 0) _exit(127);
                close(pipes[k][1]);
            }
            signal(SIGXFSZ, SIG_IGN);
            rlimit lim{opt.file_size_limit, opt.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        std::vector<char*> argv;
        std::string bin = OLIGOTALLY_BIN;
        argv.push_back(bin.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    if (opt.pipe_stdin) {
        // A child that stops reading early closes the pipe: no SIGPIPE here.
        signal(SIGPIPE, SIG_IGN);
        close(in_pipe[0]);
        const char* p = opt.stdin_bytes.data();
        size_t left = opt.stdin_bytes.size();
        while (left > 0) {
            const ssize_t put = ::write(in_pipe[1], p, left);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) break;
            p += put;
            left -= static_cast<size_t>(put);
        }
        close(in_pipe[1]);
    }
    return {pid, tmpl};
}

// Waits until a run started with pause_after has stopped itself at its
// pause; false when it ended before (finish() still gives how).
inline bool wait_until_paused(started_run& s) {
    int wstatus = 0;
    while (waitpid(s.pid, &wstatus, WUNTRACED) < 0)
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    if (WIFSTOPPED(wstatus)) return true;
    s.ended = true;
    s.wstatus = wstatus;
    return false;
}

// Sends sig to a paused run, then lets it go on (SIGCONT), so that it
// meets the signal where it paused.
inline void signal_paused(const started_run& s, int sig) {
    kill(s.pid, sig);
    kill(s.pid, SIGCONT);
}

// Waits for a started run to end and collects what it printed.
inline run_result finish(const started_run& s) {
    int wstatus = s.wstatus;
    if (!s.ended) {
        kill(s.pid, SIGCONT);  // a run still held at its pause goes on to its end
        waitpid(s.pid, &wstatus, 0);
    }
    run_result r;
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
    r.out = temp_dir::read_file(s.out_dir + "/out");
    r.err = temp_dir::read_file(s.out_dir + "/err");
    std::error_code ec;
    fs::remove_all(s.out_dir, ec);
    return r;
}

// Runs the binary with args (argv[0] is added) in directory cwd.
inline run_result run(const fs::path& cwd, const std::vector<std::string>& args,
                      const run_options& opt = {}) {
    return finish(start(cwd, args, opt));
}

// What a run writes to standard error when that is another file than its
// standard output (as in run()): each warning line of standard output, and
// the line a failed run ends with, again, prefixed "oligotally: ", then the
// notes standard error alone carries (given whole, without the prefix).
inline std::string messages_on_stderr(const run_result& r, const std::vector<std::string>& notes = {}) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < r.out.size()) {
        std::string::size_type end = r.out.find('\n', start);
        if (end == std::string::npos) end = r.out.size();
        lines.push_back(r.out.substr(start, end - start));
        start = end + 1;
    }
    std::string err;
    for (size_t k = 0; k < lines.size(); ++k) {
        const bool last_of_a_failure = k + 1 == lines.size() && r.status != 0;
        if (lines[k].rfind("Warning", 0) == 0 || last_of_a_failure) err += "oligotally: " + lines[k] + "\n";
    }
    for (const std::string& note : notes) err += "oligotally: " + note + "\n";
    return err;
}

// The note on standard error of a run without -f whose result files are
// BASE_0_0 ... BASE_3_4 (BASE as _RESULTS_<n>_<RNA|DNA>_CODE).
inline std::string unnamed_results_note(const std::string& base) {
    return "Note: no -f BASE names the result files: they go to the current directory as " +
           base + "_0_0 ... " + base + "_3_4";
}

inline std::string data_path(const std::string& name) {
    return (fs::path(TEST_DATA_DIR) / name).string();
}
inline std::string examples_path(const std::string& name) {
    return (fs::path(EXAMPLES_DIR) / name).string();
}

// The bundled example exons.
inline std::string example_exons() { return temp_dir::read_file(examples_path("example_exons.fa")); }

// An argument vector with more arguments after it.
inline std::vector<std::string> with(std::vector<std::string> args,
                                     const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// count exons of 100 whole codons of five amino acids (start and stop codon
// around them), drawn from a fixed stream seeded with seed.
inline std::string five_amino_acid_exons(unsigned seed, int count = 60) {
    const std::vector<std::string> codons = {"GCT", "GCC", "GCA", "GCG", "AAA", "AAG",
                                             "GAA", "GAG", "CTT", "CTC", "CTA", "CTG"};
    std::mt19937 gen(seed);
    std::string text;
    for (int e = 0; e < count; ++e) {
        std::string seq = "ATG";
        for (int k = 0; k < 100; ++k) seq += codons[gen() % codons.size()];
        text += ">gene" + std::to_string(e) + "\n" + seq + "TAA\n";
    }
    return text;
}

}  // namespace e2e
