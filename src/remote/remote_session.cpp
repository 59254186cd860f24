// Remote sessions: the connection opened on the first block request, the
// settings and text sent, one RSP_DATA read per block request, the
// automatic reconnect after communication errors (which starts the text
// again from its first block) and the close with CMD_STOP and CMD_BYE.
#include "remote/remote_session.h"

#include <algorithm>
#include <new>

#include "log/log_message.h"

namespace vela {
namespace {

// Replies of the settings step other than RSP_SETCONFIG carry bodies that
// are ignored; none may be longer than the first reply buffer.
constexpr uint32_t kSmallReplyMax = 1024;

// Tests a numeric range with both ends included, so the numbering of the error codes matters: a
// new code placed between these two would start reconnects as well.
bool IsCommunicationError(int32_t rc) { return rc >= ERR_SERVERREFUSED && rc <= ERR_OUTOFTIME; }

// A step's result rc calls for the automatic reconnect: a communication
// error, the setting on, and no stop waiting for the session.
bool ShouldReconnect(const RemoteSession &remote, const RemoteRequest &request, int32_t rc) {
    // The stop flag is read anew for every failed step, so a stop that ended a wait is not
    // answered with a new connection.
    return IsCommunicationError(rc) && request.config.bAutoReconnect &&
           !(remote.pCancel && remote.pCancel->load() != 0);
}

// The session's server, with the session's stop request ending its waits.
RemoteServer SessionServer(const RemoteSession &remote) {
    RemoteServer server = ServerAt(remote.server);
    server.pCancel = remote.pCancel;
    return server;
}

// Drops the session's connection and connects again.
int32_t Reconnect(RemoteSession &remote, const RemoteRequest &request) {
    // RemoteConnect refuses a filled slot, so the old connection has to go first. If connecting
    // then fails the slot stays empty; SendPacket and ReadBlockReply accept that null and report
    // ERR_SEND and ERR_RECEIVE.
    if (remote.pRemoteConn) {
        remote.pRemoteConn->Close();
        remote.pRemoteConn.reset();
    }
    return RemoteConnect(remote.pRemoteConn, SessionServer(remote), request.config.nTryTimes);
}

// One round of the settings step: send, then wait for the server's answer. It never reconnects
// itself, so the callers that replay it after a reconnect cannot recurse.
int32_t ConfigExchange(RemoteSession &remote, const RemoteRequest &request) {
    int32_t rc;
    try {
        rc = SendPacket(remote.pRemoteConn.get(), BuildSetConfig(request.config, request.nFormat));
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    if (rc != ERR_NONE) return rc;
    Packet reply;
    PacketHeader h;
    rc = ReceiveReply(remote.pRemoteConn.get(), kSmallReplyMax, &reply, &h);
    if (rc != ERR_NONE) return rc;
    // These two are recognised before the length test, because their length need not match that of
    // RSP_SETCONFIG.
    if (h.m_dwCommand == RSP_SHUTDOWN) return ERR_SERVERSHUTDOWN;
    if (h.m_dwCommand == RSP_OUTOFTIME) return ERR_OUTOFTIME;
    if (h.m_dwCommand != RSP_SETCONFIG || h.m_dwLen != ReplyLengthOf(RSP_SETCONFIG)) return ERR_RECEIVE;
    return ParseCode(reply.data()) != 0 ? ERR_SERVERCONFIG : ERR_NONE;
}

// Sends the text without waiting for an answer; the next thing read from the connection is the
// reply to the first block request.
int32_t TextExchange(RemoteSession &remote, const RemoteRequest &request) {
    Packet text;
    try {
        text = BuildText(request.pszText, request.config.nCodePage);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    // SendPacket would report an empty packet as ERR_SEND, so the failed build is given its own
    // code first.
    if (text.empty()) return ERR_MEMORY;
    return SendPacket(remote.pRemoteConn.get(), text);
}

// The opening on the first block request: connection, settings, text. The
// session counts as open once the connection stands.
int32_t OpenSession(RemoteSession &remote, const RemoteRequest &request) {
    int32_t rc = ConnectSession(remote, request);
    if (rc != ERR_NONE) return rc;
    // Set before settings and text are sent, so that RemoteSessionClose still sends its stop and
    // goodbye when one of those steps fails.
    remote.bRemoteOpen = 1;
    rc = SendSessionConfig(remote, request);
    if (rc != ERR_NONE) return rc;
    return SendSessionText(remote, request);
}

}  // namespace

// Upper limit for a data reply: the fixed head, as much audio as the caller's buffer holds and the
// largest number of records. The sum is made in 64 bits because a capacity near 4294967295 would
// wrap in 32; such a capacity yields 2147483647, which still fits the int32_t body length.
uint32_t MaxDataReplyLen(uint32_t dwCapacity) {
    const uint64_t max = uint64_t{kDataHeadLen} + dwCapacity + uint64_t{kInfoRecordLen} * kMaxInsertInfoRecords;
    return static_cast<uint32_t>(std::min<uint64_t>(max, 0x7FFFFFFFu));
}

// A reconnect here is a second full round of RemoteConnect: with nTryTimes 2, up to three attempts
// and then up to three more.
int32_t ConnectSession(RemoteSession &remote, const RemoteRequest &request) {
    const int32_t rc = RemoteConnect(remote.pRemoteConn, SessionServer(remote), request.config.nTryTimes);
    if (!ShouldReconnect(remote, request, rc)) return rc;
    return Reconnect(remote, request);
}

// At most one reconnect per step. If it fails, the first error is returned, not the one from
// reconnecting; if it succeeds, the second exchange decides the result.
int32_t SendSessionConfig(RemoteSession &remote, const RemoteRequest &request) {
    const int32_t rc = ConfigExchange(remote, request);
    if (!ShouldReconnect(remote, request, rc)) return rc;
    if (Reconnect(remote, request) != ERR_NONE) return rc;
    return ConfigExchange(remote, request);
}

int32_t SendSessionText(RemoteSession &remote, const RemoteRequest &request) {
    const int32_t rc = TextExchange(remote, request);
    if (!ShouldReconnect(remote, request, rc)) return rc;
    // A new connection knows nothing of the session, so the settings have to be sent again before
    // the text.
    if (Reconnect(remote, request) != ERR_NONE || ConfigExchange(remote, request) != ERR_NONE) return rc;
    return TextExchange(remote, request);
}

int32_t ReceiveBlock(RemoteSession &remote, const RemoteRequest &request, uint32_t *pdwTextPos, void *pBuf,
                     uint32_t *pdwLen, InsertInfo *pInfo, int32_t *pnInfo) {
    // ReadBlockReply overwrites both counts, with 0 when it fails. Without these copies the second
    // read would start with no room: a caller's 4096 bytes would have become 0.
    const uint32_t capacity = *pdwLen;
    const int32_t infoCapacity = pnInfo ? *pnInfo : 0;
    const int32_t rc = ReadBlockReply(remote.pRemoteConn.get(), pBuf, pdwLen, pdwTextPos, pInfo, pnInfo);
    if (!ShouldReconnect(remote, request, rc)) return rc;
    // The server starts the text again from its beginning.
    if (Reconnect(remote, request) != ERR_NONE || ConfigExchange(remote, request) != ERR_NONE ||
        TextExchange(remote, request) != ERR_NONE)
        return rc;
    *pdwLen = capacity;
    if (pnInfo) *pnInfo = infoCapacity;
    return ReadBlockReply(remote.pRemoteConn.get(), pBuf, pdwLen, pdwTextPos, pInfo, pnInfo);
}

// Reads one reply and turns it into a result: ERR_MORETEXT with a block delivered, ERR_NONE at the
// end of the text, otherwise an error. On entry the counts are capacities, on return the amounts
// delivered. It does not reconnect; ReceiveBlock does that.
int32_t ReadBlockReply(COSBlockingSocket *sock, void *pBuf, uint32_t *pdwLen, uint32_t *pdwReadPos, InsertInfo *pInfo,
                       int32_t *pnInfo) {
    // Nothing is reported delivered unless a block arrives.
    const uint32_t capacity = *pdwLen;
    const int32_t infoCapacity = pnInfo ? *pnInfo : 0;
    *pdwLen = 0;
    if (pnInfo) *pnInfo = 0;
    Packet reply;
    try {
        // Replies of up to 1024 bytes fit this first buffer; only longer ones make it grow below.
        reply.assign(1024, 0);
    } catch (const std::bad_alloc &) {
        LogMessage(kLogError, "ServiceGetData Error: buffer allocation error!\n");
        return ERR_MEMORY;
    }
    // The connection is null after a reconnect that failed. ERR_RECEIVE is also what a broken
    // connection gives, so both are treated alike by ReceiveBlock.
    if (!sock) return ERR_RECEIVE;
    const int32_t got = sock->VelaRecvHdr(reinterpret_cast<char *>(reply.data()), VELA_HEADERLEN, VELA_HEADERLEN);
    if (got != VELA_HEADERLEN) {
        LogMessage(kLogError, "ServiceGetData Error: VelaRecvHdr nLen(%d) != VELA_HEADERLEN .\n", got);
        return ERR_RECEIVE;
    }
    const PacketHeader h = ParseHeader(reply.data());
    LogMessage(kLogTrace, "ServiceGetData: RecvHdr: nLen=%d .\n", got);
    // A length below the header size would make the body size negative.
    if (h.m_dwID != Vela_ID || h.m_dwLen < static_cast<uint32_t>(VELA_HEADERLEN)) {
        LogMessage(kLogError, "ServiceGetData Error: nLen <= 0 || pPack->m_dwID != Vela_ID .\n");
        return ERR_RECEIVE;
    }
    const uint32_t maxLen = MaxDataReplyLen(capacity);
    // Checked before the buffer grows, so the length field cannot demand more memory than the
    // caller's capacity accounts for.
    if (h.m_dwLen > maxLen) {
        LogMessage(kLogError, "ServiceGetData Error: m_dwLen(%u) is more than a block can carry (%u) .\n", h.m_dwLen,
                   maxLen);
        return ERR_RECEIVE;
    }
    if (h.m_dwLen > reply.size()) {
        try {
            // Growing keeps the header already read at the front, where ParseDataBlock expects the
            // reply to begin.
            reply.resize(h.m_dwLen);
        } catch (const std::bad_alloc &) {
            LogMessage(kLogError, "ServiceGetData Error: buffer reallocation error!\n");
            return ERR_MEMORY;
        }
    }
    // A reply of 5000 bytes leaves 4988 to read after the 12 of the header.
    const int32_t body = static_cast<int32_t>(h.m_dwLen) - VELA_HEADERLEN;
    const int32_t bodyGot = sock->VelaRecvBody(reinterpret_cast<char *>(reply.data()) + VELA_HEADERLEN, body);
    LogMessage(kLogTrace, "ServiceGetData: pSocket->VelaRecvBody return nLen=%d .\n", bodyGot);
    if (bodyGot != body) {
        LogMessage(kLogError, "ServiceGetData: VelaRecvHdr nLen!= (int)(pPack->m_dwLen - VELA_HEADERLEN) .\n");
        return ERR_RECEIVE;
    }
    // Looked at only after the body has been read in full, so a cut-off shutdown notice counts as
    // ERR_RECEIVE.
    if (h.m_dwCommand == RSP_SHUTDOWN) {
        LogMessage(kLogError, "ServicegetData: Return code is ERR_SERVERSHUTDOWN\n");
        return ERR_SERVERSHUTDOWN;
    }
    if (h.m_dwCommand == RSP_OUTOFTIME) {
        LogMessage(kLogError, "ServicegetData: Return code is ERR_OUTOFTIME\n");
        return ERR_OUTOFTIME;
    }
    DataBlock block;
    if (h.m_dwCommand != RSP_DATA) {
        LogMessage(kLogError, "Unknown command. return ERR_RECEIVE\n");
        return ERR_RECEIVE;
    }
    // Gets the reply's own length, not the buffer's: a 200-byte reply lies in a 1024-byte buffer,
    // and the bytes behind it are no part of the block.
    if (!ParseDataBlock(reply.data(), h.m_dwLen, &block)) {
        LogMessage(kLogError, "ServiceGetData Error: RSP_DATA audio or records reach past m_dwLen(%u) .\n", h.m_dwLen);
        return ERR_RECEIVE;
    }
    // Audio decides, not the code: a block with audio is delivered whatever its dwCode says, and
    // the code is consulted only when there is none.
    if (block.dwAudioLen > 0) {
        *pdwLen = capacity;
        // Records are delivered only into an array; without one none are.
        if (pInfo && pnInfo) *pnInfo = infoCapacity;
        DeliverDataBlock(block, pBuf, pdwLen, pInfo, pnInfo);
        // The position is written only along with a block, so after an end or an error the caller
        // keeps the last one.
        if (pdwReadPos) *pdwReadPos = block.dwReadPos;
        LogMessage(kLogTrace, "ServicegetData: Return code is ERR_MORETEXT\n");
        return ERR_MORETEXT;
    }
    const int32_t rc = EndBlockResult(block.dwCode);
    if (rc == ERR_NONE) {
        // The upper 16 bits mark a library error and the lower 16 carry its number. The
        // distinction affects only the log text; rc is already settled.
        LogMessage(kLogDetail, "ServicegetData: Return code is ERR_NONE\n");
    } else if ((block.dwCode & 0xFFFF0000u) == SRV_LIBERROR) {
        LogMessage(kLogError, "ServicegetData: Return code is 0x%x, after masked is 0x%x\n", block.dwCode,
                   block.dwCode & 0xFFFFu);
    } else {
        LogMessage(kLogError, "ServicegetData: Return code is 0x%x, then return ERR_SYNTEXT\n", block.dwCode);
    }
    return rc;
}

int32_t RemoteGetData(RemoteSession &remote, const char *text, const VelaConfig &config, int32_t nFormat,
                      uint32_t *pdwTextPos, void *pBuf, uint32_t *pdwLen, InsertInfo *pInfo, int32_t *pnInfo) {
    // Built anew on each call, not just the first, because a reconnect during any later block has
    // to send the settings and text again.
    const RemoteRequest request{text, config, nFormat};
    if (!remote.bRemoteOpen) {
        const int32_t rc = OpenSession(remote, request);
        if (rc != ERR_NONE) {
            // As for a failed block: nothing is reported delivered.
            *pdwLen = 0;
            if (pnInfo) *pnInfo = 0;
            return rc;
        }
    }
    // The call that opens the session falls through to here, so it returns the first block itself.
    return ReceiveBlock(remote, request, pdwTextPos, pBuf, pdwLen, pInfo, pnInfo);
}

int32_t RemoteSessionClose(RemoteSession &remote) {
    if (!remote.bRemoteOpen) return ERR_NONE;
    // The result of the stop is kept while the rest goes on regardless: the connection is released
    // and the flag cleared even after a failed send, so a second call finds nothing to do and
    // returns ERR_NONE.
    const int32_t rc = SendPacket(remote.pRemoteConn.get(), BuildBare(CMD_STOP));
    RemoteDisconnect(remote.pRemoteConn);
    remote.bRemoteOpen = 0;
    return rc;
}

}  // namespace vela
