// Ending the process by a signal, as its default action would, with the
// terminal out of key mode first.
#pragma once

namespace boardtools {

// Leaves key mode and ends the process as signal_number does by default.
// Async-signal-safe.
[[noreturn]] void end_by_signal(int signal_number);

} // namespace boardtools
