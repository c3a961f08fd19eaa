// The PC-side command that boardsim serves in "--" mode.
#pragma once

#include <string>
#include <sys/types.h>

namespace boardtools {

// Starts argv (searched on PATH) with BOARD_WINDOW set to window (left as
// it is when window is empty), in
// boardsim's own process group so that the terminal's SIGINT reaches it. A
// command that cannot be run reports so itself in one line and ends with
// status 127. The command is sent SIGTERM when boardsim dies, however it
// dies (SIGKILL when it starts with SIGTERM ignored).
// Signals must be held (serve_signals) around the call. With output_to_errors
// the command's standard output is boardsim's error stream, as when
// boardsim's own standard output carries the picture. Returns the child's
// pid, or -1 when no child could be made.
pid_t start_command(char* const* argv, const std::string& window, bool output_to_errors);

// The status boardsim passes on for a wait status: the exit status, or
// 128 + n for a command that died of signal n.
int passed_on_status(int wait_status);

} // namespace boardtools
