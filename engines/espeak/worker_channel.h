// The stream between the engine and one espeak-ng worker process (a Unix
// socket pair, the worker's end on descriptor 3). Every message is a header
// of two 32-bit words, kind and payload length, then the payload; both
// sides bound the length before reading it.
//
// Engine to worker: Voice (payload: the voice name) is answered by one
// Result; Synth (SynthRequest, then the voice name, then the clause's UTF-8
// text) by Word and Audio messages as espeak-ng produces them and one
// Result. An Audio message's payload is the byte count (uint32) of the
// samples it put into the audio ring (audio_ring.h). The worker starts with Ready (payload: espeak-ng's rate, int32)
// and ends when its end of the stream closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vela_espeak {

constexpr int kWorkerFd = 3;
constexpr const char *kWorkerFile = "vela_espeak_worker";

enum class Msg : uint32_t { Ready = 1, Voice = 2, Synth = 3, Word = 4, Audio = 5, Result = 6 };

struct MsgHeader {
    uint32_t kind;
    uint32_t length;
};

struct SynthRequest {
    int32_t rateWpm, pitch, volume, punctuation;  // espeak-ng parameter values
    uint32_t voiceLength;                         // bytes of the voice name that follow
};

struct WordEvent {
    uint32_t charIndex;  // 0-based character of the clause text
    uint32_t sample;     // from the clause's start, at espeak-ng's rate
};

constexpr uint32_t kMaxRequest = 64u << 20;  // a clause's text and voice
constexpr uint32_t kMaxReply = 1u << 20;     // one audio chunk or event

enum class IoResult { Ok, Closed, TimedOut };

// Writes a whole message; false when the other side is gone.
bool SendMsg(int fd, Msg kind, const void *payload, size_t length);
bool SendMsg(int fd, Msg kind, const std::string &a, const std::string &b = std::string());
// Reads one message whose payload is at most maxLength bytes. timeoutMs
// bounds each wait for more bytes (-1: no bound). A longer payload, a
// broken stream or end of stream is Closed.
IoResult ReadMsg(int fd, uint32_t maxLength, int timeoutMs, MsgHeader *header, std::vector<char> *payload);

// Messages gathered and sent in few large writes (the worker's replies):
// every write wakes the reader, which costs both sides a system call.
class MsgWriter {
public:
    explicit MsgWriter(int fd) : fd_(fd) {}
    // Adds a message; sends what is gathered once it is large. False when
    // the other side is gone.
    bool Add(Msg kind, const void *payload, size_t length);
    bool Flush();

private:
    static constexpr size_t kFlushAt = 128 * 1024;
    int fd_;
    std::vector<char> out_;
};

// Reads messages through a buffer: one receive brings many of them.
class MsgReader {
public:
    explicit MsgReader(int fd) : fd_(fd), buf_(kBuffer) {}
    // As ReadMsg; *payload points into the reader's buffer until the next
    // Read (aligned for 16-bit samples).
    IoResult Read(uint32_t maxLength, int timeoutMs, MsgHeader *header, const char **payload);

private:
    static constexpr size_t kBuffer = 256 * 1024;
    IoResult Fill(size_t need, int timeoutMs);
    int fd_;
    std::vector<char> buf_;
    size_t begin_ = 0, end_ = 0;
};

}  // namespace vela_espeak
