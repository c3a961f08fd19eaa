// Console keys: a test for a waiting key that neither waits nor removes it,
// and a read of one key that waits for it. Neither echoes. On a terminal they
// rely on key mode, and a key is what the user pressed: a lone Esc is Esc, a
// whole escape sequence (an arrow, a function key) one ordinary key. From a
// pipe or a file every byte is a key.
#pragma once

#include "ground/result.h"
#include "platform/file.h"

namespace boardtools {

// What read_key returns once the input has ended: no key will ever come.
constexpr int NO_KEY = -1;

// Chooses where the keys come from and enters key mode there, for the rest
// of the run. Standard input, unless the picture is read from it: then the
// controlling terminal, or no keys at all when there is none.
void start_keys(const input_file& picture);

// 1 when a key is waiting, else 0; at the end of the input no key is waiting.
[[nodiscard]] int key_waiting();

// The next key's code, 0 to 255, waiting for one when none is there; NO_KEY
// at once when the input has ended.
int read_key();

// Whether the keys were read as far as they went: a failure when a read of
// them failed rather than met the end of the input. Its what names where the
// keys come from.
[[nodiscard]] result<void> keys_read();

} // namespace boardtools
