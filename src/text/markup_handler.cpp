// The shared part of the markup handlers: segments, items, gaps, prosody,
// the first segment and voice resolution through the catalogue's voice
// selection.
#include "text/markup_handler.h"

#include <cstring>
#include <new>

#include "catalogue/catalogue.h"
#include "base/guid.h"

namespace vela {
namespace {

// Languages whose first segment reads English words as English.
constexpr int32_t kEnglishReadingLanguages[] = {10, 11};

}  // namespace

// Both stacks start with one bottom entry, so Top() and CurrentProsody() have something to return
// before an element is open. The bottom prosody values are the ones the outermost ProsodyEnd
// restores.
MarkupHandler::MarkupHandler(const VelaConfig &config, int32_t documentCode)
    : working_(config), catalogue_(TheCatalogue()) {
    ElementEntry bottom;
    bottom.code = documentCode;
    nameLists_.emplace_back();  // list 0: no names
    const bool parsed = ParseGuidText(config.VoiceID, &recordVoice_);
    if (!parsed) recordVoice_ = VelaGuid{};
    const int32_t index = parsed ? VoiceIndexByGuid(catalogue_, recordVoice_) : -1;
    if (index >= 0) {
        const VoiceEntry &v = *catalogue_.voices[static_cast<size_t>(index)];
        // strnlen stops at the array's size, so a name that fills szName without a terminator is
        // still read within bounds.
        nameLists_.push_back({std::string(v.szName, strnlen(v.szName, sizeof v.szName))});
        // Index 1 is the list just pushed, because list 0 is already there.
        bottom.names = 1;
    }
    stack_.push_back(std::move(bottom));
    prosody_.push_back({config.nPitch, config.nSpeed, config.nVolume});
}

MarkupHandler::~MarkupHandler() { FreeSegmentsKeepText(head_); }

// Ownership passes to the caller. With head_ null the destructor no longer reaches the list, and
// the appender goes too because it works on a segment the caller may free.
TextSegment *MarkupHandler::TakeSegments() {
    TextSegment *first = head_;
    head_ = tail_ = nullptr;
    items_.reset();
    return first;
}

// Must run before the first segment: segments are built over base_ and take their code page from
// working_.
bool MarkupHandler::startDocument(const char *textBase, int32_t codePage) {
    base_ = textBase;
    working_.nCodePage = static_cast<uint16_t>(codePage);
    return true;
}

bool MarkupHandler::endDocument() {
    // Only the first segment gets its starting settings copied back over the current ones; later
    // segments are left as they are.
    if (head_) head_->CurConfig = head_->Config;
    return true;
}

// Drops the partial list but leaves outOfMemory_ set, so RunMarkupHandler can still tell a memory
// failure from a markup error.
void MarkupHandler::fatalError() {
    FreeSegmentsKeepText(head_);
    head_ = tail_ = nullptr;
    items_.reset();
}

// The pieces must not be null, since strlen reads each one.
void MarkupHandler::AddError(std::initializer_list<const char *> pieces) {
    size_t len = 0;
    for (const char *p : pieces) len += strlen(p);
    std::string message;
    message.reserve(len);
    for (const char *p : pieces) message += p;
    errors_.push_back({kMarkupErrorCode, std::move(message)});
}

bool MarkupHandler::Item(uint32_t from, uint32_t to, uint16_t kind, uint32_t value, uint32_t argPos, uint32_t argLen) {
    if (!items_) return true;  // nothing before the document element
    // An end below the start gives length 0 instead of a wrapped unsigned number: from 20 to 15
    // appends an empty item at 20.
    if (!items_->Append(from, to > from ? to - from : 0, kind, value, argPos, argLen)) return OutOfMemory();
    return true;
}

bool MarkupHandler::ItemWithArgument(uint32_t from, uint32_t to, uint16_t kind, uint32_t value,
                                     const XmlAttributes &atts, const char *attribute) {
    uint32_t s = 0, e = 0;
    if (atts.Span(attribute, &s, &e)) return Item(from, to, kind, value, s, e - s);
    return Item(from, to, kind, value);
}

bool MarkupHandler::SkipGapTo(uint32_t upTo, uint32_t next) {
    // With last_ 10, upTo 25 and next 40, the skip item covers [10, 25) and last_ becomes 40.
    // While last_ is still kNoPosition, no real offset lies above it and nothing is appended.
    const bool ok = last_ < upTo ? Item(last_, upTo, INSERT_SKIP, SKIP_MARKUP) : true;
    last_ = next;
    return ok;
}

bool MarkupHandler::Match(int32_t language, const char *name, int32_t gender, int32_t ageClass, int32_t domain,
                          int32_t variant, VelaGuid *voice) const {
    // 65001 is UTF-8, so the name is passed as UTF-8 whatever the document's code page.
    return SelectVoice(language, name, 65001, gender, ageClass, domain, variant, voice, nullptr);
}

// Needs an existing tail, which Resolve checks. The segment is created before the tail is touched,
// so a failed allocation leaves the list as it was.
bool MarkupHandler::NewSegment(uint32_t at, const VelaGuid &voice, uint16_t domain) {
    // Keeps the length below from wrapping: with the tail at 50, a position of 45 becomes 50 and
    // the tail closes with length 0.
    if (at < tail_->dwTextOffset) at = tail_->dwTextOffset;
    TextSegment *seg = NewTextSegment(base_, at, 0, working_, voice);
    if (!seg) return OutOfMemory();
    tail_->dwTextLen = at - tail_->dwTextOffset;
    seg->wDomain = domain;
    seg->bMarkupText = 1;
    seg->pPrev = tail_;
    tail_->pNext = seg;
    tail_ = seg;
    // The appender must follow tail_, or later items would land on the segment just closed.
    items_.emplace(seg);
    return true;
}

// Unlike ResolveVoice, this makes one attempt with the first name and drops no wishes. Without a
// language, or without a match, the record's voice stays.
bool MarkupHandler::StartFirstSegment(uint32_t at) {
    TextSegment *seg = NewTextSegment(base_, at, 0, working_, recordVoice_);
    if (!seg) return OutOfMemory();
    seg->bMarkupText = 1;
    const ElementEntry &e = Top();
    VelaGuid voice = recordVoice_;
    if (e.language != -1) {
        VelaGuid matched{};
        if (Match(e.language, NamesOf(e).empty() ? nullptr : NamesOf(e).front().c_str(), e.gender, e.ageClass, e.domain,
                  -1, &matched))
            voice = matched;
    }
    seg->VoiceGuid = voice;
    for (int32_t lang : kEnglishReadingLanguages) {
        if (e.language == lang) {
            // Set on this segment alone; working_ is not changed here, so segments built from it
            // later do not pick the mode up.
            seg->Config.nEngMode = 1;
            seg->CurConfig.nEngMode = 1;
        }
    }
    head_ = tail_ = seg;
    items_.emplace(seg);
    return true;
}

// Wishes fall away in the order language, gender, age class, domain, names, variant. With language
// 5, gender 1 and a name, it tries all three, then gender and name, then the name alone, then
// gives the record's voice. Each failed round removes one wish, so the loop ends.
VelaGuid MarkupHandler::ResolveVoice(const ElementEntry &e) const {
    int32_t language = e.language, gender = e.gender, ageClass = e.ageClass, domain = e.domain, variant = e.variant;
    const std::vector<std::string> &names = NamesOf(e);
    bool useNames = !names.empty();
    VelaGuid voice{};
    while (language != -1 || gender != -1 || ageClass != -1 || domain != -1 || variant != -1 || useNames) {
        if (!useNames) {
            if (Match(language, nullptr, gender, ageClass, domain, variant, &voice)) return voice;
        } else {
            // Every name is tried before a wish is dropped, so a later name that meets all wishes
            // beats the first name with fewer.
            for (const std::string &name : names)
                if (Match(language, name.c_str(), gender, ageClass, domain, variant, &voice)) return voice;
        }
        // Drop one wish and try again.
        if (language != -1)
            language = -1;
        else if (gender != -1)
            gender = -1;
        else if (ageClass != -1)
            ageClass = -1;
        else if (domain != -1)
            domain = -1;
        else if (useNames)
            useNames = false;
        else
            variant = -1;
    }
    return recordVoice_;
}

bool MarkupHandler::Resolve(uint32_t at) {
    if (!tail_) return true;
    const ElementEntry &e = Top();
    // The catalogue does not change while a document is read: the same
    // wishes give the same voice, so recent answers are kept.
    const ResolvedVoice *known = nullptr;
    // Names compare by list index, not by text, so two voice elements with the same name resolve
    // separately. Unused slots hold UINT32_MAX and -2 and match no real entry.
    for (const ResolvedVoice &r : resolved_) {
        if (r.names == e.names && r.language == e.language && r.gender == e.gender && r.ageClass == e.ageClass &&
            r.domain == e.domain && r.variant == e.variant)
            known = &r;
    }
    VelaGuid voice;
    if (known) {
        voice = known->voice;
    } else {
        voice = ResolveVoice(e);
        resolved_[nextResolved_] = {e.names, e.language, e.gender, e.ageClass, e.domain, e.variant, voice};
        // The eight slots are reused in turn: after slot 7 the next answer overwrites slot 0.
        nextResolved_ = (nextResolved_ + 1) % resolved_.size();
    }
    const auto segDomain = static_cast<uint16_t>(e.domain != -1 ? e.domain : working_.nDomain);
    // Same voice and domain: the tail simply goes on, so an element that changes neither does not
    // split the text.
    if (segDomain == tail_->wDomain && GuidEqual(voice, tail_->VoiceGuid)) return true;
    return NewSegment(at, voice, segDomain);
}

void MarkupHandler::EndLastSegment(uint32_t end) {
    if (tail_ && end >= tail_->dwTextOffset) tail_->dwTextLen = end - tail_->dwTextOffset;
}

bool MarkupHandler::SpeakEnd(uint32_t t, uint32_t u) {
    if (!EndItem(t, u, INSERT_SPEAK, INSERT_END)) return false;
    EndLastSegment(u);
    return true;
}

void MarkupHandler::PushElement(int32_t code) {
    // A copy, so wishes written into the new entry leave the parent's untouched.
    ElementEntry entry = Top();
    entry.code = code;
    stack_.push_back(std::move(entry));
}

bool MarkupHandler::EmphasisStart(const XmlAttributes &atts, uint32_t t, uint32_t u) {
    int32_t level = 1;
    // The result is ignored: a level word missing from the table is no error, and the item is
    // still appended.
    LookupWord(kEmphasisWords, atts.Value("level"), &level);
    return Item(t, u, INSERT_EMPHASIS, static_cast<uint32_t>(level));
}

bool MarkupHandler::ProsodyStart(const ProsodyValues &next, uint32_t from, uint32_t to) {
    const ProsodyValues cur = prosody_.back();
    bool any = false;
    // Going from 5/5/5 to 7/5/3 appends a pitch item of 7 and a volume item of 3, and none for
    // speed.
    if (next.pitch != cur.pitch) any = true, Item(from, to, INSERT_PITCH, static_cast<uint32_t>(next.pitch));
    if (next.speed != cur.speed) any = true, Item(from, to, INSERT_SPEED, static_cast<uint32_t>(next.speed));
    if (next.volume != cur.volume) any = true, Item(from, to, INSERT_VOLUME, static_cast<uint32_t>(next.volume));
    if (!any) Item(from, to, INSERT_SKIP, SKIP_CONTENT);
    prosody_.push_back(next);
    // Item results are not checked one by one, because outOfMemory_ stays set once an append
    // fails. The push happens either way, which keeps starts and ends paired.
    return !outOfMemory_;
}

bool MarkupHandler::ProsodyEnd(uint32_t from, uint32_t to, bool skipWhenNone, bool *changed) {
    const ProsodyValues popped = prosody_.back();
    // The bottom entry is never popped. An end without a start compares it with itself and
    // restores nothing.
    if (prosody_.size() > 1) prosody_.pop_back();
    const ProsodyValues &top = prosody_.back();
    bool any = false;
    if (popped.pitch != top.pitch) any = true, Item(from, to, INSERT_PITCH, static_cast<uint32_t>(top.pitch));
    if (popped.speed != top.speed) any = true, Item(from, to, INSERT_SPEED, static_cast<uint32_t>(top.speed));
    if (popped.volume != top.volume) any = true, Item(from, to, INSERT_VOLUME, static_cast<uint32_t>(top.volume));
    if (!any && skipWhenNone) Item(from, to, INSERT_SKIP, SKIP_CONTENT);
    if (changed) *changed = any;
    return !outOfMemory_;
}

ProsodyValues MarkupHandler::ReadProsody(const XmlAttributes &atts, const ProsodyWords &words) const {
    // Starting from the current values means a missing or unreadable attribute inherits its
    // setting.
    ProsodyValues v = CurrentProsody();
    auto read = [&](const char *attribute, const WordValue *table, const uint64_t *thresholds, int32_t *out) {
        const char *value = atts.Value(attribute);
        if (!value) return;
        int32_t n = 0;
        // The word table goes first, then the letter form, then numbers. "L7" gives 7; "L12" is
        // refused because a third character follows.
        if (LookupWord(table, value, &n)) {
            *out = n;
        } else if (words.letterForm && (value[0] == 'L' || value[0] == 'l') && value[1] >= '0' && value[1] <= '9' &&
                   value[2] == 0) {
            *out = value[1] - '0';
        } else if (thresholds && NumericSetting(value, thresholds, &n)) {
            *out = n;
        }
    };
    // Without thresholds a numeric pitch is ignored.
    read("pitch", words.pitch, nullptr, &v.pitch);
    // A rate of "1.25" is 1250000 millionths; the first threshold not below it is 1350000, so the
    // setting is 8.
    read("rate", words.rate, kRateThresholds, &v.speed);
    read("volume", words.volume, kVolumeThresholds, &v.volume);
    return v;
}

uint32_t MarkupHandler::BreakPause(const XmlAttributes &atts, const WordValue *strengths, bool timeWords) {
    constexpr uint32_t kDefaultPause = 1000, kLongestPause = 60000;
    uint64_t pause = kDefaultPause;
    const char *time = atts.Value("time");
    uint64_t n = 0;
    const char *unit = nullptr;
    int32_t word = 0;
    // A numeric time shuts out strength even when its unit is unknown: "2.5s" reads 2 with the
    // unit ".5s", matches neither and stays at 1000.
    if (time && LeadingNumber(time, &n, &unit)) {
        if (EqualsIgnoreCase(unit, "ms"))
            pause = n;
        else if (EqualsIgnoreCase(unit, "s"))
            pause = n > UINT64_MAX / 1000 ? UINT64_MAX : n * 1000;
    } else if (time && timeWords) {
        if (LookupWord(strengths, time, &word)) pause = static_cast<uint64_t>(word);
    } else if (LookupWord(strengths, atts.Value("strength"), &word)) {
        pause = static_cast<uint64_t>(word);
    }
    // "60s" is kept as 60000, while "90s" becomes 0 rather than being cut to the limit. A seconds
    // value too large to multiply is held at UINT64_MAX and so also ends as 0.
    return pause > kLongestPause ? 0 : static_cast<uint32_t>(pause);
}

bool MarkupHandler::ReadVoiceWishes(const XmlAttributes &atts, bool withDomain, bool *given) {
    ElementEntry &e = Top();
    const char *lang = atts.Value("xml:lang");
    const char *gender = atts.Value("gender");
    const char *age = atts.Value("age");
    const char *variant = atts.Value("variant");
    const char *name = atts.Value("name");
    *given = lang || gender || age || variant || name;
    if (lang) {
        const int32_t v = LanguageValueByTag(catalogue_, lang);
        // An unknown tag keeps the language inherited from the parent.
        if (v != -1) e.language = v;
    }
    int32_t n = 0;
    if (LookupWord(kGenderWords, gender, &n)) e.gender = n;
    uint64_t number = 0;
    const char *rest = nullptr;
    // Age "30" falls under the bound 59 and gives class 3.
    if (LeadingNumber(age, &number, &rest)) e.ageClass = AgeClassOf(number);
    // Variant 0 is ignored, and larger numbers are capped so the cast cannot overflow.
    if (LeadingNumber(variant, &number, &rest) && number > 0)
        e.variant = number > INT32_MAX ? INT32_MAX : static_cast<int32_t>(number);
    // An empty name counts as given but keeps the inherited names; one made only of spaces
    // replaces them with an empty list.
    if (name && *name) {
        std::vector<std::string> names;
        for (const char *p = name; *p;) {
            while (*p == ' ') ++p;
            const char *q = p;
            while (*q && *q != ' ') ++q;
            if (q > p) names.emplace_back(p, static_cast<size_t>(q - p));
            p = q;
        }
        nameLists_.push_back(std::move(names));
        // Lists are only ever added, so indexes held by stack entries and cached resolutions stay
        // valid.
        e.names = static_cast<uint32_t>(nameLists_.size() - 1);
    }
    // Judged on the whole entry, inherited wishes included, so a voice element without attributes
    // can still ask for resolution.
    bool asks = e.language != -1 || e.gender != -1 || e.ageClass != -1 || e.variant > 0;
    if (withDomain) {
        const char *domain = atts.Value("domain");
        const int32_t d = domain ? DomainValueByEnglishName(catalogue_, domain) : -1;
        if (d != -1) e.domain = d;
        asks = asks || e.domain != -1;
    }
    return asks || !NamesOf(e).empty();
}

int32_t RunMarkupHandler(MarkupHandler &handler, const char *buf, uint32_t len, int32_t codePage,
                         TextSegment **ppFirst) {
    *ppFirst = nullptr;
    const int32_t rc = ParseXmlDocument(buf, len, codePage, handler);
    // Checked before rc, so running out of memory is not reported as whatever code the parser
    // returned. On each failure path the handler still owns any segments left and frees them.
    if (handler.outOfMemory()) return ERR_MEMORY;
    if (rc != ERR_NONE) return rc;
    TextSegment *first = handler.TakeSegments();
    // A parse that succeeds without starting a segment counts as a markup failure.
    if (!first) return ERR_MARKUP;
    *ppFirst = first;
    return ERR_NONE;
}

}  // namespace vela
