// The catalogue queries and Vela_GetCounters as exported calls in remote
// mode, through a private library copy, one table row per call: each call
// against a server that answers correctly, one that answers with an error
// code (where the reply has one), one that sends another reply, one that
// closes without answering and one that refuses the connection.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <vela/vela.h>

#include "remote_lib.h"

namespace vela_test {
namespace {

// These 36 characters plus a terminator fit the 40-byte id buffer in FindVoice, and at offset 18
// they end at 54, inside the 58 bytes of Found.
constexpr const char *kVoice = "93A47B28-FE41-4E99-9458-7A781484A467";
// Codes the server puts in its replies. The rows pin what the caller gets for each: kInvalidParam
// becomes ERR_INVALIDPARAM in the attribute queries by index, kNotFound becomes ERR_RECEIVE in the
// lookups by id or value, and kNoVoice becomes ERR_NOVOICE.
constexpr uint32_t kInvalidParam = 0xA0010001u;
constexpr uint32_t kRefused = 0xA0020001u;
constexpr uint32_t kNotFound = 0xA0120001u;
constexpr uint32_t kNoVoice = 0xA0130001u;

// Copies no terminator and checks no bounds: the text ends only where the following bytes are
// already zero, and the offset plus the length must stay inside the reply.
void PutText(Bytes &b, size_t at, const char *text) { memcpy(&b[at], text, strlen(text)); }

// The code is little-endian in this reply, unlike the numbers after it and the codes in the
// builders below. Written the other way round, kInvalidParam (0xA0010001) would read as 0x010001A0
// and match no known code.
Bytes VoiceAttr(uint32_t codeLE) {
    Bytes b = Header(0x4012, 144);
    PutLE32(b, 12, codeLE);
    PutText(b, 16, "Alice");
    PutText(b, 48, kVoice);
    PutBE32(b, 88, 1);
    PutBE32(b, 92, 3);
    PutBE32(b, 96, 0x5);
    PutBE32(b, 100, 1033);
    PutText(b, 104, "Vendor");
    return b;
}

Bytes LangAttr(uint32_t code) {
    Bytes b = Header(0x4017, 340);
    PutBE32(b, 12, code);
    PutBE32(b, 16, 1033);
    PutText(b, 20, "English");
    PutText(b, 52, "English");
    PutText(b, 84, "en-US");
    return b;
}

Bytes DomainAttr(uint32_t code) {
    Bytes b = Header(0x4019, 84);
    PutBE32(b, 12, code);
    PutBE32(b, 16, 2);
    PutText(b, 20, "News");
    PutText(b, 52, "News");
    return b;
}

// Mixes byte orders: the code is big-endian, the answer little-endian, so an answer of 1 travels
// as 01 00 00 00.
Bytes Supported(uint32_t code, uint32_t answer) {
    Bytes b = Header(0x4013, 20);
    PutBE32(b, 12, code);
    PutLE32(b, 16, answer);
    return b;
}

Bytes Found(uint32_t code) {
    Bytes b = Header(0x4014, 58);
    PutBE32(b, 12, code);
    // The match value is two bytes, high byte first: 0 and 4 give the 4 that FindVoice expects.
    b[16] = 0;
    b[17] = 4;
    PutText(b, 18, kVoice);
    return b;
}

Bytes Counters(uint32_t code) {
    Bytes b = Header(0x4018, 20);
    PutBE32(b, 12, code);
    PutBE32(b, 16, 12);
    return b;
}

// One exported call; it checks what it filled in when it reports success.
using Call = std::function<int32_t(const LibHarness &)>;

// The expected results of one call, one per kind of answer. A reply of the wrong kind and a closed
// connection share the field failed, because the caller sees the same result for both. When coded
// is empty, that case is skipped and codedResult is not read.
struct Row {
    const char *name;
    uint32_t request;  // command sent
    Bytes answer;      // a correct reply
    int32_t answered;
    Bytes coded;  // a reply with an error code; empty when the reply has none
    int32_t codedResult;
    int32_t failed;   // another reply, no reply at all
    int32_t refused;  // the connection refused
    Call call;
};

int32_t VoiceAttribute(const LibHarness &h) {
    // Starts zeroed, and each value checked below is non-zero or non-empty, so a field the call
    // failed to fill cannot pass by chance. The checks are EXPECT because ASSERT needs a function
    // returning void.
    VelaVoiceAttribute a{};
    const int32_t rc = VELA_FN(h, Vela_GetVoiceAttribute)(0, &a);
    if (rc == ERR_NONE) {
        EXPECT_STREQ(a.szName, "Alice");
        EXPECT_STREQ(a.szVoiceID, kVoice);
        EXPECT_EQ(a.nGender, 1);
        EXPECT_EQ(a.nAge, 3);
        EXPECT_EQ(a.dwDomainMask, 5u);
        EXPECT_EQ(a.nLanguage, 1033);
        EXPECT_STREQ(a.szVendor, "Vendor");
    }
    return rc;
}

int32_t VoiceAttributeByID(const LibHarness &h) {
    VelaVoiceAttribute a{};
    const int32_t rc = VELA_FN(h, Vela_GetVoiceAttributeByID)(kVoice, &a);
    if (rc == ERR_NONE) {
        EXPECT_STREQ(a.szVoiceID, kVoice);
    }
    return rc;
}

int32_t FindVoice(const LibHarness &h) {
    char id[40] = {};
    uint16_t match = 0;
    const int32_t rc = VELA_FN(h, Vela_FindVoice)(1033, 1, -1, "Alice", -1, id, &match);
    if (rc == ERR_NONE) {
        EXPECT_STREQ(id, kVoice);
        EXPECT_EQ(match, 4);
    }
    return rc;
}

// Attr is deduced from the exported function's own signature, so the query by index and the query
// by value share one set of checks.
template <typename Attr>
int32_t Language(int32_t (*query)(int32_t, Attr *), int32_t arg) {
    Attr a{};
    const int32_t rc = query(arg, &a);
    if (rc == ERR_NONE) {
        EXPECT_EQ(a.nValue, 1033);
        EXPECT_STREQ(a.szEnglishName, "English");
        EXPECT_STREQ(a.szXMLLang, "en-US");
    }
    return rc;
}

template <typename Attr>
int32_t Domain(int32_t (*query)(int32_t, Attr *), int32_t arg) {
    Attr a{};
    const int32_t rc = query(arg, &a);
    if (rc == ERR_NONE) {
        EXPECT_EQ(a.nValue, 2);
        EXPECT_STREQ(a.szName, "News");
    }
    return rc;
}

int32_t GetCounters(const LibHarness &h) {
    uint32_t value = 0;
    const int32_t rc = VELA_FN(h, Vela_GetCounters)(&value);
    // The counter is checked for the error code too: the call must hand over the 12 from the reply
    // even while it returns the server's code.
    if (rc == ERR_NONE || rc == static_cast<int32_t>(kInvalidParam)) {
        EXPECT_EQ(value, 12u);
    }
    return rc;
}

// The failure values differ by call and have to be kept apart: the voice count reports -1, the
// language and domain counts report 0. The coded reply for Vela_IsVoiceSupported still carries an
// answer of 1 but expects 0, so the code must win over the answer.
std::vector<Row> Rows() {
    return {
        {"Vela_GetVoiceCount",
         0x1011,
         CodeReply(0x4011, 4),
         4,
         {},
         0,
         -1,
         -1,
         [](const LibHarness &h) { return VELA_FN(h, Vela_GetVoiceCount)(); }},
        {"Vela_GetLangCount",
         0x1024,
         CodeReply(0x4020, 3),
         3,
         {},
         0,
         0,
         0,
         [](const LibHarness &h) { return VELA_FN(h, Vela_GetLangCount)(); }},
        {"Vela_GetDomainCount",
         0x1025,
         CodeReply(0x4021, 2),
         2,
         {},
         0,
         0,
         0,
         [](const LibHarness &h) { return VELA_FN(h, Vela_GetDomainCount)(); }},
        {"Vela_GetVoiceAttribute", 0x1012, VoiceAttr(0), ERR_NONE, VoiceAttr(kInvalidParam), ERR_INVALIDPARAM,
         ERR_RECEIVE, ERR_SERVERREFUSED, VoiceAttribute},
        {"Vela_GetVoiceAttributeByID", 0x1018, VoiceAttr(0), ERR_NONE, VoiceAttr(kNotFound), ERR_RECEIVE, ERR_RECEIVE,
         ERR_SERVERREFUSED, VoiceAttributeByID},
        {"Vela_IsVoiceSupported", 0x1013, Supported(0, 1), 1, Supported(kNotFound, 1), 0, 0, 0,
         [](const LibHarness &h) { return VELA_FN(h, Vela_IsVoiceSupported)(kVoice); }},
        {"Vela_FindVoice", 0x1014, Found(0), ERR_NONE, Found(kNoVoice), ERR_NOVOICE, ERR_RECEIVE, ERR_SERVERREFUSED,
         FindVoice},
        {"Vela_GetLangAttribute", 0x1019, LangAttr(0), ERR_NONE, LangAttr(kInvalidParam), ERR_INVALIDPARAM, ERR_RECEIVE,
         ERR_SERVERREFUSED, [](const LibHarness &h) { return Language(VELA_FN(h, Vela_GetLangAttribute), 0); }},
        {"Vela_GetLangAttributeByValue", 0x1020, LangAttr(0), ERR_NONE, LangAttr(kNotFound), ERR_RECEIVE, ERR_RECEIVE,
         ERR_SERVERREFUSED,
         [](const LibHarness &h) { return Language(VELA_FN(h, Vela_GetLangAttributeByValue), 1033); }},
        {"Vela_GetDomainAttribute", 0x1022, DomainAttr(0), ERR_NONE, DomainAttr(kInvalidParam), ERR_INVALIDPARAM,
         ERR_RECEIVE, ERR_SERVERREFUSED,
         [](const LibHarness &h) { return Domain(VELA_FN(h, Vela_GetDomainAttribute), 1); }},
        {"Vela_GetDomainAttributeByValue", 0x1023, DomainAttr(0), ERR_NONE, DomainAttr(kNotFound), ERR_RECEIVE,
         ERR_RECEIVE, ERR_SERVERREFUSED,
         [](const LibHarness &h) { return Domain(VELA_FN(h, Vela_GetDomainAttributeByValue), 2); }},
        // The server's code comes back unchanged.
        {"Vela_GetCounters", 0x1021, Counters(0), ERR_NONE, Counters(kInvalidParam),
         static_cast<int32_t>(kInvalidParam), ERR_RECEIVE, ERR_SERVERREFUSED, GetCounters},
    };
}

// The ways a server answers one request, in the order a row tries them.
enum class Answer { Correct, Coded, Other, Closed, Refused };

// Builds two parallel lists, the scripts the server plays and the results expected, then makes the
// calls in that order. Connection i must belong to plan entry i, so each push to one list needs
// its partner in the other. The first row has no coded reply and takes connections 0 to 3; the
// second row starts at 4.
TEST(RemoteCatalogueCalls, EveryQueryAgainstEveryKindOfAnswer) {
    const std::vector<Row> rows = Rows();
    const Bytes other = CodeReply(0x4001, 0);  // a settings reply: never the one expected here
    std::vector<Script> scripts;
    struct Expected {
        const Row *row;
        Answer answer;
        int32_t result;
    };
    // Holds pointers into rows, which therefore must outlive it and stay unchanged.
    std::vector<Expected> plan;
    for (const Row &r : rows) {
        scripts.push_back(Query(r.answer));
        plan.push_back({&r, Answer::Correct, r.answered});
        if (!r.coded.empty()) {
            scripts.push_back(Query(r.coded));
            plan.push_back({&r, Answer::Coded, r.codedResult});
        }
        scripts.push_back(Query(other));
        plan.push_back({&r, Answer::Other, r.failed});
        // The request is read before closing, so the server still records it and the check for
        // exactly one request holds here as well.
        scripts.push_back({Send(ConnectReply()), Read(), CloseNow()});
        plan.push_back({&r, Answer::Closed, r.failed});
        // The refusal is a code in the connect reply, not a failed TCP connection, so it also uses
        // up a script and counts in accepted().
        scripts.push_back({Send(ConnectReply(kRefused)), ReadToEnd()});
        plan.push_back({&r, Answer::Refused, r.refused});
    }
    ScriptServer server(scripts);
    // TryTimes=0 in this configuration matters: a retry after a failed call would consume the next
    // script and shift all later results.
    LibHarness h(RemoteCfg());
    ASSERT_TRUE(InitAt(h, server.port()));
    for (size_t i = 0; i < plan.size(); ++i) {
        const Expected &e = plan[i];
        // The answer is printed as its enum number, 0 for Correct up to 4 for Refused.
        SCOPED_TRACE(std::string(e.row->name) + " answer " + std::to_string(static_cast<int>(e.answer)));
        EXPECT_EQ(Bounded(e.row->name, [&] { return e.row->call(h); }), e.result);
        // Waits until this connection's script has ended before its requests are read. A failure
        // stops the test, since later indices would no longer line up.
        ASSERT_TRUE(server.WaitServed(static_cast<int>(i) + 1));
        const std::vector<Bytes> req = server.requests(i);
        if (e.answer == Answer::Refused) {
            EXPECT_TRUE(req.empty());  // nothing is sent on a refused connection
        } else {
            ASSERT_EQ(req.size(), 1u);  // one request, no CMD_BYE
            EXPECT_EQ(GetBE32(req[0], 4), e.row->request);
        }
    }
    // Catches connections that no single step would notice, such as an extra attempt after the
    // last call.
    EXPECT_EQ(server.accepted(), static_cast<int>(plan.size()));
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

}  // namespace
}  // namespace vela_test
