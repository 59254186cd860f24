// Minimal weak stand-ins for calls owned by subsystems that are still being
// built (catalogue tables and look-ups, settings check, text content,
// plain-text segment builder, format conversion). Each real definition
// replaces its stand-in; this file goes once they have all landed.
#include <cstdlib>
#include <cstring>

#include "api/settings.h"
#include "audio/convert.h"
#include "catalogue/catalogue.h"
#include "catalogue/guid.h"
#include "text/segment.h"
#include "text/text.h"

// Carries plain text through a session in the simplest form: the caller's text is borrowed, copied
// into a single segment holding the settings, and the engine's audio is passed on unconverted.
// Voice look-ups scan the one shared catalogue in order. What the segment builder allocates, the
// list release frees, so the two must keep to the same allocator.
#define VELA_INTERIM __attribute__((weak))

namespace vela {

// Built on first use and not deleted, so references to it stay valid even during static
// destruction at exit.
VELA_INTERIM Catalogue &TheCatalogue() {
    static Catalogue *c = new Catalogue;
    return *c;
}

VELA_INTERIM int32_t VoiceIndexByGuid(const VelaGuid &guid) {
    const Catalogue &c = TheCatalogue();
    for (size_t i = 0; i < c.voices.size(); ++i)
        if (GuidEqual(c.voices[i]->guid, guid)) return static_cast<int32_t>(i);
    return -1;
}

VELA_INTERIM int32_t VoiceIndexByName(const char *name) {
    const Catalogue &c = TheCatalogue();
    for (size_t i = 0; i < c.voices.size(); ++i)
        if (strcasecmp(c.voices[i]->szName, name) == 0) return static_cast<int32_t>(i);
    return -1;
}

VELA_INTERIM bool CheckWholeConfig(const VelaConfig &config) { return config.wVersion == VELA_CONFIG_VERSION; }

VELA_INTERIM int32_t GetContent(uint32_t kind, const char *text, const char **content) {
    if (kind != PLAYCONTENT_TEXT) return ERR_NOVOICE;
    *content = text;
    return ERR_NONE;
}

// Nothing to release, because GetContent hands back the caller's own pointer.
VELA_INTERIM void FreeContent(uint32_t, const char **) {}

VELA_INTERIM int32_t ConvertTextToSegment(const char *content, const VelaConfig *config, TextSegment **ppFirst) {
    const size_t len = TextByteLength(content, config->nCodePage);
    char *text = static_cast<char *>(malloc(len + 4));
    // Zeroed memory leaves pNext and pInsertList null, which ends both loops in FreeSegmentList.
    auto *seg = static_cast<TextSegment *>(calloc(1, sizeof(TextSegment)));
    if (!text || !seg) {
        free(text);
        free(seg);
        return ERR_MEMORY;
    }
    memcpy(text, content, len);
    // TextByteLength excludes the terminator; four zero bytes end both byte and UTF-16 text.
    memset(text + len, 0, 4);
    seg->pTextBase = text;
    seg->dwTextLen = static_cast<uint32_t>(len);
    seg->Config = *config;
    seg->CurConfig = *config;
    ParseGuidText(config->VoiceID, &seg->VoiceGuid);
    seg->wDomain = static_cast<uint16_t>(config->nDomain);
    *ppFirst = seg;
    return ERR_NONE;
}

VELA_INTERIM void FreeSegmentList(TextSegment *first) {
    const char *lastText = nullptr;
    while (first) {
        TextSegment *next = first->pNext;
        // Neighbouring segments may share one text buffer: for bases A, A, B, A is freed once,
        // then B. Segments sharing a buffer must therefore be adjacent.
        if (first->pTextBase != lastText) free(const_cast<char *>(first->pTextBase));
        lastText = first->pTextBase;
        for (InsertItem *it = first->pInsertList; it;) {
            // The link is read before its item is freed.
            InsertItem *n = it->pNext;
            free(it);
            it = n;
        }
        free(first);
        first = next;
    }
}

VELA_INTERIM uint32_t ConvertAudioFormat(int32_t, int32_t, void *, uint32_t len) { return len; }

}  // namespace vela
