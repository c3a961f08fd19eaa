// A window for one run alone: a fresh folder that only this user may enter,
// holding the window file; both are removed when the run ends.
#pragma once

#include "ground/result.h"

#include <string>

namespace boardtools {

class private_window {
  public:
    private_window() = default;
    private_window(const private_window&) = delete;
    private_window& operator=(const private_window&) = delete;
    ~private_window();

    // Makes the folder in the runtime folder (platform/linux/window_map.h), or
    // /tmp when there is none.
    [[nodiscard]] result<void> create();
    // The folder, or after a failed create the one that it tried to make.
    const std::string& folder() const { return folder_; }
    // Where the window file goes; valid after create.
    std::string path() const { return folder_ + "/window"; }

  private:
    std::string folder_;
    bool made_ = false;
};

} // namespace boardtools
