// Console input from bytes held in memory, for tests and the fuzzer: the
// bytes, then the end of the input or, when failing is set, a read error.
#pragma once

#include "platform/console.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

class text_input final : public boardtools::input_source {
  public:
    explicit text_input(std::string_view bytes, const char* failing = nullptr)
        : bytes_(bytes), failing_(failing) {}

    int read_byte() override {
        if (at_ < bytes_.size())
            return static_cast<std::uint8_t>(bytes_[at_++]);
        return failing_ != nullptr ? boardtools::INPUT_ERROR : boardtools::INPUT_END;
    }
    const char* error_text() override { return failing_; }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    const char* failing_;
};
