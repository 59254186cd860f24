// The supervisor process runs no library: it forks the workers before any
// thread exists, so each worker starts its library in a clean process.
// In the handoff mode it also accepts every connection and passes it to
// the worker with the most room; when no worker has room the connection is
// refused here, so a full worker never holds up the others.
#include "supervisor.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "net.h"
#include "remote/wire_protocol.h"
#include "server_log.h"
#include "worker.h"

namespace vela_server {
namespace {

using Clock = std::chrono::steady_clock;

// A worker that dies this soon after its start this many times in a row
// is not started again: something is wrong with the installation.
constexpr auto kEarlyDeath = std::chrono::seconds(2);
constexpr int kEarlyDeathsAllowed = 5;
// After SIGTERM, workers still alive after this long are killed.
constexpr auto kStopLimit = std::chrono::seconds(8);

struct WorkerSlot {
    pid_t pid = -1;
    int channel = -1;  // the supervisor's end
    int capacity = 0;
    int load = 0;  // connections passed and not reported done
    Clock::time_point started;
    int earlyDeaths = 0;
};

class Supervisor {
public:
    explicit Supervisor(const Options &o) : opts_(o) {}
    int Run();

private:
    bool StartWorker(size_t i);
    void AcceptAll();
    void ReadChannel(size_t i);
    void Reaped(pid_t pid, int status);
    void Signal(int signo);
    size_t Alive() const;

    // Closes the listening socket and tells the workers to drain.
    void StopAccepting();
    void AnswerAgent();
    int TotalLoad() const;

    const Options &opts_;
    int listenFd_ = -1;
    int agentFd_ = -1;        // --agent-port: the load balancer's agent check
    bool softDrain_ = false;  // draining, the listening socket kept until no connection is open
    int sigFd_ = -1;
    std::vector<WorkerSlot> workers_;
    bool stopping_ = false;
    bool draining_ = false;
    int exitStatus_ = 0;
    Clock::time_point stopAt_;
};

bool Supervisor::StartWorker(size_t i) {
    WorkerSlot &w = workers_[i];
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(pair[0]);
        close(pair[1]);
        return false;
    }
    if (pid == 0) {
        // The worker dies with the supervisor, whatever kills it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        close(pair[0]);
        for (const WorkerSlot &other : workers_)
            if (other.channel >= 0) close(other.channel);
        close(sigFd_);
        WorkerSetup setup;
        setup.options = &opts_;
        setup.nWorker = static_cast<int>(i) + 1;
        setup.channel = pair[1];
        setup.capacity = w.capacity;
        if (opts_.accept == AcceptMode::Shared) {
            setup.listenFd = listenFd_;
        } else {
            close(listenFd_);
        }
        _exit(RunWorker(setup));
    }
    close(pair[1]);
    w.pid = pid;
    w.channel = pair[0];
    w.load = 0;
    w.started = Clock::now();
    LogLine("worker %zu: started, pid %d, room for %d connections", i + 1, static_cast<int>(pid), w.capacity);
    return true;
}

void Supervisor::AcceptAll() {
    for (;;) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // EAGAIN, or out of descriptors (the next poll retries)
        }
        // The worker with the most room left.
        WorkerSlot *best = nullptr;
        for (WorkerSlot &w : workers_)
            if (w.channel >= 0 && w.load < w.capacity && (!best || w.capacity - w.load > best->capacity - best->load))
                best = &w;
        if (best && SendFd(best->channel, fd)) {
            ++best->load;
        } else {
            int open = 0;
            for (const WorkerSlot &w : workers_) open += w.load;
            const vela::Packet refusal = vela::BuildCodeReply(vela::RSP_CONNECT, vela::SRV_REFUSED);
            if (send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
            }
            LogLine("connection %s: refused, %d connections open (limit %d)", PeerName(fd).c_str(), open,
                    opts_.maxConnections);
        }
        close(fd);
    }
}

void Supervisor::ReadChannel(size_t i) {
    WorkerSlot &w = workers_[i];
    char msgs[64];
    const ssize_t n = recv(w.channel, msgs, sizeof msgs, MSG_DONTWAIT);
    if (n > 0) {
        // SOCK_SEQPACKET: one message per recv; each 'd' frees a place,
        // each 'a' (shared mode) takes one.
        for (ssize_t k = 0; k < n; ++k) {
            if (msgs[k] == kMsgDone && w.load > 0) --w.load;
            if (msgs[k] == kMsgAccepted) ++w.load;
        }
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // The worker has gone; its death is reaped from SIGCHLD.
    close(w.channel);
    w.channel = -1;
    w.load = 0;
}

size_t Supervisor::Alive() const {
    size_t n = 0;
    for (const WorkerSlot &w : workers_) n += w.pid > 0;
    return n;
}

void Supervisor::Reaped(pid_t pid, int status) {
    for (size_t i = 0; i < workers_.size(); ++i) {
        WorkerSlot &w = workers_[i];
        if (w.pid != pid) continue;
        w.pid = -1;
        if (w.channel >= 0) {
            close(w.channel);
            w.channel = -1;
        }
        w.load = 0;
        char how[48];
        if (WIFSIGNALED(status))
            snprintf(how, sizeof how, "killed by signal %d", WTERMSIG(status));
        else
            snprintf(how, sizeof how, "exit status %d", WEXITSTATUS(status));
        LogLine("worker %zu: pid %d ended, %s", i + 1, static_cast<int>(pid), how);
        if (stopping_ || draining_) return;
        if (WIFEXITED(status) && WEXITSTATUS(status) == kWorkerInitFailed) {
            LogLine("the library does not start: stopping");
            exitStatus_ = 1;
            Signal(SIGTERM);
            return;
        }
        w.earlyDeaths = Clock::now() - w.started < kEarlyDeath ? w.earlyDeaths + 1 : 0;
        if (w.earlyDeaths >= kEarlyDeathsAllowed) {
            LogLine("worker %zu keeps dying at start: stopping", i + 1);
            exitStatus_ = 1;
            Signal(SIGTERM);
            return;
        }
        if (!StartWorker(i)) LogLine("worker %zu: cannot be started again (%s)", i + 1, strerror(errno));
        return;
    }
}

int Supervisor::TotalLoad() const {
    int n = 0;
    for (const WorkerSlot &w : workers_) n += w.load;
    return n;
}

void Supervisor::StopAccepting() {
    if (listenFd_ >= 0) {
        close(listenFd_);
        listenFd_ = -1;
    }
    for (WorkerSlot &w : workers_)
        if (w.channel >= 0) send(w.channel, &kMsgDrain, 1, MSG_NOSIGNAL);
}

void Supervisor::AnswerAgent() {
    for (;;) {
        const int fd = accept4(agentFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        const char *state = draining_ ? "drain\n" : "up ready\n";
        if (send(fd, state, strlen(state), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        }
        close(fd);
    }
}

void Supervisor::Signal(int signo) {
    if (signo == SIGCHLD) {
        int status;
        pid_t pid;
        while ((pid = waitpid(-1, &status, WNOHANG)) > 0) Reaped(pid, status);
        return;
    }
    if (stopping_) return;
    if (signo == SIGQUIT) {
        if (draining_) return;
        draining_ = true;
        if (agentFd_ >= 0) {
            // The load balancer learns of the drain from its agent check and
            // sends no new connections; its health checks still pass, so it
            // does not cut the sessions in progress.
            softDrain_ = true;
            LogLine("draining: the agent reports drain; the open connections finish");
        } else {
            LogLine("draining: no new connections; the open ones finish");
            StopAccepting();
        }
        return;
    }
    stopping_ = true;
    if (listenFd_ >= 0) {
        close(listenFd_);
        listenFd_ = -1;
    }
    stopAt_ = Clock::now() + kStopLimit;
    LogLine("stopping: sessions in progress are told of the shutdown");
    for (WorkerSlot &w : workers_)
        if (w.pid > 0) kill(w.pid, SIGTERM);
}

int Supervisor::Run() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGQUIT, SIGCHLD}) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);
    sigFd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (sigFd_ < 0) {
        LogLine("no signal descriptor: %s", strerror(errno));
        return 1;
    }
    uint16_t port = 0;
    listenFd_ = Listen(opts_.listenHost, opts_.listenPort, &port);
    if (listenFd_ < 0) {
        LogLine("cannot listen on %s:%u: %s", opts_.listenHost.c_str(), opts_.listenPort, strerror(errno));
        return 1;
    }
    workers_.resize(static_cast<size_t>(opts_.workers));
    for (size_t i = 0; i < workers_.size(); ++i)
        workers_[i].capacity =
            opts_.maxConnections / opts_.workers + (static_cast<int>(i) < opts_.maxConnections % opts_.workers);
    LogLine("listening on %s:%u, %d workers (%s), at most %d connections", opts_.listenHost.c_str(), port,
            opts_.workers, opts_.accept == AcceptMode::Handoff ? "handoff" : "shared", opts_.maxConnections);
    if (opts_.agentPort >= 0) {
        uint16_t agentPort = 0;
        agentFd_ = Listen(opts_.listenHost, static_cast<uint16_t>(opts_.agentPort), &agentPort);
        if (agentFd_ < 0) {
            LogLine("cannot listen for the agent on %s:%d: %s", opts_.listenHost.c_str(), opts_.agentPort,
                    strerror(errno));
            return 1;
        }
        LogLine("agent on %s:%u", opts_.listenHost.c_str(), agentPort);
    }
    for (size_t i = 0; i < workers_.size(); ++i)
        if (!StartWorker(i)) {
            LogLine("cannot start worker %zu: %s", i + 1, strerror(errno));
            Signal(SIGTERM);
            exitStatus_ = 1;
        }

    while (Alive() > 0) {
        std::vector<pollfd> fds;
        fds.push_back({sigFd_, POLLIN, 0});
        const bool acceptHere = opts_.accept == AcceptMode::Handoff && listenFd_ >= 0;
        if (acceptHere) fds.push_back({listenFd_, POLLIN, 0});
        const size_t agentAt = fds.size();
        if (agentFd_ >= 0) fds.push_back({agentFd_, POLLIN, 0});
        const size_t channelsAt = fds.size();
        std::vector<size_t> which;
        for (size_t i = 0; i < workers_.size(); ++i)
            if (workers_[i].channel >= 0) {
                fds.push_back({workers_[i].channel, POLLIN, 0});
                which.push_back(i);
            }
        int timeout = -1;
        if (stopping_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stopAt_ - Clock::now()).count();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        const int rc = poll(fds.data(), fds.size(), timeout);
        if (rc < 0 && errno != EINTR) break;
        if (rc == 0 && stopping_) {
            for (WorkerSlot &w : workers_)
                if (w.pid > 0) kill(w.pid, SIGKILL);
            stopAt_ = Clock::now() + kStopLimit;
            continue;
        }
        if (rc <= 0) continue;
        if (fds[0].revents) {
            signalfd_siginfo info;
            while (read(sigFd_, &info, sizeof info) == sizeof info) Signal(static_cast<int>(info.ssi_signo));
        }
        for (size_t k = 0; k < which.size(); ++k)
            if (fds[channelsAt + k].revents && workers_[which[k]].channel >= 0) ReadChannel(which[k]);
        if (acceptHere && listenFd_ >= 0 && fds[1].revents) AcceptAll();
        if (agentFd_ >= 0 && fds[agentAt].revents) AnswerAgent();
        if (softDrain_ && listenFd_ >= 0 && TotalLoad() == 0) {
            LogLine("draining: no connection open any more");
            StopAccepting();
            close(agentFd_);
            agentFd_ = -1;
        }
    }
    LogLine("stopped");
    return exitStatus_;
}

}  // namespace

int RunServer(const Options &options) {
    Supervisor s(options);
    return s.Run();
}

}  // namespace vela_server
