// The remote client's readers of server bytes. The first byte picks the
// reader, the next two the caller's audio capacity; the rest is what the
// server sends. Parsers read it as one packet; the stream readers get it
// over a real loopback connection whose far end closes after the bytes, so
// every read ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "remote/remote_session.h"
#include "remote/wire_protocol.h"

using namespace vela;
using namespace vela_fuzz;

namespace {

constexpr size_t kMaxStream = 64 * 1024;  // fits the loopback buffers unread

// A listener on 127.0.0.1, made once.
int Listener(sockaddr_in *addr) {
    // The address is static because the socket is set up on the first call only, and later calls
    // copy the port found then.
    static sockaddr_in where{};
    static int fd = [] {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof where;
        // The port is still zero at bind, so the kernel picks a free one; getsockname then writes
        // it into the address that clients connect to.
        if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 || ::listen(s, 4) != 0 ||
            getsockname(s, reinterpret_cast<sockaddr *>(&where), &len) != 0)
            Fail("listener", __FILE__, __LINE__);
        return s;
    }();
    *addr = where;
    return fd;
}

// A client socket connected to a peer that has sent the bytes and closed.
bool Feed(COSBlockingSocket &sock, const std::string &bytes) {
    sockaddr_in addr;
    const int listener = Listener(&addr);
    sock.Create(1);
    sock.Connect(addr);
    // Connect and accept can run in turn on one thread because the kernel completes the handshake
    // from the listen backlog.
    const int peer = ::accept(listener, nullptr, nullptr);
    if (peer < 0) return false;
    // Nobody reads until Feed returns, so a longer input could fill the socket buffers and block
    // send forever.
    const size_t n = std::min(bytes.size(), kMaxStream);
    size_t sent = 0;
    while (sent < n) {
        // A send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a broken
        // connection into an error return instead of SIGPIPE.
        const ssize_t k = ::send(peer, bytes.data() + sent, n - sent, MSG_NOSIGNAL);
        if (k <= 0) break;
        sent += static_cast<size_t>(k);
    }
    ::close(peer);
    return sock.AllocRecvBuffer(1024, 0);
}

// strnlen returns size when the field holds no NUL, so a strictly smaller result proves the text
// ends inside its field.
void CheckText(const char *p, size_t size) { FUZZ_CHECK(strnlen(p, size) < size); }

void ParseOne(const uint8_t *pkt, size_t size, uint32_t capacity) {
    if (size < static_cast<size_t>(VELA_HEADERLEN)) return;
    const PacketHeader h = ParseHeader(pkt);
    const uint32_t fixed = ReplyLengthOf(h.m_dwCommand);
    // The fixed-length parsers receive only a pointer, so the whole reply must be present before
    // one is called.
    if (fixed != 0 && size >= fixed) {
        VelaVoiceAttribute v;
        VelaLanguageAttribute l;
        VelaDomainAttribute d;
        switch (h.m_dwCommand) {
        case RSP_VOICEATTR:
            ParseVoiceAttribute(pkt, &v);
            CheckText(v.szName, sizeof v.szName);
            CheckText(v.szVoiceID, sizeof v.szVoiceID);
            CheckText(v.szVendor, sizeof v.szVendor);
            break;
        case RSP_LANGATTR:
            ParseLangAttribute(pkt, &l);
            CheckText(l.szXMLLang, sizeof l.szXMLLang);
            break;
        case RSP_DOMAINATTR:
            ParseDomainAttribute(pkt, &d);
            CheckText(d.szEnglishName, sizeof d.szEnglishName);
            break;
        case RSP_FINDVOICE: ParseFindVoice(pkt); break;
        case RSP_COUNTERS: ParseCounters(pkt); break;
        case RSP_VOICESUPPORTED: ParseVoiceSupported(pkt); break;
        default: ParseCode(pkt); break;
        }
    }
    DataBlock block;
    // The header's length comes from the input and may exceed what arrived: 100 bytes claiming
    // 5000 are parsed as 100, while a claim of 60 gives 60.
    const uint32_t len = static_cast<uint32_t>(std::min<size_t>(size, h.m_dwLen));
    if (!ParseDataBlock(pkt, len, &block)) return;
    std::vector<uint8_t> audio(capacity);
    InsertInfo info[8];
    // Both counts go in as room available and come back as amounts delivered, which the checks
    // below compare with that room.
    uint32_t got = capacity;
    int32_t records = 8;
    DeliverDataBlock(block, audio.data(), &got, info, &records);
    FUZZ_CHECK(got <= capacity && got <= block.dwAudioLen);
    FUZZ_CHECK(records >= 0 && records <= 8);
}

void Stream(const std::string &bytes, uint32_t capacity) {
    COSBlockingSocket sock;
    if (!Feed(sock, bytes)) return;
    std::vector<uint8_t> audio(capacity);
    InsertInfo info[8];
    for (int i = 0; i < 1000; ++i) {
        // The counts are reset each round because the previous call overwrote them with its
        // results.
        uint32_t got = capacity;
        int32_t records = 8;
        uint32_t pos = 0;
        const int32_t rc = ReadBlockReply(&sock, audio.data(), &got, &pos, info, &records);
        FUZZ_CHECK(got <= capacity);
        FUZZ_CHECK(records >= 0 && records <= 8);
        // The receive buffer starts at the 1024 bytes set in Feed, which may exceed the limit for
        // a small capacity, so that size is accepted too.
        FUZZ_CHECK(sock.Capacity() <= static_cast<int32_t>(MaxDataReplyLen(capacity)) || sock.Capacity() == 1024);
        if (rc != ERR_MORETEXT) break;
    }
    sock.Close();
}

void Reply(const std::string &bytes, uint32_t command) {
    COSBlockingSocket sock;
    if (!Feed(sock, bytes)) return;
    Packet reply;
    PacketHeader h;
    const uint32_t max = ReplyLengthOf(command);
    while (ReceiveReply(&sock, max, &reply, &h) == ERR_NONE) {
        FUZZ_CHECK(reply.size() == h.m_dwLen && h.m_dwLen <= max);
        // ParseOne chooses its parser by the command in the packet itself, which may differ from
        // the one whose length limited the read.
        ParseOne(reply.data(), reply.size(), 64);
    }
    sock.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QuietLog();
    Input in(data, size);
    const uint8_t mode = in.Byte();
    // The capacity runs from 0 to 8191, so a caller without any audio room is covered as well.
    const uint32_t capacity = in.Word() % 8192u;
    const std::string rest = in.Rest();
    const auto *bytes = reinterpret_cast<const uint8_t *>(rest.data());
    try {
        switch (mode % 3) {
        case 0: ParseOne(bytes, rest.size(), capacity); break;
        case 1: Stream(rest, capacity); break;
        // The quotient picks the expected reply: mode 8 leaves remainder 2 and gives 8 / 3 = 2,
        // wrapped to the table's length.
        default: Reply(rest, kReplies[(mode / 3) % (sizeof kReplies / sizeof kReplies[0])].dwCommand); break;
        }
    } catch (const CBlockingSocketException &) {
        // A loopback socket that cannot be had: nothing to read this time.
    }
    return 0;
}
