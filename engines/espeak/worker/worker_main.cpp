// vela_espeak_worker: one espeak-ng instance in a process of its own, run
// by the espeak engine (installed beside it). It serves the requests on
// descriptor 3 one after another, its audio going through the ring on
// descriptor 4, and ends when the engine closes its end or goes away; a
// crash here ends only this process, whose sessions the engine then fails.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "../audio_ring.h"
#include "../worker_channel.h"
#include "espeak_synth.h"

namespace vela_espeak {
namespace {

class StreamSink : public ClauseSink {
public:
    StreamSink(MsgWriter *out, AudioRing *ring, int fd) : out_(out), ring_(ring), fd_(fd) {}
    void OnWord(uint32_t charIndex, uint32_t sample) override {
        const WordEvent w{charIndex, sample};
        if (!out_->Add(Msg::Word, &w, sizeof w)) gone_ = true;
    }
    // The clause's first chunks leave at once: a session's first block
    // waits for them. Later ones leave once a quarter of the ring waits
    // unannounced, so that the engine takes audio while more is made.
    bool OnAudio(const int16_t *samples, size_t count) override {
        while (count > 0 && !gone_) {
            const size_t n = count < kPieceSamples ? count : kPieceSamples;
            const uint32_t bytes = static_cast<uint32_t>(n * sizeof *samples);
            const bool early = early_ < kEarlyBytes;
            if ((!ring_->Room(bytes) && !Flush()) || !ring_->Write(samples, bytes, fd_) ||
                !out_->Add(Msg::Audio, &bytes, sizeof bytes))
                gone_ = true;
            early_ += bytes;
            unannounced_ += bytes;
            if (!gone_ && (early || unannounced_ >= kAnnounceBytes) && !Flush()) gone_ = true;
            samples += n;
            count -= n;
        }
        return !gone_;
    }
    bool gone() const { return gone_; }

private:
    bool Flush() {
        unannounced_ = 0;
        return out_->Flush();
    }

    MsgWriter *out_;
    AudioRing *ring_;
    int fd_;
    static constexpr size_t kAnnounceBytes = AudioRing::kDataBytes / 4;
    static constexpr size_t kPieceSamples = kAnnounceBytes / sizeof(int16_t);
    static constexpr size_t kEarlyBytes = 16 * 1024;
    size_t early_ = 0;        // audio bytes of the clause so far
    size_t unannounced_ = 0;  // audio bytes in the ring whose messages wait in out_
    bool gone_ = false;
};

bool SendResult(MsgWriter *out, bool ok) {
    const int32_t r = ok ? 1 : 0;
    return out->Add(Msg::Result, &r, sizeof r) && out->Flush();
}

int Serve(int fd) {
    AudioRing ring;
    if (!ring.Map(kRingFd)) return 1;
    const int32_t rate = StartEspeak();
    if (rate <= 0 || !SendMsg(fd, Msg::Ready, &rate, sizeof rate)) return 1;
    MsgWriter out(fd);
    MsgHeader h{};
    std::vector<char> payload;
    while (ReadMsg(fd, kMaxRequest, -1, &h, &payload) == IoResult::Ok) {
        if (h.kind == static_cast<uint32_t>(Msg::Voice)) {
            if (!SendResult(&out, HasVoice(std::string(payload.begin(), payload.end())))) return 0;
        } else if (h.kind == static_cast<uint32_t>(Msg::Synth) && payload.size() >= sizeof(SynthRequest)) {
            SynthRequest req;
            memcpy(&req, payload.data(), sizeof req);
            const size_t rest = payload.size() - sizeof req;
            if (req.voiceLength > rest) return 1;
            const char *p = payload.data() + sizeof req;
            const std::string voice(p, req.voiceLength);
            const std::string text(p + req.voiceLength, rest - req.voiceLength);
            StreamSink sink(&out, &ring, fd);
            const bool ok = SynthesizeClause(voice, req, text, &sink);
            if (sink.gone() || !SendResult(&out, ok)) return 0;
        } else {
            return 1;
        }
    }
    return 0;
}

}  // namespace
}  // namespace vela_espeak

#if defined(__SANITIZE_THREAD__)
#define VELA_WORKER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELA_WORKER_TSAN 1
#endif
#endif
#if defined(VELA_WORKER_TSAN)
// ThreadSanitizer waits a second at exit while other threads run (espeak-ng
// starts one of its own): every worker's end would take that second.
extern "C" const char *__tsan_default_options() { return "atexit_sleep_ms=0"; }
#endif

int main() {
    signal(SIGPIPE, SIG_IGN);
    return vela_espeak::Serve(vela_espeak::kWorkerFd);
}
