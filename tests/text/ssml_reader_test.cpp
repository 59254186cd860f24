// The SSML reader: items with their exact spans and values, skip items over
// the markup between text runs, empty-element tags, value tables, voice
// changes as segment boundaries, the same document in every code page, and
// the refusals with their messages.
#include <gtest/gtest.h>

#include "markup_test_util.h"
#include "text/ssml_handler.h"

using namespace vela;
using namespace vela_test;

namespace {

// Reads small documents in mode 2, and in mode 0 for the last test, and compares the resulting
// segments and items with exact expectations. Spans are byte offsets into the whole document, so
// Doc records where each added piece lies and the expected items are written in terms of pieces.
// For tables about a single element, BodyItems wraps the body in a speak element, converts it and
// shifts the spans to the body's start, and Values reduces them to kind and value. The refusal
// test also runs the handler directly, because Convert returns only a code and no message.
constexpr uint32_t N = kNoArgument;
// Carries both attributes that the reader requires of speak. It is 38 bytes long in a single-byte
// encoding, so a body placed after it starts at offset 38.
const std::string kSpeak = "<speak version=\"1.0\" xml:lang=\"zh-CN\">";

class SsmlReader : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so the catalogue exists before the first
    // conversion and is gone after the last. The voice expectations below rest on its entries.
    MarkupCatalogue catalogue_;
};

// The items of a one-segment document kSpeak + body + "</speak>" read in
// mode 2, without the two speak items, positions relative to the body.
std::vector<Item> BodyItems(const std::string &body, const VelaConfig &cfg, int32_t *rc = nullptr) {
    int32_t code = -1;
    SegmentList list = Convert(kSpeak + body + "</speak>", cfg, &code);
    if (rc) *rc = code;
    // An empty result can mean a refused document as well as a body without items; callers that
    // need to tell them apart pass rc.
    if (!list) return {};
    EXPECT_EQ(list->pNext, nullptr) << body;
    std::vector<Item> items = Items(list.get());
    // EXPECT with an explicit return, because the ASSERT macros work only in functions returning
    // void. Without the return, erase and pop_back would run on too short a vector.
    EXPECT_GE(items.size(), 2u);
    if (items.size() < 2) return {};
    items.erase(items.begin());
    items.pop_back();
    const auto base = static_cast<uint32_t>(kSpeak.size());
    for (Item &i : items) {
        // Unsigned arithmetic: an item placed before the body would wrap to a huge position and
        // fail the comparison. An argument at document offset 51 becomes 13.
        i.pos -= base;
        // The marker for no argument is not a position and must stay unshifted to compare equal to
        // N.
        if (i.argPos != N) i.argPos -= base;
    }
    return items;
}

// (kind, value) of the body's items.
std::vector<std::pair<uint32_t, int32_t>> Values(const std::vector<Item> &items) {
    std::vector<std::pair<uint32_t, int32_t>> out;
    // The cast to signed lets the tables hold plain int32_t values without narrowing errors in
    // their initialisers.
    for (const Item &i : items) out.push_back({i.kind, static_cast<int32_t>(i.value)});
    return out;
}

TEST_F(SsmlReader, SpeakWithTextIsOneSegmentFromTheSpeakTag) {
    const std::string decl = "<?xml version=\"1.0\"?>\n";
    for (const std::string &prefix : {std::string(), decl}) {
        const std::string doc = prefix + kSpeak + "Hello</speak>";
        int32_t rc = -1;
        SegmentList list = Convert(doc, MarkupConfig(65001, 2), &rc);
        ASSERT_EQ(rc, ERR_NONE);
        const TextSegment &s = *list;
        // 0, or 22 with the declaration and its newline. The segment starts at the speak tag, so
        // the declaration lies outside it, while item positions still count from the start of the
        // document.
        const auto at = static_cast<uint32_t>(prefix.size());
        EXPECT_EQ(s.dwTextOffset, at);
        EXPECT_EQ(s.dwTextLen, doc.size() - at);
        EXPECT_EQ(s.bMarkupText, 1u);
        EXPECT_EQ(s.pNext, nullptr);
        EXPECT_TRUE(GuidEqual(s.VoiceGuid, GuidOf(kLan)));
        EXPECT_EQ(memcmp(&s.CurConfig, &s.Config, sizeof s.Config), 0);
        // The text "Hello" gets no item of its own. The last 8 bytes of the document are the
        // closing speak tag.
        const std::vector<Item> expected = {
            {at, static_cast<uint32_t>(kSpeak.size()), INSERT_SPEAK, 0, N, 0},
            {static_cast<uint32_t>(doc.size() - 8), 8, INSERT_SPEAK, 1, N, 0},
        };
        EXPECT_EQ(Items(&s), expected);
    }
}

TEST_F(SsmlReader, MarkupBetweenTextRunsIsSkipped) {
    Doc d;
    const size_t speak = d.Add(kSpeak);
    // A line break directly after the speak tag counts as text, so no item is expected for it.
    d.Add("\n");
    const size_t p = d.Add("<p>");
    d.Add("A");
    // Comment and processing instruction are adjacent, with no text between them, and are
    // therefore covered by one skip item.
    const size_t comment = d.Add("<!-- c --><?pi x?>");
    d.Add("B");
    const size_t endP = d.Add("</p>");
    const size_t gap = d.Add("<!--x-->");
    const size_t s = d.Add("<s>");
    d.Add("C");
    const size_t endS = d.Add("</s>");
    const size_t end = d.Add("</speak>");
    int32_t rc = -1;
    SegmentList list = Convert(d.bytes(), MarkupConfig(65001, 2), &rc);
    ASSERT_EQ(rc, ERR_NONE);
    auto item = [&](size_t piece, uint32_t kind, uint32_t value) {
        return Item{d.Pos(piece), d.Len(piece), kind, value, N, 0};
    };
    // A consumer cannot rely on rising positions in this list: the item for s comes before the gap
    // that precedes it in the document.
    const std::vector<Item> expected = {
        item(speak, INSERT_SPEAK, 0),   item(p, INSERT_PARAGRAPH, 0),
        item(comment, INSERT_SKIP, 1),  item(endP, INSERT_PARAGRAPH, 1),
        item(s, INSERT_SENTENCE, 0),    item(gap, INSERT_SKIP, 1),  // the gap before a tag follows the tag's own items
        item(endS, INSERT_SENTENCE, 1), item(end, INSERT_SPEAK, 1),
    };
    EXPECT_EQ(Items(list.get()), expected);
}

TEST_F(SsmlReader, ElementItemsAndArguments) {
    struct Case {
        std::string body;
        std::vector<Item> items;  // relative to the body
    };
    // Each row gives position, length, kind, value, argument position and argument length. In the
    // first phoneme row the tag is 32 bytes long and the value of ph starts at 13 with 3 bytes,
    // the quotes left out. Text inside phoneme and desc gets an item of its own, at 32 and 28,
    // unlike text elsewhere. In the desc row, the opening tag and its text are skips with value 0
    // and the closing tag is a skip with value 1.
    const Case cases[] = {
        {"<say-as interpret-as=\"date\" format=\"ymd\">x</say-as>",
         {{0, 41, INSERT_SAYAS, 21, N, 0}, {42, 9, INSERT_SAYAS, 100, N, 0}}},
        {"<phoneme ph=\"ni3\" alphabet=\"py\">x</phoneme>",
         {{0, 32, INSERT_PHONEME, 1, 13, 3}, {32, 1, INSERT_PHONEME, 3, N, 0}, {33, 10, INSERT_PHONEME, 3, N, 0}}},
        {"<phoneme ph='a'>x</phoneme>",
         {{0, 16, INSERT_PHONEME, 0, 13, 1}, {16, 1, INSERT_PHONEME, 3, N, 0}, {17, 10, INSERT_PHONEME, 3, N, 0}}},
        {"<sub alias=\"World Wide Web\">WWW</sub>", {{0, 28, INSERT_SUB, 0, 12, 14}, {31, 6, INSERT_SUB, 1, N, 0}}},
        {"<emphasis level=\"reduced\">x</emphasis>",
         {{0, 26, INSERT_EMPHASIS, 3, N, 0}, {27, 11, INSERT_EMPHASIS, 10, N, 0}}},
        {"<emphasis>x</emphasis>", {{0, 10, INSERT_EMPHASIS, 1, N, 0}, {11, 11, INSERT_EMPHASIS, 10, N, 0}}},
        {"<audio src=\"ding.wav\"><desc>bell</desc></audio>",
         {{0, 22, INSERT_AUDIO, 0, 12, 8},
          {22, 6, INSERT_SKIP, 0, N, 0},
          {28, 4, INSERT_SKIP, 0, N, 0},
          {32, 7, INSERT_SKIP, 1, N, 0},
          {39, 8, INSERT_AUDIO, 1, N, 0}}},
        {"<mark name=\"m1\"/>", {{0, 17, INSERT_MARK, 0, 12, 2}, {17, 0, INSERT_SKIP, 1, N, 0}}},
        {"<lexicon uri=\"x.pls\"/>", {{0, 22, INSERT_LEXICON, 0, N, 0}}},
        {"<meta name=\"a\" content=\"b\"/>", {{0, 28, INSERT_META, 0, N, 0}}},
        {"<meta http-equiv=\"a\" content=\"b\"></meta>",
         {{0, 33, INSERT_META, 0, N, 0}, {33, 7, INSERT_META, 1, N, 0}}},
    };
    for (const Case &c : cases) {
        int32_t rc = -1;
        EXPECT_EQ(BodyItems(c.body, MarkupConfig(65001, 2), &rc), c.items) << c.body;
        EXPECT_EQ(rc, ERR_NONE) << c.body;
    }
}

TEST_F(SsmlReader, EmptyElementTagsGetOnlyTheEndItemsOfEveryCase) {
    struct Case {
        const char *body;
        std::vector<Item> items;
    };
    // An empty-element tag has no closing tag to point at, so an end item, where there is one, has
    // length 0 and sits just after the tag: audio ends at 20. Break, s and say-as get no end item
    // in that form, though a written-out break does get one with pause 0. A prosody that changes
    // nothing still yields two skips, one for each side.
    const Case cases[] = {
        {"<break/>", {{0, 8, INSERT_PAUSE, 1000, N, 0}}},
        {"<break></break>", {{0, 7, INSERT_PAUSE, 1000, N, 0}, {7, 8, INSERT_PAUSE, 0, N, 0}}},
        {"<audio src=\"a.wav\"/>", {{0, 20, INSERT_AUDIO, 0, 12, 5}, {20, 0, INSERT_AUDIO, 1, N, 0}}},
        {"<audio src=\"a.wav\"></audio>", {{0, 19, INSERT_AUDIO, 0, 12, 5}, {19, 8, INSERT_AUDIO, 1, N, 0}}},
        {"<s/>", {{0, 4, INSERT_SENTENCE, 0, N, 0}}},
        {"<say-as interpret-as=\"math\"/>", {{0, 29, INSERT_SAYAS, 70, N, 0}}},
        {"<prosody rate=\"fast\"/>", {{0, 22, INSERT_SPEED, 7, N, 0}, {22, 0, INSERT_SPEED, 5, N, 0}}},
        {"<prosody/>", {{0, 10, INSERT_SKIP, 0, N, 0}, {10, 0, INSERT_SKIP, 0, N, 0}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BodyItems(c.body, MarkupConfig(65001, 2)), c.items) << c.body;
    }
}

TEST_F(SsmlReader, BreakPauses) {
    struct Case {
        const char *attrs;
        int32_t pause;
    };
    // Pauses are in milliseconds with 60000 as the largest accepted: 60000ms is kept, while
    // 60001ms, 70s and a number too long to store all give 0, neither clamped nor wrapped. Units
    // and strength names ignore case. A number without a unit falls back to 1000, as does an
    // unknown strength.
    const Case cases[] = {
        {"time=\"500ms\"", 500},
        {"time=\"2s\"", 2000},
        {"time=\"2S\"", 2000},
        {"time=\"500MS\"", 500},
        {"time=\"500\"", 1000},
        {"time=\"70s\"", 0},
        {"time=\"60000ms\"", 60000},
        {"time=\"60001ms\"", 0},
        {"time=\"99999999999999999999999s\"", 0},
        {"strength=\"strong\"", 2000},
        {"strength=\"x-weak\"", 100},
        {"strength=\"none\"", 10},
        {"strength=\"X-STRONG\"", 5000},
        {"strength=\"large\"", 1000},
        {"", 1000},
        {"time=\"300ms\" strength=\"x-strong\"", 300},
        {"time=\"1.5s\" strength=\"weak\"", 1000},  // a number with another rest: 1000, strength unread
        {"time=\"x\" strength=\"weak\"", 500},      // no number: the strength decides
    };
    for (const Case &c : cases) {
        const std::string body = std::string("<break ") + c.attrs + "/>";
        // Comparing the whole list, not just the pause, also proves that the tag yields no second
        // item.
        EXPECT_EQ(Values(BodyItems(body, MarkupConfig(65001, 2))),
                  (std::vector<std::pair<uint32_t, int32_t>>{{INSERT_PAUSE, c.pause}}))
            << body;
    }
}

TEST_F(SsmlReader, ProsodyValuesAndTheirRestore) {
    struct Case {
        const char *attrs;
        // Listed as pitch, speed, volume, the order in which items are made whatever the order of
        // the attributes; the last row writes them the other way round.
        std::vector<std::pair<uint32_t, int32_t>> start;  // items of the start tag
    };
    // The record starts at pitch 2, speed 2, volume 2.
    const Case cases[] = {
        {"rate=\"1.0\"", {{INSERT_SPEED, 5}}},
        {"rate=\"0.75\"", {{INSERT_SPEED, 1}}},
        {"rate=\"1.25\"", {{INSERT_SPEED, 8}}},
        {"rate=\"1.35\"", {{INSERT_SPEED, 8}}},
        {"rate=\"1.3500001\"", {{INSERT_SPEED, 9}}},
        {"rate=\"3\"", {{INSERT_SPEED, 9}}},
        {"rate=\"18446744073709.999999\"", {{INSERT_SPEED, 9}}},  // near the 64-bit limit: no wrap to 0
        {"volume=\"99999999999999999999999.5\"", {{INSERT_VOLUME, 9}}},
        {"rate=\"0.1\"", {{INSERT_SPEED, 0}}},
        {"rate=\"\"", {{INSERT_SPEED, 0}}},
        {"rate=\"x-slow\"", {{INSERT_SPEED, 1}}},
        {"rate=\"X-FAST\"", {{INSERT_SPEED, 9}}},
        {"rate=\"1.2.3\"", {{INSERT_SKIP, 0}}},
        {"rate=\"+10%\"", {{INSERT_SKIP, 0}}},
        {"volume=\"50\"", {{INSERT_VOLUME, 5}}},
        {"volume=\"0\"", {{INSERT_VOLUME, 0}}},
        {"volume=\"24\"", {{INSERT_SKIP, 0}}},  // 24 is setting 2 already
        {"volume=\"default\"", {{INSERT_VOLUME, 9}}},
        {"volume=\"silent\"", {{INSERT_VOLUME, 0}}},
        {"pitch=\"default\"", {{INSERT_PITCH, 5}}},
        {"pitch=\"7\"", {{INSERT_SKIP, 0}}},  // pitch has no numeric form
        {"pitch=\"+10%\"", {{INSERT_SKIP, 0}}},
        {"pitch=\"L3\"", {{INSERT_SKIP, 0}}},  // the letter form is Tessel's
        {"volume=\"loud\" rate=\"slow\" pitch=\"x-high\"", {{INSERT_PITCH, 9}, {INSERT_SPEED, 3}, {INSERT_VOLUME, 7}}},
    };
    VelaConfig cfg = MarkupConfig(65001, 2);
    // A value equal to the current setting produces a skip, so the start is moved to 2, where rate
    // 1.0 (setting 5) and pitch default (setting 5) still show up as changes.
    cfg.nPitch = cfg.nSpeed = cfg.nVolume = 2;
    for (const Case &c : cases) {
        const std::string body = std::string("<prosody ") + c.attrs + ">x</prosody>";
        auto items = Values(BodyItems(body, cfg));
        // The end tag restores each changed value to 2, or is a skip.
        std::vector<std::pair<uint32_t, int32_t>> expected = c.start;
        // The closing tag mirrors the opening one, kind by kind. For the row that sets pitch 9,
        // speed 3 and volume 7, three more items follow with value 2 each; a row whose start is a
        // skip ends in a skip with value 0.
        for (const auto &kv : c.start) expected.push_back({kv.first, kv.first == INSERT_SKIP ? 0 : 2});
        EXPECT_EQ(items, expected) << body;
    }
}

TEST_F(SsmlReader, NestedProsodyRestoresTheOuterValues) {
    Doc d;
    d.Add(kSpeak);
    const size_t outer = d.Add("<prosody rate=\"fast\" volume=\"loud\">");
    // Volume is already loud here, so the inner element changes only pitch and speed and leaves
    // volume out at both of its tags.
    const size_t inner = d.Add("<prosody rate=\"slow\" volume=\"loud\" pitch=\"high\">");
    d.Add("x");
    const size_t endInner = d.Add("</prosody>");
    const size_t endOuter = d.Add("</prosody>");
    d.Add("</speak>");
    int32_t rc = -1;
    SegmentList list = Convert(d.bytes(), MarkupConfig(65001, 2), &rc);
    ASSERT_EQ(rc, ERR_NONE);
    std::vector<Item> items = Items(list.get());
    // Eight prosody items plus the two for speak. Checked before slicing, since the iterators
    // begin() + 1 and end() - 1 need a list that long.
    ASSERT_EQ(items.size(), 10u);
    // Speed goes 5, 7, 3, then back to 7 and 5: each closing tag returns to what held when its own
    // element opened, not to the document's starting value. Pitch goes back to 5 at the inner
    // closing tag.
    const std::vector<Item> expected = {
        {d.Pos(outer), d.Len(outer), INSERT_SPEED, 7, N, 0},
        {d.Pos(outer), d.Len(outer), INSERT_VOLUME, 7, N, 0},
        {d.Pos(inner), d.Len(inner), INSERT_PITCH, 7, N, 0},
        {d.Pos(inner), d.Len(inner), INSERT_SPEED, 3, N, 0},
        {d.Pos(endInner), d.Len(endInner), INSERT_PITCH, 5, N, 0},
        {d.Pos(endInner), d.Len(endInner), INSERT_SPEED, 7, N, 0},
        {d.Pos(endOuter), d.Len(endOuter), INSERT_SPEED, 5, N, 0},
        {d.Pos(endOuter), d.Len(endOuter), INSERT_VOLUME, 5, N, 0},
    };
    EXPECT_EQ(std::vector<Item>(items.begin() + 1, items.end() - 1), expected);
}

TEST_F(SsmlReader, SayAsReadingClasses) {
    struct Case {
        const char *attrs;
        int32_t readingClass;
    };
    // Class 100 is the result for an unknown interpret-as such as cardinal, and for number when
    // its format is missing or unknown. Other types do without a valid format: telephone with
    // format x is still 20 and spell-out still 0. The prefix matters, as vxml:time knows msms
    // while plain time with ms yields 100.
    const Case cases[] = {
        {"interpret-as=\"date\" format=\"ymd\"", 21},
        {"interpret-as=\"number\"", 100},
        {"interpret-as=\"NUMBER\" format=\"CARDINAL\"", 12},
        {"interpret-as=\"number\" format=\"ordinal\"", 14},
        {"interpret-as=\"number\" format=\"roman\"", 100},
        {"interpret-as=\"spell-out\" format=\"x\"", 0},
        {"interpret-as=\"acronym\"", 1},
        {"interpret-as=\"vxml:currency\"", 17},
        {"interpret-as=\"vxml:time\" format=\"msms\"", 46},
        {"interpret-as=\"time\" format=\"ms\"", 100},
        {"interpret-as=\"time2\" format=\"sms\"", 47},
        {"interpret-as=\"net\" format=\"url\"", 51},
        {"interpret-as=\"phoneme\" format=\"py\"", 91},
        {"interpret-as=\"address\"", 1},
        {"interpret-as=\"telephone\" format=\"x\"", 20},
        {"interpret-as=\"cardinal\"", 100},
        {"interpret-as=\"date\" format=\"y\"", 30},
        {"interpret-as=\"vxml:date\" format=\"d\"", 29},
    };
    for (const Case &c : cases) {
        // Written as an empty element so that exactly one item results; a closing tag would add
        // another say-as item with value 100.
        const std::string body = std::string("<say-as ") + c.attrs + "/>";
        EXPECT_EQ(Values(BodyItems(body, MarkupConfig(65001, 2))),
                  (std::vector<std::pair<uint32_t, int32_t>>{{INSERT_SAYAS, c.readingClass}}))
            << body;
    }
}

TEST_F(SsmlReader, MetadataContentIsIgnoredAndSkipped) {
    Doc d;
    d.Add(kSpeak);
    d.Add("A");
    const size_t open = d.Add("<metadata>");
    // Inside metadata nothing is checked against the element rules: foo would be refused anywhere
    // else in speak. The nested metadata pair must not be taken for the end of the outer one.
    const size_t content = d.Add("<foo bar=\"1\">t<metadata>m</metadata></foo>x");
    const size_t close = d.Add("</metadata>");
    d.Add("B</speak>");
    int32_t rc = -1;
    SegmentList list = Convert(d.bytes(), MarkupConfig(65001, 2), &rc);
    ASSERT_EQ(rc, ERR_NONE);
    std::vector<Item> items = Items(list.get());
    // One skip covers tags and text alike, from the end of the opening tag to the matching closing
    // tag. Both metadata tags have value 0, unlike elements whose end item differs from the start.
    const std::vector<Item> expected = {
        {d.Pos(open), d.Len(open), INSERT_METADATA, 0, N, 0},
        {d.Pos(content), d.Len(content), INSERT_SKIP, 1, N, 0},
        {d.Pos(close), d.Len(close), INSERT_METADATA, 0, N, 0},
    };
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(std::vector<Item>(items.begin() + 1, items.end() - 1), expected);
}

// Voice changes: segment boundaries at the tags, voices by the catalogue's
// selection with its drop order.
TEST_F(SsmlReader, VoiceChangesStartSegmentsAtTheTags) {
    struct Case {
        const char *what;
        std::string open;  // the element around "B"
        std::string close;
        // Null also covers a voice element that selects the voice already speaking; the document
        // then stays in one piece.
        const char *inside;  // voice inside, null: no new segment
    };
    const Case cases[] = {
        {"gender", "<voice gender=\"male\">", "</voice>", kGang},
        {"the same voice", "<voice gender=\"female\">", "</voice>", nullptr},
        {"age class", "<voice age=\"8\">", "</voice>", kMei},
        {"variant among equals", "<voice gender=\"female\" name=\"Nobody\" variant=\"2\">", "</voice>", kMei},
        {"name", "<voice name=\"Gang\">", "</voice>", kGang},
        {"names in order", "<voice name=\"Nobody Mei\" age=\"8\">", "</voice>", kMei},
        {"language without voices dropped first", "<voice xml:lang=\"ja\" gender=\"male\">", "</voice>", kGang},
        {"unknown language ignored", "<voice xml:lang=\"fr\">", "</voice>", nullptr},
        {"paragraph language", "<p xml:lang=\"en-US\">", "</p>", kAmy},
        {"sentence language", "<s xml:lang=\"EN\">", "</s>", kAmy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Doc d;
        // The text before the element gives the first segment something to speak, and places the
        // opening tag at offset 39.
        d.Add(kSpeak + "A");
        const size_t open = d.Add(c.open);
        d.Add("B");
        const size_t close = d.Add(c.close);
        d.Add("C</speak>");
        int32_t rc = -1;
        SegmentList list = Convert(d.bytes(), MarkupConfig(65001, 2), &rc);
        ASSERT_EQ(rc, ERR_NONE);
        const auto segs = Segments(list.get());
        // The tag may still have produced items, so only the segment count and the voice are
        // checked here.
        if (!c.inside) {
            ASSERT_EQ(segs.size(), 1u);
            EXPECT_TRUE(GuidEqual(segs[0]->VoiceGuid, GuidOf(kLan)));
            continue;
        }
        ASSERT_EQ(segs.size(), 3u);
        EXPECT_EQ(segs[0]->dwTextOffset, 0u);
        // Both tags belong to the middle segment. For the gender row the opening tag starts at 39
        // and the closing tag ends at 69, giving lengths 39, 30 and 9, which together cover all 78
        // bytes without gap or overlap.
        EXPECT_EQ(segs[0]->dwTextLen, d.Pos(open));
        EXPECT_EQ(segs[1]->dwTextOffset, d.Pos(open));
        EXPECT_EQ(segs[1]->dwTextLen, d.End(close) - d.Pos(open));
        EXPECT_EQ(segs[2]->dwTextOffset, d.End(close));
        EXPECT_EQ(segs[2]->dwTextOffset + segs[2]->dwTextLen, d.bytes().size());
        EXPECT_TRUE(GuidEqual(segs[0]->VoiceGuid, GuidOf(kLan)));
        EXPECT_TRUE(GuidEqual(segs[1]->VoiceGuid, GuidOf(c.inside)));
        EXPECT_TRUE(GuidEqual(segs[2]->VoiceGuid, GuidOf(kLan)));
        EXPECT_EQ(segs[1]->pPrev, segs[0]);
        EXPECT_EQ(segs[2]->pPrev, segs[1]);
        for (const TextSegment *s : segs) {
            EXPECT_EQ(s->bMarkupText, 1u);
            // The segments are windows into one copy of the document, so the buffer must be
            // released once for the whole list.
            EXPECT_EQ(s->pTextBase, segs[0]->pTextBase);
        }
        // The element's items belong to the middle segment.
        const std::vector<Item> middle = Items(segs[1]);
        // Kinds differ between voice, p and s, so only the positions are compared: one item at
        // each tag.
        ASSERT_EQ(middle.size(), 2u);
        EXPECT_EQ(middle[0].pos, d.Pos(open));
        EXPECT_EQ(middle[1].pos, d.Pos(close));
        EXPECT_EQ(Items(segs[2]).size(), 1u);  // the speak end
    }
}

TEST_F(SsmlReader, SpeakLanguageChoosesTheFirstVoice) {
    struct Case {
        const char *lang;
        const char *voice;
    };
    // A language for which no voice is found does not fail the conversion: fr-FR and ja fall back
    // to the voice that zh-CN gets.
    const Case cases[] = {{"en-US", kAmy}, {"zh-CN", kLan}, {"fr-FR", kLan}, {"ja", kLan}};
    for (const Case &c : cases) {
        const std::string doc = std::string("<speak version=\"1.0\" xml:lang=\"") + c.lang + "\">x</speak>";
        int32_t rc = -1;
        SegmentList list = Convert(doc, MarkupConfig(65001, 2), &rc);
        ASSERT_EQ(rc, ERR_NONE) << c.lang;
        EXPECT_TRUE(GuidEqual(list->VoiceGuid, GuidOf(c.voice))) << c.lang;
    }
}

TEST_F(SsmlReader, EnglishReadingLanguagesSetTheFirstSegmentsEnglishMode) {
    for (const char *lang : {"en-GB", "zh"}) {
        // The male voice inside forces a second segment, without which the limit to the first one
        // could not be observed.
        const std::string doc =
            std::string("<speak version=\"1.0\" xml:lang=\"") + lang + "\">a<voice gender=\"male\">b</voice></speak>";
        int32_t rc = -1;
        SegmentList list = Convert(doc, MarkupConfig(65001, 2), &rc);
        ASSERT_EQ(rc, ERR_NONE);
        const auto segs = Segments(list.get());
        // Only a lower bound, because this test does not depend on whether anything follows the
        // closing voice tag as a segment.
        ASSERT_GE(segs.size(), 2u);
        const int16_t expected = std::string(lang) == "zh" ? 0 : 1;
        // Both the starting and the current settings have to carry the mode. The check on the
        // second segment below shows that the change is not written back into the settings that
        // later segments start from.
        EXPECT_EQ(segs[0]->Config.nEngMode, expected) << lang;
        EXPECT_EQ(segs[0]->CurConfig.nEngMode, expected) << lang;
        EXPECT_EQ(segs[1]->Config.nEngMode, 0) << "only the first segment";
    }
}

TEST_F(SsmlReader, MarkupLongerThanOneItemIsCoveredByConsecutiveSkips) {
    Doc d;
    // This piece includes the letter A, so the expected speak item takes its length from kSpeak
    // and not from the piece.
    const size_t speak = d.Add(kSpeak + "A");
    const size_t gap = d.Add("<!--" + std::string(70000, 'x') + "-->");
    d.Add("B");
    const size_t end = d.Add("</speak>");
    int32_t rc = -1;
    SegmentList list = Convert(d.bytes(), MarkupConfig(65001, 2), &rc);
    ASSERT_EQ(rc, ERR_NONE);
    // The comment is 4 + 70000 + 3 = 70007 bytes, split into 65535 and 4472. Both parts keep value
    // 1, so the second is still recognised as markup between text runs.
    const std::vector<Item> expected = {
        {d.Pos(speak), static_cast<uint32_t>(kSpeak.size()), INSERT_SPEAK, 0, N, 0},
        {d.Pos(gap), 65535, INSERT_SKIP, 1, N, 0},
        {d.Pos(gap) + 65535, d.Len(gap) - 65535, INSERT_SKIP, 1, N, 0},
        {d.Pos(end), d.Len(end), INSERT_SPEAK, 1, N, 0},
    };
    EXPECT_EQ(Items(list.get()), expected);
}

TEST_F(SsmlReader, TheSameDocumentInEveryCodePage) {
    for (int32_t cp : kAllCodePages) {
        SCOPED_TRACE(cp);
        // Text each code page can hold.
        const std::string word = cp == 1252  ? "caf\xC3\xA9"
                                 : cp == 932 ? "\xE3\x82\xBD"
                                 : cp == 949 ? "\xED\x95\x9C"
                                             : "\xE4\xB8\xAD";
        // The pieces are encoded into cp as they are added, and Pos, Len and End count encoded
        // bytes. The closing speak tag is 8 bytes in 65001 but 16 in 1200, which is why no literal
        // offsets appear in this test.
        Doc d(cp);
        const std::string speakTag = "<speak version=\"1.0\" xml:lang=\"zh-CN\">";
        const size_t speak = d.Add(speakTag);
        d.Add(word);
        // Putting the word inside an attribute checks that argument spans, too, are measured in
        // the document's own encoding.
        const std::string markTag = "<mark name=\"" + word + "1\"/>";
        const size_t mark = d.Add(markTag);
        const size_t comment = d.Add("<!--" + word + "-->");
        d.Add(word);
        const std::string voiceTag = "<voice gender=\"male\">";
        const size_t voice = d.Add(voiceTag);
        const std::string audioTag = "<audio src=\"" + word + ".wav\">";
        const size_t audio = d.Add(audioTag);
        const size_t endAudio = d.Add("</audio>");
        const size_t endVoice = d.Add("</voice>");
        const size_t end = d.Add("</speak>");
        int32_t rc = -1;
        SegmentList list = Convert(d.bytes(), MarkupConfig(cp, 2), &rc);
        ASSERT_EQ(rc, ERR_NONE);
        const auto segs = Segments(list.get());
        // The voice element splits the document in two places: before its opening tag and after
        // its closing tag. What remains for the third segment is the closing speak tag alone.
        ASSERT_EQ(segs.size(), 3u);
        for (const TextSegment *s : segs) EXPECT_EQ(s->Config.nCodePage, cp);
        auto item = [&](size_t piece, uint32_t kind, uint32_t value) {
            return Item{d.Pos(piece), d.Len(piece), kind, value, N, 0};
        };
        uint32_t markArg = 0, markArgLen = 0, srcArg = 0, srcArgLen = 0;
        // Looks up the attribute value inside its tag, because multi-byte characters and two-byte
        // units move both its start and its length.
        d.SubSpan(mark, markTag, word + "1", &markArg, &markArgLen);
        d.SubSpan(audio, audioTag, word + ".wav", &srcArg, &srcArgLen);
        // The zero-length skip closing the mark and the skip over the following comment stay
        // separate items although they touch.
        const std::vector<Item> first = {
            item(speak, INSERT_SPEAK, 0),
            {d.Pos(mark), d.Len(mark), INSERT_MARK, 0, markArg, markArgLen},
            {d.End(mark), 0, INSERT_SKIP, 1, N, 0},
            item(comment, INSERT_SKIP, 1),
        };
        const std::vector<Item> second = {
            item(voice, INSERT_VOICE, 0),
            {d.Pos(audio), d.Len(audio), INSERT_AUDIO, 0, srcArg, srcArgLen},
            item(endAudio, INSERT_AUDIO, 1),
            item(endVoice, INSERT_VOICE, 1),
        };
        EXPECT_EQ(Items(segs[0]), first);
        EXPECT_EQ(Items(segs[1]), second);
        EXPECT_EQ(Items(segs[2]), std::vector<Item>{item(end, INSERT_SPEAK, 1)});
        EXPECT_EQ(segs[1]->dwTextOffset, d.Pos(voice));
        EXPECT_EQ(segs[2]->dwTextOffset, d.End(endVoice));
        EXPECT_EQ(segs[2]->dwTextOffset + segs[2]->dwTextLen, d.bytes().size());
        ExpectInsideText(list.get(), static_cast<uint32_t>(d.bytes().size()));
    }
}

TEST_F(SsmlReader, SegmentsCarryTheEncodingTheParserUsed) {
    struct Case {
        int32_t hint;
        std::string doc;
        int32_t used;
    };
    const std::string body = kSpeak + "x</speak>";
    // An encoding declaration overrides the code page in the settings, and so does a byte order
    // mark: the last document is announced as 1200 but read as 1201. Only the third row, having
    // neither, keeps the caller's value.
    const Case cases[] = {
        {1252, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body, 65001},
        {65001, "<?xml version=\"1.0\" encoding=\"GB2312\"?>" + body, 936},
        {936, body, 936},
        {1200, "\xFE\xFF" + InCodePage(1201, body), 1201},
    };
    for (const Case &c : cases) {
        int32_t rc = -1;
        SegmentList list = Convert(c.doc, MarkupConfig(c.hint, 2), &rc);
        ASSERT_EQ(rc, ERR_NONE) << c.doc;
        // Item offsets and text are meaningful only in the encoding really used, so the segment
        // has to report that one and not the one it was asked for.
        EXPECT_EQ(list->Config.nCodePage, c.used) << c.doc;
        EXPECT_EQ(list->CurConfig.nCodePage, c.used) << c.doc;
    }
}

TEST_F(SsmlReader, RefusalsHaveTheirMessages) {
    struct Case {
        std::string doc;
        std::string message;
        // True where the message must reach the log as well as the handler's error list. In this
        // table those are the missing attributes and the wrong version; refusals about unknown,
        // misplaced or non-empty elements go to the error list only.
        bool logged;
    };
    const std::string end = "</speak>";
    // The first row fails at its root, because p may not stand outside speak. A single space
    // inside break already counts as content, so that element must be really empty.
    const Case cases[] = {
        {"<p>x</p>", "Unexpected sub element <p>", false},
        {kSpeak + "<foo/>" + end, "Unsupported element <foo>", false},
        {kSpeak + "<s><p>x</p></s>" + end, "Unexpected sub element <p>", false},
        {kSpeak + "<desc>x</desc>" + end, "Unexpected sub element <desc>", false},
        {"<speak version=\"1.1\" xml:lang=\"zh\">x</speak>", "Unsupported SSML version", true},
        {"<speak xml:lang=\"zh\">x</speak>", "version is required in <speak>", true},
        {"<speak version=\"1.0\">x</speak>", "xml:lang is required in <speak>", true},
        {kSpeak + "<audio/>" + end, "src is required in <audio>", true},
        {kSpeak + "<meta content=\"c\"/>" + end, "Either a name http-equiv is required in <meta>", true},
        {kSpeak + "<meta name=\"n\"/>" + end, "content is required in <meta>", true},
        {kSpeak + "<lexicon/>" + end, "uri is required in <lexicon>", true},
        {kSpeak + "<say-as format=\"ymd\">x</say-as>" + end, "interpret-as is required in <say-as>", true},
        {kSpeak + "<phoneme>x</phoneme>" + end, "ph is required in <phoneme>", true},
        {kSpeak + "<sub>x</sub>" + end, "alias is required in <sub>", true},
        {kSpeak + "<mark/>" + end, "name is required in <mark>", true},
        {kSpeak + "<mark name=\"m\">x</mark>" + end, "The <mark> element is an empty element", false},
        {kSpeak + "<break> </break>" + end, "The <break> element is an empty element", false},
        {kSpeak + "<lexicon uri=\"u\">x</lexicon>" + end, "The <lexicon> element is an empty element", false},
        {kSpeak + "<meta name=\"n\" content=\"c\">x</meta>" + end, "The <meta> element is an empty element", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.doc);
        // Created inside the loop so that one case's lines cannot satisfy the next. It spans both
        // runs below, the one through Convert and the direct one.
        MarkupLog log;
        const VelaConfig cfg = MarkupConfig(65001, 2);
        int32_t rc = -1;
        SegmentList list = Convert(c.doc, cfg, &rc);
        EXPECT_EQ(rc, ERR_MARKUP);
        EXPECT_EQ(list, nullptr);

        // The second run takes the parser and handler directly, since the handler and its error
        // list are out of reach behind Convert.
        CSaxSsmlHandler handler(cfg);
        const std::string text = Padded(c.doc);
        // The length is that of the document itself, so whatever Padded adds is not parsed as
        // content.
        EXPECT_EQ(ParseXmlDocument(text.data(), static_cast<uint32_t>(c.doc.size()), 65001, handler), ERR_MARKUP);
        // Exactly one error, so a refusal must not set off follow-up errors from the rest of the
        // document. The code is the same for each case; only the message tells them apart.
        ASSERT_EQ(handler.errors().size(), 1u);
        EXPECT_EQ(handler.errors()[0].code, 53);
        EXPECT_EQ(handler.errors()[0].message, c.message);
        const std::string logged = log.Text();
        // The log line names the rejected version while the stored message does not, so the two
        // texts differ and need a separate check.
        if (c.message == "Unsupported SSML version") {
            EXPECT_NE(logged.find("Unsupported SSML version=\"1.1\"\n"), std::string::npos) << logged;
        } else if (c.logged) {
            EXPECT_NE(logged.find(c.message + "\n"), std::string::npos) << logged;
        } else {
            EXPECT_EQ(logged.find(c.message), std::string::npos) << logged;
        }
    }
}

TEST_F(SsmlReader, NotWellFormedDocumentsFailAndLeaveNothing) {
    // A mismatched closing tag, a missing one, and a second root element. The last is found only
    // after a complete speak element has been read, so segments already built must be thrown away
    // too.
    const std::string docs[] = {
        kSpeak + "<p>x</s></speak>",
        kSpeak + "x",
        kSpeak + "x</speak><speak/>",
    };
    for (const std::string &doc : docs) {
        int32_t rc = -1;
        SegmentList list = Convert(doc, MarkupConfig(65001, 2), &rc);
        EXPECT_EQ(rc, ERR_MARKUP) << doc;
        EXPECT_EQ(list, nullptr) << doc;
    }
}

TEST_F(SsmlReader, AutomaticModeTriesSsmlThenTesselThenInlineTags) {
    struct Case {
        std::string text;
        uint32_t markup;        // bMarkupText of the result
        uint32_t itemKindSeen;  // a kind only that reader makes
    };
    // Each row gets past the readers that refuse it, and ERR_NONE at the end shows that an earlier
    // refusal does not leak into the result. The version 1.1 document is one that the SSML reader
    // alone rejects, as the refusal test shows.
    const Case cases[] = {
        {kSpeak + "x<break/></speak>", 1, INSERT_PAUSE},
        {kSpeak + "<domain name=\"Finance\">x</domain></speak>", 1, INSERT_DOMAIN},  // Tessel
        {"<speak version=\"1.1\" xml:lang=\"zh\">x</speak>", 1, INSERT_SPEAK},       // Tessel takes it
        {"a \\pause=20\\ b", 0, INSERT_PAUSE},                                       // inline tags
        {"<p>x</p>", 0, 0xFFFF},                                                     // not speak: text
    };
    for (const Case &c : cases) {
        int32_t rc = -1;
        SegmentList list = Convert(c.text, MarkupConfig(65001, 0), &rc);
        ASSERT_EQ(rc, ERR_NONE) << c.text;
        EXPECT_EQ(list->bMarkupText, c.markup) << c.text;
        bool seen = false;
        // Searches every segment, because the item may lie after a voice change and not in the
        // first one.
        for (const TextSegment *s : Segments(list.get()))
            for (const Item &i : Items(s)) seen = seen || i.kind == c.itemKindSeen;
        // 0xFFFF stands for no expected kind: the comparison then demands that nothing matched. In
        // the other rows the kind must be found at least once.
        EXPECT_EQ(seen, c.itemKindSeen != 0xFFFF) << c.text;
    }
}

}  // namespace
