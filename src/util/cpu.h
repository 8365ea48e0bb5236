// What the processor running us can do, where the fast path depends on it.
#pragma once

namespace oligotally {

// The processor has BMI2's pdep and runs it in a cycle or so: x86-64 with
// BMI2, except AMD processors before family 19h (Zen 3), which run it in
// microcode at many times the cost.
bool cpu_has_fast_pdep();

}  // namespace oligotally
