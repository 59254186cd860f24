// Redraws "[#####.....]  50.0%  0:12 elapsed, about 0:12 left" with a
// carriage return and an erase to the end of the line.
#include "progress_bar.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>

namespace vela_tool {
namespace {
// Draws the bar from two sides: the caller's Update moves the position and a ticker thread redraws
// as time passes, both through Draw under one lock. Finish, which the destructor also runs, stops
// and joins the ticker and then wipes the line. Whether a line is on the screen is kept outside
// the class, in an atomic flag, so it can be wiped without that lock.
constexpr uint64_t kLongText = 2000;
constexpr int kWidth = 30;
// An estimate needs a little history first.
constexpr double kEstimateAfter = 1.0;
constexpr const char *kClear = "\r\033[K";

std::atomic<bool> g_lineDrawn{false};

std::string Clock(double seconds) {
    const long s = std::lround(seconds);
    char text[32];
    snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

bool WriteAll(const std::string &s) {
    return write(STDERR_FILENO, s.data(), s.size()) == static_cast<ssize_t>(s.size());
}

}  // namespace

std::string FormatDuration(double seconds) {
    char text[48];
    if (seconds < 60) {
        snprintf(text, sizeof text, "%.2f s", seconds);
    } else {
        const long minutes = static_cast<long>(seconds / 60);
        snprintf(text, sizeof text, "%ld:%05.2f", minutes, seconds - 60.0 * static_cast<double>(minutes));
    }
    return text;
}

void ClearProgressLine() {
    if (g_lineDrawn.exchange(false)) WriteAll(kClear);
}

// Totals under kLongText, 0 among them, start no ticker and make Update return early, so Draw does
// not divide by 0.
ProgressBar::ProgressBar(uint64_t total)
    : total_(total), shown_(total >= kLongText && isatty(STDERR_FILENO)), start_(std::chrono::steady_clock::now()) {
    if (shown_) ticker_ = std::thread(&ProgressBar::Tick, this);
}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(uint64_t done) {
    if (!shown_) return;
    std::lock_guard<std::mutex> g(lock_);
    // Positions past the end are capped, which keeps the share within 1 and filled within kWidth.
    done_ = done > total_ ? total_ : done;
    Draw();
}

void ProgressBar::Tick() {
    std::unique_lock<std::mutex> g(lock_);
    while (!stop_) {
        Draw();
        wake_.wait_for(g, std::chrono::seconds(1));
    }
}

void ProgressBar::Draw() {
    if (stop_) return;
    const double share = static_cast<double>(done_) / static_cast<double>(total_);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const int filled = static_cast<int>(share * kWidth);
    std::string line = "\r[";
    for (int i = 0; i < kWidth; ++i) line += i < filled ? '#' : '.';
    char tail[64];
    snprintf(tail, sizeof tail, "] %5.1f%%  %s elapsed", share * 100, Clock(elapsed).c_str());
    line += tail;
    // The share must be above 0 to divide by it: 10 s spent at 25% gives 10 * 0.75 / 0.25, about
    // 30 s left.
    if (elapsed >= kEstimateAfter && done_ > 0 && done_ < total_)
        line += ", about " + Clock(elapsed * (1.0 - share) / share) + " left";
    line += "\033[K";
    if (line == lastLine_) return;
    lastLine_ = line;
    g_lineDrawn = true;
    if (!WriteAll(line)) stop_ = true;  // standard error went away
}

void ProgressBar::Finish() {
    if (ticker_.joinable()) {
        {
            // The lock is released before the join, because the ticker needs it to come out of its
            // wait and see stop_.
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        ticker_.join();
    }
    std::lock_guard<std::mutex> g(lock_);
    stop_ = true;
    ClearProgressLine();
}

}  // namespace vela_tool
