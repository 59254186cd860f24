// Redraws "[#####.....]  50%" with a carriage return; the line is cleared
// when the work is done.
#include "progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace vela_tool {
namespace {
// Draws a percentage bar for texts of at least kLongText bytes, and only on a terminal, so
// redirected output gets no carriage returns. Update redraws when the percentage changes, and
// Finish wipes the line.
constexpr uint64_t kLongText = 2000;
constexpr int kWidth = 40;
}  // namespace

ProgressBar::ProgressBar(uint64_t total) : total_(total), shown_(total >= kLongText && isatty(STDERR_FILENO)) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(uint64_t done) {
    if (!shown_ || total_ == 0) return;
    if (done > total_) done = total_;
    const int percent = static_cast<int>(done * 100 / total_);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    const int filled = percent * kWidth / 100;
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    fprintf(stderr, "\r[%s] %3d%%", bar, percent);
    fflush(stderr);
}

void ProgressBar::Finish() {
    if (!shown_ || lastPercent_ < 0) return;
    // The bar line is 47 characters, 40 of them the bar itself, so 48 blanks cover it.
    fprintf(stderr, "\r%*s\r", kWidth + 8, "");
    fflush(stderr);
    // Makes a second Finish do nothing, while a later Update can draw afresh.
    lastPercent_ = -1;
}

}  // namespace vela_tool
