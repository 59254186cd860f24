// Message framing on the worker stream. Sends never raise SIGPIPE (the
// host's own signal handling stays untouched); reads wait with poll so that
// a silent peer can be given a bound.
#include "worker_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vela_espeak {
namespace {

bool SendAll(int fd, const char *p, size_t n) {
    while (n > 0) {
        const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

IoResult ReadAll(int fd, char *p, size_t n, int timeoutMs) {
    while (n > 0) {
        pollfd pfd{fd, POLLIN, 0};
        const int r = poll(&pfd, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return IoResult::TimedOut;
        if (r < 0) return IoResult::Closed;
        const ssize_t got = recv(fd, p, n, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return IoResult::Closed;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return IoResult::Ok;
}

}  // namespace

bool SendMsg(int fd, Msg kind, const void *payload, size_t length) {
    if (length > kMaxRequest) return false;
    const MsgHeader h{static_cast<uint32_t>(kind), static_cast<uint32_t>(length)};
    // Header and a short payload in one write: one wake-up of the reader.
    char small[256];
    if (length <= sizeof small - sizeof h) {
        memcpy(small, &h, sizeof h);
        if (length) memcpy(small + sizeof h, payload, length);
        return SendAll(fd, small, sizeof h + length);
    }
    return SendAll(fd, reinterpret_cast<const char *>(&h), sizeof h) &&
           SendAll(fd, static_cast<const char *>(payload), length);
}

bool SendMsg(int fd, Msg kind, const std::string &a, const std::string &b) {
    std::string payload = a + b;
    return SendMsg(fd, kind, payload.data(), payload.size());
}

bool MsgWriter::Add(Msg kind, const void *payload, size_t length) {
    const MsgHeader h{static_cast<uint32_t>(kind), static_cast<uint32_t>(length)};
    const char *head = reinterpret_cast<const char *>(&h);
    out_.insert(out_.end(), head, head + sizeof h);
    const char *p = static_cast<const char *>(payload);
    if (length) out_.insert(out_.end(), p, p + length);
    return out_.size() < kFlushAt || Flush();
}

bool MsgWriter::Flush() {
    const bool ok = SendAll(fd_, out_.data(), out_.size());
    out_.clear();
    return ok;
}

// Makes at least need bytes readable at begin_, moving what is there to
// the front and growing the buffer for a long message. Headers are 8 bytes
// and every payload's length is even, so payloads start at even offsets.
IoResult MsgReader::Fill(size_t need, int timeoutMs) {
    if (end_ - begin_ >= need) return IoResult::Ok;
    if (begin_ > 0) {
        memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (buf_.size() < need) buf_.resize(need);
    while (end_ < need) {
        pollfd pfd{fd_, POLLIN, 0};
        const int r = poll(&pfd, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return IoResult::TimedOut;
        if (r < 0) return IoResult::Closed;
        const ssize_t got = recv(fd_, buf_.data() + end_, buf_.size() - end_, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return IoResult::Closed;
        end_ += static_cast<size_t>(got);
    }
    return IoResult::Ok;
}

IoResult MsgReader::Read(uint32_t maxLength, int timeoutMs, MsgHeader *header, const char **payload) {
    IoResult r = Fill(sizeof *header, timeoutMs);
    if (r != IoResult::Ok) return r;
    memcpy(header, buf_.data() + begin_, sizeof *header);
    if (header->length > maxLength) return IoResult::Closed;
    r = Fill(sizeof *header + header->length, timeoutMs);
    if (r != IoResult::Ok) return r;
    *payload = buf_.data() + begin_ + sizeof *header;
    begin_ += sizeof *header + header->length;
    return IoResult::Ok;
}

IoResult ReadMsg(int fd, uint32_t maxLength, int timeoutMs, MsgHeader *header, std::vector<char> *payload) {
    const IoResult r = ReadAll(fd, reinterpret_cast<char *>(header), sizeof *header, timeoutMs);
    if (r != IoResult::Ok) return r;
    if (header->length > maxLength) return IoResult::Closed;
    payload->resize(header->length);
    if (header->length == 0) return IoResult::Ok;
    return ReadAll(fd, payload->data(), header->length, timeoutMs);
}

}  // namespace vela_espeak
