// The answers that wait for room in one reply ring. The board goes on reading
// commands while the PC is not draining its replies, so the answers in
// between must wait somewhere; the bound keeps that from growing without end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace boardtools {

constexpr std::size_t ANSWER_QUEUE_SIZE = 4096;

class answer_queue {
  public:
    // Queues all of answer, or none of it when it does not fit: a reply ring
    // shows whole answers or nothing, never the start of a line.
    void push(std::string_view answer);

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    std::uint8_t front() const { return bytes_[first_]; }
    void pop();
    // Answer bytes refused because the queue was full.
    std::uint64_t dropped() const { return dropped_; }

  private:
    std::array<std::uint8_t, ANSWER_QUEUE_SIZE> bytes_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::uint64_t dropped_ = 0;
};

} // namespace boardtools
