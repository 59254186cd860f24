// The catalogue queries and the counter call in remote mode: each opens a
// connection of its own, sends one request, reads the one reply expected and
// closes again (no CMD_BYE).
#include <cstring>

#include "base/bounded_copy.h"
#include "base/guid.h"
#include "remote/remote_queries.h"
#include "remote/connection.h"

namespace vela {
namespace {

// One exchange: ERR_NONE with the reply, the connect code, ERR_SEND or
// ERR_RECEIVE (a failed read, another command, or a length other than the
// reply's).
int32_t Exchange(const RemoteAddress &server, const Packet &request, uint32_t dwExpected, Packet *reply) {
    // Local to the call, so no connection outlives its exchange and queries share no state through
    // it.
    RemoteConnection conn;
    int32_t rc = RemoteConnect(conn, ServerAt(server), QueryTryTimes());
    // Connect codes go back unchanged, ERR_MEMORY included; only the read step below folds that
    // one into ERR_RECEIVE.
    if (rc != ERR_NONE) return rc;
    rc = SendPacket(conn.get(), request);
    if (rc == ERR_NONE) {
        PacketHeader h;
        // Used twice: as the read limit it stops a longer reply before its buffer is allocated,
        // and the comparison after the read catches a shorter one.
        const uint32_t len = ReplyLengthOf(dwExpected);
        rc = ReceiveReply(conn.get(), len, reply, &h);
        if (rc == ERR_NONE && (h.m_dwCommand != dwExpected || h.m_dwLen != len)) rc = ERR_RECEIVE;
        if (rc == ERR_MEMORY) rc = ERR_RECEIVE;
    }
    conn->Close();
    return rc;
}

// The result of an attribute query or the voice selection for a server code.
int32_t AttributeResult(uint32_t code) {
    // Only these two codes count as failures here. Codes with a meaning of their own, such as
    // SRV_NOVOICE, must be handled by the caller before it asks this function.
    if (code == SRV_INVALIDPARAM) return ERR_INVALIDPARAM;
    if (code == SRV_NOTFOUND) return ERR_RECEIVE;
    return ERR_NONE;
}

// Fetches a count with a request that has no body. The number sits where other replies carry their
// code, hence ParseCode. The caller picks the value that stands for a failed exchange.
int32_t Count(const RemoteAddress &server, uint32_t dwCommand, uint32_t dwReply, int32_t failed) {
    Packet reply;
    if (Exchange(server, BuildBare(dwCommand), dwReply, &reply) != ERR_NONE) return failed;
    return static_cast<int32_t>(ParseCode(reply.data()));
}

// The common path of the attribute queries: they differ in the request, the expected reply and the
// parser that fills the record. A null record is refused before any connection is made.
template <typename Record>
int32_t Attribute(const RemoteAddress &server, const Packet &request, uint32_t dwReply, Record *out,
                  uint32_t (*parse)(const uint8_t *, Record *)) {
    if (!out) return ERR_INVALIDPARAM;
    Packet reply;
    const int32_t rc = Exchange(server, request, dwReply, &reply);
    if (rc != ERR_NONE) return rc;
    // The parser works on a copy, so a reply that reports an error leaves the caller's record as
    // it was. Fields the parser does not set keep the caller's values.
    Record rec = *out;
    const int32_t result = AttributeResult(parse(reply.data(), &rec));
    if (result == ERR_NONE) *out = rec;
    return result;
}

}  // namespace

// A failure gives -1 here, which can be told from an empty catalogue; the language and domain
// counts below give 0 in both cases.
int32_t RemoteGetVoiceCount(const RemoteAddress &server) { return Count(server, CMD_VOICECOUNT, RSP_VOICECOUNT, -1); }
int32_t RemoteGetLangCount(const RemoteAddress &server) { return Count(server, CMD_LANGCOUNT, RSP_LANGCOUNT, 0); }
int32_t RemoteGetDomainCount(const RemoteAddress &server) { return Count(server, CMD_DOMAINCOUNT, RSP_DOMAINCOUNT, 0); }

// The index goes to the server unchecked; one it does not accept comes back as a server code,
// which AttributeResult translates.
int32_t RemoteGetVoiceAttribute(const RemoteAddress &server, int32_t nIndex, VelaVoiceAttribute *pAttribute) {
    return Attribute(server, BuildNumber(CMD_VOICEATTR, nIndex), RSP_VOICEATTR, pAttribute, ParseVoiceAttribute);
}

int32_t RemoteGetVoiceAttributeByID(const RemoteAddress &server, const char *pszVoiceID,
                                    VelaVoiceAttribute *pAttribute) {
    // Lookup by ID is answered with the same RSP_VOICEATTR as lookup by index, so both share the
    // parser.
    return Attribute(server, BuildVoiceId(CMD_VOICEATTRBYID, pszVoiceID), RSP_VOICEATTR, pAttribute,
                     ParseVoiceAttribute);
}

int32_t RemoteIsVoiceSupported(const RemoteAddress &server, const char *pszVoiceID) {
    VelaGuid guid;
    // Text that is no GUID is answered with 0 without contacting the server. Otherwise the ID is
    // written out again from its parsed form, so the server sees one spelling however the caller
    // wrote it.
    if (!ParseGuidText(pszVoiceID, &guid)) return 0;
    char text[kGuidTextLen + 1];
    FormatGuidText(guid, text);
    Packet reply;
    if (Exchange(server, BuildVoiceId(CMD_VOICESUPPORTED, text), RSP_VOICESUPPORTED, &reply) != ERR_NONE) return 0;
    const SupportedReply r = ParseVoiceSupported(reply.data());
    if (r.dwCode == SRV_NOTFOUND) return 0;
    // Any nonzero answer is reduced to 1.
    return r.dwAnswer != 0 ? 1 : 0;
}

int32_t RemoteFindVoice(const RemoteAddress &server, int32_t nLanguage, int32_t nGender, int32_t nAge,
                        const char *szName, int32_t nDomain, char *pszVoiceID, uint16_t *pwMatchFlag) {
    if (!pszVoiceID) return ERR_INVALIDPARAM;
    Packet reply;
    const int32_t rc =
        Exchange(server, BuildFindVoice(nLanguage, szName, nGender, nAge, nDomain), RSP_FINDVOICE, &reply);
    if (rc != ERR_NONE) return rc;
    const FindVoiceReply r = ParseFindVoice(reply.data());
    // Must come before AttributeResult, which would let this code pass as success and have a voice
    // ID copied out.
    if (r.dwCode == SRV_NOVOICE) return ERR_NOVOICE;
    const int32_t result = AttributeResult(r.dwCode);
    if (result != ERR_NONE) return result;
    // The caller's buffer holds a voice ID text and its zero (37 bytes),
    // whatever the server sent in its 40.
    CopyBounded(pszVoiceID, kGuidTextLen + 1, r.szVoiceID);
    // The match flag is optional. Like the voice ID, it is written only on success, so both
    // outputs stay untouched on each error return above.
    if (pwMatchFlag) *pwMatchFlag = r.wMatch;
    return ERR_NONE;
}

int32_t RemoteGetLangAttribute(const RemoteAddress &server, int32_t nIndex, VelaLanguageAttribute *pAttribute) {
    return Attribute(server, BuildNumber(CMD_LANGATTR, nIndex), RSP_LANGATTR, pAttribute, ParseLangAttribute);
}

// Same reply and parser as the lookup by index; only the command tells the server to read the
// number as a language value.
int32_t RemoteGetLangAttributeByValue(const RemoteAddress &server, int32_t nValue, VelaLanguageAttribute *pAttribute) {
    return Attribute(server, BuildNumber(CMD_LANGATTRBYVALUE, nValue), RSP_LANGATTR, pAttribute, ParseLangAttribute);
}

int32_t RemoteGetDomainAttribute(const RemoteAddress &server, int32_t nIndex, VelaDomainAttribute *pAttribute) {
    return Attribute(server, BuildNumber(CMD_DOMAINATTR, nIndex), RSP_DOMAINATTR, pAttribute, ParseDomainAttribute);
}

int32_t RemoteGetDomainAttributeByValue(const RemoteAddress &server, int32_t nValue, VelaDomainAttribute *pAttribute) {
    return Attribute(server, BuildNumber(CMD_DOMAINATTRBYVALUE, nValue), RSP_DOMAINATTR, pAttribute,
                     ParseDomainAttribute);
}

int32_t RemoteGetCounters(const RemoteAddress &server, uint32_t *pCounters) {
    if (!pCounters) return ERR_INVALIDPARAM;
    Packet reply;
    const int32_t rc = Exchange(server, BuildBare(CMD_COUNTERS), RSP_COUNTERS, &reply);
    if (rc != ERR_NONE) return rc;
    const CountersReply r = ParseCounters(reply.data());
    *pCounters = r.dwValue;
    // The server's code is returned as it came, without passing through AttributeResult, so the
    // result may be a server code as well as one of the client's ERR_ values.
    return static_cast<int32_t>(r.dwCode);
}

}  // namespace vela
