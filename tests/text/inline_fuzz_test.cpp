// Bounded random inputs (fixed seeds) through the character reader and the
// segment builder in every code page, checking the invariants engines rely
// on: every item and argument inside the text, the segment covering exactly
// the text, and the list freed cleanly (AddressSanitizer in CI).
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>

#include "text_test_util.h"

using namespace vela;
using namespace vela_test;

namespace {

constexpr int kRunsPerCodePage = 3000;
constexpr size_t kMaxInputBytes = 300;

// Pieces that make tags likely: backslashes, keywords, digits, lead bytes.
const char *const kTokens[] = {
    "\\",   "\\",       "\\",     "pitch=", "PUNC=",  "digit=", "eng=", "volume=", "speed=",   "s=",
    "a=",   "sound=",   "audio=", "pause=", "reset=", "read=",  "=",    "0",       "1",        "3",
    "9",    "10000",    "123456", "x",      "c:",     "\x81",   "\x30", "\x5C",    "\xB0\xA1", "\x81\x30\x81\x30",
    "\xC3", "\xE4\xB8", "\xF0",   "\xFF",   " ",
};

std::string RandomBytes(std::mt19937 &rng) {
    std::uniform_int_distribution<size_t> len(0, kMaxInputBytes);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(len(rng), '\0');
    for (char &c : s) c = static_cast<char>(byte(rng));
    return s;
}

std::string RandomTokens(std::mt19937 &rng, int32_t cp) {
    std::uniform_int_distribution<size_t> count(0, 40);
    std::uniform_int_distribution<size_t> pick(0, std::size(kTokens) - 1);
    std::string s;
    for (size_t n = count(rng); n > 0 && s.size() < kMaxInputBytes; --n) {
        // ASCII pieces are widened for UTF-16; raw lead bytes go in as they are.
        std::string t = kTokens[pick(rng)];
        s += static_cast<unsigned char>(t[0]) < 0x80 ? Encode(cp, t) : t;
    }
    return s;
}

// Checks one list built from text (which carries its four zero bytes).
size_t g_itemsSeen = 0;

void CheckList(const TextSegment *first, const std::string &text, int32_t cp, int16_t mode) {
    ASSERT_NE(first, nullptr);
    const uint32_t len = static_cast<uint32_t>(TextByteLength(text.data(), cp));
    EXPECT_EQ(first->pNext, nullptr);
    EXPECT_EQ(first->dwTextOffset, 0u);
    EXPECT_EQ(first->dwTextLen, len);
    EXPECT_EQ(memcmp(first->pTextBase, text.data(), len), 0);
    EXPECT_EQ(memcmp(first->pTextBase + len, "\0\0\0\0", 4), 0);
    if (mode == 3) {
        EXPECT_EQ(first->pInsertList, nullptr);
    }
    for (const InsertItem *i = first->pInsertList; i; i = i->pNext) {
        ++g_itemsSeen;
        EXPECT_LE(uint64_t{i->dwPos} + i->wLen, len);
        // Every inline item starts at a backslash.
        const char *at = first->pTextBase + i->dwPos;
        if (i->wKind != INSERT_SKIP) {
            EXPECT_EQ(NextChar(&at, cp), uint32_t{'\\'});
        }
        if (i->dwArgPos != kNoArgument) {
            EXPECT_LE(uint64_t{i->dwArgPos} + i->dwArgLen, len);
            EXPECT_GE(i->dwArgPos, i->dwPos);
        } else {
            EXPECT_EQ(i->dwArgLen, 0u);
        }
        if (i->wKind >= INSERT_PUNC && i->wKind <= INSERT_SPEED) {
            EXPECT_TRUE(i->dwValue <= 9 || i->dwValue == 0xFFFFFFFFu);
        }
        if (i->wKind == INSERT_PAUSE) {
            EXPECT_LE(i->dwValue, 10000u);
        }
    }
}

void RunConvert(const std::string &bytes, int32_t cp) {
    // The caller's text ends in a terminator of its code page; keep the
    // padding so a random odd length still has a zero 16-bit unit.
    const std::string text = Padded(bytes);
    for (int16_t mode : {int16_t{1}, int16_t{3}}) {
        VelaConfig cfg = MakeConfig(cp, mode);
        TextSegment *first = nullptr;
        ASSERT_EQ(ConvertTextToSegment(text.data(), &cfg, &first), ERR_NONE);
        CheckList(first, text, cp, mode);
        FreeSegmentList(first);
    }
}

void RunNextChar(const std::string &bytes, int32_t cp) {
    const std::string buf = Padded(bytes);
    const size_t len = TextByteLength(buf.data(), cp);
    const char *p = buf.data();
    while (!StartsWithNoCase(p, nullptr, cp)) {
        const char *before = p;
        NextChar(&p, cp);
        ASSERT_GE(p - before, 1);
        ASSERT_LE(p - before, 4);
        ASSERT_LE(static_cast<size_t>(p - buf.data()), len);
    }
    EXPECT_EQ(static_cast<size_t>(p - buf.data()), len);
}

TEST(InlineFuzz, RandomBytesKeepEveryInvariant) {
    for (int32_t cp : kAllCodePages) {
        std::mt19937 rng(static_cast<uint32_t>(cp) * 7919u);
        for (int run = 0; run < kRunsPerCodePage; ++run) {
            std::string bytes = RandomBytes(rng);
            RunNextChar(bytes, cp);
            RunConvert(bytes, cp);
            if (HasFatalFailure() || HasNonfatalFailure()) FAIL() << "cp " << cp << " run " << run;
        }
    }
}

TEST(InlineFuzz, TagLikeInputsKeepEveryInvariant) {
    g_itemsSeen = 0;
    for (int32_t cp : kAllCodePages) {
        std::mt19937 rng(static_cast<uint32_t>(cp) + 12345u);
        for (int run = 0; run < kRunsPerCodePage; ++run) {
            std::string bytes = RandomTokens(rng, cp);
            RunNextChar(bytes, cp);
            RunConvert(bytes, cp);
            if (HasFatalFailure() || HasNonfatalFailure()) FAIL() << "cp " << cp << " run " << run;
        }
    }
    // The biased inputs must actually reach the tag readers.
    EXPECT_GT(g_itemsSeen, size_t{kRunsPerCodePage});
}

}  // namespace
