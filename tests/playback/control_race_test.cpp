// Rounds of play, stop, pause, resume, status and destroy calls from
// several threads at once on shared players: every call returns, the
// results are the documented codes, and afterwards every player winds down
// to idle and the library ends.
#include <atomic>
#include <random>
#include <set>
#include <thread>

#include "playback_fixture.h"

namespace vela_test {
namespace {

// Four workers make random control calls on two shared player slots, and codes outside the allowed
// set are collected for the main thread to report after the joins. A worker reads a slot's handle
// once per round, so another may destroy that player before the call is made; this is why an
// invalid handle counts as an allowed result. There is no time limit here: a deadlock shows as a
// join that never returns.
TEST_F(PlaybackTest, ControlCallsFromManyThreadsNeverDeadlock) {
    UseVoice(kLongVoice);
    std::atomic<uint32_t> players[2];
    for (auto &p : players) p = VELA_FN(h_, Vela_PlayCreate)();
    const auto create = VELA_FN(h_, Vela_PlayCreate);
    const auto destroy = VELA_FN(h_, Vela_PlayDestroy);
    const auto play = VELA_FN(h_, Vela_PlayPlay);
    const auto stop = VELA_FN(h_, Vela_PlayStop);
    const auto pause = VELA_FN(h_, Vela_PlayPause);
    const auto resume = VELA_FN(h_, Vela_PlayResume);
    const auto status = VELA_FN(h_, Vela_PlayGetStatus);
    const auto setPlay = VELA_FN(h_, Vela_PlaySetPlay);
    Notes notes;
    const std::set<int32_t> allowed = {
        ERR_NONE, ERR_PLAYSTATE, ERR_INVALIDPLAYHANDLE, ERR_ABORTED, ERR_PAUSEDEVICE, ERR_RESUMEDEVICE, ERR_BUSY};
    std::mutex unexpectedLock;
    std::vector<std::pair<int, int32_t>> unexpected;  // operation, result
    auto worker = [&](unsigned seed) {
        // Fixed seeds make each worker's own series of operations repeatable, though not how the
        // four interleave.
        std::mt19937 rng(seed);
        for (int round = 0; round < 50; ++round) {
            std::atomic<uint32_t> &slot = players[rng() % 2];
            const uint32_t p = slot.load();
            int32_t rc = ERR_NONE;
            const int op = static_cast<int>(rng() % 9);
            switch (op) {
            case 0: rc = play(p, "abcdefgh", PLAYMODE_ASYNC | (rng() % 2 ? PLAYFLAG_STOPFIRST : 0)); break;
            case 1: rc = play(p, "abcd", PLAYMODE_SYNC | PLAYFLAG_STOPFIRST); break;
            case 2:
            case 3: rc = stop(p); break;
            case 4: rc = pause(p); break;
            case 5: rc = resume(p); break;
            // The result is a play state, not an error code, so it is left out of the check and rc
            // stays ERR_NONE.
            case 6: status(p); break;
            case 7: rc = setPlay(p, 0xFFFFFFFFu, 0, Notes::Callback, reinterpret_cast<uintptr_t>(&notes)); break;
            case 8:
                // Destroying happens in about one round in 36 (1/9 times 1/4), some five or six
                // times in the 200 rounds, so most calls meet a live player.
                if (rng() % 4 == 0) {
                    rc = destroy(p);
                    uint32_t expected = p;
                    // The slot changes only while it still holds p, so a worker that comes late
                    // with an old handle cannot overwrite a replacement already stored there.
                    slot.compare_exchange_strong(expected, create());
                }
                break;
            }
            if (!allowed.count(rc)) {
                std::lock_guard<std::mutex> g(unexpectedLock);
                unexpected.emplace_back(op, rc);
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back(worker, 1234 + t);
    for (auto &t : threads) t.join();
    for (const auto &u : unexpected) ADD_FAILURE() << "operation " << u.first << " returned " << u.second;
    for (auto &p : players) {
        const int32_t s = status(p);
        if (s == PLAYSTATUS_PAUSED) resume(p);
        stop(p);
        // Checked without waiting, so the player must already be idle when stop returns.
        EXPECT_EQ(status(p), PLAYSTATUS_IDLE);
        players_.push_back(p);
    }
    // Starting at 99 makes the zero check fail if the call leaves the counter unwritten.
    uint32_t open = 99;
    EXPECT_EQ(VELA_FN(h_, Vela_GetCounters)(&open), ERR_NONE);
    EXPECT_EQ(open, 0u);
}

}  // namespace
}  // namespace vela_test
