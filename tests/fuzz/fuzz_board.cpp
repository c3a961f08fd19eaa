// Any bytes as the command stream of the board emulator's model, starting in
// text mode or in binary mode: it must stay in bounds, count every byte it
// was fed and keep its answers within their bound. The first byte of the
// input chooses the start: bit 0 set for binary mode, bit 1 set for tracing
// the decoded traffic (into nowhere), so the trace's formatting is fuzzed too.
#include "boardsim/board.h"
#include "ground/wire.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace boardtools;

namespace {

constexpr std::uint8_t BINARY_START = 1;
constexpr std::uint8_t TRACED = 2;

std::FILE* nowhere = nullptr;

void feed(board& model, std::string_view text) {
    model.feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Empties a queue the way the window server does, byte by byte.
void take_all(answer_queue& queue) {
    if (queue.size() > ANSWER_QUEUE_SIZE)
        std::abort();
    while (!queue.empty())
        queue.pop();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    nowhere = std::fopen("/dev/null", "w");
    if (nowhere == nullptr)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    board model;
    if ((data[0] & TRACED) != 0)
        model.set_trace(nowhere);
    std::uint64_t fed = size - 1;
    if ((data[0] & BINARY_START) != 0) {
        feed(model, ENTER_BINARY);
        fed += std::string_view(ENTER_BINARY).size();
    }
    model.feed(data + 1, size - 1);
    model.flush_trace();
    if (model.bytes() != fed)
        std::abort();
    take_all(model.output());
    take_all(model.errors());
    return 0;
}
