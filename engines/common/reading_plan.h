// A segment turned into the steps an engine session carries out in order:
// clauses of text to speak, exact silences, audio items, marks and the start
// and end of background audio. Steps are made as they are asked for, so the
// first clause of a long text is ready without reading the whole text.
#pragma once

#include <vela/tts_engine.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "prosody.h"

namespace vela_engine_common {

struct Step {
    enum class Kind { Speak, Pause, Audio, Mark, BackStart, BackStop };
    Kind kind = Kind::Speak;
    // Speak: UTF-8 text and, per character of it, the byte offset (from the
    // text base) it was read from; words are reported at these offsets.
    std::string text;
    std::vector<uint32_t> charPos;
    Prosody prosody;
    // Speak: a run of Latin words, read with the session's Latin voice.
    bool latin = false;
    // Speak: byte offset (from the segment start) reached when it is done.
    uint32_t textEnd = 0;
    uint32_t pauseMs = 0;  // Pause
    int32_t item = 0;      // Audio, BackStart: the audio item
    uint32_t markPos = 0;  // Mark: offset of the mark's name from the text base
    int32_t volume = 100;  // BackStart: percent
    bool repeat = false;   // BackStart
};

// Reading modes of say-as classes that change how text is spoken.
enum class ReadAs { Normal, Characters, Digits, Date };

// The steps of a segment. Settings start from CurConfig; reset goes back to
// Config. When the last step has been made the final inline settings are
// written to CurConfig, so that they carry on into the next segment.
// What an engine needs of the plan beyond the markup.
struct ReadingRules {
    // Runs of Latin words become clauses of their own, marked latin (for
    // voices of other scripts, which would misread them), unless the
    // English mode is 1.
    bool splitLatin = false;
    // When punctuation is spoken, a clause that ends in a mark gets a
    // full stop after it, for engines that never speak the mark ending what
    // they are given (the stop itself is silent).
    bool stopAfterFinalMark = false;
};

class ReadingPlan {
public:
    ReadingPlan(TextSegment &segment, ReadingRules rules);
    ~ReadingPlan();
    ReadingPlan(const ReadingPlan &) = delete;
    ReadingPlan &operator=(const ReadingPlan &) = delete;
    // The next step; false after the last.
    bool Next(Step *out);

private:
    class Builder;
    std::unique_ptr<Builder> builder_;
};

}  // namespace vela_engine_common
