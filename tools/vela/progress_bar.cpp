// Redraws "[#####.....]  50%  0:12 elapsed, about 0:12 left" with a carriage
// return.
#include "progress_bar.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>

namespace vela_tool {
namespace {
constexpr uint64_t kLongText = 2000;
constexpr int kWidth = 30;
constexpr int kLineWidth = 80;
// An estimate needs a little history first.
constexpr double kEstimateAfter = 1.0;

std::atomic<bool> g_lineDrawn{false};

std::string Clock(double seconds) {
    const long s = std::lround(seconds);
    char text[32];
    snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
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
    if (g_lineDrawn.exchange(false)) {
        // One write: the watcher thread may call this while the main
        // thread draws.
        char blank[kLineWidth + 3];
        blank[0] = '\r';
        for (int i = 1; i <= kLineWidth; ++i) blank[i] = ' ';
        blank[kLineWidth + 1] = '\r';
        if (write(STDERR_FILENO, blank, kLineWidth + 2) < 0) return;
    }
}

ProgressBar::ProgressBar(uint64_t total)
    : total_(total), shown_(total >= kLongText && isatty(STDERR_FILENO)), start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(uint64_t done) {
    if (!shown_ || total_ == 0) return;
    if (done > total_) done = total_;
    const double share = static_cast<double>(done) / static_cast<double>(total_);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const int percent = static_cast<int>(share * 100);
    const int filled = static_cast<int>(share * kWidth);
    std::string line = "\r[";
    for (int i = 0; i < kWidth; ++i) line += i < filled ? '#' : '.';
    char tail[96];
    snprintf(tail, sizeof tail, "] %3d%%  %s elapsed", percent, Clock(elapsed).c_str());
    line += tail;
    if (elapsed >= kEstimateAfter && done > 0 && done < total_)
        line += ", about " + Clock(elapsed * (1.0 - share) / share) + " left";
    line.resize(kLineWidth + 1, ' ');
    if (line == lastLine_) return;
    lastLine_ = line;
    g_lineDrawn = true;
    if (write(STDERR_FILENO, line.data(), line.size()) < 0) shown_ = false;
}

void ProgressBar::Finish() {
    ClearProgressLine();
    lastLine_.clear();
}

}  // namespace vela_tool
