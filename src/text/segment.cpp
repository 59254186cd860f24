// ConvertTextToSegment and the segment list: the text copy, the reader chosen
// by nTagMode, the plain-text builder, insert items and freeing a list.
#include "text/segment.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/guid.h"
#include "text/inline_tags.h"
#include "text/markup_readers.h"
#include "text/text.h"

namespace vela {
namespace {

// Zero bytes after the text in the buffer: they terminate it in every code
// page and keep a multi-byte read that starts inside the text in the buffer.
constexpr size_t kTextPadding = 4;

// Readers tried in turn for one nTagMode; the first that succeeds decides.
using ReaderChain = std::array<TextReader, 3>;
// Copies the caller's text into one zero-padded buffer and runs the readers listed for the tag
// mode over it until one yields a segment list. That list then owns the buffer; if no reader
// succeeds, the conversion frees it. Segments point into the shared buffer by offset, and each
// carries a singly linked chain of insert items. Segments can be freed with or without the text,
// because a reader that gives up must leave the buffer for the next one.
struct TagModeReaders {
    int16_t nTagMode;
    ReaderChain readers;
};

// A null entry ends a chain early. The order matters for mode 0, where a later reader runs only
// after the earlier ones have failed.
constexpr TagModeReaders kTagModes[] = {
    {0, {{ReadSsmlDocument, ReadTesselDocument, ReadInlineText}}},
    {1, {{ReadInlineText, nullptr, nullptr}}},
    {2, {{ReadSsmlDocument, nullptr, nullptr}}},
    {4, {{ReadTesselDocument, nullptr, nullptr}}},
};
// Every other nTagMode (3 among them) reads the text as plain text.
constexpr ReaderChain kPlainReaders = {{ReadPlainText, nullptr, nullptr}};

const ReaderChain &ReadersFor(int16_t nTagMode) {
    // The loop variable must stay a reference: the function returns a reference into the table,
    // and a copy would be gone by then.
    for (const auto &m : kTagModes)
        if (m.nTagMode == nTagMode) return m.readers;
    return kPlainReaders;
}

// len must not exceed kMaxItemSpan, since it is cut to 16 bits; BuildItems keeps to that. calloc
// leaves pNext null, so a new item is a chain of one.
InsertItem *NewItem(uint32_t dwPos, uint32_t len, uint16_t wKind, uint32_t dwValue, uint32_t dwArgPos,
                    uint32_t dwArgLen) {
    auto *item = static_cast<InsertItem *>(calloc(1, sizeof(InsertItem)));
    if (!item) return nullptr;
    item->dwPos = dwPos;
    item->wLen = static_cast<uint16_t>(len);
    item->wKind = wKind;
    item->dwValue = dwValue;
    item->dwArgPos = dwArgPos;
    item->dwArgLen = dwArgLen;
    return item;
}

void FreeItems(InsertItem *item) {
    while (item) {
        InsertItem *next = item->pNext;
        free(item);
        item = next;
    }
}

// Builds the items that mark one span (several when it is longer than one
// item can hold); first and last of the chain, or false when out of memory.
bool BuildItems(uint32_t dwPos, uint32_t len, uint16_t wKind, uint32_t dwValue, uint32_t dwArgPos, uint32_t dwArgLen,
                InsertItem **first, InsertItem **last) {
    // An empty span still gets one item, of length 0.
    uint32_t piece = len < kMaxItemSpan ? len : kMaxItemSpan;
    InsertItem *head = NewItem(dwPos, piece, wKind, dwValue, dwArgPos, dwArgLen);
    if (!head) return false;
    InsertItem *tail = head;
    const uint32_t restValue = wKind == INSERT_SKIP ? dwValue : 0;
    // A span of 70000 bytes becomes 65535 bytes at dwPos and 4465 at dwPos + 65535. The body sets
    // piece before the increment adds it, so done stops exactly at len and cannot wrap.
    for (uint32_t done = piece; done < len; done += piece) {
        piece = len - done < kMaxItemSpan ? len - done : kMaxItemSpan;
        InsertItem *more = NewItem(dwPos + done, piece, INSERT_SKIP, restValue, kNoArgument, 0);
        if (!more) {
            // The chain is not yet linked to a segment, so freeing it from its head leaves the
            // segment's list unchanged.
            FreeItems(head);
            return false;
        }
        tail->pNext = more;
        tail = more;
    }
    *first = head;
    *last = tail;
    return true;
}

void FreeSegments(TextSegment *first, bool freeText) {
    // Buffers already released, kept for pointer comparison, because segments of one list share
    // their text and it must be freed once.
    std::vector<const char *> freed;
    for (TextSegment *seg = first; seg;) {
        // The link has to be read before the segment is freed.
        TextSegment *next = seg->pNext;
        if (freeText && seg->pTextBase) {
            bool seen = false;
            for (const char *p : freed) seen = seen || p == seg->pTextBase;
            if (!seen) {
                freed.push_back(seg->pTextBase);
                free(const_cast<char *>(seg->pTextBase));
            }
        }
        FreeItems(seg->pInsertList);
        free(seg);
        seg = next;
    }
}

}  // namespace

TextSegment *NewTextSegment(const char *buf, uint32_t offset, uint32_t len, const VelaConfig &config,
                            const VelaGuid &voice) {
    // Zeroed memory supplies the null links, the empty item list and the cleared flags.
    auto *seg = static_cast<TextSegment *>(calloc(1, sizeof(TextSegment)));
    if (!seg) return nullptr;
    seg->pTextBase = buf;
    seg->dwTextOffset = offset;
    seg->dwTextLen = len;
    seg->Config = config;
    seg->CurConfig = config;
    seg->VoiceGuid = voice;
    seg->wDomain = static_cast<uint16_t>(config.nDomain);
    return seg;
}

TextSegment *NewTextSegment(const char *buf, uint32_t offset, uint32_t len, const VelaConfig &config) {
    VelaGuid guid{};
    // The reset guarantees an all-zero voice whatever a failed parse left in guid.
    if (!ParseGuidText(config.VoiceID, &guid)) guid = VelaGuid{};
    return NewTextSegment(buf, offset, len, config, guid);
}

int32_t ReadPlainText(const char *buf, uint32_t len, const VelaConfig *config, TextSegment **ppFirst) {
    *ppFirst = NewTextSegment(buf, 0, len, *config);
    return *ppFirst ? ERR_NONE : ERR_MEMORY;
}

int32_t ConvertTextToSegment(const char *content, const VelaConfig *config, TextSegment **ppFirst) {
    if (!ppFirst) return ERR_INVALIDPARAM;
    *ppFirst = nullptr;
    // Checked after *ppFirst is cleared, so the caller finds null there on this failure too.
    if (!config) return ERR_INVALIDPARAM;
    size_t len = TextByteLength(content, config->nCodePage);
    // Offsets and lengths in segments and items are 32-bit.
    if (len > UINT32_MAX - kTextPadding) return ERR_MEMORY;
    char *buf = static_cast<char *>(malloc(len + kTextPadding));
    if (!buf) return ERR_MEMORY;
    // Skipped for empty text, because memcpy needs a valid source pointer even for zero bytes.
    if (len) memcpy(buf, content, len);
    memset(buf + len, 0, kTextPadding);

    int32_t rc = ERR_MEMORY;
    TextSegment *first = nullptr;
    for (TextReader reader : ReadersFor(config->nTagMode)) {
        if (!reader) break;
        first = nullptr;
        rc = reader(buf, static_cast<uint32_t>(len), config, &first);
        // Success without a segment counts as a failure, and the next reader gets its turn.
        if (rc == ERR_NONE && first) break;
        first = nullptr;
    }
    if (!first) {
        free(buf);
        // The code comes from the last reader tried. If that one reported ERR_NONE but gave no
        // segment, ERR_MEMORY stands in, so a failure is not returned as success.
        return rc != ERR_NONE ? rc : ERR_MEMORY;
    }
    // Conversion starts from the first segment's own settings, whatever the reader left in
    // CurConfig.
    first->CurConfig = first->Config;
    *ppFirst = first;
    return ERR_NONE;
}

void FreeSegmentList(TextSegment *first) { FreeSegments(first, true); }

void FreeSegmentsKeepText(TextSegment *first) { FreeSegments(first, false); }

// seg must not be null. The tail is looked up once, so while an appender is in use its segment's
// items must be added through it: after an append by another route, tail_ would be stale and the
// next Append would overwrite that link.
ItemAppender::ItemAppender(TextSegment *seg) : seg_(seg), tail_(seg->pInsertList) {
    while (tail_ && tail_->pNext) tail_ = tail_->pNext;
}

bool ItemAppender::Append(uint32_t dwPos, uint32_t len, uint16_t wKind, uint32_t dwValue, uint32_t dwArgPos,
                          uint32_t dwArgLen) {
    InsertItem *first = nullptr, *last = nullptr;
    // The whole chain is built before the list is touched, so running out of memory changes
    // nothing.
    if (!BuildItems(dwPos, len, wKind, dwValue, dwArgPos, dwArgLen, &first, &last)) return false;
    if (tail_)
        tail_->pNext = first;
    else
        seg_->pInsertList = first;
    tail_ = last;
    return true;
}

bool AppendInsertItem(TextSegment *seg, uint32_t dwPos, uint32_t len, uint16_t wKind, uint32_t dwValue,
                      uint32_t dwArgPos, uint32_t dwArgLen) {
    // Needed before the appender is made, as its constructor reads seg.
    if (!seg) return false;
    return ItemAppender(seg).Append(dwPos, len, wKind, dwValue, dwArgPos, dwArgLen);
}

}  // namespace vela
