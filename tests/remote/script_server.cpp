// The scripted test server: one thread accepts connections one after the
// other and plays the next script on each.
#include "script_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace vela_test {
namespace {

// Plays the server's side of the protocol for tests: the builders lay out reply packets byte by
// byte, steps string them into a script, and one background thread started by the constructor
// accepts connections and runs one script on each. The packets read during a script are stored
// under the mutex after its connection is closed, and the served count goes up only then, so a
// test must see WaitServed succeed before it reads requests(). Destruction sets the stop flag,
// which the accept loop and the packet reads poll.
constexpr uint32_t kMaxRequest = 1u << 20;

bool WaitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

// Reads exactly n bytes (false at end of stream, error, 5 s of silence or
// when the server stops).
bool ReadExact(int fd, uint8_t *p, size_t n, const std::atomic<bool> &stop) {
    while (n > 0) {
        // The count restarts after each chunk received, so the limit bounds one silence and not
        // the whole read. The 10 ms slices let a stop be noticed quickly.
        int waited = 0;
        while (!WaitReadable(fd, 10)) {
            waited += 10;
            if (stop || waited >= 5000) return false;
        }
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool ReadPacket(int fd, Bytes *out, const std::atomic<bool> &stop) {
    Bytes head(12);
    if (!ReadExact(fd, head.data(), 12, stop)) return false;
    const uint32_t len = GetBE32(head, 8);
    // A length below 12 would make len - 12 wrap around to a huge count, and one above 1 MiB is
    // refused before memory is claimed for it. Exactly 12 is a packet without a body: the second
    // read asks for 0 bytes and succeeds at once.
    if (len < 12 || len > kMaxRequest) return false;
    head.resize(len);
    if (!ReadExact(fd, head.data() + 12, len - 12, stop)) return false;
    *out = std::move(head);
    return true;
}

// Waits ms milliseconds, dropping what the client sends meanwhile; false as
// soon as the client has closed.
bool PauseWhileConnected(int fd, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (!WaitReadable(fd, 2)) continue;
        uint8_t drop[512];
        if (::recv(fd, drop, sizeof drop, MSG_DONTWAIT) == 0) return false;
    }
    return true;
}

bool SendAllBytes(int fd, const uint8_t *p, size_t n) {
    while (n > 0) {
        // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
        // a closed connection into an error; the SIGPIPE raised otherwise would end the whole test
        // process.
        const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        p += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

}  // namespace

// The caller keeps at + 4 within b.size(): these writers and readers neither check bounds nor grow
// the buffer.
void PutBE32(Bytes &b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 24);
    b[at + 1] = static_cast<uint8_t>(v >> 16);
    b[at + 2] = static_cast<uint8_t>(v >> 8);
    b[at + 3] = static_cast<uint8_t>(v);
}
void PutLE32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetBE32(const Bytes &b, size_t at) {
    // Each byte is widened before the shift, because it would otherwise promote to int and a value
    // of 0x80 or more shifted by 24 would reach the sign bit.
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}
uint16_t GetBE16(const Bytes &b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }

Bytes Header(uint32_t command, uint32_t len, uint32_t magic) {
    // The buffer has room for the three header fields even if len is smaller, while the length
    // field carries len as given. The body starts as zeros, so builders write only the fields they
    // need.
    Bytes b(len < 12 ? 12 : len, 0);
    PutBE32(b, 0, magic);
    PutBE32(b, 4, command);
    PutBE32(b, 8, len);
    return b;
}

Bytes CodeReply(uint32_t command, uint32_t code) {
    Bytes b = Header(command, 16);
    PutBE32(b, 12, code);
    return b;
}

Bytes ConnectReply(uint32_t code) { return CodeReply(0x4000, code); }

Bytes DataReply(const Bytes &audio, const std::vector<InfoRecord> &info, uint32_t readPos, uint32_t code,
                uint32_t bits) {
    // For 640 bytes of audio and one record this is 36 + 640 + 12 = 688, with the record at offset
    // 676.
    const uint32_t len = static_cast<uint32_t>(36 + audio.size() + 12 * info.size());
    Bytes b = Header(0x4003, len);
    PutBE32(b, 12, code);
    PutBE32(b, 16, bits);
    PutBE32(b, 24, static_cast<uint32_t>(audio.size()));
    PutBE32(b, 28, static_cast<uint32_t>(info.size()));
    PutBE32(b, 32, readPos);
    std::copy(audio.begin(), audio.end(), b.begin() + 36);
    for (size_t i = 0; i < info.size(); ++i) {
        const size_t at = 36 + audio.size() + 12 * i;
        // Records are little-endian, unlike the fields in front of them.
        PutLE32(b, at, info[i].type);
        PutLE32(b, at + 4, info[i].value);
        PutLE32(b, at + 8, info[i].offset);
    }
    return b;
}

Bytes EndReply(uint32_t code) { return DataReply({}, {}, 0, code); }

Step Send(Bytes b) { return {Step::Send, std::move(b), 0}; }
Step Read() { return {Step::Read, {}, 0}; }
Step Pause(int ms) { return {Step::Pause, {}, ms}; }
Step Garbage(int ms) { return {Step::Garbage, {}, ms}; }
Step CloseNow() { return {Step::Close, {}, 0}; }
Step ReadToEnd() { return {Step::ReadToEnd, {}, 0}; }

Script SessionOpening() { return {Send(ConnectReply()), Read(), Send(CodeReply(0x4001, 0)), Read()}; }

ScriptServer::ScriptServer(std::vector<Script> scripts) : scripts_(std::move(scripts)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(listen_, 16) == 0) {
        socklen_t len = sizeof a;
        // Binding to port 0 made the system choose, so the number has to be read back. If bind or
        // listen fails, port_ stays 0.
        getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    requests_.resize(scripts_.size() + 64);
    // Started last, since Run uses the listening socket and the sized requests_ at once.
    thread_ = std::thread([this] { Run(); });
}

ScriptServer::~ScriptServer() {
    stop_ = true;
    // The join comes before the close because the thread polls and accepts on listen_ until Run
    // returns.
    thread_.join();
    ::close(listen_);
}

void ScriptServer::Run() {
    size_t next = 0;
    while (!stop_) {
        if (!WaitReadable(listen_, 20)) continue;
        const int fd = ::accept(listen_, nullptr, nullptr);
        if (fd < 0) continue;
        const size_t index = static_cast<size_t>(accepted_++);
        std::vector<Bytes> got;
        // Connections are served strictly in turn: a second client waits in the listen queue until
        // the script of the first has ended.
        if (next < scripts_.size()) Serve(fd, scripts_[next++], got);
        ::close(fd);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (index < requests_.size()) requests_[index] = std::move(got);
        }
        // Raised after the packets are stored, so whoever sees the new count also finds them.
        ++served_;
    }
}

void ScriptServer::Serve(int fd, const Script &script, std::vector<Bytes> &got) {
    for (const Step &step : script) {
        // Any early return just ends the script; Run still closes the connection and keeps the
        // packets read so far.
        if (stop_) return;
        switch (step.kind) {
        case Step::Send:
            if (!SendAllBytes(fd, step.bytes.data(), step.bytes.size())) return;
            break;
        case Step::Read: {
            Bytes p;
            if (!ReadPacket(fd, &p, stop_)) return;
            got.push_back(std::move(p));
            break;
        }
        case Step::Pause:
            if (!PauseWhileConnected(fd, step.ms)) return;
            break;
        case Step::Garbage: {
            Bytes junk(4096);
            for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 131 + 7);
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.ms);
            while (!stop_ && std::chrono::steady_clock::now() < end) {
                pollfd p{fd, POLLOUT, 0};
                // A client that stops reading fills the socket buffer. The short poll and the
                // non-blocking send keep the loop able to notice the deadline or a stop.
                if (::poll(&p, 1, 20) <= 0) continue;
                if (::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) return;
            }
            break;
        }
        case Step::Close: return;
        case Step::ReadToEnd: {
            Bytes p;
            while (ReadPacket(fd, &p, stop_)) got.push_back(std::move(p));
            return;
        }
        }
    }
}

std::vector<Bytes> ScriptServer::requests(size_t connection) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connection < requests_.size() ? requests_[connection] : std::vector<Bytes>{};
}

bool ScriptServer::WaitServed(int n, int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Reaching more than n also counts as success, so tests that need an exact number compare
    // accepted() as well.
    while (served_.load() < n) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

uint16_t ClosedPort() {
    // Bind a port, then close it without listening: nothing accepts there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    // The port must be read before the close, as the socket is the only thing that knows it.
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

}  // namespace vela_test
