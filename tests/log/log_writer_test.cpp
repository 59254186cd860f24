// The log writer: line prefix and labels, thresholds, setter limits, size
// rotation with and without numbered copies, and the standard-error fallback.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "log/log_message.h"
#include "log/log_writer.h"
#include "test_support.h"

using namespace vela;
using vela_test::FileExists;
using vela_test::ReadFile;
using vela_test::TempDir;
using vela_test::WriteFile;

namespace {

// A writer on a file in a fresh directory.
class Writer : public ::testing::Test {
protected:
    // Runs before each test, so each one gets its own writer, started by LogInit and pointed at
    // test.log. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(LogInit(&w), 0);
        name = dir.file("test.log");
        ASSERT_EQ(LogSetFileName(&w, name.c_str()), 0);
    }
    void TearDown() override { LogEnd(&w); }
    // The text goes through "%s", so a percent sign in it is written as it stands. The newline
    // added here ends each entry.
    void Line(int32_t level, const char *text) { LogPrintf(&w, level, "%s\n", text); }
    // The messages of a log file with the prefixes removed.
    static std::string Messages(const std::string &path) {
        // Cuts from an opening brace to the next closing one, so "{date|pid|tid}ERROR:x" becomes
        // "ERROR:x". Braces inside a message would be cut as well, so test messages must have
        // none.
        static const std::regex prefix(R"(\{[^}]*\})");
        return std::regex_replace(ReadFile(path), prefix, "");
    }
    TempDir dir;
    LogWriter w;
    std::string name;
};

TEST_F(Writer, LineHasPrefixLabelAndMessage) {
    LogPrintf(&w, LOGW_ERROR, "value %d\n", 42);
    // The prefix holds date and time, process id and the kernel's thread id. regex_match has to
    // cover the whole file, so a second line or stray bytes would fail the test too.
    std::string expect = R"(\{\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\|)" + std::to_string(getpid()) + R"(\|)" +
                         std::to_string(syscall(SYS_gettid)) + R"(\}ERROR:value 42\n)";
    EXPECT_TRUE(std::regex_match(ReadFile(name), std::regex(expect))) << ReadFile(name);
}

// A line is written when its level is at least the threshold: with 4, levels 4, 5 and 6 pass and
// -1 to 3 are dropped. Levels outside 0 to 4 are still written, under an "UNKNOWN LEVEL" label.
// Each message is its own level number, which shows label and level side by side.
TEST_F(Writer, LabelsAndThresholds) {
    struct Case {
        int32_t threshold;
        const char *messages;
    } cases[] = {
        {-1, "UNKNOWN LEVEL:-1\nDEBUG:0\nDETAIL:1\nINFO:2\nNOTICE:3\nERROR:4\nUNKNOWN LEVEL:5\nUNKNOWN LEVEL:6\n"},
        {4, "ERROR:4\nUNKNOWN LEVEL:5\nUNKNOWN LEVEL:6\n"},
        {5, "UNKNOWN LEVEL:5\nUNKNOWN LEVEL:6\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.threshold);
        // Lines are appended, so the file of the previous case must go first. In the first case
        // there is none yet, and the result of remove is ignored.
        remove(name.c_str());
        ASSERT_EQ(LogSetLevel(&w, c.threshold), 0);
        for (int32_t level = -1; level <= 6; ++level) Line(level, std::to_string(level).c_str());
        EXPECT_EQ(Messages(name), c.messages);
    }
}

// No level is set here, so what passes shows the threshold that LogInit leaves.
TEST_F(Writer, InitSetsThresholdFour) {
    for (int32_t level = 0; level <= 5; ++level) Line(level, std::to_string(level).c_str());
    EXPECT_EQ(Messages(name), "ERROR:4\nUNKNOWN LEVEL:5\n");
}

// The values tried lie just outside the accepted ranges: levels run from -1 to 5, and count and
// size may not be negative. A refused call returns -1 and leaves the field as it was.
TEST_F(Writer, SettersRejectOutOfRangeValues) {
    EXPECT_EQ(LogSetLevel(&w, -2), -1);
    EXPECT_EQ(LogSetLevel(&w, 6), -1);
    EXPECT_EQ(w.nThreshold, LOGW_ERROR);
    EXPECT_EQ(LogSetFileCount(&w, -1), -1);
    EXPECT_EQ(LogSetFileSize(&w, -1), -1);
    EXPECT_EQ(w.nFileCount, 0);
    EXPECT_EQ(w.nSizeLimit, 0);

    const std::string base = dir.path() + "/";
    // Pads the path to exactly 259 characters: a base of 20 gets 239 letters. The base must be
    // shorter than 259, or the unsigned subtraction would wrap round.
    std::string n259 = base + std::string(259 - base.size(), 'a');
    std::string n260 = n259 + "b";
    EXPECT_EQ(LogSetFileName(&w, n259.c_str()), 0);
    EXPECT_EQ(std::string(w.szFileName), n259);
    EXPECT_EQ(LogSetFileName(&w, n260.c_str()), -1);
    EXPECT_EQ(std::string(w.szFileName), n259);
}

// A copy count alone does not start rotation: the size limit is still the 0 left by LogInit, so
// all 50 lines stay in one file.
TEST_F(Writer, SizeZeroNeverRotates) {
    ASSERT_EQ(LogSetFileCount(&w, 3), 0);
    for (int i = 0; i < 50; ++i) Line(LOGW_ERROR, "x");
    EXPECT_EQ(Messages(name), [] {
        std::string s;
        for (int i = 0; i < 50; ++i) s += "ERROR:x\n";
        return s;
    }());
    EXPECT_FALSE(FileExists(name + "0"));
}

TEST_F(Writer, CountZeroDeletesFullFile) {
    ASSERT_EQ(LogSetFileSize(&w, 10), 0);
    Line(LOGW_ERROR, "1");  // measured before this line: 0 bytes
    EXPECT_EQ(Messages(name), "ERROR:1\n");
    // The line is appended before the full file is dealt with, so "2" is deleted together with
    // "1", and "3" starts a new file.
    Line(LOGW_ERROR, "2");  // the file had reached the limit: deleted
    EXPECT_FALSE(FileExists(name));
    Line(LOGW_ERROR, "3");
    EXPECT_EQ(Messages(name), "ERROR:3\n");
    EXPECT_FALSE(FileExists(name + "0"));
}

TEST_F(Writer, CountThreeRotationCycle) {
    // Limit 1 byte: a file holding one line is full at the next write.
    ASSERT_EQ(LogSetFileSize(&w, 1), 0);
    ASSERT_EQ(LogSetFileCount(&w, 3), 0);
    // Files after each line: "-" = absent, else the line numbers it holds.
    struct State {
        // Rows must be in rising order, because the lines between two rows are written on the way
        // from one to the next.
        int afterLine;
        const char *live, *copy0, *copy1, *copy2;
    } states[] = {
        {1, "1", "-", "-", "-"},       {2, "-", "12", "-", "-"},
        {4, "-", "12", "34", "-"},     {6, "-", "12", "34", "56"},
        {7, "7", "12", "34", "56"},    {8, "78", "-", "34", "56"},  // rename to copy 0 fails: copy 0 deleted
        {9, "789", "-", "-", "56"},                                 // still full: fails against copy 1
        {10, "789A", "-", "-", "-"},                                // and against copy 2
        {11, "-", "789AB", "-", "-"},                               // moved to copy 0 again
        {13, "-", "789AB", "CD", "-"},
    };
    // Drops newlines and every character found in "ERROR:", so "ERROR:7" and "ERROR:8" on two
    // lines become "78". The ids therefore must not contain E, R or O, and the list stops at D.
    auto content = [](const std::string &path) -> std::string {
        if (!FileExists(path)) return "-";
        std::string out;
        for (char c : Messages(path)) {
            if (c != '\n' && std::string("ERROR:").find(c) == std::string::npos) out += c;
        }
        return out;
    };
    const char *ids = "123456789ABCD";
    int written = 0;
    for (const State &s : states) {
        while (written < s.afterLine) {
            char id[2] = {ids[written], '\0'};
            Line(LOGW_ERROR, id);
            ++written;
        }
        SCOPED_TRACE("after line " + std::to_string(s.afterLine));
        EXPECT_EQ(content(name), s.live);
        EXPECT_EQ(content(name + "0"), s.copy0);
        EXPECT_EQ(content(name + "1"), s.copy1);
        EXPECT_EQ(content(name + "2"), s.copy2);
    }
}

TEST_F(Writer, UnwritablePathGoesToStandardError) {
    // The name is a directory: it cannot be opened for appending. A copy
    // name that exists must survive, whatever standard error's size is. The
    // failure is said once, before the first line; a new name forgets it.
    vela_test::MakeDirs(name);
    WriteFile(name + "0", "keep\n");
    ASSERT_EQ(LogSetFileSize(&w, 1), 0);
    ASSERT_EQ(LogSetFileCount(&w, 3), 0);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i) Line(LOGW_ERROR, "lost");
    // Setting the same name again is enough to have the failure reported a second time, before
    // "again".
    ASSERT_EQ(LogSetFileName(&w, name.c_str()), 0);
    Line(LOGW_ERROR, "again");
    std::string err = testing::internal::GetCapturedStderr();
    std::string one = "open file error, <" + name + ">, Is a directory\n";
    EXPECT_EQ(err.find(one), 0u) << err;
    std::regex line(R"(\{[^}]*\}ERROR:lost\n)");
    EXPECT_EQ(std::distance(std::sregex_iterator(err.begin(), err.end(), line), std::sregex_iterator()), 4);
    std::regex said(R"(open file error, <[^>]*>, Is a directory\n)");
    EXPECT_EQ(std::distance(std::sregex_iterator(err.begin(), err.end(), said), std::sregex_iterator()), 2) << err;
    // The first and the last match differ, so both reports stand directly before a log line's
    // prefix.
    EXPECT_NE(err.find(one + "{"), err.rfind(one + "{"));
    EXPECT_EQ(ReadFile(name + "0"), "keep\n");
}

// SetUp has already given the writer a file name, yet the line goes to standard error alone. The
// full match also rules out an "open file error" before it.
TEST_F(Writer, StandardErrorByChoiceSaysNoFailure) {
    ASSERT_EQ(LogSetToStderr(&w), 0);
    testing::internal::CaptureStderr();
    Line(LOGW_ERROR, "to stderr");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(err, std::regex(R"(\{[^}]*\}ERROR:to stderr\n)"))) << err;
    EXPECT_FALSE(FileExists(name));
}

// In a directory others may write a planted link is not followed, and a
// file that is not the user's is not appended to; in a directory of the
// user's own a link is followed as before. New files get the writer's mode.
TEST_F(Writer, SharedDirectoriesAreNotTrusted) {
    const std::string target = dir.file("target.log");
    WriteFile(target, "");
    for (const mode_t dirMode : {01777, 0777, 0755}) {
        SCOPED_TRACE(dirMode);
        const std::string sub = dir.file("d" + std::to_string(dirMode));
        ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
        // The mode given to mkdir is reduced by the umask, so the write bits for others are set by
        // chmod.
        ASSERT_EQ(chmod(sub.c_str(), dirMode), 0);
        const std::string link = sub + "/vela.log";
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(LogSetFileName(&w, link.c_str()), 0);
        testing::internal::CaptureStderr();
        Line(LOGW_ERROR, "through the link");
        const std::string err = testing::internal::GetCapturedStderr();
        const bool followed = dirMode == 0755;
        EXPECT_EQ(Messages(target).find("through the link") != std::string::npos, followed);
        EXPECT_EQ(err.find("open file error, <" + link + ">") != std::string::npos, !followed) << err;
        // Emptied so that a line which came through this link is not found again in the next
        // round.
        WriteFile(target, "");
    }
    ASSERT_EQ(LogSetCreateMode(&w, 0600), 0);
    const std::string fresh = dir.file("fresh.log");
    ASSERT_EQ(LogSetFileName(&w, fresh.c_str()), 0);
    // With no umask the new file shows exactly the mode the writer asked for; a strict umask could
    // produce 0600 by itself. The mask belongs to the whole process, so it is put back right after
    // the write.
    const mode_t mask = umask(0);
    Line(LOGW_ERROR, "private");
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Only the ownership check below is skipped without root; the link and mode checks above have
    // already run.
    if (geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to make";
    const std::string theirs = dir.file("theirs.log");
    WriteFile(theirs, "theirs\n");
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    ASSERT_EQ(LogSetFileName(&w, theirs.c_str()), 0);
    testing::internal::CaptureStderr();
    Line(LOGW_ERROR, "not appended");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(theirs), "theirs\n");
    EXPECT_NE(err.find("open file error, <" + theirs + ">, Operation not permitted"), std::string::npos) << err;
}

TEST_F(Writer, UninitialisedWriterWritesNothing) {
    LogWriter fresh;
    std::string path = dir.file("fresh.log");
    // The name is put straight into the field, terminator included, so the writer has a usable
    // path and lacks only LogInit.
    memcpy(fresh.szFileName, path.c_str(), path.size() + 1);
    LogPrintf(&fresh, LOGW_ERROR, "x\n");
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(LogEnd(&fresh), -1);
}

TEST(DefaultLog, ModuleCallsReachTheDefaultWriter) {
    TempDir dir;
    LogWriter w;
    ASSERT_EQ(LogInit(&w), 0);
    std::string name = dir.file("m.log");
    ASSERT_EQ(LogSetFileName(&w, name.c_str()), 0);
    // The lowest threshold lets the debug line through, which the initial one would drop.
    ASSERT_EQ(LogSetLevel(&w, -1), 0);
    EXPECT_EQ(SetDefaultLog(nullptr), -1);
    // Taken before the switch so that a former default writer can be put back at the end.
    LogWriter *before = DefaultLog();
    ASSERT_EQ(SetDefaultLog(&w), 0);
    LogError("e%d\n", 1);
    LogNotice("n\n");
    LogInfo("i\n");
    LogDebug("d\n");
    std::regex prefix(R"(\{[^}]*\})");
    EXPECT_EQ(std::regex_replace(ReadFile(name), prefix, ""), "ERROR:e1\nNOTICE:n\nINFO:i\nDEBUG:d\n");
    if (before) SetDefaultLog(before);
}

}  // namespace
