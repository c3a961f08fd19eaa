// What a call that can fail gives back: its value, or what failed and why,
// for the program to tell in a line of its own ("program: what: why").
#pragma once

namespace boardtools {

struct failure {
    const char* what; // the call or the thing that failed
    const char* why;  // the reason, in the platform's words
};

template <typename T> class [[nodiscard]] result {
  public:
    result(T value) : value_(value) {}
    result(failure failed) : failed_(failed), ok_(false) {}

    explicit operator bool() const { return ok_; }
    const T& value() const { return value_; }
    const failure& error() const { return failed_; }

  private:
    T value_{};
    failure failed_{};
    bool ok_ = true;
};

// A call that gives nothing back but whether it failed.
template <> class [[nodiscard]] result<void> {
  public:
    result() = default;
    result(failure failed) : failed_(failed), ok_(false) {}

    explicit operator bool() const { return ok_; }
    const failure& error() const { return failed_; }

  private:
    failure failed_{};
    bool ok_ = true;
};

} // namespace boardtools
