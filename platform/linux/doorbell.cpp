#include "platform/linux/doorbell.h"

#include <ctime>

namespace boardtools {

namespace {

void ring_word(void* word) {
    doorbell(static_cast<std::uint32_t*>(word)).ring();
}

} // namespace

publish_hook doorbell::publisher() const {
    if (word_ == nullptr)
        return {};
    return {ring_word, word_};
}

void doorbell::arm() const {
    std::atomic_ref<std::uint32_t>(*word_).store(1);
    // The word must be visible to the PC before the board reads the head
    // for the last time: else both could miss the other's store.
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void doorbell::sleep(std::chrono::nanoseconds longest) const {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(longest);
    const timespec timeout{static_cast<std::time_t>(seconds.count()),
                           static_cast<long>((longest - seconds).count())};
    // Shared, not private: the PC wakes the word through its own mapping of
    // the file. What ended the sleep does not matter: the caller looks at
    // the ring again whatever it was.
    syscall(SYS_futex, word_, FUTEX_WAIT, 1, &timeout, nullptr, 0);
}

void doorbell::disarm() const {
    std::atomic_ref<std::uint32_t>(*word_).store(0, std::memory_order_relaxed);
}

} // namespace boardtools
