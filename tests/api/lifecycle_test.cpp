// Vela_Init / Vela_End: reference counting, local and remote library paths,
// configuration and catalogue failures, the default voice, the busy end and
// the counters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue_fixture.h"
#include "session/remote_backend.h"

using namespace vela_test;

namespace {

// The remote backend when it is the installed one, else null.
const vela::RemoteBackend *RemoteBackendInstalled() {
    // dynamic_cast of a null pointer gives null, so the result is null both when the local backend
    // is installed and when none is.
    return dynamic_cast<const vela::RemoteBackend *>(vela::InstalledBackend());
}

// Each test gets a fresh object of this class. The tree and the log capture are members, so they
// exist before SetUp and outlive the reset in TearDown, while a VelaCfg declared in a test body is
// gone by then.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { ResetLibrary(); }
    // Runs even when a failed ASSERT leaves a test early, so a reference still held from Init does
    // not reach the next test.
    void TearDown() override { ResetLibrary(); }
    LibraryTree tree;
    LogCapture log;
};

TEST_F(Lifecycle, InitAndEndAreReferenceCounted) {
    VelaCfg cfg("LibPath4=" + tree.path() + "\n");
    EXPECT_EQ(vela::inner::Init(nullptr), ERR_NONE);
    EXPECT_EQ(vela::InstalledBackend(), &vela::LocalBackendInstance());
    // The second call answers ERR_ALREADYINIT but still takes a reference, so two End calls are
    // needed below. Both messages show the count before the change: 1 as the second Init comes in,
    // 2 as the first End does.
    EXPECT_EQ(vela::inner::Init(nullptr), ERR_ALREADYINIT);
    EXPECT_TRUE(log.Contains("_Vela_Init: Already Initialized, Current RefCount: 1"));
    EXPECT_EQ(vela::inner::End(), ERR_NONE);
    EXPECT_TRUE(log.Contains("_Vela_End: Not really ended, Current RefCount: 2"));
    EXPECT_TRUE(vela::IsInitialised());
    EXPECT_EQ(vela::InstalledBackend(), &vela::LocalBackendInstance());
    EXPECT_EQ(vela::inner::GetVoiceCount(), 8);
    EXPECT_EQ(vela::inner::End(), ERR_NONE);
    EXPECT_FALSE(vela::IsInitialised());
    EXPECT_EQ(vela::InstalledBackend(), nullptr);
    EXPECT_TRUE(vela::TheCatalogue().voices.empty());
    // One End too many is refused and leaves no trace in the count: the Init that follows answers
    // ERR_NONE, as a first one does.
    EXPECT_EQ(vela::inner::End(), ERR_NOTINIT);
    EXPECT_TRUE(log.Contains("_Vela_End: RefCount 0,  <= 0, "));
    // A later first initialisation builds the catalogue afresh.
    EXPECT_EQ(vela::inner::Init(nullptr), ERR_NONE);
    EXPECT_EQ(vela::inner::GetVoiceCount(), 8);
    EXPECT_TRUE(log.Contains("szAppName: " + tree.path()));
    EXPECT_TRUE(log.Contains("g_bRemote= 0"));
}

TEST_F(Lifecycle, LibraryPathChoosesLocalOrRemoteMode) {
    // The configured path is a good tree, so a case that wrongly fell back to it would initialise
    // locally and fail the checks on the result and the voices.
    VelaCfg cfg("LibPath4=" + tree.path() + "\n");
    struct Case {
        const char *path;
        int32_t result;
        int32_t remote;
    } cases[] = {
        {"C:\\tts", ERR_INVALIDPARAM, 0},  // a drive letter: local, and no catalogue there
        {"10.0.0.5:8000", ERR_NONE, 1},           {"10.0.0.5", ERR_INVALIDPARAM, 0},  // no colon: a local directory
        {"10.0.0.256:8000", ERR_INVALIDPARAM, 0}, {"10.0.0.5:70000", ERR_INVALIDPARAM, 0},
        {"10.0.0.5:", ERR_INVALIDPARAM, 0},       {"10.0.0.5:80x", ERR_INVALIDPARAM, 0},
        {"10.0.0:8000", ERR_INVALIDPARAM, 0},     {"10.0..5.1:8000", ERR_INVALIDPARAM, 0},
        {"10.0.0.5.6:8000", ERR_INVALIDPARAM, 0}, {"server.local:8000", ERR_INVALIDPARAM, 0},
        {"255.255.255.255:0", ERR_NONE, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Success here does not mean that a server answered: the accepted addresses only have to
        // be well-formed.
        EXPECT_EQ(vela::inner::Init(c.path), c.result);
        EXPECT_EQ(vela::InstalledBackend() != nullptr, c.result == ERR_NONE);
        EXPECT_EQ(RemoteBackendInstalled() != nullptr, c.remote != 0);
        EXPECT_EQ(vela::IsInitialised(), c.result == ERR_NONE);
        // Holds for both outcomes: remote mode loads no local voices, and a failed Init leaves
        // none behind.
        EXPECT_TRUE(vela::TheCatalogue().voices.empty());
        // An accepted case holds a reference; without the reset the next Init would answer
        // ERR_ALREADYINIT.
        ResetLibrary();
    }
    ASSERT_EQ(vela::inner::Init("10.0.0.5:8000"), ERR_NONE);
    const vela::RemoteBackend *remote = RemoteBackendInstalled();
    ASSERT_NE(remote, nullptr);
    EXPECT_STREQ(remote->server().szHost, "10.0.0.5");
    EXPECT_EQ(remote->server().nPort, 8000);
    // The first Vela_Init chose: a later one with a local path changes nothing.
    EXPECT_EQ(vela::inner::Init(tree.path().c_str()), ERR_ALREADYINIT);
    // Compares the pointer itself, so replacing the backend by an equal one would also fail.
    EXPECT_EQ(RemoteBackendInstalled(), remote);
    // Two calls, because the Init that answered ERR_ALREADYINIT counted too.
    EXPECT_EQ(vela::inner::End(), ERR_NONE);
    EXPECT_EQ(vela::inner::End(), ERR_NONE);
    EXPECT_EQ(vela::InstalledBackend(), nullptr);
}

TEST_F(Lifecycle, OneTrailingSeparatorIsDropped) {
    VelaCfg cfg("");
    for (const char *sep : {"/", "\\"}) {
        SCOPED_TRACE(sep);
        // ASSERT, because engines[0] below is only there once the catalogue has been loaded.
        ASSERT_EQ(vela::inner::Init((tree.path() + sep).c_str()), ERR_NONE);
        EXPECT_EQ(std::string(vela::G().szLibPath), tree.path());
        // The engine path is joined to the library path with its own "/", so a separator that was
        // kept would show up here doubled.
        EXPECT_EQ(std::string(vela::TheCatalogue().engines[0].szLibPath), tree.path() + "/voices/eng/tts_4010.so");
        ResetLibrary();
    }
}

TEST_F(Lifecycle, ArgumentPathOverridesTheConfiguredOne) {
    TempDir empty;
    // The configured directory exists but holds no catalogue, so Init can succeed only through its
    // argument.
    VelaCfg cfg("LibPath4=" + empty.path() + "\n");
    EXPECT_EQ(vela::inner::Init(nullptr), ERR_INVALIDPARAM);
    EXPECT_TRUE(log.Contains("Init: Use LibPath From Registry: " + empty.path()));
    // A failed Init takes no reference. That is why the next call counts as a first one and
    // answers ERR_NONE without a reset in between.
    EXPECT_EQ(vela::G().nRefCount, 0);
    EXPECT_EQ(vela::inner::Init(tree.path().c_str()), ERR_NONE);
}

TEST_F(Lifecycle, MissingConfigurationFileFailsInit) {
    // No VelaCfg is created in this test, so there is no configuration to open. A good path as
    // argument does not make up for that.
    EXPECT_EQ(vela::inner::Init(tree.path().c_str()), ERR_CONFIGFILE);
    EXPECT_TRUE(log.Contains("Init: Open Vela.cfg failed: 47"));
    EXPECT_FALSE(vela::IsInitialised());
    EXPECT_EQ(vela::G().nRefCount, 0);
}

TEST_F(Lifecycle, IncompleteCatalogueIsClearedAndRefused) {
    VelaCfg cfg("");
    // Languages and domains but no voice that can be read.
    TempDir dir;
    LibraryTree::Place(std::string(VELA_CATALOGUE_FIXTURES) + "/lib/_Define_/languages.lid", "_Define_/languages.lid",
                       dir.path());
    LibraryTree::Place(std::string(VELA_CATALOGUE_FIXTURES) + "/lib/_Define_/domains.did", "_Define_/domains.did",
                       dir.path());
    EXPECT_EQ(vela::inner::Init(dir.path().c_str()), ERR_INVALIDPARAM);
    // The language file was in place, so the empty list shows that a refused Init also drops what
    // it had already loaded.
    EXPECT_TRUE(vela::TheCatalogue().languages.empty());
    EXPECT_FALSE(vela::IsInitialised());
    EXPECT_EQ(vela::inner::End(), ERR_NOTINIT);
}

TEST_F(Lifecycle, ResourceLanguageComesFromTheConfiguration) {
    VelaCfg cfg("LibPath4=" + tree.path() + "\nLang=1033\n");
    ASSERT_EQ(vela::inner::Init(nullptr), ERR_NONE);
    EXPECT_EQ(vela::inner::GetLangCount(), 2);
    VelaLanguageAttribute attr;
    // Lang and the value looked up are independent: 2052 picks the entry, Lang=1033 the language
    // its name is given in.
    ASSERT_EQ(vela::inner::GetLangAttributeByValue(2052, &attr), ERR_NONE);
    EXPECT_STREQ(attr.szName, "Chinese (Simplified)");
}

TEST_F(Lifecycle, UnknownDefaultVoiceIsReplacedByTheFirstVoice) {
    // A well-formed ID that the catalogue lacks and a text that is no ID at all end the same way,
    // with the first voice.
    struct Case {
        const char *cfgVoice;
        const char *expected;
    } cases[] = {
        {"", "93A47B28-FE41-4E99-9458-7A781484A467"},  // the built-in default is in the catalogue
        {"VoiceID=C0000000-0000-0000-0000-000000000000\n", "A0000000-0000-0000-0000-000000000001"},
        {"VoiceID=not a voice\n", "A0000000-0000-0000-0000-000000000001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cfgVoice);
        // Written anew in each round and before Init, which reads it. The reset at the end of the
        // round makes the next Init a first one.
        VelaCfg cfg("LibPath4=" + tree.path() + "\n" + c.cfgVoice);
        ASSERT_EQ(vela::inner::Init(nullptr), ERR_NONE);
        EXPECT_STREQ(vela::G().config.VoiceID, c.expected);
        ResetLibrary();
    }
}

TEST_F(Lifecycle, LastEndWaitsForOpenSessions) {
    VelaCfg cfg("LibPath4=" + tree.path() + "\n");
    // Starts at 99 so that the 0 expected after Init must have been written by the call.
    uint32_t counters = 99;
    EXPECT_EQ(vela::inner::GetCounters(&counters), ERR_NOTINIT);
    ASSERT_EQ(vela::inner::Init(nullptr), ERR_NONE);
    EXPECT_EQ(vela::inner::GetCounters(&counters), ERR_NONE);
    EXPECT_EQ(counters, 0u);
    // Raises the count directly, with no session opened; End looks at this counter.
    vela::SessionCounterAdd(1);
    EXPECT_EQ(vela::inner::GetCounters(&counters), ERR_NONE);
    EXPECT_EQ(counters, 1u);
    // The refused End keeps the reference and the catalogue, so the caller can repeat it. Once the
    // counter is back at 0, a single End brings nRefCount from 1 to 0.
    EXPECT_EQ(vela::inner::End(), ERR_BUSY);
    EXPECT_TRUE(vela::IsInitialised());
    EXPECT_EQ(vela::inner::GetVoiceCount(), 8);
    vela::SessionCounterAdd(-1);
    EXPECT_EQ(vela::inner::End(), ERR_NONE);
    EXPECT_EQ(vela::G().nRefCount, 0);
}

TEST_F(Lifecycle, BundledVoiceDirectoryInitialises) {
    // The build tree's copy: voice definitions naming the engine built here.
    const std::string shareDir = std::string(VELA_BINARY_DIR) + "/share/vela";
    // Both rounds expect the same counts and the same voice name: the resource language does not
    // change which entries are loaded.
    for (const char *lang : {"", "Lang=1033\n"}) {
        SCOPED_TRACE(lang);
        VelaCfg cfg(lang);
        ASSERT_EQ(vela::inner::Init(shareDir.c_str()), ERR_NONE);
        EXPECT_FALSE(log.Contains("Parse Error"));
        // 24 espeak-ng voices and 4 Flite voices.
        EXPECT_EQ(vela::inner::GetVoiceCount(), 28);
        EXPECT_EQ(vela::inner::GetLangCount(), 12);
        EXPECT_EQ(vela::inner::GetDomainCount(), 4);
        EXPECT_EQ(vela::TheCatalogue().engines.size(), 2u);
        // The default voice is the Mandarin female one and serves the general domain.
        EXPECT_STREQ(vela::G().config.VoiceID, "93A47B28-FE41-4E99-9458-7A781484A467");
        // Room for the 36 characters of an ID and its terminator.
        char id[40];
        uint16_t level = 0;
        // The -1 for gender does not narrow the search: the voice found has nGender 0.
        ASSERT_EQ(vela::inner::FindVoice(2052, -1, -1, "", 0, id, &level), ERR_NONE);
        EXPECT_STREQ(id, "93A47B28-FE41-4E99-9458-7A781484A467");
        EXPECT_EQ(level, 4);
        VelaVoiceAttribute attr;
        ASSERT_EQ(vela::inner::GetVoiceAttributeByID(id, &attr), ERR_NONE);
        EXPECT_STREQ(attr.szName, "Mandarin Female");
        EXPECT_EQ(attr.nGender, 0);
        // The path is compared as text, with its ".." parts unresolved. From share/vela/voices,
        // three steps up lead to the build directory, and from there to engines/espeak.
        EXPECT_EQ(std::string(attr.szDLLName), shareDir + "/voices/../../../engines/espeak/libvela_espeak.so");
        EXPECT_EQ(vela::LanguageValueByTag(vela::TheCatalogue(), "yue"), 3076);
        ResetLibrary();
    }
}

TEST_F(Lifecycle, RemoteModeAnswersAsForAnUnreachableServer) {
    VelaCfg cfg("");
    // Init succeeds although nothing can be reached; the failure only shows in the queries below.
    ASSERT_EQ(vela::inner::Init("127.0.0.1:1"), ERR_NONE);
    EXPECT_TRUE(log.Contains("g_bRemote= 1"));
    // One connection attempt per query: nobody listens on port 1.
    vela::G().config.nTryTimes = 0;
    VelaVoiceAttribute voice;
    VelaLanguageAttribute lang;
    VelaDomainAttribute domain;
    char id[40];
    uint32_t counters = 0;
    // The count calls have no separate error result. An unreachable server gives -1 for voices but
    // 0 for languages and domains, which looks the same as an empty list.
    EXPECT_EQ(vela::inner::GetVoiceCount(), -1);
    EXPECT_EQ(vela::inner::GetLangCount(), 0);
    EXPECT_EQ(vela::inner::GetDomainCount(), 0);
    EXPECT_EQ(vela::inner::GetVoiceAttribute(0, &voice), ERR_CONNECT);
    EXPECT_EQ(vela::inner::GetVoiceAttributeByID("93A47B28-FE41-4E99-9458-7A781484A467", &voice), ERR_CONNECT);
    EXPECT_EQ(vela::inner::GetLangAttribute(0, &lang), ERR_CONNECT);
    EXPECT_EQ(vela::inner::GetLangAttributeByValue(2052, &lang), ERR_CONNECT);
    EXPECT_EQ(vela::inner::GetDomainAttribute(0, &domain), ERR_CONNECT);
    EXPECT_EQ(vela::inner::GetDomainAttributeByValue(0, &domain), ERR_CONNECT);
    EXPECT_EQ(vela::inner::FindVoice(-1, -1, -1, "", -1, id, nullptr), ERR_CONNECT);
    // A yes-or-no answer has no room for ERR_CONNECT, so a failed connection reads as "not
    // supported".
    EXPECT_EQ(vela::inner::IsVoiceSupported("93A47B28-FE41-4E99-9458-7A781484A467"), 0);
    EXPECT_EQ(vela::inner::GetCounters(&counters), ERR_CONNECT);
    // End succeeds even though GetCounters has just failed with ERR_CONNECT, so shutting down does
    // not depend on the server answering.
    EXPECT_EQ(vela::inner::End(), ERR_NONE);
}

}  // namespace
