// Character reader, keyword tests, digit runs and text lengths in every code
// page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "text_test_util.h"

using namespace vela;
using namespace vela_test;

namespace {

struct CharCase {
    int32_t cp;
    std::string bytes;  // padded by the test
    uint32_t value;
    int advance;
};

const CharCase kCharCases[] = {
    {936, "\x81\x30\x81\x30", 0x30813081u, 4},  // four-byte form
    {936, "\xB0\xA1", 0xA1B0u, 2},              // double-byte form, first byte low
    {936, "A", 0x41u, 1},
    {936, "\x81\x30\x81", 0x81u, 1},      // four-byte form cut short: not double-byte either
    {936, "\x81\x30\x41\x30", 0x81u, 1},  // third byte out of range
    {936, "\x81\x7F", 0x7F81u, 2},
    {936, "\x81\x3F", 0x81u, 1},          // trail below 0x40
    {936, "\xFF\x41", 0xFFu, 1},          // 0xFF leads nothing
    {950, "\x81\x30\x81\x30", 0x81u, 1},  // only 936 knows four-byte sequences
    {950, "\xA4\x5C", 0x5CA4u, 2},        // a trail byte 0x5C is not a backslash
    {932, "\x81\x40", 0x4081u, 2},
    {949, "\xB0\xA1", 0xA1B0u, 2},
    {949, "\x80\x41", 0x80u, 1},
    {65001, "\xC3\xA9", 0xE9u, 2},
    {65001, "\xE4\xB8\xAD", 0x4E2Du, 3},
    {65001, "\xF0\x9F\x98\x80", 0x1F600u, 4},
    {65001, "\x7F", 0x7Fu, 1},
    {65001, "\xC3\x41", 0xC1u, 2},  // continuation bytes are not validated
    {65001, "\xC3", 0xC3u, 1},      // lead byte cut by the terminator
    {65001, "\xE4\xB8", 0xE4u, 1},
    {65001, "\xF0\x9F\x98", 0xF0u, 1},
    {1201, std::string("\x00\x41", 2), 0x41u, 2},
    {1200, std::string("\x41\x00", 2), 0x41u, 2},
    {1200, std::string("\x00\x41", 2), 0x4100u, 2},
    {1200, "\x3D\xD8", 0xD83Du, 2},  // a surrogate is one unit
    {1252, "\xE9", 0xE9u, 1},
    {437, "\xB0\xA1", 0xB0u, 1},  // unknown code pages read single bytes
};

TEST(NextChar, ReadsOneCharacterPerCodePage) {
    for (const CharCase &c : kCharCases) {
        std::string buf = Padded(c.bytes);
        const char *p = buf.data();
        EXPECT_EQ(NextChar(&p, c.cp), c.value) << "cp " << c.cp << " case " << &c - kCharCases;
        EXPECT_EQ(p - buf.data(), c.advance) << "cp " << c.cp << " case " << &c - kCharCases;
    }
}

TEST(NextChar, StaysAtTheTerminatorInEveryCodePage) {
    for (int32_t cp : kAllCodePages) {
        std::string buf = Padded("");
        const char *p = buf.data();
        EXPECT_EQ(NextChar(&p, cp), 0u) << cp;
        EXPECT_EQ(p, buf.data()) << cp;
        EXPECT_TRUE(StartsWithNoCase(p, nullptr, cp)) << cp;
    }
    // A zero byte that is half of a 16-bit unit is no terminator.
    std::string half = Padded(std::string("\x00\x41", 2));
    EXPECT_FALSE(StartsWithNoCase(half.data(), nullptr, 1200));
    EXPECT_TRUE(StartsWithNoCase(half.data(), nullptr, 1252));
}

TEST(NextChar, NeverStepsOverTheEndOfATextInAnyCodePage) {
    // Every lead byte and sequence start, as the last byte of a text.
    for (int32_t cp : kAllCodePages) {
        for (int b = 1; b < 256; ++b) {
            std::string text = Encode(cp, "ab") + std::string(Width(cp) == 2 ? 2 : 1, static_cast<char>(b));
            std::string buf = Padded(text);
            const char *p = buf.data();
            while (!StartsWithNoCase(p, nullptr, cp)) NextChar(&p, cp);
            EXPECT_EQ(static_cast<size_t>(p - buf.data()), TextByteLength(buf.data(), cp)) << cp << " " << b;
        }
    }
}

TEST(NextChar, ReadsNoByteAfterTheTerminatorOfANarrowText) {
    // Each text sits in a buffer that ends with its terminator, so that
    // AddressSanitizer reports any read past it: sequence starts cut after
    // one, two and three bytes (the four-byte form of 936 included).
    const std::string cuts[] = {"\x81", "\x81\x35", "\x81\x35\x81", "\xF0\x9F\x98", "\xE4\xB8"};
    for (int32_t cp : kAllCodePages) {
        if (Width(cp) == 2) continue;
        for (const std::string &text : cuts) {
            std::unique_ptr<char[]> buf(new char[text.size() + 1]);
            memcpy(buf.get(), text.c_str(), text.size() + 1);
            const char *p = buf.get();
            while (!StartsWithNoCase(p, nullptr, cp)) NextChar(&p, cp);
            EXPECT_EQ(static_cast<size_t>(p - buf.get()), text.size()) << cp;
        }
    }
}

TEST(TextByteLength, CountsBytesOrUnitsBeforeTheTerminator) {
    EXPECT_EQ(TextByteLength(Padded("abc").data(), 936), 3u);
    EXPECT_EQ(TextByteLength(Padded(Encode(1200, "abcde")).data(), 1200), 10u);
    EXPECT_EQ(TextByteLength(Padded(Encode(1201, "abcde")).data(), 1201), 10u);
    // A zero byte inside a unit does not end a UTF-16 text; it does end a UTF-8 one.
    std::string mixed = Padded(std::string("\x41\x00\x00\x42", 4));
    EXPECT_EQ(TextByteLength(mixed.data(), 1200), 4u);
    EXPECT_EQ(TextByteLength(mixed.data(), 65001), 1u);
    // A byte-order mark is part of the text.
    EXPECT_EQ(TextByteLength(Padded("\xFF\xFE" + Encode(1200, "a")).data(), 1200), 4u);
    EXPECT_EQ(TextByteLength(nullptr, 1252), 0u);
}

struct KeywordCase {
    int32_t cp;
    std::string text;  // ASCII, encoded for the code page
    const char *keyword;
    bool startsWith;
    bool equals;
};

const KeywordCase kKeywordCases[] = {
    {936, "PUNC=1", "punc=", true, false},
    {65001, "PUNC=1", "punc=", true, false},
    {1200, "PUNC=1", "punc=", true, false},
    {1201, "Punc=", "punc=", true, true},
    {1252, "punc", "punc=", false, false},
    {1252, "", "punc=", false, false},
    {950, "pUnC=", "PUNC=", true, true},
    {936, "punk=", "punc=", false, false},
    {1200, "[", "{", false, false},  // folding touches a..z only
    {1252, "", "", true, true},
    {1252, "x", "", true, false},
};

TEST(Keywords, StartsWithAndEqualsIgnoreCaseOfLatinLetters) {
    for (const KeywordCase &c : kKeywordCases) {
        std::string buf = Padded(Encode(c.cp, c.text));
        EXPECT_EQ(StartsWithNoCase(buf.data(), c.keyword, c.cp), c.startsWith) << c.cp << " " << c.text;
        EXPECT_EQ(EqualsNoCase(buf.data(), c.keyword, c.cp), c.equals) << c.cp << " " << c.text;
    }
}

TEST(Keywords, MultiByteCharactersNeverMatchAsciiKeywordBytes) {
    // 0xC1 0xC5: in 936 one character; in 1252 two non-ASCII bytes.
    std::string buf = Padded("\xC1\xC5=");
    EXPECT_FALSE(StartsWithNoCase(buf.data(), "a", 936));
    EXPECT_FALSE(StartsWithNoCase(buf.data(), "a", 1252));
    // U+0041 written as a two-byte UTF-8 sequence decodes to "A" (no validation).
    std::string overlong = Padded("\xC1\x81");
    EXPECT_TRUE(StartsWithNoCase(overlong.data(), "a", 65001));
}

TEST(ParseDigits, AccumulatesExactlyCountCharacters) {
    EXPECT_EQ(ParseDigits(Padded("12345").data(), 3, 1252), 123u);
    EXPECT_EQ(ParseDigits(Padded(Encode(1201, "10000")).data(), 5, 1201), 10000u);
    EXPECT_EQ(ParseDigits(Padded(Encode(1200, "42")).data(), 2, 1200), 42u);
    EXPECT_EQ(ParseDigits(Padded("99").data(), 0, 1252), 0u);
    EXPECT_EQ(ParseDigits(Padded("99").data(), -3, 1252), 0u);
    // Unchecked: a letter counts as its distance from "0".
    EXPECT_EQ(ParseDigits(Padded("a").data(), 1, 1252), static_cast<uint32_t>('a' - '0'));
}

}  // namespace
