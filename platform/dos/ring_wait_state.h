// What a wait for room holds on DOS beside its start: nothing, for the wait
// only spins (platform/dos/ring_wait.cpp).
#pragma once

namespace boardtools {

struct ring_wait_state {};

} // namespace boardtools
