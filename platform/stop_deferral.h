// Stop signals (Ctrl-C and the like) held back while something must be done
// whole: between defer_stops and allow_stops the first stop signal waits, and
// takes effect at allow_stops; a second one ends the program at once, for a
// board that has stopped reading would otherwise hold it for good.
#pragma once

namespace boardtools {

void defer_stops();
void allow_stops();

// Ends the deferral until the next defer_stops: a held stop signal ends the
// program now, and so does the next one. For a wait that the user has been
// told may be given up with Ctrl-C.
void stop_at_once();

// For the stop signals' handler: true when signal_number is to wait for
// allow_stops, which then ends the program by it. passed_on: the signal is
// one that the emulator passed on (PASSED_ON_STOP). Async-signal-safe.
[[nodiscard]] bool hold_stop(int signal_number, bool passed_on);

} // namespace boardtools
