// espeak-ng inside the worker process: one instance, one thread, so no
// lock. The engine sends espeak-ng's own parameter values.
#pragma once

#include <cstdint>
#include <string>

#include "../worker_channel.h"

namespace vela_espeak {

// Receives a clause's audio as espeak-ng produces it, chunk by chunk.
class ClauseSink {
public:
    virtual ~ClauseSink() = default;
    // A word starts at character charIndex (0-based, of the clause text) and
    // at sample `sample` counted from the clause's start. Comes before the
    // chunk that holds that sample.
    virtual void OnWord(uint32_t charIndex, uint32_t sample) = 0;
    // Samples at espeak-ng's rate; false stops the synthesis.
    virtual bool OnAudio(const int16_t *samples, size_t count) = 0;
};

// Starts espeak-ng; its output rate (22050 Hz), 0 when it cannot start.
int StartEspeak();
// True when espeak-ng knows the voice (a name such as "en-us" or "en-us+f3").
bool HasVoice(const std::string &name);
// Synthesises one clause of UTF-8 text into sink. False when espeak-ng
// refuses it.
bool SynthesizeClause(const std::string &voice, const SynthRequest &params, const std::string &text, ClauseSink *sink);

}  // namespace vela_espeak
