// The espeak engine's reading modes each change what is heard, measured
// against the same text read without them: digit, punctuation and English
// modes (inline tags), say-as classes, sub, phonemes and emphasis (SSML).
// A mode that did nothing would leave the measure where the plain reading
// has it.
#include <gtest/gtest.h>

#include <vela/vela.h>

#include <cstdlib>
#include <string>

#include "speech_util.h"

namespace vela_test {
namespace {

enum class Measure { Duration, Loudness, Pauses };

struct ModeCase {
    const char *name;
    const char *voice;
    int16_t tagMode;      // 1 inline tags, 2 SSML
    const char *plain;    // the text read without the mode
    const char *changed;  // the same text in the mode
    Measure measure;
    // Duration and Loudness: changed / plain at least this (below 1: at
    // most this). Pauses: at least this many more pauses of 60 ms.
    double bound;
};

#define SSML(body) "<speak version=\"1.0\" xml:lang=\"en-US\">" body "</speak>"
#define SSML_ZH(body) "<speak version=\"1.0\" xml:lang=\"zh-CN\">" body "</speak>"
#define EMPHASIS(level) SSML("<emphasis level=\"" level "\">This is said with some emphasis.</emphasis>")

const ModeCase kModes[] = {
    // "one million" against seven digits; 12345 is shorter digit by digit.
    {"DigitModeTwoReadsAMillionDigitByDigit", kEnglishUsMale, 1, "\\digit=0\\1000000", "\\digit=2\\1000000",
     Measure::Duration, 1.8},
    {"DigitModeTwoReadsFiveDigitsNotTwelveThousand", kEnglishUsMale, 1, "\\digit=0\\12345", "\\digit=2\\12345",
     Measure::Duration, 0.8},
    // "a comma b period c exclamation mark".
    {"PunctuationModeOneSpeaksEveryMark", kEnglishUsMale, 1, "\\punc=0\\a, b. c!", "\\punc=1\\a, b. c!",
     Measure::Duration, 2.0},
    {"EnglishModeTwoSpellsLatinWordsInTheMandarinVoice", kMandarinFemale, 1, "\\eng=0\\hello", "\\eng=2\\hello",
     Measure::Duration, 1.4},
    {"EnglishModeTwoSpellsLatinWordsInTheEnglishVoice", kEnglishUsMale, 1, "\\eng=0\\hello", "\\eng=2\\hello",
     Measure::Duration, 1.4},
    {"SayAsLettersSpells", kEnglishUsMale, 2, SSML("hello"),
     SSML("<say-as interpret-as=\"letters\">hello</say-as>"), Measure::Duration, 1.4},
    {"SayAsTelephoneReadsDigitByDigit", kEnglishUsMale, 2, SSML("1000000"),
     SSML("<say-as interpret-as=\"telephone\">1000000</say-as>"), Measure::Duration, 1.8},
    {"SayAsNumberDigitsReadsDigitByDigit", kEnglishUsMale, 2, SSML("1000000"),
     SSML("<say-as interpret-as=\"number\" format=\"digits\">1000000</say-as>"), Measure::Duration, 1.8},
    {"SayAsDatePausesAtItsSeparators", kEnglishUsMale, 2, SSML("2024/01/02"),
     SSML("<say-as interpret-as=\"date\" format=\"ymd\">2024/01/02</say-as>"), Measure::Pauses, 2},
    {"SubSpeaksItsAlias", kEnglishUsMale, 2, SSML("WHO"), SSML("<sub alias=\"World Health Organization\">WHO</sub>"),
     Measure::Duration, 2.0},
    {"PinyinPhonemesAreSpokenInsteadOfTheContent", kMandarinFemale, 2, SSML_ZH("你"),
     SSML_ZH("<phoneme alphabet=\"py\" ph=\"ma1 ma1 ma1 ma1 ma1\">你</phoneme>"), Measure::Duration, 1.8},
    {"EmphasisStrongIsSlower", kEnglishUsMale, 2, EMPHASIS("none"), EMPHASIS("strong"), Measure::Duration, 1.05},
    {"EmphasisStrongIsLouder", kEnglishUsMale, 2, EMPHASIS("none"), EMPHASIS("strong"), Measure::Loudness, 1.25},
    {"EmphasisModerateIsLouder", kEnglishUsMale, 2, EMPHASIS("none"), EMPHASIS("moderate"), Measure::Loudness, 1.1},
    {"EmphasisReducedIsSofter", kEnglishUsMale, 2, EMPHASIS("none"), EMPHASIS("reduced"), Measure::Loudness, 0.9},
};

void PrintTo(const ModeCase &c, std::ostream *os) { *os << c.name; }

// Quiet stretches (below 200) of at least 60 ms.
int Pauses(const std::vector<int16_t> &s) {
    int n = 0;
    size_t run = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && std::abs(s[i]) < 200) {
            ++run;
            continue;
        }
        if (run >= 960) ++n;
        run = 0;
    }
    return n;
}

class EspeakModes : public ::testing::TestWithParam<ModeCase> {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Vela_Init(nullptr), ERR_NONE); }
    static void TearDownTestSuite() { Vela_End(); }
};

TEST_P(EspeakModes, ChangeWhatIsHeard) {
    const ModeCase &c = GetParam();
    const Speech plain = Synthesise(c.plain, Settings(c.voice, 65001, c.tagMode));
    const Speech changed = Synthesise(c.changed, Settings(c.voice, 65001, c.tagMode));
    ASSERT_EQ(plain.result, ERR_NONE);
    ASSERT_EQ(changed.result, ERR_NONE);
    ASSERT_GT(Seconds(plain.samples), 0.2);
    if (c.measure == Measure::Pauses) {
        EXPECT_GE(Pauses(changed.samples), Pauses(plain.samples) + static_cast<int>(c.bound));
        return;
    }
    const double ratio = c.measure == Measure::Duration ? Seconds(changed.samples) / Seconds(plain.samples)
                                                        : Rms(changed.samples) / Rms(plain.samples);
    if (c.bound >= 1)
        EXPECT_GE(ratio, c.bound);
    else
        EXPECT_LE(ratio, c.bound);
}

INSTANTIATE_TEST_SUITE_P(Modes, EspeakModes, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeCase> &p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vela_test
