// The connect step, CMD_BYE and the bounded reply reader shared by the
// forwarded queries and the remote sessions.
#include "remote/connection.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <random>
#include <thread>

#include "log/log_message.h"

namespace vela {
namespace {

// Milliseconds in one pause second, shared by all threads; atomic because SetRetryPauseSecond may
// store it while another thread is computing a pause.
std::atomic<int64_t> g_pauseSecondMs{1000};
constexpr int kMaxPauseSeconds = 4;

bool Cancelled(const std::atomic<int32_t> *pCancel) { return pCancel && pCancel->load() != 0; }

// The random pause before the next attempt; a raised cancel flag ends it.
void RetryPause(const std::atomic<int32_t> *pCancel) {
    // Each thread seeds and keeps its own generator, since std::mt19937 has no locking of its own.
    thread_local std::mt19937 rng{std::random_device{}()};
    // Both ends are included, so 0 to 4: a draw of 3 at the default 1000 ms gives 3000 ms, and a
    // pause second of 0 ms makes every pause end at once.
    const int seconds = std::uniform_int_distribution<int>(0, kMaxPauseSeconds)(rng);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(seconds * g_pauseSecondMs.load());
    // Sleeping in slices of at most 50 ms bounds how long a raised cancel flag goes unnoticed; the
    // last slice is cut to the time left.
    constexpr auto kSlice = std::chrono::milliseconds(50);
    for (auto now = std::chrono::steady_clock::now(); now < end && !Cancelled(pCancel);
         now = std::chrono::steady_clock::now())
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kSlice));
}

// Opens the socket and connects, as often as the retries allow and no
// cancel flag is raised. ERR_NONE, ERR_SOCKET (no socket) or ERR_CONNECT.
int32_t ConnectWithRetries(COSBlockingSocket &sock, const sockaddr_in &addr, int32_t nTryTimes,
                           const std::atomic<int32_t> *pCancel) {
    try {
        sock.Create(1);
    } catch (const CBlockingSocketException &e) {
        LogSocketException(e);
        return ERR_SOCKET;
    }
    // Counts the retries, not the attempts: with 2 it falls to 1, 0 and -1, so the third failed
    // attempt returns. A negative start ends after the first.
    int32_t left = nTryTimes;
    for (;;) {
        try {
            sock.Connect(addr);
            return ERR_NONE;
        } catch (const CBlockingSocketException &e) {
            LogSocketException(e);
        }
        if (--left < 0) return ERR_CONNECT;
        RetryPause(pCancel);
        // Checked after the pause because RetryPause returns nothing to tell a raised flag from a
        // pause that ran out.
        if (Cancelled(pCancel)) return ERR_CONNECT;
        // A socket whose connect failed is not connected again: take a
        // fresh one for the next attempt.
        sock.Close();
        if (!sock.AllocRecvBuffer(1024, 0)) return ERR_MEMORY;
        try {
            sock.Create(1);
        } catch (const CBlockingSocketException &e) {
            LogSocketException(e);
            return ERR_SOCKET;
        }
    }
}

}  // namespace

// The cast turns negative settings into large ones, so -1 becomes 65535 and yields 10. 60 stays
// 60, 61 yields 10, and 0 stays 0, which means no limit.
uint32_t IdleMinutesOf(int16_t nIdleTime) {
    const uint16_t v = static_cast<uint16_t>(nIdleTime);
    return v > 60 ? 10u : v;
}

void LogSocketException(const CBlockingSocketException &e) {
    char text[256];
    e.GetErrorMessage(text, sizeof text);
    LogMessage(kLogError, "Socket Error: %s\n", text);
}

// The new socket stays in a local owner until the server has accepted, so on every failure the
// slot is still empty and can be passed in again. A filled slot is refused rather than replaced.
int32_t RemoteConnect(RemoteConnection &slot, const RemoteServer &server, int32_t nTryTimes) {
    if (slot) return ERR_SOCKET;
    RemoteConnection sock(new (std::nothrow) COSBlockingSocket);
    if (!sock) return ERR_MEMORY;
    sock->SetCancelFlag(server.pCancel);
    sockaddr_in addr{};
    const bool addressOk = MakeServerAddress(server.address.szHost, server.address.nPort, &addr);
    LogMessage(kLogTrace, "ipaddr:port=%s:%d\n", server.address.szHost, server.address.nPort);
    // Tested only after the trace line, so that an address that cannot be used still shows up in
    // the log.
    if (!addressOk) return ERR_CONNECT;

    const int32_t rc = ConnectWithRetries(*sock, addr, nTryTimes, server.pCancel);
    if (rc != ERR_NONE) {
        sock->Close();
        return rc;
    }
    // The idle limit is handed over here, once the connection stands and before the first reply is
    // awaited; the retry loop passes 0.
    if (!sock->AllocRecvBuffer(1024, server.nIdleMinutes)) {
        sock->Close();
        return ERR_MEMORY;
    }
    Packet reply;
    PacketHeader h;
    // The expected length serves as the upper bound and is then compared exactly, which also
    // rejects shorter replies. Any read failure, even ERR_MEMORY, becomes ERR_RECEIVE here.
    if (ReceiveReply(sock.get(), ReplyLengthOf(RSP_CONNECT), &reply, &h) != ERR_NONE || h.m_dwCommand != RSP_CONNECT ||
        h.m_dwLen != ReplyLengthOf(RSP_CONNECT)) {
        sock->Close();
        return ERR_RECEIVE;
    }
    const uint32_t code = ParseCode(reply.data());
    if (code != 0) {
        sock->Close();
        return code == SRV_REFUSED ? ERR_SERVERREFUSED : ERR_SERVERERROR;
    }
    slot = std::move(sock);
    return ERR_NONE;
}

void RemoteDisconnect(RemoteConnection &slot) {
    if (!slot) return;
    const Packet bye = BuildBare(CMD_BYE);
    try {
        slot->SendAll(bye.data(), static_cast<int32_t>(bye.size()));
    } catch (const CBlockingSocketException &e) {
        LogSocketException(e);
    }
    // Runs whether or not the goodbye went out. Emptying the slot afterwards matters because
    // RemoteConnect refuses a filled one.
    slot->Close();
    slot.reset();
}

int32_t SendPacket(COSBlockingSocket *sock, const Packet &packet) {
    if (!sock || packet.empty()) return ERR_SEND;
    try {
        const int32_t len = static_cast<int32_t>(packet.size());
        return sock->SendAll(packet.data(), len) == len ? ERR_NONE : ERR_SEND;
    } catch (const CBlockingSocketException &e) {
        LogSocketException(e);
        return ERR_SEND;
    }
}

int32_t ReceiveReply(COSBlockingSocket *sock, uint32_t dwMaxLen, Packet *reply, PacketHeader *header) {
    if (!sock) return ERR_RECEIVE;
    uint8_t head[VELA_HEADERLEN];
    if (sock->VelaRecvHdr(reinterpret_cast<char *>(head), VELA_HEADERLEN, VELA_HEADERLEN) != VELA_HEADERLEN)
        return ERR_RECEIVE;
    const PacketHeader h = ParseHeader(head);
    *header = h;
    // The last test keeps the length within int32_t whatever dwMaxLen the caller gives, so the
    // body size computed below cannot turn negative.
    if (h.m_dwID != Vela_ID || h.m_dwLen < static_cast<uint32_t>(VELA_HEADERLEN) || h.m_dwLen > dwMaxLen ||
        h.m_dwLen > 0x7FFFFFFFu)
        return ERR_RECEIVE;
    try {
        reply->assign(h.m_dwLen, 0);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    std::copy(head, head + VELA_HEADERLEN, reply->begin());
    // m_dwLen counts the header too: a reply of 16 bytes leaves a body of 4, one of 12 a body of
    // 0.
    const int32_t body = static_cast<int32_t>(h.m_dwLen) - VELA_HEADERLEN;
    if (sock->VelaRecvBody(reinterpret_cast<char *>(reply->data()) + VELA_HEADERLEN, body) != body) return ERR_RECEIVE;
    return ERR_NONE;
}

void SetRetryPauseSecond(std::chrono::milliseconds second) { g_pauseSecondMs.store(second.count()); }

}  // namespace vela
