// A progress bar on standard error for long texts: the share of the text
// reached, the time since the start and an estimate of the time left,
// redrawn in place when the position moves and once a second (so the clock
// runs while a long sentence plays); drawn only when standard error is a
// terminal. The line is cleared when the work is done or stopped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace vela_tool {

class ProgressBar {
public:
    // total: text bytes; texts shorter than a few sentences get no bar.
    explicit ProgressBar(uint64_t total);
    ~ProgressBar();
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;
    // The text position reached (from any thread).
    void Update(uint64_t done);
    void Finish();

private:
    void Draw();  // under lock_
    void Tick();

    const uint64_t total_;
    const bool shown_;
    const std::chrono::steady_clock::time_point start_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    uint64_t done_ = 0;
    std::string lastLine_;
    std::thread ticker_;
};

// Clears the line of the bar being drawn, if any; safe from the signal
// watcher thread.
void ClearProgressLine();

// "12.34 s" below a minute, "2:05.30" (minutes:seconds) from a minute on.
std::string FormatDuration(double seconds);

}  // namespace vela_tool
