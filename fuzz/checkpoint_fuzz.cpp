// Fuzzes the checkpoint reader as a resume uses it: the file is read and
// verified, every field range-checked. The input's body size and checksum
// are made right first (as a file made by hand has them), so that mutations
// reach the fields rather than the checksum. A file the reader accepts is
// written back byte for byte as it was read (the reader leaves nothing of
// it unchecked), and the run's identity check is taken against itself.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "io/checkpoint_file.h"
#include "io/part_file.h"
#include "util/error.h"

using namespace oligotally;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

namespace {

std::vector<uint8_t> read_back(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) __builtin_trap();
    uint8_t buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
    std::fclose(f);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::scratch_path("fuzz.ckpt");
    static const std::string copy = path + ".again";
    // magic (22 bytes), version (4), body size (8), body, CRC-32 (4)
    constexpr size_t head = 22 + 4 + 8;
    std::vector<uint8_t> file(data, data + size);
    if (file.size() >= head + 4) {
        const uint64_t body = file.size() - head - 4;
        std::memcpy(file.data() + 26, &body, 8);
        const uint32_t crc = crc_update(0, file.data(), file.size() - 4);
        std::memcpy(file.data() + file.size() - 4, &crc, 4);
    }
    fuzz::write_file(path, file.data(), file.size());
    checkpoint_data d;
    try {
        d = read_checkpoint(path);
    } catch (const run_error&) {
        return 0;  // a refused checkpoint
    }
    try {
        // Against itself it holds, or refuses an identity naming a setting twice.
        check_identity(path, d.identity, d.identity, true);
    } catch (const run_error&) {
    }
    try {
        write_checkpoint(copy, d);
    } catch (const run_error&) {
        __builtin_trap();  // the scratch directory takes files
    }
    const std::vector<uint8_t> again = read_back(copy);
    if (again != file) __builtin_trap();
    return 0;
}
