// Console keys: a test for a waiting key that neither waits nor removes it,
// and a read of one key without echo that waits for it. Both leave the
// system's Ctrl-C handling in force.
#pragma once

namespace boardtools {

// What read_key returns once the input has ended: no key will ever come.
constexpr int NO_KEY = -1;

// 1 when a key is waiting, else 0.
int key_waiting();

// The next key's code, 0 to 255 (Enter reads as 10), waiting for one when
// none is there; NO_KEY at once when standard input is a file at its end.
int read_key();

} // namespace boardtools
