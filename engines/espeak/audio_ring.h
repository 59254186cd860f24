// The worker's audio on its way to the engine: a ring of shared memory (a
// memory file the engine creates and hands to the worker as descriptor 4)
// instead of the socket, so that the samples are copied once, not through
// the kernel twice. The worker writes samples into the ring and then sends
// an Audio message carrying their byte count; the engine takes that many
// bytes from where it stopped reading and counts them as taken. A worker
// that finds the ring full waits until the engine has taken enough, or the
// engine's end of the socket is gone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vela_espeak {

constexpr int kRingFd = 4;

class AudioRing {
public:
    static constexpr size_t kDataBytes = 256 * 1024;  // about 6 s of espeak-ng's audio

    AudioRing() = default;
    ~AudioRing() { Reset(); }
    AudioRing(const AudioRing &) = delete;
    AudioRing &operator=(const AudioRing &) = delete;

    // Engine: makes a new ring; its descriptor (close-on-exec) is fd().
    bool Create();
    // Worker: maps the ring behind fd.
    bool Map(int fd);
    void Reset();
    int fd() const { return fd_; }

    // Worker: whether bytes fit without waiting. Before a wait the worker
    // sends what it has gathered, so that the engine can take it.
    bool Room(size_t bytes) const;
    // Worker: copies bytes (even, at most kDataBytes) into the ring, first
    // waiting for room; peerFd is the socket whose closing ends the wait.
    // False when the engine is gone.
    bool Write(const void *data, size_t bytes, int peerFd);

    // Engine: hands the next `bytes` bytes (at most kDataBytes) to take as
    // one or two runs of samples, then counts them as taken.
    template <typename Take>
    void Read(size_t bytes, Take &&take) {
        const size_t at = static_cast<size_t>(read_ % kDataBytes);
        const size_t first = bytes < kDataBytes - at ? bytes : kDataBytes - at;
        take(reinterpret_cast<const int16_t *>(data_ + at), first / 2);
        if (bytes > first) take(reinterpret_cast<const int16_t *>(data_), (bytes - first) / 2);
        read_ += bytes;
        Taken(bytes);
    }

private:
    struct Head {
        std::atomic<uint64_t> taken;    // bytes the engine has read
        std::atomic<uint32_t> waiting;  // 1 while the worker waits for room (a futex word)
    };
    static constexpr size_t kHeadBytes = 64;
    static constexpr size_t kMapBytes = kHeadBytes + kDataBytes;

    void Taken(size_t bytes);

    int fd_ = -1;
    void *map_ = nullptr;
    Head *head_ = nullptr;
    char *data_ = nullptr;
    uint64_t written_ = 0;  // worker: bytes written
    uint64_t read_ = 0;     // engine: bytes read
};

}  // namespace vela_espeak
