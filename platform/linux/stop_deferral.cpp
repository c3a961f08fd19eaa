#include "platform/stop_deferral.h"

#include "platform/linux/signal_end.h"

#include <csignal>

namespace boardtools {

namespace {

volatile std::sig_atomic_t deferring = 0;
volatile std::sig_atomic_t held = 0; // the signal waiting for allow_stops, 0 for none
// The stop signals met while deferring, sent straight to the program and
// passed on by the emulator that runs it.
volatile std::sig_atomic_t straight = 0;
volatile std::sig_atomic_t passed_on_count = 0;

} // namespace

void defer_stops() {
    deferring = 1;
}

// A signal that lands after deferring is cleared ends the program in its handler.
void allow_stops() {
    deferring = 0;
    if (held != 0)
        end_by_signal(held);
}

void stop_at_once() {
    allow_stops();
}

// A signal sent to the emulator's process group reaches the program
// straight and again passed on by the emulator: what the emulator passes on
// counts only while nothing came straight.
bool hold_stop(int signal_number, bool passed_on) {
    if (deferring == 0)
        return false;
    if (passed_on)
        passed_on_count = passed_on_count + 1;
    else
        straight = straight + 1;
    const int signals = straight != 0 ? straight : passed_on_count;
    if (held == 0)
        held = signal_number;
    return signals < 2;
}

} // namespace boardtools
