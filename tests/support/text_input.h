// Console input from bytes held in memory, for tests and the fuzzer: the
// bytes, then the end of the input or, when failing is set, a read error
// with that code.
#pragma once

#include "platform/console.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

class text_input final : public boardtools::input_source {
  public:
    explicit text_input(std::string_view bytes, int failing = 0)
        : bytes_(bytes), failing_(failing) {}

    int read_byte() override {
        if (at_ < bytes_.size())
            return static_cast<std::uint8_t>(bytes_[at_++]);
        return failing_ != 0 ? boardtools::INPUT_ERROR : boardtools::INPUT_END;
    }
    boardtools::failure read_failure() override { return {"read", failing_}; }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    int failing_;
};
