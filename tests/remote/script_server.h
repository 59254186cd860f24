// ScriptServer: a real TCP listener on 127.0.0.1 (port chosen by the system)
// that serves each accepted connection with the next script of steps: send
// bytes, read one request packet, pause, stream garbage, close. Requests are
// recorded per connection, so tests can check the bytes the client sent.
// The replies are built here with their own byte writers, independently of
// the client's wire code.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vela_test {

using Bytes = std::vector<uint8_t>;

// Reply builders (big-endian header, fields as the protocol lays them out).
void PutBE32(Bytes &b, size_t at, uint32_t v);
void PutLE32(Bytes &b, size_t at, uint32_t v);
uint32_t GetBE32(const Bytes &b, size_t at);
uint16_t GetBE16(const Bytes &b, size_t at);
// A packet of len bytes with the header filled in (magic, command, len).
Bytes Header(uint32_t command, uint32_t len, uint32_t magic = 0x5A5A5A5A);
// A packet of 16 bytes whose body is one BE 32-bit value.
Bytes CodeReply(uint32_t command, uint32_t code);
Bytes ConnectReply(uint32_t code = 0);
// An RSP_DATA with the audio bytes as given and LE insert-info records.
struct InfoRecord {
    uint32_t type, value, offset;
};
Bytes DataReply(const Bytes &audio, const std::vector<InfoRecord> &info = {}, uint32_t readPos = 0, uint32_t code = 0,
                uint32_t bits = 8);
Bytes EndReply(uint32_t code = 0);

struct Step {
    enum Kind { Send, Read, Pause, Garbage, Close, ReadToEnd } kind;
    Bytes bytes;  // Send
    int ms = 0;   // Pause; Garbage: how long at most
};
Step Send(Bytes b);
Step Read();  // one request: header, then body of its length
Step Pause(int ms);
Step Garbage(int ms);  // endless stream of bytes for at most ms (or until the peer goes)
Step CloseNow();
Step ReadToEnd();  // record requests until the client closes

using Script = std::vector<Step>;

// The usual opening of a session connection: RSP_CONNECT, read
// CMD_SETCONFIG, RSP_SETCONFIG 0, read CMD_TEXT.
Script SessionOpening();

class ScriptServer {
public:
    // Connections beyond the scripts given are closed at once.
    explicit ScriptServer(std::vector<Script> scripts = {});
    ~ScriptServer();
    ScriptServer(const ScriptServer &) = delete;
    ScriptServer &operator=(const ScriptServer &) = delete;

    uint16_t port() const { return port_; }
    // Connections accepted so far.
    int accepted() const { return accepted_.load(); }
    // The request packets read on connection i (in order).
    std::vector<Bytes> requests(size_t connection) const;
    // Waits until n connections have been fully served (scripts ended).
    bool WaitServed(int n, int ms = 5000) const;

private:
    void Run();
    void Serve(int fd, const Script &script, std::vector<Bytes> &got);

    int listen_ = -1;
    uint16_t port_ = 0;
    std::vector<Script> scripts_;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> served_{0};
    mutable std::mutex mutex_;
    std::vector<std::vector<Bytes>> requests_;
    std::thread thread_;
};

// A local port with no listener (connections to it are refused).
uint16_t ClosedPort();

}  // namespace vela_test
