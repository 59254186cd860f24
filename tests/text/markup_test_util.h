// Helpers for the markup reader tests: documents written piece by piece in
// UTF-8 and encoded into any code page (so that every piece's raw byte span
// is known), a small catalogue of languages, domains and voices, and a
// capture of the library log.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "base/guid.h"
#include "log/log_message.h"
#include "iconv_text.h"
#include "log_capture.h"
#include "test_support.h"
#include "text_test_util.h"

namespace vela_test {

inline const char *IconvNameOf(int32_t cp) {
    switch (cp) {
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 936: return "GB18030";
    case 950: return "CP950";
    case 932: return "CP932";
    case 949: return "CP949";
    case 1252: return "CP1252";
    default: return "UTF-8";
    }
}

// UTF-8 text in code page cp (empty and a test failure when it cannot be).
inline std::string InCodePage(int32_t cp, const std::string &utf8) {
    if (cp == 65001 || utf8.empty()) return utf8;
    std::string out;
    if (!ConvertWithIconv(utf8, "UTF-8", IconvNameOf(cp), &out))
        ADD_FAILURE() << "cannot write " << utf8 << " in " << cp;
    return out;
}

// A document made of pieces; Span(i) is piece i's raw byte span once encoded.
class Doc {
public:
    explicit Doc(int32_t cp = 65001) : cp_(cp) {}
    // Appends a piece; returns its index.
    size_t Add(const std::string &utf8) {
        starts_.push_back(static_cast<uint32_t>(bytes_.size()));
        bytes_ += InCodePage(cp_, utf8);
        ends_.push_back(static_cast<uint32_t>(bytes_.size()));
        return starts_.size() - 1;
    }
    uint32_t Pos(size_t i) const { return starts_[i]; }
    uint32_t End(size_t i) const { return ends_[i]; }
    uint32_t Len(size_t i) const { return ends_[i] - starts_[i]; }
    // Byte span of the UTF-8 text sub inside piece i (its first occurrence).
    void SubSpan(size_t i, const std::string &utf8Piece, const std::string &sub, uint32_t *pos, uint32_t *len) const {
        const size_t at = utf8Piece.find(sub);
        EXPECT_NE(at, std::string::npos) << sub;
        *pos = starts_[i] + static_cast<uint32_t>(InCodePage(cp_, utf8Piece.substr(0, at)).size());
        *len = static_cast<uint32_t>(InCodePage(cp_, sub).size());
    }
    const std::string &bytes() const { return bytes_; }
    int32_t cp() const { return cp_; }

private:
    int32_t cp_;
    std::string bytes_;
    std::vector<uint32_t> starts_, ends_;
};

// Voices of the test catalogue: (GUID text, name, language, gender, age,
// domain mask, priority).
struct TestVoice {
    const char *id;
    const char *name;
    int32_t language;
    uint16_t gender, age;
    uint32_t domains;
    uint16_t priority;
};
constexpr TestVoice kTestVoices[] = {
    {"11111111-0000-0000-0000-000000000001", "Lan", 2052, 0, 3, 0x1, 5},   // zh female
    {"11111111-0000-0000-0000-000000000002", "Gang", 2052, 1, 3, 0x1, 3},  // zh male
    {"11111111-0000-0000-0000-000000000003", "Mei", 2052, 0, 1, 0x3, 1},   // zh female child, finance too
    {"11111111-0000-0000-0000-000000000004", "Amy", 1033, 0, 3, 0x1, 2},   // en female
    {"11111111-0000-0000-0000-000000000005", "Tom", 1033, 1, 4, 0x1, 2},   // en male, old
};
inline const char *kLan = kTestVoices[0].id;
inline const char *kGang = kTestVoices[1].id;
inline const char *kMei = kTestVoices[2].id;
inline const char *kAmy = kTestVoices[3].id;
inline const char *kTom = kTestVoices[4].id;

inline VelaGuid GuidOf(const char *text) {
    VelaGuid g{};
    EXPECT_TRUE(vela::ParseGuidText(text, &g));
    return g;
}

// Languages en-GB (10) and ja (1041) without voices, en (1033), zh (2052); domains
// General (0) and Finance (1); the voices above. Emptied again at the end.
class MarkupCatalogue {
public:
    MarkupCatalogue() {
        vela::Catalogue &cat = vela::TheCatalogue();
        vela::ClearCatalogue();
        AddLanguage(10, "British", "en-GB");  // reads English words as English; no voices
        AddLanguage(1033, "English", "en-US;en");
        AddLanguage(1041, "Japanese", "ja-JP;ja");
        AddLanguage(2052, "Chinese", "zh-CN;zh");
        AddDomain(0, "General");
        AddDomain(1, "Finance");
        for (const TestVoice &tv : kTestVoices) {
            auto v = std::make_unique<vela::VoiceEntry>();
            v->guid = GuidOf(tv.id);
            snprintf(v->szName, sizeof v->szName, "%s", tv.name);
            v->nLanguage = tv.language;
            v->nGender = tv.gender;
            v->nAge = tv.age;
            v->dwDomainMask = tv.domains;
            v->nPriority = tv.priority;
            cat.voices.push_back(std::move(v));
        }
    }
    ~MarkupCatalogue() { vela::ClearCatalogue(); }

private:
    static void AddLanguage(int32_t value, const char *english, const char *tags) {
        vela::LanguageEntry l;
        l.nValue = value;
        snprintf(l.szEnglishName, sizeof l.szEnglishName, "%s", english);
        snprintf(l.szXMLLang, sizeof l.szXMLLang, "%s", tags);
        vela::TheCatalogue().languages.push_back(l);
    }
    static void AddDomain(int32_t value, const char *english) {
        vela::DomainEntry d;
        d.nValue = value;
        snprintf(d.szEnglishName, sizeof d.szEnglishName, "%s", english);
        vela::TheCatalogue().domains.push_back(d);
    }
};

// A settings record for markup: the code page, the reader mode, voice Lan.
inline VelaConfig MarkupConfig(int32_t cp, int16_t tagMode, const char *voice = kTestVoices[0].id) {
    VelaConfig c = MakeConfig(cp, tagMode);
    snprintf(c.VoiceID, sizeof c.VoiceID, "%s", voice);
    c.nDomain = 0;
    return c;
}

// (kind, value) of each item.
using ItemValues = std::vector<std::pair<uint32_t, int32_t>>;
inline ItemValues ValuesOf(const std::vector<Item> &items) {
    ItemValues out;
    for (const Item &i : items) out.push_back({i.kind, static_cast<int32_t>(i.value)});
    return out;
}

// The items of a one-segment list read from a document whose body starts at
// base, between a speak start tag and its end tag: without the two speak
// items, positions relative to the body.
inline std::vector<Item> SpeakBodyItems(const SegmentList &list, uint32_t base, const std::string &body) {
    if (!list) return {};
    EXPECT_EQ(list->pNext, nullptr) << body;
    std::vector<Item> items = Items(list.get());
    EXPECT_GE(items.size(), 2u);
    if (items.size() < 2) return {};
    items.erase(items.begin());
    items.pop_back();
    for (Item &i : items) {
        i.pos -= base;
        if (i.argPos != vela::kNoArgument) i.argPos -= base;
    }
    return items;
}

// A word (in UTF-8) that code page cp can hold.
inline std::string WordFor(int32_t cp) {
    return cp == 1252 ? "caf\xC3\xA9" : cp == 932 ? "\xE3\x82\xBD" : cp == 949 ? "\xED\x95\x9C" : "\xE4\xB8\xAD";
}

// A document the reader of tagMode refuses: ERR_MARKUP and no list.
inline void ExpectRefused(const std::string &doc, int16_t tagMode) {
    int32_t rc = -1;
    SegmentList list = Convert(doc, MarkupConfig(65001, tagMode), &rc);
    EXPECT_EQ(rc, ERR_MARKUP) << doc;
    EXPECT_EQ(list, nullptr) << doc;
}

// The segments of a list in order.
inline std::vector<const TextSegment *> Segments(const TextSegment *first) {
    std::vector<const TextSegment *> out;
    for (const TextSegment *s = first; s; s = s->pNext) out.push_back(s);
    return out;
}

// Every offset of a list lies inside its text buffer of length len.
inline void ExpectInsideText(const TextSegment *first, uint32_t len) {
    for (const TextSegment *s = first; s; s = s->pNext) {
        EXPECT_LE(uint64_t{s->dwTextOffset} + s->dwTextLen, len);
        for (const InsertItem *i = s->pInsertList; i; i = i->pNext) {
            EXPECT_LE(uint64_t{i->dwPos} + i->wLen, len);
            if (i->dwArgPos != vela::kNoArgument) {
                EXPECT_LE(uint64_t{i->dwArgPos} + i->dwArgLen, len);
            }
        }
    }
}

}  // namespace vela_test
