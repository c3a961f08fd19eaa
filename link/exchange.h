// Sending commands and blocks to the board, and showing on standard output
// what the board has already answered. Nothing here waits for an answer.
#pragma once

#include "link/ring.h"

#include <cstdint>
#include <string_view>

namespace boardtools {

// How a drained reply byte is written: as itself, as "%02x", or as "%02x ".
enum class echo_form { text, hex, hex_spaced };

// Writes one byte, 0 to 255, on standard output in form.
void write_echo_byte(int byte, echo_form form);

// Empties one reply ring onto standard output behind prefix; an empty ring prints nothing.
void drain_reply(const reply_reader& ring, const char* prefix, echo_form form);
// The output ring behind "Out: ", then the error ring behind "Err: ".
void drain_replies(pc_link& link, echo_form form);

// Writes out the echo, the only record of what the board answered: false
// after telling in one line on the error stream that program could not
// write standard output, and why.
[[nodiscard]] bool finish_echo(const char* program);

void send_command(pc_link& link, std::string_view text);
void send_block(pc_link& link, std::uint16_t count, const std::uint8_t* bytes);
void set_binary_mode(pc_link& link, int on);

} // namespace boardtools
