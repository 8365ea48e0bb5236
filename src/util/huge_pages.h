// An allocator for the shuffle's large tables. They are read at random
// places: with 4 KiB pages most of those reads also miss the address
// translation cache, with transparent 2 MiB pages few do. Large tables are
// mapped directly, so that a table given back (when the class lists are laid
// out afresh) returns its memory to the system at once.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace oligotally {

template <class T>
struct huge_page_allocator {
    using value_type = T;
    static constexpr std::size_t huge = std::size_t{2} << 20;

    huge_page_allocator() = default;
    template <class U>
    huge_page_allocator(const huge_page_allocator<U>&) noexcept {}

    static bool mapped(std::size_t bytes) { return bytes >= huge / 2; }
    static std::size_t rounded(std::size_t bytes) { return (bytes + huge - 1) / huge * huge; }

    T* allocate(std::size_t n) {
        if (n > (static_cast<std::size_t>(-1) - 2 * huge) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (!mapped(bytes)) {
            // Small tables from the C library, aligned as T asks (class list
            // headers are one cache line each).
            constexpr std::size_t align =
                alignof(T) > alignof(std::max_align_t) ? alignof(T) : alignof(std::max_align_t);
            void* p = std::aligned_alloc(align, (bytes + align) / align * align);
            if (p == nullptr) throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        // Map one huge page more than needed and trim to a huge-page boundary.
        const std::size_t size = rounded(bytes);
        void* raw = mmap(nullptr, size + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + huge - 1) / huge * huge;
        if (aligned > start) munmap(raw, aligned - start);
        const std::uintptr_t tail = aligned + size, end = start + size + huge;
        if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
        madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint only
        return reinterpret_cast<T*>(aligned);
    }

    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (mapped(bytes)) munmap(p, rounded(bytes));
        else std::free(p);
    }

    template <class U>
    bool operator==(const huge_page_allocator<U>&) const noexcept { return true; }
};

// A table of n T from huge_page_allocator whose places hold no defined
// value until they are written: for a table each of whose places is written
// before it is read. It is never passed over as a whole when made, so the
// pages of places never written are never made resident (a large table's
// pages come zeroed from the system as they are first touched).
template <class T>
class unfilled_table {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    unfilled_table() = default;
    explicit unfilled_table(std::size_t n)
        : data_(n == 0 ? nullptr : huge_page_allocator<T>().allocate(n)), size_(n) {}
    unfilled_table(const unfilled_table& o) : unfilled_table(o.size_) {
        if (size_ != 0) std::memcpy(data_, o.data_, size_ * sizeof(T));
    }
    unfilled_table(unfilled_table&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
    unfilled_table& operator=(unfilled_table o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        return *this;
    }
    ~unfilled_table() {
        if (data_ != nullptr) huge_page_allocator<T>().deallocate(data_, size_);
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace oligotally
