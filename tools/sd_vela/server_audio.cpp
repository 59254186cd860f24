// Audio handed to Speech Dispatcher: the module pulls the session's blocks
// itself and sends them as 705 AUDIO events, with each mark's 700 event
// between the audio before it and the audio after it, so the server reaches
// every mark exactly where its audio is.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio_output.h"
#include "module_log.h"

namespace sd_vela {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 16000;                            // engines deliver 16-bit mono PCM at 16 kHz
constexpr size_t kChunkBytes = kRate / 10 * 2;          // at most 100 ms per event
constexpr auto kLead = std::chrono::milliseconds(200);  // how far the audio sent may run ahead

// One 705 event: the sample format lines, then the samples with LF and 0x7D
// escaped (0x7D, then the byte with its bit 5 inverted).
std::string AudioEvent(const uint8_t *data, size_t bytes) {
    std::string e =
        "705-bits=16\n705-num_channels=1\n705-sample_rate=16000\n705-num_samples=" + std::to_string(bytes / 2) +
        "\n705-AUDIO";
    e += '\0';
    e.reserve(e.size() + bytes * 2 + 16);
    for (size_t i = 0; i < bytes; ++i) {
        const uint8_t b = data[i];
        if (b == '\n' || b == 0x7D) {
            e += static_cast<char>(0x7D);
            e += static_cast<char>(b ^ 0x20);
        } else {
            e += static_cast<char>(b);
        }
    }
    e += "\n705 AUDIO\n";
    return e;
}

class ServerAudio : public AudioOutput {
public:
    ServerAudio() : worker_([this] { Run(); }) {}
    ~ServerAudio() override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            quit_ = true;
            if (current_) current_->stopRequested = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    int32_t Speak(std::shared_ptr<Utterance> utterance, const VelaConfig &config) override {
        uint32_t session = 0;
        int32_t bits = 0, rate = 0;
        const int32_t rc = Vela_SessionStart(utterance->document().c_str(), &session, FORMAT_DEFAULT, &config,
                                             PLAYMODE_PULL, &bits, &rate);
        if (rc != ERR_NONE) return rc;
        {
            std::lock_guard<std::mutex> hold(lock_);
            pending_ = std::move(utterance);
            pendingSession_ = session;
        }
        wake_.notify_all();
        return ERR_NONE;
    }

    void Stop() override {
        std::lock_guard<std::mutex> hold(lock_);  // a pacing wait sees the flag or this wake
        wake_.notify_all();
    }

    void Pause() override {}  // the pull loop looks at the flag after each mark

private:
    void Run() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return quit_ || pending_; });
            if (!pending_) return;
            current_ = std::move(pending_);
            const uint32_t session = pendingSession_;
            std::shared_ptr<Utterance> u = current_;
            hold.unlock();
            const Ending ending = Play(session, u.get());
            Vela_SessionStop(session);
            u->Finish(ending);
            hold.lock();
            if (current_ == u) current_.reset();
        }
    }

    // Waits until the audio sent so far is at most kLead ahead of the time
    // since the first event; false when a stop came.
    bool Pace(Utterance *u, Clock::time_point start, uint64_t samplesSent) {
        const auto due = start + std::chrono::microseconds(samplesSent * 1000000 / kRate) - kLead;
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait_until(hold, due, [u] { return u->stopRequested.load(); });
        return !u->stopRequested;
    }

    Ending Play(uint32_t session, Utterance *u) {
        Clock::time_point start{};
        uint64_t sent = 0;
        for (int32_t index = 0;; index ^= 1) {
            if (u->stopRequested) return Ending::kStop;
            void *data = nullptr;
            uint32_t length = 0;
            InsertInfo *info = nullptr;
            int32_t infoCount = 0;
            const int32_t rc = Vela_SessionGetData(session, index, &data, &length, 0, &info, &infoCount);
            if (rc != ERR_MORETEXT && rc != ERR_NONE) {
                Log(kLogError, "synthesis failed with error %d", rc);
                return Ending::kStop;
            }
            const uint8_t *bytes = static_cast<const uint8_t *>(data);
            if (!bytes) length = 0;
            if (!info) infoCount = 0;
            length &= ~1u;
            size_t at = 0;
            // The marks of the block in order of their audio, then the rest.
            for (int32_t i = 0; i <= infoCount; ++i) {
                const bool isMark = i < infoCount;
                if (isMark && info[i].nInfoType != 1) continue;
                const size_t upTo = isMark ? std::min<size_t>(info[i].dwInfoOffset & ~1u, length) : length;
                while (at < upTo) {
                    const size_t n = std::min(kChunkBytes, upTo - at);
                    if (sent == 0) {
                        start = Clock::now();
                        u->Begin();
                    } else if (!Pace(u, start, sent)) {
                        return Ending::kStop;
                    }
                    u->Audio(AudioEvent(bytes + at, n));
                    at += n;
                    sent += n / 2;
                }
                if (!isMark) break;
                const Utterance::MarkResult mark = u->Mark(info[i].dwInfoValue);
                if (mark == Utterance::MarkResult::kEnded) return Ending::kStop;
                if (mark == Utterance::MarkResult::kPauseHere) return Ending::kPause;
            }
            if (rc == ERR_NONE) return Ending::kEnd;
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::shared_ptr<Utterance> pending_, current_;
    uint32_t pendingSession_ = 0;
    std::thread worker_;  // last: starts when the rest is ready
};

}  // namespace

std::unique_ptr<AudioOutput> MakeServerAudio() { return std::make_unique<ServerAudio>(); }

}  // namespace sd_vela
