// The SSML handler: element table and content model, the start and end
// step of each element, and the refusals with their messages.
#include "text/ssml_handler.h"

#include <cstring>

#include "catalogue/catalogue.h"
#include "log/log_message.h"

namespace vela {
namespace {

using namespace ssml_code;
// One past the last table code, so the stack entry below the root cannot be mistaken for an
// element. It is not a valid table index.
constexpr int32_t kDocument = kCount;  // below the document element

// Leaves out p and s, so a sentence cannot directly hold a paragraph or another sentence.
constexpr uint32_t kInline = ElementBit(kSayAs) | ElementBit(kPhoneme) | ElementBit(kSub) | ElementBit(kVoice) |
                             ElementBit(kEmphasis) | ElementBit(kBreak) | ElementBit(kProsody) | ElementBit(kAudio) |
                             ElementBit(kMark);
// Only the direct parent is checked against these sets, so s, then voice, then p is accepted: s
// admits voice, and voice admits p.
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
constexpr uint32_t kDocumentChildren = ElementBit(kSpeak);

constexpr ProsodyWords kSsmlProsody = {kSsmlPitchWords, kSsmlRateWords, kSsmlVolumeWords, false};

const ElementRule *FindElement(const char *name) { return FindElementRule(kSsmlElements, name); }

// The range test keeps kDocument and other codes without a row away from the table. A code that is
// neither a row nor kDocument gets 0, which admits no child.
uint32_t ChildrenOf(int32_t code) {
    if (code >= 0 && code < kDocument) return kSsmlElements[code].children;
    return code == kDocument ? kDocumentChildren : 0;
}

const char *NameOf(int32_t code) { return ElementName(kSsmlElements, code); }

}  // namespace

CSaxSsmlHandler::CSaxSsmlHandler(const VelaConfig &config) : MarkupHandler(config, kDocument) {}

// The message goes to the log as an argument of "%s", so a percent sign inside it is not read as a
// format.
void CSaxSsmlHandler::LoggedError(const std::string &message) {
    AddError({message.c_str()});
    LogMessage(kLogError, "%s\n", message.c_str());
}

// Only a null value counts as missing. Callers chain the result with && or test it, so a missing
// attribute makes the start step return false and the document fails.
const char *CSaxSsmlHandler::Required(const XmlAttributes &atts, const char *attribute, const char *element) {
    const char *value = atts.Value(attribute);
    if (!value) LoggedError(std::string(attribute) + " is required in <" + element + ">");
    return value;
}

// Unknown or misplaced elements are refused before anything is pushed. The push comes before
// StartStep because the steps store the language in Top(), which must be the new element's entry.
// The gap call comes last because for the root it is the step that starts the first segment.
bool CSaxSsmlHandler::startElement(const char *qname, const XmlAttributes &atts, uint32_t t, uint32_t u) {
    // Elements inside metadata are neither checked nor pushed, so Top() stays kMetadata until the
    // matching end tag. Only nested metadata tags are counted, because their end tags would
    // otherwise look like the outer one's.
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
    PushElement(rule->code);
    if (!StartStep(rule->code, atts, t, u)) return false;
    return SkipGapTo(t, u);
}

// Text in metadata returns before SkipGapTo, which leaves the whole content to the gap call made
// at the closing metadata tag. Other runs cover the markup before them first, then add an item of
// their own only in phoneme and desc.
bool CSaxSsmlHandler::characters(uint32_t a, uint32_t b) {
    const int32_t code = Top().code;
    if (code == kMetadata) return true;
    if (!SkipGapTo(a, b)) return false;
    switch (code) {
    case kLexicon:
    case kMeta:
    case kBreak:
    // The run is not examined, so even one made of blanks fails the document.
    case kMark: AddError({"The <", NameOf(code), "> element is an empty element"}); return false;
    case kPhoneme: return Item(a, b, INSERT_PHONEME, INSERT_PHONEME_CONTENT);
    case kDesc: return Item(a, b, INSERT_SKIP, SKIP_CONTENT);
    default: return true;
    }
}

// For metadata inside metadata, the inner start raises the counter to 1, the inner end lowers it
// to 0 and returns, and the outer end finds 0 and goes on to be popped.
bool CSaxSsmlHandler::endElement(const char *qname, uint32_t t, uint32_t u) {
    if (Top().code == kMetadata) {
        if (strcmp(qname, "metadata") != 0) return true;
        if (nestedMetadata_ > 0) {
            --nestedMetadata_;
            return true;
        }
    }
    if (!SkipGapTo(t, u)) return false;
    // The bottom entry stays, so Top() remains valid after the root closes. The pop must come
    // before EndStep, whose Resolve(u) has to work from the parent's language and voice wishes,
    // not those of the element just closed.
    if (stack_.size() > 1) stack_.pop_back();
    const ElementRule *rule = FindElement(qname);
    if (!rule) return EndItem(t, u, INSERT_UNKNOWN, INSERT_END);
    return EndStep(rule->code, t, u);
}

// Resolve runs before the item is appended, so when the voice changes at t the tag's item belongs
// to the segment starting there.
bool CSaxSsmlHandler::VoiceStart(const XmlAttributes &atts, uint32_t t, uint32_t u) {
    bool given = false;
    if (ReadVoiceWishes(atts, false, &given) && !Resolve(t)) return false;
    return Item(t, u, INSERT_VOICE, INSERT_START);
}

// A false result fails the document. Attributes are checked before the item is appended, so a
// refused element leaves no item of its own.
bool CSaxSsmlHandler::StartStep(int32_t code, const XmlAttributes &atts, uint32_t t, uint32_t u) {
    const char *element = NameOf(code);
    switch (code) {
    case kSpeak: {
        const char *version = Required(atts, "version", element);
        if (!version) return false;
        // The comparison is with the whole string: "1.1" and "1" are both refused.
        if (!EqualsIgnoreCase(version, "1.0")) {
            AddError({"Unsupported SSML version"});
            LogMessage(kLogError, "Unsupported SSML version=\"%s\"\n", version);
            return false;
        }
        const char *lang = Required(atts, "xml:lang", element);
        if (!lang) return false;
        // Must be set before StartFirstSegment, so that the first segment is started with the
        // document's language in place.
        Top().language = LanguageValueByTag(catalogue_, lang);
        return StartFirstSegment(t) && Item(t, u, INSERT_SPEAK, INSERT_START);
    }
    case kLexicon: return Required(atts, "uri", element) && Item(t, u, INSERT_LEXICON, INSERT_START);
    case kMeta:
        if (!atts.Value("name") && !atts.Value("http-equiv")) {
            LoggedError("Either a name http-equiv is required in <meta>");
            return false;
        }
        return Required(atts, "content", element) && Item(t, u, INSERT_META, INSERT_START);
    case kMetadata: return Item(t, u, INSERT_METADATA, 0);
    case kP:
    case kS: {
        // Optional here, unlike on speak. Without it the entry's language is left as pushed and no
        // new voice is looked for.
        if (const char *lang = atts.Value("xml:lang")) {
            Top().language = LanguageValueByTag(catalogue_, lang);
            if (!Resolve(t)) return false;
        }
        return Item(t, u, code == kP ? INSERT_PARAGRAPH : INSERT_SENTENCE, INSERT_START);
    }
    case kSayAs: {
        const char *interpretAs = Required(atts, "interpret-as", element);
        if (!interpretAs) return false;
        return Item(t, u, INSERT_SAYAS, static_cast<uint32_t>(SayAsClass(interpretAs, atts.Value("format"))));
    }
    case kPhoneme: {
        if (!Required(atts, "ph", element)) return false;
        int32_t alphabet = 0;
        // The result is not tested, so an unlisted alphabet does not fail the document.
        LookupWord(kAlphabetWords, atts.Value("alphabet"), &alphabet);
        return ItemWithArgument(t, u, INSERT_PHONEME, static_cast<uint32_t>(alphabet), atts, "ph");
    }
    case kSub:
        return Required(atts, "alias", element) && ItemWithArgument(t, u, INSERT_SUB, INSERT_START, atts, "alias");
    case kVoice: return VoiceStart(atts, t, u);
    case kEmphasis: return EmphasisStart(atts, t, u);
    case kBreak: return Item(t, u, INSERT_PAUSE, BreakPause(atts, kSsmlStrengthWords, false));
    case kProsody: return ProsodyStart(ReadProsody(atts, kSsmlProsody), t, u);
    case kAudio:
        return Required(atts, "src", element) && ItemWithArgument(t, u, INSERT_AUDIO, INSERT_START, atts, "src");
    case kMark: return Required(atts, "name", element) && ItemWithArgument(t, u, INSERT_MARK, 0, atts, "name");
    case kDesc: return Item(t, u, INSERT_SKIP, SKIP_CONTENT);
    // Each table code has a case above. A row added to the table without a step here would make
    // its element fail the document.
    default: return false;
    }
}

// Runs after the element has been popped. Where the element could have changed the voice, the end
// item is appended first and Resolve(u) follows, so the end tag stays with the segment it closes
// and the parent's voice takes over just behind it.
bool CSaxSsmlHandler::EndStep(int32_t code, uint32_t t, uint32_t u) {
    // End items appended only when the end tag has text of its own.
    switch (code) {
    case kSpeak: return SpeakEnd(t, u);
    case kLexicon: return EndItem(t, u, INSERT_LEXICON, INSERT_END);
    case kMeta: return EndItem(t, u, INSERT_META, INSERT_END);
    case kMetadata: return EndItem(t, u, INSERT_METADATA, 0);
    case kP:
    case kS: return EndItem(t, u, code == kP ? INSERT_PARAGRAPH : INSERT_SENTENCE, INSERT_END) && Resolve(u);
    case kSayAs: return EndItem(t, u, INSERT_SAYAS, SAYAS_NONE);
    case kPhoneme: return EndItem(t, u, INSERT_PHONEME, INSERT_PHONEME_CONTENT);
    case kSub: return EndItem(t, u, INSERT_SUB, INSERT_END);
    case kVoice: return EndItem(t, u, INSERT_VOICE, INSERT_END) && Resolve(u);
    case kEmphasis: return EndItem(t, u, INSERT_EMPHASIS, INSERT_EMPHASIS_END);
    case kBreak: return EndItem(t, u, INSERT_PAUSE, 0);
    // The last four append their item in every case.
    case kProsody: return ProsodyEnd(t, u, true, nullptr);
    case kAudio: return Item(t, u, INSERT_AUDIO, INSERT_END);
    case kMark: return Item(t, u, INSERT_SKIP, SKIP_MARKUP);
    case kDesc: return Item(t, u, INSERT_SKIP, SKIP_MARKUP);
    default: return true;
    }
}

}  // namespace vela
