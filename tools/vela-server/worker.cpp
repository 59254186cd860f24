// The worker's main loop: new connections, finished connection threads and
// the signals, all waited for with one poll. A shutdown wakes every
// connection at once through one pipe that is written and never read.
#include "worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <list>
#include <memory>
#include <system_error>
#include <thread>

#include <vela/vela.h>

#include "connection.h"
#include "net.h"
#include "remote/wire_protocol.h"
#include "server_log.h"

namespace vela_server {
namespace {

struct ConnectionThread {
    std::thread thread;
    std::atomic<bool> done{false};
};

class Worker {
public:
    explicit Worker(const WorkerSetup &setup) : setup_(setup), handoff_(setup.listenFd < 0), listenFd_(setup.listenFd) {
        ctx_.options = setup.options;
        ctx_.nWorker = setup.nWorker;
    }
    int Run();

private:
    void Start(int fd);
    void Refuse(int fd);
    // Joins the threads that ended; tells the supervisor of each.
    void Reap();
    void AcceptShared();
    // Reads one channel message; false when the supervisor has gone.
    bool ReadChannel();
    void Shutdown();

    const WorkerSetup &setup_;
    const bool handoff_;  // connections come over the channel
    int listenFd_;        // shared mode, until draining
    WorkerContext ctx_;
    int wake_[2] = {-1, -1};
    int doneFd_ = -1;
    std::list<std::unique_ptr<ConnectionThread>> threads_;
    int active_ = 0;
    bool draining_ = false;
};

void Worker::Start(int fd) {
    auto t = std::make_unique<ConnectionThread>();
    ConnectionThread *self = t.get();
    const int idleMs = setup_.options->idleSeconds * 1000;
    try {
        t->thread = std::thread([this, self, fd, idleMs] {
            {
                Peer peer(fd, wake_[0], idleMs);
                ServeConnection(peer, PeerName(fd), ctx_);
            }
            self->done.store(true);
            const uint64_t one = 1;
            if (write(doneFd_, &one, sizeof one) < 0) {
            }
        });
    } catch (const std::system_error &) {
        LogLine("worker %d: no thread for connection %s", setup_.nWorker, PeerName(fd).c_str());
        close(fd);
        send(setup_.channel, &kMsgDone, 1, MSG_NOSIGNAL);
        return;
    }
    threads_.push_back(std::move(t));
    ++active_;
    if (!handoff_) send(setup_.channel, &kMsgAccepted, 1, MSG_NOSIGNAL);
}

void Worker::Refuse(int fd) {
    const vela::Packet refusal = vela::BuildCodeReply(vela::RSP_CONNECT, vela::SRV_REFUSED);
    if (send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
    }
    LogLine("connection %s worker %d: refused, %d connections open (limit %d)", PeerName(fd).c_str(), setup_.nWorker,
            active_, setup_.capacity);
    close(fd);
}

void Worker::Reap() {
    uint64_t n;
    if (read(doneFd_, &n, sizeof n) < 0) {
    }
    for (auto it = threads_.begin(); it != threads_.end();) {
        if ((*it)->done.load()) {
            (*it)->thread.join();
            it = threads_.erase(it);
            --active_;
            send(setup_.channel, &kMsgDone, 1, MSG_NOSIGNAL);
        } else {
            ++it;
        }
    }
}

void Worker::AcceptShared() {
    for (;;) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;  // EAGAIN: another worker took it, or none is left
        if (active_ >= setup_.capacity)
            Refuse(fd);
        else
            Start(fd);
    }
}

bool Worker::ReadChannel() {
    int fd = -1;
    char msg = 0;
    // The message byte tells the kind; RecvFd hands the descriptor.
    const ssize_t peeked = recv(setup_.channel, &msg, 1, MSG_PEEK);
    if (peeked <= 0) return peeked < 0 && errno == EINTR;
    const int rc = RecvFd(setup_.channel, &fd);
    if (rc <= 0) return false;
    if (msg == kMsgConnection && fd >= 0) {
        Start(fd);
    } else {
        if (fd >= 0) close(fd);
        if (msg == kMsgDrain) draining_ = true;
    }
    return true;
}

void Worker::Shutdown() {
    ctx_.shuttingDown.store(true);
    const char byte = 1;
    if (write(wake_[1], &byte, 1) < 0) {
    }
}

int Worker::Run() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGINT);
    const int sigFd = signalfd(-1, &set, SFD_CLOEXEC);
    doneFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (sigFd < 0 || doneFd_ < 0 || pipe2(wake_, O_CLOEXEC) != 0) return 1;

    const char *lib = setup_.options->libDir.empty() ? nullptr : setup_.options->libDir.c_str();
    const int32_t rc = Vela_Init(lib);
    if (rc != ERR_NONE) {
        LogLine("worker %d: the library did not start in %s (error %d)", setup_.nWorker, lib ? lib : "(installed)", rc);
        return kWorkerInitFailed;
    }
    LogLine("worker %d: ready, %d voices", setup_.nWorker, Vela_GetVoiceCount());

    bool channelOpen = true;
    for (;;) {
        if (draining_ && active_ == 0) break;
        if (ctx_.shuttingDown.load() && active_ == 0) break;
        pollfd fds[4];
        nfds_t n = 0;
        fds[n++] = {sigFd, POLLIN, 0};
        fds[n++] = {doneFd_, POLLIN, 0};
        const bool accepting = !draining_ && !ctx_.shuttingDown.load();
        const nfds_t channelAt = n;
        if (channelOpen) fds[n++] = {setup_.channel, POLLIN, 0};
        const nfds_t listenAt = n;
        if (listenFd_ >= 0 && accepting) fds[n++] = {listenFd_, POLLIN, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            signalfd_siginfo info;
            if (read(sigFd, &info, sizeof info) == sizeof info) {
                if (info.ssi_signo == SIGQUIT) {
                    if (!draining_) LogLine("worker %d: draining, %d connections open", setup_.nWorker, active_);
                    draining_ = true;
                } else if (!ctx_.shuttingDown.load()) {
                    LogLine("worker %d: shutting down, %d connections open", setup_.nWorker, active_);
                    Shutdown();
                }
            }
        }
        if (fds[1].revents) Reap();
        if (channelOpen && fds[channelAt].revents) {
            const bool wasDraining = draining_;
            if (!ReadChannel()) {
                // The supervisor has gone: end like a shutdown.
                channelOpen = false;
                if (!ctx_.shuttingDown.load()) Shutdown();
            } else if (draining_ && !wasDraining) {
                LogLine("worker %d: draining, %d connections open", setup_.nWorker, active_);
            }
        }
        if (n > listenAt && fds[listenAt].revents) AcceptShared();
        if ((draining_ || ctx_.shuttingDown.load()) && listenFd_ >= 0) {
            close(listenFd_);
            listenFd_ = -1;
        }
    }
    for (auto &t : threads_) t->thread.join();
    threads_.clear();
    Vela_End();
    LogLine("worker %d: stopped", setup_.nWorker);
    return 0;
}

}  // namespace

int RunWorker(const WorkerSetup &setup) {
    Worker w(setup);
    return w.Run();
}

}  // namespace vela_server
