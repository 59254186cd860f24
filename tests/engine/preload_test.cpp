// Vela_PreLoad and the preload list: results for each failure, the engine's
// own result, and a list with a blank line, names, an unknown name, a GUID
// and CR LF line ends.
#include "api/inner.h"
#include "session/remote_backend.h"
#include "session_fixture.h"

namespace vela_test {
namespace {

class Preload : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        const int32_t e = AddEngine(VELA_TEST_ENGINE);
        a_ = AddVoice(kVoiceA, "Anna", e, "loadvoice=7");
        b_ = AddVoice(kVoiceB, "Bert", e);
        const int32_t old = AddEngine(VELA_TEST_ENGINE_OLD, 0x00040000, 0x00000009);
        AddVoice(kVoiceC, "Old", old);
    }
    int32_t a_ = -1, b_ = -1;
};

TEST_F(Preload, ResultsOfThePreloadCall) {
    EXPECT_EQ(vela::inner::PreLoad("not a guid"), ERR_INVALIDPARAM);
    EXPECT_EQ(vela::inner::PreLoad(kUnknownVoice), ERR_NOVOICE);
    EXPECT_EQ(vela::inner::PreLoad(kVoiceC), ERR_VOICEINIT);
    EXPECT_EQ(vela::inner::PreLoad(kVoiceB), ERR_NONE);
    EXPECT_EQ(LoadRef(b_), 1);
    // The engine's result is passed on unchanged; the take is kept. Lower
    // case GUID text names the same voice.
    std::string lower = kVoiceA;
    for (char &ch : lower) ch = static_cast<char>(tolower(ch));
    EXPECT_EQ(vela::inner::PreLoad(lower.c_str()), 7);
    EXPECT_EQ(LoadRef(a_), 1);
    EXPECT_EQ(engine().Calls("LoadVoice "),
              (std::vector<std::string>{std::string("LoadVoice ") + kVoiceB, std::string("LoadVoice ") + kVoiceA}));

    // Preloading is not forwarded: nothing is sent to the server.
    vela::InstallBackend(&vela::RemoteBackend::At(vela::RemoteAddress{}));
    EXPECT_EQ(vela::inner::PreLoad(kVoiceA), ERR_NOVOICE);
    vela::InstallBackend(&vela::LocalBackendInstance());
    vela::G().bInitialised = 0;
    EXPECT_EQ(vela::inner::PreLoad(kVoiceA), ERR_NOTINIT);
}

TEST_F(Preload, ListPreloadsKnownVoicesAndReportsTheRest) {
    WriteFile(dir_.file("preload.lst"),
              std::string("\n") + "anna\n" + "Nobody\n" + kVoiceB + "\r\n" + kUnknownVoice + "\n" + "Old");
    vela::RunPreloadList(dir_.path().c_str(), vela::inner::PreLoad);
    EXPECT_EQ(engine().Calls("LoadVoice "),
              (std::vector<std::string>{std::string("LoadVoice ") + kVoiceA, std::string("LoadVoice ") + kVoiceB}));
    EXPECT_EQ(LoadRef(a_), 1);
    EXPECT_EQ(LoadRef(b_), 1);
    EXPECT_TRUE(LogHas(std::string("Now Preload {") + kVoiceA + "}!\n"));
    EXPECT_TRUE(LogHas(std::string("Now Preload {") + kVoiceB + "}!\n"));
    EXPECT_TRUE(LogHas("Preload {Nobody}, but dont know it!\n"));
    // Anna's engine answers 7: reported, and the list goes on.
    EXPECT_TRUE(LogHas(std::string("Preload {") + kVoiceA + "} Error!\n"));
    EXPECT_TRUE(LogHas(std::string("Preload {") + kUnknownVoice + "} Error!\n"));
    EXPECT_TRUE(LogHas(std::string("Preload {") + kVoiceC + "} Error!\n"));
    EXPECT_FALSE(LogHas(std::string("Preload {") + kVoiceB + "} Error!\n"));
}

TEST_F(Preload, MissingListIsNoError) {
    vela::RunPreloadList(dir_.path().c_str(), vela::inner::PreLoad);
    EXPECT_TRUE(LogHas("No Preload.lst, just return.\n"));
    EXPECT_TRUE(engine().Calls().empty());
}

}  // namespace
}  // namespace vela_test
