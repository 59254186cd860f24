// Segment lists: the caller's text cut into TextSegment records with their
// insert items, in the layout engines receive. A list owns its text buffer
// (shared by all its segments) and its items.
#pragma once

#include <cstdint>

#include <vela/tts_engine.h>

namespace vela {

// Copies the text (byte length L by the record's code page, plus four zero
// bytes) and builds the list with the reader chosen by nTagMode: 0 SSML, then
// Tessel, then inline tags; 1 inline tags; 2 SSML; 4 Tessel; others plain.
int32_t ConvertTextToSegment(const char *content, const VelaConfig *config, TextSegment **ppFirst);

// Frees a list from its first segment: each distinct text buffer once, every
// segment's items, every segment. Null is allowed.
void FreeSegmentList(TextSegment *first);

// Appends an item to the segment's item list; false when out of memory.
bool AppendInsertItem(TextSegment *seg, uint32_t dwPos, uint32_t len, uint16_t wKind, uint32_t dwValue,
                      uint32_t dwArgPos = 0xFFFFFFFFu, uint32_t dwArgLen = 0);

}  // namespace vela
