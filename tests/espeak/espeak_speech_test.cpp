// The espeak-ng engine through the library's sessions with the bundled
// voice directory: every language speaks, and inline settings, pauses and
// audio items are honoured.
#include <gtest/gtest.h>

#include <vela/vela.h>
#include <vela/vela_audio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "speech_util.h"

namespace vela_test {
namespace {

// Vela.cfg beside the test program names the build tree's voice directory.
class Espeak : public ::testing::Test {
protected:
    // The library is started once and shared by all tests of the suite, so a test that opens a
    // session itself has to stop it before it ends; Synthesise does so for its callers.
    static void SetUpTestSuite() { ASSERT_EQ(Vela_Init(nullptr), ERR_NONE); }
    static void TearDownTestSuite() { Vela_End(); }
};

TEST_F(Espeak, EveryBundledVoiceSpeaksItsLanguage) {
    struct Case {
        int32_t language;
        const char *text;
    };
    const Case cases[] = {
        {2052, "今天天气很好。"},
        {3076, "今日天氣好好。"},
        {1033, "The weather is fine today."},
        {2057, "The weather is fine today."},
        {1042, "오늘 날씨가 좋습니다."},
        {1041, "きょうは いい てんき です。"},
        {1031, "Das Wetter ist heute schön."},
        {1036, "Il fait beau aujourd'hui."},
        {3082, "Hoy hace buen tiempo."},
        {1040, "Oggi il tempo è bello."},
        {2070, "O tempo está bom hoje."},
        {1049, "Сегодня хорошая погода."},
    };
    // Counts the voices that pass the library filter below. Without the check of this count after
    // the loop, a voice directory with no matching voice would pass with nothing tested.
    int32_t voices = 0;
    for (int32_t i = 0; i < Vela_GetVoiceCount(); ++i) {
        VelaVoiceAttribute a;
        ASSERT_EQ(Vela_GetVoiceAttribute(i, &a), ERR_NONE);
        if (!strstr(a.szDLLName, "libvela_espeak.so")) continue;  // the Flite voices have tests of their own
        // The row is looked up by the voice's language number. A voice in a new language fails the
        // assertion below instead of being skipped, so adding one means adding a sample text to
        // the table.
        const Case *c = nullptr;
        for (const Case &k : cases)
            if (k.language == a.nLanguage) c = &k;
        ASSERT_NE(c, nullptr) << a.szName << " has no sample text";
        SCOPED_TRACE(a.szName);
        const Speech s = Synthesise(c->text, Settings(a.szVoiceID));
        EXPECT_EQ(s.result, ERR_NONE);
        // At 16000 samples a second the limits are 11200 and 96000 samples. They catch speech that
        // is cut off or runs on, and the level check catches output of a plausible length that
        // holds next to no sound.
        EXPECT_GT(Seconds(s.samples), 0.7);
        EXPECT_LT(Seconds(s.samples), 6.0);
        EXPECT_GT(Rms(s.samples), 300.0);
        ++voices;
    }
    // Twelve languages, a female and a male voice each.
    EXPECT_EQ(voices, 24);
}

TEST_F(Espeak, PauseTagGivesExactSilenceOfItsLength) {
    const Speech plain = Synthesise("One. Two.", Settings(kEnglishUsMale));
    const Speech paused = Synthesise("One. \\pause=2000\\Two.", Settings(kEnglishUsMale));
    ASSERT_EQ(paused.result, ERR_NONE);
    // A limit of 1 accepts samples that are exactly zero and nothing else, so faint noise inside
    // the pause would split the run. At 16 samples a millisecond, 2000 ms are 32000 samples; the
    // run may be longer, because zeros at the edges of the speech join it.
    const auto quiet = LongestQuiet(paused.samples, 1);
    EXPECT_GE(quiet.second, 2000u * 16u);
    // The pause adds its two seconds and nothing else.
    EXPECT_NEAR(Seconds(paused.samples) - Seconds(plain.samples), 2.0, 0.05);
}

// One thread pulls two sessions in turn: the first session has handed out
// its first block while the thread pulls the second one to its end; then
// the first one is pulled to its end.
TEST_F(Espeak, OneThreadPullsTwoSessionsInTurn) {
    const VelaConfig config = Settings(kEnglishUsMale);
    std::string first = "\\pause=300\\The first session starts with a pause.";
    std::string second = "The second session is pulled to its end meanwhile.";
    first.append(4, '\0');
    second.append(4, '\0');
    uint32_t a = 0, b = 0;
    int32_t bits = 0, rate = 0;
    ASSERT_EQ(Vela_SessionStart(first.data(), &a, 0, &config, 0, &bits, &rate), ERR_NONE);
    ASSERT_EQ(Vela_SessionStart(second.data(), &b, 0, &config, 0, &bits, &rate), ERR_NONE);
    // Pulls at most maxBlocks blocks and returns their bytes. Any result but ERR_MORETEXT ends the
    // loop, the normal end and an error alike, so a failure shows up as too few bytes in the
    // checks below.
    const auto pull = [](uint32_t id, int maxBlocks) {
        size_t bytes = 0;
        for (int i = 0; i < maxBlocks; ++i) {
            void *data = nullptr;
            uint32_t len = 0;
            if (Vela_SessionGetData(id, i % 2, &data, &len, 0, nullptr, nullptr) != ERR_MORETEXT) break;
            bytes += len;
        }
        return bytes;
    };
    // The order of these three pulls is the test: the first session has begun but not finished
    // while the whole of the second one is synthesised, and it must then continue where it stood.
    const size_t firstBlock = pull(a, 1);
    EXPECT_GT(firstBlock, 0u);
    // 16000 bytes are 8000 samples of 16 bits, half a second of sound, well above what a session
    // that broke off at once would give.
    EXPECT_GT(pull(b, 100000), 16000u);
    EXPECT_GT(firstBlock + pull(a, 100000), 16000u);
    EXPECT_EQ(Vela_SessionStop(a), ERR_NONE);
    EXPECT_EQ(Vela_SessionStop(b), ERR_NONE);
}

TEST_F(Espeak, PitchNineRaisesTheFundamentalOverPitchOne) {
    const std::string text = "This sentence is read at two different pitches.";
    // The tag stands before the text and so governs the whole sentence, in place of the pitch 5
    // that Settings puts in the record.
    const Speech low = Synthesise("\\pitch=1\\" + text, Settings(kEnglishUsMale));
    const Speech high = Synthesise("\\pitch=9\\" + text, Settings(kEnglishUsMale));
    const double f0Low = MedianF0(low.samples), f0High = MedianF0(high.samples);
    // MedianF0 returns 0 when it finds no voiced frame. Without this check a silent low reading
    // would let the ratio below pass for any voiced high one.
    EXPECT_GT(f0Low, 50.0);
    EXPECT_GT(f0High, f0Low * 1.3) << f0Low << " Hz vs " << f0High << " Hz";
}

TEST_F(Espeak, SpeedAndVolumeTagsChangeDurationAndLoudness) {
    const std::string text = "This sentence is read slowly and quickly.";
    // Both readings share text and voice, so the ratio of their durations comes from the tag: a
    // slow reading of 3 seconds needs a fast one under 2 seconds.
    const Speech slow = Synthesise("\\speed=1\\" + text, Settings(kEnglishUsMale));
    const Speech fast = Synthesise("\\speed=9\\" + text, Settings(kEnglishUsMale));
    EXPECT_GT(Seconds(slow.samples), 1.5 * Seconds(fast.samples));
    const Speech soft = Synthesise("\\volume=1\\" + text, Settings(kEnglishUsMale));
    const Speech loud = Synthesise("\\volume=9\\" + text, Settings(kEnglishUsMale));
    // Twice the root mean square is a difference of about 6 dB.
    EXPECT_GT(Rms(loud.samples), 2.0 * Rms(soft.samples));
    // Reset goes back to the record's values: as loud as untagged text.
    const Speech reset = Synthesise("\\volume=1\\\\reset=\\" + text, Settings(kEnglishUsMale));
    const Speech normal = Synthesise(text, Settings(kEnglishUsMale));
    // The tolerance is relative: an untagged level of 2000 allows 300 either way. A reset that
    // left volume 1 in force would have to come within 15 percent of normal to pass.
    EXPECT_NEAR(Rms(reset.samples), Rms(normal.samples), 0.15 * Rms(normal.samples));
}

TEST_F(Espeak, SoundTagInsertsTheAudioItemBetweenTheWords) {
    const std::string text = "Hello \\sound=chime.wav\\ world.";
    const Speech s = Synthesise(text, Settings(kEnglishUsMale));
    ASSERT_EQ(s.result, ERR_NONE);
    const std::vector<int16_t> chime = Chime();
    // An empty chime would be found at sample 0 of any output, so its size is checked before the
    // search.
    ASSERT_GT(chime.size(), 1000u);
    // The search wants equal samples throughout. A chime that was scaled, resampled or mixed with
    // speech would not be found.
    const size_t at = FindExact(s.samples, chime);
    ASSERT_NE(at, SIZE_MAX) << "the chime is not in the output";
    // Words: "Hello" before the chime, "world" after it; the tag is not read.
    ASSERT_EQ(s.records.size(), 2u);
    EXPECT_EQ(s.records[0].value, 0u);
    EXPECT_LT(s.records[0].sample, at);
    // Record values are byte offsets into the text as passed in, tags included. "Hello " takes 6
    // bytes, the tag 17 and the space after it 1, so "world" is expected at 24, not at its place
    // in the spoken text.
    EXPECT_EQ(s.records[1].value, text.find("world"));
    // The second word may start no earlier than the sample after the chime's last one; together
    // with the check on the first word this rules out overlap.
    EXPECT_GE(s.records[1].sample, at + chime.size());
}

TEST_F(Espeak, SsmlMarkBreakAndAudioAreHonouredWhereTheyStand) {
    const std::string doc =
        "<speak version=\"1.0\" xml:lang=\"en-US\">Hello <mark name=\"m1\"/><audio src=\"chime.wav\"/> world."
        "<break time=\"1500ms\"/><sub alias=\"World Wide Web\">WWW</sub>.</speak>";
    // Code page 65001 is UTF-8, so the offsets from doc.find are the byte offsets the records use.
    // Tag mode 2 goes with the SSML markup, where the tests above write backslash tags.
    const Speech s = Synthesise(doc, Settings(kEnglishUsMale, 65001, 2));
    ASSERT_EQ(s.result, ERR_NONE);
    const std::vector<int16_t> chime = Chime();
    const size_t at = FindExact(s.samples, chime);
    ASSERT_NE(at, SIZE_MAX);
    std::vector<uint32_t> words;
    size_t marks = 0;
    for (const Record &r : s.records) {
        // Type 1 is a mark; what remains is collected as words and compared as one list further
        // down, which checks their order and number too.
        if (r.type == 1) {
            ++marks;
            // A mark reports where its name stands inside the attribute, not where the element
            // begins.
            EXPECT_EQ(r.value, doc.find("m1"));
            // The mark comes directly before the audio element, so both must fall on the same
            // sample.
            EXPECT_EQ(r.sample, at);
        } else {
            words.push_back(r.value);
        }
    }
    EXPECT_EQ(marks, 1u);
    // The alias is read in place of the content, from the attribute's bytes.
    const uint32_t alias = static_cast<uint32_t>(doc.find("World Wide Web"));
    // The search is case-sensitive: "world" finds the spoken word and not the alias. Inside the
    // alias "World " takes 6 bytes and "Wide " 5 more, which gives the offsets 6 and 11.
    EXPECT_EQ(words, (std::vector<uint32_t>{static_cast<uint32_t>(doc.find("Hello")),
                                            static_cast<uint32_t>(doc.find("world")), alias, alias + 6, alias + 11}));
    // The break of 1500 ms is 24000 samples of exact silence.
    EXPECT_GE(LongestQuiet(s.samples, 1).second, 1500u * 16u);
}

TEST_F(Espeak, MissingAudioItemIsSkippedAndTheTextStillSpeaks) {
    const Speech s =
        Synthesise("Hello \\sound=nothing.wav\\ and \\sound=../etc/passwd\\ world.", Settings(kEnglishUsMale));
    EXPECT_EQ(s.result, ERR_NONE);
    // The three records are "Hello", "and" and "world". A file name read aloud in place of its
    // missing item would add records.
    EXPECT_EQ(s.records.size(), 3u);
    EXPECT_GT(Rms(s.samples), 300.0);
}

TEST_F(Espeak, BackgroundAudioIsMixedUnderTheSpeech) {
    // Settings leaves nBackAudio at 0, so the first synthesis has no background and serves as the
    // reference; the same record is then changed for the second one.
    VelaConfig c = Settings(kEnglishUsMale);
    const Speech plain = Synthesise("One. \\pause=1000\\Two.", c);
    c.nBackAudio = 1;
    c.nBackAudioVolume = 50;
    const Speech mixed = Synthesise("One. \\pause=1000\\Two.", c);
    ASSERT_EQ(mixed.result, ERR_NONE);
    // Mixing must keep the timeline. The range measured below depends on this, because it is found
    // in one output and used in the other.
    EXPECT_NEAR(Seconds(mixed.samples), Seconds(plain.samples), 0.05);
    // The pause is no longer silent: the loop plays at half its level.
    const auto quiet = LongestQuiet(plain.samples, 1);
    // The silent range comes from the plain output, where it is exact; in the mixed one the same
    // samples hold the background alone. The lower limit shows that it plays there, the upper one
    // that it stays well below full scale.
    const double under = Rms(mixed.samples, quiet.first, quiet.first + quiet.second);
    EXPECT_GT(under, 500.0);
    EXPECT_LT(under, 4000.0);
}

TEST_F(Espeak, MandarinVoiceReadsLatinWordsWithAnEnglishVoice) {
    // The reference is the female English voice because the Mandarin voice under test is female
    // too.
    constexpr const char *kEnglishUsFemale = "4A1D7B92-E6C3-4058-B2F7-8C0E5D3A9164";
    const std::string english = "Welcome to the library.";
    const Speech asEnglish = Synthesise(english, Settings(kEnglishUsFemale));
    const Speech inMandarin = Synthesise(english, Settings(kMandarinFemale));
    // The allowance is 5 percent of the English duration, so 1.5 seconds leave 0.075.
    EXPECT_NEAR(Seconds(inMandarin.samples), Seconds(asEnglish.samples), 0.05 * Seconds(asEnglish.samples));
    // Mixed text: every word and character is still reported at its byte.
    const std::string mixed = "你好，Vela 欢迎你。";
    const Speech s = Synthesise(mixed, Settings(kMandarinFemale));
    ASSERT_EQ(s.result, ERR_NONE);
    // A set is enough, since the checks ask whether an offset was reported and not in which order
    // or how often. The first three characters take 3 bytes each in UTF-8, so "Vela" is at 9 and
    // the character after its space at 14.
    std::set<uint32_t> words;
    for (const Record &r : s.records) words.insert(r.value);
    EXPECT_TRUE(words.count(0));
    EXPECT_TRUE(words.count(static_cast<uint32_t>(mixed.find("Vela"))));
    EXPECT_TRUE(words.count(static_cast<uint32_t>(mixed.find("欢"))));
}

}  // namespace
}  // namespace vela_test

namespace vela_test {
namespace {

// Text after the last sentence's punctuation still counts: the block that
// ends the text carries its whole length, for the pull calls and for the
// notifications of callback synthesis.
TEST_F(Espeak, TheLastBlockCarriesTheWholeLengthOfTheText) {
    // The texts end in spaces, in a word without punctuation, and in line breaks. Their lengths
    // are 27, 23 and 8 bytes, and the last position must reach these, not the end of the last
    // spoken word.
    for (const std::string text : {"Hello world. Second one.   ", "Hello world. Second one", "Hello.\n\n"}) {
        SCOPED_TRACE(text);
        const VelaConfig config = Settings(kEnglishUsMale);
        uint32_t id = 0;
        int32_t bits = 0, rate = 0;
        ASSERT_EQ(Vela_SessionStart(text.c_str(), &id, FORMAT_DEFAULT, &config, 0, &bits, &rate), ERR_NONE);
        std::vector<uint32_t> positions;
        for (int i = 0;; ++i) {
            void *data = nullptr;
            uint32_t len = 0;
            const int32_t rc = Vela_SessionGetData(id, i % 2, &data, &len, 0, nullptr, nullptr);
            if (rc != ERR_MORETEXT) break;
            uint32_t bytes = 0;
            // Asked after each block, while that block is the latest one handed out. The call that
            // ends the loop brings no entry, so the last entry belongs to the last block with
            // data.
            ASSERT_EQ(Vela_SessionGetReadBytes(id, &bytes), ERR_NONE);
            positions.push_back(bytes);
        }
        ASSERT_FALSE(positions.empty());
        EXPECT_EQ(positions.back(), text.size());
        // Equal neighbours are allowed: several blocks may report the same position, but none may
        // go back.
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
        EXPECT_EQ(Vela_SessionStop(id), ERR_NONE);

        // The pull session is stopped, so its id variable is used again for a second session over
        // the same text, this time driven by callbacks.
        ASSERT_EQ(Vela_SessionStart(text.c_str(), &id, FORMAT_DEFAULT, &config, PLAYMODE_SYNC, &bits, &rate),
                  ERR_NONE);
        struct Seen {
            uint32_t sentBegin = 0, sentEnd = 0, begin = 0;
        } seen;
        // A lambda passed as a plain function pointer cannot capture, so the address of seen
        // travels through the user argument.
        const VelaDataProc proc = [](uint32_t, uint32_t code, uint32_t param, const void *, uint32_t,
                                     const InsertInfo *, int32_t, uintptr_t user) -> int32_t {
            Seen &s = *reinterpret_cast<Seen *>(user);
            // Later notifications overwrite earlier ones, so after the run each field holds the
            // last value of its kind. With two sentences, sentBegin and sentEnd are those of the
            // second.
            if (code == NOTIFY_BEGIN) s.begin = param;
            if (code == NOTIFY_SENTBEGIN) s.sentBegin = param;
            if (code == NOTIFY_SENTEND) s.sentEnd = param;
            return 1;
        };
        EXPECT_EQ(Vela_SessionExec(id, proc, reinterpret_cast<uintptr_t>(&seen)), ERR_NONE);
        // seen is read without a lock or a wait. This relies on PLAYMODE_SYNC, with which the
        // callbacks have run by the time Vela_SessionExec returns.
        EXPECT_EQ(seen.begin, text.size());
        EXPECT_EQ(seen.sentBegin, text.size());
        EXPECT_EQ(seen.sentEnd, text.size());
        EXPECT_EQ(Vela_SessionStop(id), ERR_NONE);
    }
}

}  // namespace
}  // namespace vela_test
