// A stop (Ctrl-C and its kin) that arrives between defer_stops() and
// allow_stops() takes effect at allow_stops(); a second one ends the program
// at once.
#pragma once

namespace boardtools {

void defer_stops();
void allow_stops();

} // namespace boardtools
