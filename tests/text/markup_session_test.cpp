// Markup documents through a session and the real test engine: the engine
// receives one segment per voice stretch with the items at their byte
// offsets; a refused document creates no session.
#include "session_fixture.h"

namespace vela_test {
namespace {

// Runs whole markup documents through a session and compares what the test engine logged with byte
// spans of the source. SetUp fills the catalogue with one language, one engine and two voices of
// different gender, so a voice element can select by gender alone. The tests read the engine's
// calls back through the shared EngineProbe log.
class MarkupSession : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        vela::LanguageEntry en;
        en.nValue = 1033;
        snprintf(en.szXMLLang, sizeof en.szXMLLang, "en;en-US");
        vela::TheCatalogue().languages.push_back(en);
        const int32_t e = AddEngine(VELA_TEST_ENGINE);
        for (int32_t v : {AddVoice(kVoiceA, "Anna", e), AddVoice(kVoiceB, "Bob", e)}) {
            vela::TheCatalogue().voices[v]->nLanguage = 1033;
            // The index returned by AddVoice doubles as the gender, 0 then 1, so a voice added
            // earlier would shift both.
            vela::TheCatalogue().voices[v]->nGender = static_cast<uint16_t>(v);  // Anna female, Bob male
        }
    }
};

TEST_F(MarkupSession, EngineGetsOneSegmentPerVoiceWithItsItems) {
    // Spans: <speak ...> 0..35, "Hi " 35..38, <voice ...> 38..59, "big", </voice> 62..70,
    // " world" 70..76, <break .../> 76..97, </speak> 97..105.
    const std::string doc =
        "<speak version=\"1.0\" xml:lang=\"en\">Hi <voice gender=\"male\">big</voice> world"
        "<break time=\"300ms\"/></speak>";
    for (int16_t mode : {int16_t{0}, int16_t{2}}) {
        SCOPED_TRACE(mode);
        // Without this the second mode would also see the first mode's calls, and the counts of
        // three would fail.
        EngineProbe::Main().resetLog();
        VelaConfig cfg = Config(kVoiceA);
        cfg.nTagMode = mode;
        cfg.nCodePage = 65001;
        const uint32_t id = Start(doc.c_str(), 0, &cfg);
        ASSERT_NE(id, 0u);
        const std::vector<Pulled> blocks = PullAll(id);
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(blocks.back().rc, ERR_NONE);
        Stop(id);
        // A start line ends in text offset and length; an item reads
        // kind:value:position:length:argument position:argument length, with -1 for no argument.
        // The second segment covers 38 to 70, and its item at 62 is the end tag. Item positions
        // count from the start of the document, not of the segment.
        const std::vector<std::string> expected = {
            std::string("SessionStart ") + kVoiceA + " 0 38",  "Items 150:0:0:35:-1:0",
            std::string("SessionStart ") + kVoiceB + " 38 32", "Items 121:0:38:21:-1:0 121:1:62:8:-1:0",
            std::string("SessionStart ") + kVoiceA + " 70 35", "Items 9:300:76:21:-1:0 150:1:97:8:-1:0",
        };
        std::vector<std::string> seen = EngineProbe::Main().Calls("SessionStart");
        std::vector<std::string> items = EngineProbe::Main().Calls("Items");
        // Stops here on a wrong count, since the loop below indexes three entries of both lists.
        ASSERT_EQ(seen.size(), 3u);
        ASSERT_EQ(items.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(seen[i], expected[2 * i]);
            EXPECT_EQ(items[i], expected[2 * i + 1]);
        }
    }
}

TEST_F(MarkupSession, RefusedDocumentStartsNoSession) {
    VelaConfig cfg = Config(kVoiceA);
    cfg.nTagMode = 2;
    cfg.nCodePage = 65001;
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    // The language is one the catalogue has, so the version is the reason for the refusal, as the
    // log line confirms.
    EXPECT_EQ(vela::SessionStart("<speak version=\"1.1\" xml:lang=\"en\">x</speak>", &id, 0, &cfg, 0, &bits, &rate),
              ERR_MARKUP);
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(LogHas("Unsupported SSML version=\"1.1\"\n"));
    EXPECT_TRUE(EngineProbe::Main().Calls("SessionStart").empty());
}

}  // namespace
}  // namespace vela_test
