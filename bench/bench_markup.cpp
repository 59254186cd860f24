// Markup reader benchmark: a synthetic SSML document of about 1 MB (nested
// prosody, voice changes, marks, breaks, say-as, text in the document's own
// script) read by the SSML and Tessel readers in UTF-8, UTF-16 and the
// transcoded code pages 1252, 936, 950, 932 and 949. Each reader's time is
// set beside expat parsing the same document with empty handlers in the same
// run: the same bytes for UTF-8 and UTF-16 (expat reads both itself), the
// document's UTF-8 form for a code page expat cannot read. Every case runs
// once per round, so that a busy machine slows all alike; the best round of
// each counts. Goal: every reader at most 2x its bare parse.
//
// Usage: bench_markup [rounds] [case...]; cases: utf8 utf16 1252 936 950 932
// 949 (default all). One round of one case is a steady load for
// valgrind --tool=callgrind.
#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/guid.h"
#include "catalogue/catalogue.h"
#include "iconv_text.h"
#include "runtime/runtime.h"
#include "text/markup_readers.h"
#include "text/segment.h"
#include "text/xml_parse.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDefaultRounds = 25;
constexpr size_t kTargetBytes = 1u << 20;

const char *const kVoiceIds[] = {"22222222-0000-0000-0000-000000000001", "22222222-0000-0000-0000-000000000002",
                                 "22222222-0000-0000-0000-000000000003", "22222222-0000-0000-0000-000000000004"};

// Two languages, four voices: every voice element has a real choice to make.
void FillCatalogue() {
    vela::Catalogue &cat = vela::TheCatalogue();
    vela::LanguageEntry zh;
    zh.nValue = 2052;
    snprintf(zh.szXMLLang, sizeof zh.szXMLLang, "zh-CN;zh");
    vela::LanguageEntry en;
    en.nValue = 1033;
    snprintf(en.szXMLLang, sizeof en.szXMLLang, "en-US;en");
    cat.languages = {en, zh};
    const char *names[] = {"Lan", "Gang", "Amy", "Tom"};
    for (int i = 0; i < 4; ++i) {
        auto v = std::make_unique<vela::VoiceEntry>();
        vela::ParseGuidText(kVoiceIds[i], &v->guid);
        snprintf(v->szName, sizeof v->szName, "%s", names[i]);
        v->nLanguage = i < 2 ? 2052 : 1033;
        v->nGender = static_cast<uint16_t>(i % 2);
        v->dwDomainMask = 1;
        cat.voices.push_back(std::move(v));
    }
}

// The document in UTF-8 with phrase (text in the document's own script) in
// its sentences, mark names and say-as content.
std::string MakeDocument(const std::string &phrase) {
    std::string doc = "<?xml version=\"1.0\"?>\n<speak version=\"1.0\" xml:lang=\"zh-CN\">\n";
    for (int n = 0; doc.size() < kTargetBytes; ++n) {
        const std::string k = std::to_string(n);
        doc += "<p><s>Sentence " + k + " " + phrase + " reads a few plain words.<mark name=\"" + phrase.substr(0, 6) +
               k + "\"/></s>";
        doc += "<prosody rate=\"fast\" pitch=\"high\"><voice gender=\"male\">" + phrase + " <break time=\"200ms\"/>";
        doc += " then <prosody volume=\"loud\" rate=\"0.8\">nested and louder</prosody> and";
        doc += " <say-as interpret-as=\"date\" format=\"ymd\">2026-12-24</say-as>.</voice>";
        doc += "<!-- note --> back &amp; forth " + phrase + "</prosody>";
        doc += "<voice xml:lang=\"en-US\">English words here</voice></p>\n";
    }
    return doc + "</speak>\n";
}

std::string Transcode(const std::string &utf8, const char *to) {
    std::string out;
    if (!vela_test::ConvertWithIconv(utf8, "UTF-8", to, &out)) {
        fprintf(stderr, "the document does not convert to %s\n", to);
        exit(1);
    }
    return out;
}

void XMLCALL NoStart(void *, const XML_Char *, const XML_Char **) {}
void XMLCALL NoEnd(void *, const XML_Char *) {}
void XMLCALL NoText(void *, const XML_Char *, int) {}

// Seconds of one run of f.
template <typename F>
double Time(F &&f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

__attribute__((noinline)) void BareExpat(const std::string &doc, const char *encoding) {
    XML_Parser p = XML_ParserCreate(encoding);
    XML_SetElementHandler(p, NoStart, NoEnd);
    XML_SetCharacterDataHandler(p, NoText);
    if (XML_Parse(p, doc.data(), static_cast<int>(doc.size()), 1) != XML_STATUS_OK) {
        fprintf(stderr, "bad doc\n");
        exit(1);
    }
    XML_ParserFree(p);
}

// The reader as ConvertTextToSegment runs it (the text copied with its
// padding and the list built); counting and freeing the list are not timed.
struct ReaderRun {
    std::string text;
    VelaConfig cfg;
    size_t segments = 0, items = 0;

    ReaderRun(const std::string &doc, int32_t codePage, int16_t tagMode) : text(doc + std::string(4, '\0')) {
        cfg = vela::DefaultConfig();
        cfg.nCodePage = static_cast<uint16_t>(codePage);
        cfg.nTagMode = tagMode;
        snprintf(cfg.VoiceID, sizeof cfg.VoiceID, "%s", kVoiceIds[0]);
    }
    double Timed() {
        TextSegment *first = nullptr;
        const auto t0 = Clock::now();
        const int32_t rc = vela::ConvertTextToSegment(text.data(), &cfg, &first);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (rc != ERR_NONE || !first) {
            fprintf(stderr, "reader failed in code page %d\n", cfg.nCodePage);
            exit(1);
        }
        segments = items = 0;
        for (const TextSegment *s = first; s; s = s->pNext) {
            ++segments;
            for (const InsertItem *i = s->pInsertList; i; i = i->pNext) ++items;
        }
        vela::FreeSegmentList(first);
        return seconds;
    }
};

// The parse driver alone (encoding, offsets, attribute spans, joined runs)
// under a handler that does nothing.
struct NoHandler : vela::XmlDocumentHandler {
    bool startDocument(const char *, int32_t) override { return true; }
    bool endDocument() override { return true; }
    bool startElement(const char *, const vela::XmlAttributes &, uint32_t, uint32_t) override { return true; }
    bool endElement(const char *, uint32_t, uint32_t) override { return true; }
    bool characters(uint32_t, uint32_t) override { return true; }
    void fatalError() override {}
};

__attribute__((noinline)) double DriverOnly(const std::string &doc, int32_t codePage) {
    const std::string text = doc + std::string(4, '\0');
    NoHandler h;
    return Time([&] {
        if (vela::ParseXmlDocument(text.data(), static_cast<uint32_t>(doc.size()), codePage, h) != ERR_NONE) {
            fprintf(stderr, "driver failed\n");
            exit(1);
        }
    });
}

// One encoding of the document: its bytes, the bare parse it is set beside
// and the best times seen.
struct Case {
    const char *name;
    int32_t codePage;
    const char *iconvName;     // null: UTF-8 as made
    const char *phrase;        // UTF-8
    const char *bareEncoding;  // expat's name for the bare parse's bytes
    std::string bytes, bareBytes;
    std::unique_ptr<ReaderRun> ssml, tessel;
    double bare = 1e9, driver = 1e9, tSsml = 1e9, tTessel = 1e9;
};

void Row(const char *what, size_t bytes, double seconds, double bare) {
    printf("  %-12s %8.1f MB/s", what, bytes / seconds / 1e6);
    if (bare > 0) printf("   %5.2fx", seconds / bare);
    printf("\n");
}

}  // namespace

int main(int argc, char **argv) {
    const char *chinese = "今天天气很好，我们一起去公园散步。";
    std::vector<Case> cases;
    cases.push_back({"utf8", 65001, nullptr, chinese, "UTF-8", {}, {}, {}, {}});
    cases.push_back({"utf16", 1200, "UTF-16LE", chinese, "UTF-16LE", {}, {}, {}, {}});
    cases.push_back({"1252", 1252, "CP1252", "Café naïve, façade – “quoted” €5 ½", "UTF-8", {}, {}, {}, {}});
    cases.push_back({"936", 936, "GB18030", "今天天气很好，我们一起去公园散步©。", "UTF-8", {}, {}, {}, {}});
    cases.push_back({"950", 950, "CP950", "今天天氣很好，我們一起去公園散步。", "UTF-8", {}, {}, {}, {}});
    cases.push_back({"932", 932, "CP932", "今日はいい天気ですね。公園を散歩しましょう。", "UTF-8", {}, {}, {}, {}});
    cases.push_back({"949", 949, "CP949", "오늘은 날씨가 좋네요. 공원에서 산책해요.", "UTF-8", {}, {}, {}, {}});

    int rounds = kDefaultRounds;
    int firstCase = 1;
    if (argc > 1 && atoi(argv[1]) > 0) rounds = atoi(argv[1]), firstCase = 2;
    if (firstCase < argc) {
        std::vector<Case> chosen;
        for (int a = firstCase; a < argc; ++a)
            for (Case &c : cases)
                if (strcmp(c.name, argv[a]) == 0) chosen.push_back(std::move(c));
        cases = std::move(chosen);
    }

    FillCatalogue();
    for (Case &c : cases) {
        const std::string utf8 = MakeDocument(c.phrase);
        c.bytes = c.iconvName ? Transcode(utf8, c.iconvName) : utf8;
        c.bareBytes = strcmp(c.bareEncoding, "UTF-8") == 0 ? utf8 : c.bytes;
        c.ssml = std::make_unique<ReaderRun>(c.bytes, c.codePage, 2);
        c.tessel = std::make_unique<ReaderRun>(c.bytes, c.codePage, 4);
    }
    for (int r = 0; r < rounds; ++r) {
        for (Case &c : cases) {
            c.bare = std::min(c.bare, Time([&] { BareExpat(c.bareBytes, c.bareEncoding); }));
            c.driver = std::min(c.driver, DriverOnly(c.bytes, c.codePage));
            c.tSsml = std::min(c.tSsml, c.ssml->Timed());
            c.tTessel = std::min(c.tTessel, c.tessel->Timed());
        }
    }

    printf("markup readers, best of %d rounds; MB/s of the document's own bytes,\n", rounds);
    printf("and each time as a multiple of the bare parse's (goal: at most 2x)\n");
    for (const Case &c : cases) {
        printf("%s: %zu bytes (bare parse over %zu bytes of %s), %zu segments, %zu items\n", c.name, c.bytes.size(),
               c.bareBytes.size(), c.bareEncoding, c.ssml->segments, c.ssml->items);
        Row("bare expat", c.bareBytes.size(), c.bare, 0);
        Row("driver only", c.bytes.size(), c.driver, c.bare);
        Row("SSML", c.bytes.size(), c.tSsml, c.bare);
        Row("Tessel", c.bytes.size(), c.tTessel, c.bare);
    }
    vela::ClearCatalogue();
    return 0;
}
