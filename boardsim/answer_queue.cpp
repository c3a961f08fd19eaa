#include "boardsim/answer_queue.h"

namespace boardtools {

void answer_queue::push(std::string_view answer) {
    if (answer.size() > ANSWER_QUEUE_SIZE - count_) {
        dropped_ += answer.size();
        return;
    }
    for (char c : answer) {
        bytes_[(first_ + count_) % ANSWER_QUEUE_SIZE] = static_cast<std::uint8_t>(c);
        ++count_;
    }
}

void answer_queue::pop() {
    first_ = (first_ + 1) % ANSWER_QUEUE_SIZE;
    --count_;
}

} // namespace boardtools
