// Markup reader benchmark: a synthetic SSML document of about 1 MB (nested
// prosody, voice changes, marks, breaks, say-as) read by the SSML and Tessel
// readers, beside expat parsing the same bytes with empty handlers in the
// same run. Prints MB/s of each and the readers' cost relative to the bare
// parse (goal: at most 2x). The same document is also read in UTF-16 (which
// expat reads itself) and in code page 936 (transcoded for the parser; its
// ratio is to the bare UTF-8 parse).
#include <expat.h>
#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/guid.h"
#include "catalogue/catalogue.h"
#include "runtime/runtime.h"
#include "text/markup_readers.h"
#include "text/segment.h"
#include "text/xml_parse.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 25;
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

std::string MakeDocument() {
    std::string doc = "<?xml version=\"1.0\"?>\n<speak version=\"1.0\" xml:lang=\"zh-CN\">\n";
    for (int n = 0; doc.size() < kTargetBytes; ++n) {
        const std::string k = std::to_string(n);
        doc += "<p><s>Sentence " + k + " reads a few plain words.<mark name=\"m" + k + "\"/></s>";
        doc += "<prosody rate=\"fast\" pitch=\"high\"><voice gender=\"male\">Some text <break time=\"200ms\"/>";
        doc += " then <prosody volume=\"loud\" rate=\"0.8\">nested and louder</prosody> and";
        doc += " <say-as interpret-as=\"date\" format=\"ymd\">2026-12-24</say-as>.</voice>";
        doc += "<!-- note --> back &amp; forth</prosody>";
        doc += "<voice xml:lang=\"en-US\">English words here</voice></p>\n";
    }
    return doc + "</speak>\n";
}

std::string Transcode(const std::string &utf8, const char *to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    std::string out(utf8.size() * 2 + 16, '\0');
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size();
    char *o = &out[0];
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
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

void BareExpat(const std::string &doc, const char *encoding) {
    XML_Parser p = XML_ParserCreate(encoding);
    XML_SetElementHandler(p, NoStart, NoEnd);
    XML_SetCharacterDataHandler(p, NoText);
    if (XML_Parse(p, doc.data(), static_cast<int>(doc.size()), 1) != XML_STATUS_OK) fprintf(stderr, "bad doc\n");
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
        if (rc != ERR_NONE || !first) fprintf(stderr, "reader failed\n");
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

void DriverOnly(const std::string &doc, int32_t codePage) {
    NoHandler h;
    if (vela::ParseXmlDocument(doc.data(), static_cast<uint32_t>(doc.size()), codePage, h) != ERR_NONE)
        fprintf(stderr, "driver failed\n");
}

void Row(const char *what, size_t bytes, double seconds, double bare) {
    printf("  %-34s %8.1f MB/s", what, bytes / seconds / 1e6);
    if (bare > 0) printf("   %5.2fx the bare parse", seconds / bare);
    printf("\n");
}

}  // namespace

int main() {
    FillCatalogue();
    const std::string doc = MakeDocument();
    const std::string wide = Transcode(doc, "UTF-16LE");
    const std::string gb = Transcode(doc, "GB18030");
    ReaderRun ssml(doc, 65001, 2), tessel(doc, 65001, 4), ssmlWide(wide, 1200, 2), ssmlGb(gb, 936, 2);

    // Every case once per round, so that a busy machine slows all alike;
    // the best round of each counts.
    double driver = 1e9, bare = 1e9, bareWide = 1e9, tSsml = 1e9, tTessel = 1e9, tWide = 1e9, tGb = 1e9;
    for (int r = 0; r < kRounds; ++r) {
        bare = std::min(bare, Time([&] { BareExpat(doc, "UTF-8"); }));
        driver = std::min(driver, Time([&] { DriverOnly(doc, 65001); }));
        tSsml = std::min(tSsml, ssml.Timed());
        tTessel = std::min(tTessel, tessel.Timed());
        bareWide = std::min(bareWide, Time([&] { BareExpat(wide, "UTF-16LE"); }));
        tWide = std::min(tWide, ssmlWide.Timed());
        tGb = std::min(tGb, ssmlGb.Timed());
    }
    printf("markup readers over %zu bytes of SSML (best of %d rounds)\n", doc.size(), kRounds);
    Row("expat, empty handlers (UTF-8)", doc.size(), bare, 0);
    Row("parse driver, empty handler", doc.size(), driver, bare);
    Row("SSML reader (UTF-8)", doc.size(), tSsml, bare);
    printf("    %zu segments, %zu insert items\n", ssml.segments, ssml.items);
    Row("Tessel reader (UTF-8)", doc.size(), tTessel, bare);
    Row("expat, empty handlers (UTF-16)", wide.size(), bareWide, 0);
    Row("SSML reader (UTF-16)", wide.size(), tWide, bareWide);
    Row("SSML reader (936, transcoded)", gb.size(), tGb, bare);
    vela::ClearCatalogue();
    return 0;
}
