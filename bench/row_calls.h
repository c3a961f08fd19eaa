// What bounds a picture of few bytes per row: the two system calls bmpload
// makes for every row, a read of the row from the picture file and a test of
// standard input for a waiting key. Timed here, in this process, so that the
// time per row of a flat picture has a target of its own.
#pragma once

#include <cstddef>
#include <string>

namespace boardtools {

struct row_call_costs {
    double read_seconds = 0;     // one read of a row, from the page cache
    double key_test_seconds = 0; // one poll of a pipe with nothing in it
    double per_row() const { return read_seconds + key_test_seconds; }
};

// Medians over a few batches of many calls; zeros when the file or the pipe failed.
row_call_costs measure_row_calls(const std::string& picture_path, std::size_t row_bytes,
                                 std::size_t rows);

} // namespace boardtools
