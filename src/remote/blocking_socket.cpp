// The blocking socket and its exception on POSIX sockets. Waits use poll;
// sends pass MSG_NOSIGNAL so that a peer that went away gives an error
// instead of SIGPIPE. No descriptor is held as -1 (0 is a valid descriptor
// here).
#include "remote/blocking_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "log/log_writer.h"

namespace vela {

// Wraps one IPv4 socket for blocking sends and framed receives. A caller creates and connects the
// socket, then alternates a header receive with a body receive. Both collect bytes in one shared
// receive buffer until the frame part is complete, then take it from the front, so surplus bytes
// serve the next call. Waiting goes through WaitReadable, which applies the idle limit and the
// cancel flag. Create, Connect and Send throw on failure, while the receives return negative
// codes.
std::atomic<int64_t> COSBlockingSocket::s_idleMinuteMs{60000};

// Reads errno at construction, so throw directly after the failed call, before anything else can
// change it.
CBlockingSocketException::CBlockingSocketException(const char *pszCause) : CBlockingSocketException(pszCause, errno) {}

CBlockingSocketException::CBlockingSocketException(const char *pszCause, int32_t nError) : m_nError(nError) {
    snprintf(m_szCause, sizeof m_szCause, "%s", pszCause ? pszCause : "");
}

bool CBlockingSocketException::GetErrorMessage(char *lpszError, uint32_t nMaxError, uint32_t *) const {
    if (!lpszError || nMaxError == 0) return true;
    // Cause "Connect" with error 111 gives "Connect error #111"; with error 0 it gives "Connect
    // error".
    if (m_nError != 0) {
        snprintf(lpszError, nMaxError, "%s error #%d", m_szCause, m_nError);
    } else {
        snprintf(lpszError, nMaxError, "%s error", m_szCause);
    }
    return true;
}

// Zero idle minutes means receives wait without a time limit.
COSBlockingSocket::COSBlockingSocket() : m_hSocket(-1) { AllocRecvBuffer(1024, 0); }

COSBlockingSocket::~COSBlockingSocket() {
    if (m_hSocket >= 0) ::close(m_hSocket);
}

void COSBlockingSocket::Create(int32_t nType) {
    if (m_hSocket >= 0) return;
    const int fd = ::socket(AF_INET, nType == 1 ? SOCK_STREAM : nType, 0);
    if (fd < 0) throw CBlockingSocketException("Create");
    m_hSocket = fd;
    const int on = 1;
    // A failure here is only logged; the socket stays open and usable.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        LogError("[COSBlockingSocket|Create][setsockopt failed .\n]");
}

void COSBlockingSocket::Connect(const sockaddr_in &addr) {
    int rc;
    do {
        rc = ::connect(m_hSocket, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) throw CBlockingSocketException("Connect");
}

bool COSBlockingSocket::AllocRecvBuffer(int32_t nSize, uint32_t nIdleMinutes) {
    // A size of zero or less drops the buffer with its unread bytes. Framed receives then return
    // -1 until a buffer is allocated again.
    if (nSize <= 0) {
        m_pRecvBuf.reset();
        m_nCapacity = m_nBuffered = 0;
        return false;
    }
    std::unique_ptr<char[]> buf(new (std::nothrow) char[static_cast<size_t>(nSize)]);
    if (!buf) {
        m_pRecvBuf.reset();
        m_nCapacity = m_nBuffered = 0;
        return false;
    }
    // Unread bytes survive a resize as far as they fit: with 600 buffered and a new size of 256,
    // the first 256 stay.
    m_nBuffered = std::min(m_nBuffered, nSize);
    if (m_pRecvBuf && m_nBuffered > 0) memcpy(buf.get(), m_pRecvBuf.get(), static_cast<size_t>(m_nBuffered));
    m_pRecvBuf = std::move(buf);
    m_nCapacity = nSize;
    m_nIdleMinutes = nIdleMinutes;
    return true;
}

int32_t COSBlockingSocket::Send(const void *pBuf, int32_t nLen) {
    ssize_t rc;
    do {
        rc = ::send(m_hSocket, pBuf, static_cast<size_t>(std::max(nLen, 0)), MSG_NOSIGNAL);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) throw CBlockingSocketException("Send");
    return static_cast<int32_t>(rc);
}

// Repeats Send because one call may accept only part of the data. An exception from Send passes
// through, and the count sent so far is lost with it.
int32_t COSBlockingSocket::SendAll(const void *pBuf, int32_t nLen) {
    const char *p = static_cast<const char *>(pBuf);
    int32_t total = 0;
    while (total < nLen) {
        const int32_t sent = Send(p + total, nLen - total);
        if (sent <= 0) break;
        total += sent;
    }
    return total;
}

void COSBlockingSocket::Close() {
    if (m_hSocket >= 0) ::close(m_hSocket);
    // Marks the socket closed, so the destructor does not close the descriptor again and Create
    // can open a new one.
    m_hSocket = -1;
    m_pRecvBuf.reset();
    m_nCapacity = m_nBuffered = 0;
}

int32_t COSBlockingSocket::SelectReadSocket(int64_t nWaitMs) {
    pollfd p{m_hSocket, POLLIN, 0};
    using Clock = std::chrono::steady_clock;
    // Fixed once, so interrupted polls do not extend the total wait. A wait of zero or less
    // ignores it and polls without limit.
    const auto deadline = Clock::now() + std::chrono::milliseconds(nWaitMs);
    for (;;) {
        int timeout = -1;
        if (nWaitMs > 0) {
            const auto now = Clock::now();
            if (now >= deadline) return E_BLOCK_SOCK_TIMEOUT;
            // Rounded up, so that the wait never ends before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            // Capped to what poll's int accepts; a longer wait continues in another round of the
            // loop.
            timeout = static_cast<int>(std::min<int64_t>(left, 0x7FFFFFFF));
        }
        const int rc = ::poll(&p, 1, timeout);
        if (rc > 0) return E_BLOCK_SOCK_READABLE;  // data, end of stream or an error: recv tells
        if (rc == 0 || errno == EINTR) continue;
        LogError("[COSBlockingSocket|SelectReadSock][Select Socket Error][%d]\n", -1);
        return E_BLOCK_SOCK_ERROR;
    }
}

namespace {

// The result of a framed receive whose wait for data ended in status; the
// log line names the receive, but a forced shutdown is logged under
// VelaRecvHdr for both.
int32_t WaitFailure(int32_t status, const char *receive) {
    // Timeout gives -3, a poll error -4, a raised cancel flag -2 and anything else -1.
    switch (status) {
    case E_BLOCK_SOCK_TIMEOUT:
        LogError("[COSBlockingSocket|%s][ SelectReadSocket() function run error,(E_BLOCK_SOCK_TIMEOUT) .]\n", receive);
        return -3;
    case E_BLOCK_SOCK_ERROR:
        LogError("[COSBlockingSocket|%s][  SelectReadSocket() function run error,(E_BLOCK_SOCK_ERROR) .]\n", receive);
        return -4;
    case E_BLOCK_SOCK_FORCEDOWN:
        LogError(
            "[COSBlockingSocket|VelaRecvHdr][  SelectReadSocket() function run error,(E_BLOCK_SOCK_FORCEDOWN) .]\n");
        return -2;
    default:
        LogError("[COSBlockingSocket|%s][  SelectReadSocket() function run error!unsupported status(%d) .]\n", receive,
                 status);
        return -1;
    }
}

}  // namespace

int32_t COSBlockingSocket::WaitReadable() {
    // Two idle minutes at the default give 2 * 60000 = 120000 ms. The product is 64-bit, so large
    // minute counts do not overflow.
    const int64_t limitMs = static_cast<int64_t>(m_nIdleMinutes) * s_idleMinuteMs.load();
    if (!m_pCancel) return SelectReadSocket(limitMs);
    // In slices, so that a raised cancel flag ends an idle wait soon.
    constexpr int64_t kSliceMs = 50;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        int64_t slice = kSliceMs;
        if (limitMs > 0) {
            const int64_t left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return E_BLOCK_SOCK_TIMEOUT;
            // A 120 ms limit is waited in slices of 50, 50 and about 20 ms.
            slice = std::min(slice, left);
        }
        const int32_t status = SelectReadSocket(slice);
        if (status != E_BLOCK_SOCK_TIMEOUT) return status;
        // Checked only after a slice without data, so readable data wins over a raised flag.
        if (m_pCancel->load() != 0) return E_BLOCK_SOCK_FORCEDOWN;
    }
}

// Appends behind the unread bytes but leaves m_nBuffered to the caller, who must also keep room
// within the free capacity.
ssize_t COSBlockingSocket::RecvBuffered(size_t room) {
    ssize_t got;
    do {
        got = ::recv(m_hSocket, m_pRecvBuf.get() + m_nBuffered, room, 0);
    } while (got < 0 && errno == EINTR);
    return got;
}

void COSBlockingSocket::TakeBuffered(char *pBuf, int32_t n) {
    memcpy(pBuf, m_pRecvBuf.get(), static_cast<size_t>(n));
    m_nBuffered -= n;
    // The ranges may overlap, hence memmove. Taking 8 of 20 buffered bytes moves the other 12 to
    // the front.
    if (m_nBuffered > 0) memmove(m_pRecvBuf.get(), m_pRecvBuf.get() + n, static_cast<size_t>(m_nBuffered));
}

int32_t COSBlockingSocket::VelaRecvHdr(char *pBuf, int32_t nBuffSize, int32_t nHeaderLenth) {
    LogInfo("COSBlockingSocket::VelaRecvHdr.\n");
    LogInfo("VelaRecvHdrVelaRecvHdr nBuffSize=%d nHeaderLenth=%d\n", nBuffSize, nHeaderLenth);
    // The buffer does not grow here, so a header above its capacity is refused. This also keeps
    // the room passed to recv above zero; a zero-length read would look like end of stream.
    if (!m_pRecvBuf || !pBuf || nHeaderLenth <= 0 || nBuffSize < nHeaderLenth || nHeaderLenth > m_nCapacity) return -1;
    while (m_nBuffered < nHeaderLenth) {
        const int32_t status = WaitReadable();
        if (status != E_BLOCK_SOCK_READABLE) return WaitFailure(status, "VelaRecvHdr");
        // Asks for all free space, so the start of the body may arrive along with the header.
        const ssize_t got = RecvBuffered(static_cast<size_t>(m_nCapacity - m_nBuffered));
        if (got == 0) return -4;
        if (got < 0) {
            LogError("[COSBlockingSocket|VelaRecvHdr][  VelaRecvHdr = %d]\n", static_cast<int>(got));
            return static_cast<int32_t>(got);
        }
        m_nBuffered += static_cast<int32_t>(got);
    }
    TakeBuffered(pBuf, nHeaderLenth);
    return nHeaderLenth;
}

int32_t COSBlockingSocket::VelaRecvBody(char *pBuf, int32_t nSize) {
    LogInfo("COSBlockingSocket::VelaRecvBody.\n");
    LogInfo("VelaRecvBody nSize=%d\n", nSize);
    if (!m_pRecvBuf || nSize < 0 || (nSize > 0 && !pBuf)) return -1;
    // Grows the buffer to hold the whole body and carries over bytes the header receive already
    // read. If allocation fails, the old buffer and its contents remain.
    if (m_nCapacity < nSize) {
        std::unique_ptr<char[]> bigger(new (std::nothrow) char[static_cast<size_t>(nSize)]);
        if (!bigger) return -1;
        if (m_nBuffered > 0) memcpy(bigger.get(), m_pRecvBuf.get(), static_cast<size_t>(m_nBuffered));
        m_pRecvBuf = std::move(bigger);
        m_nCapacity = nSize;
    }
    while (m_nBuffered < nSize) {
        const int32_t status = WaitReadable();
        if (status != E_BLOCK_SOCK_READABLE) return WaitFailure(status, "VelaRecvBody");
        // Requests only what the body still lacks: with 12 of 100 bytes buffered it asks for 88.
        // Bytes gathered before a failure stay buffered.
        const ssize_t got = RecvBuffered(static_cast<size_t>(nSize - m_nBuffered));
        if (got <= 0) return -1;
        m_nBuffered += static_cast<int32_t>(got);
    }
    if (nSize > 0) TakeBuffered(pBuf, nSize);
    return nSize;
}

void COSBlockingSocket::SetIdleMinute(std::chrono::milliseconds minute) {
    // At least 1 ms, because a zero minute would turn every idle limit into an endless wait. The
    // value is shared by all sockets and read at the start of each wait.
    s_idleMinuteMs.store(std::max<int64_t>(minute.count(), 1));
}

std::chrono::milliseconds COSBlockingSocket::IdleMinute() { return std::chrono::milliseconds(s_idleMinuteMs.load()); }

bool MakeServerAddress(const char *pszHost, uint16_t nPort, sockaddr_in *out) {
    // Four decimal groups of at most three digits each (leading zeros are
    // decimal, as the library path allows them).
    if (!pszHost) return false;
    uint32_t addr = 0;
    int groups = 0;
    const char *p = pszHost;
    for (;;) {
        uint32_t v = 0;
        int digits = 0;
        // Reads up to four digits so that an overlong group is noticed and refused below, while v
        // stays at most 9999.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            v = v * 10 + static_cast<uint32_t>(*p++ - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || v > 255) return false;
        addr = (addr << 8) | v;
        if (++groups == 4) break;
        if (*p++ != '.') return false;
    }
    // Anything after the fourth group is refused, such as a port or a space. The output is written
    // only on success.
    if (*p != '\0') return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(nPort);
    a.sin_addr.s_addr = htonl(addr);
    *out = a;
    return true;
}

}  // namespace vela
