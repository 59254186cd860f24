// The one espeak-ng instance of the process. espeak-ng keeps all its state
// in globals and is not thread-safe, so every call into it goes through
// this file and runs under one lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prosody.h"

namespace vela_espeak {

struct WordEvent {
    uint32_t charIndex;  // 0-based character of the clause text where the word starts
    uint32_t sample;     // sample (at the native rate) where it starts
};

struct ClauseAudio {
    std::vector<int16_t> samples;  // at NativeRate()
    std::vector<WordEvent> words;
};

// Starts espeak-ng once per process; later calls only report the result.
bool StartEspeak();
// espeak-ng's output rate (22050 Hz), valid after StartEspeak.
int NativeRate();
// True when espeak-ng knows the voice (a name such as "en-us" or "en-us+f3").
bool HasVoice(const std::string &name);
// Synthesises one clause of UTF-8 text. False when espeak-ng refuses it.
bool SynthesizeClause(const std::string &voice, const Prosody &prosody, const std::string &text, ClauseAudio *out);

}  // namespace vela_espeak
