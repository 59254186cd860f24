// The inline tag reader: every tag form, malformed tags, and the same tags
// in every code page (UTF-16 with two-byte characters included).
#include <gtest/gtest.h>

#include "text/inline_tags.h"
#include "text_test_util.h"

using namespace vela;
using namespace vela_test;

namespace {

constexpr uint32_t N = kNoArgument;
constexpr uint32_t None = 0xFFFFFFFFu;  // dwValue of an empty value tag

// Reads bytes as inline-tag text in cp and returns the items.
std::vector<Item> ReadTags(const std::string &bytes, int32_t cp, uint32_t *textLen = nullptr) {
    int32_t rc = -1;
    SegmentList list = Convert(bytes, MakeConfig(cp, 1), &rc);
    EXPECT_EQ(rc, ERR_NONE);
    if (!list) return {};
    EXPECT_EQ(list->bMarkupText, 0u);
    if (textLen) *textLen = list->dwTextLen;
    return Items(list.get());
}

// Positions in ASCII characters; scaled by the width of a character for
// UTF-16. An argument position of N stays N.
std::vector<Item> Scaled(std::vector<Item> items, uint32_t w) {
    for (Item &i : items) {
        i.pos *= w;
        i.len *= w;
        i.argLen *= w;
        if (i.argPos != N) i.argPos *= w;
    }
    return items;
}

struct TagCase {
    const char *text;
    std::vector<Item> items;
};

// ASCII texts: each runs in all eight code pages.
const TagCase kTagCases[] = {
    {"\\pitch=3\\abcde", {{0, 9, INSERT_PITCH, 3, N, 0}}},
    {"\\PITCH=3\\abcde", {{0, 9, INSERT_PITCH, 3, N, 0}}},
    {"\\pitch=\\", {{0, 8, INSERT_PITCH, None, N, 0}}},
    {"\\pitch=a\\", {}},
    {"\\pitch=35\\", {}},
    {"\\pitch=3", {}},
    {"\\punc=2\\", {}},
    {"\\punc=1\\", {{0, 8, INSERT_PUNC, 1, N, 0}}},
    {"\\Punc=0\\", {{0, 8, INSERT_PUNC, 0, N, 0}}},
    {"\\digit=3\\", {{0, 9, INSERT_DIGIT, 3, N, 0}}},
    {"\\digit=4\\", {}},
    {"\\eng=\\", {{0, 6, INSERT_ENG, None, N, 0}}},
    {"\\eng=3\\", {{0, 7, INSERT_ENG, 3, N, 0}}},
    {"\\volume=9\\", {{0, 10, INSERT_VOLUME, 9, N, 0}}},
    {"\\volume=10\\", {}},
    {"\\speed=0\\", {{0, 9, INSERT_SPEED, 0, N, 0}}},
    {"\\speed=/\\", {}},  // the character below "0"
    {"\\pause=10000\\", {{0, 13, INSERT_PAUSE, 10000, N, 0}}},
    {"\\pause=0\\", {{0, 9, INSERT_PAUSE, 0, N, 0}}},
    {"\\pause=00500\\", {{0, 13, INSERT_PAUSE, 500, N, 0}}},
    {"\\pause=10001\\", {}},
    {"\\pause=123456\\", {}},
    {"\\pause=\\", {}},
    {"\\pause=a\\", {}},  // only digits make a pause
    {"\\pause=1a\\", {}},
    {"\\pause=500", {}},
    {"\\reset=\\", {{0, 8, INSERT_RESET, 0, N, 0}}},
    {"\\RESET=\\x", {{0, 8, INSERT_RESET, 0, N, 0}}},
    {"\\reset=1\\", {}},
    {"\\read=abc\\", {{0, 9, INSERT_READ, 0, 6, 3}}},
    {"\\read=abcdefg\\", {{0, 13, INSERT_READ, 0, 6, 7}}},
    {"\\read=abcdefgh\\", {}},
    {"\\read=\\", {}},
    {"\\s=ding.wav\\", {{0, 11, INSERT_AUDIO, 0, 3, 8}, {11, 0, INSERT_AUDIO, 1, N, 0}}},
    {"\\a=x\\", {{0, 4, INSERT_AUDIO, 0, 3, 1}, {4, 0, INSERT_AUDIO, 1, N, 0}}},
    {"\\Audio=x\\", {{0, 8, INSERT_AUDIO, 0, 7, 1}, {8, 0, INSERT_AUDIO, 1, N, 0}}},
    {"\\s=\\", {{0, 3, INSERT_AUDIO, 0, 3, 0}, {3, 0, INSERT_AUDIO, 1, N, 0}}},
    // The reference ends at the first backslash; the scan looks at it again.
    {"\\sound=c:\\a.wav\\", {{0, 9, INSERT_AUDIO, 0, 7, 2}, {9, 0, INSERT_AUDIO, 1, N, 0}}},
    {"\\s=x\\pitch=3\\", {{0, 4, INSERT_AUDIO, 0, 3, 1}, {4, 0, INSERT_AUDIO, 1, N, 0}, {4, 9, INSERT_PITCH, 3, N, 0}}},
    {"\\sound=ding.wav", {}},
    {"\\volume=5", {}},
    // A rejected tag is text; a later backslash inside it opens a tag.
    {"\\pitch=x\\speed=2\\", {{8, 9, INSERT_SPEED, 2, N, 0}}},
    {"\\pause=99999\\pause=7\\", {{12, 9, INSERT_PAUSE, 7, N, 0}}},
    {"\\unknown=1\\pitch=1\\", {{10, 9, INSERT_PITCH, 1, N, 0}}},
    {"\\\\pitch=2\\", {{1, 9, INSERT_PITCH, 2, N, 0}}},
    {"ab\\pause=500\\cd\\eng=\\e", {{2, 11, INSERT_PAUSE, 500, N, 0}, {15, 6, INSERT_ENG, None, N, 0}}},
    {"no backslash at all", {}},
    {"", {}},
};

TEST(InlineTags, TagFormsInEveryCodePage) {
    for (int32_t cp : kAllCodePages) {
        for (const TagCase &c : kTagCases) {
            uint32_t textLen = 0;
            std::string bytes = Encode(cp, c.text);
            EXPECT_EQ(ReadTags(bytes, cp, &textLen), Scaled(c.items, Width(cp))) << "cp " << cp << ": " << c.text;
            EXPECT_EQ(textLen, bytes.size()) << "cp " << cp << ": " << c.text;
        }
    }
}

struct RawCase {
    int32_t cp;
    std::string bytes;
    std::vector<Item> items;
};

// Texts whose meaning depends on the code page.
const RawCase kRawCases[] = {
    // 0x81 0x5C is one double-byte character: its 0x5C is no backslash.
    {936, "\x81\\pitch=3\\", {}},
    {932, "\x81\\pitch=3\\", {}},
    {1252, "\x81\\pitch=3\\", {{1, 9, INSERT_PITCH, 3, N, 0}}},
    {65001, "\xC3\xA9\\pitch=3\\", {{2, 9, INSERT_PITCH, 3, N, 0}}},
    // "read=" limits are bytes: one four-byte character fits, two do not.
    {936, "\\read=\x81\x30\x81\x30\\", {{0, 10, INSERT_READ, 0, 6, 4}}},
    {936, "\\read=\x81\x30\x81\x30\x81\x30\x81\x30\\", {}},
    {936, "\\read=\xB0\xA1\xB0\xA1\xB0\xA1\\", {{0, 12, INSERT_READ, 0, 6, 6}}},
    {65001, "\\read=\xE4\xB8\xAD\xE4\xB8\xAD\\", {{0, 12, INSERT_READ, 0, 6, 6}}},
    {65001, "\\read=\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\\", {}},
    // A multi-byte value is no digit.
    {65001, "\\pitch=\xC3\xA9\\", {}},
    {936, "\\pitch=\xB0\xA1\\", {}},
    {65001, "\\pause=\xC2\x80\\", {}},
    // A reference may hold multi-byte characters, also ones whose trail byte is 0x5C.
    {950, "\\s=\xA4\\.wav\\", {{0, 9, INSERT_AUDIO, 0, 3, 6}, {9, 0, INSERT_AUDIO, 1, N, 0}}},
    // Unit 0x205C is no backslash in little-endian UTF-16.
    {1200, std::string("\x5C\x20", 2) + Encode(1200, "pitch=3\\"), {}},
    {1201, std::string("\x20\x5C", 2) + Encode(1201, "pitch=3\\"), {}},
    // UTF-16 "read=" takes seven units (14 bytes).
    {1200, Encode(1200, "\\read=\x01\x02\x03\x04\x05\x06\x07\\"), {{0, 26, INSERT_READ, 0, 12, 14}}},
    {1201, Encode(1201, "\\pause=100000\\"), {}},
    // A malformed UTF-8 character that reads as a backslash closes a tag
    // with all of its bytes: the scan goes on after it, not inside it.
    {65001, "\\pitch=3\xC1\\pause=5\\", {{0, 10, INSERT_PITCH, 3, N, 0}}},
    {65001, "\\reset=\xC1\\pause=5\\", {{0, 9, INSERT_RESET, 0, N, 0}}},
    {65001, "\\pause=5\xC1\\pitch=3\\", {{0, 10, INSERT_PAUSE, 5, N, 0}}},
    {65001, "\\read=ab\xC1\\pause=5\\", {{0, 8, INSERT_READ, 0, 6, 2}}},
    {65001, "\\pause=5\xE0\x81\\\\pitch=3\\", {{0, 11, INSERT_PAUSE, 5, N, 0}, {11, 9, INSERT_PITCH, 3, N, 0}}},
    // A tag cut by the end of the text, with a lead byte last.
    {65001, "\\pitch=\xE4", {}},
    {936, "\\s=\x81", {}},
};

TEST(InlineTags, CodePageSpecificTexts) {
    for (const RawCase &c : kRawCases) {
        uint32_t textLen = 0;
        EXPECT_EQ(ReadTags(c.bytes, c.cp, &textLen), c.items) << "cp " << c.cp << " case " << &c - kRawCases;
        EXPECT_EQ(textLen, c.bytes.size()) << "cp " << c.cp << " case " << &c - kRawCases;
    }
}

TEST(InlineTags, AutomaticModeReadsTagsWhenNoMarkupReaderAccepts) {
    int32_t rc = -1;
    SegmentList list = Convert(Encode(1200, "\\pitch=3\\abcde"), MakeConfig(1200, 0), &rc);
    ASSERT_EQ(rc, ERR_NONE);
    EXPECT_EQ(list->bMarkupText, 0u);
    EXPECT_EQ(list->pNext, nullptr);
    EXPECT_EQ(Items(list.get()), (std::vector<Item>{{0, 18, INSERT_PITCH, 3, N, 0}}));
}

// An audio reference longer than one item can mark: the first item has the
// kind and the whole reference as argument; skip items cover the rest of the
// span up to the closing backslash, where the end item follows.
TEST(InlineTags, LongAudioReferenceIsMarkedWholeByConsecutiveItems) {
    for (int32_t cp : {1252, 65001, 1200, 1201}) {
        const uint32_t w = Width(cp);
        const uint32_t refChars = 70000;
        std::string bytes = Encode(cp, "\\s=" + std::string(refChars, 'r') + "\\x");
        std::vector<Item> items = ReadTags(bytes, cp);
        ASSERT_GE(items.size(), 3u) << cp;
        const uint32_t close = (3 + refChars) * w;
        EXPECT_EQ(items.front(), (Item{0, kMaxItemSpan, INSERT_AUDIO, 0, 3 * w, refChars * w})) << cp;
        uint32_t covered = items.front().len;
        for (size_t i = 1; i + 1 < items.size(); ++i) {
            EXPECT_EQ(items[i].pos, covered) << cp;
            EXPECT_EQ(items[i].kind, INSERT_SKIP) << cp;
            EXPECT_EQ(items[i].value, 0u) << cp;
            EXPECT_EQ(items[i].argPos, N) << cp;
            EXPECT_LE(items[i].len, kMaxItemSpan) << cp;
            covered += items[i].len;
        }
        EXPECT_EQ(covered, close) << cp;
        EXPECT_EQ(items.back(), (Item{close, 0, INSERT_AUDIO, 1, N, 0})) << cp;
    }
}

TEST(InlineTags, ReadInlineTagReturnsWhereTheScanGoesOn) {
    struct StepCase {
        const char *text;
        size_t next;  // offset returned for the backslash at 0
    };
    const StepCase cases[] = {
        {"\\pitch=3\\x", 9},   // after the tag
        {"\\s=a.wav\\x", 8},   // at the closing backslash of an audio tag
        {"\\pitch=33\\x", 1},  // malformed: one character on
        {"\\other\\x", 1},     // no keyword: after the backslash
    };
    for (int32_t cp : {1252, 1201}) {
        VelaConfig cfg = MakeConfig(cp, 1);
        for (const StepCase &c : cases) {
            std::string buf = Padded(Encode(cp, c.text));
            TextSegment *seg = NewTextSegment(buf.data(), 0, 0, cfg);
            ASSERT_NE(seg, nullptr);
            ItemAppender items(seg);
            EXPECT_EQ(static_cast<size_t>(ReadInlineTag(buf.data(), items) - buf.data()), c.next * Width(cp))
                << cp << " " << c.text;
            FreeSegmentsKeepText(seg);
        }
    }
}

}  // namespace
