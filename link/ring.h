// The ring operations of the PC side: one writer of the command ring, one
// reader of each reply ring. They keep no state: all they know is in the window.
#pragma once

#include <cstdint>

constexpr int LINK_EMPTY = -1;

// How link_put_byte treats the command ring. Both wait on a full ring; they
// differ in when the slot is written: the waiting put stores the byte before
// it waits, the immediate put only once there is room.
enum class put_policy { waiting, immediate };

// Chosen once by each program's main; program names the stall notice.
void link_set_put_policy(put_policy policy, const char* program);

void link_put_byte(std::uint8_t byte);
int link_get_out();
int link_get_err();
void link_put_string(const char* text);
void link_put_bytes(std::uint16_t count, const std::uint8_t* bytes);
