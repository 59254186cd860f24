// A progress bar on standard error for long texts: the share of the text
// reached, the time since the start and an estimate of the time left,
// redrawn in place; drawn only when standard error is a terminal. The line
// is cleared when the work is done or stopped.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vela_tool {

class ProgressBar {
public:
    // total: text bytes; texts shorter than a few sentences get no bar.
    explicit ProgressBar(uint64_t total);
    ~ProgressBar();
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;
    void Update(uint64_t done);
    void Finish();

private:
    uint64_t total_;
    bool shown_;
    std::chrono::steady_clock::time_point start_;
    std::string lastLine_;
};

// Clears the line of the bar being drawn, if any; safe from the signal
// watcher thread.
void ClearProgressLine();

// "12.34 s" below a minute, "2:05.30" (minutes:seconds) from a minute on.
std::string FormatDuration(double seconds);

}  // namespace vela_tool
