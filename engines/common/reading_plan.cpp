// From a segment to steps. The segment's characters are walked in order;
// before each character the insert items that stand at or before it are
// applied. Item spans (tags, markup, skipped content) are never spoken.
// Text is gathered into clauses that end at sentence punctuation, at a line
// end, before every item that changes something, and at commas once a clause
// is long, so that a session synthesises a clause at a time.
//
// Items and what they do here:
//   reset         settings back to the segment's Config
//   pitch/speed/volume, punc/digit/eng   the settings of the following text
//   pause         exact silence (at most 60 s)
//   mark          a mark record at this place
//   audio         the named audio item; an SSML audio element's content is
//                 read only when the item is missing
//   backaudio     background audio from here to its end item
//   say-as        letters/spell-out and English spelling read character by
//                 character, digits and telephone numbers digit by digit,
//                 dates with their separators as pauses; other classes as is
//   sub           its alias instead of its content
//   phoneme       "py" strings are read by the voice (the Mandarin voice
//                 reads pinyin with tone digits); "ipa" content is read as is
//   read=         read as is: the tag is dropped, the text around it read
//   emphasis      strong: louder and slower; moderate: louder; reduced: softer
//   paragraph, sentence, phrase   clause boundaries
//   eng           0 and 3: Latin words in a voice of another script are read
//                 by an English voice; 1: by the voice itself; 2: spelled
#include "reading_plan.h"

#include <algorithm>
#include <deque>

#include <vela/vela_audio.h>

#include "text_decoder.h"

namespace vela_engine_common {
namespace {

// An offset that is none: dwArgPos of an item without a string argument,
// or no backslash to skip.
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
constexpr uint32_t kMaxPauseMs = 60000;
// A clause this long (in characters) also ends at a comma.
constexpr size_t kLongClause = 200;

// The 0..9 setting each level item changes.
struct LevelItem {
    uint16_t kind;
    int Prosody::*field;
};
constexpr LevelItem kLevelItems[] = {{INSERT_DIGIT, &Prosody::digit},
                                     {INSERT_ENG, &Prosody::eng},
                                     {INSERT_VOLUME, &Prosody::volume},
                                     {INSERT_PITCH, &Prosody::pitch},
                                     {INSERT_SPEED, &Prosody::speed}};

int Prosody::*LevelField(uint16_t kind) {
    for (const LevelItem &l : kLevelItems)
        if (l.kind == kind) return l.field;
    return nullptr;
}

bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == 0x3000 || c == 0xA0; }
bool IsLineEnd(char32_t c) { return c == '\n'; }
bool IsWideSentenceEnd(char32_t c) { return c == 0x3002 || c == 0xFF01 || c == 0xFF1F || c == 0xFF1B || c == 0x2026; }
bool IsAsciiSentenceEnd(char32_t c) { return c == '.' || c == '!' || c == '?' || c == ';'; }
bool IsComma(char32_t c) { return c == ',' || c == 0xFF0C || c == 0x3001 || c == ':' || c == 0xFF1A; }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsPunctuation(char32_t c) {
    return (c > ' ' && c < 0x7F && !IsDigit(c) && !((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) ||
           IsWideSentenceEnd(c) || IsComma(c);
}
bool IsLatin(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Letters of the CJK scripts (kana, hangul, ideographs), not their punctuation.
bool IsCjkLetter(char32_t c) {
    return (c >= 0x3040 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x2FFFF);
}

Prosody FromConfig(const VelaConfig &c) {
    Prosody p;
    p.pitch = Level(c.nPitch);
    p.speed = Level(c.nSpeed);
    p.volume = Level(c.nVolume);
    p.punc = c.nPuncMode == 1 ? 1 : 0;
    p.digit = c.nDigitMode;
    p.eng = c.nEngMode;
    return p;
}

}  // namespace

class ReadingPlan::Builder {
public:
    Builder(TextSegment &seg, ReadingRules rules)
        : seg_(seg),
          splitLatin_(rules.splitLatin),
          stopAfterFinalMark_(rules.stopAfterFinalMark),
          begin_(seg.dwTextOffset),
          end_(seg.dwTextOffset + seg.dwTextLen),
          record_(FromConfig(seg.Config)),
          cur_(FromConfig(seg.CurConfig)),
          decoder_(seg.pTextBase, begin_, seg.dwTextLen, seg.Config.nCodePage) {
        // The list is not sorted by position; a bound keeps a damaged list finite.
        size_t guard = 0;
        for (const InsertItem *it = seg_.pInsertList; it && guard < 1000000; it = it->pNext, ++guard)
            if (it->dwPos >= begin_ && it->dwPos <= end_) items_.push_back(it);
        std::stable_sort(items_.begin(), items_.end(),
                         [](const InsertItem *a, const InsertItem *b) { return a->dwPos < b->dwPos; });
        haveCur_ = decoder_.Next(&curChar_);
        haveNext_ = haveCur_ && decoder_.Next(&nextChar_);
    }

    bool Next(Step *out) {
        while (steps_.empty() && !finished_) Advance();
        if (steps_.empty()) return false;
        *out = std::move(steps_.front());
        steps_.pop_front();
        return true;
    }

    // One character of the text, with the items that stand before it; at
    // the end of the text the items after it and the last clause.
    void Advance() {
        if (!haveCur_) {
            while (nextItem_ < items_.size()) Apply(*items_[nextItem_++], end_);
            Flush(end_);
            WriteBack();
            finished_ = true;
            return;
        }
        while (nextItem_ < items_.size() && items_[nextItem_]->dwPos <= curChar_.pos)
            Apply(*items_[nextItem_++], curChar_.pos);
        Take(curChar_, haveNext_ ? nextChar_.pos : end_, haveNext_ ? nextChar_.code : U' ');
        curChar_ = nextChar_;
        haveCur_ = haveNext_;
        haveNext_ = haveCur_ && decoder_.Next(&nextChar_);
    }

    void WriteBack() {
        seg_.CurConfig.nPitch = static_cast<int16_t>(cur_.pitch);
        seg_.CurConfig.nSpeed = static_cast<int16_t>(cur_.speed);
        seg_.CurConfig.nVolume = static_cast<int16_t>(cur_.volume);
        seg_.CurConfig.nPuncMode = static_cast<int16_t>(cur_.punc);
        seg_.CurConfig.nDigitMode = static_cast<int16_t>(cur_.digit);
        seg_.CurConfig.nEngMode = static_cast<int16_t>(cur_.eng);
    }

private:
    // One character of the segment: spoken unless something hides it.
    void Take(const DecodedChar &ch, uint32_t after, char32_t following) {
        if (ch.pos < covered_ || (inAudio_ && audioFound_) || inSub_) {
            gap_ = true;
            return;
        }
        if (ch.pos == skipBackslash_ && ch.code == '\\') return;
        char32_t c = ch.code;
        if (c < 0x20 && !IsLineEnd(c)) c = ' ';
        if (c == 0xFFFD) c = ' ';
        if (IsLineEnd(c)) {
            Flush(after);
            return;
        }
        if (splitLatin_ && cur_.eng != 1) {
            const int script = IsLatin(c) ? 1 : IsCjkLetter(c) ? 0 : -1;
            if (script >= 0 && clauseScript_ >= 0 && script != clauseScript_) Flush(ch.pos);
            if (script >= 0) clauseScript_ = script;
        }
        if (gap_ && !IsSpace(c)) AddSpace(ch.pos);
        gap_ = false;
        AddChar(c, ch.pos);
        const bool sentenceEnd =
            IsWideSentenceEnd(c) || (IsAsciiSentenceEnd(c) && (IsSpace(following) || following > 0x7F));
        if (sentenceEnd || (IsComma(c) && chars_ >= kLongClause && (IsSpace(following) || following > 0x7F)))
            Flush(after);
    }

    void AddSpace(uint32_t pos) {
        if (!text_.empty() && text_.back() != ' ') Put(' ', pos);
    }

    // Adds a character as the current reading mode speaks it.
    void AddChar(char32_t c, uint32_t pos) {
        const bool spellLatin = readAs_ == ReadAs::Characters || (cur_.eng == 2 && IsLatin(c));
        const bool spellDigit =
            readAs_ == ReadAs::Characters || readAs_ == ReadAs::Digits || (cur_.digit == 2 && IsDigit(c));
        if (IsSpace(c)) {
            AddSpace(pos);
            return;
        }
        if ((spellLatin && !IsDigit(c)) || (spellDigit && IsDigit(c))) {
            AddSpace(pos);
            Put(c, pos);
            Put(' ', pos);
            return;
        }
        if (readAs_ == ReadAs::Digits && (c == '-' || c == '(' || c == ')' || c == '.' || c == '/')) {
            Put(',', pos);
            Put(' ', pos);
            return;
        }
        if (readAs_ == ReadAs::Date && (c == '-' || c == '/' || c == '.')) {
            Put(',', pos);
            Put(' ', pos);
            return;
        }
        Put(c, pos);
    }

    void Put(char32_t c, uint32_t pos) {
        if (c != ' ') last_ = c;
        AppendUtf8(text_, c);
        charPos_.push_back(pos);
        ++chars_;
    }

    // Ends the clause gathered so far; after = where the text read ends.
    void Flush(uint32_t after) {
        const bool blank = std::all_of(text_.begin(), text_.end(), [](char c) { return c == ' '; });
        if (!blank && stopAfterFinalMark_ && cur_.punc == 1 && IsPunctuation(last_)) {
            const uint32_t pos = charPos_.back();
            Put(' ', pos);
            Put('.', pos);
        }
        if (!blank) {
            Step s;
            s.kind = Step::Kind::Speak;
            s.text = std::move(text_);
            s.charPos = std::move(charPos_);
            s.prosody = cur_;
            s.latin = clauseScript_ == 1;
            s.textEnd = after - begin_;
            steps_.push_back(std::move(s));
        }
        text_.clear();
        charPos_.clear();
        chars_ = 0;
        last_ = 0;
        clauseScript_ = -1;
    }

    void SetProsody(const Prosody &p, uint32_t at) {
        if (p == cur_) return;
        Flush(at);
        cur_ = p;
    }

    // The string argument of an item, decoded, with the offsets it came from.
    std::vector<DecodedChar> Argument(const InsertItem &it) const {
        if (it.dwArgPos == kNoPosition || it.dwArgLen == 0) return {};
        return DecodeText(seg_.pTextBase, it.dwArgPos, it.dwArgLen, seg_.Config.nCodePage);
    }

    std::string ArgumentUtf8(const InsertItem &it) const {
        std::string s;
        for (const DecodedChar &c : Argument(it)) AppendUtf8(s, c.code);
        return s;
    }

    void SpeakArgument(const InsertItem &it, uint32_t at) {
        Flush(at);
        for (const DecodedChar &c : Argument(it)) AddChar(c.code, c.pos);
        Flush(at);
    }

    void Push(Step s) { steps_.push_back(std::move(s)); }

    // What an item does here; true when its span is hidden from the text.
    using ItemHandler = bool (Builder::*)(const InsertItem &it, uint32_t at);
    struct ItemRule {
        uint16_t kind;
        ItemHandler handle;
    };

    void Apply(const InsertItem &it, uint32_t at) {
        static constexpr ItemRule kRules[] = {
            {INSERT_RESET, &Builder::OnReset},        {INSERT_MARK, &Builder::OnMark},
            {INSERT_READ, &Builder::OnRead},          {INSERT_PUNC, &Builder::OnPunctuation},
            {INSERT_DIGIT, &Builder::OnLevel},        {INSERT_ENG, &Builder::OnLevel},
            {INSERT_VOLUME, &Builder::OnLevel},       {INSERT_PITCH, &Builder::OnLevel},
            {INSERT_SPEED, &Builder::OnLevel},        {INSERT_PAUSE, &Builder::OnPause},
            {INSERT_PHONEME, &Builder::OnPhoneme},    {INSERT_SUB, &Builder::OnSub},
            {INSERT_SAYAS, &Builder::OnSayAs},        {INSERT_EMPHASIS, &Builder::OnEmphasis},
            {INSERT_AUDIO, &Builder::OnAudio},        {INSERT_BACKAUDIO, &Builder::OnBackAudio},
            {INSERT_PARAGRAPH, &Builder::OnBoundary}, {INSERT_SENTENCE, &Builder::OnBoundary},
            {INSERT_PHRASE, &Builder::OnBoundary},
        };
        bool cover = true;
        for (const ItemRule &r : kRules)
            if (r.kind == it.wKind) {
                cover = (this->*r.handle)(it, at);
                break;
            }
        if (cover && it.wLen > 0) {
            covered_ = std::max(covered_, it.dwPos + it.wLen);
            gap_ = true;
        }
    }

    bool OnReset(const InsertItem &, uint32_t at) {
        SetProsody(record_, at);
        return true;
    }

    bool OnMark(const InsertItem &it, uint32_t at) {
        Flush(at);
        Step s;
        s.kind = Step::Kind::Mark;
        s.markPos = it.dwArgPos == kNoPosition ? it.dwPos : it.dwArgPos;
        Push(std::move(s));
        return true;
    }

    bool OnRead(const InsertItem &it, uint32_t) {
        skipBackslash_ = it.dwPos + it.wLen;
        return true;
    }

    bool OnPunctuation(const InsertItem &it, uint32_t at) {
        Prosody p = cur_;
        p.punc = it.dwValue == INSERT_NO_VALUE ? record_.punc : (it.dwValue == 1 ? 1 : 0);
        SetProsody(p, at);
        return true;
    }

    // Digit and English modes, volume, pitch, speed; no value returns to
    // the record's level.
    bool OnLevel(const InsertItem &it, uint32_t at) {
        Prosody p = cur_;
        int Prosody::*const field = LevelField(it.wKind);
        p.*field = it.dwValue == INSERT_NO_VALUE ? record_.*field : static_cast<int>(std::min<uint32_t>(it.dwValue, 9));
        SetProsody(p, at);
        return true;
    }

    bool OnPause(const InsertItem &it, uint32_t at) {
        if (it.dwValue > 0 && it.dwValue != INSERT_NO_VALUE) {
            Flush(at);
            Step s;
            s.kind = Step::Kind::Pause;
            s.pauseMs = std::min(it.dwValue, kMaxPauseMs);
            Push(std::move(s));
        }
        return true;
    }

    bool OnPhoneme(const InsertItem &it, uint32_t at) {
        if (it.dwValue == PHONEME_IPA || it.dwValue == PHONEME_PY) {
            alphabet_ = static_cast<int>(it.dwValue);
            if (it.dwValue == PHONEME_PY) SpeakArgument(it, at);
            return true;
        }
        if (it.dwValue != INSERT_PHONEME_CONTENT) return true;
        // Content (read as is for IPA, replaced by the pinyin) or the end tag.
        const bool endTag = it.wLen > 0 && seg_.pTextBase[it.dwPos] == '<';
        if (endTag) alphabet_ = -1;
        return endTag || alphabet_ == PHONEME_PY;
    }

    bool OnSub(const InsertItem &it, uint32_t at) {
        if (it.dwValue == INSERT_START) {
            SpeakArgument(it, at);
            inSub_ = true;
        } else {
            inSub_ = false;
        }
        return true;
    }

    bool OnSayAs(const InsertItem &it, uint32_t at) {
        Flush(at);
        readAs_ = ReadAsFor(it.dwValue);
        return true;
    }

    // Strong: louder and slower; moderate: louder; reduced: softer; the
    // end goes back to the settings before the element.
    bool OnEmphasis(const InsertItem &it, uint32_t at) {
        if (it.dwValue > EMPHASIS_REDUCED) {
            if (!emphasis_.empty()) {
                SetProsody(emphasis_.back(), at);
                emphasis_.pop_back();
            }
            return true;
        }
        emphasis_.push_back(cur_);
        Prosody p = cur_;
        if (it.dwValue == EMPHASIS_STRONG) {
            p.volume = Level(p.volume + 2);
            p.speed = Level(p.speed - 1);
        } else if (it.dwValue == EMPHASIS_MODERATE) {
            p.volume = Level(p.volume + 1);
        } else if (it.dwValue == EMPHASIS_REDUCED) {
            p.volume = Level(p.volume - 1);
        }
        SetProsody(p, at);
        return true;
    }

    bool OnAudio(const InsertItem &it, uint32_t at) {
        if (it.dwValue != INSERT_START) {
            inAudio_ = false;
            audioFound_ = false;
            // The closing backslash of an inline audio tag is not text.
            if (!seg_.bMarkupText) skipBackslash_ = it.dwPos;
            return true;
        }
        Flush(at);
        int32_t item = 0;
        const std::string ref = ArgumentUtf8(it);
        audioFound_ = !ref.empty() && ADLIB_FindAudioItem(ref.c_str(), &item) == ADLIB_OK;
        if (audioFound_) {
            Step s;
            s.kind = Step::Kind::Audio;
            s.item = item;
            Push(std::move(s));
        }
        inAudio_ = true;
        return true;
    }

    bool OnBackAudio(const InsertItem &it, uint32_t at) {
        Flush(at);
        Step s;
        if (it.dwValue == INSERT_BACKAUDIO_END) {
            s.kind = Step::Kind::BackStop;
            Push(std::move(s));
            return true;
        }
        const std::string ref = ArgumentUtf8(it);
        int32_t item = 0;
        if (ref.empty() || ADLIB_FindAudioItem(ref.c_str(), &item) != ADLIB_OK) return true;
        s.kind = Step::Kind::BackStart;
        s.item = item;
        s.repeat = it.dwValue >= INSERT_BACKAUDIO_REPEAT;
        s.volume = static_cast<int32_t>(std::min<uint32_t>(it.dwValue % INSERT_BACKAUDIO_REPEAT, 100));
        Push(std::move(s));
        return true;
    }

    // Paragraphs, sentences and phrases end the clause.
    bool OnBoundary(const InsertItem &, uint32_t at) {
        Flush(at);
        return true;
    }

    static ReadAs ReadAsFor(uint32_t readingClass) {
        if (readingClass == SAYAS_LETTERS) return ReadAs::Characters;
        if (readingClass == SAYAS_DIGITS || readingClass == SAYAS_TELEPHONE) return ReadAs::Digits;
        if (readingClass >= SAYAS_DATE_YMD && readingClass <= SAYAS_DATE_Y) return ReadAs::Date;
        return ReadAs::Normal;
    }

    TextSegment &seg_;
    const bool splitLatin_;
    const bool stopAfterFinalMark_;
    int clauseScript_ = -1;  // of the clause gathered: 1 Latin, 0 CJK, -1 neither yet
    const uint32_t begin_;
    const uint32_t end_;
    const Prosody record_;
    Prosody cur_;
    std::vector<Prosody> emphasis_;
    ReadAs readAs_ = ReadAs::Normal;
    std::string text_;
    std::vector<uint32_t> charPos_;
    size_t chars_ = 0;
    char32_t last_ = 0;  // last character of text_ that is not a space
    std::deque<Step> steps_;
    Decoder decoder_;
    std::vector<const InsertItem *> items_;
    size_t nextItem_ = 0;
    DecodedChar curChar_{}, nextChar_{};
    bool haveCur_ = false, haveNext_ = false, finished_ = false;
    uint32_t covered_ = 0;
    uint32_t skipBackslash_ = kNoPosition;
    bool gap_ = false;
    bool inSub_ = false;
    bool inAudio_ = false;
    bool audioFound_ = false;
    int alphabet_ = -1;
};

ReadingPlan::ReadingPlan(TextSegment &segment, ReadingRules rules)
    : builder_(std::make_unique<Builder>(segment, rules)) {}

ReadingPlan::~ReadingPlan() = default;

bool ReadingPlan::Next(Step *out) { return builder_->Next(out); }

}  // namespace vela_engine_common
