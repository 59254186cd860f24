// The espeak engine plug-in loaded on its own (dlopen, as the library does)
// and driven with segments built here, so that tests can place any insert
// item, marks included, at exact bytes of a text in any code page.
#pragma once

#include <vela/tts_engine.h>

#include <cstdint>
#include <string>
#include <vector>

#include "speech_util.h"

namespace vela_test {

// One piece of a test text: plain text, or a tag carrying an insert item
// whose string argument is `arg` (the tag reads prefix + arg + suffix).
struct Piece {
    std::string text;  // UTF-8
    int kind = -1;     // InsertKind of the tag, -1 for text
    uint32_t value = 0;
    std::string arg;
    std::string suffix;
};

// A text in one code page with its items; offsets are bytes of the encoded text.
class SegmentText {
public:
    SegmentText(const std::vector<Piece> &pieces, const char *iconvName, uint16_t codePage, const char *voiceId);
    // Byte offset where piece i starts, and where its argument starts.
    uint32_t Offset(size_t piece) const { return offsets_.at(piece); }
    uint32_t ArgOffset(size_t piece) const { return argOffsets_.at(piece); }
    TextSegment &segment() { return segment_; }

private:
    std::string bytes_;
    std::vector<uint32_t> offsets_, argOffsets_;
    std::vector<InsertItem> items_;
    TextSegment segment_{};
};

// The engine started with the Mandarin female and English US male voices;
// instances > 0 asks for that many espeak-ng instances. Ended (its
// workers and threads gone) when destroyed.
class DirectEngine {
public:
    explicit DirectEngine(size_t instances = 0);
    ~DirectEngine();
    bool ok() const { return handle_ != nullptr; }
    // Runs a whole engine session on the segment.
    Speech Run(TextSegment &segment, uint32_t bufBytes = 64 * 1024, int32_t infoCap = 100) const;
    // A session taken step by step: Open, Pull (up to maxBlocks blocks into
    // *out; out->result is the last call's result), Close.
    uintptr_t Open(TextSegment &segment) const;
    void Pull(uintptr_t session, Speech *out, size_t maxBlocks, uint32_t bufBytes = 64 * 1024,
              int32_t infoCap = 100) const;
    void Close(uintptr_t session) const;
    // TTSENGINE_End, then the voices and TTSENGINE_Init again: fresh instances.
    bool Restart();

private:
    bool Init();
    void *handle_ = nullptr;
    size_t instances_ = 0;
    PFN_TTSENGINE_SetVoiceInfo setVoice_ = nullptr;
    PFN_TTSENGINE_Init init_ = nullptr;
    PFN_TTSENGINE_End end_ = nullptr;
    PFN_TTSENGINE_SessionStart start_ = nullptr;
    PFN_TTSENGINE_SessionGetData getData_ = nullptr;
    PFN_TTSENGINE_SessionStop stop_ = nullptr;
};

}  // namespace vela_test
