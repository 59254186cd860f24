// espeak-ng instances of the engine: sessions spread over them give each
// its own audio (byte for byte what a single run gives, where espeak-ng's
// own state allows), a worker that dies or hangs fails only its sessions
// with an error code and the next session works, and nothing of the
// instances (worker process or thread) is left once the engine has ended.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <vela/vela.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine_direct_util.h"

namespace vela_test {
namespace {

Piece Text(const std::string &t) { return Piece{t, -1, 0, "", ""}; }

// Children of every thread of this process, and the threads themselves.
std::vector<pid_t> ChildProcesses() {
    std::vector<pid_t> out;
    DIR *d = opendir("/proc/self/task");
    if (!d) return out;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream children(std::string("/proc/self/task/") + e->d_name + "/children");
        pid_t p;
        while (children >> p) out.push_back(p);
    }
    closedir(d);
    return out;
}

size_t ThreadCount() {
    size_t n = 0;
    DIR *d = opendir("/proc/self/task");
    if (!d) return 0;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

// Texts of a few sentences each, different per session.
std::string Sentences(int session, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "Session " + std::to_string(session) + " reads sentence number " + std::to_string(i + 1) + ". ";
    return text;
}

struct SessionRuns {
    std::unique_ptr<SegmentText> text;
    Speech alone, together;
};

// Each session alone on a fresh engine, then all at once on as many fresh
// instances: each is then the first session of its instance, as the
// single run was, so espeak-ng starts from the same state and the bytes
// must be equal.
TEST(EspeakInstances, SessionsOnTheirOwnInstancesGiveTheBytesOfSingleRuns) {
    constexpr size_t kSessions = 3;
    DirectEngine engine(kSessions);
    ASSERT_TRUE(engine.ok());
    std::vector<SessionRuns> runs(kSessions);
    for (size_t i = 0; i < kSessions; ++i) {
        runs[i].text = std::make_unique<SegmentText>(std::vector<Piece>{Text(Sentences(static_cast<int>(i), 4))},
                                                     "UTF-8", 65001, kEnglishUsMale);
        ASSERT_TRUE(engine.Restart());
        runs[i].alone = engine.Run(runs[i].text->segment(), 4096);
        ASSERT_EQ(runs[i].alone.result, ERR_NONE);
    }
    ASSERT_TRUE(engine.Restart());
    std::vector<std::thread> threads;
    for (SessionRuns &r : runs) threads.emplace_back([&] { r.together = engine.Run(r.text->segment(), 4096); });
    for (auto &t : threads) t.join();
    for (size_t i = 0; i < kSessions; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[i].together.result, ERR_NONE);
        EXPECT_TRUE(runs[i].together.samples == runs[i].alone.samples);
        ASSERT_EQ(runs[i].together.records.size(), runs[i].alone.records.size());
        for (size_t k = 0; k < runs[i].alone.records.size(); ++k)
            EXPECT_EQ(runs[i].together.records[k].value, runs[i].alone.records[k].value);
        EXPECT_EQ(runs[i].together.textPositions, runs[i].alone.textPositions);
    }
}

// More sessions than instances share them clause by clause: every session
// still gets its own words in its own order and about its own length.
TEST(EspeakInstances, ManySessionsSharingTwoInstancesGetTheirOwnSpeech) {
    constexpr size_t kSessions = 8;
    DirectEngine engine(2);
    ASSERT_TRUE(engine.ok());
    std::vector<SessionRuns> runs(kSessions);
    for (size_t i = 0; i < kSessions; ++i) {
        runs[i].text = std::make_unique<SegmentText>(
            std::vector<Piece>{Text(Sentences(static_cast<int>(i), 2 + static_cast<int>(i % 3)))}, "UTF-8", 65001,
            kEnglishUsMale);
        runs[i].alone = engine.Run(runs[i].text->segment(), 4096);
    }
    std::vector<std::thread> threads;
    for (SessionRuns &r : runs) threads.emplace_back([&] { r.together = engine.Run(r.text->segment(), 2048); });
    for (auto &t : threads) t.join();
    for (size_t i = 0; i < kSessions; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(runs[i].together.result, ERR_NONE);
        EXPECT_NEAR(Seconds(runs[i].together.samples), Seconds(runs[i].alone.samples),
                    0.03 * Seconds(runs[i].alone.samples));
        ASSERT_EQ(runs[i].together.records.size(), runs[i].alone.records.size());
        for (size_t k = 0; k < runs[i].alone.records.size(); ++k)
            EXPECT_EQ(runs[i].together.records[k].value, runs[i].alone.records[k].value);
    }
}

// A worker killed, or stopped so that it never answers, fails the session
// on it with ERR_ENGINE; the session on the other instance goes on to its
// end, and a new session on the first instance starts a new worker.
TEST(EspeakInstances, WorkerThatDiesOrHangsFailsOnlyItsSessions) {
    for (int signal : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(signal);
        DirectEngine engine(2);
        ASSERT_TRUE(engine.ok());
        SegmentText longText({Text(Sentences(1, 40))}, "UTF-8", 65001, kEnglishUsMale);
        SegmentText other({Text(Sentences(2, 6))}, "UTF-8", 65001, kEnglishUsMale);
        const uintptr_t victim = engine.Open(longText.segment());
        ASSERT_NE(victim, 0u);
        Speech victimSpeech;
        engine.Pull(victim, &victimSpeech, 1);
        ASSERT_EQ(victimSpeech.result, ERR_MORETEXT);
        // Only the first instance's worker runs yet: the victim's.
        const std::vector<pid_t> first = ChildProcesses();
        ASSERT_EQ(first.size(), 1u);
        const uintptr_t bystander = engine.Open(other.segment());
        ASSERT_NE(bystander, 0u);
        ASSERT_EQ(kill(first[0], signal), 0);
        engine.Pull(victim, &victimSpeech, SIZE_MAX, 4096);
        EXPECT_EQ(victimSpeech.result, ERR_ENGINE);
        Speech bystanderSpeech;
        engine.Pull(bystander, &bystanderSpeech, SIZE_MAX, 4096);
        EXPECT_EQ(bystanderSpeech.result, ERR_NONE);
        EXPECT_GT(Seconds(bystanderSpeech.samples), 5.0);
        engine.Close(victim);
        engine.Close(bystander);
        const Speech next = engine.Run(other.segment());
        EXPECT_EQ(next.result, ERR_NONE);
        EXPECT_NEAR(Seconds(next.samples), Seconds(bystanderSpeech.samples), 0.5);
    }
}

// Through the library: sessions on several threads start several
// instances; after Vela_End no worker process and no thread of theirs is
// left, and a second Init/End round does the same.
TEST(EspeakInstances, EndLeavesNoWorkerAndNoThread) {
    // A thread started and ended first: a sanitizer's own helper thread,
    // started with the first thread, is counted before too.
    std::thread([] {}).join();
    const size_t threadsBefore = ThreadCount();
    const size_t childrenBefore = ChildProcesses().size();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Vela_Init(nullptr), ERR_NONE);
        std::vector<std::thread> threads;
        std::vector<Speech> out(4);
        for (size_t i = 0; i < out.size(); ++i)
            threads.emplace_back(
                [&, i] { out[i] = Synthesise(Sentences(static_cast<int>(i), 3), Settings(kEnglishUsMale)); });
        for (auto &t : threads) t.join();
        for (const Speech &s : out) EXPECT_EQ(s.result, ERR_NONE);
        EXPECT_GE(ChildProcesses().size(), childrenBefore + 1);
        ASSERT_EQ(Vela_End(), ERR_NONE);
        EXPECT_EQ(ChildProcesses().size(), childrenBefore);
        EXPECT_EQ(ThreadCount(), threadsBefore);
    }
}

}  // namespace
}  // namespace vela_test
