// Fuzzes the part file reader as the merge uses it: the header, the file's
// size against it, then the counts into tables sized from the header.
#include <cstdint>
#include <vector>

#include "fuzz_common.h"
#include "io/part_file.h"
#include "util/error.h"

using namespace oligotally;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::scratch_path("fuzz.part");
    fuzz::write_file(path, data, size);
    try {
        const part_header h = read_part_header(path);
        check_part_size(path, h);
        // The file holds every counter its header describes, so the tables
        // are no larger than the input.
        if (h.file_bytes() != size) __builtin_trap();
        std::vector<int32_t> real(h.cells), genomes(h.cells * static_cast<uint64_t>(h.genomes));
        read_part_counts(path, h, real.data(), genomes.data());
    } catch (const run_error&) {
        return 0;  // a refused part
    }
    return 0;
}
