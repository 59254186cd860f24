// The settings and lifecycle calls as exported calls in remote mode: which
// of them ask the server (only the domain and voice checks of the stores),
// what they store, and that a domain check stays bounded whatever count
// the server gives.
#include <gtest/gtest.h>

#include <cstring>

#include <vela/vela.h>

#include "remote_lib.h"

namespace vela_test {
namespace {

Bytes Domain(int32_t value) {
    Bytes b = Header(0x4019, 84);
    PutBE32(b, 16, static_cast<uint32_t>(value));
    return b;
}

int32_t SetDomain(const LibHarness &h, uintptr_t value) {
    return Bounded("Vela_SetParam", [&] { return VELA_FN(h, Vela_SetParam)(VELA_PARAM_DOMAIN, value); });
}

uint32_t Param(const LibHarness &h, int32_t index) {
    uint32_t v = 0xDEAD;
    EXPECT_EQ(Bounded("Vela_GetParam", [&] { return VELA_FN(h, Vela_GetParam)(index, &v); }), ERR_NONE);
    return v;
}

// A domain store asks for the count, then for the domains in turn until one
// has the value; other fields ask nothing.
TEST(RemoteSettingsCalls, DomainStoresAskTheServerAndReadsDoNot) {
    ScriptServer server({Query(CodeReply(0x4021, 2)), Query(Domain(1)), Query(Domain(2)),  // 2: listed second
                         Query(CodeReply(0x4021, 1)), Query(Domain(2))});                  // 3: not listed
    LibHarness h(RemoteCfg());
    ASSERT_TRUE(InitAt(h, server.port()));
    EXPECT_EQ(SetDomain(h, 2), ERR_NONE);
    EXPECT_EQ(SetDomain(h, 3), ERR_INVALIDSETTING);
    EXPECT_EQ(SetDomain(h, 32), ERR_INVALIDSETTING);  // above 31: nothing asked
    EXPECT_EQ(Param(h, VELA_PARAM_DOMAIN), 2u);
    EXPECT_EQ(Bounded("Vela_SetParam", [&] { return VELA_FN(h, Vela_SetParam)(VELA_PARAM_PITCH, 7); }), ERR_NONE);
    EXPECT_EQ(Param(h, VELA_PARAM_PITCH), 7u);
    EXPECT_EQ(Param(h, VELA_PARAM_TRYTIMES), 0u);
    EXPECT_EQ(Param(h, VELA_PARAM_IDLETIME), 1u);
    ASSERT_TRUE(server.WaitServed(5));
    EXPECT_EQ(server.accepted(), 5);
    const uint32_t sent[] = {0x1025, 0x1022, 0x1022, 0x1025, 0x1022};
    for (size_t i = 0; i < 5; ++i) {
        const auto req = server.requests(i);
        ASSERT_EQ(req.size(), 1u) << i;
        EXPECT_EQ(GetBE32(req[0], 4), sent[i]) << i;
    }
    EXPECT_EQ(GetBE32(server.requests(2)[0], 12), 1u);  // the second domain by index
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

// Domain values are 0..31, so a listing longer than 32 only repeats values:
// a server claiming two billion domains (and then answering nothing) is
// asked about 32 of them, by Vela_SetParam and by Vela_Set alike (whose
// voice check then takes one connection more).
TEST(RemoteSettingsCalls, DomainCheckAsksAboutAtMostOneDomainPerValue) {
    struct Store {
        const char *name;
        int32_t (*store)(const LibHarness &);
        int connections;
    };
    const Store stores[] = {
        {"Vela_SetParam", [](const LibHarness &h) { return SetDomain(h, 2); }, 33},
        {"Vela_Set",
         [](const LibHarness &h) {
             VelaConfig c;
             EXPECT_EQ(VELA_FN(h, Vela_Get)(&c), ERR_NONE);
             c.nDomain = 2;
             return Bounded("Vela_Set", [&] { return VELA_FN(h, Vela_Set)(&c); });
         },
         34},
    };
    for (const Store &st : stores) {
        SCOPED_TRACE(st.name);
        ScriptServer server({Query(CodeReply(0x4021, 0x7FFFFFFF))});
        LibHarness h(RemoteCfg());
        ASSERT_TRUE(InitAt(h, server.port()));
        EXPECT_EQ(st.store(h), ERR_INVALIDSETTING);
        ASSERT_TRUE(server.WaitServed(st.connections));
        EXPECT_EQ(server.accepted(), st.connections);
        EXPECT_EQ(Param(h, VELA_PARAM_DOMAIN), 0u);
        EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
    }
}

// The lifecycle calls that have nothing to forward leave the server alone.
TEST(RemoteSettingsCalls, LifecycleCallsContactNoServer) {
    ScriptServer server;
    LibHarness h(RemoteCfg());
    ASSERT_TRUE(h.loaded());
    const std::string path = ServerPath(server.port());
    ASSERT_EQ(VELA_FN(h, Vela_Init)(path.c_str()), ERR_NONE);
    EXPECT_EQ(Bounded("Vela_Init", [&] { return VELA_FN(h, Vela_Init)(path.c_str()); }), ERR_ALREADYINIT);
    EXPECT_EQ(Bounded("Vela_ReConfig", [&] { return VELA_FN(h, Vela_ReConfig)(); }), ERR_NONE);
    EXPECT_EQ(Bounded("Vela_PreLoad", [&] { return VELA_FN(h, Vela_PreLoad)("93A47B28-FE41-4E99-9458-7A781484A467"); }),
              ERR_NOVOICE);
    EXPECT_EQ(Bounded("Vela_LoadBalanceInit", [&] { return VELA_FN(h, Vela_LoadBalanceInit)(1, 2); }), 0);
    EXPECT_EQ(Bounded("Vela_LoadBalanceEnd", [&] { return VELA_FN(h, Vela_LoadBalanceEnd)(); }), 0);
    EXPECT_EQ(Bounded("Vela_GetStatus", [&] { return VELA_FN(h, Vela_GetStatus)(); }), PLAYSTATUS_IDLE);
    char id[40] = {};
    EXPECT_EQ(VELA_FN(h, Vela_GetParam)(VELA_PARAM_VOICEID, reinterpret_cast<uint32_t *>(id)), ERR_NONE);
    EXPECT_EQ(Bounded("Vela_End", [&] { return VELA_FN(h, Vela_End)(); }), ERR_NONE);  // one of two
    EXPECT_EQ(Bounded("Vela_End", [&] { return VELA_FN(h, Vela_End)(); }), ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_ReConfig)(), ERR_NOTINIT);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NOTINIT);
    EXPECT_EQ(server.accepted(), 0);
}

}  // namespace
}  // namespace vela_test
