// The Tessel reader: its own elements and value tables, the letter form of
// prosody, its end-item rules, domain changes as segment boundaries, and the
// errors it records while still reading the document (only the root element
// can make it fail).
#include <gtest/gtest.h>

#include "markup_test_util.h"
#include "text/tessel_handler.h"

using namespace vela;
using namespace vela_test;

namespace {

// Marks an item without an argument. The expected tables pair it with an argument length of 0, and
// BodyItems must leave it unshifted.
constexpr uint32_t N = kNoArgument;
// Carries both version and xml:lang, so this root adds no message of its own to the error tables.
// It is 38 bytes long, so BodyItems reports a body tag at raw offset 38 as position 0.
const std::string kSpeak = "<speak version=\"1.0\" xml:lang=\"zh-CN\">";
const std::string kEnd = "</speak>";

class TesselReader : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so this is constructed before the test body
    // runs and destroyed after it, although no test names it.
    MarkupCatalogue catalogue_;
};

// Items of kSpeak + body + kEnd read in mode 4 (one segment), without the
// two speak items, positions relative to the body.
std::vector<Item> BodyItems(const std::string &body, const VelaConfig &cfg) {
    int32_t rc = -1;
    SegmentList list = Convert(kSpeak + body + kEnd, cfg, &rc);
    EXPECT_EQ(rc, ERR_NONE) << body;
    // gtest's fatal assertions need a void function, so this helper records failures with EXPECT
    // and returns an empty list itself before a null list could be dereferenced.
    if (!list) return {};
    EXPECT_EQ(list->pNext, nullptr) << body;
    std::vector<Item> items = Items(list.get());
    EXPECT_GE(items.size(), 2u);
    // Erasing from an empty vector is undefined, so the two speak items are dropped only once both
    // are known to exist.
    if (items.size() < 2) return {};
    items.erase(items.begin());
    items.pop_back();
    const auto base = static_cast<uint32_t>(kSpeak.size());
    for (Item &i : items) {
        i.pos -= base;
        // N is a marker, not an offset: taking the base away from it would give a number that no
        // longer equals N in the expected tables.
        if (i.argPos != N) i.argPos -= base;
    }
    return items;
}

using Values = std::vector<std::pair<uint32_t, int32_t>>;
// Drops positions and arguments but keeps the order, so a comparison covers only which items
// appear and with what values.
Values ValuesOf(const std::vector<Item> &items) {
    Values out;
    for (const Item &i : items) out.push_back({i.kind, static_cast<int32_t>(i.value)});
    return out;
}

// The errors the handler records for a document, and the reader's result.
std::vector<std::string> Errors(const std::string &doc, int32_t *rc) {
    const VelaConfig cfg = MarkupConfig(65001, 4);
    SegmentList list = Convert(doc, cfg, rc);
    // Convert hands back segments and a result but not its handler, so the document is parsed a
    // second time into a handler kept here. Both runs use the same cfg. The second parse's result
    // is not looked at; rc comes from Convert alone.
    CSaxTesselHandler handler(cfg);
    const std::string text = Padded(doc);
    ParseXmlDocument(text.data(), static_cast<uint32_t>(doc.size()), 65001, handler);
    std::vector<std::string> out;
    for (const MarkupError &e : handler.errors()) {
        // The code is checked here for each error because callers get only the messages.
        EXPECT_EQ(e.code, 53);
        out.push_back(e.message);
    }
    return out;
}

// Reads each body on its own and compares the ordered kind and value pairs. Prosody gives one item
// per changed setting, then one per setting that puts it back to 5, even when written as an
// empty-element tag. A level outside L0 to L9, such as L10, or the word default changes nothing
// and leaves a single INSERT_SKIP.
TEST_F(TesselReader, ElementValues) {
    struct Case {
        std::string body;
        Values values;
    };
    // The backaudio rows show the arithmetic: volume is capped at 100 and falls back to 50 when
    // absent or not a number, and 1000 is added unless repeat is no, in lower or upper case. So 80
    // with no gives 80, 250 with yes gives 1000 + 100 = 1100, no attributes give 1050, and an end
    // tag gives 2000.
    const Case cases[] = {
        {"<break strength=\"large\"/>", {{INSERT_PAUSE, 2000}}},
        {"<break strength=\"strong\"/>", {{INSERT_PAUSE, 1000}}},  // an SSML word
        {"<break strength=\"x-small\"/>", {{INSERT_PAUSE, 100}}},
        {"<break time=\"x-large\"/>", {{INSERT_PAUSE, 5000}}},  // a word as the time
        {"<break time=\"soon\" strength=\"small\"/>", {{INSERT_PAUSE, 1000}}},
        {"<break time=\"250ms\"/>", {{INSERT_PAUSE, 250}}},
        {"<break time=\"61s\"/>", {{INSERT_PAUSE, 0}}},
        {"<prosody pitch=\"L3\"/>", {{INSERT_PITCH, 3}, {INSERT_PITCH, 5}}},
        {"<prosody rate=\"l0\" volume=\"L9\"/>",
         {{INSERT_SPEED, 0}, {INSERT_VOLUME, 9}, {INSERT_SPEED, 5}, {INSERT_VOLUME, 5}}},
        {"<prosody pitch=\"L10\"/>", {{INSERT_SKIP, 0}}},
        {"<prosody pitch=\"default\" rate=\"default\" volume=\"default\"/>", {{INSERT_SKIP, 0}}},
        {"<prosody rate=\"1.5\" volume=\"96\"/>",
         {{INSERT_SPEED, 9}, {INSERT_VOLUME, 8}, {INSERT_SPEED, 5}, {INSERT_VOLUME, 5}}},
        {"<prosody pitch=\"x-low\"/>", {{INSERT_PITCH, 1}, {INSERT_PITCH, 5}}},
        {"<backaudio repeat=\"no\" volume=\"80\"/>", {{INSERT_BACKAUDIO, 80}}},
        {"<backaudio repeat=\"yes\" volume=\"250\"/>", {{INSERT_BACKAUDIO, 1100}}},
        {"<backaudio/>", {{INSERT_BACKAUDIO, 1050}}},
        {"<backaudio repeat=\"NO\" volume=\"loud\"/>", {{INSERT_BACKAUDIO, 50}}},
        {"<backaudio volume=\"0\">x</backaudio>", {{INSERT_BACKAUDIO, 1000}, {INSERT_BACKAUDIO, 2000}}},
        {"<punctuation speak_out=\"YES\">x</punctuation>", {{INSERT_PUNC, 1}, {INSERT_PUNC, 2}}},
        {"<punctuation>x</punctuation>", {{INSERT_PUNC, 0}, {INSERT_PUNC, 2}}},
        {"<sayas type=\"date:ymd\"/>", {{INSERT_SAYAS, 21}}},
        {"<sayas type=\"duration:ms\"/>", {{INSERT_SAYAS, 37}}},
        {"<say-as type=\"NET:URL\"/>", {{INSERT_SAYAS, 51}}},
        {"<say-as type=\"date\"/>", {{INSERT_SAYAS, 100}}},
        {"<sayas interpret-as=\"number\" format=\"ordinal\" type=\"math\"/>", {{INSERT_SAYAS, 14}}},
        {"<phrase><word>x</word></phrase>",
         {{INSERT_PHRASE, 0}, {INSERT_WORD, 0}, {INSERT_WORD, 1}, {INSERT_PHRASE, 1}}},
        {"<paragraph xml:lang=\"zh\"><sentence xml:lang=\"zh\">x</sentence></paragraph>",
         {{INSERT_PARAGRAPH, 0}, {INSERT_SENTENCE, 0}, {INSERT_SENTENCE, 1}, {INSERT_PARAGRAPH, 1}}},
        {"<lexicon/><meta/><metadata>x</metadata>",
         {{INSERT_UNKNOWN, 0}, {INSERT_UNKNOWN, 0}, {INSERT_UNKNOWN, 0}, {INSERT_UNKNOWN, 1}}},
        {"<emphasis level=\"strong\">x</emphasis>", {{INSERT_EMPHASIS, 0}, {INSERT_EMPHASIS, 10}}},
    };
    VelaConfig cfg = MarkupConfig(65001, 4);
    // Both punctuation rows expect this mode in their end item. Being 2, it can be told from the 1
    // or 0 that speak_out puts in the start item.
    cfg.nPuncMode = 2;
    for (const Case &c : cases) EXPECT_EQ(ValuesOf(BodyItems(c.body, cfg)), c.values) << c.body;
}

// Sets the empty-element spelling against a start and end tag pair. For audio, break and an
// unknown element only the pair gives an end item. Prosody differs: a changed setting is put back
// in either spelling.
TEST_F(TesselReader, EndItemsNeedAnEndTagOfTheirOwn) {
    struct Case {
        const char *body;
        std::vector<Item> items;
    };
    // Item fields are position, length, kind, value, argument position and argument length. In the
    // first row the tag is 20 bytes, the src value starts after the 12 bytes that end with its
    // opening quote, and a.wav is 5 bytes. The empty prosody tag is 22 bytes, so speed returns to
    // 5 at 22 with length 0; with an end tag, that item and a skip item both take the end tag's
    // span, 21 and 10.
    const Case cases[] = {
        {"<audio src=\"a.wav\"/>", {{0, 20, INSERT_AUDIO, 0, 12, 5}}},
        {"<audio src=\"a.wav\"></audio>", {{0, 19, INSERT_AUDIO, 0, 12, 5}, {19, 8, INSERT_AUDIO, 1, N, 0}}},
        {"<mark name=\"m\"/>", {{0, 16, INSERT_MARK, 0, 12, 1}}},
        {"<break/>", {{0, 8, INSERT_PAUSE, 1000, N, 0}}},
        {"<break></break>", {{0, 7, INSERT_PAUSE, 1000, N, 0}, {7, 8, INSERT_PAUSE, 0, N, 0}}},
        {"<backaudio src=\"b.wav\"/>", {{0, 24, INSERT_BACKAUDIO, 1050, 16, 5}}},
        {"<prosody rate=\"fast\"/>", {{0, 22, INSERT_SPEED, 7, N, 0}, {22, 0, INSERT_SPEED, 5, N, 0}}},
        {"<prosody rate=\"fast\"></prosody>",
         {{0, 21, INSERT_SPEED, 7, N, 0}, {21, 10, INSERT_SPEED, 5, N, 0}, {21, 10, INSERT_SKIP, 0, N, 0}}},
        {"<prosody/>", {{0, 10, INSERT_SKIP, 0, N, 0}}},
        {"<prosody></prosody>", {{0, 9, INSERT_SKIP, 0, N, 0}, {9, 10, INSERT_SKIP, 0, N, 0}}},
        {"<domain name=\"General\"/>", {{0, 24, INSERT_DOMAIN, 0, N, 0}}},
        {"<word/>", {{0, 7, INSERT_WORD, 0, N, 0}}},
        {"<foo/>", {{0, 6, INSERT_UNKNOWN, 0, N, 0}}},
        {"<foo></foo>", {{0, 5, INSERT_UNKNOWN, 0, N, 0}, {5, 6, INSERT_UNKNOWN, 1, N, 0}}},
    };
    for (const Case &c : cases) EXPECT_EQ(BodyItems(c.body, MarkupConfig(65001, 4)), c.items) << c.body;
}

TEST_F(TesselReader, RecordedErrorsDoNotStopTheDocument) {
    struct Case {
        std::string doc;
        std::vector<std::string> errors;
    };
    // Messages are compared as ordered lists, so an extra, absent or reordered one fails, and an
    // empty list demands that nothing is recorded. Only the presence of version matters, so 9
    // passes. A domain alone does not satisfy voice. The nested speak shows the order within one
    // tag: placement first, then version, then xml:lang.
    const Case cases[] = {
        {"<speak>x</speak>", {"version is required attribute in <speak>", "xml:lang is required attribute in <speak>"}},
        {"<speak version=\"9\" xml:lang=\"zh\">x</speak>", {}},
        {kSpeak + "<foo a=\"1\">x<bar/></foo>" + kEnd, {"Unsupported element <foo>", "Unsupported element <bar>"}},
        {kSpeak + "<p>x</p>" + kEnd, {"xml:lang is required attribute in <p>"}},
        {kSpeak + "<s xml:lang=\"zh\"><p xml:lang=\"zh\">x</p></s>" + kEnd, {"Unexpected sub element <p>"}},
        {kSpeak + "<metadata><s xml:lang=\"zh\">x</s></metadata>" + kEnd, {"Unexpected sub element <s>"}},
        {kSpeak + "<voice>x</voice>" + kEnd, {"Required attribute in <voice>"}},
        {kSpeak + "<voice domain=\"Finance\">x</voice>" + kEnd, {"Required attribute in <voice>"}},
        {kSpeak + "<phoneme alphabet=\"x-sampa\">x</phoneme>" + kEnd,
         {"Invalid attribute value of <phoneme>", "ph is required attribute in <phoneme>"}},
        {kSpeak + "<audio/><mark/>" + kEnd,
         {"src is required attribute in <audio>", "name is required attribute in <mark>"}},
        {kSpeak + "<sub>x</sub><sayas>y</sayas>" + kEnd,
         {"alias is required attribute in <sub>", "interpret-as is required attribute in <sayas>"}},
        {kSpeak + "<domain>x</domain>" + kEnd, {"name is required attribute in <domain>"}},
        {kSpeak + "<break>read</break><mark name=\"m\">too</mark>" + kEnd, {}},
        {kSpeak + "<speak>x</speak>" + kEnd,
         {"Unexpected sub element <speak>", "version is required attribute in <speak>",
          "xml:lang is required attribute in <speak>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.doc);
        // Must exist before Errors runs, so that both of its parses happen during the log's
        // lifetime.
        MarkupLog log;
        int32_t rc = -1;
        EXPECT_EQ(Errors(c.doc, &rc), c.errors);
        EXPECT_EQ(rc, ERR_NONE);
        for (const std::string &e : c.errors) EXPECT_EQ(log.Text().find(e), std::string::npos) << "never logged";
    }
}

TEST_F(TesselReader, UnknownElementsAreMarkedAndTheirTextRead) {
    // Add returns the index of a piece, and Pos, Len and End turn that index into raw offsets, so
    // expected spans come from the pieces instead of being counted by hand.
    Doc d;
    const size_t speak = d.Add("<speak>");
    const size_t foo = d.Add("<foo a=\"1\">");
    d.Add("text");
    const size_t endFoo = d.Add("</foo>");
    const size_t end = d.Add(kEnd);
    int32_t rc = -1;
    SegmentList list = Convert(d.bytes(), MarkupConfig(65001, 4), &rc);
    ASSERT_EQ(rc, ERR_NONE);
    // The root has neither version nor xml:lang here, yet the segment must still get a voice,
    // kLan.
    EXPECT_TRUE(GuidEqual(list->VoiceGuid, GuidOf(kLan)));
    EXPECT_EQ(list->pNext, nullptr);
    // Four tags give exactly four items; the run between the foo tags adds none.
    const std::vector<Item> expected = {
        {d.Pos(speak), d.Len(speak), INSERT_SPEAK, 0, N, 0},
        {d.Pos(foo), d.Len(foo), INSERT_UNKNOWN, 0, N, 0},
        {d.Pos(endFoo), d.Len(endFoo), INSERT_UNKNOWN, 1, N, 0},
        {d.Pos(end), d.Len(end), INSERT_SPEAK, 1, N, 0},
    };
    EXPECT_EQ(Items(list.get()), expected);
}

TEST_F(TesselReader, RootErrorsFailTheDocument) {
    // The first three are well-formed but have the wrong root: a speak further down does not help,
    // a known element such as p is refused, and names are case-sensitive. The last two are not
    // well-formed: one has a p that is never closed, the other has no element.
    const std::string docs[] = {
        "<foo><speak/></foo>", "<p xml:lang=\"zh\">x</p>", "<Speak>x</Speak>", kSpeak + "<p>x</speak>", "just text",
    };
    for (const std::string &doc : docs) {
        int32_t rc = -1;
        SegmentList list = Convert(doc, MarkupConfig(65001, 4), &rc);
        EXPECT_EQ(rc, ERR_MARKUP) << doc;
        // A failed read must not hand over the segments it had begun.
        EXPECT_EQ(list, nullptr) << doc;
    }
}

TEST_F(TesselReader, DomainChangesStartSegments) {
    struct Case {
        const char *what;
        std::string open, close;
        int32_t domain;  // -1: no new segment
        const char *voice;
    };
    // The names finance and Finance both select domain 1, so case is ignored. The voice name row
    // stays in domain 0 and starts a segment for the voice alone.
    const Case cases[] = {
        {"known domain", "<domain name=\"finance\">", "</domain>", 1, kLan},
        {"the current domain", "<domain name=\"General\">", "</domain>", -1, kLan},
        {"unknown domain", "<domain name=\"Sports\">", "</domain>", -1, kLan},
        {"voice with a domain", "<voice domain=\"Finance\" name=\"Mei\">", "</voice>", 1, kMei},
        {"voice name", "<voice name=\"Gang\">", "</voice>", 0, kGang},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Doc d;
        d.Add(kSpeak + "A");
        const size_t open = d.Add(c.open);
        d.Add("B");
        const size_t close = d.Add(c.close);
        d.Add("C" + kEnd);
        int32_t rc = -1;
        SegmentList list = Convert(d.bytes(), MarkupConfig(65001, 4), &rc);
        ASSERT_EQ(rc, ERR_NONE);
        const auto segs = Segments(list.get());
        if (c.domain == -1) {
            EXPECT_EQ(segs.size(), 1u);
            // With one segment there is no segs[1] or segs[2] to index, so the voice column of
            // these rows is not compared.
            continue;
        }
        ASSERT_EQ(segs.size(), 3u);
        // The opening tag belongs to the segment it starts, the closing tag to the one it ends.
        // For finance, the root tag and A put the 23-byte opening tag at 39, B at 62 and the
        // 9-byte closing tag at 63, so the segments start at 39 and 72.
        EXPECT_EQ(segs[1]->dwTextOffset, d.Pos(open));
        EXPECT_EQ(segs[1]->wDomain, c.domain);
        EXPECT_TRUE(GuidEqual(segs[1]->VoiceGuid, GuidOf(c.voice)));
        EXPECT_EQ(segs[2]->dwTextOffset, d.End(close));
        // Closing the element must bring back the domain and voice in force before it.
        EXPECT_EQ(segs[2]->wDomain, 0);
        EXPECT_TRUE(GuidEqual(segs[2]->VoiceGuid, GuidOf(kLan)));
    }
}

TEST_F(TesselReader, BackgroundAudioInEveryCodePage) {
    for (int32_t cp : kAllCodePages) {
        SCOPED_TRACE(cp);
        // Each page needs a character it can encode. The one for 932 ends in the byte 0x5C, the
        // ASCII backslash, so a trail byte must not be taken for a character of its own.
        const std::string word = cp == 1252  ? "caf\xC3\xA9"
                                 : cp == 932 ? "\xE3\x82\xBD"
                                 : cp == 949 ? "\xED\x95\x9C"
                                             : "\xE4\xB8\xAD";
        Doc d(cp);
        d.Add("<speak>");
        const std::string tag = "<backaudio src=\"" + word + ".wav\" volume=\"80\" repeat=\"no\">";
        const size_t open = d.Add(tag);
        d.Add(word);
        const size_t close = d.Add("</backaudio>");
        d.Add(kEnd);
        int32_t rc = -1;
        SegmentList list = Convert(d.bytes(), MarkupConfig(cp, 4), &rc);
        ASSERT_EQ(rc, ERR_NONE);
        // The document declares no encoding, so the configured page has to be used and kept in the
        // segment.
        EXPECT_EQ(list->Config.nCodePage, cp);
        uint32_t arg = 0, argLen = 0;
        // The argument must point at the file name as the document spells it, in bytes of cp, so
        // its length differs between pages.
        d.SubSpan(open, tag, word + ".wav", &arg, &argLen);
        const std::vector<Item> items = Items(list.get());
        // The root's two tags and the two backaudio tags make four, and the word between them
        // gives no item, so indexes 1 and 2 are the backaudio pair.
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[1], (Item{d.Pos(open), d.Len(open), INSERT_BACKAUDIO, 80, arg, argLen}));
        EXPECT_EQ(items[2], (Item{d.Pos(close), d.Len(close), INSERT_BACKAUDIO, 2000, N, 0}));
        ExpectInsideText(list.get(), static_cast<uint32_t>(d.bytes().size()));
    }
}

}  // namespace
