// What the SSML and Tessel handlers share: the segment list being built,
// the element and prosody stacks, the error list, insert items on the tail
// segment, skip items over the markup between text runs, the first segment,
// voice resolution with its drop order, and the reader entry that runs a
// handler over a document.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <vela/vela.h>

#include "catalogue/catalogue.h"
#include "text/markup_tables.h"
#include "text/segment.h"
#include "text/xml_parse.h"

namespace vela {

// Error code of the messages in the error list.
constexpr int32_t kMarkupErrorCode = 53;
// "No position yet" for the end of the last tag or run handled.
constexpr uint32_t kNoPosition = 0x7FFFFFFFu;

struct MarkupError {
    int32_t code;
    std::string message;
};

// One open element: its code and the voice wishes in force inside it
// (-1: not given).
struct ElementEntry {
    int32_t code = -1;
    // Voice names: an index into the handler's name lists (0: none), kept
    // from the parent until a voice element gives names of its own.
    uint32_t names = 0;
    int32_t language = -1;
    int32_t gender = -1;
    int32_t ageClass = -1;
    int32_t domain = -1;
    int32_t variant = -1;
};

struct ProsodyValues {
    int32_t pitch, speed, volume;
    bool operator==(const ProsodyValues &o) const { return pitch == o.pitch && speed == o.speed && volume == o.volume; }
};

// Codes of the SSML elements: the first rows, in this order, of both
// readers' element tables (the Tessel reader's own elements follow kCount).
namespace ssml_code {
enum : int32_t {
    kSpeak = 0,
    kLexicon,
    kMeta,
    kMetadata,
    kP,
    kS,
    kSayAs,
    kPhoneme,
    kSub,
    kVoice,
    kEmphasis,
    kBreak,
    kProsody,
    kAudio,
    kMark,
    kDesc,
    kCount,
};
}  // namespace ssml_code

// Element table row: name, code, and the codes of the children it admits
// (bit c for code c).
struct ElementRule {
    const char *name;
    int32_t code;
    uint32_t children;
};
constexpr uint32_t ElementBit(int32_t code) { return 1u << code; }

// The row named name in an element table; null when there is none. Names
// are never empty: the first two bytes decide before strcmp does.
template <size_t N>
const ElementRule *FindElementRule(const ElementRule (&table)[N], const char *name) {
    for (const ElementRule &r : table)
        if (r.name[0] == name[0] && r.name[1] == name[1] && strcmp(r.name, name) == 0) return &r;
    return nullptr;
}

// The name of code in an element table indexed by code; "" outside it.
template <size_t N>
const char *ElementName(const ElementRule (&table)[N], int32_t code) {
    return code >= 0 && static_cast<size_t>(code) < N ? table[code].name : "";
}

// Word tables of one reader's prosody attributes; letterForm admits "L" or
// "l" followed by one digit.
struct ProsodyWords {
    const WordValue *pitch, *rate, *volume;
    bool letterForm;
};

class MarkupHandler : public XmlDocumentHandler {
public:
    // The bottom stack entry has the document-level code and, as its only
    // name, the catalogue name of the record's voice.
    MarkupHandler(const VelaConfig &config, int32_t documentCode);
    ~MarkupHandler() override;
    MarkupHandler(const MarkupHandler &) = delete;
    MarkupHandler &operator=(const MarkupHandler &) = delete;

    bool startDocument(const char *textBase, int32_t codePage) override;
    bool endDocument() override;
    void fatalError() override;

    // Hands the list out (the handler keeps nothing); null when none.
    TextSegment *TakeSegments();
    const std::vector<MarkupError> &errors() const { return errors_; }
    bool outOfMemory() const { return outOfMemory_; }

protected:
    ElementEntry &Top() { return stack_.back(); }
    bool HasSegments() const { return head_ != nullptr; }
    // A new top entry for an element of code, with the parent's voice wishes.
    void PushElement(int32_t code);

    // An item on the tail segment over [from, to); false when out of memory.
    bool Item(uint32_t from, uint32_t to, uint16_t kind, uint32_t value, uint32_t argPos = kNoArgument,
              uint32_t argLen = 0);
    // The same with the value span of an attribute as its argument (none
    // when the attribute has no span).
    bool ItemWithArgument(uint32_t from, uint32_t to, uint16_t kind, uint32_t value, const XmlAttributes &atts,
                          const char *attribute);
    // INSERT_SKIP 1 over [last position, upTo) when the last position lies
    // below it; then the last position becomes next.
    bool SkipGapTo(uint32_t upTo, uint32_t next);
    // The item of an end tag: only when the tag has text of its own.
    bool EndItem(uint32_t t, uint32_t u, uint16_t kind, uint32_t value) {
        return u > t ? Item(t, u, kind, value) : true;
    }

    // The first segment at the document element's start tag.
    bool StartFirstSegment(uint32_t at);
    // Voice resolution from the top entry at position at: a new segment
    // there when voice or domain differ from the tail's.
    bool Resolve(uint32_t at);
    // The document element's end: the tail reaches the end of its end tag.
    void EndLastSegment(uint32_t end);
    // The end tag [t, u) of the document element: its end item, then the
    // tail reaches u.
    bool SpeakEnd(uint32_t t, uint32_t u);
    // An emphasis start tag: its level word, moderate to start with.
    bool EmphasisStart(const XmlAttributes &atts, uint32_t t, uint32_t u);

    // Prosody: items for the values of next that differ from the current
    // ones (pitch, speed, volume), INSERT_SKIP 0 when none; then pushed.
    bool ProsodyStart(const ProsodyValues &next, uint32_t from, uint32_t to);
    // Pops and appends the restoring items; with skipWhenNone INSERT_SKIP 0
    // when none differs. *changed tells whether any did.
    bool ProsodyEnd(uint32_t from, uint32_t to, bool skipWhenNone, bool *changed);
    const ProsodyValues &CurrentProsody() const { return prosody_.back(); }
    // The current prosody changed by the pitch, rate and volume attributes.
    ProsodyValues ReadProsody(const XmlAttributes &atts, const ProsodyWords &words) const;
    // Pause of a break element: time (a number with "ms" or "s"), else the
    // strength word, 1000 ms to start with, above 60000 ms becomes 0. With
    // timeWords a time not starting with a digit is a strength word itself
    // (1000 when not in the table).
    static uint32_t BreakPause(const XmlAttributes &atts, const WordValue *strengths, bool timeWords);
    // The voice wishes of a voice element into the top entry (xml:lang,
    // gender, age, variant, name; with withDomain also domain). *given tells
    // whether any of xml:lang, gender, age, variant, name was present.
    // True when the entry now asks for resolution.
    bool ReadVoiceWishes(const XmlAttributes &atts, bool withDomain, bool *given);

    // An error whose message is the pieces joined (one allocation).
    void AddError(std::initializer_list<const char *> pieces);
    bool OutOfMemory() {
        outOfMemory_ = true;
        return false;
    }

    VelaConfig working_;
    const Catalogue &catalogue_;  // fixed while the library is initialised
    const char *base_ = nullptr;
    uint32_t last_ = kNoPosition;
    std::vector<ElementEntry> stack_;

private:
    bool NewSegment(uint32_t at, const VelaGuid &voice, uint16_t domain);
    bool Match(int32_t language, const char *name, int32_t gender, int32_t ageClass, int32_t domain, int32_t variant,
               VelaGuid *voice) const;
    // Voice resolution from an entry's wishes, without the segment step.
    VelaGuid ResolveVoice(const ElementEntry &e) const;
    const std::vector<std::string> &NamesOf(const ElementEntry &e) const { return nameLists_[e.names]; }

    VelaGuid recordVoice_{};  // the settings record's voice (zero when it does not parse)
    // Name lists of the voice elements read so far; list 0 is empty.
    std::vector<std::vector<std::string>> nameLists_;
    // Recent resolutions (the catalogue does not change while a document is read).
    struct ResolvedVoice {
        uint32_t names = UINT32_MAX;
        int32_t language = -2, gender = -2, ageClass = -2, domain = -2, variant = -2;
        VelaGuid voice{};
    };
    std::array<ResolvedVoice, 8> resolved_{};
    size_t nextResolved_ = 0;
    std::vector<ProsodyValues> prosody_;
    std::vector<MarkupError> errors_;
    TextSegment *head_ = nullptr;
    TextSegment *tail_ = nullptr;
    std::optional<ItemAppender> items_;
    bool outOfMemory_ = false;
};

// Runs a handler over a document: ERR_NONE with the list handed out,
// ERR_MARKUP, or ERR_MEMORY; nothing is handed out on failure.
int32_t RunMarkupHandler(MarkupHandler &handler, const char *buf, uint32_t len, int32_t codePage,
                         TextSegment **ppFirst);

// A reader entry: a Handler built from the conversion's record and run over
// its text buffer; ERR_MEMORY when the handler cannot be built.
template <class Handler>
int32_t ReadMarkupDocument(const char *buf, uint32_t len, const VelaConfig *config, TextSegment **ppFirst) {
    *ppFirst = nullptr;
    try {
        Handler handler(*config);
        return RunMarkupHandler(handler, buf, len, config->nCodePage, ppFirst);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
}

}  // namespace vela
