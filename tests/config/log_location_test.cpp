// Where the log goes: VELA_LOG over LogFileName, the fallbacks to vela.log
// beside the library and to the user's own log (mode 0600 in directories of
// mode 0700), standard error only when no file can be made, and then the
// failure said once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include <vela/vela.h>

#include "config/log_location.h"
#include "lib_harness.h"
#include "test_support.h"

using namespace vela;
using vela_test::FileExists;
using vela_test::LibHarness;
using vela_test::ReadFile;
using vela_test::TempDir;
using vela_test::VelaCfgHeader;
using vela_test::WriteFile;

namespace {

// An environment variable set for one test and restored after it.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value) : name_(name) {
        if (const char *old = getenv(name)) had_ = true, old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    bool had_ = false;
    std::string old_;
};

mode_t ModeOf(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(LogLocation, FallsBackToTheUsersOwnLog) {
    TempDir dir;
    const std::string unusable = dir.file("missing/vela.log");
    const mode_t mask = umask(0);
    {
        ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
        const LogLocation where = ChooseLogLocation(unusable, dir.file("also-missing/vela.log"));
        EXPECT_EQ(where.path, dir.file("state/vela/vela.log"));
        EXPECT_TRUE(where.privateFile);
        EXPECT_FALSE(where.toStderr);
        EXPECT_EQ(ModeOf(where.path), 0600u);
        EXPECT_EQ(ModeOf(dir.file("state")), 0700u);
        EXPECT_EQ(ModeOf(dir.file("state/vela")), 0700u);
    }
    {
        // XDG_STATE_HOME must be absolute to count; then HOME decides.
        ScopedEnv state("XDG_STATE_HOME", "relative");
        ScopedEnv home("HOME", dir.file("home"));
        const LogLocation where = ChooseLogLocation("", unusable);
        EXPECT_EQ(where.path, dir.file("home/.local/state/vela/vela.log"));
        EXPECT_EQ(ModeOf(where.path), 0600u);
    }
    umask(mask);
}

TEST(LogLocation, TheFirstFileThatOpensIsChosen) {
    TempDir dir;
    ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
    const std::string named = dir.file("named.log"), module = dir.file("vela.log");
    EXPECT_EQ(ChooseLogLocation(named, module).path, named);
    EXPECT_EQ(ChooseLogLocation(dir.file("no/such.log"), module).path, module);
    EXPECT_EQ(ChooseLogLocation("", module).path, module);
    EXPECT_FALSE(ChooseLogLocation("", module).privateFile);
    EXPECT_FALSE(FileExists(dir.file("state/vela/vela.log")));
}

TEST(LogLocation, StandardErrorOnlyWhenNoFileCanBeMade) {
    TempDir dir;
    WriteFile(dir.file("plain"), "");
    ScopedEnv state("XDG_STATE_HOME", dir.file("plain/under-a-file"));
    const LogLocation where = ChooseLogLocation(dir.file("no/such.log"), dir.file("none/vela.log"));
    EXPECT_TRUE(where.toStderr);
    EXPECT_EQ(where.path, "");
    EXPECT_EQ(where.failedPath, dir.file("plain/under-a-file/vela/vela.log"));
    EXPECT_NE(where.failedErrno, 0);
}

size_t Count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// VELA_LOG names a file or standard error, over the LogFileName of Vela.cfg.
TEST(LibraryLog, EnvironmentOverridesTheConfiguredName) {
    TempDir other;
    const std::string cfg = VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=2\n";
    {
        ScopedEnv env("VELA_LOG", other.file("env.log"));
        LibHarness h(cfg);
        ASSERT_TRUE(h.loaded());
        VELA_FN(h, Vela_End)();
        EXPECT_NE(ReadFile(other.file("env.log")).find("INFO:Vela_End ()"), std::string::npos);
        EXPECT_FALSE(FileExists(h.file("vela.log")));
    }
    {
        ScopedEnv env("VELA_LOG", "stderr");
        testing::internal::CaptureStderr();
        LibHarness h(cfg);
        VELA_FN(h, Vela_End)();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("INFO:Vela_End ()"), std::string::npos) << err;
        EXPECT_EQ(err.find("open file error"), std::string::npos) << err;
        EXPECT_FALSE(FileExists(h.file("vela.log")));
    }
}

// Nothing can be made: the library's own directory holds a directory named
// vela.log and the user's state directory lies under a plain file. The
// failure is said once, and every line still reaches standard error.
TEST(LibraryLog, FailureToMakeAnyLogIsSaidOnce) {
    TempDir other;
    WriteFile(other.file("plain"), "");
    ScopedEnv state("XDG_STATE_HOME", other.file("plain/x"));
    testing::internal::CaptureStderr();
    LibHarness h(VelaCfgHeader() + "LogFileName=" + other.file("no/such/dir/x.log") + "\nLogLevel=2\n",
                 [](const std::string &dir) { vela_test::MakeDirs(dir + "/vela.log"); });
    ASSERT_TRUE(h.loaded());
    VELA_FN(h, Vela_GetVoiceCount)();
    VELA_FN(h, Vela_End)();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(err, "open file error"), 1u) << err;
    EXPECT_NE(err.find("open file error, <" + other.file("plain/x/vela/vela.log") + ">"), std::string::npos) << err;
    EXPECT_NE(err.find("INFO:Vela_GetVoiceCount ()"), std::string::npos) << err;
    EXPECT_NE(err.find("INFO:Vela_End ()"), std::string::npos) << err;
}

}  // namespace
