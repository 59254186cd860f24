// Audio written to standard output (-o -): a WAVE header first when the
// format has one, then the blocks as they come. When standard output can
// seek (a redirect into a file) the header's sizes are patched at the end;
// on a pipe they stay "unknown" (0x7ffff000 bytes of data, as sox and
// espeak-ng write them), which players read up to the end of the stream.
#pragma once

#include <cstdint>
#include <string>

namespace vela_tool {

class AudioStream {
public:
    // format: the library's format number; header: write a WAVE header.
    AudioStream(int fd, int32_t format, bool header);
    // Writes the header; false with errno set when that fails.
    bool Begin();
    bool Write(const void *data, size_t length);
    // Patches the sizes when the stream can seek; false when a write failed.
    bool Finish();
    uint64_t DataBytes() const { return data_; }

private:
    std::string Header(uint32_t dataSize) const;
    bool WriteAll(const char *p, size_t length);

    int fd_;
    int32_t format_;
    bool header_;
    bool seekable_ = false;
    int64_t start_ = 0;  // where the header begins
    uint64_t data_ = 0;
};

}  // namespace vela_tool
