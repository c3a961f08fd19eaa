// What a call that can fail gives back: its value, or a failure. A failure
// holds no text of its own: what failed is a literal, and why is a code,
// the system's (errno on Linux, DOS's error code on DOS) or one of ours. The
// program that tells of it makes its line from these and from what it knows
// itself (the path it passed): a failure says the same however long it is
// kept, whoever made it.
#pragma once

namespace boardtools {

// Text that lives as long as the program: a string literal, or text fixed
// as the program is compiled. Nothing made at run time converts to it.
class literal {
  public:
    constexpr literal() = default;
    consteval literal(const char* text) : text_(text) {}

    constexpr const char* text() const { return text_; }

  private:
    const char* text_ = "";
};

// Why, when the system's code does not say it. The platform's words for
// each are in its reason_text (platform/reason.h); the picture's are
// bmpload's own.
enum class cause : unsigned char {
    system, // the system's error code says why
    // A window file or a memory image that is not to be used.
    not_regular_file,
    another_hard_link,
    another_owner,
    writable_by_others,
    symbolic_link,
    window_too_short,
    image_too_short,
    no_window,
    // A side of the window that another program holds.
    pc_side_taken,
    board_side_taken,
    // The window lost while in use, or memory there that keeps nothing.
    window_cut,
    window_unserved,
    board_replaced,
    no_board_memory,
    // What DOS gives no code for.
    device,
    disk_full,
    // A picture that bmpload refuses.
    not_bmp,
    unsupported_bmp,
    truncated_bmp,
};

class failure {
  public:
    constexpr failure() = default;
    // A system call that failed, and the system's code for why.
    constexpr failure(literal what, int code) : what_(what), code_(code) {}
    // Something that failed for a cause of our own.
    constexpr failure(literal what, cause why) : what_(what), why_(why) {}

    // The call or the thing that failed.
    constexpr const char* what() const { return what_.text(); }
    constexpr cause why() const { return why_; }
    // The system's code, when why() is cause::system.
    constexpr int code() const { return code_; }

  private:
    literal what_;
    cause why_ = cause::system;
    int code_ = 0;
};

template <typename T> class [[nodiscard]] result {
  public:
    constexpr result(T value) : value_(value) {}
    constexpr result(failure failed) : failed_(failed), ok_(false) {}

    constexpr explicit operator bool() const { return ok_; }
    constexpr const T& value() const { return value_; }
    constexpr const failure& error() const { return failed_; }

  private:
    T value_{};
    failure failed_;
    bool ok_ = true;
};

// A call that gives nothing back but whether it failed.
template <> class [[nodiscard]] result<void> {
  public:
    constexpr result() = default;
    constexpr result(failure failed) : failed_(failed), ok_(false) {}

    constexpr explicit operator bool() const { return ok_; }
    constexpr void value() const {}
    constexpr const failure& error() const { return failed_; }

  private:
    failure failed_;
    bool ok_ = true;
};

} // namespace boardtools

// The value of expression, a result; when it failed, the function that
// tries it returns its failure at once. A statement expression of GNU C++,
// which both compilers of the project take: the one form that can return
// from its caller and still have a value.
#define TRY(expression)                                                                            \
    ({                                                                                             \
        auto tried_ = (expression);                                                                \
        if (!tried_)                                                                               \
            return tried_.error();                                                                 \
        tried_.value();                                                                            \
    })
