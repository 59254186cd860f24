// Texts that made espeak-ng 1.51 read freed memory inside espeak_Synth
// (each found by reading code points under a memory checker). The engine
// reads the characters that do this as spaces and parts letters of
// different scripts, so each of these is spoken to its end with its word
// records inside the text. Under the sanitizer build a read of freed
// memory through the C library's checked functions fails the run.
#include <gtest/gtest.h>

#include <vela/vela.h>

#include <string>

#include "speech_util.h"

namespace vela_test {
namespace {

constexpr const char *kGermanMale = "F2A71D5C-4E08-4B93-B6C1-7A3E9D0F8254";
constexpr const char *kKoreanFemale = "36F0A9D4-8E27-4B1C-95A3-E2D6C7B04F18";
constexpr const char *kSpanishMale = "4F7B1E2D-A3C6-4095-B8E4-9D0A5C7F1B36";

struct UnsafeCase {
    const char *voice;
    const char *text;  // UTF-8
};

const UnsafeCase kUnsafe[] = {
    {kEnglishUsMale, "\u11D1"},             // a final jamo alone
    {kEnglishUsMale, "a\u11D1"},            // after a Latin letter
    {kEnglishUsMale, "\u11D1\u11D1"},
    {kEnglishUsMale, "\u0B91"},             // a Tamil letter the second language lacks
    {kMandarinFemale, "\u0540"},            // an Armenian capital alone
    {kMandarinFemale, "\u0915"},            // a Devanagari letter alone
    {kMandarinFemale, "\uC544"},            // a Hangul syllable alone
    {kMandarinFemale, "(\uC544)"},
    {kMandarinFemale, "a\uC544"},
    {kMandarinFemale, "I\uB07C"},           // Latin joined to Hangul
    {kMandarinFemale, ";\u0392\u043B"},     // Greek joined to Cyrillic
    {kMandarinFemale, "\u03CF\u03D0"},      // archaic Greek
    {kMandarinFemale, "\u03FE\u03C3"},
    {kMandarinFemale, "\uB17F'\uB7A2"},     // Hangul joined by an apostrophe
    {kGermanMale, "\u10B8\u10D2"},          // the two Georgian alphabets joined
    {kGermanMale, "\u10C7"},
    {kKoreanFemale, "\u00A9\""},            // a sign before a quotation mark
    {kSpanishMale, "\u0BF1"},
};

class EspeakUnsafeText : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Vela_Init(nullptr), ERR_NONE); }
    static void TearDownTestSuite() { Vela_End(); }
};

TEST_F(EspeakUnsafeText, EveryInputIsSpokenToItsEnd) {
    for (const UnsafeCase &c : kUnsafe) {
        SCOPED_TRACE(c.text);
        const std::string text = std::string("One ") + c.text + " two.";
        const Speech s = Synthesise(text, Settings(c.voice));
        ASSERT_EQ(s.result, ERR_NONE);
        EXPECT_GT(Seconds(s.samples), 0.3);
        for (const Record &r : s.records) {
            if (r.type != 0) continue;
            EXPECT_LT(r.value, text.size());
        }
    }
}

// What the guard keeps: a Korean word in the Mandarin voice, and Korean
// after Latin letters, are still read, not dropped.
TEST_F(EspeakUnsafeText, SafeNeighboursAreStillRead) {
    const Speech word = Synthesise("\uC544\uBC84\uC9C0", Settings(kMandarinFemale));
    ASSERT_EQ(word.result, ERR_NONE);
    EXPECT_GT(Seconds(word.samples), 0.4);
    const Speech mixed = Synthesise("IBM\uC758", Settings(kKoreanFemale));
    const Speech latin = Synthesise("IBM", Settings(kKoreanFemale));
    ASSERT_EQ(mixed.result, ERR_NONE);
    EXPECT_GT(Seconds(mixed.samples), Seconds(latin.samples) + 0.1);
}

}  // namespace
}  // namespace vela_test
