// Sending commands and blocks to the board, and showing on standard output
// what the board has already answered. Nothing here waits for an answer.
#pragma once

#include <cstdint>

// How a drained reply byte is written: as itself, as "%02x", or as "%02x ".
enum class echo_form { text, hex, hex_spaced };

// Empties one reply ring onto standard output behind prefix; an empty ring prints nothing.
void drain_reply(int (*get)(), const char* prefix, echo_form form);
// The output ring behind "Out: ", then the error ring behind "Err: ".
void drain_replies(echo_form form);

void send_command(const char* text);
void send_block(std::uint16_t count, const std::uint8_t* bytes);
void set_binary_mode(int on);
