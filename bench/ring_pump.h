// The bare limit of the link: one process puts bytes with the waiting put,
// another reads them as the board does, over one shared window.
#pragma once

#include <cstddef>

// Pumps count bytes through a fresh shared window and returns bytes per second.
double ring_pump_bytes_per_second(std::size_t count);
