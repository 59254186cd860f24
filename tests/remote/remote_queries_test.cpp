// The forwarded queries and the connect step against the scripted server:
// request bytes, result tables, failure values, retries and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "remote/remote_queries.h"
#include "remote_fixture.h"

namespace {

using namespace vela_test;

// Exactly 36 characters in upper case. The length lets VoiceAttrReply copy it as a fixed 36 bytes,
// and the case matters to VoiceSupportSendsTheParsedId, which passes the same ID in lower case and
// expects this spelling in the request.
constexpr const char *kVoice = "93A47B28-FE41-4E99-9458-7A781484A467";
constexpr size_t kVoiceIdBytes = 37;  // what Vela_FindVoice writes at most

// A query connection: RSP_CONNECT, the request read, the reply sent.
Script Query(Bytes reply) { return {Send(ConnectReply()), Read(), Send(std::move(reply)), ReadToEnd()}; }

// Builds a 144-byte voice record with its result code at offset 12 in little-endian order, while
// the numbers after it are big-endian. Mixing up the two helpers would turn 0xA0010001 into
// another code, and codes the client doesn't know count as success. The text copies bring no
// terminator, so the strings end only through the bytes Header left behind them.
Bytes VoiceAttrReply(uint32_t codeLE) {
    Bytes b = Header(0x4012, 144);
    PutLE32(b, 12, codeLE);
    memcpy(&b[16], "Alice", 5);
    memcpy(&b[48], kVoice, 36);
    PutBE32(b, 88, 1);
    PutBE32(b, 92, 3);
    PutBE32(b, 100, 1033);
    return b;
}

class RemoteQueries : public RemoteFixture {};

TEST_F(RemoteQueries, CountsAndCountersComeFromTheServer) {
    // The result code sits at offset 12 and the counter at 16. This call hands the code back as it
    // came, whereas the attribute calls translate the same 0xA0010001 to ERR_INVALIDPARAM.
    Bytes counters = Header(0x4018, 20);
    PutBE32(counters, 12, 0xA0010001u);
    PutBE32(counters, 16, 5);
    ScriptServer server(
        {Query(CodeReply(0x4011, 7)), Query(CodeReply(0x4020, 3)), Query(CodeReply(0x4021, 2)), Query(counters)});
    UseServer(server);
    EXPECT_EQ(vela::RemoteGetVoiceCount(server_), 7);
    EXPECT_EQ(vela::RemoteGetLangCount(server_), 3);
    EXPECT_EQ(vela::RemoteGetDomainCount(server_), 2);
    uint32_t value = 0;
    EXPECT_EQ(vela::RemoteGetCounters(server_, &value), static_cast<int32_t>(0xA0010001u));  // the code unchanged
    EXPECT_EQ(value, 5u);
    ASSERT_TRUE(server.WaitServed(4));
    // Request codes in the order of the calls above. Each query opens a connection of its own, so
    // requests(i) belongs to the i-th call, and reordering the calls means reordering both this
    // table and the replies.
    const uint32_t sent[] = {0x1011, 0x1024, 0x1025, 0x1021};
    for (size_t i = 0; i < 4; ++i) {
        const auto req = server.requests(i);
        ASSERT_EQ(req.size(), 1u) << i;  // no CMD_BYE after a query
        EXPECT_EQ(GetBE32(req[0], 4), sent[i]);
        EXPECT_EQ(req[0].size(), 12u);
    }
}

TEST_F(RemoteQueries, UnreachableServer) {
    UsePort(ClosedPort());
    VelaVoiceAttribute voice{};
    VelaLanguageAttribute lang{};
    VelaDomainAttribute domain{};
    char id[40];
    uint32_t counters = 0;
    // Failure values differ by call: the voice count reports -1, but the language and domain
    // counts report 0, which a caller can't tell from an empty list. The support query likewise
    // answers 0, and the remaining calls return the error itself.
    EXPECT_EQ(vela::RemoteGetVoiceCount(server_), -1);
    EXPECT_EQ(vela::RemoteGetLangCount(server_), 0);
    EXPECT_EQ(vela::RemoteGetDomainCount(server_), 0);
    EXPECT_EQ(vela::RemoteIsVoiceSupported(server_, kVoice), 0);
    EXPECT_EQ(vela::RemoteGetVoiceAttribute(server_, 0, &voice), ERR_CONNECT);
    EXPECT_EQ(vela::RemoteGetLangAttributeByValue(server_, 2052, &lang), ERR_CONNECT);
    EXPECT_EQ(vela::RemoteGetDomainAttribute(server_, 0, &domain), ERR_CONNECT);
    EXPECT_EQ(vela::RemoteFindVoice(server_, 1033, 0, 0, "x", 0, id, nullptr), ERR_CONNECT);
    EXPECT_EQ(vela::RemoteGetCounters(server_, &counters), ERR_CONNECT);
}

TEST_F(RemoteQueries, ConnectMakesNPlusOneAttempts) {
    // Attempts are counted through the error lines in the fixture's log file, so the default log
    // must be the library log that writes there.
    vela::SetDefaultLog(&vela::LibraryLog());
    UsePort(ClosedPort());
    for (int16_t n : {0, 3}) {
        SCOPED_TRACE(n);
        vela::G().config.nTryTimes = n;
        // The log keeps growing through the test, so only the difference from this count belongs
        // to the next call.
        const int before = CountLog("Socket Error: Connect error #");
        EXPECT_EQ(vela::RemoteGetVoiceCount(server_), -1);
        // The configured number counts retries after the first attempt: 0 gives one error line, 3
        // gives four.
        EXPECT_EQ(CountLog("Socket Error: Connect error #") - before, n + 1);
    }
    const int before = CountLog("Socket Error: Connect error #");
    vela::G().config.nTryTimes = -5;  // a negative count allows one attempt
    vela::RemoteConnection slot;
    // Here the count is passed as an argument. Taken literally, -5 + 1 would mean no attempt at
    // all, yet one is still made.
    EXPECT_EQ(vela::RemoteConnect(slot, vela::ServerAt(server_), -5), ERR_CONNECT);
    EXPECT_EQ(CountLog("Socket Error: Connect error #") - before, 1);
    EXPECT_NE(Log().find("ipaddr:port=127.0.0.1:"), std::string::npos);
}

TEST_F(RemoteQueries, ConnectRepliesOtherThanSuccess) {
    Bytes wrongMagic = ConnectReply();
    wrongMagic[0] = 'Y';
    Bytes shortBody = ConnectReply();
    // Cuts the reply inside its body. The script holds nothing after the send, not even a
    // ReadToEnd.
    shortBody.resize(14);
    const struct {
        Bytes first;
        int32_t result;
    } cases[] = {
        {ConnectReply(0xA0020001u), ERR_SERVERREFUSED},
        {ConnectReply(0xA0990001u), ERR_SERVERERROR},
        {wrongMagic, ERR_RECEIVE},
        {CodeReply(0x4011, 0), ERR_RECEIVE},
        {Header(0x4000, 2000), ERR_RECEIVE},
        {shortBody, ERR_RECEIVE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        ScriptServer server({{Send(c.first)}});
        UseServer(server);
        vela::RemoteConnection slot;
        EXPECT_EQ(vela::RemoteConnect(slot, vela::ServerAt(server_), 0), c.result);
        // A failed connect must leave the slot empty, whichever step failed, because an occupied
        // slot refuses the next connect with ERR_SOCKET.
        EXPECT_FALSE(slot);
    }
    ScriptServer server({{Send(ConnectReply()), ReadToEnd()}});
    UseServer(server);
    vela::RemoteConnection slot;
    ASSERT_EQ(vela::RemoteConnect(slot, vela::ServerAt(server_), 0), ERR_NONE);
    EXPECT_EQ(vela::RemoteConnect(slot, vela::ServerAt(server_), 0), ERR_SOCKET);  // slot in use
    vela::RemoteDisconnect(slot);
    ASSERT_TRUE(server.WaitServed(1));
    // The goodbye is the only request recorded, so connecting sends nothing of its own: the server
    // speaks first. The refused second connect left the open connection usable, since the
    // disconnect could still send on it.
    ASSERT_EQ(server.requests(0).size(), 1u);
    EXPECT_EQ(GetBE32(server.requests(0)[0], 4), 0x1100u);  // CMD_BYE
}

TEST_F(RemoteQueries, VoiceAttributeResultTable) {
    ScriptServer server({Query(VoiceAttrReply(0)), Query(VoiceAttrReply(0xA0010001u)),
                         Query(VoiceAttrReply(0xA0120001u)), Query(VoiceAttrReply(0x77)), Query(CodeReply(0x4011, 1))});
    UseServer(server);
    VelaVoiceAttribute a;
    memset(&a, 0, sizeof a);
    // A marker the reply must not overwrite. It is still 9 after a successful call, so callers
    // can't rely on the version being filled in remote mode.
    a.nVersion = 9;
    EXPECT_EQ(vela::RemoteGetVoiceAttribute(server_, 4, &a), ERR_NONE);
    EXPECT_STREQ(a.szName, "Alice");
    EXPECT_STREQ(a.szVoiceID, kVoice);
    EXPECT_STREQ(a.szDLLName, "DLL on Server side.");
    EXPECT_EQ(a.nVersion, 9);
    EXPECT_EQ(a.nLanguage, 1033);
    // Cleared so that the empty name checked after the failing call shows that nothing was copied
    // from the reply, which does carry "Alice".
    memset(&a, 0, sizeof a);
    EXPECT_EQ(vela::RemoteGetVoiceAttributeByID(server_, "any text", &a), ERR_INVALIDPARAM);
    EXPECT_EQ(a.szName[0], 0);  // untouched on failure
    EXPECT_EQ(vela::RemoteGetVoiceAttribute(server_, 0, &a), ERR_RECEIVE);
    EXPECT_EQ(vela::RemoteGetVoiceAttribute(server_, 0, &a), ERR_NONE);     // other codes: taken as success
    EXPECT_EQ(vela::RemoteGetVoiceAttribute(server_, 0, &a), ERR_RECEIVE);  // unexpected reply
    ASSERT_TRUE(server.WaitServed(5));
    EXPECT_EQ(GetBE32(server.requests(0)[0], 12), 4u);
    const Bytes byId = server.requests(1)[0];
    EXPECT_EQ(GetBE32(byId, 4), 0x1018u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&byId[12])), "any text");
}

TEST_F(RemoteQueries, VoiceSupportSendsTheParsedId) {
    Bytes yes = Header(0x4013, 20);
    // Any nonzero answer counts as support: the server's 5 comes back as 1.
    PutLE32(yes, 16, 5);
    Bytes notFound = Header(0x4013, 20);
    PutBE32(notFound, 12, 0xA0120001u);
    // The flag says supported while the code reports a failure. The expected 0 shows that the code
    // is decisive.
    PutLE32(notFound, 16, 1);
    ScriptServer server({Query(yes), Query(notFound)});
    UseServer(server);
    EXPECT_EQ(vela::RemoteIsVoiceSupported(server_, "93a47b28-fe41-4e99-9458-7a781484a467"), 1);
    EXPECT_EQ(vela::RemoteIsVoiceSupported(server_, kVoice), 0);
    EXPECT_EQ(vela::RemoteIsVoiceSupported(server_, "not a guid"), 0);  // nothing sent
    ASSERT_TRUE(server.WaitServed(2));
    // Three calls but two connections: the malformed ID is rejected before connecting.
    EXPECT_EQ(server.accepted(), 2);
    const Bytes req = server.requests(0)[0];
    EXPECT_EQ(req.size(), 52u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&req[12])), kVoice);  // upper case
}

// The voice ID reaches the caller's 37 bytes (a heap block of exactly that
// size here, so that the sanitizer build sees any byte beyond), cut and
// terminated whatever the server put into its 40.
TEST_F(RemoteQueries, FindVoiceResultTable) {
    // The match value is the two bytes at 16 and 17, high byte first, so 0 and 3 read as 3. The ID
    // field runs from 18 to the end at 58. The copy takes 40 bytes, so every id passed in must
    // hold at least that many.
    auto reply = [](uint32_t code, const std::string &id) {
        Bytes b = Header(0x4014, 58);
        PutBE32(b, 12, code);
        b[16] = 0;
        b[17] = 3;
        memcpy(&b[18], id.data(), 40);
        return b;
    };
    const std::string guid = "93A47B28-FE41-4E99-9458-7A781484A467";
    const std::string ids[] = {
        std::string(40, 'V'),                        // no terminator inside the 40 bytes
        guid + std::string(4, 'W'),                  // the ID, then more bytes than it has room for
        guid + std::string(1, '\0') + "WWW",         // a terminated ID
        std::string("abc") + std::string(37, '\0'),  // a short text
    };
    // Replies are used up in call order: four successes for the loop, then one failure code for
    // each of the three calls after it.
    std::vector<Script> scripts;
    for (const std::string &id : ids) scripts.push_back(Query(reply(0, id)));
    scripts.push_back(Query(reply(0xA0130001u, ids[0])));
    scripts.push_back(Query(reply(0xA0120001u, ids[0])));
    scripts.push_back(Query(reply(0xA0010001u, ids[0])));
    ScriptServer server(scripts);
    UseServer(server);
    const std::string expected[] = {std::string(36, 'V'), guid, guid, "abc"};
    const std::string name(40, 'n');
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        std::unique_ptr<char[]> id(new char[kVoiceIdBytes]);
        // Filling with '#' exposes a missing terminator: the text read back would run on into the
        // filler and differ from the expected one.
        memset(id.get(), '#', kVoiceIdBytes);
        uint16_t match = 0;
        EXPECT_EQ(vela::RemoteFindVoice(server_, 2052, 1, 2, name.c_str(), 3, id.get(), &match), ERR_NONE);
        EXPECT_EQ(match, 3);
        EXPECT_EQ(std::string(id.get(), strnlen(id.get(), kVoiceIdBytes)), expected[i]);
    }
    char id[40];
    // A null name and a null match pointer are both accepted; the error comes from the server's
    // 0xA0130001. The next two calls receive 0xA0120001 and 0xA0010001.
    EXPECT_EQ(vela::RemoteFindVoice(server_, 2052, 1, 2, nullptr, 3, id, nullptr), ERR_NOVOICE);
    EXPECT_EQ(vela::RemoteFindVoice(server_, 2052, 1, 2, "", 3, id, nullptr), ERR_RECEIVE);
    EXPECT_EQ(vela::RemoteFindVoice(server_, 2052, 1, 2, "", 3, id, nullptr), ERR_INVALIDPARAM);
    ASSERT_TRUE(server.WaitServed(7));
    const Bytes req = server.requests(0)[0];
    ASSERT_EQ(req.size(), 104u);
    // The 40-character name is cut to the 32 bytes between offsets 16 and 48. The field at 48
    // still holds the argument 1, so the long name didn't spill into it.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&req[16]), 32), name.substr(0, 32));
    EXPECT_EQ(GetBE32(req, 48), 1u);
}

TEST_F(RemoteQueries, LanguageAndDomainAttributes) {
    Bytes lang = Header(0x4017, 340);
    PutBE32(lang, 16, 2052);
    memcpy(&lang[20], "Chinese", 7);
    memcpy(&lang[84], "zh;zh-CN", 8);
    Bytes dom = Header(0x4019, 84);
    PutBE32(dom, 16, 3);
    memcpy(&dom[52], "News", 4);
    // One byte more than the 84-byte domain record, the smallest excess that must be refused.
    Bytes longDom = Header(0x4019, 85);
    ScriptServer server({Query(lang), Query(dom), Query(longDom), Query(CodeReply(0x4019, 0))});
    UseServer(server);
    VelaLanguageAttribute l{};
    EXPECT_EQ(vela::RemoteGetLangAttribute(server_, 1, &l), ERR_NONE);
    EXPECT_EQ(l.nValue, 2052);
    EXPECT_STREQ(l.szXMLLang, "zh;zh-CN");
    VelaDomainAttribute d{};
    EXPECT_EQ(vela::RemoteGetDomainAttributeByValue(server_, 3, &d), ERR_NONE);
    EXPECT_STREQ(d.szEnglishName, "News");
    EXPECT_EQ(vela::RemoteGetDomainAttribute(server_, 0, &d), ERR_RECEIVE);  // longer than the record
    EXPECT_EQ(vela::RemoteGetDomainAttribute(server_, 0, &d), ERR_RECEIVE);  // shorter than the record
    ASSERT_TRUE(server.WaitServed(2));
    // Lookup by index and lookup by value use different request codes, and the value searched for
    // travels at offset 12.
    EXPECT_EQ(GetBE32(server.requests(0)[0], 4), 0x1019u);
    EXPECT_EQ(GetBE32(server.requests(1)[0], 4), 0x1023u);
    EXPECT_EQ(GetBE32(server.requests(1)[0], 12), 3u);
}

}  // namespace
