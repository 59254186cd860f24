// The worker is spawned with its end of a socket pair as descriptor 3, its
// audio ring as descriptor 4 and nothing else of the host's (every other
// descriptor closed, signal mask and dispositions at their defaults), in a
// process group of its own so that a terminal's interrupt meant for the
// host does not end it first.
#include "worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <vela/vela_audio.h>

// posix_spawn is handed this array as it is, so the worker runs with the host's environment.
extern char **environ;

namespace vela_espeak {
namespace {

// How long an unforced Reap waits before it turns to SIGKILL: about 400 polls of 5 ms.
constexpr int kLeaveWaitMs = 2000;

void Log(const std::string &line) { ADLIB_Log(1, ("espeak: " + line + "\n").c_str()); }

// fd moved to a close-on-exec descriptor above `above` (fd itself when it
// is already there); -1 when it cannot be moved.
int Above(int fd, int above) {
    // A descriptor that has to move is duplicated to the lowest free number from above + 1 up. The
    // old one is closed even if that failed, so the caller owns just the returned number. With
    // above = 4, descriptor 3 becomes 5 or higher.
    if (fd > above) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, above + 1);
    close(fd);
    return moved;
}

}  // namespace

// The members pid_, fd_ and reader_ are set only after the spawn has succeeded. Until then each
// failure path closes its own descriptors and resets the ring; from then on Fail does it through
// End. Stop comes first, so a worker still held is ended before its successor is made.
bool WorkerProcess::Start(const std::string &path) {
    Stop();
    if (!ring_.Create()) {
        Log("no audio ring for a worker: " + std::string(strerror(errno)));
        return false;
    }
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        Log("no socket for a worker: " + std::string(strerror(errno)));
        ring_.Reset();
        return false;
    }
    // The child's end and the ring go to descriptors 3 and 4: from numbers
    // above both, since one dup2 must not overwrite the other's source and
    // dup2 onto the same number would keep close-on-exec set.
    sv[1] = Above(sv[1], kRingFd);
    const int ringFd = fcntl(ring_.fd(), F_DUPFD_CLOEXEC, kRingFd + 1);
    if (sv[1] < 0 || ringFd < 0) {
        Log("no descriptors for a worker: " + std::string(strerror(errno)));
        close(sv[0]);
        if (sv[1] >= 0) close(sv[1]);
        if (ringFd >= 0) close(ringFd);
        ring_.Reset();
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, sv[1], kWorkerFd);
    posix_spawn_file_actions_adddup2(&actions, ringFd, kRingFd);
    // File actions run in the order added, so this must follow both dup2 actions: it closes 5 and
    // up, which includes the sources they copy from.
    posix_spawn_file_actions_addclosefrom_np(&actions, kRingFd + 1);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    char *argv[] = {const_cast<char *>(kWorkerFile), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The host must not keep the worker's end: with a copy open here, the worker's death would not
    // show as end of stream.
    close(sv[1]);
    close(ringFd);
    // posix_spawn returns the error number instead of setting errno, hence strerror(rc) below.
    if (rc != 0) {
        close(sv[0]);
        ring_.Reset();
        Log("worker " + path + " cannot be started: " + strerror(rc));
        return false;
    }
    pid_ = pid;
    fd_ = sv[0];
    reader_ = std::make_unique<MsgReader>(fd_);
    MsgHeader h{};
    const char *payload = nullptr;
    int32_t rate = 0;
    if (reader_->Read(sizeof rate, kStartLimitMs, &h, &payload) != IoResult::Ok ||
        h.kind != static_cast<uint32_t>(Msg::Ready) || h.length != sizeof rate) {
        Fail("worker did not start espeak-ng");
        return false;
    }
    memcpy(&rate, payload, sizeof rate);
    if (rate != 22050) {
        Fail(("espeak-ng runs at " + std::to_string(rate) + " Hz, not 22050").c_str());
        return false;
    }
    return true;
}

void WorkerProcess::Reap(bool kill) {
    // Also keeps kill from a pid of -1 or 0, which would signal a whole set of processes instead
    // of one.
    if (pid_ <= 0) return;
    if (kill) ::kill(pid_, SIGKILL);
    for (int waited = 0;; waited += 5) {
        const pid_t r = waitpid(pid_, nullptr, WNOHANG);
        // ECHILD: the host reaps its children itself (or ignores SIGCHLD).
        if (r == pid_ || (r < 0 && errno != EINTR)) break;
        // Only the unforced wait has a limit. Once SIGKILL is sent, the loop runs until waitpid
        // returns the process or an error.
        if (waited >= kLeaveWaitMs && !kill) {
            ::kill(pid_, SIGKILL);
            kill = true;
        }
        poll(nullptr, 0, 5);
    }
    pid_ = -1;
}

void WorkerProcess::End(bool kill) {
    // The socket is closed before Reap because end of stream is what tells the worker to leave;
    // otherwise an unforced wait would run to its limit and end in SIGKILL. The ring is dropped
    // last, when the wait is over.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    reader_.reset();
    Reap(kill);
    ring_.Reset();
}

void WorkerProcess::Stop() { End(false); }

WorkerProcess::Outcome WorkerProcess::Fail(const char *why) {
    // Logged before End, which sets pid_ back to -1.
    Log(std::string(why) + " (worker " + std::to_string(pid_) + "), it is ended");
    End(true);
    return Outcome::Failed;
}

// Reads replies until a Result arrives or something fails. The silence limit applies to each wait
// for bytes, not to the whole clause, so a long clause may take longer than 5 s as long as
// messages keep coming. A null out drops words and audio but still takes the samples from the
// ring.
WorkerProcess::Outcome WorkerProcess::AwaitResult(ClauseOutput *out) {
    MsgHeader h{};
    const char *payload = nullptr;
    for (;;) {
        const IoResult r = reader_->Read(kMaxReply, kSilenceLimitMs, &h, &payload);
        if (r == IoResult::TimedOut) return Fail("worker silent too long");
        if (r != IoResult::Ok) return Fail("worker stream broken");
        switch (static_cast<Msg>(h.kind)) {
        case Msg::Word: {
            if (h.length != sizeof(WordEvent)) return Fail("bad word event from worker");
            WordEvent w;
            // Copied out because the reader aligns payloads for 16-bit samples only, less than the
            // 32-bit fields need.
            memcpy(&w, payload, sizeof w);
            if (out) out->OnWord(w.charIndex, w.sample);
            break;
        }
        case Msg::Audio: {
            uint32_t bytes = 0;
            if (h.length != sizeof bytes) return Fail("bad audio from worker");
            memcpy(&bytes, payload, sizeof bytes);
            // The count must be whole 16-bit samples and no more than the ring can hold: 4410
            // bytes are 2205 samples, 4411 end the worker.
            if (bytes % 2 != 0 || bytes > AudioRing::kDataBytes) return Fail("bad audio from worker");
            ring_.Read(bytes, [out](const int16_t *samples, size_t count) {
                if (out && count > 0) out->OnAudio(samples, count);
            });
            break;
        }
        case Msg::Result: {
            int32_t ok = 0;
            if (h.length != sizeof ok) return Fail("bad result from worker");
            memcpy(&ok, payload, sizeof ok);
            // A zero result is a refusal, not a failure: the worker keeps running and can take the
            // next request.
            return ok ? Outcome::Done : Outcome::Refused;
        }
        default: return Fail("unknown message from worker");
        }
    }
}

WorkerProcess::Outcome WorkerProcess::HasVoice(const std::string &name) {
    if (fd_ < 0) return Outcome::Failed;
    if (!SendMsg(fd_, Msg::Voice, name)) return Fail("worker stream broken");
    return AwaitResult(nullptr);
}

WorkerProcess::Outcome WorkerProcess::Synthesize(const SynthRequest &request, const std::string &voice,
                                                 const std::string &text, ClauseOutput *out) {
    if (fd_ < 0) return Outcome::Failed;
    // Checked before anything is sent, so an oversized clause is refused with the stream still in
    // step and the worker alive.
    if (voice.size() + text.size() + sizeof request > kMaxRequest) return Outcome::Refused;
    SynthRequest r = request;
    // The caller's voiceLength is ignored and set from the name, since the worker needs it to tell
    // where the name stops and the text begins. Voice "en" with 10 bytes of text gives 20 + 2 + 10
    // = 32 bytes of payload.
    r.voiceLength = static_cast<uint32_t>(voice.size());
    const std::string head(reinterpret_cast<const char *>(&r), sizeof r);
    if (!SendMsg(fd_, Msg::Synth, head + voice, text)) return Fail("worker stream broken");
    return AwaitResult(out);
}

}  // namespace vela_espeak
