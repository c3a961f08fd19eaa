// DOS acts on Ctrl-C itself, in its own calls: there is no stop to defer.

#include "platform/stop_deferral.h"

namespace boardtools {

void defer_stops() {}
void allow_stops() {}
void stop_at_once() {}

} // namespace boardtools
