// The wait for room is a futex on the shared head: the worker announces it
// waits, checks once more, and sleeps; the engine clears the word and wakes
// it after counting bytes as taken. The sleep is bounded so that a worker
// whose engine died notices the closed socket.
#include "audio_ring.h"

#include <linux/futex.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <new>

namespace vela_espeak {
namespace {

constexpr long kWaitSliceNs = 100 * 1000 * 1000;

void FutexWait(std::atomic<uint32_t> *word, uint32_t expected) {
    const timespec slice{0, kWaitSliceNs};
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), FUTEX_WAIT, expected, &slice, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t> *word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

bool PeerGone(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
              "the ring's head is shared between processes");

bool AudioRing::Create() {
    Reset();
    fd_ = memfd_create("vela-espeak-audio", MFD_CLOEXEC);
    if (fd_ < 0) return false;
    if (ftruncate(fd_, static_cast<off_t>(kMapBytes)) != 0 || !Map(fd_)) {
        Reset();
        return false;
    }
    new (map_) Head{};
    return true;
}

bool AudioRing::Map(int fd) {
    void *p = mmap(nullptr, kMapBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return false;
    fd_ = fd;
    map_ = p;
    head_ = static_cast<Head *>(p);
    data_ = static_cast<char *>(p) + kHeadBytes;
    written_ = read_ = 0;
    return true;
}

void AudioRing::Reset() {
    if (map_) munmap(map_, kMapBytes);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    map_ = nullptr;
    head_ = nullptr;
    data_ = nullptr;
    written_ = read_ = 0;
}

bool AudioRing::Room(size_t bytes) const { return head_ && written_ + bytes - head_->taken.load() <= kDataBytes; }

bool AudioRing::Write(const void *data, size_t bytes, int peerFd) {
    if (!head_ || bytes > kDataBytes) return false;
    while (!Room(bytes)) {
        head_->waiting.store(1);
        if (Room(bytes)) break;
        FutexWait(&head_->waiting, 1);
        if (PeerGone(peerFd)) return false;
    }
    const size_t at = static_cast<size_t>(written_ % kDataBytes);
    const size_t first = bytes < kDataBytes - at ? bytes : kDataBytes - at;
    memcpy(data_ + at, data, first);
    memcpy(data_, static_cast<const char *>(data) + first, bytes - first);
    written_ += bytes;
    return true;
}

void AudioRing::Taken(size_t bytes) {
    head_->taken.fetch_add(bytes);
    if (head_->waiting.exchange(0) != 0) FutexWake(&head_->waiting);
}

}  // namespace vela_espeak
