// Flite's voices and the synthesis of one clause. Flite is thread-safe once
// its voices are registered: all of them are registered once, at the start,
// and every clause is an utterance of its own whose features (speed, pitch,
// the streaming callback) are set on the utterance, never on the shared
// voice, so sessions on several threads synthesise at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct cst_voice_struct;

namespace vela_flite {

// Registers every voice the engine knows with Flite, once per process.
void StartFlite();
// The Flite voices this engine knows, by the name a voice definition's
// ExtraInfo gives ("cmu_us_slt", ...). Null when unknown.
cst_voice_struct *FindVoice(const std::string &name);
// True when the engine knows a Flite voice of that name.
bool IsKnownVoice(const std::string &name);

// Receives a clause's audio as Flite produces it.
class ClauseSink {
public:
    virtual ~ClauseSink() = default;
    // The words of the clause, once, before its first audio: for each word
    // the byte of the clause text where its token starts and its start in
    // samples from the clause's start, at `rate`, the rate of the audio.
    struct Word {
        size_t byte;
        uint64_t sample;
    };
    virtual void OnWords(std::vector<Word> words, int rate) = 0;
    // Samples at `rate` (the voice's own rate); false stops the synthesis.
    virtual bool OnAudio(const int16_t *samples, size_t count, int rate) = 0;
};

// Synthesises one clause of text (ASCII, as Flite reads English) with the
// given levels (0..9). False when Flite produced nothing.
bool SynthesizeClause(cst_voice_struct *voice, int pitch, int speed, const std::string &text, ClauseSink *sink);

}  // namespace vela_flite
