// A progress bar on standard error for long texts: bytes read against the
// total, redrawn in place; drawn only when standard error is a terminal.
#pragma once

#include <cstdint>

namespace vela_tool {

class ProgressBar {
public:
    // total: text bytes; texts shorter than a few sentences get no bar.
    explicit ProgressBar(uint64_t total);
    ~ProgressBar();
    void Update(uint64_t done);
    void Finish();

private:
    uint64_t total_;
    bool shown_;
    int lastPercent_ = -1;
};

}  // namespace vela_tool
