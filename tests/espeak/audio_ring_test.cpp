// The ring that carries a worker's audio to the engine, both ends in this
// process on two mappings of the same memory file: many times its size
// passes through intact while the writer waits for room, and a writer
// waiting on a full ring gives up once the engine's end of the socket
// closes.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "audio_ring.h"

namespace vela_test {
namespace {

using vela_espeak::AudioRing;

struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~SocketPair() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
};

TEST(EspeakAudioRing, CarriesManyRingsOfAudioThroughWrapsAndWaits) {
    AudioRing engine, worker;
    ASSERT_TRUE(engine.Create());
    ASSERT_TRUE(worker.Map(dup(engine.fd())));
    SocketPair link;
    // Pieces of odd sizes, so that they straddle the ring's end.
    constexpr size_t kPiece = 7777, kPieces = 400;  // about 23 rings
    std::atomic<size_t> written{0};
    std::thread writer([&] {
        std::vector<int16_t> piece(kPiece);
        for (size_t p = 0; p < kPieces; ++p) {
            for (size_t i = 0; i < kPiece; ++i) piece[i] = static_cast<int16_t>((p * kPiece + i) * 31);
            if (!worker.Write(piece.data(), piece.size() * 2, link.fd[1])) return;
            written.fetch_add(1);
        }
    });
    std::vector<int16_t> got;
    for (size_t p = 0; p < kPieces; ++p) {
        while (written.load() <= p) std::this_thread::yield();
        engine.Read(kPiece * 2, [&](const int16_t *s, size_t n) { got.insert(got.end(), s, s + n); });
    }
    writer.join();
    ASSERT_EQ(got.size(), kPiece * kPieces);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<int16_t>(i * 31)) << i;
}

TEST(EspeakAudioRing, WriterWaitingForRoomGivesUpWhenTheEngineIsGone) {
    AudioRing engine, worker;
    ASSERT_TRUE(engine.Create());
    ASSERT_TRUE(worker.Map(dup(engine.fd())));
    SocketPair link;
    const std::vector<char> full(AudioRing::kDataBytes);
    ASSERT_TRUE(worker.Write(full.data(), full.size(), link.fd[1]));
    EXPECT_FALSE(worker.Room(2));
    std::thread closer([&] {
        close(link.fd[0]);
        link.fd[0] = -1;
    });
    EXPECT_FALSE(worker.Write(full.data(), 2, link.fd[1]));
    closer.join();
    // Room again once the engine takes what is there.
    size_t taken = 0;
    engine.Read(full.size(), [&](const int16_t *, size_t n) { taken += n; });
    EXPECT_EQ(taken, full.size() / 2);
    EXPECT_TRUE(worker.Room(AudioRing::kDataBytes));
}

}  // namespace
}  // namespace vela_test
