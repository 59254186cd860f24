#include "net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace vela_server {
namespace {

// Input kept while a send waits: a client says little during a stream
// (CMD_STOP, CMD_BYE); beyond this the socket is not read until the send
// is through.
constexpr size_t kInputWhileSending = 64 * 1024;
// The send buffer of a connection (the kernel doubles it): about two of the
// default blocks. A session's synthesis runs at most this far ahead of its
// reader, so memory per connection stays bounded and a stop or shutdown
// notice is not queued behind megabytes of audio.
constexpr int kSendBuffer = 128 * 1024;
// Once the worker shuts down, a packet under way and the shutdown notice
// get this long to go out.
constexpr int kShutdownGraceMs = 2000;
constexpr size_t kHeaderLen = 12;

void SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

int Listen(const std::string &host, uint16_t port, uint16_t *boundPort) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        errno = EINVAL;
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(fd, 1024) != 0) {
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    *boundPort = ntohs(addr.sin_port);
    return fd;
}

std::string PeerName(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0 || addr.sin_family != AF_INET) return "?";
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &addr.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(addr.sin_port));
}

bool SendFd(int channel, int fd) {
    char byte = 'c';
    iovec iov{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr *c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(c), &fd, sizeof fd);
    ssize_t rc;
    do {
        rc = sendmsg(channel, &msg, MSG_NOSIGNAL);
    } while (rc < 0 && errno == EINTR);
    return rc == 1;
}

int RecvFd(int channel, int *fd) {
    *fd = -1;
    char byte;
    iovec iov{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t rc;
    do {
        rc = recvmsg(channel, &msg, MSG_CMSG_CLOEXEC);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) return static_cast<int>(rc);
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
            memcpy(fd, CMSG_DATA(c), sizeof *fd);
    return 1;
}

Peer::Peer(int fd, int wakeFd, int idleMs) : fd_(fd), wakeFd_(wakeFd), idleMs_(idleMs) {
    SetNonBlocking(fd_);
    setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
    // Every send is a whole packet: a short one (a reply, the end block)
    // must not wait for the acknowledgement of the one before.
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

Peer::~Peer() { close(fd_); }

IoStatus Peer::ReadSome(size_t upTo) {
    uint8_t chunk[16384];
    while (in_.size() < upTo) {
        const ssize_t n = recv(fd_, chunk, std::min(sizeof chunk, upTo - in_.size()), 0);
        if (n > 0) {
            in_.insert(in_.end(), chunk, chunk + n);
            continue;
        }
        if (n == 0) return IoStatus::Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return IoStatus::Done;
        // A reset is a close too (health checks end that way).
        return errno == ECONNRESET ? IoStatus::Closed : IoStatus::Failed;
    }
    return IoStatus::Done;
}

IoStatus Peer::Fill(size_t n) {
    while (in_.size() < n) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int rc = poll(fds, wakeFd_ >= 0 ? 2 : 1, idleMs_);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return IoStatus::Failed;
        if (rc == 0) return IoStatus::TimedOut;
        if (wakeFd_ >= 0 && fds[1].revents) {
            shutdown_ = true;
            return IoStatus::Shutdown;
        }
        // Never more than wanted: the input held stays bounded by the
        // longest packet admitted.
        const IoStatus s = ReadSome(n);
        if (s != IoStatus::Done) return s;
    }
    return IoStatus::Done;
}

IoStatus Peer::Skip(size_t n) {
    while (n > 0) {
        if (in_.empty()) {
            const IoStatus s = Fill(std::min<size_t>(n, 16384));
            if (s != IoStatus::Done) return s;
        }
        const size_t take = std::min(n, in_.size());
        Consume(take);
        n -= take;
    }
    return IoStatus::Done;
}

void Peer::Consume(size_t n) {
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(std::min(n, in_.size())));
}

bool Peer::Poll() { return ReadSome(kInputWhileSending) == IoStatus::Done; }

IoStatus Peer::Send(const std::vector<uint8_t> &bytes, bool yieldToRequest) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // A client that stopped and closed before reading the rest.
            if (yieldToRequest && (ReadSome(kInputWhileSending), in_.size() >= kHeaderLen)) return IoStatus::Request;
            return IoStatus::Failed;
        }
        const short in = in_.size() < kInputWhileSending ? POLLIN : 0;
        pollfd fds[2] = {{fd_, static_cast<short>(POLLOUT | in), 0}, {wakeFd_, POLLIN, 0}};
        const bool watchWake = wakeFd_ >= 0 && !shutdown_;
        const int rc = poll(fds, watchWake ? 2 : 1, shutdown_ ? kShutdownGraceMs : idleMs_);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return IoStatus::Failed;
        if (rc == 0) return IoStatus::TimedOut;
        if (watchWake && fds[1].revents) {
            shutdown_ = true;  // the packet goes out whole, within the grace
            continue;
        }
        if (fds[0].revents & POLLIN) {
            // A client that stops sends CMD_STOP and CMD_BYE and closes: the
            // requests count before the close.
            const IoStatus s = ReadSome(kInputWhileSending);
            if (yieldToRequest && in_.size() >= kHeaderLen) return IoStatus::Request;
            if (s != IoStatus::Done) return s;
        }
    }
    return IoStatus::Done;
}

bool Peer::SendNow(const std::vector<uint8_t> &bytes) {
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return n == static_cast<ssize_t>(bytes.size());
}

}  // namespace vela_server
