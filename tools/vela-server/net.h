// Sockets of the server: the listening socket, passing accepted sockets
// between processes, and Peer, one client connection read and written
// without blocking, so that every wait is bounded by the idle limit and
// ends when the worker shuts down.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vela_server {

// A non-blocking IPv4 listening socket bound to host:port (SO_REUSEADDR),
// -1 on failure (errno set). *boundPort receives the port really bound.
int Listen(const std::string &host, uint16_t port, uint16_t *boundPort);
// "a.b.c.d:port" of a socket's peer.
std::string PeerName(int fd);

// One byte and one descriptor over a Unix socket; false on failure.
bool SendFd(int channel, int fd);
// The descriptor of one message (-1 when the message had none); 0 at end of
// stream, -1 on failure (errno), 1 with a message.
int RecvFd(int channel, int *fd);

// Request: a send gave way to a request that arrived meanwhile.
enum class IoStatus { Done, Closed, TimedOut, Shutdown, Failed, Request };

class Peer {
public:
    // Takes the connected socket (made non-blocking here); wakeFd becomes
    // readable when the worker shuts down (-1: never).
    Peer(int fd, int wakeFd, int idleMs);
    ~Peer();
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    // Waits until at least n bytes are buffered, at most the idle limit;
    // Shutdown when the worker shuts down meanwhile.
    IoStatus Fill(size_t n);
    // Reads and drops n bytes (buffered first), each wait bounded as Fill's.
    IoStatus Skip(size_t n);
    const uint8_t *Data() const { return in_.data(); }
    size_t Buffered() const { return in_.size(); }
    // Drops the first n buffered bytes.
    void Consume(size_t n);
    // Reads what has arrived without waiting; false when the peer has gone.
    bool Poll();

    // Sends all bytes; gives up (TimedOut) when no byte goes out for the
    // idle limit, a stalled reader. Once the worker shuts down, the rest
    // gets a short grace instead. Bytes that arrive meanwhile are buffered,
    // up to a bound. With yieldToRequest, a whole header arriving ends the
    // send (Request): a client that sends CMD_STOP during a stream reads
    // nothing more.
    IoStatus Send(const std::vector<uint8_t> &bytes, bool yieldToRequest = false);
    // One attempt to send a short packet without waiting (the greeting and
    // time-out notice); false when it did not all go out.
    bool SendNow(const std::vector<uint8_t> &bytes);

    int fd() const { return fd_; }

private:
    // Reads what the socket holds until upTo bytes are buffered: Done (maybe
    // nothing read), Closed, Failed.
    IoStatus ReadSome(size_t upTo);

    int fd_;
    int wakeFd_;
    int idleMs_;
    bool shutdown_ = false;
    std::vector<uint8_t> in_;
};

}  // namespace vela_server
