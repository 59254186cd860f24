// The caller's text to segment list: inline tags, SSML and Tessel markup or
// plain text by the tag mode, in any code page, from memory or from a text
// file. Input: code page byte, tag mode byte, content kind byte, then the
// text. Checks that every segment and item lies inside the text.
#include <cstring>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "fuzz_support.h"
#include "text/segment.h"
#include "base/chars.h"
#include "text/text.h"

using namespace vela;
using namespace vela_fuzz;

namespace {

// Where the characters of the text start, as NextChar steps over it (and
// its end).
std::vector<bool> CharacterStarts(const char *text, uint32_t textLen, int32_t cp) {
    std::vector<bool> starts(textLen + 1, false);
    const char *p = text;
    while (!StartsWithNoCase(p, nullptr, cp)) {
        starts[static_cast<size_t>(p - text)] = true;
        NextChar(&p, cp);
    }
    starts[static_cast<size_t>(p - text)] = true;
    return starts;
}

void CheckList(const TextSegment *first, uint32_t textLen, int32_t cp) {
    FUZZ_CHECK(first != nullptr);
    const std::vector<bool> starts = CharacterStarts(first->pTextBase, textLen, cp);
    FUZZ_CHECK(first->pPrev == nullptr);
    for (const TextSegment *s = first; s; s = s->pNext) {
        FUZZ_CHECK(s->pTextBase == first->pTextBase);
        FUZZ_CHECK(uint64_t{s->dwTextOffset} + s->dwTextLen <= textLen);
        if (s->pNext) FUZZ_CHECK(s->pNext->pPrev == s);
        for (const InsertItem *i = s->pInsertList; i; i = i->pNext) {
            FUZZ_CHECK(uint64_t{i->dwPos} + i->wLen <= textLen);
            if (i->dwArgPos != kNoArgument) FUZZ_CHECK(uint64_t{i->dwArgPos} + i->dwArgLen <= textLen);
            // A tag covers whole characters: none starts or ends inside one.
            if (!s->bMarkupText) {
                FUZZ_CHECK(starts[i->dwPos] && starts[i->dwPos + i->wLen]);
                if (i->dwArgPos != kNoArgument) FUZZ_CHECK(starts[i->dwArgPos] && starts[i->dwArgPos + i->dwArgLen]);
            }
            // Touch the bytes an engine reads, for AddressSanitizer.
            volatile char sink = 0;
            for (uint32_t k = 0; k < i->wLen; ++k) sink = s->pTextBase[i->dwPos + k];
            (void)sink;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QuietLog();
    Input in(data, size);
    VelaConfig config = DefaultConfig();
    config.nCodePage = static_cast<uint16_t>(CodePageOf(in.Byte()));
    const uint8_t mode = in.Byte();
    config.nTagMode = static_cast<int16_t>(mode % 6 == 5 ? -1 : mode % 6);
    const bool fromFile = in.Byte() & 1;
    // The caller's text ends in a terminator of its code page.
    std::string text = in.Rest();
    text.append(4, '\0');

    const char *content = text.data();
    const uint32_t kind = fromFile ? PLAYCONTENT_TEXTFILE : PLAYCONTENT_TEXT;
    std::string path;
    if (fromFile) {
        path = WriteScratch("text.txt", reinterpret_cast<const uint8_t *>(text.data()), text.size() - 4);
        content = path.c_str();
    }
    const char *got = nullptr;
    if (GetContent(kind, content, &got) != ERR_NONE) return 0;
    if (fromFile) FUZZ_CHECK(memcmp(got, text.data(), text.size() - 4) == 0);

    TextSegment *first = nullptr;
    const int32_t rc = ConvertTextToSegment(got, &config, &first);
    if (rc == ERR_NONE) {
        CheckList(first, static_cast<uint32_t>(TextByteLength(got, config.nCodePage)), config.nCodePage);
        FreeSegmentList(first);
    } else {
        FUZZ_CHECK(first == nullptr);
    }
    FreeContent(kind, &got);
    return 0;
}
