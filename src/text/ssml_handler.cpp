// The SSML handler: element table and content model, the start and end
// step of each element, and the refusals with their messages.
#include "text/ssml_handler.h"

#include <cstring>

#include "catalogue/catalogue.h"
#include "log/log_message.h"

namespace vela {
namespace {

// Checks each SSML element against a table of permitted children and marks its tags with insert
// items. startElement pushes a copy of the parent's entry, so settings pass inward, and then runs
// the element's start step. endElement pops that entry before the end step, so whatever is
// resolved there uses the outer settings again. Content of metadata bypasses all of this until the
// matching end tag. A violation adds an error message and makes the callback return false.
enum SsmlCode : int32_t {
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
    kDocument,  // below the document element
};

// Child sets hold one bit for each element code within 32 bits, so a new code has to fit that
// width.
constexpr uint32_t kInline = ElementBit(kSayAs) | ElementBit(kPhoneme) | ElementBit(kSub) | ElementBit(kVoice) |
                             ElementBit(kEmphasis) | ElementBit(kBreak) | ElementBit(kProsody) | ElementBit(kAudio) |
                             ElementBit(kMark);
// Not used for p, which may hold s and inline elements but not another p.
constexpr uint32_t kBlocks = ElementBit(kP) | ElementBit(kS) | kInline;
// metadata admits anything: its content is ignored.
constexpr uint32_t kAnything = 0xFFFFFFFFu;

// Indexed by code.
constexpr ElementRule kSsmlElements[] = {
    {"speak", kSpeak, ElementBit(kLexicon) | ElementBit(kMeta) | ElementBit(kMetadata) | kBlocks},
    {"lexicon", kLexicon, 0},
    {"meta", kMeta, 0},
    {"metadata", kMetadata, kAnything},
    {"p", kP, ElementBit(kS) | kInline},
    {"s", kS, kInline},
    {"say-as", kSayAs, 0},
    {"phoneme", kPhoneme, 0},
    {"sub", kSub, 0},
    {"voice", kVoice, kBlocks},
    {"emphasis", kEmphasis, kInline},
    {"break", kBreak, 0},
    {"prosody", kProsody, kBlocks},
    {"audio", kAudio, kBlocks | ElementBit(kDesc)},
    {"mark", kMark, 0},
    {"desc", kDesc, 0},
};
// With speak as the sole child, any other known element at the top is refused as an unexpected sub
// element.
constexpr uint32_t kDocumentChildren = ElementBit(kSpeak);

constexpr ProsodyWords kSsmlProsody = {kSsmlPitchWords, kSsmlRateWords, kSsmlVolumeWords, false};

// Names are never empty: the first two bytes decide before strcmp does.
const ElementRule *FindElement(const char *name) {
    // Names are compared with case, as in XML. For a one-letter name the second byte is the
    // terminator, which already separates "p" from "phoneme".
    for (const ElementRule &r : kSsmlElements)
        if (r.name[0] == name[0] && r.name[1] == name[1] && strcmp(r.name, name) == 0) return &r;
    return nullptr;
}

uint32_t ChildrenOf(int32_t code) {
    // The code is used directly as an index, so the rows of kSsmlElements must stay in the order
    // of the enum, with kDocument one past the last row.
    if (code >= 0 && code < kDocument) return kSsmlElements[code].children;
    return code == kDocument ? kDocumentChildren : 0;
}

const char *NameOf(int32_t code) { return code >= 0 && code < kDocument ? kSsmlElements[code].name : ""; }

}  // namespace

CSaxSsmlHandler::CSaxSsmlHandler(const VelaConfig &config) : MarkupHandler(config, kDocument) {}

void CSaxSsmlHandler::LoggedError(const std::string &message) {
    AddError({message.c_str()});
    LogMessage(1, "%s\n", message.c_str());
}

// Returning null has already recorded the error, so callers just return false.
const char *CSaxSsmlHandler::Required(const XmlAttributes &atts, const char *attribute, const char *element) {
    const char *value = atts.Value(attribute);
    if (!value) LoggedError(std::string(attribute) + " is required in <" + element + ">");
    return value;
}

bool CSaxSsmlHandler::startElement(const char *qname, const XmlAttributes &atts, uint32_t t, uint32_t u) {
    // Inside metadata nothing is looked up or pushed, so unknown elements pass. Nested metadata is
    // counted because its end tag looks the same as the one that closes the outer element.
    if (Top().code == kMetadata) {
        if (strcmp(qname, "metadata") == 0) ++nestedMetadata_;
        return true;
    }
    const ElementRule *rule = FindElement(qname);
    if (!rule) {
        AddError({"Unsupported element <", qname, ">"});
        return false;
    }
    if ((ChildrenOf(Top().code) & ElementBit(rule->code)) == 0) {
        AddError({"Unexpected sub element <", qname, ">"});
        return false;
    }
    // The new entry starts as a copy of the enclosing one. It is pushed before StartStep, so
    // changes the step makes through Top() apply to this element and its children and vanish when
    // it is popped.
    ElementEntry entry = Top();
    entry.code = rule->code;
    stack_.push_back(std::move(entry));
    // The step comes before the gap call; for speak it is also what starts the first segment.
    if (!StartStep(rule->code, atts, t, u)) return false;
    return SkipGapTo(t, u);
}

bool CSaxSsmlHandler::characters(uint32_t a, uint32_t b) {
    const int32_t code = Top().code;
    if (code == kMetadata) return true;
    if (!SkipGapTo(a, b)) return false;
    switch (code) {
    case kLexicon:
    case kMeta:
    case kBreak:
    // Any run of text is refused here, whatever characters it holds.
    case kMark: AddError({"The <", NameOf(code), "> element is an empty element"}); return false;
    // The text inside phoneme is marked with value 3, the same value its end tag gets, while the
    // start tag carries the alphabet.
    case kPhoneme: return Item(a, b, INSERT_PHONEME, 3);
    case kDesc: return Item(a, b, INSERT_SKIP, 0);
    // Text of the other elements gets no item and is left as it is.
    default: return true;
    }
}

bool CSaxSsmlHandler::endElement(const char *qname, uint32_t t, uint32_t u) {
    if (Top().code == kMetadata) {
        if (strcmp(qname, "metadata") != 0) return true;
        // For metadata within metadata, the first end tag lowers the count from 1 to 0 and
        // returns; the second finds 0 and goes on to close the outer element.
        if (nestedMetadata_ > 0) {
            --nestedMetadata_;
            return true;
        }
    }
    if (!SkipGapTo(t, u)) return false;
    // The bottom kDocument entry is kept, so Top() still has an entry after the last end tag.
    if (stack_.size() > 1) stack_.pop_back();
    const ElementRule *rule = FindElement(qname);
    if (!rule) return u > t ? Item(t, u, INSERT_UNKNOWN, 1) : true;
    return EndStep(rule->code, t, u);
}

bool CSaxSsmlHandler::VoiceStart(const XmlAttributes &atts, uint32_t t, uint32_t u) {
    bool given = false;
    // Resolve runs only when ReadVoiceWishes returns true; otherwise the element just adds its
    // item. Resolving first lets the item go into any segment started at t.
    if (ReadVoiceWishes(atts, false, &given) && !Resolve(t)) return false;
    return Item(t, u, INSERT_VOICE, 0);
}

bool CSaxSsmlHandler::StartStep(int32_t code, const XmlAttributes &atts, uint32_t t, uint32_t u) {
    const char *element = NameOf(code);
    switch (code) {
    case kSpeak: {
        const char *version = Required(atts, "version", element);
        if (!version) return false;
        if (!EqualsIgnoreCase(version, "1.0")) {
            AddError({"Unsupported SSML version"});
            LogMessage(1, "Unsupported SSML version=\"%s\"\n", version);
            return false;
        }
        const char *lang = Required(atts, "xml:lang", element);
        if (!lang) return false;
        // The language is put on the entry before the first segment is started, and the segment
        // must exist before the speak item can be appended, hence the order below.
        Top().language = LanguageValueByTag(catalogue_, lang);
        return StartFirstSegment(t) && Item(t, u, INSERT_SPEAK, 0);
    }
    case kLexicon: return Required(atts, "uri", element) && Item(t, u, INSERT_LEXICON, 0);
    case kMeta:
        // One of the two names is enough; content is then required in either case.
        if (!atts.Value("name") && !atts.Value("http-equiv")) {
            LoggedError("Either a name http-equiv is required in <meta>");
            return false;
        }
        return Required(atts, "content", element) && Item(t, u, INSERT_META, 0);
    case kMetadata: return Item(t, u, INSERT_METADATA, 0);
    case kP:
    case kS: {
        // The language is optional here. Without it the inherited one stays and nothing is
        // resolved at the start tag.
        if (const char *lang = atts.Value("xml:lang")) {
            Top().language = LanguageValueByTag(catalogue_, lang);
            if (!Resolve(t)) return false;
        }
        return Item(t, u, code == kP ? INSERT_PARAGRAPH : INSERT_SENTENCE, 0);
    }
    case kSayAs: {
        const char *interpretAs = Required(atts, "interpret-as", element);
        if (!interpretAs) return false;
        // "date" with format "mdy" gives 22. An unknown pair is not an error: it gives 100, the
        // value the end tag uses as well.
        return Item(t, u, INSERT_SAYAS, static_cast<uint32_t>(SayAsClass(interpretAs, atts.Value("format"))));
    }
    case kPhoneme: {
        if (!Required(atts, "ph", element)) return false;
        // Stays 0, the value of "ipa", when the attribute is missing or its word is unknown.
        int32_t alphabet = 0;
        LookupWord(kAlphabetWords, atts.Value("alphabet"), &alphabet);
        return ItemWithArgument(t, u, INSERT_PHONEME, static_cast<uint32_t>(alphabet), atts, "ph");
    }
    case kSub: return Required(atts, "alias", element) && ItemWithArgument(t, u, INSERT_SUB, 0, atts, "alias");
    case kVoice: return VoiceStart(atts, t, u);
    case kEmphasis: {
        // A missing or unknown level counts as "Moderate", which is 1 in the table.
        int32_t level = 1;
        LookupWord(kEmphasisWords, atts.Value("level"), &level);
        return Item(t, u, INSERT_EMPHASIS, static_cast<uint32_t>(level));
    }
    case kBreak: return Item(t, u, INSERT_PAUSE, BreakPause(atts, kSsmlStrengthWords, false));
    case kProsody: return ProsodyStart(ReadProsody(atts, kSsmlProsody), t, u);
    case kAudio: return Required(atts, "src", element) && ItemWithArgument(t, u, INSERT_AUDIO, 0, atts, "src");
    case kMark: return Required(atts, "name", element) && ItemWithArgument(t, u, INSERT_MARK, 0, atts, "name");
    case kDesc: return Item(t, u, INSERT_SKIP, 0);
    default: return false;
    }
}

bool CSaxSsmlHandler::EndStep(int32_t code, uint32_t t, uint32_t u) {
    const bool span = u > t;
    // End items appended only when the end tag has text of its own.
    auto item = [&](uint16_t kind, uint32_t value) { return span ? Item(t, u, kind, value) : true; };
    // Start and end tags mostly share an item kind and differ in value: speak, lexicon, meta, p,
    // s, sub, voice and audio use 0 at the start and 1 at the end.
    switch (code) {
    case kSpeak:
        // The item goes in before the last segment is ended at u.
        if (!item(INSERT_SPEAK, 1)) return false;
        EndLastSegment(u);
        return true;
    case kLexicon: return item(INSERT_LEXICON, 1);
    case kMeta: return item(INSERT_META, 1);
    // Unlike its neighbours, metadata carries 0 at both ends.
    case kMetadata: return item(INSERT_METADATA, 0);
    case kP:
    // The end item comes first so that it stays with the segment being left. item also returns
    // true when it appends nothing, so Resolve still runs for an end without text of its own and
    // brings back the parent's language.
    case kS: return item(code == kP ? INSERT_PARAGRAPH : INSERT_SENTENCE, 1) && Resolve(u);
    case kSayAs: return item(INSERT_SAYAS, 100);
    case kPhoneme: return item(INSERT_PHONEME, 3);
    case kSub: return item(INSERT_SUB, 1);
    // As for p and s: the inner entry is already popped, so this resolves the voice of the
    // enclosing element.
    case kVoice: return item(INSERT_VOICE, 1) && Resolve(u);
    // 10 lies outside the levels 0 to 3 of kEmphasisWords, so an end cannot be taken for a start.
    case kEmphasis: return item(INSERT_EMPHASIS, 10);
    case kBreak: return item(INSERT_PAUSE, 0);
    // The last four append their item in every case.
    case kProsody: return ProsodyEnd(t, u, true, nullptr);
    case kAudio: return Item(t, u, INSERT_AUDIO, 1);
    // The end of a mark is a skip item, so INSERT_MARK appears once for each mark element, at its
    // start tag.
    case kMark: return Item(t, u, INSERT_SKIP, 1);
    case kDesc: return Item(t, u, INSERT_SKIP, 1);
    default: return true;
    }
}

}  // namespace vela
