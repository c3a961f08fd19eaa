#include "platform/linux/room_bell.h"

#include "platform/linux/board_generation.h"

#include <atomic>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace boardtools {

namespace {

// Beside a board's count in the word of the board that rings: a zero filled
// file says no board does.
constexpr std::uint32_t RINGER_MARK = 0x524f0000;
constexpr std::uint32_t US_PER_SECOND = 1000000;
constexpr long NS_PER_US = 1000;

std::atomic_ref<std::uint32_t> word_at(volatile std::uint8_t* base, std::uint16_t offset) {
    // The mapping starts on a page, so the words are aligned as a futex needs.
    auto* at = const_cast<std::uint8_t*>(base + offset);
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(at));
}

std::uint32_t ringer_of(volatile std::uint8_t* base) {
    return RINGER_MARK | board_generation(base).load();
}

room_bell bell_in_use;

} // namespace

std::uint32_t* room_bell::word() const {
    return const_cast<std::uint32_t*>(
        reinterpret_cast<volatile std::uint32_t*>(base_ + ROOM_BELL_OFFSET));
}

void room_bell::announce() const {
    word_at(base_, ROOM_RINGER_OFFSET).store(ringer_of(base_));
}

// The tail that freed the room was stored before: either the PC's last look
// at the ring sees it, or this load sees the PC's request.
void room_bell::tell_room(std::uint8_t room) const {
    if (base_ == nullptr)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const std::atomic_ref<std::uint32_t> wanted = word_at(base_, ROOM_BELL_OFFSET);
    const std::uint32_t asked = wanted.load(std::memory_order_relaxed);
    if (asked != 0 && room >= asked && wanted.exchange(0) != 0)
        syscall(SYS_futex, word(), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

bool room_bell::rung() const {
    return base_ != nullptr && word_at(base_, ROOM_RINGER_OFFSET).load() == ringer_of(base_);
}

void room_bell::arm(std::uint8_t wanted) const {
    word_at(base_, ROOM_BELL_OFFSET).store(wanted);
    // The request must be visible to the board before the PC's last look at
    // the ring: else each could miss the other's store.
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

bool room_bell::sleep(std::uint8_t wanted, std::uint32_t longest_us) const {
    const timespec timeout{static_cast<std::time_t>(longest_us / US_PER_SECOND),
                           static_cast<long>(longest_us % US_PER_SECOND) * NS_PER_US};
    // Shared, not private: the board wakes the word through its own mapping
    // of the file. Whatever ended the sleep, the caller looks at the ring
    // again. A word found cleared before the sleep may be the board's doing
    // or a window cut short, which reads as zeros: only a wake is the board's.
    return syscall(SYS_futex, word(), FUTEX_WAIT, static_cast<std::uint32_t>(wanted), &timeout,
                   nullptr, 0) == 0;
}

void room_bell::disarm() const {
    word_at(base_, ROOM_BELL_OFFSET).store(0, std::memory_order_relaxed);
}

void use_room_bell(room_bell bell) {
    bell_in_use = bell;
}

room_bell room_bell_in_use() {
    return bell_in_use;
}

} // namespace boardtools
