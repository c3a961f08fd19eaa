// Any bytes as boardcmd's standard input: the line cutting, the "!" and "*"
// tests and hex entry must never read or write out of bounds.
#include "boardcmd/console.h"
#include "tests/fuzz/board_thread.h"
#include "tests/support/text_input.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The prompts and echoes would drown the fuzzer's own report.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One board for the whole run: the window carries on from input to input, as it would.
    static board_thread board;
    boardtools::pc_link link(board.shared(), boardtools::put_policy::immediate, "fuzz");
    text_input in(std::string_view(reinterpret_cast<const char*>(data), size));
    boardtools::run_console(in, link);
    return 0;
}
