// Word and mark records of the espeak engine: they name the right bytes of
// the caller's text in every code page, marks stand where the text puts
// them, and sessions on two threads give what each gives alone.
#include <gtest/gtest.h>

#include <vela/vela_audio.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

#include "engine_direct_util.h"

namespace vela_test {
namespace {

// gtest builds a new fixture for each test, so every test starts and ends its own engine, with no
// instance count asked for.
class EspeakRecords : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(engine.ok()); }
    DirectEngine engine;
};

Piece Text(const char *t) { return Piece{t, -1, 0, "", ""}; }
// The name is the piece's argument, so ArgOffset gives the byte where the name itself begins, not
// the tag.
Piece Mark(const char *name) { return Piece{"<mark name=\"", INSERT_MARK, 0, name, "\"/>"}; }
Piece AudioStart(const char *src) { return Piece{"<audio src=\"", INSERT_AUDIO, 0, src, "\"/>"}; }
// An end item has no text of its own: its length is zero and it shares its offset with the piece
// that follows. The value 1 tells it from the start item's 0.
Piece AudioEnd() { return Piece{"", INSERT_AUDIO, 1, "", ""}; }

// Keeps the order in which the engine gave the records, which the tests compare with the order of
// the text.
std::vector<uint32_t> ValuesOfType(const Speech &s, uint32_t type) {
    std::vector<uint32_t> v;
    for (const Record &r : s.records)
        if (r.type == type) v.push_back(r.value);
    return v;
}

TEST_F(EspeakRecords, WordsAndMarksNameTheirBytesInEveryCodePage) {
    struct Case {
        const char *iconvName;
        uint16_t codePage;
    };
    // The Latin pieces start at the same bytes in the first three code pages; the Chinese ones
    // tell them apart. Piece 4 starts at byte 33 in UTF-8, 32 in GBK and BIG5, and 62 in both
    // UTF-16 forms.
    const Case cases[] = {{"GBK", 936}, {"BIG5", 950}, {"UTF-8", 65001}, {"UTF-16LE", 1200}, {"UTF-16BE", 1201}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.iconvName);
        SegmentText t({Text("Hello "), Text("world. "), Mark("m1"), Text("你"), Text("好。"), Mark("end")}, c.iconvName,
                      c.codePage, kEnglishUsMale);
        const Speech s = engine.Run(t.segment());
        ASSERT_EQ(s.result, ERR_NONE);
        const std::vector<uint32_t> words = ValuesOfType(s, 0);
        // The words start at the pieces; the Chinese characters may be one word or two.
        ASSERT_GE(words.size(), 3u);
        EXPECT_EQ(words[0], t.Offset(0));
        EXPECT_EQ(words[1], t.Offset(1));
        EXPECT_EQ(words[2], t.Offset(3));
        for (size_t i = 3; i < words.size(); ++i) EXPECT_EQ(words[i], t.Offset(4));
        // A mark's value is the offset of its name: 25 and 51 in UTF-8, where the tags themselves
        // start at 13 and 39.
        EXPECT_EQ(ValuesOfType(s, 1), (std::vector<uint32_t>{t.ArgOffset(2), t.ArgOffset(5)}));
        // Records come in the order of the text; the first mark stands
        // between the sentences, the last after all the audio.
        ASSERT_EQ(s.records.size(), words.size() + 2);
        for (size_t i = 1; i < s.records.size(); ++i) EXPECT_GE(s.records[i].sample, s.records[i - 1].sample);
        // Two words come before the first mark, so it must be the third record.
        EXPECT_EQ(s.records[2].type, 1u);
        EXPECT_GE(s.records.back().sample, s.samples.size() - 16);
    }
}

// Finds the clip's exact samples in the speech and expects the mark's record at the very sample
// where they begin. No text stands between the mark and the audio tag, so no tolerance is needed.
TEST_F(EspeakRecords, ChimeStartsWhereItsMarkStands) {
    SegmentText t({Text("First sentence. "), Mark("bell"), AudioStart("chime"), AudioEnd(), Text("Second sentence.")},
                  "UTF-8", 65001, kEnglishUsMale);
    const Speech s = engine.Run(t.segment());
    ASSERT_EQ(s.result, ERR_NONE);
    int32_t item = 0;
    uint32_t length = 0, got = 0;
    // The tag says "chime" while the library is asked for the file name with its extension.
    ASSERT_EQ(ADLIB_FindAudioItem("chime.wav", &item), ADLIB_OK);
    ASSERT_EQ(ADLIB_GetAudioItemLength(item, &length), ADLIB_OK);
    std::vector<int16_t> chime(length);
    ASSERT_EQ(ADLIB_ReadAudioItem(item, 0, chime.data(), length, &got), ADLIB_OK);
    const size_t at = FindExact(s.samples, chime);
    ASSERT_NE(at, SIZE_MAX);
    const auto marks = std::count_if(s.records.begin(), s.records.end(), [](const Record &r) { return r.type == 1; });
    // Checked first, because the loop below would pass without testing anything if there were no
    // mark.
    ASSERT_EQ(marks, 1);
    for (const Record &r : s.records)
        if (r.type == 1) {
            EXPECT_EQ(r.value, t.ArgOffset(1));
            EXPECT_EQ(r.sample, at);
        }
}

// Reads the same segment twice, the second time with room for 500 samples and one record per call.
// The three marks stand side by side, so a single slot cannot take them all in one call. Types and
// values must match one by one, while the length may differ by 5 percent.
TEST_F(EspeakRecords, SmallBuffersAndFewRecordSlotsLoseNothing) {
    SegmentText t({Text("One two three four five six. "), Mark("a"), Mark("b"), Mark("c"), Text("Seven eight.")},
                  "UTF-8", 65001, kEnglishUsMale);
    const Speech whole = engine.Run(t.segment());
    const Speech pieces = engine.Run(t.segment(), 1000, 1);
    ASSERT_EQ(pieces.result, ERR_NONE);
    EXPECT_GT(pieces.blocks, whole.blocks);
    ASSERT_EQ(pieces.records.size(), whole.records.size());
    for (size_t i = 0; i < whole.records.size(); ++i) {
        EXPECT_EQ(pieces.records[i].type, whole.records[i].type);
        EXPECT_EQ(pieces.records[i].value, whole.records[i].value);
    }
    EXPECT_NEAR(Seconds(pieces.samples), Seconds(whole.samples), 0.05 * Seconds(whole.samples));
}

TEST_F(EspeakRecords, TextPositionMovesSentenceBySentenceWithTheAudio) {
    std::vector<Piece> pieces;
    for (int i = 0; i < 12; ++i) pieces.push_back(Text("This is one more sentence of the text. "));
    SegmentText t(pieces, "UTF-8", 65001, kEnglishUsMale);
    // Blocks of a quarter second: every sentence ends inside some block.
    const Speech s = engine.Run(t.segment(), 8000);
    ASSERT_EQ(s.result, ERR_NONE);
    // More than 24 blocks of at most a quarter second each means the sentences are spread over
    // many calls.
    EXPECT_GT(s.blocks, 24u);
    EXPECT_TRUE(std::is_sorted(s.textPositions.begin(), s.textPositions.end()));
    // The last entry comes from the call that ended the session, which Pull records although it
    // adds no block.
    EXPECT_EQ(s.textPositions.back(), t.segment().dwTextLen);
    std::set<uint32_t> distinct(s.textPositions.begin(), s.textPositions.end());
    // Each sentence's full stop, reached block by block (0 before the
    // first); the block that completes the last one ends the segment and
    // carries its whole length.
    std::set<uint32_t> expected{0, t.segment().dwTextLen};
    // Each sentence is 39 bytes with its trailing space, so the positions are 38, 77 and so on up
    // to 428, each just past a full stop; the whole length is 468. A block that held two sentence
    // ends would skip one of these and fail the comparison.
    for (size_t i = 1; i < pieces.size(); ++i) expected.insert(t.Offset(i) - 1);
    EXPECT_EQ(distinct, expected);
}

// Runs two sessions at once that differ in voice, code page and language, so a record or stretch
// of audio given to the wrong session would show in the values or the length.
TEST_F(EspeakRecords, TwoThreadsGetWhatEachGetsAlone) {
    SegmentText a({Text("The first thread reads this text. "), Mark("a1"), Text("It has three sentences. "), Mark("a2"),
                   Text("And this is the last one.")},
                  "UTF-8", 65001, kEnglishUsMale);
    SegmentText b(
        {Text("第二个线程读这段中文。"), Mark("b1"), Text("它也有几个句子。"), Mark("b2"), Text("最后一句。")}, "GBK",
        936, kMandarinFemale);
    const Speech aloneA = engine.Run(a.segment());
    const Speech aloneB = engine.Run(b.segment());
    // Each thread writes only its own result, and both are read only after the joins.
    Speech bothA, bothB;
    std::thread ta([&] { bothA = engine.Run(a.segment(), 4096); });
    std::thread tb([&] { bothB = engine.Run(b.segment(), 4096); });
    ta.join();
    tb.join();
    // The pairs hold pointers, so the recorded speech is not copied.
    for (auto [alone, both] : {std::pair{&aloneA, &bothA}, std::pair{&aloneB, &bothB}}) {
        ASSERT_EQ(both->result, ERR_NONE);
        EXPECT_NEAR(Seconds(both->samples), Seconds(alone->samples), 0.05 * Seconds(alone->samples));
        ASSERT_EQ(both->records.size(), alone->records.size());
        for (size_t i = 0; i < alone->records.size(); ++i) {
            EXPECT_EQ(both->records[i].type, alone->records[i].type);
            EXPECT_EQ(both->records[i].value, alone->records[i].value);
        }
    }
}

}  // namespace
}  // namespace vela_test
