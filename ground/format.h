// Text built in fixed storage, without allocation or stdio: decimal numbers
// and two-digit hexadecimal bytes, as the commands and the echo need them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace boardtools {

// Appends into a buffer of size bytes and keeps it NUL-terminated; what does
// not fit is dropped.
class text_builder {
  public:
    text_builder(char* into, std::size_t size) : into_(into), size_(size) { into_[0] = '\0'; }

    text_builder& text(std::string_view part) {
        for (const char c : part)
            put(c);
        return *this;
    }
    // No sign, no leading zeros.
    text_builder& decimal(std::uint16_t value) {
        char digits[5];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value = static_cast<std::uint16_t>(value / 10);
        } while (value != 0);
        while (count > 0)
            put(digits[--count]);
        return *this;
    }
    // Two lower-case digits.
    text_builder& hex(std::uint8_t value) {
        put(HEX_DIGITS[value >> 4]);
        put(HEX_DIGITS[value & 0x0F]);
        return *this;
    }
    std::string_view view() const { return {into_, length_}; }

  private:
    static constexpr const char* HEX_DIGITS = "0123456789abcdef";

    void put(char c) {
        if (length_ + 1 >= size_)
            return;
        into_[length_++] = c;
        into_[length_] = '\0';
    }

    char* into_;
    std::size_t size_;
    std::size_t length_ = 0;
};

} // namespace boardtools
