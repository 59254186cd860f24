// ConvertTextToSegment: the text copy, reader choice by nTagMode, the plain
// segment's fields, item lists and freeing a list.
#include <gtest/gtest.h>

#include <cstring>

#include "base/guid.h"
#include "test_support.h"
#include "text_test_util.h"

using namespace vela;
using namespace vela_test;

namespace {

// Turns short texts into segment lists and checks the return code, the fields and the items, then
// builds lists by hand to check item storage and freeing. Most conversions go through Convert,
// which returns an owning SegmentList and writes the code to rc; null arguments need
// ConvertTextToSegment itself. Hand-built segments come from NewTextSegment and are filled by
// AppendInsertItem or ItemAppender. They must end in FreeSegmentList when the list owns the text
// buffer, or in FreeSegmentsKeepText when the test does.
constexpr const char *kVoice = "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D";

TEST(Segments, EveryTagModeWithoutMarkupGivesOneSegmentOverTheWholeText) {
    // nTagMode -> expected outcome for a text without markup.
    struct ModeCase {
        int16_t mode;
        int32_t rc;
        size_t items;  // the text carries one inline tag
    };
    const ModeCase cases[] = {
        {0, ERR_NONE, 1},                        // SSML and Tessel refuse it; inline tags read it
        {1, ERR_NONE, 1},   {2, ERR_MARKUP, 0},  // SSML only: refused, nothing handed out
        {3, ERR_NONE, 0},                        // plain text: the tag is text
        {4, ERR_MARKUP, 0},                      // Tessel only
        {7, ERR_NONE, 0},                        // any other mode reads plain text
        {-1, ERR_NONE, 0},
    };
    // 13 bytes once the escapes are resolved. The tag stays in the copied text in each accepted
    // mode, so dwTextLen is 13 whether or not an item was made for it.
    const std::string text = "ab\\pitch=3\\cd";
    for (const ModeCase &c : cases) {
        VelaConfig cfg = MakeConfig(936, c.mode);
        int32_t rc = -1;
        SegmentList list = Convert(text, cfg, &rc);
        EXPECT_EQ(rc, c.rc) << "mode " << c.mode;
        if (c.rc != ERR_NONE) {
            EXPECT_EQ(list.get(), nullptr) << "mode " << c.mode;
            // A refused text has no list, so the field checks below would dereference null.
            continue;
        }
        ASSERT_NE(list, nullptr);
        const TextSegment &s = *list;
        EXPECT_EQ(s.pPrev, nullptr);
        EXPECT_EQ(s.pNext, nullptr);
        EXPECT_EQ(s.dwTextOffset, 0u);
        EXPECT_EQ(s.dwTextLen, text.size());
        EXPECT_EQ(s.dwReserved, 0u);
        EXPECT_EQ(s.bMarkupText, 0u);
        EXPECT_EQ(std::string(s.pTextBase, s.dwTextLen), text);
        EXPECT_EQ(Items(&s).size(), c.items) << "mode " << c.mode;
        // Comparing bytes, any padding included, requires the record to be copied whole. CurConfig
        // must match too, even in modes 0 and 1: the pitch tag is carried by its item and does not
        // alter the segment's settings.
        EXPECT_EQ(memcmp(&s.Config, &cfg, sizeof cfg), 0);
        EXPECT_EQ(memcmp(&s.CurConfig, &s.Config, sizeof cfg), 0);
    }
}

TEST(Segments, EmptyTextInPlainModeIsOneEmptySegment) {
    for (int32_t cp : kAllCodePages) {
        int32_t rc = -1;
        SegmentList list = Convert("", MakeConfig(cp, 3), &rc);
        ASSERT_EQ(rc, ERR_NONE);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->dwTextLen, 0u);
        EXPECT_EQ(list->pInsertList, nullptr);
        // With length 0 the four zero bytes stand at the very start of the buffer, so even an
        // empty text needs a real allocation.
        EXPECT_EQ(memcmp(list->pTextBase, "\0\0\0\0", 4), 0);
    }
}

TEST(Segments, NullContentIsAnEmptyText) {
    VelaConfig cfg = MakeConfig(1252, 1);
    TextSegment *first = nullptr;
    ASSERT_EQ(ConvertTextToSegment(nullptr, &cfg, &first), ERR_NONE);
    SegmentList list(first);
    EXPECT_EQ(list->dwTextLen, 0u);
}

TEST(Segments, TextIsCopiedWithFourZeroBytesInItsOwnLength) {
    // UTF-16 of five units: L = 10, a buffer of 14 bytes. Bytes after the
    // terminator in the caller's text are not copied.
    for (int32_t cp : {1200, 1201}) {
        for (int16_t mode : {1, 3}) {
            // 10 bytes of text, a two-byte terminator and 8 bytes of junk. The length has to be
            // counted in UTF-16 units: a byte-wise search for zero would stop after 1 byte in 1200
            // and at once in 1201.
            std::string text = Encode(cp, "hello") + std::string(2, '\0') + Encode(cp, "junk");
            int32_t rc = -1;
            SegmentList list = Convert(text, MakeConfig(cp, mode), &rc);
            ASSERT_EQ(rc, ERR_NONE);
            EXPECT_EQ(list->dwTextLen, 10u);
            EXPECT_EQ(std::string(list->pTextBase, 14), Encode(cp, "hello") + std::string(4, '\0'));
            EXPECT_NE(list->pTextBase, text.data());
        }
    }
}

TEST(Segments, VoiceAndDomainComeFromTheSettingsRecord) {
    VelaConfig cfg = MakeConfig(65001, 1);
    strcpy(cfg.VoiceID, kVoice);
    cfg.nDomain = 7;
    int32_t rc = -1;
    SegmentList list = Convert("x", cfg, &rc);
    ASSERT_EQ(rc, ERR_NONE);
    char text[kGuidTextLen + 1];
    // Formatting the parsed GUID back to text checks its byte order as well; kVoice is in upper
    // case because the comparison is exact.
    FormatGuidText(list->VoiceGuid, text);
    EXPECT_STREQ(text, kVoice);
    EXPECT_EQ(list->wDomain, 7u);

    // A voice ID that does not parse leaves the GUID all zero, even when the
    // field has no terminator.
    for (const char *bad : {"", "not a guid", "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5G"}) {
        // For "" this overwrites only the first byte and leaves the rest of the earlier valid ID
        // behind it, so the parser has to respect the terminator.
        strcpy(cfg.VoiceID, bad);
        list = Convert("x", cfg, &rc);
        ASSERT_EQ(rc, ERR_NONE);
        EXPECT_EQ(GuidEqual(list->VoiceGuid, VelaGuid{}), true) << bad;
    }
    memset(cfg.VoiceID, 'A', sizeof cfg.VoiceID);
    list = Convert("x", cfg, &rc);
    EXPECT_TRUE(GuidEqual(list->VoiceGuid, VelaGuid{}));
}

TEST(Segments, RefusesMissingArguments) {
    VelaConfig cfg = MakeConfig(936, 1);
    // A non-null start value makes it visible that the output pointer is cleared on failure.
    TextSegment *first = reinterpret_cast<TextSegment *>(1);
    EXPECT_EQ(ConvertTextToSegment("x", nullptr, &first), ERR_INVALIDPARAM);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(ConvertTextToSegment("x", &cfg, nullptr), ERR_INVALIDPARAM);
}

TEST(Segments, ContentFromATextFileConvertsAndIsFreedSeparately) {
    TempDir dir;
    const std::string path = dir.file("t.txt");
    WriteFile(path, Encode(1201, "\\pause=500\\go"));
    const char *content = nullptr;
    ASSERT_EQ(GetContent(PLAYCONTENT_TEXTFILE, path.c_str(), &content), ERR_NONE);
    VelaConfig cfg = MakeConfig(1201, 0);
    TextSegment *first = nullptr;
    int32_t rc = ConvertTextToSegment(content, &cfg, &first);
    FreeContent(PLAYCONTENT_TEXTFILE, &content);  // the list keeps its own copy
    // Takes ownership before the assertion on rc, which returns from the test on failure and would
    // otherwise leak the list.
    SegmentList list(first);
    ASSERT_EQ(rc, ERR_NONE);
    // The text is 13 UTF-16 units, hence 26 bytes; the tag is 11 of them, hence the item length
    // 22. Spans count bytes, not characters.
    EXPECT_EQ(list->dwTextLen, 26u);
    EXPECT_EQ(Items(list.get()), (std::vector<Item>{{0, 22, INSERT_PAUSE, 500, kNoArgument, 0}}));
}

// A hand-built list of three segments over one buffer, as markup readers make.
TEST(Segments, FreeingAListReleasesTheSharedBufferOnce) {
    VelaConfig cfg = MakeConfig(936, 2);
    // On the heap because FreeSegmentList releases it: three spans of 4 bytes, then 4 zero bytes.
    char *buf = static_cast<char *>(calloc(16, 1));
    TextSegment *a = NewTextSegment(buf, 0, 4, cfg);
    TextSegment *b = NewTextSegment(buf, 4, 4, cfg);
    TextSegment *c = NewTextSegment(buf, 8, 4, cfg);
    ASSERT_TRUE(a && b && c);
    a->pNext = b;
    b->pPrev = a;
    b->pNext = c;
    c->pPrev = b;
    // Segment b gets no items, so freeing also passes through an empty item list.
    ASSERT_TRUE(AppendInsertItem(a, 0, 1, INSERT_SPEAK, 0));
    ASSERT_TRUE(AppendInsertItem(c, 8, 2, INSERT_SKIP, 1));
    ASSERT_TRUE(AppendInsertItem(c, 11, 1, INSERT_SPEAK, 1));
    EXPECT_EQ(Items(c).size(), 2u);
    FreeSegmentList(a);  // AddressSanitizer reports a double free or a leak
    FreeSegmentList(nullptr);

    // A reader giving up frees its segments and keeps the buffer.
    char *kept = static_cast<char *>(calloc(4, 1));
    TextSegment *d = NewTextSegment(kept, 0, 0, cfg);
    ASSERT_TRUE(AppendInsertItem(d, 0, 0, INSERT_MARK, 0));
    // Segments go first, then the buffer. If this call released the text too, the free below would
    // be a double free.
    FreeSegmentsKeepText(d);
    free(kept);
}

TEST(InsertItems, AppendKeepsTheOrderOfAppending) {
    VelaConfig cfg = MakeConfig(936, 3);
    char buf[8] = {};
    TextSegment *seg = NewTextSegment(buf, 0, 4, cfg);
    ASSERT_NE(seg, nullptr);
    ASSERT_TRUE(AppendInsertItem(seg, 3, 1, INSERT_PITCH, 5));
    ItemAppender items(seg);  // picks up the existing tail
    ASSERT_TRUE(items.Append(1, 2, INSERT_MARK, 0, 1, 2));
    // Appended past the ItemAppender, so it has to find the item that the appender added as the
    // tail. Positions run 3, 1, 0, which shows that nothing sorts them.
    ASSERT_TRUE(AppendInsertItem(seg, 0, 0, INSERT_RESET, 0));
    EXPECT_EQ(Items(seg), (std::vector<Item>{{3, 1, INSERT_PITCH, 5, kNoArgument, 0},
                                             {1, 2, INSERT_MARK, 0, 1, 2},
                                             {0, 0, INSERT_RESET, 0, kNoArgument, 0}}));
    FreeSegmentsKeepText(seg);
}

TEST(InsertItems, LongSpansBecomeOneItemOfTheKindAndSkipItemsForTheRest) {
    struct SpanCase {
        uint16_t kind;
        uint32_t value;
        uint32_t len;
        std::vector<uint32_t> pieces;
        uint32_t restValue;
    };
    const SpanCase cases[] = {
        {INSERT_AUDIO, 0, 65535, {65535}, 0},
        {INSERT_AUDIO, 0, 65536, {65535, 1}, 0},
        {INSERT_AUDIO, 0, 140006, {65535, 65535, 8936}, 0},
        {INSERT_SKIP, 1, 131070, {65535, 65535}, 1},  // markup between runs stays markup
        {INSERT_PAUSE, 300, 0, {0}, 0},
    };
    VelaConfig cfg = MakeConfig(1252, 3);
    char buf[4] = {};
    for (const SpanCase &c : cases) {
        TextSegment *seg = NewTextSegment(buf, 0, 0, cfg);
        ASSERT_NE(seg, nullptr);
        // The argument length 70000 exceeds 65535 yet stays whole in the first item; only the
        // item's own length is split.
        ASSERT_TRUE(AppendInsertItem(seg, 10, c.len, c.kind, c.value, 20, 70000));
        std::vector<Item> want;
        uint32_t pos = 10;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            if (i == 0)
                want.push_back({pos, c.pieces[i], c.kind, c.value, 20, 70000});
            else
                want.push_back({pos, c.pieces[i], INSERT_SKIP, c.restValue, kNoArgument, 0});
            // For 140006 the pieces start at 10, 65545 and 131080, each where the previous one
            // ends, leaving no gap. Length 0 still gives one item.
            pos += c.pieces[i];
        }
        EXPECT_EQ(Items(seg), want) << "length " << c.len;
        FreeSegmentsKeepText(seg);
    }
}

}  // namespace
