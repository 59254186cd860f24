// The ALSA backend. The PCM is opened non-blocking, so a missing or busy
// device fails at once instead of hanging, and stays non-blocking: one
// thread feeds it from the queued buffers and raises each buffer's
// completion once the device's play position (frames written minus the
// delay ALSA reports) has passed the buffer's end. Where the device cannot
// pause, pausing drops what ALSA holds and rewinds the feed to the frame
// last played, so the queued audio plays on after the restart. ALSA's own
// error lines go to the platform log instead of standard error.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/platform_log.h"
#include "platform/wave_out.h"

namespace vela {
namespace {

void AlsaErrorToLog(const char *file, int line, const char *function, int err, const char *fmt, ...) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    PlatformLog(1, "ALSA: %s:%d (%s) %s%s%s\n", file ? file : "", line, function ? function : "", text, err ? ": " : "",
                err ? snd_strerror(err) : "");
}

// Set at every use: the handler is ALSA's one global, and the library that
// uses ALSA last should hear about its errors.
void RouteAlsaErrors() { snd_lib_error_set_handler(AlsaErrorToLog); }

// Latency asked of ALSA: the device buffer holds about this much audio.
constexpr unsigned kLatencyMicros = 100000;
// Longest sleep of the feeding thread between looks at the device.
constexpr auto kMaxPoll = std::chrono::milliseconds(5);

class AlsaWaveOut : public WaveOut {
public:
    AlsaWaveOut(snd_pcm_t *pcm, const WaveFormat &format, bool canPause, WaveDoneProc done, void *context)
        : pcm_(pcm),
          frameBytes_(format.BlockAlign()),
          rate_(format.samplesPerSec),
          canPause_(canPause),
          done_(done),
          context_(context) {
        worker_ = std::thread([this] { Run(); });
    }

    ~AlsaWaveOut() override {
        {
            std::lock_guard<std::mutex> g(lock_);
            quit_ = true;
            queue_.clear();
        }
        changed_.notify_all();
        worker_.join();
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
    }

    bool Write(WaveHeader *header) override {
        if (!header || (header->length != 0 && !header->data)) return false;
        {
            std::lock_guard<std::mutex> g(lock_);
            const uint64_t frames = header->length / frameBytes_;
            queue_.push_back(Pending{header, queuedFrames_, frames});
            queuedFrames_ += frames;
        }
        changed_.notify_all();
        return true;
    }

    bool Position(uint64_t *bytes) override {
        std::lock_guard<std::mutex> g(lock_);
        *bytes = (PlayedLocked() - baseFrames_) * frameBytes_;
        return true;
    }

    bool Pause() override {
        std::lock_guard<std::mutex> g(lock_);
        if (paused_) return true;
        if (snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING) {
            if (canPause_ && snd_pcm_pause(pcm_, 1) == 0) {
                hwPaused_ = true;
            } else {
                // Keep what has not sounded: drop the device's buffer and
                // feed again from the frame played last.
                const uint64_t played = PlayedLocked();
                snd_pcm_drop(pcm_);
                if (snd_pcm_prepare(pcm_) < 0) return false;
                writtenFrames_ = played;
            }
        }
        paused_ = true;
        return true;
    }

    bool Restart() override {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!paused_) return true;
            if (hwPaused_) {
                if (snd_pcm_pause(pcm_, 0) < 0) {
                    // The device lost its state meanwhile: start it again
                    // from what it played.
                    writtenFrames_ = PlayedLocked();
                    snd_pcm_drop(pcm_);
                    if (snd_pcm_prepare(pcm_) < 0) return false;
                }
                hwPaused_ = false;
            }
            paused_ = false;
        }
        changed_.notify_all();
        return true;
    }

    void Reset() override {
        {
            std::lock_guard<std::mutex> g(lock_);
            queue_.clear();
            snd_pcm_drop(pcm_);
            snd_pcm_prepare(pcm_);
            writtenFrames_ = queuedFrames_ = baseFrames_ = 0;
            paused_ = hwPaused_ = false;
        }
        changed_.notify_all();
        std::lock_guard<std::mutex> c(completionLock_);
    }

private:
    struct Pending {
        WaveHeader *header;
        uint64_t startFrame;  // stream frame of its first sample
        uint64_t frames;
    };

    // Under lock_: frames of the stream that have sounded.
    uint64_t PlayedLocked() {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0) delay = 0;  // stopped or underrun: all sounded
        const uint64_t d = static_cast<uint64_t>(delay);
        return writtenFrames_ > d ? writtenFrames_ - d : 0;
    }

    // Under lock_: hands ALSA as much of the queued audio as it takes now.
    void FeedLocked() {
        int recoveries = 0;
        for (size_t i = 0; i < queue_.size();) {
            const Pending &p = queue_[i];
            const uint64_t end = p.startFrame + p.frames;
            if (writtenFrames_ >= end) {
                ++i;
                continue;
            }
            if (writtenFrames_ < p.startFrame) writtenFrames_ = p.startFrame;
            const uint64_t skip = writtenFrames_ - p.startFrame;
            const uint8_t *from = p.header->data + skip * frameBytes_;
            const snd_pcm_sframes_t r =
                snd_pcm_writei(pcm_, from, static_cast<snd_pcm_uframes_t>(end - writtenFrames_));
            if (r == -EAGAIN) return;
            if (r < 0) {
                // An underrun (or a suspend) between two blocks: start again.
                if (++recoveries > 2 || snd_pcm_recover(pcm_, static_cast<int>(r), 1) < 0) return;
                continue;
            }
            writtenFrames_ += static_cast<uint64_t>(r);
            if (writtenFrames_ < end) return;  // device buffer full
        }
    }

    void Run() {
        std::unique_lock<std::mutex> g(lock_);
        while (!quit_) {
            if (paused_ || queue_.empty()) {
                changed_.wait(g);
                continue;
            }
            FeedLocked();
            const uint64_t played = PlayedLocked();
            Pending front = queue_.front();
            if (played >= front.startFrame + front.frames && writtenFrames_ >= front.startFrame + front.frames) {
                queue_.pop_front();
                // The completion runs without the queue lock; completionLock_
                // keeps Reset from returning while it runs.
                std::unique_lock<std::mutex> c(completionLock_);
                g.unlock();
                done_(context_, front.header);
                c.unlock();
                g.lock();
                continue;
            }
            // Sleep until the front buffer should have sounded, or a little
            // while when the device buffer is full.
            const uint64_t left = front.startFrame + front.frames - std::min(played, front.startFrame + front.frames);
            auto wait = std::chrono::microseconds(left * 1000000ull / (rate_ ? rate_ : 1));
            changed_.wait_for(g, std::min<std::chrono::microseconds>(wait + std::chrono::microseconds(200), kMaxPoll));
        }
    }

    snd_pcm_t *const pcm_;
    const uint32_t frameBytes_;
    const uint32_t rate_;
    const bool canPause_;
    const WaveDoneProc done_;
    void *const context_;

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Pending> queue_;
    uint64_t queuedFrames_ = 0;   // stream frames written to this device so far
    uint64_t writtenFrames_ = 0;  // stream frames handed to ALSA
    uint64_t baseFrames_ = 0;     // stream frame of the last reset
    bool paused_ = false;
    bool hwPaused_ = false;
    bool quit_ = false;
    std::mutex completionLock_;
    std::thread worker_;
};

// ALSA's sw parameters: start as soon as any audio is there (a short text
// must not wait for a full device buffer).
bool StartAtOnce(snd_pcm_t *pcm) {
    snd_pcm_sw_params_t *sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    return snd_pcm_sw_params_current(pcm, sw) == 0 && snd_pcm_sw_params_set_start_threshold(pcm, sw, 1) == 0 &&
           snd_pcm_sw_params(pcm, sw) == 0;
}

bool CanPause(snd_pcm_t *pcm) {
    snd_pcm_hw_params_t *hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    return snd_pcm_hw_params_current(pcm, hw) == 0 && snd_pcm_hw_params_can_pause(hw) == 1;
}

}  // namespace

std::unique_ptr<WaveOut> OpenAlsaWaveOut(const std::string &pcmName, const WaveFormat &format, WaveDoneProc done,
                                         void *context, std::string *error) {
    RouteAlsaErrors();
    auto fail = [&](const char *what, int err) -> std::unique_ptr<WaveOut> {
        if (error) *error = "alsa:" + pcmName + ": " + what + ": " + snd_strerror(err);
        return nullptr;
    };
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16) return fail("format", -EINVAL);
    snd_pcm_t *pcm = nullptr;
    int err = snd_pcm_open(&pcm, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) return fail("open", err);
    const snd_pcm_format_t fmt = format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    err = snd_pcm_set_params(pcm, fmt, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels, format.samplesPerSec, 1,
                             kLatencyMicros);
    if (err < 0 || !StartAtOnce(pcm)) {
        snd_pcm_close(pcm);
        return fail("set parameters", err < 0 ? err : -EINVAL);
    }
    return std::make_unique<AlsaWaveOut>(pcm, format, CanPause(pcm), done, context);
}

bool AlsaOutputName(uint32_t n, std::string *name) {
    RouteAlsaErrors();
    void **hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return false;
    bool found = false;
    uint32_t index = 0;
    for (void **h = hints; *h && !found; ++h) {
        char *pcm = snd_device_name_get_hint(*h, "NAME");
        char *io = snd_device_name_get_hint(*h, "IOID");
        const bool output = !io || std::string(io) == "Output";
        if (pcm && output) {
            if (index == n) {
                *name = pcm;
                found = true;
            }
            ++index;
        }
        free(pcm);
        free(io);
    }
    snd_device_name_free_hint(hints);
    return found;
}

}  // namespace vela
