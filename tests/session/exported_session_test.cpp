// The exported calls of a private library copy (with its own Vela.cfg) over a
// catalogue directory written at test time: a whole pull session, the busy
// end, the preload list at Init, and preloading in remote mode.
#include "lib_harness.h"
#include "session_fixture.h"

namespace vela_test {
namespace {

// Writes a small voice catalogue to disk and drives a separately loaded library through its
// exported calls, fetched by name with VELA_FN. The first test follows one whole life: Init reads
// the catalogue and the preload list, a session is pulled to its end, and End is refused until
// that session is stopped. The second test gives Init a network address instead of a directory.
void WriteCatalogue(const TempDir &dir) {
    WriteFile(dir.file("_Define_/lang.LID"),
              "<LanguageDef><Language><Value>1033</Value><Name>English</Name><EnglishName>English</EnglishName>"
              "</Language></LanguageDef>");
    WriteFile(dir.file("_Define_/dom.DID"),
              "<DomainDef><Domain><Value>0</Value><Name>General</Name><EnglishName>General</EnglishName>"
              "</Domain></DomainDef>");
    for (const auto &v : {std::make_pair(kVoiceA, "Anna"), std::make_pair(kVoiceB, "Bert")}) {
        WriteFile(dir.file(std::string("voices/") + v.second + ".VID"),
                  std::string("<Voice><GUID>") + v.first + "</GUID><Name>" + v.second +
                      "</Name><Language>English</Language><DLL>" + VELA_TEST_ENGINE + "</DLL></Voice>");
    }
    // The list has an empty line, a name in other letter case and an unknown name. The first is
    // skipped, "bert" still finds Bert, and the last is only logged, without failing Init.
    WriteFile(dir.file("preload.lst"), "\nbert\nNobody\n");
}

TEST(ExportedSession, PullSessionBusyEndAndPreloadList) {
    LibHarness h(VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=3\n");
    ASSERT_TRUE(h.loaded());
    TempDir lib;
    WriteCatalogue(lib);
    // The engine's log is shared with other tests, so it is cleared for the exact comparison of
    // LoadVoice calls after Init.
    EngineProbe::Main().resetLog();

    ASSERT_EQ(VELA_FN(h, Vela_Init)(lib.path().c_str()), ERR_NONE);
    EXPECT_EQ(EngineProbe::Main().Calls("LoadVoice "), std::vector<std::string>{std::string("LoadVoice ") + kVoiceB});
    EXPECT_NE(h.LogMessages().find("Preload {Nobody}, but dont know it!"), std::string::npos);

    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    ASSERT_EQ(VELA_FN(h, Vela_SessionStart)("abcdefgh", &id, FORMAT_ALAW_8K, nullptr, 0, &bits, &rate), ERR_NONE);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(rate, 8000);
    auto getData = VELA_FN(h, Vela_SessionGetData);
    int32_t blocks = 0, rc = 0;
    // The limit keeps the test from running forever if the end never comes.
    for (int32_t i = 0; i < 100; ++i) {
        void *data = nullptr;
        uint32_t len = 0;
        InsertInfo *info = nullptr;
        int32_t count = 0;
        rc = getData(id, i % 2, &data, &len, 0, &info, &count);
        if (rc != ERR_MORETEXT) break;
        ++blocks;
        EXPECT_EQ(len, TE_DEFAULT_SAMPLES / 2);  // A-law at 8000 Hz: one byte per two engine samples
        ASSERT_EQ(count, 1);
        EXPECT_EQ(info[0].dwInfoOffset, 0u);
    }
    EXPECT_EQ(rc, ERR_NONE);
    // Eight bytes of text at four per block.
    EXPECT_EQ(blocks, 2);
    uint32_t bytes = 0;
    EXPECT_EQ(VELA_FN(h, Vela_SessionGetReadBytes)(id, &bytes), ERR_NONE);
    EXPECT_EQ(bytes, 8u);
    uint32_t counters = 0;
    EXPECT_EQ(VELA_FN(h, Vela_GetCounters)(&counters), ERR_NONE);
    // A session counts as open until it is stopped, even when its text has ended; that is why the
    // next call finds the library busy.
    EXPECT_EQ(counters, 1u);

    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_BUSY);
    EXPECT_EQ(VELA_FN(h, Vela_SessionStop)(id), ERR_NONE);
    // A stopped id is no longer known, so a second stop is refused.
    EXPECT_EQ(VELA_FN(h, Vela_SessionStop)(id), ERR_INVALIDSESSION);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_PreLoad)(kVoiceA), ERR_NOTINIT);
}

TEST(ExportedSession, PreloadInRemoteModeIsNoVoice) {
    LibHarness h(VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=3\n");
    ASSERT_TRUE(h.loaded());
    ASSERT_EQ(VELA_FN(h, Vela_Init)("127.0.0.1:9"), ERR_NONE);
    // Voice A exists in no catalogue here, as Init read none in this mode.
    EXPECT_EQ(VELA_FN(h, Vela_PreLoad)(kVoiceA), ERR_NOVOICE);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

}  // namespace
}  // namespace vela_test
