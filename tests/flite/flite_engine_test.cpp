// The Flite engine through the library's sessions: every bundled Flite
// voice speaks, word and mark records point at the text, the levels and
// reading modes change what they should, an 8 kHz voice is resampled, a
// document switches between a Flite and an espeak-ng voice, and sessions on
// several threads give what one gives alone.
#include <gtest/gtest.h>

#include <vela/vela.h>
#include <vela/vela_audio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "speech_util.h"
#include "test_support.h"

namespace vela_test {
namespace {

constexpr const char *kSlt = "0F5C6B2E-8D41-4A7B-9C3E-2B1A7D6E4F05";
constexpr const char *kRms = "6A2D9E41-3B7C-4F58-8E0A-C5D1B2F7A396";
constexpr const char *kAwb = "B3E81F6C-5A29-4D07-A1C4-7F9E0D2B6C58";
constexpr const char *kKal16 = "2C7A4E9F-D0B3-4681-9F5E-A8C3B1D7E264";
constexpr const char *kEnglishUsFemale = "4A1D7B92-E6C3-4058-B2F7-8C0E5D3A9164";

struct FliteVoice {
    const char *name;
    const char *id;
    int16_t gender;
};
const FliteVoice kVoices[] = {{"slt", kSlt, 0}, {"rms", kRms, 1}, {"awb", kAwb, 1}, {"kal16", kKal16, 1}};

std::vector<uint32_t> ValuesOfType(const Speech &s, uint32_t type) {
    std::vector<uint32_t> v;
    for (const Record &r : s.records)
        if (r.type == type) v.push_back(r.value);
    return v;
}

// Byte offsets of the words of a plain text (runs of letters, digits and $.').
std::vector<uint32_t> WordOffsets(const std::string &text) {
    std::vector<uint32_t> v;
    bool in = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool word = isalnum(static_cast<unsigned char>(c)) || c == '$' || c == '\'' || (in && c == '.');
        if (word && !in) v.push_back(static_cast<uint32_t>(i));
        in = word && !(c == '.' && (i + 1 == text.size() || text[i + 1] == ' '));
    }
    return v;
}

void ExpectRecordsInOrderWithinTheAudio(const Speech &s) {
    for (size_t i = 0; i < s.records.size(); ++i) {
        EXPECT_LE(s.records[i].sample, s.samples.size());
        if (i > 0) {
            EXPECT_GE(s.records[i].sample, s.records[i - 1].sample) << "record " << i;
        }
    }
}

// Vela.cfg beside the test program names the build tree's voice directory.
class Flite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Vela_Init(nullptr), ERR_NONE); }
    static void TearDownTestSuite() { Vela_End(); }
};

TEST_F(Flite, EveryFliteVoiceSpeaksASentenceWithItsWords) {
    const std::string text = "The weather is fine today, and the sun is shining on the hills.";
    for (const FliteVoice &v : kVoices) {
        SCOPED_TRACE(v.name);
        VelaVoiceAttribute a;
        ASSERT_EQ(Vela_GetVoiceAttributeByID(v.id, &a), ERR_NONE);
        EXPECT_STREQ(a.szName, v.name);
        EXPECT_EQ(a.nGender, v.gender);
        EXPECT_EQ(a.nLanguage, 1033);
        EXPECT_NE(strstr(a.szDLLName, "libvela_flite.so"), nullptr);
        EXPECT_STREQ(a.szVendor, "Vela Flite engine");
        const Speech s = Synthesise(text, Settings(v.id));
        ASSERT_EQ(s.result, ERR_NONE);
        EXPECT_GT(Seconds(s.samples), 2.0);
        EXPECT_LT(Seconds(s.samples), 7.0);
        EXPECT_GT(Rms(s.samples), 500.0);
        // A word record at each word, where its speech begins: the 200 ms
        // after it are not silent.
        EXPECT_EQ(ValuesOfType(s, 0), WordOffsets(text));
        ExpectRecordsInOrderWithinTheAudio(s);
        for (const Record &r : s.records) EXPECT_GT(Rms(s.samples, r.sample, r.sample + 3200), 300.0) << r.value;
    }
}

TEST_F(Flite, WordRecordsPointAtNumbersAndWordsAfterPunctuation) {
    // "$12.50" and "2024" are one word record each, however many words
    // Flite makes of them; quotes and typographic marks are not words.
    const std::string text = "It costs $12.50 \xE2\x80\x9Cnow\xE2\x80\x9D, in 2024 (or later).";
    const Speech s = Synthesise(text, Settings(kSlt));
    ASSERT_EQ(s.result, ERR_NONE);
    const std::vector<uint32_t> expected = {0,
                                            static_cast<uint32_t>(text.find("costs")),
                                            static_cast<uint32_t>(text.find("$12")),
                                            static_cast<uint32_t>(text.find("now")),
                                            static_cast<uint32_t>(text.find("in ")),
                                            static_cast<uint32_t>(text.find("2024")),
                                            static_cast<uint32_t>(text.find("or ")),
                                            static_cast<uint32_t>(text.find("later"))};
    EXPECT_EQ(ValuesOfType(s, 0), expected);
}

TEST_F(Flite, SsmlMarksArriveInOrderWhereTheyStand) {
    const std::string doc =
        "<speak version=\"1.0\" xml:lang=\"en-US\"><voice name=\"rms\">First <mark name=\"one\"/>words. "
        "<mark name=\"two\"/>Then more words<mark name=\"three\"/> and<break time=\"700ms\"/> the end."
        "<mark name=\"four\"/></voice></speak>";
    const Speech s = Synthesise(doc, Settings(kSlt, 65001, 2));
    ASSERT_EQ(s.result, ERR_NONE);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const Record &r : s.records) got.push_back({r.type, r.value});
    const auto at = [&](const char *t) { return static_cast<uint32_t>(doc.find(t)); };
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0, at("First")},  {1, at("one")},   {0, at("words")}, {1, at("two")},     {0, at("Then")}, {0, at("more")},
        {0, at("words<")}, {1, at("three")}, {0, at("and")},   {0, at("the end")}, {0, at("end")},  {1, at("four")}};
    EXPECT_EQ(got, expected);
    ExpectRecordsInOrderWithinTheAudio(s);
    // The last mark follows all the speech; the break is silence of its length.
    EXPECT_GE(s.records.back().sample + 16, s.samples.size());
    EXPECT_GE(LongestQuiet(s.samples, 1).second, 700u * 16u);
}

TEST_F(Flite, PitchSpeedAndVolumeLevelsChangeWhatTheyShould) {
    const std::string text = "This sentence is read with different settings.";
    // slt is a statistical voice, kal16 a diphone voice: Flite sets their pitch differently.
    for (const char *id : {kSlt, kKal16}) {
        SCOPED_TRACE(id);
        const Speech normal = Synthesise(text, Settings(id));
        const Speech low = Synthesise("\\pitch=1\\" + text, Settings(id));
        const Speech high = Synthesise("\\pitch=9\\" + text, Settings(id));
        const double f0 = MedianF0(normal.samples), f0Low = MedianF0(low.samples), f0High = MedianF0(high.samples);
        EXPECT_GT(f0Low, 50.0);
        EXPECT_GT(f0High, f0Low * 1.5) << f0Low << " Hz vs " << f0High << " Hz";
        EXPECT_LT(f0Low, f0 * 0.9);
        EXPECT_GT(f0High, f0 * 1.15);
        // Pitch leaves the length alone; speed changes it and leaves the pitch.
        EXPECT_NEAR(Seconds(high.samples), Seconds(normal.samples), 0.1 * Seconds(normal.samples));
        const Speech slow = Synthesise("\\speed=1\\" + text, Settings(id));
        const Speech fast = Synthesise("\\speed=9\\" + text, Settings(id));
        EXPECT_GT(Seconds(slow.samples), 1.25 * Seconds(normal.samples));
        EXPECT_LT(Seconds(fast.samples), 0.8 * Seconds(normal.samples));
        EXPECT_NEAR(MedianF0(slow.samples), f0, 0.15 * f0);
        // Volume scales the samples and nothing else.
        const Speech soft = Synthesise("\\volume=1\\" + text, Settings(id));
        const Speech loud = Synthesise("\\volume=9\\" + text, Settings(id));
        EXPECT_EQ(soft.samples.size(), normal.samples.size());
        EXPECT_GT(Rms(loud.samples), 2.0 * Rms(soft.samples));
        // Settings from the record, not from tags, work alike.
        VelaConfig c = Settings(id);
        c.nSpeed = 1;
        EXPECT_EQ(Synthesise(text, c).samples.size(), slow.samples.size());
    }
}

TEST_F(Flite, ReadingModesForDigitsPunctuationAndSpelling) {
    struct Case {
        const char *tag;
        std::string text;
        std::vector<uint32_t> words;  // word records in the mode
    };
    const Case cases[] = {
        // Digit by digit: a record at every digit, instead of one for the number.
        {"\\digit=2\\", "Call 4711.", {0, 5, 6, 7, 8}},
        // Punctuation spoken: its names are words standing at the marks.
        {"\\punc=1\\", "Yes, no.", {0, 3, 5, 7}},
        // Spelled letter by letter.
        {"\\eng=2\\", "Cab", {0, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        const Speech plain = Synthesise(c.text, Settings(kSlt));
        const std::string tagged = std::string(c.tag) + c.text;
        const Speech mode = Synthesise(tagged, Settings(kSlt));
        ASSERT_EQ(mode.result, ERR_NONE);
        std::vector<uint32_t> words = ValuesOfType(mode, 0);
        for (uint32_t &w : words) w -= static_cast<uint32_t>(strlen(c.tag));
        EXPECT_EQ(words, c.words);
        EXPECT_NE(mode.samples, plain.samples);
    }
    // A spelled "a" is the letter, as a spelled "A" is.
    EXPECT_EQ(Synthesise("\\eng=2\\a", Settings(kKal16)).samples, Synthesise("\\eng=2\\A", Settings(kKal16)).samples);
}

TEST_F(Flite, PauseTagGivesExactSilenceOfItsLength) {
    const Speech plain = Synthesise("One. Two.", Settings(kAwb));
    const Speech paused = Synthesise("One. \\pause=2000\\Two.", Settings(kAwb));
    ASSERT_EQ(paused.result, ERR_NONE);
    EXPECT_EQ(paused.samples.size(), plain.samples.size() + 2000u * 16u);
    EXPECT_GE(LongestQuiet(paused.samples, 1).second, 2000u * 16u);
}

TEST_F(Flite, SoundTagInsertsTheAudioItemBetweenTheWords) {
    const std::vector<int16_t> chime = Chime();
    ASSERT_FALSE(HasFailure());
    ASSERT_GT(chime.size(), 1000u);
    const std::string text = "Hello \\sound=chime.wav\\ world.";
    const Speech s = Synthesise(text, Settings(kRms));
    ASSERT_EQ(s.result, ERR_NONE);
    const size_t at = FindExact(s.samples, chime);
    ASSERT_NE(at, SIZE_MAX) << "the chime is not in the output";
    ASSERT_EQ(s.records.size(), 2u);
    EXPECT_EQ(s.records[0].value, 0u);
    EXPECT_LT(s.records[0].sample, at);
    EXPECT_EQ(s.records[1].value, text.find("world"));
    EXPECT_GE(s.records[1].sample, at + chime.size());
}

// Where count words stand, in samples after the first of them (record from).
std::vector<size_t> SamplesOfWordsFromTheFirst(const Speech &s, size_t from, size_t count) {
    std::vector<size_t> v;
    for (size_t i = from; i < from + count && i < s.records.size(); ++i)
        v.push_back(s.records[i].sample - s.records[from].sample);
    return v;
}

// How far b strays from a, relative to a's loudness (0: the same samples).
double Difference(const std::vector<int16_t> &a, const std::vector<int16_t> &b) {
    if (a.size() != b.size()) return 1e9;
    std::vector<int16_t> d(a.size());
    for (size_t i = 0; i < a.size(); ++i) d[i] = static_cast<int16_t>(std::clamp(a[i] - b[i], -32768, 32767));
    return Rms(d) / std::max(1.0, Rms(a));
}

TEST_F(Flite, SsmlDocumentSwitchesBetweenEspeakAndFliteVoices) {
    const std::string doc =
        "<speak version=\"1.0\" xml:lang=\"en-US\">Hello from espeak. <voice name=\"slt\">Flite "
        "speaks this sentence.</voice> <voice gender=\"male\">And espeak "
        "again.</voice> <voice name=\"kal16\">Goodbye.</voice></speak>";
    const Speech mixed = Synthesise(doc, Settings(kEnglishUsFemale, 65001, 2));
    ASSERT_EQ(mixed.result, ERR_NONE);
    // Word records of both engines, in the order of the text.
    const auto at = [&](const char *t) { return static_cast<uint32_t>(doc.find(t)); };
    const std::vector<uint32_t> words = ValuesOfType(mixed, 0);
    EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
    for (const char *w : {"Hello", "Flite", "speaks", "this", "sentence", "And", "again", "Goodbye"})
        EXPECT_NE(std::find(words.begin(), words.end(), at(w)), words.end()) << w;
    // The slt part has slt's word timing; the kal16 part is kal16's speech
    // (a diphone voice: the same samples every time).
    const Speech slt = Synthesise("Flite speaks this sentence.", Settings(kSlt));
    const size_t firstSlt = static_cast<size_t>(std::find(words.begin(), words.end(), at("Flite")) - words.begin());
    EXPECT_EQ(SamplesOfWordsFromTheFirst(mixed, firstSlt, 4), SamplesOfWordsFromTheFirst(slt, 0, 4));
    const Speech kal = Synthesise("Goodbye.", Settings(kKal16));
    const size_t atKal = FindExact(mixed.samples, kal.samples);
    ASSERT_NE(atKal, SIZE_MAX) << "the kal16 part is not kal16's speech";
    EXPECT_GT(atKal, mixed.records[firstSlt].sample + slt.samples.size() / 2);
}

TEST_F(Flite, ManySessionsInParallelGiveWhatOneGives) {
    const std::string texts[] = {"The first caller hears this sentence, and then a second one.",
                                 "Another line is read by a different voice at the same time.",
                                 "Numbers like 42 and 1999 are read here, \\pitch=8\\higher.",
                                 "A short one, with a pause \\pause=300\\ in it."};
    const char *ids[] = {kSlt, kRms, kAwb, kKal16};
    std::vector<Speech> alone;
    for (size_t i = 0; i < 4; ++i) alone.push_back(Synthesise(texts[i], Settings(ids[i])));
    constexpr size_t kThreads = 8;
    std::vector<Speech> got(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < static_cast<int>(kThreads)) std::this_thread::yield();
            got[t] = Synthesise(texts[t % 4], Settings(ids[t % 4]));
        });
    for (std::thread &th : threads) th.join();
    for (size_t t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        const Speech &one = alone[t % 4];
        ASSERT_EQ(got[t].result, ERR_NONE);
        ASSERT_EQ(got[t].samples.size(), one.samples.size());
        ASSERT_EQ(got[t].records.size(), one.records.size());
        for (size_t i = 0; i < got[t].records.size(); ++i) {
            EXPECT_EQ(got[t].records[i].type, one.records[i].type);
            EXPECT_EQ(got[t].records[i].value, one.records[i].value);
            EXPECT_EQ(got[t].records[i].sample, one.records[i].sample);
        }
        // The diphone voice gives the same bytes; the statistical voices mix
        // noise from the C library's rand() into their excitation, which
        // differs from call to call even on one thread: their audio matches
        // up to that noise (another session's audio would differ wholly).
        if (ids[t % 4] == kKal16)
            EXPECT_TRUE(got[t].samples == one.samples);
        else
            EXPECT_LT(Difference(one.samples, got[t].samples), 0.35);
    }
}

// Blocks are cut from the audio alone: the same text gives the same blocks
// and records, alone or beside other sessions.
TEST_F(Flite, BlocksAreTheSameWhateverTheThreadsTiming) {
    const std::string doc =
        "<speak version=\"1.0\" xml:lang=\"en-US\">First clause here. <mark name=\"m\"/>Then a second one, "
        "and a third one! The end.</speak>";
    VelaConfig c = Settings(kSlt, 65001, 2);
    c.nVoiceBufSize = 16;  // KiB: blocks of half a second
    const Speech one = Synthesise(doc, c);
    ASSERT_EQ(one.result, ERR_NONE);
    ASSERT_GT(one.blocks, 8u);
    constexpr size_t kThreads = 4;
    std::vector<Speech> got(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { got[t] = Synthesise(doc, c); });
    for (std::thread &th : threads) th.join();
    for (size_t t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(got[t].result, ERR_NONE);
        EXPECT_EQ(got[t].blocks, one.blocks);
        ASSERT_EQ(got[t].records.size(), one.records.size());
        for (size_t i = 0; i < one.records.size(); ++i) EXPECT_EQ(got[t].records[i].sample, one.records[i].sample);
    }
}

// A clause longer than the audio the producer may run ahead, into the
// largest buffers: every block still comes, up to the segment's end.
TEST_F(Flite, ClauseLongerThanTheReadAheadFillsTheLargestBuffers) {
    std::string text;
    for (int i = 0; i < 16; ++i) text += "and the long road went on over the hills and far away ";
    VelaConfig c = Settings(kSlt);
    c.nVoiceBufSize = 8192;  // KiB: blocks of more than four minutes
    const Speech s = Synthesise(text, c);
    ASSERT_EQ(s.result, ERR_NONE);
    EXPECT_GT(Seconds(s.samples), 35.0);
    EXPECT_EQ(ValuesOfType(s, 0).size(), WordOffsets(text).size());
}

// A private voice directory with Flite's 8 kHz voice beside its 16 kHz form.
class FliteRates : public ::testing::Test {
protected:
    void SetUp() override {
        WriteEnglishGeneralDefinitions(dir_);
        WriteFile(dir_.file("voices/kal.vid"), EnglishVoiceDefinition(kKal8, "kal", VELA_FLITE_ENGINE, "cmu_us_kal"));
        WriteFile(dir_.file("voices/kal16.vid"),
                  EnglishVoiceDefinition(kKal16, "kal16", VELA_FLITE_ENGINE, "cmu_us_kal16"));
        WriteFile(dir_.file("voices/odd.vid"), EnglishVoiceDefinition(kOdd, "odd", VELA_FLITE_ENGINE, "cmu_us_nobody"));
        ASSERT_EQ(Vela_Init(dir_.path().c_str()), ERR_NONE);
    }
    void TearDown() override { Vela_End(); }
    static constexpr const char *kKal8 = "7D3E2A19-4C6B-4F80-9A1D-E5B7C2F30846";
    static constexpr const char *kOdd = "1B2C3D4E-5F60-4718-8293-A4B5C6D7E8F9";
    TempDir dir_;
};

TEST_F(FliteRates, EightKilohertzVoiceIsResampledToSixteen) {
    const std::string text = "The same diphones speak at two rates.";
    const Speech narrow = Synthesise(text, Settings(kKal8));
    const Speech wide = Synthesise(text, Settings(kKal16));
    ASSERT_EQ(narrow.result, ERR_NONE);
    ASSERT_EQ(wide.result, ERR_NONE);
    // Both come out at 16 kHz with the same timing and the same words.
    EXPECT_NEAR(Seconds(narrow.samples), Seconds(wide.samples), 0.05 * Seconds(wide.samples));
    EXPECT_GT(Rms(narrow.samples), 500.0);
    ASSERT_EQ(narrow.records.size(), wide.records.size());
    for (size_t i = 0; i < narrow.records.size(); ++i) {
        EXPECT_EQ(narrow.records[i].value, wide.records[i].value);
        EXPECT_NEAR(static_cast<double>(narrow.records[i].sample), static_cast<double>(wide.records[i].sample),
                    0.05 * 16000);
    }
    // The same median pitch: the 8 kHz audio is not played at twice its speed.
    EXPECT_NEAR(MedianF0(narrow.samples), MedianF0(wide.samples), 0.1 * MedianF0(wide.samples));
}

TEST_F(FliteRates, UnknownFliteVoiceFailsItsSessionAlone) {
    EXPECT_NE(Synthesise("Nobody speaks.", Settings(kOdd)).result, ERR_NONE);
    EXPECT_EQ(Synthesise("Somebody speaks.", Settings(kKal16)).result, ERR_NONE);
    EXPECT_NE(Vela_PreLoad(kOdd), ERR_NONE);
    EXPECT_EQ(Vela_PreLoad(kKal16), ERR_NONE);
}

}  // namespace
}  // namespace vela_test
