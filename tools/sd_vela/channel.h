// The module's two pipes to Speech Dispatcher: command lines in (LF-ended,
// each bounded), replies and events out. Output goes to a descriptor of its
// own, so that nothing else in the process (the library, espeak-ng) can
// write into the protocol by printing to standard output.
#pragma once

#include <mutex>
#include <string>

namespace sd_vela {

enum class ReadResult { kLine, kEnd, kTimeout, kTooLong };

class Channel {
public:
    Channel(int in, int out) : in_(in), out_(out) {}
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    // The next line without its LF. kTooLong: the line had more than
    // maxBytes bytes; it has been skipped up to its LF. timeoutMs < 0 waits
    // for ever; kTimeout leaves what arrived of the line for the next call.
    ReadResult ReadLine(std::string *line, size_t maxBytes, int timeoutMs);
    // Writes whole lines at once (replies and events never interleave).
    void Send(const std::string &text);

private:
    int in_, out_;
    std::string buffer_;  // bytes read past the last line handed out
    bool skipping_ = false;
    std::mutex sendLock_;
};

}  // namespace sd_vela
