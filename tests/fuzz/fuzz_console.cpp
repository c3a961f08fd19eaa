// Any bytes as boardcmd's standard input: the line cutting, the "!" and "*"
// tests and hex entry must never read or write out of bounds.
#include "boardcmd/console.h"
#include "link/ring.h"
#include "tests/fuzz/board_thread.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The prompts and echoes would drown the fuzzer's own report.
    std::freopen("/dev/null", "w", stdout);
    link_set_put_policy(put_policy::immediate, "fuzz");
    // One board for the whole run: the window carries on from input to input, as it would.
    static board_thread board;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (in == nullptr)
        return 0;
    run_console(in);
    std::fclose(in);
    return 0;
}
