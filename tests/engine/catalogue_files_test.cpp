// Engine loading and a session over a catalogue read from definition files
// written at test time, so that the engine versions come from the ELF notes
// of the built test engines.
#include "api/inner.h"
#include "session_fixture.h"

namespace vela_test {
namespace {

// Builds the text of one voice definition. The arguments go in as they are, without escaping, so
// they must not contain tags. The language is always English, and the GUID is written without
// braces.
std::string VoiceFile(const char *id, const char *name, const char *dll, const char *extra) {
    return std::string("<Voice><GUID>") + id + "</GUID><Name>" + name + "</Name><Language>English</Language><DLL>" +
           dll + "</DLL><Gender>Female</Gender><ExtraInfo>" + extra + "</ExtraInfo></Voice>";
}

class CatalogueFiles : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        // Starts from an empty catalogue, so that every voice and engine in these tests comes from
        // the files below.
        vela::TheCatalogue() = vela::Catalogue();
        WriteEnglishGeneralDefinitions(dir_);
        WriteFile(dir_.file("voices/anna.VID"), VoiceFile(kVoiceA, "Anna", VELA_TEST_ENGINE, "block=2"));
        WriteFile(dir_.file("voices/bert.VID"), VoiceFile(kVoiceB, "Bert", VELA_TEST_ENGINE, ""));
        WriteFile(dir_.file("old/old.VID"), VoiceFile(kVoiceC, "Old", VELA_TEST_ENGINE_OLD, ""));
        // Must come after all the files are written. The voices lie in two subdirectories, and the
        // build has to find both.
        vela::BuildCatalogue(dir_.path().c_str(), 2052);
    }
    // Looks voices up by GUID, so the tests do not depend on the order in which the files were
    // read.
    int32_t Voice(const char *id) const { return vela::VoiceIndexByGuid(vela::TheCatalogue(), Guid(id)); }
};

TEST_F(CatalogueFiles, VersionNotesDecideWhichEnginesStart) {
    ASSERT_EQ(vela::TheCatalogue().voices.size(), 3u);
    // Three voices but two engines: Anna and Bert name the same library and share one entry.
    ASSERT_EQ(vela::TheCatalogue().engines.size(), 2u);
    // The version note of the old build packs to 0x04000009, below the required 0x04000100. The
    // log prints both in hexadecimal without the leading zero.
    EXPECT_FALSE(vela::VoiceInit(Voice(kVoiceC), nullptr));
    EXPECT_TRUE(LogHas(std::string("EngineInit: Engine {") + VELA_TEST_ENGINE_OLD +
                       "} Version is too low: 4000009 (Needed: 4000100)!\n"));
    // The same refusal seen through the inner interface, where it becomes an error code.
    EXPECT_EQ(vela::inner::PreLoad(kVoiceC), ERR_VOICEINIT);

    EXPECT_TRUE(vela::VoiceInit(Voice(kVoiceB), nullptr));
    EXPECT_TRUE(vela::VoiceInit(Voice(kVoiceA), nullptr));
    // The second voice finds the engine already started, so there is one Init, while both voices
    // were announced to it.
    EXPECT_EQ(engine().Calls("Init ").size(), 1u);
    EXPECT_EQ(engine().Calls("SetVoiceInfo ").size(), 2u);
    EXPECT_EQ(engine().Calls("SetDomainInfo "), std::vector<std::string>{"SetDomainInfo 0 General"});
}

TEST_F(CatalogueFiles, SessionOverTheReadCatalogue) {
    const uint32_t id = Start("abcdef");
    const std::vector<Pulled> blocks = PullAll(id);
    // Six bytes of text in blocks of 2 give three blocks of audio, and a last entry with ERR_NONE
    // marks the end.
    ASSERT_EQ(blocks.size(), 4u);  // block=2 from the voice's ExtraInfo
    EXPECT_EQ(blocks[2].audio, EngineBlock(0, 2));
    EXPECT_EQ(blocks[2].readBytes, 6u);
    EXPECT_EQ(blocks[3].rc, ERR_NONE);
    // The session took the voice when it started and must have given it back by its end.
    EXPECT_EQ(LoadRef(Voice(kVoiceA)), 0);
}

}  // namespace
}  // namespace vela_test
