// The Tessel handler: its element table and content model, its start and
// end steps, and the recorded-but-accepted errors.
#include "text/tessel_handler.h"

#include "catalogue/catalogue.h"

namespace vela {
namespace {

using namespace ssml_code;
// The added codes continue the shared numbering, so one table and one kind of bit set serve both
// groups. Their order must match the rows of kTesselElements, and kDocument must stay last because
// kEvery is derived from it.
enum TesselCode : int32_t {
    kUnknown = -1,  // an element not in the table, read after the root
    kParagraph = kCount,
    kSentence,
    kSayAsShort,
    kDomain,
    kPunctuation,
    kBackAudio,
    kPhrase,
    kWord,
    kDocument,  // below the document element
};

constexpr uint32_t B(int32_t code) { return ElementBit(code); }
// One bit for each table code. The table has 24 rows, so kDocument is 24 and bits 0 to 23 are set.
// The shift needs kDocument to stay below 32.
constexpr uint32_t kEvery = (1u << kDocument) - 1;
// The narrowest set of those that hold elements: no paragraphs, sentences, phrases or words. The
// wider sets below are built from it, so an element added here is also admitted in phrases,
// sentences and paragraphs.
constexpr uint32_t kEmphasisSet = B(kSayAs) | B(kPhoneme) | B(kSub) | B(kVoice) | B(kEmphasis) | B(kBreak) |
                                  B(kProsody) | B(kAudio) | B(kMark) | B(kSayAsShort) | B(kDomain) | B(kPunctuation) |
                                  B(kBackAudio);
constexpr uint32_t kSentenceSet = kEmphasisSet | B(kPhrase) | B(kWord);
constexpr uint32_t kParagraphSet = kSentenceSet | B(kS) | B(kSentence);
// Takes out the root, the head elements and desc. What remains includes paragraphs and sentences,
// so a voice inside a sentence may hold a paragraph.
constexpr uint32_t kVoiceSet = kEvery & ~(B(kSpeak) | B(kLexicon) | B(kMeta) | B(kMetadata) | B(kDesc));
constexpr uint32_t kAudioSet = kVoiceSet | B(kDesc);

// Indexed by code.
constexpr ElementRule kTesselElements[] = {
    {"speak", kSpeak, kEvery & ~B(kSpeak)},
    {"lexicon", kLexicon, 0},
    {"meta", kMeta, 0},
    {"metadata", kMetadata, 0},
    {"p", kP, kParagraphSet},
    {"s", kS, kSentenceSet},
    {"say-as", kSayAs, 0},
    {"phoneme", kPhoneme, 0},
    {"sub", kSub, 0},
    {"voice", kVoice, kVoiceSet},
    {"emphasis", kEmphasis, kEmphasisSet},
    {"break", kBreak, 0},
    {"prosody", kProsody, kVoiceSet},
    {"audio", kAudio, kAudioSet},
    {"mark", kMark, 0},
    {"desc", kDesc, 0},
    {"paragraph", kParagraph, kParagraphSet},
    {"sentence", kSentence, kSentenceSet},
    {"sayas", kSayAsShort, 0},
    {"domain", kDomain, kVoiceSet},
    {"punctuation", kPunctuation, kVoiceSet},
    {"backaudio", kBackAudio, kAudioSet},
    {"phrase", kPhrase, kEmphasisSet | B(kWord)},
    {"word", kWord, kEmphasisSet},
};
constexpr uint32_t kDocumentChildren = B(kSpeak);

constexpr ProsodyWords kTesselProsody = {kTesselPitchWords, kTesselRateWords, kTesselVolumeWords, true};

// The cap keeps the volume within 0 to 100 before it is added to the repeat flag in a single item
// value.
constexpr uint32_t kDefaultBackAudioVolume = 50, kMaxBackAudioVolume = 100;

const ElementRule *FindElement(const char *name) { return FindElementRule(kTesselElements, name); }

// An unknown parent has no row, so it is tested before the table is indexed and admits everything.
// The child must be a table code, because kUnknown is negative and has no bit; startElement calls
// this only when a rule was found.
bool Admits(int32_t parent, int32_t child) {
    if (parent == kUnknown) return true;
    const uint32_t children = parent == kDocument ? kDocumentChildren : kTesselElements[parent].children;
    return (children & B(child)) != 0;
}

const char *NameOf(int32_t code) { return ElementName(kTesselElements, code); }

}  // namespace

CSaxTesselHandler::CSaxTesselHandler(const VelaConfig &config) : MarkupHandler(config, kDocument) {}

// Unlike a refusal, a null result does not stop the element: callers record the error here and
// still append their item.
const char *CSaxTesselHandler::Expected(const XmlAttributes &atts, const char *attribute, const char *element) {
    const char *value = atts.Value(attribute);
    if (!value) AddError({attribute, " is required attribute in <", element, ">"});
    return value;
}

// Errors are fatal only while no segment exists. An unlisted root fails the document, while the
// same element inside speak is recorded, pushed as kUnknown and marked with INSERT_UNKNOWN, and
// its own children are then admitted without an error.
bool CSaxTesselHandler::startElement(const char *qname, const XmlAttributes &atts, uint32_t t, uint32_t u) {
    const ElementRule *rule = FindElement(qname);
    int32_t code = rule ? rule->code : kUnknown;
    if (!rule) {
        AddError({"Unsupported element <", qname, ">"});
        if (!HasSegments()) return false;
    } else if (!Admits(Top().code, code)) {
        AddError({"Unexpected sub element <", qname, ">"});
        if (!HasSegments()) return false;
    }
    // Unknown and misplaced elements are pushed too, because endElement pops one entry for each
    // end tag. Leaving one out would make its end tag remove the parent's entry.
    PushElement(code);
    if (!StartStep(code, atts, t, u)) return false;
    return SkipGapTo(t, u);
}

// Text in an element that should be empty, such as break or mark, is not refused; it takes the
// default branch and gets no item of its own.
bool CSaxTesselHandler::characters(uint32_t a, uint32_t b) {
    if (!SkipGapTo(a, b)) return false;
    switch (Top().code) {
    case kPhoneme: return Item(a, b, INSERT_PHONEME, INSERT_PHONEME_CONTENT);
    case kDesc: return Item(a, b, INSERT_SKIP, SKIP_CONTENT);
    default: return true;
    }
}

// The pop comes before EndStep so that Resolve(u) there sees the parent's language, voice wishes
// and domain. The bottom entry is kept, so Top() stays valid.
bool CSaxTesselHandler::endElement(const char *qname, uint32_t t, uint32_t u) {
    if (!SkipGapTo(t, u)) return false;
    if (stack_.size() > 1) stack_.pop_back();
    const ElementRule *rule = FindElement(qname);
    return EndStep(rule ? rule->code : kUnknown, t, u);
}

// Missing or bad attributes are recorded and the element is still marked. A false result comes
// from a failed Resolve, segment start or item call, not from the attributes themselves.
bool CSaxTesselHandler::StartStep(int32_t code, const XmlAttributes &atts, uint32_t t, uint32_t u) {
    const char *element = NameOf(code);
    switch (code) {
    case kSpeak: {
        // Only the presence of the attribute is checked; its value is not compared with anything.
        Expected(atts, "version", element);
        const char *lang = Expected(atts, "xml:lang", element);
        if (lang) Top().language = LanguageValueByTag(catalogue_, lang);
        // A speak inside the document is read as a marker only: the list
        // already has its first segment.
        if (!HasSegments() && !StartFirstSegment(t)) return false;
        return Item(t, u, INSERT_SPEAK, INSERT_START);
    }
    case kP:
    case kS:
    case kParagraph:
    case kSentence: {
        // A missing xml:lang is recorded as an error, yet the paragraph or sentence item still
        // follows. When given, Resolve runs before the item, so the item falls into the segment
        // that a voice change starts at t.
        if (const char *lang = Expected(atts, "xml:lang", element)) {
            Top().language = LanguageValueByTag(catalogue_, lang);
            if (!Resolve(t)) return false;
        }
        const bool paragraph = code == kP || code == kParagraph;
        return Item(t, u, paragraph ? INSERT_PARAGRAPH : INSERT_SENTENCE, INSERT_START);
    }
    case kSayAs:
    case kSayAsShort: {
        // interpret-as takes precedence over type, and format is read only together with
        // interpret-as. An error is recorded only when both are absent, and the item is appended
        // in either case.
        int32_t readingClass = kNoReadingClass;
        if (const char *interpretAs = atts.Value("interpret-as"))
            readingClass = SayAsClass(interpretAs, atts.Value("format"));
        else if (const char *type = atts.Value("type"))
            LookupWord(kTesselTypeWords, type, &readingClass);
        else
            Expected(atts, "interpret-as", element);
        return Item(t, u, INSERT_SAYAS, static_cast<uint32_t>(readingClass));
    }
    case kPhoneme: {
        int32_t alphabet = 0;
        const char *value = atts.Value("alphabet");
        // A missing alphabet gives 0 without an error. An unlisted one is recorded, and the value
        // is set back to 0 so that nothing the lookup may have stored reaches the item.
        if (value && !LookupWord(kAlphabetWords, value, &alphabet)) {
            AddError({"Invalid attribute value of <", element, ">"});
            alphabet = 0;
        }
        Expected(atts, "ph", element);
        return ItemWithArgument(t, u, INSERT_PHONEME, static_cast<uint32_t>(alphabet), atts, "ph");
    }
    case kSub: Expected(atts, "alias", element); return ItemWithArgument(t, u, INSERT_SUB, INSERT_START, atts, "alias");
    case kVoice: {
        bool given = false;
        const bool resolve = ReadVoiceWishes(atts, true, &given);
        // A voice element without any usable wish is only recorded as an error; its start item is
        // still appended, which keeps it paired with the end item.
        if (!given) AddError({"Required attribute in <", element, ">"});
        if (resolve && !Resolve(t)) return false;
        return Item(t, u, INSERT_VOICE, INSERT_START);
    }
    case kEmphasis: return EmphasisStart(atts, t, u);
    case kBreak: return Item(t, u, INSERT_PAUSE, BreakPause(atts, kTesselStrengthWords, true));
    case kProsody: return ProsodyStart(ReadProsody(atts, kTesselProsody), t, u);
    case kAudio: Expected(atts, "src", element); return ItemWithArgument(t, u, INSERT_AUDIO, INSERT_START, atts, "src");
    case kMark: Expected(atts, "name", element); return ItemWithArgument(t, u, INSERT_MARK, 0, atts, "name");
    case kDesc: return Item(t, u, INSERT_SKIP, SKIP_CONTENT);
    case kDomain: {
        if (const char *name = Expected(atts, "name", element)) {
            const int32_t domain = DomainValueByEnglishName(catalogue_, name);
            // -1 means the catalogue has no domain of that name. The domain in force then stays,
            // no error is recorded, and the element is still marked by its start item.
            if (domain != -1) {
                Top().domain = domain;
                if (!Resolve(t)) return false;
            }
        }
        return Item(t, u, INSERT_DOMAIN, INSERT_START);
    }
    // The item value is itself the mode: "yes" gives 1 and any other word gives 0.
    case kPunctuation: return Item(t, u, INSERT_PUNC, EqualsIgnoreCase(atts.Value("speak_out"), "yes") ? 1 : 0);
    case kBackAudio: {
        // Repeating is the default; only "no" turns it off. The flag and the volume share one
        // value, so volume="250" is capped and goes out as INSERT_BACKAUDIO_REPEAT + 100, or as
        // plain 100 with repeat="no".
        const uint32_t repeat = EqualsIgnoreCase(atts.Value("repeat"), "no") ? 0 : INSERT_BACKAUDIO_REPEAT;
        uint64_t volume = kDefaultBackAudioVolume;
        const char *rest = nullptr;
        if (LeadingNumber(atts.Value("volume"), &volume, &rest) && volume > kMaxBackAudioVolume)
            volume = kMaxBackAudioVolume;
        return ItemWithArgument(t, u, INSERT_BACKAUDIO, repeat + static_cast<uint32_t>(volume), atts, "src");
    }
    case kPhrase: return Item(t, u, INSERT_PHRASE, INSERT_START);
    case kWord: return Item(t, u, INSERT_WORD, INSERT_START);
    default:  // lexicon, meta, metadata and unknown elements
        return Item(t, u, INSERT_UNKNOWN, INSERT_START);
    }
}

// The element is already popped here. Paragraph, sentence, voice and domain ends append their item
// before Resolve(u), so the item closes the old segment and the parent's settings apply from the
// end of the tag.
bool CSaxTesselHandler::EndStep(int32_t code, uint32_t t, uint32_t u) {
    // Every end item needs an end tag with text of its own.
    switch (code) {
    case kSpeak: return SpeakEnd(t, u);
    case kP:
    case kParagraph: return EndItem(t, u, INSERT_PARAGRAPH, INSERT_END) && Resolve(u);
    case kS:
    case kSentence: return EndItem(t, u, INSERT_SENTENCE, INSERT_END) && Resolve(u);
    case kSayAs:
    case kSayAsShort: return EndItem(t, u, INSERT_SAYAS, SAYAS_NONE);
    case kPhoneme: return EndItem(t, u, INSERT_PHONEME, INSERT_PHONEME_CONTENT);
    case kSub: return EndItem(t, u, INSERT_SUB, INSERT_END);
    case kVoice: return EndItem(t, u, INSERT_VOICE, INSERT_END) && Resolve(u);
    case kEmphasis: return EndItem(t, u, INSERT_EMPHASIS, INSERT_EMPHASIS_END);
    case kBreak: return EndItem(t, u, INSERT_PAUSE, 0);
    case kProsody: return ProsodyEnd(t, u, false, nullptr) && EndItem(t, u, INSERT_SKIP, SKIP_CONTENT);
    case kAudio: return EndItem(t, u, INSERT_AUDIO, INSERT_END);
    case kMark:
    case kDesc: return EndItem(t, u, INSERT_SKIP, SKIP_MARKUP);
    case kDomain: return EndItem(t, u, INSERT_DOMAIN, INSERT_END) && Resolve(u);
    // Punctuation has no separate end marker: the start value is a mode, so the end item carries
    // the mode held in working_ instead.
    case kPunctuation: return EndItem(t, u, INSERT_PUNC, static_cast<uint32_t>(working_.nPuncMode));
    case kBackAudio: return EndItem(t, u, INSERT_BACKAUDIO, INSERT_BACKAUDIO_END);
    case kPhrase: return EndItem(t, u, INSERT_PHRASE, INSERT_END);
    case kWord: return EndItem(t, u, INSERT_WORD, INSERT_END);
    default:  // lexicon, meta, metadata and unknown elements
        return EndItem(t, u, INSERT_UNKNOWN, INSERT_END);
    }
}

}  // namespace vela
