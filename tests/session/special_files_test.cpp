// Paths that name a FIFO, through the exported calls of a private library
// copy: the log file, Vela.cfg, a text file, a definition file, an engine and
// the preload list. Each call must come back with the failure a file that
// cannot be opened gives, instead of waiting for the FIFO's other end.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "lib_harness.h"
#include "session_fixture.h"

namespace vela_test {
namespace {

// A call stuck on a FIFO never returns; one that works returns at once.
constexpr std::chrono::seconds kHangLimit{1};

void MakeFifo(const std::string &path) {
    MakeDirs(std::filesystem::path(path).parent_path().string());
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

// Runs call on a thread of its own and hands back its result. A call still
// running after kHangLimit fails the test; the FIFOs' other ends are then
// opened and closed again until it comes back, so that the test ends.
template <typename Fn>
auto ReturnsInTime(const std::vector<std::string> &fifos, Fn call) -> decltype(call()) {
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(kHangLimit) != std::future_status::ready) {
        ADD_FAILURE() << "the call waits on a FIFO";
        // A library writing to a FIFO whose reader left gets EPIPE, not
        // the signal.
        signal(SIGPIPE, SIG_IGN);
        do {
            std::vector<int> ends;
            for (const std::string &f : fifos) ends.push_back(open(f.c_str(), O_RDWR | O_NONBLOCK));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (int fd : ends)
                if (fd >= 0) close(fd);
        } while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready);
    }
    return result.get();
}

std::string VoiceDefinition(const char *guid, const char *name, const std::string &engine) {
    return std::string("<Voice><GUID>") + guid + "</GUID><Name>" + name + "</Name><Language>English</Language><DLL>" +
           engine + "</DLL></Voice>";
}

// A voice directory with one voice on the test engine.
struct VoiceDir {
    TempDir lib;
    explicit VoiceDir(const std::string &engine = VELA_TEST_ENGINE) {
        WriteEnglishGeneralDefinitions(lib);
        WriteFile(lib.file("voices/anna.VID"), VoiceDefinition(kVoiceA, "Anna", engine));
    }
};

TEST(SpecialFiles, LogFileNamedByTheConfigurationFallsBackToTheDefaultLog) {
    TempDir other;
    const std::string fifo = other.file("log.fifo");
    MakeFifo(fifo);
    // Loading the library sets up the log: the load itself must return.
    auto *h = ReturnsInTime({fifo},
                            [&] { return new LibHarness(VelaCfgHeader() + "LogFileName=" + fifo + "\nLogLevel=2\n"); });
    std::unique_ptr<LibHarness> harness(h);
    ASSERT_TRUE(harness->loaded());
    // The trace went to vela.log beside the library until the re-read set
    // the FIFO's name again; from then on lines go to standard error.
    EXPECT_EQ(ReturnsInTime({fifo}, [&] { return VELA_FN(*harness, Vela_ReConfig)(); }), ERR_NOTINIT);
    EXPECT_NE(harness->LogMessages().find("Vela_ReConfig (in)"), std::string::npos) << harness->Log();
    EXPECT_EQ(ReturnsInTime({fifo}, [&] { return VELA_FN(*harness, Vela_GetVoiceCount)(); }), 0);
}

TEST(SpecialFiles, LogFileMayBeACharacterDevice) {
    LibHarness h(VelaCfgHeader() + "LogFileName=/dev/null\nLogLevel=3\nLogFileSize=1\nLogFileCount=0\n");
    ASSERT_TRUE(h.loaded());
    EXPECT_EQ(VELA_FN(h, Vela_ReConfig)(), ERR_NOTINIT);
    EXPECT_FALSE(FileExists(h.file("vela.log")));
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(SpecialFiles, ConfigurationFileThatIsAFifoIsOneThatCannotBeOpened) {
    // At load the log falls back as without Vela.cfg: vela.log at level 1.
    std::vector<std::string> fifos(1);
    const std::string &cfg = fifos[0];
    auto *made = ReturnsInTime(fifos, [&] {
        return new LibHarness(std::nullopt, [&](const std::string &dir) {
            fifos[0] = dir + "/Vela.cfg";
            MakeFifo(cfg);
        });
    });
    std::unique_ptr<LibHarness> h(made);
    ASSERT_TRUE(h->loaded());
    VoiceDir voices;
    EXPECT_EQ(ReturnsInTime({cfg}, [&] { return VELA_FN(*h, Vela_ReConfig)(); }), ERR_NOTINIT);
    EXPECT_EQ(ReturnsInTime({cfg}, [&] { return VELA_FN(*h, Vela_Init)(voices.lib.path().c_str()); }), ERR_CONFIGFILE);
    EXPECT_NE(h->LogMessages().find("Open Vela.cfg"), std::string::npos) << h->Log();
}

TEST(SpecialFiles, TextFileThatIsAFifoIsRefused) {
    LibHarness h(VelaCfgHeader());
    ASSERT_TRUE(h.loaded());
    VoiceDir voices;
    ASSERT_EQ(VELA_FN(h, Vela_Init)(voices.lib.path().c_str()), ERR_NONE);
    const std::string fifo = voices.lib.file("text.fifo");
    MakeFifo(fifo);
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    EXPECT_EQ(ReturnsInTime({fifo},
                            [&] {
                                return VELA_FN(h, Vela_SessionStart)(fifo.c_str(), &id, FORMAT_DEFAULT, nullptr,
                                                                     PLAYCONTENT_TEXTFILE, &bits, &rate);
                            }),
              ERR_CONFIGFILE);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

TEST(SpecialFiles, DefinitionFilesAndPreloadListThatAreFifosAreSkipped) {
    LibHarness h(VelaCfgHeader());
    ASSERT_TRUE(h.loaded());
    VoiceDir voices;
    const std::vector<std::string> fifos = {voices.lib.file("voices/fifo.VID"), voices.lib.file("_Define_/fifo.LID"),
                                            voices.lib.file("preload.lst")};
    for (const std::string &f : fifos) MakeFifo(f);
    EXPECT_EQ(ReturnsInTime(fifos, [&] { return VELA_FN(h, Vela_Init)(voices.lib.path().c_str()); }), ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_GetVoiceCount)(), 1);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

// Starts a session on "abc" and asks for its first block; the result of the
// request comes back.
int32_t FirstBlock(const LibHarness &h, const std::vector<std::string> &fifos) {
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    EXPECT_EQ(VELA_FN(h, Vela_SessionStart)("abc", &id, FORMAT_DEFAULT, nullptr, 0, &bits, &rate), ERR_NONE);
    void *data = nullptr;
    uint32_t len = 0;
    InsertInfo *info = nullptr;
    int32_t count = 0;
    const int32_t rc =
        ReturnsInTime(fifos, [&] { return VELA_FN(h, Vela_SessionGetData)(id, 0, &data, &len, 0, &info, &count); });
    EXPECT_EQ(VELA_FN(h, Vela_SessionStop)(id), ERR_NONE);
    return rc;
}

TEST(SpecialFiles, EngineThatIsAFifoIsNeitherReadNorLoaded) {
    LibHarness h(VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=1\n");
    ASSERT_TRUE(h.loaded());
    TempDir engines;
    const std::string fifo = engines.file("engine.so");
    MakeFifo(fifo);
    VoiceDir voices(fifo);
    // Without a readable version note the engine counts as too old to start.
    ASSERT_EQ(ReturnsInTime({fifo}, [&] { return VELA_FN(h, Vela_Init)(voices.lib.path().c_str()); }), ERR_NONE);
    EXPECT_EQ(FirstBlock(h, {fifo}), ERR_ENGINE);
    EXPECT_NE(h.LogMessages().find("Version is too low"), std::string::npos) << h.Log();
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

TEST(SpecialFiles, EngineReplacedByAFifoAfterInitIsNotLoaded) {
    LibHarness h(VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=1\n");
    ASSERT_TRUE(h.loaded());
    TempDir engines;
    const std::string engine = engines.file("engine.so");
    std::filesystem::copy_file(VELA_TEST_ENGINE, engine);
    VoiceDir voices(engine);
    // The note is read at Init; the engine is loaded by the first request.
    ASSERT_EQ(VELA_FN(h, Vela_Init)(voices.lib.path().c_str()), ERR_NONE);
    MakeFifo(engine);
    EXPECT_EQ(FirstBlock(h, {engine}), ERR_ENGINE);
    EXPECT_NE(h.LogMessages().find("EngineInit: LoadLibray " + engine + " Error"), std::string::npos) << h.Log();
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

}  // namespace
}  // namespace vela_test
