// The exported calls of a private library copy (with its own Vela.cfg) over a
// catalogue directory written at test time: a whole pull session, the busy
// end, the preload list at Init, inline-tagged text pulled to its end, and
// preloading in remote mode.
#include <algorithm>
#include <cstring>

#include "lib_harness.h"
#include "session_fixture.h"

namespace vela_test {
namespace {

// Drives the exported calls of a privately loaded library copy and checks both what the caller
// gets back and what the test engine logs. A catalogue with two voices and a preload list is
// written to disk first, because Vela_Init reads it. Sessions are then pulled block by block
// through two alternating buffers until the call stops answering ERR_MORETEXT. A session stays
// open after its text is finished, so it must be stopped before Vela_End can succeed. The preload
// list holds an empty line, a name in the wrong case and an unknown name.
void WriteCatalogue(const TempDir &dir) {
    WriteEnglishGeneralDefinitions(dir);
    for (const auto &v : {std::make_pair(kVoiceA, "Anna"), std::make_pair(kVoiceB, "Bert")}) {
        WriteFile(dir.file(std::string("voices/") + v.second + ".VID"),
                  std::string("<Voice><GUID>") + v.first + "</GUID><Name>" + v.second +
                      "</Name><Language>English</Language><DLL>" + VELA_TEST_ENGINE + "</DLL></Voice>");
    }
    WriteFile(dir.file("preload.lst"), "\nbert\nNobody\n");
}

TEST(ExportedSession, PullSessionBusyEndAndPreloadList) {
    LibHarness h(VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=3\n");
    ASSERT_TRUE(h.loaded());
    TempDir lib;
    WriteCatalogue(lib);
    // Cleared before Init, so that the voice loads counted below are those of the preload list.
    EngineProbe::Main().resetLog();

    ASSERT_EQ(VELA_FN(h, Vela_Init)(lib.path().c_str()), ERR_NONE);
    // The list's "bert" finds the voice "Bert", so names match without regard to case. Anna is not
    // listed and stays unloaded.
    EXPECT_EQ(EngineProbe::Main().Calls("LoadVoice "), std::vector<std::string>{std::string("LoadVoice ") + kVoiceB});
    EXPECT_NE(h.LogMessages().find("Preload {Nobody}, but dont know it!"), std::string::npos);

    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    ASSERT_EQ(VELA_FN(h, Vela_SessionStart)("abcdefgh", &id, FORMAT_ALAW_8K, nullptr, 0, &bits, &rate), ERR_NONE);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(rate, 8000);
    auto getData = VELA_FN(h, Vela_SessionGetData);
    int32_t blocks = 0, rc = 0;
    for (int32_t i = 0; i < 100; ++i) {
        void *data = nullptr;
        uint32_t len = 0;
        InsertInfo *info = nullptr;
        int32_t count = 0;
        rc = getData(id, i % 2, &data, &len, 0, &info, &count);
        // The call that ends the session answers ERR_NONE and brings no block, so it leaves the
        // loop before being counted. The limit of 100 keeps a session that fails to finish from
        // hanging the test.
        if (rc != ERR_MORETEXT) break;
        ++blocks;
        EXPECT_EQ(len, TE_DEFAULT_SAMPLES / 2);  // A-law at 8000 Hz: one byte per two engine samples
        ASSERT_EQ(count, 1);
        EXPECT_EQ(info[0].dwInfoOffset, 0u);
    }
    EXPECT_EQ(rc, ERR_NONE);
    EXPECT_EQ(blocks, 2);
    uint32_t bytes = 0;
    EXPECT_EQ(VELA_FN(h, Vela_SessionGetReadBytes)(id, &bytes), ERR_NONE);
    EXPECT_EQ(bytes, 8u);
    uint32_t counters = 0;
    // The finished session still counts as open until it is stopped.
    EXPECT_EQ(VELA_FN(h, Vela_GetCounters)(&counters), ERR_NONE);
    EXPECT_EQ(counters, 1u);

    // The refused end leaves library and session usable: the stop that follows succeeds, and the
    // next end goes through.
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_BUSY);
    EXPECT_EQ(VELA_FN(h, Vela_SessionStop)(id), ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_SessionStop)(id), ERR_INVALIDSESSION);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_PreLoad)(kVoiceA), ERR_NOTINIT);
}

// Inline tags through the exported calls: the engine receives one segment
// over the whole text with an item per tag; every block arrives after the
// reserve with the engine's insert information, the read bytes follow the
// engine's positions to the end of the text, and a complete session refuses
// further requests.
TEST(ExportedSession, InlineTaggedTextPulledToTheEnd) {
    LibHarness h(VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=3\n");
    ASSERT_TRUE(h.loaded());
    TempDir lib;
    WriteCatalogue(lib);
    ASSERT_EQ(VELA_FN(h, Vela_Init)(lib.path().c_str()), ERR_NONE);
    EngineProbe::Main().resetLog();

    VelaConfig cfg{};
    // Starting from the library's own record keeps the other settings valid; just the voice and
    // the tag mode are changed.
    ASSERT_EQ(VELA_FN(h, Vela_Get)(&cfg), ERR_NONE);
    snprintf(cfg.VoiceID, sizeof cfg.VoiceID, "%s", kVoiceA);
    cfg.nTagMode = 1;
    // The text is 40 bytes long. The tags begin at offsets 2, 13 and 26, which the item list
    // checked below relies on.
    const std::string text = "ab\\pitch=3\\cd\\pause=500\\ef\\s=ding.wav\\gh";
    const uint32_t textLen = static_cast<uint32_t>(text.size());
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    ASSERT_EQ(VELA_FN(h, Vela_SessionStart)(text.c_str(), &id, FORMAT_DEFAULT, &cfg, 0, &bits, &rate), ERR_NONE);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(rate, 16000);

    auto getData = VELA_FN(h, Vela_SessionGetData);
    auto readBytes = VELA_FN(h, Vela_SessionGetReadBytes);
    constexpr int32_t kReserve = 44;
    uint8_t *seen[2] = {nullptr, nullptr};
    uint32_t block = 0;
    int32_t rc = ERR_MORETEXT;
    for (; block < 100; ++block) {
        const int32_t index = static_cast<int32_t>(block % 2);
        void *data = nullptr;
        // Preset to a value that cannot pass for a result, so the zero length at the end proves
        // that the call wrote it.
        uint32_t len = 0xFFFFu;
        InsertInfo *info = nullptr;
        int32_t count = -1;
        rc = getData(id, index, &data, &len, kReserve, &info, &count);
        if (rc != ERR_MORETEXT) {
            EXPECT_EQ(len, 0u);
            break;
        }
        SCOPED_TRACE(block);
        auto *buf = static_cast<uint8_t *>(data);
        // Blocks 0 and 1 meet their buffers for the first time; from block 2 on, the buffer of two
        // calls earlier must come back at the same address.
        if (seen[index]) {
            // What the caller wrote into the reserve last time is still there.
            EXPECT_EQ(buf, seen[index]);
            for (int32_t i = 0; i < kReserve; ++i) ASSERT_EQ(buf[i], 0xA5) << i;
        }
        memset(buf, 0xA5, kReserve);
        seen[index] = buf;
        // The length covers the audio alone. The samples start kReserve bytes into the buffer.
        ASSERT_EQ(len, TE_DEFAULT_SAMPLES * 2);
        for (uint32_t i = 0; i < TE_DEFAULT_SAMPLES; ++i) {
            int16_t v;
            memcpy(&v, buf + kReserve + 2 * i, 2);
            ASSERT_EQ(v, TestEngineSample(0, block, i)) << i;
        }
        // Position after this block, capped at the text length so that the last block cannot point
        // past the end.
        const uint32_t pos = std::min((block + 1) * TE_DEFAULT_BLOCK_BYTES, textLen);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(info[0].nInfoType, block % 2);
        EXPECT_EQ(info[0].dwInfoValue, pos);
        EXPECT_EQ(info[0].dwInfoOffset, TestEngineInfoOffset(block, TE_DEFAULT_SAMPLES));
        uint32_t bytes = 0;
        ASSERT_EQ(readBytes(id, &bytes), ERR_NONE);
        EXPECT_EQ(bytes, pos);
    }
    EXPECT_EQ(rc, ERR_NONE);
    EXPECT_EQ(block, textLen / TE_DEFAULT_BLOCK_BYTES);
    uint32_t bytes = 0;
    EXPECT_EQ(readBytes(id, &bytes), ERR_NONE);
    EXPECT_EQ(bytes, textLen);
    void *data = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(getData(id, 0, &data, &len, kReserve, nullptr, nullptr), ERR_PLAYSTATE);

    EXPECT_EQ(EngineProbe::Main().Calls("SessionStart "),
              std::vector<std::string>{std::string("SessionStart ") + kVoiceA + " 0 " + std::to_string(textLen)});
    // The third and fourth numbers of an item are the tag's offset and length: "\pitch=3\" is 9
    // bytes at 2, "\pause=500\" 11 bytes at 13. The sound tag gives two items, one at 26 whose
    // last pair locates "ding.wav" (8 bytes at 29), and an empty one at 37.
    EXPECT_EQ(EngineProbe::Main().Calls("Items"),
              std::vector<std::string>{"Items 7:3:2:9:-1:0 9:500:13:11:-1:0 103:0:26:11:29:8 103:1:37:0:-1:0"});
    // The engine's session has already ended here, before the caller stops the exported one.
    EXPECT_EQ(EngineProbe::Main().Calls("SessionStop "), std::vector<std::string>{"SessionStop 0"});
    EXPECT_EQ(VELA_FN(h, Vela_SessionStop)(id), ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

TEST(ExportedSession, PreloadInRemoteModeIsNoVoice) {
    LibHarness h(VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=3\n");
    ASSERT_TRUE(h.loaded());
    ASSERT_EQ(VELA_FN(h, Vela_Init)("127.0.0.1:9"), ERR_NONE);
    // Init succeeded without a local catalogue, so the answer is a missing voice and not
    // ERR_NOTINIT.
    EXPECT_EQ(VELA_FN(h, Vela_PreLoad)(kVoiceA), ERR_NOVOICE);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

}  // namespace
}  // namespace vela_test
