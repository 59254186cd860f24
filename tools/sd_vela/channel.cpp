// Line input with a bound and a time limit; serialised output.
#include "channel.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace sd_vela {

// Input and output of one channel. ReadLine collects raw reads in buffer_ and hands out one line
// per call, without its line feed; bytes after it, or a partial line at a timeout, stay for the
// next call. A negative timeoutMs waits without limit. Send writes whole texts under a lock.
ReadResult Channel::ReadLine(std::string *line, size_t maxBytes, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    size_t scanned = 0;
    for (;;) {
        const size_t lf = buffer_.find('\n', scanned);
        if (lf != std::string::npos) {
            const bool skipped = skipping_;
            skipping_ = false;
            // The limit excludes the line feed: with maxBytes 4, "abcd" passes (lf is 4) and
            // "abcde" is refused.
            if (skipped || lf > maxBytes) {
                buffer_.erase(0, lf + 1);
                return ReadResult::kTooLong;
            }
            line->assign(buffer_, 0, lf);
            buffer_.erase(0, lf + 1);
            return ReadResult::kLine;
        }
        if (buffer_.size() > maxBytes) {  // keep nothing of an overlong line
            buffer_.clear();
            // Outlives this call, so the tail of the dropped line is not taken for a line of its
            // own.
            skipping_ = true;
        }
        // The next search covers new bytes only.
        scanned = buffer_.size();
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return ReadResult::kTimeout;
            wait = static_cast<int>(left);
        }
        pollfd p = {in_, POLLIN, 0};
        const int ready = poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return ReadResult::kTimeout;
        char chunk[65536];
        const ssize_t got = read(in_, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return ReadResult::kEnd;
        buffer_.append(chunk, static_cast<size_t>(got));
    }
}

void Channel::Send(const std::string &text) {
    // Held for the whole loop, since write may take only part and another thread's text could land
    // between.
    std::lock_guard<std::mutex> hold(sendLock_);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(out_, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;  // the server is gone; reading will see the end
        done += static_cast<size_t>(put);
    }
}

}  // namespace sd_vela
