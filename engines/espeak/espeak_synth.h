// The one espeak-ng instance of the process. espeak-ng keeps all its state
// in globals and is not thread-safe, so every call into it goes through
// this file and runs under one lock.
#pragma once

#include <cstdint>
#include <string>

#include "prosody.h"

namespace vela_espeak {

// Receives a clause's audio as espeak-ng produces it, chunk by chunk,
// while the lock is held: keep the work short.
class ClauseSink {
public:
    virtual ~ClauseSink() = default;
    // A word starts at character charIndex (0-based, of the clause text) and
    // at sample `sample` counted from the clause's start. Comes before the
    // chunk that holds that sample.
    virtual void OnWord(uint32_t charIndex, uint32_t sample) = 0;
    // Samples at NativeRate(); false stops the synthesis.
    virtual bool OnAudio(const int16_t *samples, size_t count) = 0;
};

// Starts espeak-ng once per process; later calls only report the result.
bool StartEspeak();
// espeak-ng's output rate (22050 Hz), valid after StartEspeak.
int NativeRate();
// True when espeak-ng knows the voice (a name such as "en-us" or "en-us+f3").
bool HasVoice(const std::string &name);
// Synthesises one clause of UTF-8 text into sink. False when espeak-ng
// refuses it.
bool SynthesizeClause(const std::string &voice, const Prosody &prosody, const std::string &text, ClauseSink *sink);

}  // namespace vela_espeak
