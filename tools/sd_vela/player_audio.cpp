// Audio through a player of the library: the player plays on its default
// device (VELA_AUDIO_DEVICE, else Vela.cfg's AudioDevice, else ALSA's
// default, which reaches PulseAudio and PipeWire) and reports through its
// callback; marks come with its timed reports as the device reaches them,
// which needs a window as well. The window lives on the pump thread, which
// also stops the player, since a callback must not stop its own player.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio_output.h"
#include "module_log.h"

namespace sd_vela {
namespace {

constexpr uint32_t kDefaultDevice = 0xFFFFFFFF;

class PlayerAudio : public AudioOutput {
public:
    explicit PlayerAudio(uint32_t player) : player_(player), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        pump_ = std::thread([this] { Pump(); });
        std::unique_lock<std::mutex> hold(lock_);
        ready_.wait(hold, [this] { return started_; });
    }
    ~PlayerAudio() override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            quit_ = true;
        }
        Poke();
        pump_.join();
        Vela_PlayDestroy(player_);
        if (wakeFd_ >= 0) close(wakeFd_);
    }

    bool ok() const { return window_ != 0 && wakeFd_ >= 0; }

    int32_t Speak(std::shared_ptr<Utterance> utterance, const VelaConfig &config) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            current_ = utterance;
            markPause_ = false;
        }
        int32_t rc = Vela_Set(&config);
        if (rc == ERR_NONE)
            rc = Vela_PlayPlay(player_, utterance->document().c_str(), PLAYMODE_ASYNC | PLAYFLAG_STOPFIRST);
        if (rc != ERR_NONE) {
            std::lock_guard<std::mutex> hold(lock_);
            current_.reset();
        }
        return rc;
    }

    void Stop() override { Poke(); }
    void Pause() override {}  // the callback looks at the flag at each mark

private:
    std::shared_ptr<Utterance> Current() {
        std::lock_guard<std::mutex> hold(lock_);
        return current_;
    }

    void Poke() {
        const uint64_t one = 1;
        if (wakeFd_ >= 0 && write(wakeFd_, &one, sizeof one) < 0) Log(kLogError, "cannot wake the pump thread");
    }

    static int32_t Notify(uint32_t code, uint32_t param, uintptr_t self) {
        PlayerAudio *me = reinterpret_cast<PlayerAudio *>(self);
        const std::shared_ptr<Utterance> u = me->Current();
        if (!u) return 1;
        switch (code) {
        // Sent just before the first block is pulled and written to the device.
        case NOTIFY_BEGIN: u->Begin(); break;
        case NOTIFY_INFO1: {
            const Utterance::MarkResult mark = u->Mark(param);
            if (mark == Utterance::MarkResult::kEnded) return 0;
            if (mark == Utterance::MarkResult::kPauseHere) {
                {
                    std::lock_guard<std::mutex> hold(me->lock_);
                    me->markPause_ = true;
                }
                me->Poke();
                return 0;  // no more marks: the pump thread stops the player
            }
            break;
        }
        case NOTIFY_END:
            if (param != ERR_NONE) Log(kLogError, "playback ended with error %u", param);
            u->Finish(param == ERR_NONE ? Ending::kEnd : Ending::kStop);
            break;
        default: break;
        }
        return 1;
    }

    static intptr_t WindowProc(VelaHwnd, uint32_t, uintptr_t, uintptr_t, uintptr_t) { return 0; }

    // Ends the message when a stop was asked for or a pause reached its mark.
    void EndIfAsked() {
        std::shared_ptr<Utterance> u;
        bool atMark = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            u = current_;
            atMark = markPause_;
        }
        if (!u || u->finished() || !(u->stopRequested || atMark)) return;
        Vela_PlayStop(player_);
        u->Finish(u->stopRequested ? Ending::kStop : Ending::kPause);
    }

    void Pump() {
        window_ = Vela_CreateWindow(WindowProc, 0);
        const int messages = Vela_GetMessageFd();
        if (window_) Vela_PlaySetPlay(player_, kDefaultDevice, window_, Notify, reinterpret_cast<uintptr_t>(this));
        {
            std::lock_guard<std::mutex> hold(lock_);
            started_ = true;
        }
        ready_.notify_all();
        if (!ok()) return;
        for (;;) {
            pollfd fds[2] = {{messages, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[0].revents) Vela_PumpMessages(0);
            if (fds[1].revents) {
                uint64_t count = 0;
                if (read(wakeFd_, &count, sizeof count) < 0) count = 0;
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    if (quit_) break;
                }
                EndIfAsked();
            }
        }
        Vela_PlayStop(player_);
        Vela_DestroyWindow(window_);
    }

    const uint32_t player_;
    const int wakeFd_;
    VelaHwnd window_ = 0;
    std::mutex lock_;
    std::condition_variable ready_;
    bool started_ = false, quit_ = false;
    bool markPause_ = false;  // a pause reached its mark
    std::shared_ptr<Utterance> current_;
    std::thread pump_;
};

}  // namespace

std::unique_ptr<AudioOutput> MakePlayerAudio() {
    const uint32_t player = Vela_PlayCreate();
    if (!player) return nullptr;
    auto audio = std::make_unique<PlayerAudio>(player);
    if (!audio->ok()) return nullptr;
    return audio;
}

}  // namespace sd_vela
