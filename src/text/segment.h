// Segment lists: the caller's text cut into TextSegment records with their
// insert items, in the layout engines receive. A list owns its text buffer
// (shared by all its segments) and its items. Segments and items are C
// records allocated with calloc and released with free.
#pragma once

#include <cstdint>

#include <vela/tts_engine.h>

namespace vela {

// dwArgPos of an item without a string argument.
constexpr uint32_t kNoArgument = 0xFFFFFFFFu;
// Longest span one item can mark (wLen is 16 bits).
constexpr uint32_t kMaxItemSpan = 0xFFFFu;

// Copies the text (byte length L by the record's code page, plus four zero
// bytes) and builds the list with the reader chosen by nTagMode: 0 SSML, then
// Tessel, then inline tags; 1 inline tags; 2 SSML; 4 Tessel; others plain.
// On failure nothing is handed out (*ppFirst null) and the copy is freed.
int32_t ConvertTextToSegment(const char *content, const VelaConfig *config, TextSegment **ppFirst);

// Every reader has this shape: the text buffer (len bytes of text followed
// by at least four zero bytes), its length, the settings record in force and
// the out first segment. A reader that fails hands out nothing and frees
// whatever segments it made, but never the text buffer.
using TextReader = int32_t (*)(const char *buf, uint32_t len, const VelaConfig *config, TextSegment **ppFirst);

// The plain-text builder: one segment over the whole text, no items.
int32_t ReadPlainText(const char *buf, uint32_t len, const VelaConfig *config, TextSegment **ppFirst);

// A new segment over buf[offset, offset + len) read with config: no links,
// no items, CurConfig = Config, bMarkupText 0, VoiceGuid parsed from
// config.VoiceID (all zero when it does not parse), wDomain = nDomain.
// Null when out of memory.
TextSegment *NewTextSegment(const char *buf, uint32_t offset, uint32_t len, const VelaConfig &config);
// The same with the voice given (markup readers resolve it themselves).
TextSegment *NewTextSegment(const char *buf, uint32_t offset, uint32_t len, const VelaConfig &config,
                            const VelaGuid &voice);

// Frees a list from its first segment: each distinct text buffer once, every
// segment's items, every segment. Null is allowed.
void FreeSegmentList(TextSegment *first);
// The same without the text buffers: for a reader giving up halfway.
void FreeSegmentsKeepText(TextSegment *first);

// Appends an item to the segment's item list; false when out of memory (the
// list is then unchanged). A span longer than kMaxItemSpan is marked by
// consecutive items: the first has the kind, value and argument and covers
// kMaxItemSpan bytes; each further item covers the next kMaxItemSpan bytes
// (or the rest) as INSERT_SKIP with value 0, "content that is not read" (an
// INSERT_SKIP span keeps its own value). So an engine sees exactly one item
// of the kind and the whole span is still marked.
bool AppendInsertItem(TextSegment *seg, uint32_t dwPos, uint32_t len, uint16_t wKind, uint32_t dwValue,
                      uint32_t dwArgPos = kNoArgument, uint32_t dwArgLen = 0);

// Appends items to one segment while remembering its tail, for readers that
// append many items (AppendInsertItem walks the list each time).
class ItemAppender {
public:
    explicit ItemAppender(TextSegment *seg);
    // As AppendInsertItem.
    bool Append(uint32_t dwPos, uint32_t len, uint16_t wKind, uint32_t dwValue, uint32_t dwArgPos = kNoArgument,
                uint32_t dwArgLen = 0);
    TextSegment *segment() const { return seg_; }

private:
    TextSegment *seg_;
    InsertItem *tail_;
};

}  // namespace vela
