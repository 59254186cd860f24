// The log writer shared between threads: settings changed while other
// threads write (the writer's own calls, and Vela_ReConfig beside traced
// exported calls), and two writers used at once. Run under ThreadSanitizer
// in CI, where a field read outside the writer's lock is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <vela/vela.h>

#include "lib_harness.h"
#include "log/log_writer.h"
#include "test_support.h"

using namespace vela;
using vela_test::LibHarness;
using vela_test::ReadFile;
using vela_test::TempDir;
using vela_test::VelaCfgHeader;
using vela_test::WriteFile;

namespace {

constexpr int kRounds = 1000;

size_t CountOf(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}

TEST(LogThreads, SettersRaceWritersOfTwoWriters) {
    TempDir dir;
    LogWriter a, b;
    ASSERT_EQ(LogInit(&a), 0);
    ASSERT_EQ(LogInit(&b), 0);
    const std::string nameA = dir.file("a.log"), nameA2 = dir.file("a2.log"), nameB = dir.file("b.log");
    ASSERT_EQ(LogSetFileName(&a, nameA.c_str()), 0);
    ASSERT_EQ(LogSetFileName(&b, nameB.c_str()), 0);
    ASSERT_EQ(LogSetLevel(&b, LOGW_DEBUG), 0);
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (int i = 0; !done.load(); ++i) {
            LogSetLevel(&a, i % 2 ? LOGW_DEBUG : LOGW_ERROR);
            LogSetFileName(&a, (i % 2 ? nameA2 : nameA).c_str());
        }
    });
    std::thread writerB([&] {
        for (int i = 0; i < kRounds; ++i) LogPrintf(&b, LOGW_INFO, "b %d\n", i);
    });
    for (int i = 0; i < kRounds; ++i) LogPrintf(&a, LOGW_ERROR, "a %d\n", i);
    writerB.join();
    done.store(true);
    setter.join();
    EXPECT_EQ(CountOf(ReadFile(nameA) + ReadFile(nameA2), "ERROR:a "), static_cast<size_t>(kRounds));
    EXPECT_EQ(CountOf(ReadFile(nameB), "INFO:b "), static_cast<size_t>(kRounds));
    LogEnd(&a);
    LogEnd(&b);
}

// Vela_ReConfig re-reads the log settings while two threads make traced
// calls: every call is answered, and each trace line lands whole in one of
// the two configured logs.
TEST(LogThreads, ReConfigBesideTracedCalls) {
    LibHarness h(VelaCfgHeader() + "LogFileName=@DIR@/a.log\nLogLevel=2\n");
    ASSERT_TRUE(h.loaded());
    const std::string cfgA = VelaCfgHeader() + "LogFileName=" + h.file("a.log") + "\nLogLevel=2\n";
    const std::string cfgB = VelaCfgHeader() + "LogFileName=" + h.file("b.log") + "\nLogLevel=3\n";
    auto reconfig = VELA_FN(h, Vela_ReConfig);
    auto count = VELA_FN(h, Vela_GetVoiceCount);
    auto getParam = VELA_FN(h, Vela_GetParam);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread changer([&] {
        // Vela.cfg is replaced whole (rename), so that each read sees one
        // of the two files.
        const std::string tmp = h.file("Vela.cfg.new");
        for (int i = 0; !done.load(); ++i) {
            WriteFile(tmp, i % 2 ? cfgB : cfgA);
            if (rename(tmp.c_str(), h.file("Vela.cfg").c_str()) != 0) wrong.fetch_add(1);
            if (reconfig() != ERR_NOTINIT) wrong.fetch_add(1);
        }
    });
    std::vector<std::thread> callers;
    for (int t = 0; t < 2; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                uint32_t v = 0;
                if (count() != 0 || getParam(2, &v) != ERR_NONE) wrong.fetch_add(1);
            }
        });
    }
    for (std::thread &c : callers) c.join();
    done.store(true);
    changer.join();
    EXPECT_EQ(wrong.load(), 0);
    const std::string logs = ReadFile(h.file("a.log")) + ReadFile(h.file("b.log"));
    EXPECT_EQ(CountOf(logs, "Vela_GetParam Return: 0\n"), static_cast<size_t>(2 * kRounds));
}

}  // namespace
