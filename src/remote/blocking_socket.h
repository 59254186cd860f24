// COSBlockingSocket: a blocking IPv4 stream socket with a receive buffer of
// its own and framed receives that collect exactly a header or a body,
// waiting at most the connection's idle limit for each piece of data.
// Failures of create, connect and send throw CBlockingSocketException; the
// framed receives return negative statuses instead.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace vela {

// Results of SelectReadSocket and the statuses the framed receives know.
constexpr int32_t E_BLOCK_SOCK_READABLE = 0;
constexpr int32_t E_BLOCK_SOCK_TIMEOUT = 1;
constexpr int32_t E_BLOCK_SOCK_ERROR = 2;
constexpr int32_t E_BLOCK_SOCK_FORCEDOWN = 3;

class CBlockingSocketException {
public:
    // Records errno as it is now.
    explicit CBlockingSocketException(const char *pszCause);
    CBlockingSocketException(const char *pszCause, int32_t nError);
    virtual ~CBlockingSocketException() = default;

    // "%s error #%d" (cause, error number) or "%s error" when the number is
    // 0, at most nMaxError - 1 characters and a terminator. pnHelpContext is
    // not used. Always true.
    virtual bool GetErrorMessage(char *lpszError, uint32_t nMaxError, uint32_t *pnHelpContext = nullptr) const;

    int32_t ErrorNumber() const { return m_nError; }
    const char *Cause() const { return m_szCause; }

private:
    int32_t m_nError;
    char m_szCause[16];
};

class COSBlockingSocket {
public:
    COSBlockingSocket();
    virtual ~COSBlockingSocket();
    COSBlockingSocket(const COSBlockingSocket &) = delete;
    COSBlockingSocket &operator=(const COSBlockingSocket &) = delete;

    // Opens an IPv4 socket of the type (1: stream) unless one is open, and
    // switches on address reuse.
    void Create(int32_t nType = 1);
    void Connect(const sockaddr_in &addr);
    // Allocates or resizes the receive buffer and sets the idle limit in
    // minutes (0: wait without limit). False when memory runs out (the
    // buffer is then absent).
    bool AllocRecvBuffer(int32_t nSize, uint32_t nIdleMinutes);
    // One send; throws on failure; the bytes accepted.
    int32_t Send(const void *pBuf, int32_t nLen);
    // Sends until everything is out or a send accepts nothing; the total.
    int32_t SendAll(const void *pBuf, int32_t nLen);
    void Close();

    // Waits until the socket is readable: 0 readable, 1 time-out, 2 failure.
    // A wait of 0 ms has no limit.
    int32_t SelectReadSocket(int64_t nWaitMs);

    // Delivers exactly nHeaderLenth bytes; may take in bytes beyond them,
    // which later receives hand out. nHeaderLenth, or -1 (arguments, receive
    // failure), -2, -3 (time-out), -4 (wait failure, peer closed).
    int32_t VelaRecvHdr(char *pBuf, int32_t nBuffSize, int32_t nHeaderLenth);
    // Delivers exactly nSize bytes, growing the buffer to nSize when needed.
    // nSize, or -1 (arguments, memory, peer closed, receive failure), -2,
    // -3 (time-out), -4 (wait failure).
    int32_t VelaRecvBody(char *pBuf, int32_t nSize);

    // A flag that, once raised, ends the framed receives' waits for data
    // with E_BLOCK_SOCK_FORCEDOWN (null: none). Data that arrives is still
    // taken; only a wait idle for a short slice looks at the flag. The flag
    // must outlive the socket.
    void SetCancelFlag(const std::atomic<int32_t> *pCancel) { m_pCancel = pCancel; }

    int Handle() const { return m_hSocket; }
    int32_t Capacity() const { return m_nCapacity; }
    int32_t Buffered() const { return m_nBuffered; }

    // Length of one idle-limit minute, process-wide: 60 s unless shortened
    // (tests use a few milliseconds).
    static void SetIdleMinute(std::chrono::milliseconds minute);
    static std::chrono::milliseconds IdleMinute();

private:
    // Waits for data as the framed receives do: 0 or a status.
    int32_t WaitReadable();
    // One receive of at most room bytes behind the buffered ones (retried
    // when a signal interrupts it): recv's result; the caller counts them.
    ssize_t RecvBuffered(size_t room);
    // Hands out the first n buffered bytes.
    void TakeBuffered(char *pBuf, int32_t n);

    int m_hSocket = 0;
    std::unique_ptr<char[]> m_pRecvBuf;
    int32_t m_nCapacity = 0;
    int32_t m_nBuffered = 0;
    uint32_t m_nIdleMinutes = 0;
    const std::atomic<int32_t> *m_pCancel = nullptr;

    static std::atomic<int64_t> s_idleMinuteMs;
};

// The IPv4 address of a dotted host text and a port; false when the text is
// not a dotted address.
bool MakeServerAddress(const char *pszHost, uint16_t nPort, sockaddr_in *out);

}  // namespace vela
