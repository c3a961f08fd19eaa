// What a put that the window fails does in the tests and the benchmarks
// (link/ring.h): it tells of it as the programs do, in the name "test", and
// ends with status 1.
#include "link/ring.h"
#include "link/tell.h"

#include <cstdlib>

void boardtools::end_on_window_fault(const failure& failed) {
    tell_window_failure("test", failed);
    std::exit(1);
}
