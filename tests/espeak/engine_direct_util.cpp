// Segments built by hand and an engine loaded by hand, for the espeak
// engine's record and concurrency tests.
#include "engine_direct_util.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <vela/vela_audio.h>

#include "base/guid.h"

namespace vela_test {

// Lays the pieces out in one buffer and gives each tag an item. Text, argument and suffix are
// encoded one at a time, so the buffer's size before each step is its byte offset in any code
// page. A mark named m1 in UTF-8 has a 12-byte prefix, so its argument starts 12 bytes into the
// piece and the item spans 17; in UTF-16 these are 24 and 34. The segment points into bytes_ and
// items_, so this object must outlive every session that reads it.
SegmentText::SegmentText(const std::vector<Piece> &pieces, const char *iconvName, uint16_t codePage,
                         const char *voiceId) {
    for (const Piece &p : pieces) {
        offsets_.push_back(static_cast<uint32_t>(bytes_.size()));
        bytes_ += Encode(p.text, iconvName);
        argOffsets_.push_back(static_cast<uint32_t>(bytes_.size()));
        bytes_ += Encode(p.arg, iconvName);
        bytes_ += Encode(p.suffix, iconvName);
    }
    const uint32_t total = static_cast<uint32_t>(bytes_.size());
    // The zeros come after total is taken, so they lie beyond dwTextLen, and before data() is read
    // below, since growing the string may move it.
    bytes_.append(4, '\0');
    items_.reserve(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece &p = pieces[i];
        if (p.kind < 0) continue;
        InsertItem it{};
        it.dwPos = offsets_[i];
        const uint32_t end = i + 1 < pieces.size() ? offsets_[i + 1] : total;
        // The length runs to the start of the next piece, so it covers prefix, argument and
        // suffix; the field has 16 bits, so a tag must stay below 65536 bytes.
        it.wLen = static_cast<uint16_t>(end - offsets_[i]);
        it.wKind = static_cast<uint16_t>(p.kind);
        it.dwValue = p.value;
        const uint32_t argLen = static_cast<uint32_t>(Encode(p.arg, iconvName).size());
        // Zero is a valid offset, so an item without an argument carries all ones instead.
        it.dwArgPos = argLen ? argOffsets_[i] : 0xFFFFFFFFu;
        it.dwArgLen = argLen;
        items_.push_back(it);
    }
    // Linked only once the vector is complete, so no pointer goes stale; the last item keeps its
    // null pNext, and writing i + 1 keeps an empty list from wrapping around.
    for (size_t i = 0; i + 1 < items_.size(); ++i) items_[i].pNext = &items_[i + 1];
    segment_.pTextBase = bytes_.data();
    segment_.dwTextOffset = 0;
    segment_.dwTextLen = total;
    segment_.pInsertList = items_.empty() ? nullptr : items_.data();
    segment_.Config = Settings(voiceId, codePage, 1);
    segment_.CurConfig = segment_.Config;
    vela::ParseGuidText(voiceId, &segment_.VoiceGuid);
}

DirectEngine::DirectEngine(size_t instances) : instances_(instances) {
    handle_ = dlopen(VELA_ESPEAK_ENGINE, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return;
    setVoice_ = reinterpret_cast<PFN_TTSENGINE_SetVoiceInfo>(dlsym(handle_, "TTSENGINE_SetVoiceInfo"));
    init_ = reinterpret_cast<PFN_TTSENGINE_Init>(dlsym(handle_, "TTSENGINE_Init"));
    end_ = reinterpret_cast<PFN_TTSENGINE_End>(dlsym(handle_, "TTSENGINE_End"));
    start_ = reinterpret_cast<PFN_TTSENGINE_SessionStart>(dlsym(handle_, "TTSENGINE_SessionStart"));
    getData_ = reinterpret_cast<PFN_TTSENGINE_SessionGetData>(dlsym(handle_, "TTSENGINE_SessionGetData"));
    stop_ = reinterpret_cast<PFN_TTSENGINE_SessionStop>(dlsym(handle_, "TTSENGINE_SessionStop"));
    ADLIB_LoadAudioItems(VELA_SHARE_BUILD "/_Audio_/");
    // A failed start clears the handle, which makes ok() false and keeps the destructor from
    // calling end_.
    if (!Init()) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

// Registers both voices before init_, on every start, so Restart gets them back too. With two
// instances the English voice reads "en-us;instances=2"; with zero the option is left out.
bool DirectEngine::Init() {
    const std::string option = instances_ ? ";instances=" + std::to_string(instances_) : "";
    VelaGuid g;
    vela::ParseGuidText(kMandarinFemale, &g);
    setVoice_(g, ("cmn-latn-pinyin+f3" + option).c_str());
    vela::ParseGuidText(kEnglishUsMale, &g);
    setVoice_(g, ("en-us" + option).c_str());
    return init_(".", TTSENGINE_INTERFACE_VERSION) == 0;
}

bool DirectEngine::Restart() {
    end_();
    return Init();
}

DirectEngine::~DirectEngine() {
    if (!handle_) return;
    // The engine has to end before its code is unmapped, or its threads would run on in memory
    // that is gone.
    end_();
    dlclose(handle_);
}

uintptr_t DirectEngine::Open(TextSegment &segment) const {
    uintptr_t h = 0;
    return start_(&segment, &h) == 0 ? h : 0;
}

// Appends to *out, so a session can be pulled in several calls. Stopping at maxBlocks leaves
// ERR_MORETEXT as the result. The call that ends the session still adds its text position, but no
// block, records or samples.
void DirectEngine::Pull(uintptr_t h, Speech *out, size_t maxBlocks, uint32_t bufBytes, int32_t infoCap) const {
    std::vector<char> buf(bufBytes);
    std::vector<InsertInfo> info(static_cast<size_t>(infoCap));
    for (size_t b = 0; b < maxBlocks; ++b) {
        // Sizes go in as capacities and come back as amounts used, so they are set anew for each
        // call.
        uint32_t len = bufBytes, pos = 0;
        int32_t n = infoCap;
        out->result = getData_(h, buf.data(), &len, 0, &pos, info.data(), &n);
        out->textPositions.push_back(pos);
        if (out->result != ERR_MORETEXT) break;
        ++out->blocks;
        // Offsets are bytes within this block, so records are added before its samples: with 1000
        // samples held, offset 400 becomes sample 1200.
        for (int32_t i = 0; i < n; ++i)
            out->records.push_back(
                {info[i].nInfoType, info[i].dwInfoValue, out->samples.size() + info[i].dwInfoOffset / 2});
        const int16_t *s = reinterpret_cast<const int16_t *>(buf.data());
        out->samples.insert(out->samples.end(), s, s + len / 2);
    }
}

void DirectEngine::Close(uintptr_t h) const { stop_(h); }

Speech DirectEngine::Run(TextSegment &segment, uint32_t bufBytes, int32_t infoCap) const {
    Speech out;
    const uintptr_t h = Open(segment);
    if (!h) return out;
    Pull(h, &out, SIZE_MAX, bufBytes, infoCap);
    Close(h);
    return out;
}

}  // namespace vela_test
