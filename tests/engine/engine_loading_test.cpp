// Engine start and voice take/release against the real test engine builds:
// version refusal, missing entry points, call order, Init once per engine,
// reference counts and their log lines, unloading at the end and forgetting
// what was left.
#include <string>

#include "session_fixture.h"

namespace vela_test {
namespace {

// Cuts at the last slash and drops it, giving the form in which Init is expected to receive its
// directory. A path without a slash comes back whole, because rfind gives npos.
std::string DirOf(const std::string &path) { return path.substr(0, path.rfind('/')); }

TEST(PackEngineVersion, KeepsTheLowByteOfEachPart) {
    struct Case {
        uint32_t major, minor, build, revision, packed;
        bool accepted;
    };
    const Case cases[] = {
        {4, 0, 1, 0, 0x04000100u, true},        {4, 0, 0, 9, 0x04000009u, false}, {260, 0, 1, 0, 0x04000100u, true},
        {3, 255, 255, 255, 0x03FFFFFFu, false}, {5, 1, 2, 3, 0x05010203u, true},  {0, 0, 0, 0, 0u, false},
    };
    for (const Case &c : cases) {
        const uint32_t packed = vela::PackEngineVersion(c.major << 16 | c.minor, c.build << 16 | c.revision);
        EXPECT_EQ(packed, c.packed) << c.major << "." << c.minor << "." << c.build << "." << c.revision;
        EXPECT_EQ(packed >= TTSENGINE_INTERFACE_VERSION, c.accepted);
    }
}

using EngineLoading = SessionFixture;

// Taking Anna already tells the engine about Bert, since the information calls cover the voices of
// the engine and must come before Init. Taking Bert afterwards only raises his count and adds no
// call.
TEST_F(EngineLoading, TwoVoicesOfOneEngineStartItOnceAfterTheInformationCalls) {
    const int32_t e = AddEngine(VELA_TEST_ENGINE);
    const int32_t a = AddVoice(kVoiceA, "Anna", e, "block=4");
    const int32_t b = AddVoice(kVoiceB, "Bert", e, "samples=8");
    // Both start at -1, which is no valid index, so the checks below show that VoiceInit really
    // wrote the engine's index.
    int32_t engineA = -1, engineB = -1;
    ASSERT_TRUE(vela::VoiceInit(a, &engineA));
    ASSERT_TRUE(vela::VoiceInit(b, &engineB));
    EXPECT_EQ(engineA, e);
    EXPECT_EQ(engineB, e);
    EXPECT_EQ(LoadRef(a), 1);
    EXPECT_EQ(LoadRef(b), 1);

    // The whole call record is compared, order included, so a second Init or a repeated
    // SetVoiceInfo would fail the test as surely as a missing one.
    const std::vector<std::string> expected = {
        std::string("SetVoiceInfo ") + kVoiceA + " block=4",
        std::string("SetVoiceInfo ") + kVoiceB + " samples=8",
        "SetDomainInfo 0 General",
        "SetDomainInfo 3 News",
        "Init " + DirOf(VELA_TEST_ENGINE) + " 04000100",
    };
    EXPECT_EQ(engine().Calls(), expected);
    EXPECT_TRUE(LogHas(std::string("EngineInit: Engine Loaded Success! EngineDLL: ") + VELA_TEST_ENGINE + "\n"));
    EXPECT_TRUE(LogHas(std::string("VoiceInit: {") + kVoiceB + "} Voice is Loaded Success!\n"));
}

// Anna is taken twice and Bert once. The log lines checked along the way tell apart a count that
// merely drops, a voice that is freed while its engine is still used, and the end of the last use.
TEST_F(EngineLoading, CountsRiseAndFallWithTheirLogLines) {
    const int32_t e = AddEngine(VELA_TEST_ENGINE);
    const int32_t a = AddVoice(kVoiceA, "Anna", e);
    const int32_t b = AddVoice(kVoiceB, "Bert", e);
    ASSERT_TRUE(vela::VoiceInit(a, nullptr));
    ASSERT_TRUE(vela::VoiceInit(a, nullptr));
    EXPECT_TRUE(LogHas(std::string("VoiceInit: {") + kVoiceA + "} Alreay inited!\n"));
    ASSERT_TRUE(vela::VoiceInitByGuid(Guid(kVoiceB), nullptr));

    vela::VoiceEnd(a);
    EXPECT_EQ(LoadRef(a), 1);
    EXPECT_TRUE(LogHas(std::string("VoiceEnd: {") + kVoiceA + "} RefCount is 1, not ended\n"));
    // Anna goes from 1 to 0, but Bert's count of 1 still holds the engine, so the EngineEnd line
    // names Bert, the voice in use, and not the one being ended.
    vela::VoiceEnd(a);
    EXPECT_EQ(LoadRef(a), 0);
    EXPECT_TRUE(LogHas(std::string("EngineEnd: {") + kVoiceB +
                       "} still used, Engine is Not Ended! EngineDLL: " + VELA_TEST_ENGINE + "\n"));
    EXPECT_TRUE(LogHas(std::string("VoiceEnd: {") + kVoiceA + "} Voice is Freed Success!\n"));

    // Bert was taken once, so this brings him to 0 and no voice uses the engine any more. The
    // VoiceEnd that follows is one too many and is expected to log that the count is already 0.
    vela::VoiceEndByGuid(Guid(kVoiceB));
    EXPECT_TRUE(LogHas(std::string("EngineEnd: Engine is Freed Success! EngineDLL: ") + VELA_TEST_ENGINE + "\n"));
    vela::VoiceEnd(b);
    EXPECT_TRUE(LogHas(std::string("VoiceEnd: {") + kVoiceB + "} RefCount is already 0\n"));
    vela::VoiceEndByGuid(Guid(kUnknownVoice));  // nothing happens

    // The engine stays started: taking a voice again does not call Init again.
    ASSERT_TRUE(vela::VoiceInit(a, nullptr));
    // bStarted outlives the fall of the counts to zero, and that is what spares the engine a
    // second Init here.
    EXPECT_EQ(engine().Calls("Init ").size(), 1u);
    EXPECT_TRUE(vela::LoadedEngineState(e).bStarted);
}

// Each case fails at a different point of loading, yet all must end alike: count 0, no library
// handle, engine not started, and one line from EngineInit followed by one from VoiceInit.
TEST_F(EngineLoading, RefusedEnginesLeaveNothingLoaded) {
    struct Case {
        const char *path;
        uint32_t ms, ls;
        std::string line;
    };
    const std::string missing = dir_.file("no-such-engine.so");
    const Case cases[] = {
        {VELA_TEST_ENGINE_OLD, 0x00040000, 0x00000009,
         std::string("EngineInit: Engine {") + VELA_TEST_ENGINE_OLD +
             "} Version is too low: 4000009 (Needed: 4000100)!\n"},
        {VELA_TEST_ENGINE, 0x00030000 | 255, 0x00FF00FF,
         std::string("EngineInit: Engine {") + VELA_TEST_ENGINE + "} Version is too low: 3ffffff (Needed: 4000100)!\n"},
        {VELA_TEST_ENGINE_NOEND, 0x00040000, 0x00010000,
         std::string("EngineInit: ") + VELA_TEST_ENGINE_NOEND + " Some Proc Addresses are Not Found!\n"},
        {missing.c_str(), 0x00040000, 0x00010000, "EngineInit: LoadLibray " + missing + " Error, Error Code 0x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const int32_t e = AddEngine(c.path, c.ms, c.ls);
        // Compares pointers, not text. This works because the table holds this very c_str() of a
        // const string that outlives the loop.
        const int32_t v = AddVoice(c.path == missing.c_str() ? kVoiceC : kVoiceA, "Refused", e);
        EXPECT_FALSE(vela::VoiceInit(v, nullptr));
        EXPECT_EQ(LoadRef(v), 0);
        EXPECT_TRUE(LogHas(c.line));
        char id[40];
        vela::FormatGuidText(vela::TheCatalogue().voices[v]->guid, id);
        EXPECT_TRUE(LogHas(std::string("VoiceInit: {") + id + "} EngineInit Error! EngineDLL: " + c.path + "\n"));
        const vela::LoadedEngine loaded = vela::LoadedEngineState(e);
        // For the engine without its full set of entry points the file itself can be opened, so a
        // null handle here means it was closed again after the lookup failed.
        EXPECT_EQ(loaded.hLibrary, nullptr);
        EXPECT_FALSE(loaded.bStarted);
        // Empties the catalogue so that the next case, which may use the same voice GUID, does not
        // meet the engine and voice entered here.
        vela::TheCatalogue() = vela::Catalogue();
    }
    // 260.0.1.0 counts as 4.0.1.0.
    const int32_t e = AddEngine(VELA_TEST_ENGINE, 260u << 16, 1u << 16);
    EXPECT_TRUE(vela::VoiceInit(AddVoice(kVoiceA, "Anna", e), nullptr));
}

// The failed Init must not leave the engine half started. The second take therefore repeats the
// whole sequence, and SetVoiceInfo and Init each show up twice.
TEST_F(EngineLoading, FailedInitReleasesTheLibraryAndTheNextTakeTriesAgain) {
    const int32_t e = AddEngine(VELA_TEST_ENGINE);
    const int32_t a = AddVoice(kVoiceA, "Anna", e, "fail-init");
    EXPECT_FALSE(vela::VoiceInit(a, nullptr));
    EXPECT_TRUE(LogHas(std::string("EngineInit: TTSENGINE_Init Error: 99! EngineDLL: ") + VELA_TEST_ENGINE + "\n"));
    EXPECT_EQ(vela::LoadedEngineState(e).hLibrary, nullptr);
    EXPECT_FALSE(vela::VoiceInit(a, nullptr));
    EXPECT_EQ(engine().Calls("Init ").size(), 2u);
    EXPECT_EQ(engine().Calls("SetVoiceInfo ").size(), 2u);
    EXPECT_EQ(LoadRef(a), 0);
}

// The voice entry exists but points at engine 5 while one engine was added, so the fault is found
// on the way from voice to engine. The other calls pass indexes just past the end, far outside or
// negative, and the two End calls must simply return.
TEST_F(EngineLoading, BadIndexesAreRefused) {
    const int32_t e = AddEngine(VELA_TEST_ENGINE);
    const int32_t v = AddVoice(kVoiceA, "Anna", 5);
    EXPECT_FALSE(vela::VoiceInit(v, nullptr));
    EXPECT_TRUE(LogHas(std::string("VoiceInit: {") + kVoiceA + "} Engine Index 5 Error!\n"));
    EXPECT_FALSE(vela::VoiceInit(7, nullptr));
    EXPECT_FALSE(vela::VoiceInit(-1, nullptr));
    EXPECT_FALSE(vela::VoiceInitByGuid(Guid(kUnknownVoice), nullptr));
    EXPECT_FALSE(vela::EngineInit(e + 1));
    EXPECT_FALSE(vela::EngineInit(-1));
    vela::VoiceEnd(9);
    vela::EngineEnd(9);
}

TEST_F(EngineLoading, EndOfAllReleasesEachVoiceOnceAndUnloadsEngines) {
    const int32_t e = AddEngine(VELA_TEST_ENGINE);
    const int32_t a = AddVoice(kVoiceA, "Anna", e);
    const int32_t b = AddVoice(kVoiceB, "Bert", e);
    ASSERT_TRUE(vela::VoiceInit(a, nullptr));
    ASSERT_TRUE(vela::VoiceInit(b, nullptr));
    ASSERT_TRUE(vela::VoiceInit(b, nullptr));
    vela::VoiceEndAll();
    EXPECT_EQ(LoadRef(a), 0);
    // Bert's remaining count does not keep the engine: VoiceEndAll unloads it all the same.
    EXPECT_EQ(LoadRef(b), 1);  // taken twice, released once
    const vela::LoadedEngine loaded = vela::LoadedEngineState(e);
    EXPECT_EQ(loaded.hLibrary, nullptr);
    // The call table must be emptied with the library, since a pointer kept from it would lead
    // into unloaded code.
    EXPECT_EQ(loaded.calls.pfnSessionGetData(), nullptr);
    EXPECT_FALSE(loaded.bStarted);

    // The real end then forgets the counts left over: the next start of the
    // library takes the voice afresh and starts its engine again.
    vela::DestroyVoiceLock();
    vela::CreateVoiceLock();
    EXPECT_EQ(LoadRef(b), 0);
    ASSERT_TRUE(vela::VoiceInit(b, nullptr));
    // Bert is taken three times in all, but the second take found him loaded. Only the first and
    // this last one log a load, and each of them needed an Init, as the unloading had cleared
    // bStarted.
    EXPECT_EQ(LogCount(std::string("VoiceInit: {") + kVoiceB + "} Voice is Loaded Success!\n"), 2u);
    EXPECT_EQ(engine().Calls("Init ").size(), 2u);
}

}  // namespace
}  // namespace vela_test
