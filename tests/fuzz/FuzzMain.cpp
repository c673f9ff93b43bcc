#include "FuzzTargets.h"

// One libFuzzer program per target; the build names the target's entry point.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return ZEPHYRIX_FUZZ_ENTRY(data, size);
}
