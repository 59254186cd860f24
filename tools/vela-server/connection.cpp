// The protocol of one connection. Every request is checked against the
// length its command has before its body is read, so nothing a client
// sends makes the worker hold more than the longest admitted packet.
#include "connection.h"

#include <chrono>
#include <cstring>
#include <new>
#include <vector>

#include <vela/vela.h>

#include "remote/wire_protocol.h"
#include "server_log.h"

namespace vela_server {
namespace {

using vela::Packet;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The server code a failed library query stands for: a bad index, or the
// thing asked for not found (the client makes ERR_RECEIVE of it). The
// voice selection reports no match as its own code.
uint32_t QueryCode(int32_t rc, uint32_t dwNoMatch = vela::SRV_NOTFOUND) {
    if (rc == ERR_NONE) return 0;
    if (rc == ERR_INVALIDPARAM) return vela::SRV_INVALIDPARAM;
    if (rc == ERR_NOVOICE) return dwNoMatch;
    return vela::SRV_NOTFOUND;
}

// The number is parsed as unsigned, and the cast brings negative values back: 0xFFFFFFFF reaches
// the library as -1.
int32_t Number(const uint8_t *pkt) { return static_cast<int32_t>(vela::ParseCode(pkt)); }

Packet VoiceCount(const uint8_t *) {
    return vela::BuildCodeReply(vela::RSP_VOICECOUNT, static_cast<uint32_t>(Vela_GetVoiceCount()));
}
Packet LangCount(const uint8_t *) {
    return vela::BuildCodeReply(vela::RSP_LANGCOUNT, static_cast<uint32_t>(Vela_GetLangCount()));
}
Packet DomainCount(const uint8_t *) {
    return vela::BuildCodeReply(vela::RSP_DOMAINCOUNT, static_cast<uint32_t>(Vela_GetDomainCount()));
}

// The record must come in by reference: callers pass the query's result and the record that query
// fills in the same call, and C++ leaves the order of evaluating arguments open, so a copy could
// be taken before the query had run. A failed query sends its code without a record.
Packet VoiceReply(int32_t rc, const VelaVoiceAttribute &a) {
    return vela::BuildVoiceAttributeReply(QueryCode(rc), rc == ERR_NONE ? &a : nullptr);
}
Packet VoiceAttr(const uint8_t *pkt) {
    VelaVoiceAttribute a{};
    return VoiceReply(Vela_GetVoiceAttribute(Number(pkt), &a), a);
}
Packet VoiceAttrById(const uint8_t *pkt) {
    VelaVoiceAttribute a{};
    return VoiceReply(Vela_GetVoiceAttributeByID(vela::ParseVoiceIdRequest(pkt).szVoiceID, &a), a);
}
Packet VoiceSupported(const uint8_t *pkt) {
    const int32_t answer = Vela_IsVoiceSupported(vela::ParseVoiceIdRequest(pkt).szVoiceID);
    return vela::BuildVoiceSupportedReply(answer ? 0 : vela::SRV_NOTFOUND, answer ? 1 : 0);
}
Packet FindVoice(const uint8_t *pkt) {
    // An empty name goes to the library as null. ERR_NOVOICE becomes SRV_NOVOICE here instead of
    // SRV_NOTFOUND, so the client can tell a search without a match from other failures.
    const vela::FindVoiceRequest r = vela::ParseFindVoiceRequest(pkt);
    char id[VELA_VOICEID_LEN] = {};
    uint16_t match = 0;
    const int32_t rc =
        Vela_FindVoice(r.nLanguage, r.nGender, r.nAge, r.szName[0] ? r.szName : nullptr, r.nDomain, id, &match);
    return vela::BuildFindVoiceReply(QueryCode(rc, vela::SRV_NOVOICE), match, rc == ERR_NONE ? id : nullptr);
}
Packet LangReply(int32_t rc, const VelaLanguageAttribute &a) {
    return vela::BuildLangAttributeReply(QueryCode(rc), rc == ERR_NONE ? &a : nullptr);
}
Packet LangAttr(const uint8_t *pkt) {
    VelaLanguageAttribute a{};
    return LangReply(Vela_GetLangAttribute(Number(pkt), &a), a);
}
Packet LangAttrByValue(const uint8_t *pkt) {
    VelaLanguageAttribute a{};
    return LangReply(Vela_GetLangAttributeByValue(Number(pkt), &a), a);
}
Packet DomainReply(int32_t rc, const VelaDomainAttribute &a) {
    return vela::BuildDomainAttributeReply(QueryCode(rc), rc == ERR_NONE ? &a : nullptr);
}
Packet DomainAttr(const uint8_t *pkt) {
    VelaDomainAttribute a{};
    return DomainReply(Vela_GetDomainAttribute(Number(pkt), &a), a);
}
Packet DomainAttrByValue(const uint8_t *pkt) {
    VelaDomainAttribute a{};
    return DomainReply(Vela_GetDomainAttributeByValue(Number(pkt), &a), a);
}
// The open sessions of this worker's library.
Packet Counters(const uint8_t *) {
    uint32_t n = 0;
    const int32_t rc = Vela_GetCounters(&n);
    return vela::BuildCountersReply(static_cast<uint32_t>(rc), n);
}

struct Query {
    uint32_t dwCommand;
    Packet (*answer)(const uint8_t *pkt);
};
// Run searches this table by command. A new entry also needs a length in RequestLengthOf, because
// NextRequest ends the connection for a command whose length is 0.
constexpr Query kQueries[] = {
    {vela::CMD_VOICECOUNT, VoiceCount},
    {vela::CMD_VOICEATTR, VoiceAttr},
    {vela::CMD_VOICEATTRBYID, VoiceAttrById},
    {vela::CMD_VOICESUPPORTED, VoiceSupported},
    {vela::CMD_FINDVOICE, FindVoice},
    {vela::CMD_LANGCOUNT, LangCount},
    {vela::CMD_LANGATTR, LangAttr},
    {vela::CMD_LANGATTRBYVALUE, LangAttrByValue},
    {vela::CMD_DOMAINCOUNT, DomainCount},
    {vela::CMD_DOMAINATTR, DomainAttr},
    {vela::CMD_DOMAINATTRBYVALUE, DomainAttrByValue},
    {vela::CMD_COUNTERS, Counters},
};

// A one-character text in the code page, for the settings check.
std::vector<char> ProbeText(int32_t nCodePage) {
    // Four bytes hold the space and its terminator in each case: two units of two bytes in UTF-16,
    // and in the other code pages one byte followed by zeros.
    if (nCodePage == VELA_CP_UTF16LE) return {' ', 0, 0, 0};
    if (nCodePage == VELA_CP_UTF16BE) return {0, ' ', 0, 0};
    return {' ', 0, 0, 0};
}

const char *StatusText(IoStatus s) {
    switch (s) {
    case IoStatus::Done: return "done";
    case IoStatus::Closed: return "client closed";
    case IoStatus::TimedOut: return "idle time-out";
    case IoStatus::Shutdown: return "server shutdown";
    case IoStatus::Failed: return "socket error";
    case IoStatus::Request: return "request";
    }
    return "?";
}

// Serves one client from the greeting to the closing log line, one request at a time. Accepted
// settings stay in config_ and nFormat_ for later texts; before that, texts start with format 0
// and no record. The peer, name and worker are held by reference and must outlive the object.
class Connection {
public:
    Connection(Peer &peer, const std::string &name, WorkerContext &worker)
        : peer_(peer), name_(name), worker_(worker), opts_(*worker.options) {}

    void Run();

private:
    // The next request whole in the buffer: Done, or why there is none (the
    // outcome is set for the log).
    bool NextRequest(vela::PacketHeader *h);
    bool SetConfig(const uint8_t *pkt);
    bool Text(const vela::PacketHeader &h);
    // Streams the session's blocks; false when the connection must end.
    bool Stream(uint32_t dwSessionID, int32_t nBits, int32_t nRate, size_t textLen);
    bool Reply(const Packet &p);
    // The stream's end: a request arrived (CMD_STOP, CMD_BYE) or the peer went.
    bool RequestWaiting();
    // A wait that failed: the client told of a time-out or shutdown; false.
    bool Broken(IoStatus s) {
        if (s == IoStatus::TimedOut) peer_.SendNow(vela::BuildBare(vela::RSP_OUTOFTIME));
        if (s == IoStatus::Shutdown) peer_.Send(vela::BuildBare(vela::RSP_SHUTDOWN));
        // A close with nothing left in the buffer is logged as "closed by client". Leftover bytes
        // mean that a request broke off midway, and the log then says "client closed".
        End(s == IoStatus::Closed && peer_.Buffered() == 0 ? "closed by client" : StatusText(s));
        return false;
    }
    // The first outcome stays, so the cause nearest the failure is logged even if a caller reports
    // another one afterwards. Only the pointer is kept, so the text must outlive the connection,
    // as string literals do.
    void End(const char *outcome) {
        if (!outcome_) outcome_ = outcome;
    }

    Peer &peer_;
    const std::string &name_;
    WorkerContext &worker_;
    const Options &opts_;
    bool haveConfig_ = false;
    VelaConfig config_{};
    int32_t nFormat_ = 0;
    int requests_ = 0;
    int sessions_ = 0;
    const char *outcome_ = nullptr;
    char detail_[96] = "";
};

// A false result ends the connection: the handlers pass it up to Run, with the outcome already
// recorded here.
bool Connection::Reply(const Packet &p) {
    const IoStatus s = peer_.Send(p);
    if (s == IoStatus::Done) return true;
    End(StatusText(s));
    return false;
}

bool Connection::NextRequest(vela::PacketHeader *h) {
    // The header comes first, since its command and length decide how much more to wait for.
    // Nothing is consumed here, so the caller still finds the whole request at Data().
    IoStatus s = peer_.Fill(static_cast<size_t>(vela::VELA_HEADERLEN));
    if (s == IoStatus::Done) {
        *h = vela::ParseHeader(peer_.Data());
        if (h->m_dwID != vela::Vela_ID) {
            snprintf(detail_, sizeof detail_, " (magic 0x%08X)", h->m_dwID);
            End("bad magic");
            return false;
        }
        const uint32_t fixed = vela::RequestLengthOf(h->m_dwCommand);
        if (fixed == 0) {
            snprintf(detail_, sizeof detail_, " (command 0x%X)", h->m_dwCommand);
            End("unknown command");
            return false;
        }
        const bool text = h->m_dwCommand == vela::CMD_TEXT;
        // A text may have any length from its fixed part up to maxPacket, while each other command
        // has exactly one. A wrong length let through would shift the place where the next header
        // is read.
        const bool fits =
            text ? h->m_dwLen >= fixed && h->m_dwLen <= static_cast<uint32_t>(opts_.maxPacket) : h->m_dwLen == fixed;
        if (!fits) {
            snprintf(detail_, sizeof detail_, " (command 0x%X, length %u)", h->m_dwCommand, h->m_dwLen);
            End("bad packet length");
            return false;
        }
        // A text beyond the limit is read by Text in pieces and dropped.
        const size_t want = text ? fixed : h->m_dwLen;
        s = peer_.Fill(want);
        if (s == IoStatus::Done) return true;
    }
    return Broken(s);
}

bool Connection::SetConfig(const uint8_t *pkt) {
    VelaConfig c;
    int32_t nFormat = 0;
    vela::ParseSetConfig(pkt, &c, &nFormat);
    // The whole-record check of a session start, on a text of one space:
    // the session is never pulled.
    const std::vector<char> probe = ProbeText(c.nCodePage);
    uint32_t id = 0;
    int32_t nBits = 0, nRate = 0;
    const int32_t rc =
        Vela_SessionStart(probe.data(), &id, nFormat, &c, PLAYMODE_PULL | PLAYCONTENT_TEXT, &nBits, &nRate);
    // The trial session is stopped at once, since only the verdict matters. Record and format are
    // stored together on success; a refusal keeps the earlier ones in force.
    if (rc == ERR_NONE) {
        Vela_SessionStop(id);
        config_ = c;
        nFormat_ = nFormat;
        haveConfig_ = true;
    } else {
        LogLine("connection %s worker %d: settings refused (error %d)", name_.c_str(), worker_.nWorker, rc);
    }
    return Reply(vela::BuildCodeReply(vela::RSP_SETCONFIG, rc == ERR_NONE ? 0 : vela::SRV_LIBERROR | uint32_t(rc)));
}

bool Connection::Text(const vela::PacketHeader &h) {
    // The text's own length field has to be read before its head is consumed.
    const uint32_t n = vela::ParseCode(peer_.Data());
    peer_.Consume(vela::kTextHeadLen);
    const uint32_t body = h.m_dwLen - vela::kTextHeadLen;
    ++sessions_;
    // The length is given twice, in the packet header and before the text, and the two must agree:
    // 100 body bytes with a field of 90 are refused. The body is still skipped, so that the next
    // header is found where it starts and the connection can go on.
    if (n != body || body > static_cast<uint32_t>(opts_.maxText)) {
        const IoStatus s = peer_.Skip(body);
        if (s != IoStatus::Done) return Broken(s);
        LogLine("session %s worker %d: refused, text of %u bytes (limit %d, length field %u)", name_.c_str(),
                worker_.nWorker, body, opts_.maxText, n);
        return Reply(vela::BuildEndBlock(vela::SRV_LIBERROR | ERR_INVALIDPARAM));
    }
    const IoStatus s = peer_.Fill(body);
    if (s != IoStatus::Done) return Broken(s);
    // The text with a terminator of two zero bytes, which ends it in every
    // code page.
    std::vector<char> text(body + 2u, 0);
    if (body) memcpy(text.data(), peer_.Data(), body);
    // The text has been copied, so the buffer is released before the session runs. Bytes that
    // RequestWaiting finds there during the stream then belong to a new request.
    peer_.Consume(body);

    uint32_t id = 0;
    int32_t nBits = 0, nRate = 0;
    const int32_t rc = Vela_SessionStart(text.data(), &id, haveConfig_ ? nFormat_ : 0, haveConfig_ ? &config_ : nullptr,
                                         PLAYMODE_PULL | PLAYCONTENT_TEXT, &nBits, &nRate);
    if (rc != ERR_NONE) {
        LogLine("session %s worker %d: refused at start (error %d), %u text bytes", name_.c_str(), worker_.nWorker, rc,
                body);
        return Reply(vela::BuildEndBlock(vela::SRV_LIBERROR | uint32_t(rc)));
    }
    const bool go_on = Stream(id, nBits, nRate, body);
    // Stream leaves the session open on each of its exits, so this one stop serves completion,
    // error, a client's stop and shutdown alike.
    Vela_SessionStop(id);
    return go_on;
}

bool Connection::RequestWaiting() {
    // A failed poll counts as a request too: the stream stops, and the next Fill in NextRequest
    // finds out why. Part of a header does not stop the stream, but a whole one does, whatever its
    // command.
    if (!peer_.Poll()) return true;
    return peer_.Buffered() >= static_cast<size_t>(vela::VELA_HEADERLEN);
}

// Pulls one block and sends it before asking for the next. The result is true after a stop by the
// client, and after a synthesis error whose end block got out, as the connection can take further
// requests.
bool Connection::Stream(uint32_t dwSessionID, int32_t nBits, int32_t nRate, size_t textLen) {
    const Clock::time_point start = Clock::now();
    double firstMs = -1;
    uint64_t audio = 0;
    int blocks = 0;
    int32_t nBuf = 0;
    const char *outcome = "complete";
    int32_t error = 0;
    bool go_on = true;
    for (;;) {
        // Looked at before each pull, so a shutdown is noticed between blocks and not only at the
        // end of the text.
        if (worker_.shuttingDown.load()) {
            peer_.Send(vela::BuildBare(vela::RSP_SHUTDOWN));
            outcome = "ended by server shutdown";
            End("server shutdown");
            go_on = false;
            break;
        }
        void *data = nullptr;
        uint32_t len = 0;
        InsertInfo *info = nullptr;
        int32_t nInfo = 0;
        const int32_t rc = Vela_SessionGetData(dwSessionID, nBuf, &data, &len, 0, &info, &nInfo);
        // The index alternates 0, 1, 0 and so on. Changing it here is harmless to data, since the
        // next pull comes only after this block has been sent.
        nBuf ^= 1;
        // ERR_NONE marks the last block, which may still carry audio, so it is sent before the end
        // block below.
        if ((rc == ERR_MORETEXT || rc == ERR_NONE) && len > 0) {
            uint32_t readPos = 0;
            Vela_SessionGetReadBytes(dwSessionID, &readPos);
            vela::DataBlockOut b;
            b.dwBitsPerSample = static_cast<uint32_t>(nBits);
            b.dwSamplesPerSec = static_cast<uint32_t>(nRate);
            b.dwReadPos = readPos;
            b.pAudio = data;
            b.dwAudioLen = len;
            b.pInfo = info;
            // Without a pointer the count is 0, and a negative count becomes 0 instead of a huge
            // unsigned number.
            b.dwInfoCount = nInfo > 0 && info ? static_cast<uint32_t>(nInfo) : 0;
            Packet p;
            // Too little memory for one packet ends this session with ERR_MEMORY, but the
            // connection goes on if the end block gets out.
            try {
                p = vela::BuildDataBlock(b);
            } catch (const std::bad_alloc &) {
                error = ERR_MEMORY;
                outcome = "failed";
                go_on = Reply(vela::BuildEndBlock(vela::SRV_LIBERROR | ERR_MEMORY));
                break;
            }
            const IoStatus sent = peer_.Send(p, true);
            // A request that came in during the send ends the stream without an end block. It is
            // not read here: the next NextRequest in Run takes it up.
            if (sent == IoStatus::Request) {
                outcome = "stopped by client";
                break;
            }
            if (sent != IoStatus::Done) {
                End(StatusText(sent));
                outcome = "client gone";
                go_on = false;
                break;
            }
            // firstMs is -1 until a block has gone out, so this runs once per session; a session
            // without blocks is logged with 0.0.
            if (firstMs < 0) firstMs = MsSince(start);
            audio += len;
            ++blocks;
            if (RequestWaiting()) {
                outcome = "stopped by client";
                break;
            }
        }
        if (rc == ERR_MORETEXT) continue;
        if (rc == ERR_NONE) {
            go_on = Reply(vela::BuildEndBlock(0));
        } else {
            error = rc;
            outcome = "failed";
            go_on = Reply(vela::BuildEndBlock(vela::SRV_LIBERROR | uint32_t(rc)));
        }
        break;
    }
    char err[32] = "";
    if (error) snprintf(err, sizeof err, " (error %d)", error);
    LogLine(
        "session %s worker %d: %s%s, format %d, %zu text bytes, %d blocks, %llu audio bytes, first block %.1f ms, "
        "%.1f ms",
        name_.c_str(), worker_.nWorker, outcome, err, haveConfig_ ? nFormat_ : 0, textLen, blocks,
        static_cast<unsigned long long>(audio), firstMs < 0 ? 0.0 : firstMs, MsSince(start));
    return go_on;
}

void Connection::Run() {
    const Clock::time_point start = Clock::now();
    // The greeting goes out before any request is read. If it cannot be sent, no request is served
    // and only the closing log line follows.
    if (!peer_.SendNow(vela::BuildCodeReply(vela::RSP_CONNECT, 0))) {
        End("greeting not sent");
    } else {
        vela::PacketHeader h;
        while (NextRequest(&h)) {
            ++requests_;
            const uint8_t *pkt = peer_.Data();
            bool go_on = true;
            if (h.m_dwCommand == vela::CMD_BYE) {
                End("bye");
                break;
            } else if (h.m_dwCommand == vela::CMD_STOP) {
                peer_.Consume(h.m_dwLen);  // nothing streams between requests
            } else if (h.m_dwCommand == vela::CMD_SETCONFIG) {
                // The packet is consumed only after the handler is done, because pkt points into
                // the peer's buffer.
                go_on = SetConfig(pkt);
                peer_.Consume(h.m_dwLen);
            } else if (h.m_dwCommand == vela::CMD_TEXT) {
                // Text consumes its packet itself, head and body apart, so no Consume follows.
                go_on = Text(h);
            } else {
                for (const Query &q : kQueries)
                    if (q.dwCommand == h.m_dwCommand) {
                        Packet reply;
                        // Running out of memory leaves reply empty, and that ends this connection
                        // below instead of letting the exception leave Run.
                        try {
                            reply = q.answer(pkt);
                        } catch (const std::bad_alloc &) {
                        }
                        peer_.Consume(h.m_dwLen);
                        go_on = !reply.empty() && Reply(reply);
                        if (reply.empty()) End("out of memory");
                    }
            }
            if (!go_on) break;
        }
    }
    LogLine("connection %s worker %d: %s%s, %d requests, %d sessions, %.1f ms", name_.c_str(), worker_.nWorker,
            outcome_ ? outcome_ : "?", detail_, requests_, sessions_, MsSince(start));
}

}  // namespace

void ServeConnection(Peer &peer, const std::string &name, WorkerContext &worker) {
    Connection c(peer, name, worker);
    c.Run();
}

}  // namespace vela_server
