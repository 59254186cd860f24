// The element search and the typed readers of definition files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue/definition_file.h"

using vela::ElementResult;
using vela::ReadResult;
using vela::TextRange;

namespace {

// The range points into the caller's string and copies nothing, so the string must outlive it.
// This is why the tests keep each text in a named variable instead of passing a temporary.
TextRange Range(const std::string &s) { return TextRange{s.data(), s.data() + s.size()}; }

// One row of the search table. A null content means the range is not looked at, while "" demands a
// Found result with an empty range.
struct ElementCase {
    const char *text;
    ElementResult result;
    const char *content;
};

// The rows fix the matching rules: tag names ignore case, but "Names" does not match "Name". Text
// around the element is skipped, blanks inside it are kept, and the first of two elements wins. A
// second opening tag before the closing one gives Nested.
TEST(DefinitionFile, ElementSearchReportsItsFourOutcomes) {
    const ElementCase cases[] = {
        {"<Name>Alice</Name>", ElementResult::Found, "Alice"},
        {"junk <NAME> a b </name> more", ElementResult::Found, " a b "},
        {"<Name></Name>", ElementResult::Found, ""},
        {"<Name>x</Name><Name>y</Name>", ElementResult::Found, "x"},
        {"<Names>x</Names>", ElementResult::Missing, nullptr},
        {"no tags here", ElementResult::Missing, nullptr},
        {"<Name>open only", ElementResult::Unterminated, nullptr},
        {"<Name>a<Name>b</Name>", ElementResult::Nested, nullptr},
    };
    for (const ElementCase &c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        TextRange content;
        // A fatal check, because the content range means nothing when the outcome is not the
        // expected one.
        ASSERT_EQ(vela::FindElement(Range(text), "Name", &content), c.result);
        if (c.content) {
            EXPECT_EQ(std::string(content.begin, content.end), c.content);
        }
    }
}

TEST(DefinitionFile, ElementSearchStaysInsideItsRange) {
    std::string text = "<Voice><Name>a</Name></Voice><Name>outside</Name>";
    TextRange voice;
    ASSERT_EQ(vela::FindElement(Range(text), "Voice", &voice), ElementResult::Found);
    std::string inner = "<Voice></Voice><Name>outside</Name>";
    TextRange empty;
    ASSERT_EQ(vela::FindElement(Range(inner), "Voice", &empty), ElementResult::Found);
    TextRange name;
    // The empty range lies in the same buffer as the Name element that follows it. A search that
    // ran past the end of its range would find "outside" here.
    EXPECT_EQ(vela::FindElement(empty, "Name", &name), ElementResult::Missing);
}

// The capacity counts the terminator: 7 characters fill the 8 bytes of out, and 8 characters would
// need 9. Nested and unterminated elements are both reported as Missing, so a caller of this
// reader cannot tell them from an absent one.
TEST(DefinitionFile, TextReaderSeparatesMissingFromTooLong) {
    char out[8];
    std::string fits = "<T>1234567</T>";
    EXPECT_EQ(vela::ReadTextElement(Range(fits), "T", out, sizeof out), ReadResult::Ok);
    EXPECT_STREQ(out, "1234567");
    std::string tooLong = "<T>12345678</T>";
    EXPECT_EQ(vela::ReadTextElement(Range(tooLong), "T", out, sizeof out), ReadResult::TooLong);
    std::string nested = "<T><T>1</T>";
    EXPECT_EQ(vela::ReadTextElement(Range(nested), "T", out, sizeof out), ReadResult::Missing);
    std::string open = "<T>1";
    EXPECT_EQ(vela::ReadTextElement(Range(open), "T", out, sizeof out), ReadResult::Missing);
}

// Blanks before the number are skipped and text after it is ignored, so " 42abc" gives 42. Content
// with no digits still reads as Ok with 0, and a number too large for 32 bits becomes INT32_MAX.
TEST(DefinitionFile, IntegerReaderUsesLeadingDigits) {
    struct Case {
        const char *text;
        ReadResult result;
        int32_t value;
    } cases[] = {
        {"<V>2052</V>", ReadResult::Ok, 2052},
        {"<V> 42abc</V>", ReadResult::Ok, 42},
        {"<V>-7</V>", ReadResult::Ok, -7},
        {"<V>abc</V>", ReadResult::Ok, 0},
        {"<V>99999999999</V>", ReadResult::Ok, INT32_MAX},
        {"<W>1</W>", ReadResult::Missing, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        int32_t v = 0;
        ASSERT_EQ(vela::ReadIntegerElement(Range(text), "V", &v), c.result);
        if (c.result == ReadResult::Ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    // Length is judged apart from value: 11 digits are clamped in the table above, but 260 digits
    // are refused as TooLong.
    std::string huge = "<V>" + std::string(260, '1') + "</V>";
    int32_t v = 0;
    EXPECT_EQ(vela::ReadIntegerElement(Range(huge), "V", &v), ReadResult::TooLong);
}

// Only relative paths get the directory and a '/' in front. A leading '/' or a drive letter marks
// a path as absolute, and empty content stays empty instead of turning into the directory.
TEST(DefinitionFile, PathReaderJoinsRelativePathsToTheFileDirectory) {
    struct Case {
        const char *content;
        const char *expected;
    } cases[] = {
        {"eng\\tts.dll", "/lib/voices/eng\\tts.dll"},
        {"eng/tts.so", "/lib/voices/eng/tts.so"},
        {"/opt/tts.so", "/opt/tts.so"},
        {"C:\\tts\\tts.dll", "C:/tts/tts.dll"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        std::string text = std::string("<DLL>") + c.content + "</DLL>";
        std::string out;
        ASSERT_EQ(vela::ReadPathElement(Range(text), "DLL", "/lib/voices", &out), ReadResult::Ok);
        std::string expected = c.expected;
        // The reader returns forward slashes only, so the expected text is brought to the same
        // form: "eng\tts.dll" must come back as "/lib/voices/eng/tts.dll".
        for (char &ch : expected)
            if (ch == '\\') ch = '/';
        EXPECT_EQ(out, expected);
    }
}

TEST(DefinitionFile, PathReaderRefusesPathsThatOutgrowTheBuffer) {
    std::string out;
    // "/dir" + "/" + 255 bytes is 260 bytes: one too many.
    std::string over = "<DLL>" + std::string(255, 'a') + "</DLL>";
    EXPECT_EQ(vela::ReadPathElement(Range(over), "DLL", "/dir", &out), ReadResult::TooLong);
    // 4 + 1 + 254 gives 259 bytes, the longest path that is accepted.
    std::string fits = "<DLL>" + std::string(254, 'a') + "</DLL>";
    EXPECT_EQ(vela::ReadPathElement(Range(fits), "DLL", "/dir", &out), ReadResult::Ok);
    EXPECT_EQ(out.size(), 259u);
    // The limit holds without a directory too: '/' and 259 letters make 260 bytes.
    std::string absolute = "<DLL>/" + std::string(259, 'a') + "</DLL>";
    EXPECT_EQ(vela::ReadPathElement(Range(absolute), "DLL", "/dir", &out), ReadResult::TooLong);
}

}  // namespace
