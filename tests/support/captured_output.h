// What code in this process writes to one of its standard streams, for
// tests of code that prints: the stream's descriptor points at a temporary
// file while the capture lasts, so that writes through stdio and straight
// to the descriptor are both caught, however many bytes they are.
#pragma once

#include <string>
#include <unistd.h>

class captured_output {
  public:
    // Captures STDOUT_FILENO or STDERR_FILENO, its stdio buffer flushed first.
    explicit captured_output(int stream);
    ~captured_output();
    captured_output(const captured_output&) = delete;
    captured_output& operator=(const captured_output&) = delete;

    // Everything written since the capture began, stdio's buffer flushed;
    // the stream is given back to where it went before.
    std::string taken();

  private:
    void give_back();

    int stream_;
    int saved_ = -1; // where the stream went before
    int file_ = -1;  // the temporary file that holds what was written
};

// What call writes to standard output.
template <typename Call> std::string standard_output_of(Call&& call) {
    captured_output out(STDOUT_FILENO);
    call();
    return out.taken();
}
