// A console line that starts with "*": its hexadecimal digits go to the board
// as raw bytes, two digits a byte, between "CX\n" and "CA\n".
#pragma once

void send_hex_command(const char* line);
