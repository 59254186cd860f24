// The SSML and Tessel readers over any document in any code page, with a
// small catalogue so that voice and domain changes resolve. Input: code page
// byte, reader byte (0 SSML, 1 Tessel, 2 the automatic chain), then the
// document. Checks that the list is linked both ways, that its segments
// follow each other inside the text, and that every item and argument lies
// inside the text.
#include <cstring>
#include <memory>
#include <string>

#include "base/chars.h"
#include "base/guid.h"
#include "catalogue/catalogue.h"
#include "fuzz_support.h"
#include "runtime/runtime.h"
#include "text/markup_readers.h"
#include "text/segment.h"

using namespace vela;
using namespace vela_fuzz;

namespace {

constexpr const char *kVoices[] = {"33333333-0000-0000-0000-000000000001", "33333333-0000-0000-0000-000000000002",
                                   "33333333-0000-0000-0000-000000000003"};

void FillCatalogue() {
    Catalogue &cat = TheCatalogue();
    LanguageEntry zh;
    zh.nValue = 2052;
    snprintf(zh.szXMLLang, sizeof zh.szXMLLang, "zh-CN;zh");
    LanguageEntry en;
    en.nValue = 10;  // a language whose first segment reads English
    snprintf(en.szXMLLang, sizeof en.szXMLLang, "en-US;en");
    cat.languages = {en, zh};
    DomainEntry general{0, "General", "General"}, finance{1, "Finance", "Finance"};
    cat.domains = {general, finance};
    for (int i = 0; i < 3; ++i) {
        auto v = std::make_unique<VoiceEntry>();
        ParseGuidText(kVoices[i], &v->guid);
        snprintf(v->szName, sizeof v->szName, "V%d", i);
        v->nLanguage = i == 2 ? 10 : 2052;
        v->nGender = static_cast<uint16_t>(i % 2);
        v->nAge = static_cast<uint16_t>(i + 1);
        v->dwDomainMask = i == 1 ? 3u : 1u;
        cat.voices.push_back(std::move(v));
    }
}

void CheckList(const TextSegment *first, const char *buf, uint32_t len) {
    FUZZ_CHECK(first != nullptr);
    FUZZ_CHECK(first->pPrev == nullptr);
    FUZZ_CHECK(memcmp(&first->CurConfig, &first->Config, sizeof first->Config) == 0);
    for (const TextSegment *s = first; s; s = s->pNext) {
        FUZZ_CHECK(s->pTextBase == buf);
        FUZZ_CHECK(s->bMarkupText == 1);
        FUZZ_CHECK(uint64_t{s->dwTextOffset} + s->dwTextLen <= len);
        if (s->pNext) {
            FUZZ_CHECK(s->pNext->pPrev == s);
            FUZZ_CHECK(s->pNext->dwTextOffset == s->dwTextOffset + s->dwTextLen);
        }
        for (const InsertItem *i = s->pInsertList; i; i = i->pNext) {
            FUZZ_CHECK(uint64_t{i->dwPos} + i->wLen <= len);
            if (i->dwArgPos != kNoArgument) FUZZ_CHECK(uint64_t{i->dwArgPos} + i->dwArgLen <= len);
            volatile char sink = 0;
            for (uint32_t k = 0; k < i->wLen; ++k) sink = buf[i->dwPos + k];
            for (uint32_t k = 0; i->dwArgPos != kNoArgument && k < i->dwArgLen; ++k) sink = buf[i->dwArgPos + k];
            (void)sink;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = [] {
        QuietLog();
        FillCatalogue();
        return true;
    }();
    (void)ready;
    Input in(data, size);
    VelaConfig config = DefaultConfig();
    config.nCodePage = static_cast<uint16_t>(CodePageOf(in.Byte()));
    snprintf(config.VoiceID, sizeof config.VoiceID, "%s", kVoices[0]);
    const uint8_t reader = in.Byte() % 3;
    // The text buffer as ConvertTextToSegment makes it: four zero bytes after.
    std::string text = in.Rest();
    const auto len = static_cast<uint32_t>(text.size());
    text.append(4, '\0');

    TextSegment *first = nullptr;
    int32_t rc;
    if (reader == 2) {
        config.nTagMode = 0;
        rc = ConvertTextToSegment(text.data(), &config, &first);
        if (rc == ERR_NONE && first->bMarkupText == 0) {  // read as inline-tagged text
            FreeSegmentList(first);
            return 0;
        }
        if (rc == ERR_NONE) {
            // The list owns a copy of the text of the code page's length.
            CheckList(first, first->pTextBase, static_cast<uint32_t>(TextByteLength(text.data(), config.nCodePage)));
            FreeSegmentList(first);
        } else {
            FUZZ_CHECK(first == nullptr);
        }
        return 0;
    }
    rc = reader == 0 ? ReadSsmlDocument(text.data(), len, &config, &first)
                     : ReadTesselDocument(text.data(), len, &config, &first);
    if (rc == ERR_NONE) {
        CheckList(first, text.data(), len);
        FreeSegmentsKeepText(first);
    } else {
        FUZZ_CHECK(rc == ERR_MARKUP || rc == ERR_MEMORY);
        FUZZ_CHECK(first == nullptr);
    }
    return 0;
}
