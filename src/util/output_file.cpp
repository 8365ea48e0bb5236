// The registry of temporary files. A signal handler walks it, so it is read
// with atomic loads only and never shrinks: slots come in blocks that are
// linked once and kept for the life of the process. Taking a slot (never in
// a signal handler) may add a block; any number of files can be open at
// once. A slot holds its own copy of the path.
#include "util/output_file.h"

#include <atomic>

namespace oligotally {

struct partial_file {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a file
    char path[4096];
};

namespace {

constexpr size_t slots_per_block = 16;

struct slot_block {
    partial_file slots[slots_per_block];
    std::atomic<slot_block*> next{nullptr};
};

slot_block first_block;

}  // namespace

partial_file* register_partial(const std::string& path) {
    // A path too long for a slot is only removed by its owner.
    if (path.size() >= sizeof first_block.slots[0].path) return nullptr;
    for (slot_block* b = &first_block;;) {
        for (partial_file& f : b->slots) {
            int expected = 0;
            if (f.state.compare_exchange_strong(expected, 1)) {
                std::memcpy(f.path, path.c_str(), path.size() + 1);
                f.state.store(2);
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

void unregister_partial(partial_file*& slot) {
    if (slot != nullptr) slot->state.store(0);
    slot = nullptr;
}

void discard_partial_files() {
    for (slot_block* b = &first_block; b != nullptr; b = b->next.load())
        for (partial_file& f : b->slots)
            if (f.state.load() == 2) ::unlink(f.path);
}

}  // namespace oligotally
