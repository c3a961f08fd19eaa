#include "platform/stop_deferral.h"

#include "platform/signal_scope.h"

#include <csignal>

namespace boardtools {

namespace {

volatile std::sig_atomic_t deferring = 0;
volatile std::sig_atomic_t held = 0; // the signal waiting for allow_stops, 0 for none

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

bool hold_stop(int signal_number) {
    if (deferring == 0 || held != 0)
        return false;
    held = signal_number;
    return true;
}

} // namespace boardtools
