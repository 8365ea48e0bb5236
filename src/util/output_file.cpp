// The registry of files being written. A signal handler walks it, so it is
// read with atomic loads only and never shrinks: slots come in blocks that
// are linked once and kept for the life of the process. Taking a slot
// (never in a signal handler) may add a block; any number of files can be
// open at once.
#include "util/output_file.h"

#include <atomic>

namespace oligotally {

struct partial_file {
    std::atomic<const char*> path{nullptr};  // nullptr: free; "": being taken
    off_t size_at_open = 0;
    bool appended = false;
};

namespace {

constexpr size_t slots_per_block = 16;

struct slot_block {
    partial_file slots[slots_per_block];
    std::atomic<slot_block*> next{nullptr};
};

slot_block first_block;

}  // namespace

partial_file* register_partial_file(const char* path, off_t size_at_open, bool appended) {
    static const char taken[] = "";
    for (slot_block* b = &first_block;;) {
        for (partial_file& f : b->slots) {
            const char* expected = nullptr;
            if (f.path.compare_exchange_strong(expected, taken)) {
                f.size_at_open = size_at_open;
                f.appended = appended;
                f.path.store(path);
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

void unregister_partial_file(partial_file* slot) {
    if (slot != nullptr) slot->path.store(nullptr);
}

void discard_partial_files() {
    for (slot_block* b = &first_block; b != nullptr; b = b->next.load()) {
        for (partial_file& f : b->slots) {
            const char* path = f.path.load();
            if (path == nullptr || path[0] == '\0') continue;
            if (f.appended) {
                if (::truncate(path, f.size_at_open) != 0) { /* nothing more to do */ }
            } else {
                ::unlink(path);
            }
        }
    }
}

}  // namespace oligotally
