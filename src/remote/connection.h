// One connection to the synthesis server: the connect step with its retries
// and random pause, sending a request and reading one bounded reply.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "remote/blocking_socket.h"
#include "remote/wire_protocol.h"

namespace vela {

using RemoteConnection = std::unique_ptr<COSBlockingSocket>;

// Where the synthesis server listens: the dotted IPv4 address and the port
// of the library path ("host:port") given to Vela_Init.
struct RemoteAddress {
    char szHost[260] = {};
    uint16_t nPort = 0;
};

// Where the server is and how long a reply may keep us waiting.
struct RemoteServer {
    RemoteAddress address;
    uint32_t nIdleMinutes = 0;  // 0: no limit
    // Raised by a stop: the waits for replies end (null: none).
    const std::atomic<int32_t> *pCancel = nullptr;
};

// The server at address, with the global record's nIdleTime (read as
// unsigned 16-bit; above 60 it counts as 10).
RemoteServer ServerAt(const RemoteAddress &address);
// The global record's nTryTimes (retries of the forwarded queries).
int32_t QueryTryTimes();

// The idle limit nIdleTime stands for.
uint32_t IdleMinutesOf(int16_t nIdleTime);

// Connects the empty slot, allowing nTryTimes + 1 attempts (one when
// negative) with a random pause of 0 to 4 seconds between them, and reads
// the server's RSP_CONNECT. ERR_NONE (the slot holds the connection),
// ERR_SOCKET, ERR_MEMORY, ERR_CONNECT, ERR_RECEIVE, ERR_SERVERREFUSED or
// ERR_SERVERERROR.
int32_t RemoteConnect(RemoteConnection &slot, const RemoteServer &server, int32_t nTryTimes);
// Sends CMD_BYE (a failure is only logged), closes and destroys.
void RemoteDisconnect(RemoteConnection &slot);

// "Socket Error: %s\n" at level 1 with the exception's text.
void LogSocketException(const CBlockingSocketException &e);

// Sends the whole packet: ERR_NONE, or ERR_SEND (no connection, a send that
// throws (logged) or stops short).
int32_t SendPacket(COSBlockingSocket *sock, const Packet &packet);

// Reads one reply: its header and a body of m_dwLen - 12 bytes into *reply
// (header included). ERR_RECEIVE for a failed or short read, a wrong magic,
// m_dwLen below 12, or m_dwLen above dwMaxLen (refused before anything is
// allocated for it); ERR_MEMORY when the buffer cannot be had.
int32_t ReceiveReply(COSBlockingSocket *sock, uint32_t dwMaxLen, Packet *reply, PacketHeader *header);

// Length of one second of the pause between connection attempts,
// process-wide: 1 s unless shortened (tests use 0).
void SetRetryPauseSecond(std::chrono::milliseconds second);

}  // namespace vela
