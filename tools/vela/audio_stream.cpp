// WAVE headers as the library writes them (44 bytes for linear PCM, 46 for
// G.711) and the unknown-length form for streams that cannot seek.
#include "audio_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "formats.h"

namespace vela_tool {
namespace {

constexpr uint32_t kUnknownDataSize = 0x7ffff000u;

void Put16(std::string *s, uint32_t v) {
    s->push_back(static_cast<char>(v & 0xff));
    s->push_back(static_cast<char>((v >> 8) & 0xff));
}
void Put32(std::string *s, uint32_t v) {
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}

}  // namespace

AudioStream::AudioStream(int fd, int32_t format, bool header) : fd_(fd), format_(format), header_(header) {}

std::string AudioStream::Header(uint32_t dataSize) const {
    const Format &f = FormatByNumber(format_);
    const bool g711 = f.coding == Coding::G711;
    std::string h = "RIFF";
    Put32(&h, dataSize + (g711 ? 38 : 36));
    h += "WAVEfmt ";
    Put32(&h, g711 ? 18 : 16);
    Put16(&h, g711 ? (format_ == 3 ? 6 : 7) : 1);
    Put16(&h, 1);
    Put32(&h, f.rate);
    Put32(&h, BytesPerSecond(f));
    Put16(&h, f.bits / 8);
    Put16(&h, f.bits);
    if (g711) Put16(&h, 0);
    h += "data";
    Put32(&h, dataSize);
    return h;
}

bool AudioStream::WriteAll(const char *p, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd_, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool AudioStream::Begin() {
    struct stat st;
    const int flags = fcntl(fd_, F_GETFL);
    // Appending writes ignore the position, so such a file cannot be patched.
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && flags != -1 && !(flags & O_APPEND)) {
        const off_t at = lseek(fd_, 0, SEEK_CUR);
        if (at >= 0) seekable_ = true, start_ = at;
    }
    if (!header_) return true;
    const std::string h = Header(kUnknownDataSize);
    return WriteAll(h.data(), h.size());
}

bool AudioStream::Write(const void *data, size_t length) {
    data_ += length;
    return WriteAll(static_cast<const char *>(data), length);
}

bool AudioStream::Finish() {
    if (!header_ || !seekable_) return true;
    const uint32_t size = data_ > kUnknownDataSize ? kUnknownDataSize : static_cast<uint32_t>(data_);
    const std::string h = Header(size);
    return pwrite(fd_, h.data(), h.size(), start_) == static_cast<ssize_t>(h.size());
}

}  // namespace vela_tool
