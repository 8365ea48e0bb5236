// The registry of temporary files. A signal handler walks it, so it is read
// with atomic loads only and never shrinks: slots come in blocks that are
// linked once and kept for the life of the process. Taking a slot (never in
// a signal handler) may add a block; any number of files can be open at
// once. A slot holds its own copy of the path.
#include "util/output_file.h"

#include <atomic>

namespace oligotally {

struct partial_file {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a file, 3 a file to put back
    char path[4096];
    // A file to put back: its earlier size and the file renamed onto it.
    off_t size = -1;
    dev_t dev = 0;
    ino_t ino = 0;
};

namespace {

constexpr size_t slots_per_block = 16;

struct slot_block {
    partial_file slots[slots_per_block];
    std::atomic<slot_block*> next{nullptr};
};

slot_block first_block;

}  // namespace

namespace {

partial_file* take_slot(const std::string& path, int state, off_t size, dev_t dev, ino_t ino) {
    // A path too long for a slot is only seen to by its owner.
    if (path.size() >= sizeof first_block.slots[0].path) return nullptr;
    for (slot_block* b = &first_block;;) {
        for (partial_file& f : b->slots) {
            int expected = 0;
            if (f.state.compare_exchange_strong(expected, 1)) {
                std::memcpy(f.path, path.c_str(), path.size() + 1);
                f.size = size;
                f.dev = dev;
                f.ino = ino;
                f.state.store(state);
                return &f;
            }
        }
        slot_block* next = b->next.load();
        if (next == nullptr) {
            // Every slot is taken: link a new block (another thread may
            // link one first; then that one is used).
            slot_block* fresh = new slot_block;
            if (b->next.compare_exchange_strong(next, fresh)) {
                next = fresh;
            } else {
                delete fresh;
            }
        }
        b = next;
    }
}

}  // namespace

partial_file* register_partial(const std::string& path) { return take_slot(path, 2, -1, 0, 0); }

partial_file* register_cut_back(const std::string& path, off_t size, dev_t dev, ino_t ino) {
    return take_slot(path, 3, size, dev, ino);
}

void unregister_partial(partial_file*& slot) {
    if (slot != nullptr) slot->state.store(0);
    slot = nullptr;
}

void discard_partial_files() {
    for (slot_block* b = &first_block; b != nullptr; b = b->next.load())
        for (partial_file& f : b->slots)
            switch (f.state.load()) {
                case 2: ::unlink(f.path); break;
                case 3: put_back_renamed(f.path, f.size, f.dev, f.ino); break;
                default: break;
            }
}

file_in_place open_in_place(const std::string& path, int flags, mode_t mode, bool accept_other) {
    file_in_place f;
    f.fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (f.fd < 0) {
        f.error = errno;
        struct stat st {};
        if (f.error == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            f.refusal = "is a symbolic link";
        return f;
    }
    if (::fstat(f.fd, &f.st) != 0) {
        f.error = errno;
    } else if (!S_ISREG(f.st.st_mode)) {
        if (accept_other) return f;
        f.refusal = "is not a regular file";
    } else if (f.st.st_nlink > 1) {
        f.refusal = "is a hard link (the file has other names)";
    } else {
        return f;
    }
    ::close(f.fd);
    f.fd = -1;
    return f;
}

void put_back_renamed(const char* path, off_t size, dev_t dev, ino_t ino) {
    const int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // Only the file this run renamed there: anything that took its name
    // since is another's.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino) {
        if (size < 0)
            ::unlink(path);
        else if (::ftruncate(fd, size) != 0) { /* nothing more to do */ }
    }
    ::close(fd);
}

}  // namespace oligotally
