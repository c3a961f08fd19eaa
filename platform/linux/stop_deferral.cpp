#include "platform/stop_deferral.h"

#include "platform/linux/signal_end.h"

#include <csignal>

namespace boardtools {

namespace {

volatile std::sig_atomic_t deferring = 0;
volatile std::sig_atomic_t held = 0; // the signal waiting for allow_stops, 0 for none
// The stop signals sent straight to the program met while deferring.
volatile std::sig_atomic_t straight = 0;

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
// straight and again passed on by the emulator, so what the emulator passes
// on counts as one signal, and only while nothing came straight. It counts
// as one however many come: under timeout(1) the emulator gets the signal
// twice, sent to it and to the group, and passes both on, while the one sent
// straight is lost when it lands as the first one passed on is still
// pending (the system keeps one of a signal pending, not two).
bool hold_stop(int signal_number, bool passed_on) {
    if (deferring == 0)
        return false;
    if (!passed_on)
        straight = straight + 1;
    if (held == 0)
        held = signal_number;
    return straight < 2;
}

} // namespace boardtools
