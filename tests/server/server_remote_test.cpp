// The library in remote mode against a real vela-server gives what local
// mode gives: the same catalogue records, the same audio, callbacks, files
// and playback.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "server_client.h"

namespace vela_test {
namespace {

// One server and one local and one remote library copy for the suite.
class ServerRemote : public ::testing::Test {
protected:
    // All three objects exist before the first ASSERT, which returns from the function on failure:
    // TearDownTestSuite dereferences the pointers even then. The remote copy is initialised after
    // the server has started, because its port is not known earlier.
    static void SetUpTestSuite() {
        server_ = new ServerProcess();
        local_ = new LibHarness(LocalCfg());
        remote_ = new LibHarness(RemoteCfg());
        ASSERT_TRUE(server_->started());
        ASSERT_TRUE(InitAt(*local_, VoiceDir()));
        ASSERT_TRUE(InitAt(*remote_, server_->address()));
    }
    static void TearDownTestSuite() {
        VELA_FN(*local_, Vela_End)();
        VELA_FN(*remote_, Vela_End)();
        delete server_;
        // The copies stay loaded until the process ends; their files go.
        delete local_;
        delete remote_;
    }
    // Static, because gtest makes a new fixture object for each test while these live for the
    // whole suite. The tests therefore share one server and its worker, and a session left open by
    // one would show in the counters another reads.
    static ServerProcess *server_;
    static LibHarness *local_;
    static LibHarness *remote_;
};
ServerProcess *ServerRemote::server_ = nullptr;
LibHarness *ServerRemote::local_ = nullptr;
LibHarness *ServerRemote::remote_ = nullptr;

// Voice records agree in every field the protocol carries (szDLLName says
// the server's side, nVersion stays as the caller had it).
void ExpectSameVoice(const VelaVoiceAttribute &l, const VelaVoiceAttribute &r, const std::string &what) {
    // r must be the remote record: the last check wants the fixed text found there instead of a
    // library name. EXPECT lets the comparison go on, so one run shows every field that differs.
    EXPECT_STREQ(l.szName, r.szName) << what;
    EXPECT_STREQ(l.szVoiceID, r.szVoiceID) << what;
    EXPECT_EQ(l.nGender, r.nGender) << what;
    EXPECT_EQ(l.nAge, r.nAge) << what;
    EXPECT_EQ(l.dwDomainMask, r.dwDomainMask) << what;
    EXPECT_EQ(l.nLanguage, r.nLanguage) << what;
    EXPECT_STREQ(l.szVendor, r.szVendor) << what;
    EXPECT_EQ(l.dwVersionMS, r.dwVersionMS) << what;
    EXPECT_EQ(l.dwVersionLS, r.dwVersionLS) << what;
    EXPECT_STREQ(r.szDLLName, "DLL on Server side.") << what;
}

TEST_F(ServerRemote, EveryQueryGivesTheLocalRecords) {
    const LibHarness &l = *local_, &r = *remote_;
    const int32_t voices = VELA_FN(l, Vela_GetVoiceCount)();
    ASSERT_GT(voices, 0);
    EXPECT_EQ(VELA_FN(r, Vela_GetVoiceCount)(), voices);
    // Runs from -1 to the count itself: with 3 voices that is -1, 0, 1, 2, 3, where the first and
    // the last lie outside the catalogue and must give the same result code in both modes.
    for (int32_t i = -1; i <= voices; ++i) {
        VelaVoiceAttribute lv{}, rv{};
        const int32_t lrc = VELA_FN(l, Vela_GetVoiceAttribute)(i, &lv);
        EXPECT_EQ(VELA_FN(r, Vela_GetVoiceAttribute)(i, &rv), lrc) << "voice " << i;
        if (lrc != ERR_NONE) continue;
        ExpectSameVoice(lv, rv, "voice " + std::to_string(i));
        // The ID comes from the local record, so this lookup also shows that both sides use the
        // same IDs.
        VelaVoiceAttribute byId{};
        ASSERT_EQ(VELA_FN(r, Vela_GetVoiceAttributeByID)(lv.szVoiceID, &byId), ERR_NONE);
        ExpectSameVoice(lv, byId, std::string("by ID ") + lv.szVoiceID);
        EXPECT_EQ(VELA_FN(r, Vela_IsVoiceSupported)(lv.szVoiceID), 1) << lv.szVoiceID;
    }
    const char *unknown = "00000000-1111-2222-3333-444444444444";
    EXPECT_EQ(VELA_FN(r, Vela_IsVoiceSupported)(unknown), VELA_FN(l, Vela_IsVoiceSupported)(unknown));
    VelaVoiceAttribute none{};
    EXPECT_EQ(VELA_FN(r, Vela_GetVoiceAttributeByID)(unknown, &none),
              VELA_FN(l, Vela_GetVoiceAttributeByID)(unknown, &none));

    const int32_t langs = VELA_FN(l, Vela_GetLangCount)();
    ASSERT_GT(langs, 0);
    EXPECT_EQ(VELA_FN(r, Vela_GetLangCount)(), langs);
    for (int32_t i = 0; i <= langs; ++i) {
        VelaLanguageAttribute la{}, ra{};
        const int32_t lrc = VELA_FN(l, Vela_GetLangAttribute)(i, &la);
        EXPECT_EQ(VELA_FN(r, Vela_GetLangAttribute)(i, &ra), lrc) << "language " << i;
        if (lrc != ERR_NONE) continue;
        // Whole structs are compared here, unlike the voice records, where szDLLName differs
        // between the modes.
        EXPECT_EQ(memcmp(&la, &ra, sizeof la), 0) << "language " << i;
        VelaLanguageAttribute byValue{};
        ASSERT_EQ(VELA_FN(r, Vela_GetLangAttributeByValue)(la.nValue, &byValue), ERR_NONE);
        EXPECT_EQ(memcmp(&la, &byValue, sizeof la), 0) << "language value " << la.nValue;
    }
    const int32_t domains = VELA_FN(l, Vela_GetDomainCount)();
    ASSERT_GT(domains, 0);
    EXPECT_EQ(VELA_FN(r, Vela_GetDomainCount)(), domains);
    for (int32_t i = 0; i <= domains; ++i) {
        VelaDomainAttribute ld{}, rd{};
        const int32_t lrc = VELA_FN(l, Vela_GetDomainAttribute)(i, &ld);
        EXPECT_EQ(VELA_FN(r, Vela_GetDomainAttribute)(i, &rd), lrc) << "domain " << i;
        if (lrc != ERR_NONE) continue;
        EXPECT_EQ(memcmp(&ld, &rd, sizeof ld), 0) << "domain " << i;
        VelaDomainAttribute byValue{};
        ASSERT_EQ(VELA_FN(r, Vela_GetDomainAttributeByValue)(ld.nValue, &byValue), ERR_NONE);
        EXPECT_EQ(memcmp(&ld, &byValue, sizeof ld), 0) << "domain value " << ld.nValue;
    }

    struct Find {
        int32_t nLanguage, nGender, nAge;
        const char *szName;
        int32_t nDomain;
    };
    // A search that finds nothing is as good a case as a hit: the codes must agree either way, and
    // the ID and the number beside it are compared only after a hit.
    const Find finds[] = {
        {2052, 0, 3, nullptr, 0},        {1033, 1, 3, nullptr, 0}, {1031, 0, 0, nullptr, 0},
        {0, 0, 0, "English US Male", 0}, {3082, 2, 4, nullptr, 1}, {9999, 0, 0, nullptr, 0},
    };
    for (const Find &f : finds) {
        // 40 bytes hold an ID in the form of unknown above, 36 characters, with its terminator.
        char lid[40] = {}, rid[40] = {};
        uint16_t lm = 0, rm = 0;
        const int32_t lrc = VELA_FN(l, Vela_FindVoice)(f.nLanguage, f.nGender, f.nAge, f.szName, f.nDomain, lid, &lm);
        EXPECT_EQ(VELA_FN(r, Vela_FindVoice)(f.nLanguage, f.nGender, f.nAge, f.szName, f.nDomain, rid, &rm), lrc)
            << "find language " << f.nLanguage;
        if (lrc != ERR_NONE) continue;
        EXPECT_STREQ(lid, rid) << "find language " << f.nLanguage;
        EXPECT_EQ(lm, rm) << "find language " << f.nLanguage;
    }
}

// espeak-ng carries state from one synthesis to the next inside a process,
// so only the first session of a fresh process is compared byte for byte.
TEST_F(ServerRemote, FirstSessionOfAFreshServerMatchesAFreshLocalProcessInEveryFormat) {
    for (int format = 0; format < FORMAT_COUNT; ++format) {
        // Made inside the loop, so each format meets a server with no session behind it. RunSpeak
        // gives the local side a process of its own for the same reason.
        ServerProcess fresh;
        ASSERT_TRUE(fresh.started());
        const SpeakRun remote = RunSpeak(fresh.address(), format, ShortText());
        const SpeakRun local = RunSpeak(VoiceDir(), format, ShortText());
        ASSERT_EQ(local.status, 0) << local.out;
        ASSERT_EQ(remote.status, 0) << remote.out;
        ASSERT_FALSE(local.audio.empty());
        EXPECT_EQ(remote.audio.size(), local.audio.size()) << "format " << format;
        // A plain comparison in EXPECT_TRUE, because EXPECT_EQ would print both audio strings on
        // failure.
        EXPECT_TRUE(remote.audio == local.audio) << "format " << format << ": audio differs";
    }
}

TEST_F(ServerRemote, LaterSessionsMatchLocalOnesByLengthAndEnergy) {
    // Later rounds start from the state the earlier ones left in both processes, so length and
    // loudness are compared instead of bytes.
    for (int round = 0; round < 3; ++round) {
        Pull l(*local_, LongText(), FORMAT_DEFAULT, Utf8Settings(*local_));
        Pull r(*remote_, LongText(), FORMAT_DEFAULT, Utf8Settings(*remote_));
        ASSERT_EQ(l.startResult, ERR_NONE);
        ASSERT_EQ(r.startResult, ERR_NONE);
        ASSERT_EQ(l.Rest(), ERR_NONE);
        ASSERT_EQ(r.Rest(), ERR_NONE);
        const double ls = double(l.audio.size()), rs = double(r.audio.size());
        // A ratio makes the tolerance independent of the length: against 1000000 local bytes the
        // remote side may have 980000 to 1020000.
        EXPECT_NEAR(rs / ls, 1.0, 0.02) << "round " << round << ": " << rs << " against " << ls << " bytes";
        // Length alone would also fit silence, so the loudness must agree too, within 5 percent.
        // Rms16 reads the bytes as 16-bit samples, so this needs a format of that width.
        EXPECT_NEAR(Rms16(r.audio) / Rms16(l.audio), 1.0, 0.05) << "round " << round;
    }
}

// Collects what the callbacks report, in order of arrival. The mutex covers calls from another
// thread; the test reads codes and bytes without it only after the synchronous call has returned.
struct Notes {
    std::mutex m;
    std::vector<uint32_t> codes;
    std::vector<uint32_t> params;
    size_t bytes = 0;
    void Note(uint32_t code, uint32_t param, uint32_t len) {
        std::lock_guard<std::mutex> g(m);
        codes.push_back(code);
        params.push_back(param);
        if (code == NOTIFY_DATA) bytes += len;
    }
    // The parameter of the end notification, -1 without one.
    int64_t End() {
        // The first end notification counts. int64_t keeps a parameter of 0xFFFFFFFF apart from
        // the -1 for none.
        std::lock_guard<std::mutex> g(m);
        for (size_t i = 0; i < codes.size(); ++i)
            if (codes[i] == NOTIFY_END) return params[i];
        return -1;
    }
};
// user carries the address of a Notes, which must live until the last callback. The audio itself
// is ignored; its length is enough.
int32_t OnData(uint32_t, uint32_t nCode, uint32_t dwParam, const void *, uint32_t dwLen, const InsertInfo *, int32_t,
               uintptr_t user) {
    reinterpret_cast<Notes *>(user)->Note(nCode, dwParam, dwLen);
    return 1;
}
int32_t OnNotify(uint32_t nCode, uint32_t dwParam, uintptr_t user) {
    reinterpret_cast<Notes *>(user)->Note(nCode, dwParam, 0);
    return 1;
}

TEST_F(ServerRemote, CallbacksFilesAndNullDevicePlaybackWorkRemotely) {
    const LibHarness &r = *remote_;
    const VelaConfig config = Utf8Settings(r);
    const std::string text = ShortText();

    // Callback synthesis, synchronous.
    Notes notes;
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    ASSERT_EQ(VELA_FN(r, Vela_SessionStart)(text.c_str(), &id, FORMAT_ALAW_8K, &config, PLAYMODE_SYNC, &bits, &rate),
              ERR_NONE);
    // The session was started with PLAYMODE_SYNC, so notes is complete for the checks below once
    // this returns.
    EXPECT_EQ(VELA_FN(r, Vela_SessionExec)(id, OnData, reinterpret_cast<uintptr_t>(&notes)), ERR_NONE);
    EXPECT_EQ(VELA_FN(r, Vela_SessionStop)(id), ERR_NONE);
    EXPECT_EQ(notes.End(), ERR_NONE);
    EXPECT_EQ(notes.codes.front(), static_cast<uint32_t>(NOTIFY_BEGIN));
    // About 2 to 4 s of 8 kHz A-law.
    EXPECT_GT(notes.bytes, 16000u);
    // A-law has one byte a sample, 8000 a second, so the bounds stand for 2 s and 5 s.
    EXPECT_LT(notes.bytes, 40000u);

    // Synthesis to a WAVE file.
    TempDir dir;
    const std::string wav = dir.file("out.wav");
    Notes fileNotes;
    ASSERT_EQ(
        VELA_FN(r, Vela_PlayToFile)(text.c_str(), wav.c_str(), FORMAT_PCM16_8K, &config, PLAYMODE_SYNC | FILEFORMAT_WAV,
                                    OnNotify, reinterpret_cast<uintptr_t>(&fileNotes)),
        ERR_NONE);
    // libsndfile expects a zeroed format field when it opens a file for reading.
    SF_INFO info{};
    SNDFILE *f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(info.samplerate, 8000);
    // Frames, not bytes: 16000 of them are 2 s at 8000 Hz, although a 16-bit sample takes two
    // bytes.
    EXPECT_GT(info.frames, 16000);
    EXPECT_LT(info.frames, 40000);

    // Playback on the null device (Vela.cfg names it), synchronous.
    const uint32_t player = VELA_FN(r, Vela_PlayCreate)();
    ASSERT_NE(player, 0u);
    Notes playNotes;
    // The player uses this callback and address in later plays, so playNotes must stay alive as
    // long as it plays.
    ASSERT_EQ(VELA_FN(r, Vela_PlaySetPlay)(player, 0xFFFFFFFFu, 0, OnNotify, reinterpret_cast<uintptr_t>(&playNotes)),
              ERR_NONE);
    EXPECT_EQ(VELA_FN(r, Vela_PlayPlay)(player, "Hi.", PLAYMODE_SYNC), ERR_NONE);
    EXPECT_EQ(playNotes.End(), ERR_NONE);
    EXPECT_EQ(VELA_FN(r, Vela_PlayDestroy)(player), ERR_NONE);
}

TEST_F(ServerRemote, CountersAnswerTheOpenSessionsOfTheServingWorker) {
    const LibHarness &r = *remote_;
    // A value no check expects, so a call that leaves n untouched cannot pass for 0.
    uint32_t n = 99;
    // A session that has not asked for a block is not open at the server.
    Pull idle(r, ShortText(), FORMAT_DEFAULT, Utf8Settings(r));
    EXPECT_EQ(VELA_FN(r, Vela_GetCounters)(&n), ERR_NONE);
    EXPECT_EQ(n, 0u);
    {
        // The text is so long that the server is still sending after the first block, so both
        // sessions count; a short one might already be finished. The inner scope stops them
        // through the Pull destructor.
        Pull a(r, VeryLongText(), FORMAT_DEFAULT, Utf8Settings(r));
        Pull b(r, VeryLongText(), FORMAT_DEFAULT, Utf8Settings(r));
        ASSERT_EQ(a.Next(), ERR_MORETEXT);
        ASSERT_EQ(b.Next(), ERR_MORETEXT);
        EXPECT_EQ(VELA_FN(r, Vela_GetCounters)(&n), ERR_NONE);
        EXPECT_EQ(n, 2u);
    }
    // The stops reach the server after the calls return.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The call comes first and refreshes n before it is tested. The loop ends on 0, on a failed
    // call or after 20 s, and the check below decides.
    while (VELA_FN(r, Vela_GetCounters)(&n) == ERR_NONE && n != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(n, 0u);
}

}  // namespace
}  // namespace vela_test
